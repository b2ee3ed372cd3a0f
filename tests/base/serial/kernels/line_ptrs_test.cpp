// Line pointers from coordinate entries (scan, compact), lines from pointers (fill_lines) and
// the view of compressed storage, in both index widths: the three orders scan tells apart,
// entries outside the shape (never written outside ptr), pointers that do not describe the
// arrays; the list of lines holding positions.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "korvel/base/serial/kvl_csr_view.hpp"
#include "korvel/base/serial/kvl_line_ptrs.hpp"

namespace {

using kvl::line_ptrs::order;

template <class I>
struct LinePtrs : ::testing::Test {};
using Widths = ::testing::Types<int32_t, int64_t>;
TYPED_TEST_SUITE(LinePtrs, Widths);

// Tables below are written once in int64_t and converted here to the width under test, so every
// number in them has to fit in I.
template <class I>
std::vector<I> wide(const std::vector<int64_t>& v) {
  return std::vector<I>(v.begin(), v.end());
}

TYPED_TEST(LinePtrs, ScanTellsTheOrderAndBuildsThePointers) {
  using I = TypeParam;
  constexpr int64_t big = std::numeric_limits<I>::max(), small = std::numeric_limits<I>::min();
  struct Case {
    const char* what;
    std::vector<int64_t> line, idx;
    int64_t nlines, nidx;
    order want;
    std::vector<int64_t> ptr;  // when in order
  };
  // Pointers are 1-based: lines {1, 1, 3} hold 2, 0 and 1 entries, which gives {1, 3, 3, 4}. A
  // decrease counts only between entries inside the shape, and then it outranks outside: {1, 0, 2}
  // without its 0 still rises, so the answer is outside, while {2, 0, 1} leaves 2 before 1 and is
  // out_of_order.
  const std::vector<Case> cases = {
      {"an empty line between", {1, 1, 3}, {1, 2, 1}, 3, 3, order::in_order, {1, 3, 3, 4}},
      {"no entries", {}, {}, 3, 2, order::in_order, {1, 1, 1, 1}},
      {"no lines", {}, {}, 0, 2, order::in_order, {1}},
      {"repeats and any index order", {2, 2, 2}, {3, 1, 3}, 2, 3, order::in_order, {1, 1, 4}},
      {"a line below the one before", {2, 1}, {1, 1}, 2, 2, order::out_of_order, {}},
      {"a line beyond", {1, 4, 2}, {1, 1, 1}, 3, 3, order::outside, {}},
      {"an index beyond", {1, 2}, {1, 4}, 3, 3, order::outside, {}},
      {"index 0", {1, 2}, {0, 1}, 3, 3, order::outside, {}},
      {"down only through an entry outside", {1, 0, 2}, {1, 1, 1}, 3, 3, order::outside, {}},
      {"down among the inside ones", {2, 0, 1}, {1, 1, 1}, 3, 3, order::out_of_order, {}},
      {"extreme values", {small, 1, big, -1}, {1, small, 1, big}, 3, 3, order::outside, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto line = wide<I>(c.line), idx = wide<I>(c.idx);
    // Prefilled with -7, which no correct pointer equals, so a slot that scan fails to write shows
    // up in the comparison.
    std::vector<I> ptr(static_cast<std::size_t>(c.nlines + 1), I(-7));
    const order got = kvl::line_ptrs::scan<I>(static_cast<int64_t>(line.size()), line.data(), idx.data(),
                                              static_cast<I>(c.nlines), static_cast<I>(c.nidx), ptr.data());
    EXPECT_EQ(static_cast<int>(got), static_cast<int>(c.want));
    // For the other two outcomes only the returned order is checked; what scan leaves in ptr is
    // not compared.
    if (c.want == order::in_order) {
      EXPECT_EQ(ptr, wide<I>(c.ptr));
    }
  }
}

// Longer inputs, walked block by block: a fault in any block, a decrease across the boundary
// of two blocks.
TYPED_TEST(LinePtrs, ScanAcrossBlocks) {
  using I = TypeParam;
  const int64_t n = 5000;  // one entry per line
  struct Case {
    const char* what;
    int64_t at;
    // Replacement is tested with >= 0, not > 0, because index 0 is itself one of the faults to
    // plant.
    int64_t line, idx;  // what entry `at` becomes (-1: unchanged)
    order want;
  };
  const std::vector<Case> cases = {
      {"in order", 0, -1, -1, order::in_order},
      {"a decrease at a block's first entry", 2048, 2047, -1, order::out_of_order},
      {"a decrease late", 4999, 3, -1, order::out_of_order},
      {"an index outside in the third block", 4500, -1, 0, order::outside},
      {"a line outside at a block's first entry", 2048, n + 1, -1, order::outside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<I> line(n), idx(n, I(1));
    for (int64_t k = 0; k < n; ++k) line[k] = static_cast<I>(k + 1);
    if (c.line >= 0) line[c.at] = static_cast<I>(c.line);
    if (c.idx >= 0) idx[c.at] = static_cast<I>(c.idx);
    std::vector<I> ptr(n + 1, I(-7));
    // The index bound is 1 and idx is filled with 1, so a planted 0 is the only index outside.
    EXPECT_EQ(static_cast<int>(kvl::line_ptrs::scan<I>(n, line.data(), idx.data(), static_cast<I>(n), 1, ptr.data())),
              static_cast<int>(c.want));
    if (c.want == order::in_order) {
      // With one entry in each line, line l ends at position l and the next begins at l + 1.
      // ASSERT stops at the first wrong pointer instead of reporting thousands.
      for (int64_t l = 0; l <= n; ++l) ASSERT_EQ(ptr[l], l + 1) << l;
    }
  }
}

TYPED_TEST(LinePtrs, CompactKeepsTheInsideEntriesInOrder) {
  using I = TypeParam;
  const auto line = wide<I>({0, 1, 1, 2, 3, 3, 5});
  auto idx = wide<I>({1, 3, 4, 2, 1, 1, 1});
  std::vector<std::complex<double>> val = {{0, 1}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}};
  std::vector<I> ptr(4, I(-7));
  const int64_t kept = kvl::line_ptrs::compact<std::complex<double>, I>(7, line.data(), idx.data(), val.data(), 3,
                                                                           3, ptr.data());
  EXPECT_EQ(kept, 4);
  EXPECT_EQ(ptr, wide<I>({1, 2, 3, 5}));
  // Compaction is done in place, so only the first four slots have a defined content to compare;
  // the tail is left out.
  EXPECT_EQ(std::vector<I>(idx.begin(), idx.begin() + 4), wide<I>({3, 2, 1, 1}));
  EXPECT_EQ(std::vector<std::complex<double>>(val.begin(), val.begin() + 4),
            (std::vector<std::complex<double>>{{1, 0}, {3, 0}, {4, 0}, {5, 0}}));
}

TYPED_TEST(LinePtrs, FillLinesWritesEachPositionOnce) {
  using I = TypeParam;
  struct Case {
    const char* what;
    std::vector<int64_t> ptr;
    int64_t nz;
    std::vector<int64_t> lines;
  };
  const std::vector<Case> cases = {
      {"pointers", {1, 3, 3, 4}, 3, {1, 1, 3}},
      {"no entries", {1, 1, 1}, 0, {}},
      {"pointers beyond the entries", {1, 9, 2, 4}, 3, {1, 1, 1}},
      {"pointers going back", {1, 3, 1, 4}, 3, {1, 1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto ptr = wide<I>(c.ptr);
    // The extra slot exposes a write past nz and also keeps back() valid when nz is 0.
    std::vector<I> lines(static_cast<std::size_t>(c.nz) + 1, I(-7));
    kvl::line_ptrs::fill_lines<I>(static_cast<I>(ptr.size() - 1), ptr.data(), c.nz, lines.data());
    EXPECT_EQ(std::vector<I>(lines.begin(), lines.begin() + c.nz), wide<I>(c.lines));
    EXPECT_EQ(lines.back(), I(-7)) << "nothing beyond nz";
  }
}

TYPED_TEST(LinePtrs, NonemptyListsTheLinesHoldingPositions) {
  using I = TypeParam;
  struct Case {
    const char* what;
    std::vector<int64_t> ptr, want;
  };
  const std::vector<Case> cases = {
      {"lines 1 and 3 of 4", {1, 3, 3, 4, 4}, {1, 3}},
      {"every line", {1, 2, 3, 4}, {1, 2, 3}},
      {"no positions", {1, 1, 1}, {}},
      {"no lines", {1}, {}},
      {"only the last", {1, 1, 1, 1, 1, 9}, {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto ptr = wide<I>(c.ptr);
    const auto nlines = static_cast<I>(ptr.size() - 1);
    std::vector<I> list(static_cast<std::size_t>(nlines) + 1, I(-7));  // one slot beyond the room
    const I k = kvl::line_ptrs::nonempty<I>(nlines, ptr.data(), list.data());
    // The result k is the number of lines listed. Slots from k up to nlines are not compared,
    // since the caller must supply room for nlines whatever k turns out to be.
    EXPECT_EQ(std::vector<I>(list.begin(), list.begin() + k), wide<I>(c.want));
    EXPECT_EQ(list.back(), I(-7)) << "nothing beyond the room for nlines";
  }
}

TYPED_TEST(LinePtrs, ViewChecksThePointersInConstantTime) {
  using I = TypeParam;
  const auto idx = wide<I>({1, 2, 3});
  const std::vector<double> val = {1, 2, 3};
  struct Case {
    const char* what;
    std::vector<int64_t> ptr;
    int64_t nlines, idx_len, val_len;
    bool ok;
    int64_t nz;
  };
  // The count is the last pointer minus the first: {1, 2, 2} gives 1 although there are three
  // slots, and {1, 0, 0} would give -1 and is refused. Even zero lines need one pointer.
  const std::vector<Case> cases = {
      {"sound", {1, 3, 4}, 2, 3, 3, true, 3},
      {"fewer entries than slots", {1, 2, 2}, 2, 3, 3, true, 1},
      {"no lines", {1}, 0, 0, 0, true, 0},
      {"all zero (allocated, nothing built)", {0, 0, 0}, 2, 3, 3, false, 0},
      {"too few pointers", {1, 3}, 2, 3, 3, false, 0},
      {"no pointers", {}, 0, 3, 3, false, 0},
      {"beyond the values", {1, 3, 4}, 2, 3, 2, false, 0},
      {"beyond the indices", {1, 3, 4}, 2, 2, 3, false, 0},
      {"a negative count", {1, 0, 0}, 2, 3, 3, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto ptr = wide<I>(c.ptr);
    const auto v = kvl::csr_view<double, I>::make(ptr.data(), static_cast<int64_t>(ptr.size()), idx.data(),
                                                  c.idx_len, val.data(), c.val_len, static_cast<I>(c.nlines), 3);
    // A refused view reports nz 0, so a loop over its entries does nothing, yet it still carries
    // the shape it was given.
    EXPECT_EQ(v.ok, c.ok);
    EXPECT_EQ(v.nz, c.nz);
    EXPECT_EQ(v.nlines, c.nlines);
    EXPECT_EQ(v.nidx, 3);
  }
}

}  // namespace

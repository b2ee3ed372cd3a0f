// The update of stored values in compressed storage, in both index widths: found and missing
// indices in short (linear) and long (bisected) lines, lines outside, and pointers that do not
// describe the arrays (nothing read or written outside them).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "korvel/base/serial/kvl_csr_view.hpp"
#include "korvel/base/serial/kvl_line_update.hpp"

namespace {

template <class I>
struct LineUpdate : ::testing::Test {};
using Widths = ::testing::Types<int32_t, int64_t>;
TYPED_TEST_SUITE(LineUpdate, Widths);

template <class I>
std::vector<I> wide(const std::vector<int64_t>& v) {
  return std::vector<I>(v.begin(), v.end());
}

TYPED_TEST(LineUpdate, EachTripletFindsItsEntryOrIsDropped) {
  using I = TypeParam;
  struct Case {
    const char* what;
    std::vector<int64_t> ptr, idx;  // 4 lines
    std::vector<int64_t> line, at;  // the triplets, value k + 1 for triplet k
    bool add;
    std::vector<double> want;  // the stored values, all 0 before
    bool dropped;
  };
  const std::vector<Case> cases = {
      {"short line", {1, 4, 4, 4, 4}, {2, 5, 9}, {1, 1, 1, 1}, {9, 2, 5, 4}, true, {2, 3, 1}, true},
      {"long line, every index and the gaps",
       {1, 1, 1, 10, 10},
       {1, 2, 4, 5, 6, 8, 9, 11, 12},
       {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},
       {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
       true,
       {12, 11, 9, 8, 7, 5, 4, 2, 1},
       true},
      {"lines 0 and 5, an empty line", {1, 2, 2, 2, 3}, {1, 1}, {0, 5, 2, 4, 1}, {1, 1, 1, 1, 1}, true, {5, 4},
       true},
      {"overwrite, the last wins", {1, 2, 2, 2, 2}, {3}, {1, 1, 1}, {3, 3, 3}, false, {3}, false},
      {"add, all of them", {1, 2, 2, 2, 2}, {3}, {1, 1, 1}, {3, 3, 3}, true, {6}, false},
      {"pointers beyond the entries", {1, 9, 2, 3, 3}, {4, 7}, {1, 1, 3, 4}, {7, 4, 7, 7}, true, {2, 4}, true},
      {"pointers going back", {1, 3, 1, 3, 3}, {4, 7}, {2, 1, 3}, {4, 7, 4}, true, {3, 2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto ptr = wide<I>(c.ptr), idx = wide<I>(c.idx), line = wide<I>(c.line), at = wide<I>(c.at);
    std::vector<double> stored(idx.size() + 1, 0.0);
    stored.back() = -7;  // beyond the entries
    std::vector<double> val;
    for (std::size_t k = 0; k < line.size(); ++k) val.push_back(static_cast<double>(k + 1));
    const auto v = kvl::csr_view<double, I>::make(ptr.data(), static_cast<int64_t>(ptr.size()), idx.data(),
                                                  static_cast<int64_t>(idx.size()), stored.data(),
                                                  static_cast<int64_t>(idx.size()), 4, 12);
    ASSERT_TRUE(v.ok);
    const int32_t code = kvl::line_update::apply<double, I>(static_cast<int64_t>(line.size()), line.data(), at.data(),
                                                            val.data(), v, stored.data(), c.add);
    EXPECT_EQ(code != 0, c.dropped);
    EXPECT_EQ(std::vector<double>(stored.begin(), stored.end() - 1), c.want);
    EXPECT_EQ(stored.back(), -7);
  }
  // A view that describes nothing takes no value.
  const auto ptr = wide<I>({0, 0}), idx = wide<I>({1}), one = wide<I>({1});
  double stored = 0, val = 1;
  const auto v = kvl::csr_view<double, I>::make(ptr.data(), 2, idx.data(), 1, &stored, 1, 1, 1);
  EXPECT_EQ((kvl::line_update::apply<double, I>(1, one.data(), one.data(), &val, v, &stored, true)), 3);
  EXPECT_EQ(stored, 0);
  EXPECT_EQ((kvl::line_update::apply<double, I>(0, one.data(), one.data(), &val, v, &stored, true)), 0);
}

}  // namespace

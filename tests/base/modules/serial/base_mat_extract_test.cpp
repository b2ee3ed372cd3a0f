// Default block extraction, clipping, vector insertion and triangles of the value-typed sparse
// storage classes, typed over the eight members, on TFMT sources (rows in order, columns
// ascending) and on sources whose row access scans entries stored by columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_base_vect.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"
#include "tests/base/modules/serial/coo_test_support.hpp"
#include "tests/support/kvl_test_colfmt.hpp"
#include "tests/support/kvl_test_error.hpp"
#include "tests/support/kvl_test_formats.hpp"

namespace {

using coo_test::Members;
using coo_test::records;
using kvl_test::scan;

template <class V, class I>
using trip = coo_test::Triplet<V, I>;

// A CSC object whose row fetches count with the scan formats' (its own csgetrow runs).
template <class V, class I>
struct counted_csc : kvl::sparse_format<counted_csc<V, I>, kvl::csc_sparse_mat<V, I>> {
  // Counts the fetch, then calls the CSC version by its qualified name. An unqualified call would
  // dispatch back to this override and recurse without end. The count goes into the same scan()
  // counter that the column-scanning test format uses, so one expectation serves both.
  void csgetrow(I imin, I imax, I& nz, kvl::Array1<I>& ia, kvl::Array1<I>& ja, kvl::Array1<V>& val, int32_t& info,
                const kvl::row_opts<I>& opts = {}) const override {
    ++scan().fetches;
    kvl::csc_sparse_mat<V, I>::csgetrow(imin, imax, nz, ia, ja, val, info, opts);
  }
};

// Fixture typed over one value and index pair. rows and cols are the two source formats, one kept
// in row order and one whose fetch scans column-ordered entries. The counters and failure switches
// it handles live in shared state outside the object, which is why they are reset around each test
// and the helpers can be static.
template <class M>
struct Extract : kvl_test::ErrorStateTest {
  using V = typename M::value;
  using I = typename M::index;
  using coo = kvl::coo_sparse_mat<V, I>;
  using rows = kvl_test::tfmt<V, I>;
  using cols = kvl_test::col_fmt<V, I>;
  // The shared counters, log and failure switches are cleared before the body runs, so
  // expectations such as "one fetch" count from zero whichever test ran before.
  void SetUp() override {
    kvl_test::ErrorStateTest::SetUp();
    scan().reset();
    kvl_test::fmt_control().reset();
  }
  // Disarming comes first because a body may end with the allocation fault still armed:
  // ClipWithoutStorageFailsAboveTheAllocation never disarms it, and an ASSERT can leave a test
  // early. Nothing after this point, here or in the next test, should meet a simulated allocation
  // failure.
  void TearDown() override {
    kvl::alloc_fault::disarm();
    scan().reset();
    kvl_test::fmt_control().reset();
    kvl_test::ErrorStateTest::TearDown();
  }
  // An m x n source of format F holding the triplets.
  template <class F>
  static F source(I m, I n, const std::vector<trip<V, I>>& t) {
    F a;
    kvl_test::load(a, m, n, t);
    return a;
  }
  // An m x n CSC holding the triplets (repeated positions summed).
  static counted_csc<V, I> csc_source(I m, I n, const std::vector<trip<V, I>>& t) {
    // The triplets go through a COO object that is then moved into the CSC one. info starts at -1
    // so that a call which never sets it fails the check; the tests below use the same start value
    // wherever they expect success.
    coo b;
    coo_test::load(b, m, n, t);
    counted_csc<V, I> a;
    int32_t info = -1;
    a.mv_from_coo(b, info);
    EXPECT_EQ(info, 0);
    return a;
  }
  // Row fetches of both formats so far.
  static int fetches() { return scan().fetches + kvl_test::fmt_control().count("TFMT.csgetrow"); }
  // Makes later row fetches fail with the given code in both source formats. A code of 0 resets
  // the scan side but adds no entry to the other format's fail map, and it does not remove one put
  // there earlier.
  static void fail_fetches(int32_t code) {
    scan().fail_fetch = code;
    if (code != 0) kvl_test::fmt_control().fail["csgetrow"] = code;
  }
  // For use between the cases of one test, so that each case counts its own fetches. It performs
  // the same two resets as SetUp, without the error-state part.
  static void reset_counts() {
    scan().reset();
    kvl_test::fmt_control().reset();
  }
  // Every position of an m x n matrix, value 10 i + j, stored row by row.
  static std::vector<trip<V, I>> full(I m, I n) {
    // For up to nine columns each value names the position it came from: 23 is row 2, column 3. An
    // entry can therefore still be traced to its source position after a block has been
    // renumbered.
    std::vector<trip<V, I>> t;
    for (I i = 1; i <= m; ++i)
      for (I j = 1; j <= n; ++j) t.push_back({i, j, V(10 * i + j)});
    return t;
  }
};
TYPED_TEST_SUITE(Extract, Members);

// Sorted by rows, assembled, of the given shape.
template <class C>
void expect_normal(const C& b, int64_t m, int64_t n, const std::string& what) {
  // The state each successful extraction must leave in its output: exact shape, assembled, and
  // ordered by rows. The sizes are taken as int64_t so one helper serves both index widths.
  EXPECT_EQ(b.get_nrows(), m) << what;
  EXPECT_EQ(b.get_ncols(), n) << what;
  EXPECT_TRUE(b.is_asb()) << what;
  EXPECT_TRUE(b.is_by_rows()) << what;
}

// ---- csclip ----

TYPED_TEST(Extract, ClipWindowsRenumberAsAsked) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  using T = trip<V, I>;
  // 10 x 8; row 4 out of order and with a repeated position, an entry on row 2 and row 6.
  const std::vector<T> t = {{2, 1, V(1)}, {3, 8, V(2)}, {4, 5, V(3)}, {4, 2, V(4)}, {4, 5, V(5)}, {5, 1, V(6)},
                            {6, 3, V(7)}};
  const auto rows = TestFixture::template source<typename TestFixture::rows>(10, 8, t);
  // The same matrix in CSC storage, whose row access scans its columns.
  const auto csc = TestFixture::csc_source(10, 8, t);
  // One clip request: the options, the expected shape m x n, and the expected entries in row order
  // with columns ascending.
  struct Case {
    const char* what;
    kvl::clip_opts<I> o;
    int64_t m, n;
    std::vector<T> want;
  };
  // The two values at (4, 5) add up to 3 + 5 = 8, and (4, 2) moves ahead of them although the
  // source lists it between them.
  const std::vector<T> whole = {{2, 1, V(1)}, {3, 8, V(2)}, {4, 2, V(4)}, {4, 5, V(8)}, {5, 1, V(6)}, {6, 3, V(7)}};
  // Renumbering subtracts the window's start less one. With rows 3..5, entry (3, 8) becomes (1, 8)
  // in a 3-row result; with columns 2..5, (6, 3) becomes (6, 2) in a 4-column one. With rscale or
  // cscale false the source's full size stays in that direction. Rows 6..2 would give 2 - 6 + 1 =
  // -3, which must come out as 0.
  const std::vector<Case> cases = {
      {"no options: a normalised copy", {}, 10, 8, whole},
      {"rows 3..5", {.imin = 3, .imax = 5}, 3, 8, {{1, 8, V(2)}, {2, 2, V(4)}, {2, 5, V(8)}, {3, 1, V(6)}}},
      {"rows 3..5 kept", {.imin = 3, .imax = 5, .rscale = false}, 10, 8,
       {{3, 8, V(2)}, {4, 2, V(4)}, {4, 5, V(8)}, {5, 1, V(6)}}},
      {"columns 2..5", {.jmin = 2, .jmax = 5}, 10, 4, {{4, 1, V(4)}, {4, 4, V(8)}, {6, 2, V(7)}}},
      {"columns 2..5 kept", {.jmin = 2, .jmax = 5, .cscale = false}, 10, 8,
       {{4, 2, V(4)}, {4, 5, V(8)}, {6, 3, V(7)}}},
      {"empty rows imax = imin - 1", {.imin = 4, .imax = 3}, 0, 8, {}},
      {"negative renumbered size", {.imin = 6, .imax = 2}, 0, 8, {}},
  };
  // Calling through base_mat pointers runs the shared extraction on both storages. The casts give
  // the braced list a single element type; with two different pointer types the range could not be
  // deduced.
  for (const auto& c : cases)
    for (const kvl::base_mat<V, I>* a : {static_cast<const kvl::base_mat<V, I>*>(&rows),
                                         static_cast<const kvl::base_mat<V, I>*>(&csc)}) {
    SCOPED_TRACE(a->get_fmt());
    // The output starts with an entry, a 2 x 2 shape and the triangle flag set. All three have to
    // be gone afterwards, which shows that csclip replaces its output instead of adding to it.
    typename TestFixture::coo b;
    coo_test::load(b, I(2), I(2), {{1, 1, V(9)}});
    b.set_triangle(true);
    int32_t info = -1;
    TestFixture::reset_counts();
    a->csclip(b, info, c.o);
    // The window has to be read in a single pass. The case with no options and the empty windows
    // also cost exactly one fetch.
    EXPECT_EQ(TestFixture::fetches(), 1) << c.what;
    EXPECT_EQ(info, 0) << c.what;
    EXPECT_TRUE(records().empty()) << c.what;
    EXPECT_FALSE(kvl_errstatus_fatal()) << c.what;
    expect_normal(b, c.m, c.n, c.what);
    EXPECT_FALSE(b.is_triangle()) << c.what;
    EXPECT_EQ(coo_test::entries(b), c.want) << c.what;
  }
}

TYPED_TEST(Extract, ClipWithoutStorageFailsAboveTheAllocation) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  const auto a = TestFixture::template source<typename TestFixture::rows>(3, 3, TestFixture::full(3, 3));
  typename TestFixture::coo b;
  int32_t info = 0;
  // With 0 the very next allocation fails. The fetch count of 0 checked below shows that the
  // output's storage is obtained before any row is read, and the two or more records show csclip's
  // own record lying on top of the one pushed by the allocation.
  kvl::alloc_fault::arm(0);
  a.csclip(b, info);
  EXPECT_EQ(info, kvl_err_from_subroutine_);
  const auto recs = kvl_test::pop_error_records();
  ASSERT_GE(recs.size(), 2u);
  EXPECT_EQ(recs[0].code, kvl_err_from_subroutine_);
  EXPECT_EQ(recs[0].name, TypeParam::prefix() + "_base_csclip");
  EXPECT_EQ(recs[0].text, "allocate_mnnz");
  EXPECT_EQ(TestFixture::fetches(), 0);
  EXPECT_EQ(b.get_nzeros(), 0);
  (void)I(0), (void)V(0);
}

// ---- csgetblk ----

TYPED_TEST(Extract, BlockSizesGrowWithoutRenumbering) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  using T = trip<V, I>;
  struct Case {
    const char* what;
    I m, bm, bn;  // source rows; b's rows and columns before
    kvl::row_opts<I> o;
    int64_t want_m, want_n;
  };
  // Without renumbering b only grows: rows 4..6 need min(6, source rows), so 6 for ten rows and 5
  // for five, while a b of 9 x 12 keeps its size. With renumbering the block's size replaces b's:
  // 6 - 4 + 1 = 3 rows and 4 - 2 + 1 = 3 columns. In the last case only the rows are renumbered,
  // so the 12 columns stay.
  const std::vector<Case> cases = {
      {"rows 4..6 of 10", 10, 0, 0, {}, 6, 8},
      {"rows 4..6 of 5", 5, 0, 0, {}, 5, 8},
      {"b larger already", 10, 9, 12, {}, 9, 12},
      {"renumbered", 10, 9, 12, {.jmin = 2, .jmax = 4, .rscale = true, .cscale = true}, 3, 3},
      {"negative renumbered size", 10, 9, 12, {.rscale = true}, 0, 12},
  };
  for (const auto& c : cases) {
    const auto a = TestFixture::template source<typename TestFixture::rows>(
        c.m, 8, {{4, 2, V(1)}, {5, 3, V(2)}, {c.m, 8, V(3)}, {1, 1, V(4)}});
    typename TestFixture::coo b;
    b.m = c.bm, b.n = c.bn;
    int32_t info = -1;
    // An expected row count of 0 marks the negative case. It asks for rows 6..3, whose size 3 - 6
    // + 1 = -2 has to become 0, while the other cases ask for rows 4..6.
    const bool negative = c.want_m == 0;
    a.csgetblk(negative ? I(6) : I(4), negative ? I(3) : I(6), b, info, c.o);
    EXPECT_EQ(info, 0) << c.what;
    EXPECT_TRUE(records().empty()) << c.what;
    EXPECT_FALSE(kvl_errstatus_fatal()) << c.what;
    expect_normal(b, c.want_m, c.want_n, c.what);
    EXPECT_EQ(TestFixture::fetches(), 1) << c.what;
    TestFixture::reset_counts();
    // Rows 4..6 without renumbering start with the entry at (4, 2), which must still carry its
    // source indices. The source also holds (1, 1), so this fails too if a row ahead of the window
    // slips in.
    if (!negative && !c.o.rscale) {
      EXPECT_EQ(coo_test::entries(b).front(), (T{4, 2, V(1)})) << c.what;
    }
  }
}

TYPED_TEST(Extract, BlockAppendsAfterTheEntriesAndMerges) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  using T = trip<V, I>;
  const auto a = TestFixture::template source<typename TestFixture::cols>(
      6, 6, {{2, 2, V(10)}, {3, 1, V(20)}, {3, 3, V(30)}, {5, 5, V(40)}});
  typename TestFixture::coo b;
  // b is deliberately unsorted and shares (2, 2) and (3, 3) with the fetched rows. The merge gives
  // 4 + 10 = 14 and 2 + 30 = 32, the new (3, 1) comes in, and b's other entries survive. The
  // source's (5, 5) lies outside rows 2..3 and stays out.
  coo_test::load(b, I(6), I(6), {{6, 6, V(1)}, {3, 3, V(2)}, {1, 4, V(3)}, {2, 2, V(4)}, {4, 1, V(5)}});
  int32_t info = -1;
  a.csgetblk(2, 3, b, info, {.append = true});
  EXPECT_EQ(info, 0);
  // nzin=5 is b's entry count before the call, handed on so that the fetch writes behind those
  // entries. The chksz option shows up in the logged text only for members that are not wide.
  EXPECT_EQ(scan().last_opts, std::string("jmin=- jmax=- iren=- append=1 nzin=5 rscale=- cscale=-") +
                                 (TypeParam::wide ? "" : " chksz=-"));
  expect_normal(b, 6, 6, "append");
  EXPECT_EQ(coo_test::entries(b),
            (std::vector<T>{{1, 4, V(3)}, {2, 2, V(14)}, {3, 1, V(20)}, {3, 3, V(32)}, {4, 1, V(5)}, {6, 6, V(1)}}));
}

// A COO source merges b's entries with the fetched ones (unsorted storage, or a renumbering):
// b keeps the merged total, so no entry the fetch folded in counts twice, under either policy.
TYPED_TEST(Extract, BlockAppendKeepsTheFetchsMergedTotal) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  using T = trip<V, I>;
  // The identity map changes no index but still sends the fetch through its iren handling. The
  // options hold just a span over this vector, so it has to outlive the cases.
  const std::vector<I> same = {1, 2, 3, 4};
  struct Case {
    const char* what;
    I m;                        // a and b are m x m
    std::vector<T> a, b;        // a's entries (unsorted unless `by_rows`), b's before
    bool by_rows;
    I imin, imax;
    kvl::row_opts<I> o;
    std::vector<T> want;
  };
  // Each total counts each contribution once. In the first case 1 + 100 + 200 = 301. In "rscale",
  // source (3, 2) becomes (1, 2) and gives 7 + 1 + 2 = 10. In "rscale and cscale", source (3, 3)
  // becomes (1, 2) for the same sum, while b's (1, 1) is left alone.
  const std::vector<Case> cases = {
      {"old merge among themselves", 1, {{1, 1, V(1)}}, {{1, 1, V(100)}, {1, 1, V(200)}}, false, 1, 1, {},
       {{1, 1, V(301)}}},
      {"old with new", 3, {{2, 2, V(5)}, {1, 1, V(1)}}, {{2, 2, V(10)}, {3, 3, V(7)}}, false, 1, 3, {},
       {{1, 1, V(1)}, {2, 2, V(15)}, {3, 3, V(7)}}},
      {"old among themselves and with new", 3, {{2, 2, V(5)}}, {{2, 2, V(10)}, {3, 3, V(7)}, {2, 2, V(20)}}, false,
       1, 3, {}, {{2, 2, V(35)}, {3, 3, V(7)}}},
      {"nothing new, old merged", 3, {{3, 1, V(4)}}, {{1, 1, V(1)}, {1, 1, V(2)}, {1, 1, V(3)}}, false, 1, 2, {},
       {{1, 1, V(6)}}},
      {"rscale", 4, {{3, 2, V(7)}, {4, 4, V(1)}}, {{1, 2, V(1)}, {1, 2, V(2)}}, false, 3, 4, {.rscale = true},
       {{1, 2, V(10)}, {2, 4, V(1)}}},
      {"rscale and cscale", 4, {{3, 3, V(7)}}, {{1, 2, V(1)}, {1, 2, V(2)}, {1, 1, V(3)}}, false, 3, 4,
       {.jmin = 2, .rscale = true, .cscale = true}, {{1, 1, V(3)}, {1, 2, V(10)}}},
      {"renumbered from row-sorted storage", 3, {{1, 1, V(1)}, {2, 2, V(2)}},
       {{1, 1, V(10)}, {1, 1, V(20)}, {1, 1, V(30)}}, true, 2, 2, {.iren = std::span<const I>(same)},
       {{1, 1, V(60)}, {2, 2, V(2)}}},
  };
  // The expected entries do not depend on the policy. Even with overwrite set on b, old and new
  // values at one position are summed.
  for (const int32_t dupl : {kvl_dupl_add_, kvl_dupl_ovwrt_}) {
    for (const auto& c : cases) {
      const std::string what = std::string(c.what) + (dupl == kvl_dupl_add_ ? ", add" : ", overwrite");
      typename TestFixture::coo a, b;
      coo_test::load(a, c.m, c.m, c.a);
      // This marks the entries as row-sorted without sorting them, so a case may set by_rows only
      // if its list is already in row order.
      if (c.by_rows) a.set_by_rows();
      coo_test::load(b, c.m, c.m, c.b);
      b.set_dupl(dupl);
      int32_t info = -1;
      // The case's options are copied because append is added to each of them. Together with
      // rscale or cscale that prints a warning, so the call runs with stderr captured to keep the
      // test output quiet.
      kvl::row_opts<I> o = c.o;
      o.append = true;
      (void)kvl_test::stderr_of([&] { a.csgetblk(c.imin, c.imax, b, info, o); });
      EXPECT_EQ(info, 0) << what;
      EXPECT_TRUE(records().empty()) << what;
      EXPECT_TRUE(b.is_asb() && b.is_by_rows()) << what;
      EXPECT_EQ(coo_test::entries(b), c.want) << what;
    }
  }
}

TYPED_TEST(Extract, BlockHandsTheOptionsOnAsGiven) {
  using I = typename TypeParam::index;
  const auto a = TestFixture::template source<typename TestFixture::cols>(4, 4, TestFixture::full(4, 4));
  const std::string tail = TypeParam::wide ? "" : " chksz=-";
  struct Case {
    kvl::row_opts<I> o;
    std::string want;
  };
  // A dash stands for an option left unset. An unset option must reach the fetch unset and not
  // filled in with a default, so cscale=0, given explicitly as false, has to stay distinct from
  // cscale=-.
  std::vector<Case> cases = {
      {{}, "jmin=- jmax=- iren=- append=0 nzin=0 rscale=- cscale=-" + tail},
      {{.jmax = 3, .cscale = false}, "jmin=- jmax=3 iren=- append=0 nzin=0 rscale=- cscale=0" + tail},
      {{.jmin = 2, .rscale = true}, "jmin=2 jmax=- iren=- append=0 nzin=0 rscale=1 cscale=-" + tail},
  };
  // The branch is discarded for wide members, so the use of chksz is not instantiated for them.
  if constexpr (!TypeParam::wide) {
    kvl::row_opts<I> o;
    o.chksz = true;
    cases.push_back({o, "jmin=- jmax=- iren=- append=0 nzin=0 rscale=- cscale=- chksz=1"});
  }
  for (const auto& c : cases) {
    typename TestFixture::coo b;
    int32_t info = -1;
    a.csgetblk(1, 2, b, info, c.o);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(scan().last_opts, c.want);
  }
}

TYPED_TEST(Extract, BlockAppendWithRenumberingWarnsAndGoesOn) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  using T = trip<V, I>;
  // Rows 3..4 become 1..2, so (3, 2) lands at (1, 2) beside b's old (1, 1). The row count drops
  // from 4 to the block's 2, and the 4 columns stay since cscale is not set. The odd combination
  // gives only the warning on stderr: info is 0 and no error record is pushed.
  const auto a = TestFixture::template source<typename TestFixture::rows>(4, 4, {{3, 2, V(7)}});
  typename TestFixture::coo b;
  coo_test::load(b, I(4), I(4), {{1, 1, V(1)}});
  int32_t info = -1;
  const std::string err = kvl_test::stderr_of([&] { a.csgetblk(3, 4, b, info, {.append = true, .rscale = true}); });
  EXPECT_EQ(err, " " + TypeParam::prefix() + "_csgetblk: WARNING: dubious input: append_ and rscale_|cscale_\n");
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(records().empty());
  expect_normal(b, 2, 4, "append and rscale");
  EXPECT_EQ(coo_test::entries(b), (std::vector<T>{{1, 1, V(1)}, {1, 2, V(7)}}));
}

TYPED_TEST(Extract, BlockFailuresKeepTheCountAndPushNothingOwn) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  const auto a = TestFixture::template source<typename TestFixture::rows>(5, 5, TestFixture::full(5, 5));
  const std::vector<I> map = {5, 4, 3, 2, 1};
  struct Case {
    const char* what;
    int32_t fail;
    kvl::row_opts<I> o;
    int32_t code;
    std::string name, text;
  };
  // The first case is refused because iren cannot be combined with cscale; the second fails inside
  // the source's fetch. In both, the single record comes from the fetch side and csgetblk adds
  // none of its own.
  const std::vector<Case> cases = {
      {"iren with cscale", 0, {.iren = std::span<const I>(map), .cscale = true}, kvl_err_many_optional_arg_,
       "csget", "iren (rscale.or.cscale)"},
      {"failing fetch", 77, {}, 77, "tfmt_csgetrow", ""},
  };
  for (const auto& c : cases) {
    TestFixture::fail_fetches(c.fail);
    typename TestFixture::coo b;
    coo_test::load(b, I(1), I(1), {{1, 1, V(1)}, {1, 1, V(2)}});
    int32_t info = 0;
    a.csgetblk(2, 4, b, info, c.o);
    EXPECT_EQ(info, c.code) << c.what;
    const auto recs = kvl_test::pop_error_records();
    ASSERT_EQ(recs.size(), 1u) << c.what;
    EXPECT_EQ(recs[0].name, c.name) << c.what;
    EXPECT_EQ(recs[0].text, c.text) << c.what;
    // After a failure b still holds its two entries at (1, 1), unmerged and in build state. Its
    // shape has already grown from 1 x 1 to 4 x 5, because the sizes are set before the rows are
    // fetched.
    EXPECT_EQ(b.get_nzeros(), 2) << c.what;
    EXPECT_EQ(b.get_nrows(), 4) << c.what;
    EXPECT_EQ(b.get_ncols(), 5) << c.what;
    EXPECT_TRUE(b.is_bld()) << c.what;
  }
}

TYPED_TEST(Extract, ASourceWithoutRowAccessReportsItsMissingFetch) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  // A plain base_mat has no row access of its own, so each extraction ends in the base class's
  // refusal. The lambdas return the call's info through the comma operator, which finishes the
  // call before i is read.
  kvl::base_mat<V, I> a;
  const std::vector<std::function<int32_t(typename TestFixture::coo&)>> calls = {
      [&](auto& b) { int32_t i = 0; return a.csgetblk(1, 1, b, i), i; },
      [&](auto& b) { int32_t i = 0; return a.csclip(b, i), i; },
      [&](auto& b) { int32_t i = 0; return a.tril(b, i), i; },
      [&](auto& b) { int32_t i = 0; typename TestFixture::coo u; return a.triu(b, i, {}, &u), i; },
  };
  for (const auto& call : calls) {
    typename TestFixture::coo b;
    EXPECT_EQ(call(b), 700);
    const auto recs = kvl_test::pop_error_records();
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs[0].name, "csget");
    EXPECT_EQ(recs[0].text, "NULL");
    EXPECT_EQ(b.get_nzeros(), 0);
  }
  (void)I(0);
}

// ---- csput_v ----

// A vector whose device hooks are logged under its name.
template <class T>
struct logged_vect : kvl::base_vect<T> {
  std::string name;
  // Reporting true makes the caller sync before it reads the values. sync only logs and leaves
  // this answer unchanged, so the log shows each question and each sync in the order they were
  // made.
  bool is_dev() const override {
    scan().log.push_back(name + ".is_dev");
    return true;
  }
  void sync() override { scan().log.push_back(name + ".sync"); }
};

// A COO object that logs its device hooks.
template <class V, class I>
struct logged_coo : kvl::sparse_format<logged_coo<V, I>, kvl::coo_sparse_mat<V, I>> {
  // Logs into the same list as the vectors under the name "a", so the order between the matrix and
  // its three arguments can be checked as one sequence.
  bool is_dev() const override {
    scan().log.push_back("a.is_dev");
    return true;
  }
  void sync() override { scan().log.push_back("a.sync"); }
};

template <class T>
void fill(kvl::base_vect<T>& x, const std::vector<T>& v) {
  x.v.allocate(static_cast<int64_t>(v.size()));
  std::copy(v.begin(), v.end(), x.v.data());
}

TYPED_TEST(Extract, VectorInsertionSyncsInOrderAndInsertsTheWindow) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  using T = trip<V, I>;
  logged_coo<V, I> a;
  a.allocate_mnnz(4, 4);
  logged_vect<I> ia, ja;
  logged_vect<V> val;
  ia.name = "ia", ja.name = "ja", val.name = "val";
  fill<I>(ia, {1, 2, 4, 9});
  fill<I>(ja, {1, 3, 4, 9});
  fill<V>(val, {V(1), V(2), V(3), V(4)});
  int32_t info = -1;
  // With nz = 3 the fourth triple (9, 9) is never considered. Of the other three, (4, 4) falls
  // outside rows 1..3 and is dropped without an error, which leaves two entries. The log fixes the
  // sync order: the matrix first, then val, ia and ja.
  a.csput_v(3, ia, ja, val, 1, 3, 1, 4, info);
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(records().empty());
  EXPECT_EQ(scan().log, (std::vector<std::string>{"a.is_dev", "a.sync", "val.is_dev", "val.sync", "ia.is_dev",
                                                  "ia.sync", "ja.is_dev", "ja.sync"}));
  EXPECT_EQ(coo_test::entries(a), (std::vector<T>{{1, 1, V(1)}, {2, 3, V(2)}}));
}

TYPED_TEST(Extract, VectorInsertionRefusals) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  struct Case {
    const char* what;
    int missing;  // 0 none, 1 ia, 2 ja, 3 val without values
    I nz;
    std::vector<std::pair<int32_t, std::string>> want;
  };
  const std::string coo_name = TypeParam::prefix() + "_coo_csput_a_impl";
  // A vector without values is refused by csput_v alone, before the COO insertion records
  // anything. An nz of 3 against vectors of 2 is reported by the COO insertion, and csput_v adds
  // its own record with the same code.
  const std::vector<Case> cases = {
      {"ia without values", 1, 1, {{1121, "csput_v"}}},
      {"ja without values", 2, 1, {{1121, "csput_v"}}},
      {"val without values", 3, 1, {{1121, "csput_v"}}},
      {"nz beyond the vectors", 0, 3, {{35, "csput_v"}, {35, coo_name}}},
  };
  for (const auto& c : cases) {
    typename TestFixture::coo a;
    a.allocate_mnnz(4, 4);
    kvl::base_vect<I> ia, ja;
    kvl::base_vect<V> val;
    if (c.missing != 1) fill<I>(ia, {1, 2});
    if (c.missing != 2) fill<I>(ja, {1, 2});
    if (c.missing != 3) fill<V>(val, {V(1), V(2)});
    int32_t info = 0;
    a.csput_v(c.nz, ia, ja, val, 1, 4, 1, 4, info);
    EXPECT_EQ(info, c.want.front().first) << c.what;
    EXPECT_EQ(records(), c.want) << c.what;
    EXPECT_EQ(a.get_nzeros(), 0) << c.what;
  }
}

// ---- tril, triu ----

enum class tri_op { lower, upper };

// One triangle request with its expected shape, entry counts and flags. The options are held with
// 64-bit indices so a single table serves every member; narrow converts them for the call.
struct TriCase {
  const char* what;
  tri_op op;
  kvl::tri_opts<int64_t> o;
  int64_t m, n;          // shape of the outputs
  int main_nz, second_nz;
  bool main_flag, second_flag;  // flagged triangular (the side follows the part)
};

// Converts the options to the member's index type and keeps an unset option unset, since unset and
// default-valued are different requests. The values are listed by position, so they must follow
// the order of the fields in tri_opts.
template <class I>
kvl::tri_opts<I> narrow(const kvl::tri_opts<int64_t>& o) {
  const auto cut = [](const std::optional<int64_t>& x) { return x ? std::optional<I>(I(*x)) : std::nullopt; };
  return {cut(o.diag), cut(o.imin), cut(o.imax), cut(o.jmin), cut(o.jmax), o.rscale, o.cscale};
}

// The entries of a 4 x 4 source holding 10 i + j everywhere that each part takes, renumbered.
template <class V, class I>
std::pair<std::vector<trip<V, I>>, std::vector<trip<V, I>>> parts(const TriCase& c) {
  // Works out the expected result independently of the library. The diagonal test uses the
  // source's own indices, and the shift is applied afterwards. For rows 2..3 with diag 0, the
  // lower part takes (2, 1), (2, 2), (3, 1), (3, 2) and (3, 3), five entries, and the other three
  // go to the second part. Loop bounds are clipped to 1..4, but the shift uses imin and jmin as
  // given.
  const auto& o = c.o;
  const int64_t imin = o.imin.value_or(1), imax = o.imax.value_or(4), jmin = o.jmin.value_or(1),
                jmax = o.jmax.value_or(4), diag = o.diag.value_or(0);
  const int64_t roff = o.rscale.value_or(true) ? imin - 1 : 0, coff = o.cscale.value_or(true) ? jmin - 1 : 0;
  std::vector<trip<V, I>> main, second;
  for (int64_t i = std::max<int64_t>(imin, 1); i <= std::min<int64_t>(imax, 4); ++i)
    for (int64_t j = std::max<int64_t>(jmin, 1); j <= std::min<int64_t>(jmax, 4); ++j) {
      const bool m = c.op == tri_op::lower ? j - i <= diag : j - i >= diag;
      (m ? main : second).push_back({I(i - roff), I(j - coff), V(10 * i + j)});
    }
  return {main, second};
}

// The largest diag that still fits a 32-bit index. For any row i of at least 1, a sum such as i +
// diag would exceed that range, so the cases built on it check that the comparison holds up at the
// extremes.
const int64_t big = std::numeric_limits<int32_t>::max();
const std::vector<TriCase>& tri_cases() {
  // In these cases a part is flagged when the window starts on the diagonal (imin = jmin), rows
  // and columns are shifted alike, and diag keeps the part on one side of the main diagonal. So
  // tril with diag 1 loses the flag, while its second part keeps it. With numbering kept, the
  // shape ends at imax or jmax and not at the source's size: rows 2..3 kept gives 3 rows.
  static const std::vector<TriCase> c = {
      {"tril", tri_op::lower, {}, 4, 4, 10, 6, true, true},
      {"triu", tri_op::upper, {}, 4, 4, 10, 6, true, true},
      {"tril diag -1", tri_op::lower, {.diag = -1}, 4, 4, 6, 10, true, true},
      {"tril diag 1", tri_op::lower, {.diag = 1}, 4, 4, 13, 3, false, true},
      {"triu diag 2", tri_op::upper, {.diag = 2}, 4, 4, 3, 13, true, false},
      {"triu diag -1", tri_op::upper, {.diag = -1}, 4, 4, 13, 3, false, true},
      {"window 2..3 x 2..3", tri_op::lower, {.imin = 2, .imax = 3, .jmin = 2, .jmax = 3}, 2, 2, 3, 1, true, true},
      {"rows 2..3, all columns", tri_op::lower, {.imin = 2, .imax = 3}, 2, 4, 5, 3, false, false},
      {"rows 2..3 kept", tri_op::upper, {.imin = 2, .imax = 3, .rscale = false}, 3, 4, 5, 3, false, false},
      {"rows renumbered, columns kept", tri_op::lower,
       {.imin = 2, .imax = 3, .jmin = 2, .jmax = 3, .cscale = false}, 2, 3, 3, 1, false, false},
      {"both kept", tri_op::lower, {.imin = 2, .imax = 3, .jmin = 2, .jmax = 3, .rscale = false, .cscale = false},
       3, 3, 3, 1, true, true},
      {"rows 3..4 of 4", tri_op::lower, {.imin = 3, .imax = 4}, 2, 4, 7, 1, false, false},
      {"rows 3..4 of 4 upper", tri_op::upper, {.imin = 3, .imax = 4, .jmin = 3}, 2, 2, 3, 1, true, true},
      {"empty rows on the diagonal", tri_op::lower, {.imin = 3, .imax = 2, .jmin = 3}, 0, 2, 0, 0, true, true},
      {"empty rows off the diagonal", tri_op::upper, {.imin = 3, .imax = 2}, 0, 4, 0, 0, false, false},
      {"negative renumbered size", tri_op::lower, {.imin = 3, .imax = 0, .jmin = 3}, 0, 2, 0, 0, true, true},
      {"negative rows kept", tri_op::upper, {.imax = -2, .rscale = false}, 0, 4, 0, 0, true, true},
      {"negative columns", tri_op::upper, {.jmin = 5, .jmax = 1}, 4, 0, 0, 0, false, false},
      {"tril diag 2^31-1", tri_op::lower, {.diag = big}, 4, 4, 16, 0, false, true},
      {"tril diag -(2^31-1)", tri_op::lower, {.diag = -big}, 4, 4, 0, 16, true, false},
      {"triu diag 2^31-1", tri_op::upper, {.diag = big}, 4, 4, 0, 16, true, false},
      {"triu diag -(2^31-1)", tri_op::upper, {.diag = -big}, 4, 4, 16, 0, false, true},
  };
  return c;
}

// Lets the table drive both directions through one call. A null second asks for the main part
// alone.
template <class V, class I>
void run(const kvl::base_mat<V, I>& a, const TriCase& c, kvl::coo_sparse_mat<V, I>& main,
         kvl::coo_sparse_mat<V, I>* second, int32_t& info) {
  const auto o = narrow<I>(c.o);
  if (c.op == tri_op::lower)
    a.tril(main, info, o, second);
  else
    a.triu(main, info, o, second);
}

// Checks one output against its case. The upper flag is expected only on a part that is flagged
// triangular and lies on the upper side; the unit flag is never expected, since diagonal values
// are stored explicitly.
template <class C, class T>
void expect_part(const C& b, const TriCase& c, const std::vector<T>& want, bool flag, bool lower_part,
                 const std::string& what) {
  expect_normal(b, c.m, c.n, what);
  EXPECT_EQ(coo_test::entries(b), want) << what;
  EXPECT_EQ(b.is_triangle(), flag) << what;
  EXPECT_EQ(b.is_upper(), flag && !lower_part) << what;
  EXPECT_FALSE(b.is_unit()) << what;
}

TYPED_TEST(Extract, TrianglesOfTheFullMatrixThroughBothRowAccesses) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  using coo = typename TestFixture::coo;
  const auto check = [](const auto& a, const char* fmt) {
    for (const auto& c : tri_cases()) {
      const std::string what = std::string(fmt) + ": " + c.what;
      const auto [want_main, want_second] = parts<V, I>(c);
      // The hand-written counts in the table are compared with what parts computes before either
      // is used, so a mistake in the test's own model stops here instead of looking like a library
      // fault.
      ASSERT_EQ(want_main.size(), std::size_t(c.main_nz)) << what;
      ASSERT_EQ(want_second.size(), std::size_t(c.second_nz)) << what;
      const bool lower = c.op == tri_op::lower;
      coo main, second;
      // The main output starts with an entry, the wrong shape and both the triangle and unit flags
      // set. Cases that expect no flag fail if any of this survives the call.
      coo_test::load(main, I(1), I(1), {{1, 1, V(5)}});
      main.set_triangle(true), main.set_unit(true);
      int32_t info = -1;
      TestFixture::reset_counts();
      run<V, I>(a, c, main, &second, info);
      EXPECT_EQ(info, 0) << what;
      EXPECT_TRUE(records().empty()) << what;
      // Both outputs have to come from one pass over the rows. The later call without a second
      // output brings the running count to 2, as the counters are not reset in between.
      EXPECT_EQ(TestFixture::fetches(), 1) << what;
      expect_part(main, c, want_main, c.main_flag, lower, what + " (main)");
      expect_part(second, c, want_second, c.second_flag, !lower, what + " (second)");

      coo alone;
      run<V, I>(a, c, alone, nullptr, info);
      EXPECT_EQ(info, 0) << what;
      EXPECT_TRUE(records().empty()) << what;
      EXPECT_EQ(TestFixture::fetches(), 2) << what;
      expect_part(alone, c, want_main, c.main_flag, lower, what + " (alone)");
    }
  };
  check(TestFixture::template source<typename TestFixture::rows>(4, 4, TestFixture::full(4, 4)), "rows");
  // The column-ordered source returns each row's entries out of column order.
  check(TestFixture::template source<typename TestFixture::cols>(4, 4, TestFixture::full(4, 4)), "columns");
  // So does CSC storage.
  check(TestFixture::csc_source(4, 4, TestFixture::full(4, 4)), "csc");
}

TYPED_TEST(Extract, TrianglesSumRepeatedEntriesInInputOrder) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  using R = typename kvl::type_traits<V>::real_type;
  // Summed in this order the 1 is lost: (2^60 + 1) - 2^60 = 0; any other order keeps it.
  const R p = R(1152921504606846976.0);
  // The repeated entries at (2, 1) are interleaved with others, so their order has to survive both
  // the row selection and the split into two parts. The entry (1, 2) belongs to the upper part and
  // is absent from the reference.
  const std::vector<trip<V, I>> t = {{2, 1, V(p)}, {1, 1, V(3)}, {2, 1, V(1)}, {2, 1, V(-p)}, {1, 2, V(4)}};
  typename TestFixture::coo ref;
  coo_test::load(ref, I(2), I(2), {{1, 1, V(3)}, {2, 1, V(p)}, {2, 1, V(1)}, {2, 1, V(-p)}});
  int32_t info = -1;
  ref.fix(info);
  ASSERT_EQ(info, 0);
  // Confirms first that the reference itself sums in input order, and that the resulting zero
  // stays stored as an entry. Otherwise the comparisons below would prove nothing about the order.
  ASSERT_EQ(coo_test::entries(ref)[1].v, V(0));
  const auto check = [&](const auto& a) {
    typename TestFixture::coo l, u;
    a.tril(l, info, {}, &u);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(coo_test::entries(l), coo_test::entries(ref));
    a.tril(l, info);
    EXPECT_EQ(coo_test::entries(l), coo_test::entries(ref));
  };
  check(TestFixture::template source<typename TestFixture::rows>(2, 2, t));
  check(TestFixture::template source<typename TestFixture::cols>(2, 2, t));
}

TYPED_TEST(Extract, TrianglesAreCompleteWhenTheSourceUndercounts) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  const auto a = TestFixture::template source<typename TestFixture::cols>(4, 4, TestFixture::full(4, 4));
  const TriCase c = tri_cases()[0];
  const auto [want_l, want_u] = parts<V, I>(c);
  // The source holds 16 entries but reports 16 - 15 = 1. Storage sized from that report is too
  // small for parts of 10 and 6 entries, so both outputs have to grow during the call without
  // losing any.
  scan().undercount = 15;  // the source claims one entry
  typename TestFixture::coo l, u;
  int32_t info = -1;
  a.tril(l, info, {}, &u);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(coo_test::entries(l), want_l);
  EXPECT_EQ(coo_test::entries(u), want_u);
  // The outputs swap roles and are reused while full: u becomes the main part with the diagonal,
  // 10 entries, and l the strictly lower rest, 6 entries.
  a.triu(u, info, {}, &l);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(coo_test::entries(l).size(), 6u);
  EXPECT_EQ(coo_test::entries(u).size(), 10u);
}

TYPED_TEST(Extract, TriangleFailures) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  const std::string p = TypeParam::prefix();
  const auto a = TestFixture::template source<typename TestFixture::rows>(4, 4, TestFixture::full(4, 4));
  struct Case {
    const char* what;
    bool upper, two;
    int64_t arm;        // allocations that succeed before one fails (-1: none fails)
    int32_t fail;       // the fetch's code
    int32_t code;       // info
    std::string name, text;  // the newest record
  };
  // Each output's allocation takes three blocks: the main output's first, then the second's.
  const std::vector<Case> cases = {
      {"main without memory", false, true, 0, 0, 4010, p + "_base_tril", "allocate_mnnz"},
      {"second without memory", false, true, 3, 0, 4010, p + "_base_tril", "allocate_mnnz"},
      {"alone without memory", true, false, 1, 0, 4010, p + "_base_triu", "allocate_mnnz"},
      {"failing fetch", true, true, -1, 91, 91, "tfmt_csgetrow", ""},
      {"failing fetch alone", false, false, -1, 91, 91, "tfmt_csgetrow", ""},
  };
  for (const auto& c : cases) {
    typename TestFixture::coo main, second;
    if (c.arm >= 0) kvl::alloc_fault::arm(c.arm);
    TestFixture::fail_fetches(c.fail);
    int32_t info = 0;
    auto* s = c.two ? &second : nullptr;
    if (c.upper)
      a.triu(main, info, {}, s);
    else
      a.tril(main, info, {}, s);
    kvl::alloc_fault::disarm();
    EXPECT_EQ(info, c.code) << c.what;
    const auto recs = kvl_test::pop_error_records();
    ASSERT_FALSE(recs.empty()) << c.what;
    EXPECT_EQ(recs[0].code, c.code) << c.what;
    EXPECT_EQ(recs[0].name, c.name) << c.what;
    EXPECT_EQ(recs[0].text, c.text) << c.what;
    // The allocation's own record lies beneath; a failing fetch pushes only its own.
    EXPECT_EQ(recs.size(), c.arm >= 0 ? 2u : 1u) << c.what;
    EXPECT_EQ(main.get_nzeros(), 0) << c.what;
    EXPECT_EQ(second.get_nzeros(), 0) << c.what;
    // No rows are fetched when an output cannot be allocated, so both outputs get their storage
    // before the fetch. A failing fetch is not tried again.
    EXPECT_EQ(TestFixture::fetches(), c.arm >= 0 ? 0 : 1) << c.what;
    EXPECT_FALSE(main.is_asb() || second.is_asb()) << c.what;
    TestFixture::reset_counts();
  }
  (void)V(0), (void)I(0);
}

// Each allocation of a two-output call failing in turn (the outputs, the fetch's growth of the
// main output, the growth of the second one when the source undercounts): the call ends with
// the failing step's code on top of the stack, until none fails.
TYPED_TEST(Extract, TrianglesEndCleanlyWhereverMemoryRunsOut) {
  const auto a = TestFixture::template source<typename TestFixture::cols>(4, 4, TestFixture::full(4, 4));
  std::set<int32_t> codes;
  // Each pass lets one more allocation succeed than the last, and the loop ends at the first call
  // that meets no failure. The limit of 64 stops it should success never come.
  for (int64_t k = 0;; ++k) {
    ASSERT_LT(k, 64);
    // The low count keeps the first allocations small, so the sweep also reaches those made when
    // the outputs have to grow.
    scan().undercount = 15;
    typename TestFixture::coo l, u;
    kvl::alloc_fault::arm(k);
    int32_t info = 0;
    a.tril(l, info, {}, &u);
    kvl::alloc_fault::disarm();
    const auto recs = kvl_test::pop_error_records();
    if (info == 0) {
      EXPECT_TRUE(recs.empty());
      EXPECT_EQ(coo_test::entries(l).size(), 10u);
      EXPECT_EQ(coo_test::entries(u).size(), 6u);
      break;
    }
    ASSERT_FALSE(recs.empty()) << k;
    EXPECT_EQ(recs[0].code, info) << k;
    EXPECT_FALSE(l.is_asb() || u.is_asb()) << k;
    codes.insert(info);
  }
  // Shows that the sweep met both kinds of failure, one reported directly as an allocation error
  // and one reported as a failed subroutine. With only one of them seen, some of the failing steps
  // would have gone untested.
  EXPECT_EQ(codes, (std::set<int32_t>{kvl_err_alloc_dealloc_, kvl_err_from_subroutine_}));
}

// A COO object with a row access of its own (the fetch scans its entries).
template <class V, class I>
struct fetching_coo : kvl::sparse_format<fetching_coo<V, I>, kvl::coo_sparse_mat<V, I>> {
  // Copies the object's own entries into a column-scanning source and fetches from that. The
  // parameters ia, ja and val hide the members of the same names, so this-> is needed: without it
  // the loop would read the output arrays.
  void csgetrow(I imin, I imax, I& nz, kvl::Array1<I>& ia, kvl::Array1<I>& ja, kvl::Array1<V>& val, int32_t& info,
                const kvl::row_opts<I>& o = {}) const override {
    kvl_test::col_fmt<V, I> s;
    std::vector<kvl_test::scan_triplet<V, I>> t;
    for (I k = 0; k < this->nnz; ++k) t.push_back({this->ia[k], this->ja[k], this->val[k]});
    kvl_test::load(s, this->m, this->n, t);
    s.csgetrow(imin, imax, nz, ia, ja, val, info, o);
  }
};

TYPED_TEST(Extract, AnOutputThatIsTheSourceGetsTheUnaliasedResult) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  using coo = typename TestFixture::coo;
  // Each aliased call overwrites its own source, so every scenario starts from a new copy. The
  // reference results come from a separate source that is never written to.
  const auto fresh = [] {
    fetching_coo<V, I> a;
    coo_test::load(a, I(4), I(4), TestFixture::full(4, 4));
    return a;
  };
  const auto same = [](const coo& x, const coo& y, const char* what) {
    EXPECT_EQ(coo_test::entries(x), coo_test::entries(y)) << what;
    EXPECT_EQ(x.get_nrows(), y.get_nrows()) << what;
    EXPECT_EQ(x.get_ncols(), y.get_ncols()) << what;
    EXPECT_EQ(x.is_triangle(), y.is_triangle()) << what;
  };
  int32_t info = -1;
  // Rows 2..4 are renumbered, so the result differs from the source in shape and indices. An
  // output written before the source has been fully read would show up in the comparison.
  const kvl::tri_opts<I> o{.imin = 2, .imax = 4};
  {
    auto a = fresh();
    const auto src = fresh();
    coo l, u, u2;
    src.tril(l, info, o, &u);
    a.tril(a, info, o, &u2);
    EXPECT_EQ(info, 0);
    same(a, l, "tril into the source");
    same(u2, u, "tril, second output");
    auto b = fresh();
    coo l2;
    // Here the source is the second output. The reference call below it reuses u and l, which is
    // possible only because their earlier contents have already been compared.
    b.triu(l2, info, o, &b);
    src.triu(u, info, o, &l);
    same(b, l, "triu, second output into the source");
  }
  {
    auto a = fresh();
    const auto src = fresh();
    coo c;
    src.csclip(c, info, {.imin = 3});
    a.csclip(a, info, {.imin = 3});
    EXPECT_EQ(info, 0);
    same(a, c, "csclip");
    auto b = fresh();
    // Copying into a plain coo keeps just the base part, so d starts with the same 16 entries as b
    // but is a different object from the source.
    coo d = fresh();
    src.csgetblk(1, 2, d, info, {.append = true});
    b.csgetblk(1, 2, b, info, {.append = true});
    EXPECT_EQ(info, 0);
    same(b, d, "csgetblk appending");
    // Rows 1..2 fetched from b itself repeat 8 positions it already holds. Merging them leaves 16
    // entries; without the merge there would be 24.
    EXPECT_EQ(b.get_nzeros(), 16);
  }
  EXPECT_TRUE(records().empty());
}

}  // namespace

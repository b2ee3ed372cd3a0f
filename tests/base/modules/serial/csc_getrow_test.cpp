// CSC row and pattern extraction over the eight members: one table of row and column windows,
// shifts, renumberings and appends through both operations on a 3 x 3 matrix, the estimate and
// the growth during the scan, the refusals made before anything is written, and the 8-byte
// members' block extraction into COO.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"
#include "korvel/korvel.hpp"
#include "tests/base/modules/serial/compressed_test_support.hpp"
#include "tests/base/modules/serial/csc_test_support.hpp"
#include "tests/base/modules/serial/extract_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using extract_test::Ent;
using Case = extract_test::RowCase;

// (1,1) 11, (3,1) 31, (2,2) 22, (1,3) 13, (3,3) 33, column by column.
template <class V, class I>
void source(kvl::csc_sparse_mat<V, I>& a) {
  // The pointers are one-based: column 1 holds entries 1 and 2, column 2 entry 3 and column 3
  // entries 4 and 5. The zeros just give val its length of five; the loop below overwrites them
  // through extract_test::value, the conversion the block tests also use for what they expect.
  csc_test::set_csc(a, 3, 3, {1, 3, 4, 6}, {1, 3, 2, 1, 3}, {0, 0, 0, 0, 0});
  const double v[] = {11, 31, 22, 13, 33};
  for (int64_t k = 0; k < 5; ++k) a.val[k] = extract_test::value<V>(v[k]);
}
// In storage order, which is the order extraction hands entries out: the wanted lists below run
// column by column, not sorted by rows.
const std::vector<Ent> all5 = {{1, 1, 11}, {3, 1, 31}, {2, 2, 22}, {1, 3, 13}, {3, 3, 33}};
// Three old entries that appending keeps.
const std::vector<Ent> old3 = {{9, 9, 1}, {8, 8, 2}, {7, 7, 3}};

// An empty window is settled before the arguments are judged: iren with rscale, or imin -1, passes
// here with imax below imin, while run_refusals expects both to be refused on a window that holds
// rows. Likewise jmin past column 3 yields nothing, even with an iren of one element.
const std::vector<Case>& cases() {
  // rscale subtracts imin - 1 from the rows and cscale jmin - 1 from the columns. With imin 2, row
  // 3 comes out as 2; with jmin -2, column 1 comes out as 1 + 3 = 4. iren maps rows and columns
  // alike, so {3, 2, 1} turns (3,1) into (1,3). In the case with len 4 three entries match, so the
  // arrays keep the estimated length and nz, not the size, tells how much is filled.
  static const std::vector<Case> c = {
      {.what = "rows 1..2", .imin = 1, .imax = 2, .want = {{1, 1, 11}, {2, 2, 22}, {1, 3, 13}}},
      {.what = "rows 2..3: the estimate is 4", .imin = 2, .imax = 3, .want = {{3, 1, 31}, {2, 2, 22}, {3, 3, 33}},
       .len = 4},
      {.what = "rows 2..3 with rscale", .imin = 2, .imax = 3, .rscale = true,
       .want = {{2, 1, 31}, {1, 2, 22}, {2, 3, 33}}},
      {.what = "columns from 2 with cscale", .imin = 1, .imax = 3, .jmin = 2, .cscale = true,
       .want = {{2, 1, 22}, {1, 2, 13}, {3, 2, 33}}},
      {.what = "imax below imin", .imin = 3, .imax = 2, .prefill = true},
      {.what = "jmax below jmin", .imin = 1, .imax = 3, .jmin = 3, .jmax = 2, .prefill = true},
      {.what = "empty window with iren and rscale", .imin = 3, .imax = 2, .iren = {1, 2}, .rscale = true},
      {.what = "empty window with imin -1", .imin = -1, .imax = -2},
      {.what = "jmax beyond the columns", .imin = 1, .imax = 3, .jmax = 9, .want = all5},
      {.what = "jmin past the columns, a larger jmax", .imin = 1, .imax = 3, .jmin = 4, .jmax = 6},
      {.what = "jmin past the columns, jmax absent", .imin = 1, .imax = 3, .jmin = 4, .iren = {1}, .rscale = true},
      {.what = "imin 0", .imin = 0, .imax = 3, .want = all5},
      {.what = "imax 2^31 - 1", .imin = 1, .imax = std::numeric_limits<int32_t>::max(), .want = all5},
      {.what = "append after 3", .imin = 2, .imax = 2, .append = true, .nzin = 3, .prefill = true, .at = 3,
       .want = {{2, 2, 22}}},
      {.what = "append shifts only the new entries", .imin = 2, .imax = 3, .rscale = true, .append = true,
       .nzin = 3, .prefill = true, .at = 3, .want = {{2, 1, 31}, {1, 2, 22}, {2, 3, 33}}},
      {.what = "append without nzin", .imin = 2, .imax = 2, .append = true, .prefill = true, .want = {{2, 2, 22}}},
      {.what = "nzin without append", .imin = 2, .imax = 2, .nzin = 3, .prefill = true, .want = {{2, 2, 22}}},
      {.what = "iren on both indices", .imin = 1, .imax = 3, .iren = {3, 2, 1},
       .want = {{3, 3, 11}, {1, 3, 31}, {2, 2, 22}, {3, 1, 13}, {1, 1, 33}}},
      {.what = "jmin 0 with cscale", .imin = 1, .imax = 3, .jmin = 0, .cscale = true,
       .want = {{1, 2, 11}, {3, 2, 31}, {2, 3, 22}, {1, 4, 13}, {3, 4, 33}}},
      {.what = "jmin -2 with cscale", .imin = 1, .imax = 3, .jmin = -2, .cscale = true,
       .want = {{1, 4, 11}, {3, 4, 31}, {2, 5, 22}, {1, 6, 13}, {3, 6, 33}}},
  };
  return c;
}

// An alias, so that the shared fixture runs under this suite's own name and type list; CscGetblk
// does the same further down with fewer types.
template <class M>
using CscGetrow = extract_test::GetrowTest<M>;
TYPED_TEST_SUITE(CscGetrow, csc_test::Members);

TYPED_TEST(CscGetrow, WindowsShiftsRenumberingsAndAppends) {
  typename TestFixture::Mat a;
  source(a);
  extract_test::run_windows<lines_test::cols>(a, cases(), old3);
}

// Each refusal: its code and record (none for info 2), nz 0, the arrays as they were.
TYPED_TEST(CscGetrow, RefusalsWriteNothing) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  // The two integer lists are the records of csgetrow and csgetptn, whose first integers differ by
  // one, as csgetptn takes no val. The remaining integers describe the bad argument: -1 is the
  // nzin passed, and 2 and 3 are the length of iren against the matrix's 3. An imin of -1 is
  // refused with a code alone, whereas imin 0 is accepted in the table above.
  const std::vector<extract_test::Refusal> refusals = {
      {"iren with rscale", 1, 3, {1, 2, 3}, true, {}, 583, {0}, {0}, "iren (rscale.or.cscale)"},
      {"negative nzin", 1, 3, {}, false, -1, 10, {13, -1}, {12, -1}, ""},
      {"an iren of 2", 1, 3, {1, 2}, false, {}, 36, {11, 2, 3}, {10, 2, 3}, ""},
      {"negative imin", -1, 2, {}, false, {}, 2, {}, {}, ""},
  };
  typename TestFixture::Mat a;
  source(a);
  extract_test::run_refusals(a, refusals, std::vector<Ent>(old3.begin(), old3.begin() + 2));
  // A freed matrix has no columns to scan, whatever jmax says.
  a.free();
  kvl::Array1<I> ia, ja;
  kvl::Array1<V> val;
  // Start values no successful call returns, so the checks below prove that nz and info were
  // really written.
  I nz = -7;
  int32_t info = -1;
  a.csgetrow(1, 3, nz, ia, ja, val, info, {.jmax = 3});
  EXPECT_EQ(info, 0);
  EXPECT_EQ(nz, 0);
  EXPECT_FALSE(ia.allocated());
  // Also shows that the records of the refusals above were consumed and that the freed matrix
  // added none.
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// A 100 x 100 matrix whose 100 entries lie in row 1: rows 1..1 are estimated at one entry, the
// arrays grow during the scan, and every entry comes out; a growth that fails there keeps its
// code with the entries stored so far, shifted.
TYPED_TEST(CscGetrow, GrowthDuringTheScan) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  typename TestFixture::Mat a;
  std::vector<csr_test::T3> t;
  // One entry per column, so the scan meets a match in every column and the results come out with
  // ja rising from 1 to 100.
  for (int64_t j = 1; j <= 100; ++j) t.push_back({1, j, double(j)});
  csc_test::csc_of(a, 100, 100, t);
  {
    kvl::Array1<I> ia, ja;
    kvl::Array1<V> val;
    I nz = 0;
    int32_t info = -1;
    a.csgetrow(1, 1, nz, ia, ja, val, info);
    // ASSERT rather than EXPECT, because the loop below indexes the arrays up to 100.
    ASSERT_EQ(info, 0);
    ASSERT_EQ(nz, 100);
    for (int64_t k = 0; k < 100; ++k) {
      EXPECT_EQ(ia[k], 1);
      EXPECT_EQ(ja[k], k + 1);
      EXPECT_EQ(val[k], V(double(k + 1)));
    }
  }
  // The three arrays of the estimate are had; the next allocation (ia's growth) fails.
  for (const bool shifted : {false, true}) {
    SCOPED_TRACE(shifted ? "rows 0..1 shifted (estimate 2)" : "rows 1..1 (estimate 1)");
    kvl::Array1<I> ia, ja;
    kvl::Array1<V> val;
    I nz = -7;
    int32_t info = -1;
    kvl::alloc_fault::arm(3);
    // With imin 0, rscale adds one, so row 1 is stored as 2. jmin is absent and counts as 1, so
    // cscale leaves the columns as they are.
    a.csgetrow(shifted ? 0 : 1, 1, nz, ia, ja, val, info, {.rscale = shifted, .cscale = shifted});
    kvl::alloc_fault::disarm();
    EXPECT_EQ(info, 4010);
    // The count is the estimate itself: the arrays are full after one or two entries and the next
    // match asks for the growth that fails.
    ASSERT_EQ(nz, shifted ? 2 : 1);
    for (int64_t k = 0; k < nz; ++k) {
      // The shift must reach the entries kept on the failing road too; a return straight from the
      // failed growth would leave row 1 here.
      EXPECT_EQ(ia[k], shifted ? 2 : 1);
      EXPECT_EQ(ja[k], k + 1);
    }
    // Popping also empties the error state, so the second round and the blocks after it start
    // without these records.
    const auto recs = kvl_test::pop_error_records();
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs[0].code, 4010);
    EXPECT_EQ(recs[0].text, "kvl_realloc");
  }
  // The estimate's own growth failing: nothing stored.
  {
    kvl::Array1<I> ia, ja;
    I nz = -7;
    int32_t info = -1;
    // With no allocation granted, the first request fails before any column is scanned, hence nz 0
    // rather than a partial count.
    kvl::alloc_fault::arm(0);
    a.csgetptn(1, 1, nz, ia, ja, info);
    kvl::alloc_fault::disarm();
    EXPECT_EQ(info, 4010);
    EXPECT_EQ(nz, 0);
    EXPECT_FALSE(ia.allocated());
    kvl_test::pop_error_records();
  }
  // A length the width cannot count.
  {
    kvl::Array1<I> ia, ja;
    I nz = -7;
    int32_t info = -1;
    // nzin plus an estimate of one exceeds the largest I, so the sum has to be caught before it is
    // formed or used as a length. The record names kvl_ensure_size, not kvl_realloc as above: no
    // allocation was tried.
    a.csgetptn(1, 1, nz, ia, ja, info, {.append = true, .nzin = std::numeric_limits<I>::max()});
    EXPECT_EQ(info, 4010);
    EXPECT_EQ(nz, 0);
    EXPECT_FALSE(ia.allocated());
    kvl_test::expect_error_records({{4010, "csget", "kvl_ensure_size"}});
  }
}

// chksz is accepted and changes nothing: short arrays still grow.
TYPED_TEST(CscGetrow, ChkszChangesNothing) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  // The test must be if constexpr: the 8-byte members' options have no chksz, and the discarded
  // branch is not instantiated for them.
  if constexpr (std::is_same_v<I, int32_t>) {
    typename TestFixture::Mat a;
    source(a);
    for (const bool chk : {false, true}) {
      kvl::Array1<I> ia, ja;
      kvl::Array1<V> val;
      I nz = -7;
      int32_t info = -1;
      a.csgetrow(2, 3, nz, ia, ja, val, info, {.chksz = chk});
      EXPECT_EQ(info, 0);
      EXPECT_EQ(nz, 3);
      // Four is the estimate for rows 2..3, one more than the three entries stored, with chksz on
      // or off.
      EXPECT_EQ(ia.size(), 4);
      extract_test::expect_at<V, I>(ia, ja, &val, 0, {{3, 1, 31}, {2, 2, 22}, {3, 3, 33}});
    }
  } else {
    GTEST_SKIP() << "chksz exists in the 4-byte members only";
  }
}

// The procedures are the CSC bodies.
TYPED_TEST(CscGetrow, ProceduresCallTheBodies) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  typename TestFixture::Mat a;
  source(a);
  kvl::Array1<I> ia, ja;
  kvl::Array1<V> val;
  I nz = -7;
  int32_t info = -1;
  // Each procedure takes one concrete matrix type, so the calls compile only in the branch of
  // their own member.
  if constexpr (std::is_same_v<I, int32_t> && std::is_same_v<V, double>) {
    kvl_d_csc_csgetrow(1, 2, a, nz, ia, ja, val, info);
    EXPECT_EQ(nz, 3);
    // Appends behind the three entries of the call above. nz counts the new entries alone, so it
    // is 3 again although six positions are now filled.
    kvl_d_csc_csgetptn(2, 3, a, nz, ia, ja, info, {.append = true, .nzin = 3});
    EXPECT_EQ(nz, 3);
    // With nullptr for the values only the indices are compared; the zeros are fillers.
    extract_test::expect_at<V, I>(ia, ja, nullptr, 0,
                           {{1, 1, 0}, {2, 2, 0}, {1, 3, 0}, {3, 1, 0}, {2, 2, 0}, {3, 3, 0}});
  } else if constexpr (std::is_same_v<I, int64_t> && std::is_same_v<V, std::complex<float>>) {
    kvl_lc_csc_csgetrow(1, 2, a, nz, ia, ja, val, info, {.rscale = true});
    EXPECT_EQ(nz, 3);
    extract_test::expect_at<V, I>(ia, ja, &val, 0, {{1, 1, 11}, {2, 2, 22}, {1, 3, 13}});
  } else {
    // GTEST_SKIP returns from the test, so the check of info below is not reached with its start
    // value -1.
    GTEST_SKIP() << "one member of each width";
  }
  EXPECT_EQ(info, 0);
}

// ---- the block extraction of the 8-byte members ----

template <class M>
using CscGetblk = CscGetrow<M>;
using Wide = ::testing::Types<csc_test::Member<float, int64_t>, csc_test::Member<double, int64_t>,
                              csc_test::Member<std::complex<float>, int64_t>,
                              csc_test::Member<std::complex<double>, int64_t>>;
// A separate type list, since the block extraction is tested on the 8-byte members alone.
TYPED_TEST_SUITE(CscGetblk, Wide);

TYPED_TEST(CscGetblk, ReplacesOrAppendsThenNormalisesByRows) {
  using V = typename TestFixture::V;
  using coo = kvl::coo_sparse_mat<V, int64_t>;
  const auto x = [](double v) { return extract_test::value<V>(v); };
  typename TestFixture::Mat a;
  source(a);
  const auto prepared = [](coo& b) {
    // Room for 3 entries is less than either call below needs (5 when replacing, 2 + 3 when
    // appending), so b has to grow.
    csr_test::load_coo<V, int64_t>(b, 7, 7, {{2, 2, 1}, {7, 7, 2}}, kvl_unsorted_, kvl_spmat_bld_, 3);
  };
  {
    coo b;
    prepared(b);
    int32_t info = -1;
    kvl::csc_getblk<V>(1, 3, a, b, info);
    EXPECT_EQ(info, 0);
    EXPECT_TRUE(b.is_asb());
    EXPECT_TRUE(b.is_by_rows());
    EXPECT_EQ(b.get_nrows(), 7);  // shape untouched
    EXPECT_EQ(b.get_ncols(), 7);
    // The old (2,2) and (7,7) are gone, and the column order of the extraction has become row
    // order: (1,3) now precedes (2,2).
    EXPECT_EQ(csr_test::entries(b),
              (csc_test::Entries<V>{{1, 1, x(11)}, {1, 3, x(13)}, {2, 2, x(22)}, {3, 1, x(31)}, {3, 3, x(33)}}));
  }
  {
    coo b;
    prepared(b);
    int32_t info = -1;
    kvl::csc_getblk<V>(2, 3, a, b, info, {.append = true});
    EXPECT_EQ(info, 0);
    // The old (2,2) and the fetched one are merged by addition into a single entry, while (7,7)
    // survives from before the call.
    EXPECT_EQ(csr_test::entries(b),
              (csc_test::Entries<V>{{2, 2, x(22) + V(1)}, {3, 1, x(31)}, {3, 3, x(33)}, {7, 7, V(2)}}));
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(CscGetblk, FailuresKeepTheirCodeAndTheCount) {
  using V = typename TestFixture::V;
  using coo = kvl::coo_sparse_mat<V, int64_t>;
  typename TestFixture::Mat a;
  source(a);
  // Long enough for the 3 x 3 matrix, so the refusal below comes from combining it with rscale and
  // not from its length.
  const std::vector<int64_t> iren = {1, 2, 3};
  {
    SCOPED_TRACE("a failing csgetrow");
    coo b;
    csr_test::load_coo<V, int64_t>(b, 3, 3, {{2, 2, 1}}, kvl_unsorted_);
    int32_t info = -1;
    kvl::csc_getblk<V>(1, 3, a, b, info, {.iren = std::span<const int64_t>(iren), .append = true, .rscale = true});
    EXPECT_EQ(info, 583);
    // The old entry still counts and b stays in the build state: a failed extraction must not go
    // on to the fix.
    EXPECT_EQ(b.get_nzeros(), 1);
    EXPECT_TRUE(b.is_bld());
    kvl_test::expect_error_records({{583, "csget", "iren (rscale.or.cscale)"}});
  }
  {
    SCOPED_TRACE("a failing fix");
    coo b;  // room for everything: the first allocation is the fix's
    csr_test::load_coo<V, int64_t>(b, 3, 3, {{2, 2, 1}}, kvl_unsorted_, kvl_spmat_bld_, 16);
    int32_t info = -1;
    kvl::alloc_fault::arm(0);
    kvl::csc_getblk<V>(1, 3, a, b, info, {.append = true});
    kvl::alloc_fault::disarm();
    // 4000, not the 4010 of a failed growth, which shows that the extraction itself got through
    // within the 16 places.
    EXPECT_EQ(info, 4000);
    // The count is raised before the fix runs, so the fetched entries remain in b, not yet
    // assembled, when the fix fails.
    EXPECT_EQ(b.get_nzeros(), 6);  // nzin 1 + the 5 fetched
    EXPECT_FALSE(b.is_asb());
    kvl_test::pop_error_records();
  }
  if constexpr (std::is_same_v<V, double>) {
    SCOPED_TRACE("the procedure");
    coo b;
    int32_t info = -1;
    // Starts from a COO that was never given a shape or entries, and still ends with the single
    // entry of row 2.
    kvl_ld_csc_csgetblk(2, 2, a, b, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(csr_test::entries(b), (csc_test::Entries<V>{{2, 2, extract_test::value<V>(22)}}));
  }
}

}  // namespace

// COO row and pattern extraction over the eight members: one table of windows, shifts,
// renumberings and appends through both operations, then the lines on the debug unit, the
// refusals (checked before anything is written), growth and its failures.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <algorithm>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/serial/kvl_coo_extract.hpp"
#include "tests/base/modules/serial/coo_test_support.hpp"
#include "tests/base/modules/serial/extract_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using coo_test::Members;

// Indices and values use the widest types, so one table serves all members; each test converts
// them to its own V and I.
struct Ent {
  int64_t i, j;
  double v;
};

// One extraction: the source, the window and options, what the arrays held before (appended
// after them when `append`), and what csgetrow and csgetptn leave in positions 1..nzin+nz.
struct Case {
  // Empty optionals and an empty iren mean that the option is not passed at all. row_nz and ptn_nz
  // are what the call reports in nz, while rows and ptn list the arrays from the start, old
  // entries included.
  const char* what;
  int64_t nr, nc;
  std::vector<Ent> src;
  // This flag only sets the sort status of the source and moves nothing, so src must already be in
  // row order when it is true.
  bool sorted;
  int64_t imin, imax;
  std::optional<int64_t> jmin = {}, jmax = {};
  std::vector<int64_t> iren = {};
  bool rscale = false, cscale = false;
  std::vector<Ent> before = {};
  bool append = false;
  // For unsorted storage this is the change of the total after merging, not the number of entries
  // found, so it can be negative.
  int64_t row_nz = 0;
  std::vector<Ent> rows = {};
  int64_t ptn_nz = 0;
  std::vector<Ent> ptn = {};
};

// The row-sorted 4 x 4 source of the worked examples.
const std::vector<Ent> a44 = {{1, 1, 1}, {1, 3, 2}, {2, 2, 3}, {4, 1, 4}, {4, 4, 5}};
// The old entries are out of row order, so their order afterwards shows whether a merge has run
// over them.
const std::vector<Ent> old2 = {{4, 4, 7}, {1, 1, 8}};

// Several tests below take cases()[0] as their source, so the first entry has to stay the
// row-sorted a44 window.
const std::vector<Case>& cases() {
  // Shifts give row - imin + 1 and column - jmin + 1, so (4,4) in the window from (2,2) becomes
  // (3,3). iren renumbers rows and columns alike: with {4,3,2,1}, (1,3) becomes (4,2). Where two
  // old entries at (2,2) merge and nothing new is found, the total goes from 2 to 1 and nz is -1.
  static const std::vector<Case> c = {
      {.what = "row-sorted window from column 2",
       .nr = 4, .nc = 4, .src = a44, .sorted = true, .imin = 2, .imax = 4, .jmin = 2,
       .row_nz = 2, .rows = {{2, 2, 3}, {4, 4, 5}}, .ptn_nz = 2, .ptn = {{2, 2, 0}, {4, 4, 0}}},
      {.what = "the same window shifted to start at 1",
       .nr = 4, .nc = 4, .src = a44, .sorted = true, .imin = 2, .imax = 4, .jmin = 2, .rscale = true, .cscale = true,
       .row_nz = 2, .rows = {{1, 1, 3}, {3, 3, 5}}, .ptn_nz = 2, .ptn = {{1, 1, 0}, {3, 3, 0}}},
      {.what = "row 4 shifted to 1, columns unshifted without jmin",
       .nr = 4, .nc = 4, .src = a44, .sorted = true, .imin = 4, .imax = 4, .rscale = true, .cscale = true,
       .row_nz = 2, .rows = {{1, 1, 4}, {1, 4, 5}}, .ptn_nz = 2, .ptn = {{1, 1, 0}, {1, 4, 0}}},
      {.what = "a row without entries",
       .nr = 4, .nc = 4, .src = a44, .sorted = true, .imin = 3, .imax = 3},
      {.what = "imin above imax",
       .nr = 4, .nc = 4, .src = a44, .sorted = true, .imin = 5, .imax = 4},
      {.what = "jmin above jmax",
       .nr = 4, .nc = 4, .src = a44, .sorted = false, .imin = 1, .imax = 4, .jmin = 3, .jmax = 2},
      {.what = "imin 0 is accepted",
       .nr = 4, .nc = 4, .src = a44, .sorted = true, .imin = 0, .imax = 1,
       .row_nz = 2, .rows = {{1, 1, 1}, {1, 3, 2}}, .ptn_nz = 2, .ptn = {{1, 1, 0}, {1, 3, 0}}},
      {.what = "rows 3..5 with 3 and 5 empty",
       .nr = 5, .nc = 5, .src = {{1, 1, 1}, {2, 3, 2}, {4, 2, 3}, {4, 5, 4}, {6, 1, 9}}, .sorted = true,
       .imin = 3, .imax = 5,
       .row_nz = 2, .rows = {{4, 2, 3}, {4, 5, 4}}, .ptn_nz = 2, .ptn = {{4, 2, 0}, {4, 5, 0}}},
      {.what = "long runs at both ends of the stretch",
       .nr = 3, .nc = 9,
       .src = {{1, 1, 1}, {1, 2, 1}, {1, 3, 1}, {2, 1, 2}, {2, 2, 3}, {2, 3, 4}, {2, 4, 5}, {2, 5, 6}, {2, 6, 7},
               {2, 7, 8}, {3, 1, 1}, {3, 2, 1}},
       .sorted = true, .imin = 2, .imax = 2, .jmin = 2, .jmax = 6,
       .row_nz = 5, .rows = {{2, 2, 3}, {2, 3, 4}, {2, 4, 5}, {2, 5, 6}, {2, 6, 7}},
       .ptn_nz = 5, .ptn = {{2, 2, 0}, {2, 3, 0}, {2, 4, 0}, {2, 5, 0}, {2, 6, 0}}},
      {.what = "unsorted entries sharing a position",
       .nr = 3, .nc = 3, .src = {{3, 1, 1.5}, {1, 2, 9}, {3, 1, 2.25}}, .sorted = false, .imin = 3, .imax = 3,
       .row_nz = 1, .rows = {{3, 1, 3.75}}, .ptn_nz = 2, .ptn = {{3, 1, 0}, {3, 1, 0}}},
      {.what = "unsorted, one entry in the window, column window applied",
       .nr = 4, .nc = 4, .src = {{4, 4, 1}, {2, 1, 2}, {2, 3, 3}, {1, 3, 4}}, .sorted = false, .imin = 2,
       .imax = 3, .jmin = 2,
       .row_nz = 1, .rows = {{2, 3, 3}}, .ptn_nz = 1, .ptn = {{2, 3, 0}}},
      {.what = "unsorted rows come back sorted and merged",
       .nr = 4, .nc = 4, .src = {{3, 2, 1}, {1, 4, 2}, {3, 1, 3}, {1, 1, 4}, {3, 2, 5}}, .sorted = false,
       .imin = 1, .imax = 4,
       .row_nz = 4, .rows = {{1, 1, 4}, {1, 4, 2}, {3, 1, 3}, {3, 2, 6}},
       .ptn_nz = 5, .ptn = {{3, 2, 0}, {1, 4, 0}, {3, 1, 0}, {1, 1, 0}, {3, 2, 0}}},
      {.what = "append to unsorted storage merges the old entries",
       .nr = 4, .nc = 4, .src = {{3, 3, 1}, {2, 2, 5}, {1, 4, 2}}, .sorted = false, .imin = 2, .imax = 2,
       .before = old2, .append = true,
       .row_nz = 1, .rows = {{1, 1, 8}, {2, 2, 5}, {4, 4, 7}},
       .ptn_nz = 1, .ptn = {{4, 4, 0}, {1, 1, 0}, {2, 2, 0}}},
      {.what = "append to row-sorted storage leaves the old entries",
       .nr = 4, .nc = 4, .src = {{1, 4, 2}, {2, 2, 5}, {3, 3, 1}}, .sorted = true, .imin = 2, .imax = 2,
       .before = old2, .append = true,
       .row_nz = 1, .rows = {{4, 4, 7}, {1, 1, 8}, {2, 2, 5}},
       .ptn_nz = 1, .ptn = {{4, 4, 0}, {1, 1, 0}, {2, 2, 0}}},
      {.what = "append shifts only the new entries, before the merge",
       .nr = 4, .nc = 4, .src = {{3, 3, 1}, {2, 2, 5}, {1, 4, 2}}, .sorted = false, .imin = 2, .imax = 2,
       .rscale = true, .before = old2, .append = true,
       .row_nz = 1, .rows = {{1, 1, 8}, {1, 2, 5}, {4, 4, 7}},
       .ptn_nz = 1, .ptn = {{4, 4, 0}, {1, 1, 0}, {1, 2, 0}}},
      {.what = "only the old entries merge: nz below zero",
       .nr = 4, .nc = 4, .src = {{3, 3, 1}}, .sorted = false, .imin = 1, .imax = 2,
       .before = {{2, 2, 1}, {2, 2, 2}}, .append = true,
       .row_nz = -1, .rows = {{2, 2, 3}}, .ptn_nz = 0, .ptn = {{2, 2, 0}, {2, 2, 0}}},
      {.what = "renumbering that reverses the rows",
       .nr = 4, .nc = 4, .src = a44, .sorted = true, .imin = 1, .imax = 4, .iren = {4, 3, 2, 1},
       .row_nz = 5, .rows = {{1, 1, 5}, {1, 4, 4}, {3, 3, 3}, {4, 2, 2}, {4, 4, 1}},
       .ptn_nz = 5, .ptn = {{4, 4, 0}, {4, 2, 0}, {3, 3, 0}, {1, 4, 0}, {1, 1, 0}}},
      {.what = "renumbering beyond the source's counts loses nothing",
       .nr = 2, .nc = 2, .src = {{1, 1, 1}, {2, 2, 2}}, .sorted = true, .imin = 1, .imax = 2, .iren = {10, 1},
       .before = {{12, 3, 5}}, .append = true,
       .row_nz = 2, .rows = {{1, 1, 2}, {10, 10, 1}, {12, 3, 5}},
       .ptn_nz = 2, .ptn = {{12, 3, 0}, {10, 10, 0}, {1, 1, 0}}},
      {.what = "a row-sorted matrix without entries",
       .nr = 3, .nc = 3, .src = {}, .sorted = true, .imin = 1, .imax = 3},
      {.what = "an unsorted matrix without entries",
       .nr = 3, .nc = 3, .src = {}, .sorted = false, .imin = 1, .imax = 3},
  };
  return c;
}

// The helpers turn the width-neutral Case into matrices, arrays and options of one member.
// TearDown disarms the allocation fault and silences the trace, since both settings outlive the
// matrices of a test.
template <class M>
struct Getrow : kvl_test::ErrorStateTest {
  using V = typename M::value;
  using I = typename M::index;
  using Coo = typename M::coo;
  static constexpr bool wide = M::wide;
  void TearDown() override {
    kvl::alloc_fault::disarm();
    kvl_set_debug_level(0);
    kvl_test::ErrorStateTest::TearDown();
  }
  static V value(double v) { return V(v); }
  static void source(Coo& a, const Case& c) {
    std::vector<coo_test::Triplet<V, I>> t;
    for (const Ent& e : c.src) t.push_back({static_cast<I>(e.i), static_cast<I>(e.j), value(e.v)});
    coo_test::load<V, I>(a, static_cast<I>(c.nr), static_cast<I>(c.nc), t);
    // The status is only declared here; the call is then entitled to search the rows instead of
    // scanning them.
    if (c.sorted) a.set_sort_status(kvl_row_major_);
  }
  // The caller's arrays holding `before` (absent when it is empty).
  static void prefill(const std::vector<Ent>& before, kvl::Array1<I>& ia, kvl::Array1<I>& ja,
                      kvl::Array1<V>* val) {
    // Arrays stay unallocated when there is nothing to hold, which lets the main test check that
    // an empty result allocates nothing.
    if (before.empty()) return;
    const auto n = static_cast<int64_t>(before.size());
    ia.allocate(n), ja.allocate(n);
    if (val) val->allocate(n);
    for (int64_t k = 0; k < n; ++k) {
      ia[k] = static_cast<I>(before[k].i), ja[k] = static_cast<I>(before[k].j);
      if (val) (*val)[k] = value(before[k].v);
    }
  }
  template <class Opts>
  static Opts options(const Case& c, std::vector<I>& iren) {
    Opts o;
    if (c.jmin) o.jmin = static_cast<I>(*c.jmin);
    if (c.jmax) o.jmax = static_cast<I>(*c.jmax);
    for (int64_t x : c.iren) iren.push_back(static_cast<I>(x));
    if (!iren.empty()) o.iren = std::span<const I>(iren);
    if (c.rscale) o.rscale = true;
    if (c.cscale) o.cscale = true;
    // nzin tells the call how many leading entries to keep. append alone does not imply the length
    // of the arrays.
    if (c.append) o.append = true, o.nzin = static_cast<I>(c.before.size());
    return o;
  }
  // Positions 1..n of the arrays.
  static std::vector<Ent> got(const kvl::Array1<I>& ia, const kvl::Array1<I>& ja, const kvl::Array1<V>* val,
                              int64_t n) {
    // Values are left at 0 because only positions are compared from this list; expect_values
    // checks the values against the array itself.
    std::vector<Ent> out;
    for (int64_t k = 0; k < n; ++k) out.push_back({ia[k], ja[k], 0});
    return out;
  }
  static void expect_values(const kvl::Array1<V>& val, const std::vector<Ent>& want) {
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_EQ(val[static_cast<int64_t>(k)], value(want[k].v)) << k;
  }
};
TYPED_TEST_SUITE(Getrow, Members);

int32_t action() {
  int32_t a = -1;
  kvl_get_erraction(a);
  return a;
}

// A failed ASSERT leaves only this helper, not the calling test. It does keep the loop from
// reading past the shorter list.
void expect_pattern(const std::vector<Ent>& got, const std::vector<Ent>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(got[k].i, want[k].i) << "position " << k + 1;
    EXPECT_EQ(got[k].j, want[k].j) << "position " << k + 1;
  }
}

TYPED_TEST(Getrow, WindowsShiftsRenumberingsAndAppends) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    typename TestFixture::Coo a;
    TestFixture::source(a, c);
    // This copy is taken before the two calls, so the checks at the end can show that neither
    // changed the entries or the sort status.
    const typename TestFixture::Coo copy = a;
    {
      kvl::Array1<I> ia, ja;
      kvl::Array1<V> val;
      TestFixture::prefill(c.before, ia, ja, &val);
      std::vector<I> iren;
      const auto o = TestFixture::template options<kvl::row_opts<I>>(c, iren);
      // Neither -7 nor -1 is an expected result in the table, so an output that was never written
      // shows up as a failure.
      I nz = -7;
      int32_t info = -1;
      const I imin = static_cast<I>(c.imin), imax = static_cast<I>(c.imax);
      // Windows without rows print warnings. They are captured and discarded here, because the
      // lines have their own test below.
      kvl_test::stderr_of([&] { a.csgetrow(imin, imax, nz, ia, ja, val, info, o); });
      EXPECT_EQ(info, 0);
      EXPECT_EQ(nz, c.row_nz);
      // nz counts from the end of the old entries, so the two add up to the filled length even
      // when merging shrinks it: 2 + (-1) = 1.
      const int64_t total = static_cast<int64_t>(c.append ? c.before.size() : 0) + nz;
      ASSERT_EQ(total, static_cast<int64_t>(c.rows.size()));
      expect_pattern(TestFixture::got(ia, ja, &val, total), c.rows);
      TestFixture::expect_values(val, c.rows);
      // With no old entries and none found, the three arrays must not have been allocated.
      if (c.rows.empty() && c.before.empty()) {
        EXPECT_FALSE(ia.allocated() || ja.allocated() || val.allocated());
      }
    }
    {
      kvl::Array1<I> ia, ja;
      TestFixture::prefill(c.before, ia, ja, nullptr);
      std::vector<I> iren;
      // The pattern call takes the same window and options but has no values and never merges.
      // Repeats therefore stay and storage order is kept: the unsorted five-entry source gives 5
      // here against 4 from csgetrow.
      const auto o = TestFixture::template options<kvl::pattern_opts<I>>(c, iren);
      I nz = -7;
      int32_t info = -1;
      const I imin = static_cast<I>(c.imin), imax = static_cast<I>(c.imax);
      kvl_test::stderr_of([&] { a.csgetptn(imin, imax, nz, ia, ja, info, o); });
      EXPECT_EQ(info, 0);
      EXPECT_EQ(nz, c.ptn_nz);
      const int64_t total = static_cast<int64_t>(c.append ? c.before.size() : 0) + nz;
      ASSERT_EQ(total, static_cast<int64_t>(c.ptn.size()));
      expect_pattern(TestFixture::got(ia, ja, nullptr, total), c.ptn);
    }
    // The source is only read.
    EXPECT_EQ(coo_test::entries(a), coo_test::entries(copy));
    EXPECT_EQ(a.sort_status, copy.sort_status);
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
}

TYPED_TEST(Getrow, AppendWithoutNzinWritesFromTheStart) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  typename TestFixture::Coo a;
  TestFixture::source(a, cases()[0]);
  kvl::Array1<I> ia, ja;
  kvl::Array1<V> val;
  TestFixture::prefill(old2, ia, ja, &val);
  I nz = 0;
  int32_t info = -1;
  // Without nzin the count of old entries is taken as zero, so the entry found in row 2 replaces
  // old2's first one instead of following the second.
  a.csgetrow(2, 2, nz, ia, ja, val, info, {.append = true});
  ASSERT_EQ(info, 0);
  ASSERT_EQ(nz, 1);
  EXPECT_EQ(ia[0], 2);
  EXPECT_EQ(ja[0], 2);
  EXPECT_EQ(val[0], V(3));
}

// The trace lines at debug level 8 and the two warnings at any level, on the debug unit.
TYPED_TEST(Getrow, LinesOnTheDebugUnit) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  // The name in the trace depends on the index width for csgetrow, while csgetptn writes
  // coo_getptn for both widths.
  const std::string row = TestFixture::wide ? "lcoo_getrow" : "coo_getrow";
  const std::string warn1 = "Warning : did not find any rows. Is this an error? ";
  const std::string warn2 = "Warning : did not find any rows. Is this an error?";
  struct Step {
    int32_t level;
    bool sorted;
    I imin, imax;
    std::string row_text;  // with "@" standing for the worker's name
  };
  // After "ip jp" come the first and last position of the stretch, counted from 1, and the number
  // of entries. Rows 2..4 of a44 are entries 3 to 5, and -1 -1 stands for no match. The warnings
  // belong to the row search; the unsorted scan stays silent about an empty window.
  const std::vector<Step> steps = {
      {0, true, 2, 4, ""},
      {0, true, 3, 3, " @" + warn1 + " 4 3 3\n @" + warn2 + "\n"},
      {8, true, 3, 3, " @: srtdcoo \n @" + warn1 + " 4 3 3\n @" + warn2 + "\n @: ip jp -1 -1 5\n"},
      {8, true, 2, 4, " @: srtdcoo \n @: ip jp 3 5 5\n"},
      {8, false, 3, 3, " @: unsorted \n"},
      {0, false, 3, 3, ""},
  };
  const auto fill = [](std::string t, const std::string& who) {
    // The loop ends because the inserted names contain no '@' themselves.
    for (std::size_t p; (p = t.find('@')) != std::string::npos;) t.replace(p, 1, who);
    return t;
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "level " << s.level << " sorted " << s.sorted << " rows " << s.imin << ".."
                                    << s.imax);
    typename TestFixture::Coo a;
    Case c = cases()[0];
    c.sorted = s.sorted;
    TestFixture::source(a, c);
    kvl_set_debug_level(s.level);
    kvl::Array1<I> ia, ja;
    kvl::Array1<V> val;
    I nz = 0;
    int32_t info = -1;
    // The merge of the unsorted path traces too; only the worker's own lines are compared.
    std::string out = kvl_test::stderr_of([&] { a.csgetrow(s.imin, s.imax, nz, ia, ja, val, info); });
    const auto own = [](const std::string& all) {
      std::string kept;
      for (std::size_t p = 0; p < all.size();) {
        const std::size_t e = all.find('\n', p);
        const std::string ln = all.substr(p, e - p + 1);
        if (ln.find("kvl_fixcoo") == std::string::npos) kept += ln;
        p = e + 1;
      }
      return kept;
    };
    EXPECT_EQ(own(out), fill(s.row_text, row));
    // csgetptn runs no merge, so its output is compared whole. It reuses ia and ja from the call
    // before, which is fine without append because writing starts at the first position.
    out = kvl_test::stderr_of([&] { a.csgetptn(s.imin, s.imax, nz, ia, ja, info); });
    EXPECT_EQ(out, fill(s.row_text, "coo_getptn"));
  }
}

// Refusals: each is decided before anything is written (arrays and nz untouched); the
// negative imin gives 2 without a record.
TYPED_TEST(Getrow, RefusalsWriteNothing) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  struct Refusal {
    const char* what;
    bool sorted;
    I imin, imax;
    std::vector<I> iren;
    bool rscale, cscale;
    std::optional<I> nzin;
    int32_t code;
    // These are the leading integers of the error record, starting with the argument number. iren
    // is argument 11 of csgetrow but 10 of csgetptn, and nzin is 13 or 12, because the pattern
    // call has no val.
    std::vector<int64_t> row_ints, ptn_ints;
    std::string text;
  };
  // Code 36 records the argument, its length and the index needed. Rows 2..4 with three numbers
  // need index 4, giving 3, 4. Row 1 holds column 3, so two numbers are short by a column, giving
  // 2, 3. A row 0 entry needs index 0, which no length provides.
  const std::vector<Refusal> refusals = {
      {"iren with rscale", true, 1, 4, {4, 3, 2, 1}, true, false, {}, 583, {}, {}, "iren (rscale.or.cscale)"},
      {"iren with cscale", false, 1, 4, {4, 3, 2, 1}, false, true, {}, 583, {}, {}, "iren (rscale.or.cscale)"},
      {"negative nzin", true, 1, 4, {}, false, false, I(-1), 10, {13, -1}, {12, -1}, ""},
      {"iren short of a row", true, 2, 4, {1, 2, 3}, false, false, {}, 36, {11, 3, 4}, {10, 3, 4}, ""},
      {"iren short of a column", false, 1, 1, {1, 2}, false, false, {}, 36, {11, 2, 3}, {10, 2, 3}, ""},
      {"iren short of row 0", false, 0, 0, {1, 2, 3, 4}, false, false, {}, 36, {11, 4, 0}, {10, 4, 0}, ""},
      {"negative imin", true, -1, 2, {}, false, false, {}, 2, {}, {}, ""},
      {"negative imin, unsorted", false, -1, -1, {}, false, false, {}, 2, {}, {}, ""},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    typename TestFixture::Coo a;
    TestFixture::source(a, cases()[0]);
    // A row-0 entry only the build state can hold.
    a.ia[4] = 0, a.ja[4] = 1;
    // Row-sorted storage must ascend, so the last entry returns to (4,4) before the status is
    // declared. Only the unsorted cases keep the row 0 entry.
    if (r.sorted) {
      a.ia[4] = 4, a.ja[4] = 4;
      a.set_sort_status(kvl_row_major_);
    } else {
      a.set_sort_status(kvl_unsorted_);
    }
    const std::span<const I> iren(r.iren);
    // The same checks serve both operations: run makes the call, and ints holds the record
    // expected from it.
    const auto check = [&](const std::vector<int64_t>& ints, const auto& run) {
      kvl::Array1<I> ia, ja;
      kvl::Array1<V> val;
      TestFixture::prefill(old2, ia, ja, &val);
      I nz = -7;
      int32_t info = -1;
      kvl_test::stderr_of([&] { run(ia, ja, val, nz, info); });
      EXPECT_EQ(info, r.code);
      // nz went in as -7 and comes back as 0, so a caller that adds it to its count is left with
      // the old total. The arrays keep both their size and their contents.
      EXPECT_EQ(nz, 0);
      EXPECT_EQ(ia.size(), 2);
      expect_pattern(TestFixture::got(ia, ja, nullptr, 2), old2);
      const auto recs = kvl_test::pop_error_records();
      // A negative imin is reported through info alone, so there is no record to inspect.
      if (r.code == 2) {
        EXPECT_TRUE(recs.empty());
        return;
      }
      ASSERT_EQ(recs.size(), 1u);
      EXPECT_EQ(recs[0].code, r.code);
      EXPECT_EQ(recs[0].name, "csget");
      EXPECT_EQ(recs[0].text, r.text);
      for (std::size_t k = 0; k < ints.size(); ++k) EXPECT_EQ(recs[0].ints[k], ints[k]) << k;
    };
    // The parameter is generic because row_opts and pattern_opts are separate types that share
    // these fields.
    const auto opts = [&](auto o) {
      if (!r.iren.empty()) o.iren = iren;
      if (r.rscale) o.rscale = true;
      if (r.cscale) o.cscale = true;
      if (r.nzin) o.append = true, o.nzin = r.nzin;
      return o;
    };
    const auto ro = opts(kvl::row_opts<I>{});
    const auto po = opts(kvl::pattern_opts<I>{});
    check(r.row_ints, [&](auto& ia, auto& ja, auto& val, I& nz, int32_t& info) {
      a.csgetrow(r.imin, r.imax, nz, ia, ja, val, info, ro);
    });
    check(r.ptn_ints, [&](auto& ia, auto& ja, auto&, I& nz, int32_t& info) {
      a.csgetptn(r.imin, r.imax, nz, ia, ja, info, po);
    });
  }
}

TYPED_TEST(Getrow, EmptyWindowAndAbsentIrenAreNoFailures) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  typename TestFixture::Coo a;
  TestFixture::source(a, cases()[0]);
  // The error action is set to a known value so that the checks further down can show the calls
  // leave it unchanged.
  kvl_set_erraction(kvl_act_print_);
  kvl::Array1<I> ia, ja;
  kvl::Array1<V> val;
  I nz = 5;
  int32_t info = -1;
  // An empty window is checked before the options: the refused combination is not seen.
  const std::vector<I> iren = {1, 2, 3, 4};
  // Rows 3..2 form an empty window. iren together with rscale would otherwise be refused with 583,
  // but here info is 0, nz is cleared and no array is allocated.
  a.csgetrow(3, 2, nz, ia, ja, val, info, {.iren = std::span<const I>(iren), .rscale = true});
  EXPECT_EQ(info, 0);
  EXPECT_EQ(nz, 0);
  EXPECT_FALSE(ia.allocated());
  EXPECT_EQ(action(), kvl_act_print_);
  // A renumbering array without storage counts as none.
  a.csgetrow(2, 4, nz, ia, ja, val, info, {.iren = std::span<const I>(), .rscale = true});
  EXPECT_EQ(info, 0);
  ASSERT_EQ(nz, 3);
  // With iren counted as absent, rscale applies again: rows 2 and 4 become 1 and 3, while the
  // columns stay as stored.
  expect_pattern(TestFixture::got(ia, ja, nullptr, 3), {{1, 2, 0}, {3, 1, 0}, {3, 4, 0}});
  EXPECT_EQ(kvl_get_numerr(), 0);
  EXPECT_EQ(action(), kvl_act_print_);
}

// chksz false (4-byte csgetrow only): the caller's arrays are used as they are, never grown,
// and refused with 36 (argument, length, needed) when one is short.
template <class M>
using GetrowNarrow = Getrow<M>;
TYPED_TEST_SUITE(GetrowNarrow, coo_test::NarrowMembers);

TYPED_TEST(GetrowNarrow, WithoutGrowth) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  {
    for (const bool sorted : {true, false}) {
      SCOPED_TRACE(sorted ? "row-sorted" : "unsorted");
      typename TestFixture::Coo a;
      // The entries stay in row order in both rounds and only the declared status differs, which
      // alone selects the search or the scan.
      Case c = cases()[0];
      c.sorted = sorted;
      TestFixture::source(a, c);
      struct Lengths {
        int64_t ia, ja, val;
        // This is the argument number expected in the record: 5 for ia, 6 for ja and 7 for val.
        int32_t arg;  // 0: accepted
      };
      // Rows 1..4 from column 2 after two old entries: five positions needed.
      for (const Lengths& l : std::vector<Lengths>{{5, 5, 5, 0}, {9, 9, 9, 0}, {4, 5, 5, 5}, {5, 4, 9, 6},
                                                   {5, 5, 4, 7}}) {
        SCOPED_TRACE(testing::Message() << l.ia << " " << l.ja << " " << l.val);
        kvl::Array1<I> ia, ja;
        kvl::Array1<V> val;
        ia.allocate(l.ia), ja.allocate(l.ja), val.allocate(l.val);
        ia[0] = 4, ja[0] = 4, val[0] = V(7), ia[1] = 1, ja[1] = 1, val[1] = V(8);
        // The data pointer is compared after the call, since equal sizes alone would not rule out
        // a reallocation.
        const I* where = ia.data();
        I nz = -7;
        int32_t info = -1;
        kvl_test::stderr_of([&] {
          a.csgetrow(1, 4, nz, ia, ja, val, info, {.jmin = 2, .append = true, .nzin = 2, .chksz = false});
        });
        EXPECT_EQ(ia.size(), l.ia);
        EXPECT_EQ(ja.size(), l.ja);
        EXPECT_EQ(val.size(), l.val);
        EXPECT_EQ(ia.data(), where);
        if (l.arg == 0) {
          EXPECT_EQ(info, 0);
          // Unsorted storage merges the old (4,4) with the new one: nz is the change of the total.
          EXPECT_EQ(nz, sorted ? 3 : 2);
          // The merge over unsorted storage includes the old entries: (4,4) becomes 7 + 5 = 12,
          // four entries remain, and nz is 4 - 2 = 2. The sorted path appends its three entries
          // behind the old ones without touching them.
          const std::vector<Ent> want =
              sorted ? std::vector<Ent>{{4, 4, 7}, {1, 1, 8}, {1, 3, 2}, {2, 2, 3}, {4, 4, 5}}
                     : std::vector<Ent>{{1, 1, 8}, {1, 3, 2}, {2, 2, 3}, {4, 4, 12}};
          expect_pattern(TestFixture::got(ia, ja, nullptr, 2 + nz), want);
          TestFixture::expect_values(val, want);
        } else {
          EXPECT_EQ(info, 36);
          EXPECT_EQ(nz, 0);
          const auto recs = kvl_test::pop_error_records();
          ASSERT_EQ(recs.size(), 1u);
          EXPECT_EQ(recs[0].name, "csget");
          const int64_t len = l.arg == 5 ? l.ia : l.arg == 6 ? l.ja : l.val;
          EXPECT_EQ(recs[0].ints[0], l.arg);
          EXPECT_EQ(recs[0].ints[1], len);
          // Five is the two old entries plus the three in rows 1..4 from column 2 on: (1,3), (2,2)
          // and (4,4).
          EXPECT_EQ(recs[0].ints[2], 5);
          EXPECT_EQ(ia[0], 4);
          EXPECT_EQ(ia[1], 1);
        }
      }
    }
  }
}

// Growth: the search path grows once to the stretch, the scan path to its estimate and then
// by the estimate's rule; both keep the old entries. A failed growth stores no more entries
// and reports the growth routine's code; a failed merge its own.
TYPED_TEST(Getrow, GrowthAndItsFailures) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  // 8 x 8 with two entries per row; rows 3..4 hold four.
  std::vector<coo_test::Triplet<V, I>> t;
  // Within a row the larger column first, so the scan's output needs sorting.
  for (I r = 1; r <= 8; ++r) t.push_back({r, I(9 - r), V(10 + r)}), t.push_back({r, r, V(r)});
  for (const bool sorted : {true, false}) {
    SCOPED_TRACE(sorted ? "row-sorted" : "unsorted");
    typename TestFixture::Coo a;
    coo_test::load<V, I>(a, 8, 8, t);
    if (sorted) {
      int32_t info = -1;
      // fix brings the entries into row order and sets the status, so the first round takes the
      // search path and the second, on the raw entries, takes the scan.
      a.fix(info);
      ASSERT_EQ(info, 0);
    }
    {
      kvl::Array1<I> ia, ja;
      kvl::Array1<V> val;
      TestFixture::prefill(old2, ia, ja, &val);
      I nz = 0;
      int32_t info = -1;
      // The arrays start with room for the two old entries only, so the four entries of rows 3 and
      // 4 force them to grow to at least six.
      a.csgetrow(3, 4, nz, ia, ja, val, info, {.append = true, .nzin = 2});
      ASSERT_EQ(info, 0);
      EXPECT_EQ(nz, sorted ? 4 : 3);  // unsorted: the old (4,4) merges with the new one
      EXPECT_GE(ia.size(), 6);
      // val has to keep up with ia, because both are indexed by the same positions.
      EXPECT_GE(val.size(), ia.size());
    }
    {
      // Rows 1..8 unsorted: estimate 2 x 8 = 16, clamped to the 16 entries.
      kvl::Array1<I> ia, ja;
      I nz = 0;
      int32_t info = -1;
      a.csgetptn(1, 8, nz, ia, ja, info);
      ASSERT_EQ(info, 0);
      EXPECT_EQ(nz, 16);
      EXPECT_EQ(ia.size(), 16);
    }
    extract_test::expect_failed_growth<V, I>(a, I(3), I(4));
    // Only unsorted storage goes through the merge, so this failure cannot occur on the row-sorted
    // path.
    if (!sorted) {
      // The merge's work array: 4000 from the normaliser, passed on.
      kvl::Array1<I> ia, ja;
      kvl::Array1<V> val;
      I nz = -7;
      int32_t info = -1;
      // The first three allocations, one for each of the empty output arrays, succeed. The fourth
      // is the merge's work array, and that one fails.
      kvl::alloc_fault::arm(3);
      a.csgetrow(3, 4, nz, ia, ja, val, info);
      kvl::alloc_fault::disarm();
      EXPECT_EQ(info, 4000);
      const auto recs = kvl_test::pop_error_records();
      ASSERT_FALSE(recs.empty());
      EXPECT_EQ(recs.back().code, 4000);
      EXPECT_EQ(recs.back().name, "kvl_fixcoo");
    }
  }
}

// The scan path's growth beyond its estimate: a window whose rows hold far more than the mean.
TYPED_TEST(Getrow, ScanOutgrowsItsEstimate) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  std::vector<coo_test::Triplet<V, I>> t;
  // The 80 entries over 40 rows average two per row, yet row 2 holds 41: its own 40 and one from
  // the column of ones, where 41 - j is 2 at j = 39.
  for (I j = 1; j <= 40; ++j) t.push_back({I(41 - j), I(1), V(j)}), t.push_back({I(2), j, V(100 + j)});
  typename TestFixture::Coo a;
  coo_test::load<V, I>(a, 40, 40, t);
  kvl::Array1<I> ia, ja;
  kvl::Array1<V> val;
  I nz = 0;
  int32_t info = -1;
  a.csgetrow(2, 2, nz, ia, ja, val, info);
  ASSERT_EQ(info, 0);
  ASSERT_EQ(nz, 40);  // (2,1) twice, merged
  for (I j = 1; j <= 40; ++j) {
    EXPECT_EQ(ia[j - 1], 2);
    EXPECT_EQ(ja[j - 1], j);
    // (2,1) is stored twice, with 39 from the first group and 101 from the second, so its merged
    // value is 140. The other columns have a single entry each.
    EXPECT_EQ(val[j - 1], j == 1 ? V(39 + 101) : V(100 + j));
  }
}

// Long stretches, taken in pieces: windows over a large random matrix against a plain filter
// of its entries in storage order (the pattern, and the rows of row-sorted storage).
TYPED_TEST(Getrow, LongStretchesAgainstAFilter) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  // The seed is fixed, so the matrix and every window result are the same on each run.
  std::mt19937_64 gen(11);
  const I nr = 300, nc = 200;
  std::vector<coo_test::Triplet<V, I>> t;
  // Each value is its insertion index, so a value identifies its entry even where two entries
  // share a position. Values below 30000 are exact in single precision too.
  for (int k = 0; k < 30000; ++k)
    t.push_back({static_cast<I>(1 + gen() % nr), static_cast<I>(1 + gen() % nc), V(static_cast<double>(k))});
  struct Window {
    I imin, imax, jmin, jmax;
  };
  for (const bool sorted : {true, false}) {
    typename TestFixture::Coo a;
    coo_test::load<V, I>(a, nr, nc, t);
    // Only the rows are put in order here. Calling fix would also sort the columns and merge
    // repeats, and the plain filter below would then no longer cover long unmerged stretches.
    if (sorted) {
      std::vector<std::size_t> order(t.size());
      for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
      std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return t[x].i < t[y].i; });
      for (std::size_t k = 0; k < order.size(); ++k) {
        const auto q = static_cast<int64_t>(k);
        a.ia[q] = t[order[k]].i, a.ja[q] = t[order[k]].j, a.val[q] = t[order[k]].v;
      }
      a.set_sort_status(kvl_row_major_);
    }
    for (const Window& w : std::vector<Window>{{1, nr, 1, nc}, {40, 260, 1, nc}, {1, nr, 3, 190}, {7, 7, 1, nc}}) {
      SCOPED_TRACE(testing::Message() << (sorted ? "row-sorted" : "unsorted") << " rows " << w.imin << ".."
                                      << w.imax << " columns " << w.jmin << ".." << w.jmax);
      // The filter walks the matrix as stored, after any reordering, and applies the row shift
      // itself. For imin 40, row 40 becomes 1, while the columns are not shifted because cscale is
      // not given.
      std::vector<Ent> want;
      for (int64_t q = 0; q < a.nnz; ++q)
        if (a.ia[q] >= w.imin && a.ia[q] <= w.imax && a.ja[q] >= w.jmin && a.ja[q] <= w.jmax)
          want.push_back({a.ia[q] - w.imin + 1, a.ja[q], static_cast<double>(std::real(a.val[q]))});
      kvl::Array1<I> ia, ja;
      kvl::Array1<V> val;
      I nz = 0;
      int32_t info = -1;
      a.csgetptn(w.imin, w.imax, nz, ia, ja, info, {.jmin = w.jmin, .jmax = w.jmax, .rscale = true});
      ASSERT_EQ(info, 0);
      ASSERT_EQ(nz, static_cast<I>(want.size()));
      expect_pattern(TestFixture::got(ia, ja, nullptr, nz), want);
      // On unsorted storage csgetrow sorts and merges what it finds, so a filter in storage order
      // only describes its result for row-sorted storage.
      if (!sorted) continue;
      a.csgetrow(w.imin, w.imax, nz, ia, ja, val, info, {.jmin = w.jmin, .jmax = w.jmax, .rscale = true});
      ASSERT_EQ(info, 0);
      ASSERT_EQ(nz, static_cast<I>(want.size()));
      expect_pattern(TestFixture::got(ia, ja, nullptr, nz), want);
      TestFixture::expect_values(val, want);
    }
  }
}

// The row search on its own: every row window over ascending rows of very unequal lengths
// (long runs, gaps, rows below 1) against the positions counted one by one.
TEST(RowStretch, EveryWindowOverUnevenRows) {
  // row_stretch is given ascending rows. The list mixes single rows, a run of twelve 5s, wide gaps
  // and, further down, 500 entries in row 2000, so stretch ends fall inside, beside and far from
  // long runs.
  std::vector<int64_t> ia;
  for (int64_t r : {-3, 0, 1, 1, 2, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 9, 40, 40, 41, 1000, 1000, 1001})
    ia.push_back(r);
  for (int64_t k = 0; k < 500; ++k) ia.push_back(2000);
  ia.push_back(2001);
  const auto n = static_cast<int64_t>(ia.size());
  // Window starts advance by 1 below 50 and above 990, and by 37 across the stretch between them,
  // which holds no rows. They begin before the first row, -3, and end past the last, 2001.
  for (int64_t imin = -5; imin <= 2003; imin += imin < 50 || imin > 990 ? 1 : 37)
    for (int64_t imax : {imin, imin + 1, imin + 4, imin + 40, int64_t{2002}, int64_t{5000}}) {
      // The expected stretch is half open: first is the first position with a row of at least
      // imin, and last is one past the final row up to imax.
      int64_t first = 0, last = 0;
      while (first < n && ia[first] < imin) ++first;
      last = first;
      while (last < n && ia[last] <= imax) ++last;
      const kvl::coo_extract::stretch s = kvl::coo_extract::row_stretch(ia.data(), n, imin, imax);
      // Where an empty stretch begins is left free, so both sides are reduced to -1 in that case.
      // The lengths are compared separately.
      ASSERT_EQ(s.first == s.last ? -1 : s.first, first == last ? -1 : first) << imin << ".." << imax;
      ASSERT_EQ(s.last - s.first, last - first) << imin << ".." << imax;
    }
}

}  // namespace

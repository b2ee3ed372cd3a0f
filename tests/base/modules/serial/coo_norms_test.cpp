// COO largest modulus, norms and row and column sums, typed over the eight members: the unit
// diagonal as a start value, empty shapes, repeated positions, a short or long d, NaN, both
// infinity-norm methods agreeing bitwise, entries outside the matrix and the work-array fault.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_coo_norms.hpp"
#include "tests/base/modules/serial/coo_reduce_test_support.hpp"

namespace {

using namespace coo_reduce_test;

// Checks the scalar reductions of a COO matrix (largest modulus, infinity norm, one norm) and its
// row and column sums against small hand-computed cases, once per member of the typed list. Tests
// load entries through make, with 1-based positions, and then call the matrix methods directly or
// collect the three scalars through scalars_of, which runs the infinity norm under both sort
// states. The last test calls the free procedures instead. Expected values pass through R or val,
// so one literal serves real and complex members, with the imaginary part dropped for the real
// ones.
template <class M>
using CooNorms = ReduceTest<M>;
TYPED_TEST_SUITE(CooNorms, coo_test::Members);

// The three scalars with the matrix marked unsorted and sorted by rows.
template <class V, class I>
struct scalars {
  using R = typename kvl::type_traits<V>::real_type;
  // The infinity norm is held twice because spnmi is run once per sort status; tests compare the
  // two fields with the same expected value or with each other.
  R maxv, nmi_unsorted, nmi_rows, nm1;
};
// Entries must already be listed by rows, since the status is only relabelled here and nothing is
// reordered; otherwise nmi_rows would rest on a false promise.
template <class V, class I>
scalars<V, I> scalars_of(kvl::coo_sparse_mat<V, I>& a) {
  scalars<V, I> s{};
  const int32_t st = a.get_sort_status();
  a.set_sort_status(kvl_unsorted_);
  s.nmi_unsorted = a.spnmi();
  a.set_sort_status(kvl_row_major_);
  s.nmi_rows = a.spnmi();
  // The caller's status goes back before maxval and spnm1, so those two run under the state the
  // test chose and the matrix leaves unchanged.
  a.set_sort_status(st);
  s.maxv = a.maxval();
  s.nm1 = a.spnm1();
  return s;
}

TYPED_TEST(CooNorms, ScalarsOverShapesAndUnitDiagonal) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  using R = typename TestFixture::R;
  // One row of the table: shape, unit flag, entries, and the three expected scalars as doubles
  // that are narrowed to R when compared.
  struct scalar_case {
    const char* name;
    int64_t nr, nc;
    bool unit;
    std::vector<entry> e;
    double maxv, nmi, nm1;
  };
  // A unit diagonal starts each row and column sum at 1. For the 2x2 case with 1, -2 and 3 the
  // rows give 1+1+2 = 4 and 1+3 = 4, the columns 1+1+3 = 5 and 1+2 = 3, hence 4 and 5. With no
  // columns there is no column sum to start, so the one norm is 0 while the infinity norm is still
  // 1. Repeated positions add up in the norms (2+3 = 5), but maxval sees them separately (3).
  const std::vector<scalar_case> cases = {
      {"unit 3x3 without entries", 3, 3, true, {}, 1, 1, 1},
      {"3x3 without entries", 3, 3, false, {}, 0, 0, 0},
      {"no rows", 0, 3, false, {}, 0, 0, 0},
      {"no columns", 3, 0, true, {}, 1, 1, 0},
      {"no rows, unit", 0, 3, true, {}, 1, 0, 1},
      {"unit with small moduli", 2, 2, true, {{1, 2, 0.5}, {2, 1, -0.25}}, 1, 1.5, 1.5},
      {"2x2 (1,1) 1, (1,2) -2, (2,1) 3", 2, 2, false, {{1, 1, 1}, {1, 2, -2}, {2, 1, 3}}, 3, 3, 4},
      {"same, unit", 2, 2, true, {{1, 1, 1}, {1, 2, -2}, {2, 1, 3}}, 3, 4, 5},
      {"repeated position", 2, 2, false, {{1, 1, 2}, {1, 1, 3}}, 3, 5, 5},
      {"row of 2 and -3 among empty rows", 3, 2, false, {{2, 1, 2}, {2, 2, -3}}, 3, 5, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    typename TestFixture::coo a;
    make(a, c.nr, c.nc, c.e, kvl_row_major_, c.unit);
    const auto s = scalars_of(a);
    EXPECT_EQ(s.maxv, R(c.maxv));
    EXPECT_EQ(s.nmi_unsorted, R(c.nmi));
    EXPECT_EQ(s.nmi_rows, R(c.nmi));
    EXPECT_EQ(s.nm1, R(c.nm1));
    EXPECT_EQ(kvl_test::pop_error_records().size(), 0u);
  }
  if constexpr (is_complex<V>) {
    typename TestFixture::coo a;
    // The modulus of 3+4i is 5, whereas adding the parts would give 7, so this tells the two
    // apart.
    make(a, 2, 2, {{2, 1, {3, 4}}});
    const auto s = scalars_of(a);
    EXPECT_EQ(s.maxv, R(5));
    EXPECT_EQ(s.nmi_unsorted, R(5));
    EXPECT_EQ(s.nmi_rows, R(5));
    EXPECT_EQ(s.nm1, R(5));
  }
  (void)sizeof(I);
}

TYPED_TEST(CooNorms, MaxvalReadsOnlyStoredValues) {
  using R = typename TestFixture::R;
  for (bool unit : {false, true}) {
    SCOPED_TRACE(unit ? "unit" : "plain");
    typename TestFixture::coo never;
    // Only the dimensions are set here, without make, in contrast to the matrix below that is
    // loaded with an empty list and has its value array allocated.
    never.m = 2, never.n = 2;
    never.set_unit(unit);
    EXPECT_EQ(never.maxval(), R(unit ? 1 : 0));
    typename TestFixture::coo empty;
    make(empty, 2, 2, {}, kvl_unsorted_, unit);
    ASSERT_TRUE(empty.val.allocated());
    EXPECT_EQ(empty.maxval(), R(unit ? 1 : 0));
  }
  // A value beyond nnz does not count.
  typename TestFixture::coo a;
  make(a, 2, 2, {{1, 1, 2}, {2, 2, 9}});
  // Lowering the count leaves the 9 in storage, so a scan over the array's full length would
  // return 9 instead of 2.
  a.nnz = 1;
  EXPECT_EQ(a.maxval(), R(2));
}

TYPED_TEST(CooNorms, SumsOverRowsAndColumns) {
  using V = typename TestFixture::V;
  using R = typename TestFixture::R;
  typename TestFixture::coo a;
  // 3x2: row 2 holds 2 and -3, (1, 1) is stored twice, row 3 is empty.
  const std::vector<entry> e = {{2, 1, {2, 1}}, {1, 1, {1, 0}}, {2, 2, {-3, 0}}, {1, 1, {0.5, -2}}};
  for (bool unit : {false, true}) {
    SCOPED_TRACE(unit ? "unit" : "plain");
    make(a, 3, 2, e, kvl_unsorted_, unit);
    const double u = unit ? 1 : 0;
    // Sums in storage order from the start value, as the operation forms them.
    const auto sum = [&](std::vector<cplx> terms) {
      // Accumulating in R and in storage order repeats the same roundings, which the exact
      // comparison below depends on for complex moduli such as |0.5-2i|.
      R r = R(u);
      for (cplx t : terms) r += std::abs(val<V>(t));
      return r;
    };
    // Filling with 7 shows that old contents are overwritten, also in the elements past the last
    // row or column.
    std::vector<V> rs(4, val<V>(7)), cs(2);
    std::vector<R> ars(3), acs(5, R(7));
    a.rowsum(rs);
    a.colsum(cs);
    a.arwsum(ars);
    a.aclsum(acs);
    EXPECT_EQ(rs, vals<V>({u + cplx(1.5, -2), u + cplx(-1, 1), u, u})) << "d longer than nrows: start value";
    EXPECT_EQ(cs, vals<V>({u + cplx(3.5, -1), u - 3}));
    const std::vector<R> want_ars = {sum({1, {0.5, -2}}), sum({{2, 1}, -3}), R(u)};
    const std::vector<R> want_acs = {sum({{2, 1}, 1, {0.5, -2}}), sum({-3}), R(u), R(u), R(u)};
    EXPECT_EQ(ars, want_ars);
    EXPECT_EQ(acs, want_acs);
    EXPECT_EQ(kvl_test::pop_error_records().size(), 0u);
  }
  if constexpr (!is_complex<V>) {
    // The signed sum 2-3 = -1 and the absolute sum 2+3 = 5 differ, so swapping the two operations
    // would be noticed.
    make(a, 1, 2, {{1, 1, 2}, {1, 2, -3}});
    std::vector<V> rs(1);
    std::vector<R> ars(1);
    a.rowsum(rs);
    a.arwsum(ars);
    EXPECT_EQ(rs[0], V(-1));
    EXPECT_EQ(ars[0], R(5));
  }
}

TYPED_TEST(CooNorms, ShortOutputIsRefusedAndKept) {
  using V = typename TestFixture::V;
  using R = typename TestFixture::R;
  typename TestFixture::coo a;
  make(a, 3, 4, {{1, 1, 1}, {3, 4, 2}});
  struct sum_case {
    const char* name;
    std::size_t len;
    int64_t need;
  };
  // The matrix is 3x4, so row sums need 3 elements and column sums 4; three lengths are one short
  // and the last is empty.
  for (const sum_case& c : {sum_case{"rowsum", 2, 3}, sum_case{"arwsum", 2, 3}, sum_case{"colsum", 3, 4},
                            sum_case{"aclsum", 0, 4}}) {
    SCOPED_TRACE(c.name);
    for (int32_t act : {kvl_act_ret_, kvl_act_print_}) {
      kvl_set_erraction(act);
      std::vector<V> d(c.len, val<V>(9));
      std::vector<R> r(c.len, R(9));
      const std::string name = c.name;
      kvl_test::stderr_of([&] {
        if (name == "rowsum") a.rowsum(d);
        if (name == "colsum") a.colsum(d);
        if (name == "arwsum") a.arwsum(r);
        if (name == "aclsum") a.aclsum(r);
      });
      EXPECT_EQ(d, std::vector<V>(c.len, val<V>(9)));
      EXPECT_EQ(r, std::vector<R>(c.len, R(9)));
      EXPECT_EQ(action(), act);
      // The integers are the argument position 1, the length given and the length needed, for
      // example 1, 2, 3 for rowsum. The record is checked only under the return action.
      if (act == kvl_act_ret_) expect_one_record(36, c.name, "", {1, static_cast<int64_t>(c.len), c.need});
      kvl_test::reset_error_state();
    }
  }
}

TYPED_TEST(CooNorms, NaNIsPassedOverUnlessAllAreNaN) {
  using R = typename TestFixture::R;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  typename TestFixture::coo a;
  // Row 1 sums to NaN, row 2 to 3; column 1 NaN, column 2 3.
  make(a, 2, 2, {{1, 1, nan}, {2, 2, 3}}, kvl_row_major_);
  // A plain comparison seeded with the first sum would stay NaN here; the expected 3 comes from
  // the second row and column.
  auto s = scalars_of(a);
  EXPECT_EQ(s.maxv, R(3));
  EXPECT_EQ(s.nmi_unsorted, R(3));
  EXPECT_EQ(s.nmi_rows, R(3));
  EXPECT_EQ(s.nm1, R(3));
  make(a, 2, 2, {{1, 1, nan}, {2, 2, nan}}, kvl_row_major_);
  s = scalars_of(a);
  EXPECT_TRUE(std::isnan(s.maxv));
  EXPECT_TRUE(std::isnan(s.nmi_unsorted));
  EXPECT_TRUE(std::isnan(s.nmi_rows));
  EXPECT_TRUE(std::isnan(s.nm1));
  // A row without entries counts with the start value; the unit's 1 beats NaN values.
  make(a, 2, 2, {{1, 1, nan}}, kvl_row_major_, true);
  s = scalars_of(a);
  EXPECT_EQ(s.maxv, R(1));
  EXPECT_EQ(s.nmi_unsorted, R(1));
  EXPECT_EQ(s.nmi_rows, R(1));
  EXPECT_EQ(s.nm1, R(1));
}

TYPED_TEST(CooNorms, BothInfinityNormMethodsAgreeBitwise) {
  using V = typename TestFixture::V;
  using R = typename TestFixture::R;
  std::mt19937_64 g(7);
  std::uniform_real_distribution<double> u(-1, 1);
  std::uniform_int_distribution<int> row(1, 40), col(1, 30);
  std::vector<entry> e;
  // With 2000 draws over 40x30 = 1200 positions, repeats are certain, so rows hold many terms
  // whose rounding depends on the order of addition.
  for (int k = 0; k < 2000; ++k) e.push_back({row(g), col(g), {u(g) * 1e3, u(g)}});
  // Normal form by rows without merging: the same values stably ordered by rows.
  std::stable_sort(e.begin(), e.end(), [](const entry& x, const entry& y) { return x.i < y.i; });
  for (bool unit : {false, true}) {
    typename TestFixture::coo a;
    make(a, 40, 30, e, kvl_row_major_, unit);
    const auto s = scalars_of(a);
    // Both methods read the same stored order, so each row must be summed in the same sequence; a
    // tolerance would hide a reordered sum.
    EXPECT_EQ(std::memcmp(&s.nmi_rows, &s.nmi_unsorted, sizeof(R)), 0) << s.nmi_rows << " " << s.nmi_unsorted;
  }
  (void)sizeof(V);
}

TYPED_TEST(CooNorms, EntriesOutsideTheMatrixAreSkipped) {
  using V = typename TestFixture::V;
  using R = typename TestFixture::R;
  typename TestFixture::coo a;
  // 2x2 with entries in row 3, column 0, row 0 and column 5 around (2, 1) = 4.
  make(a, 2, 2, {{1, 5, 100}, {2, 0, 100}, {2, 1, 4}, {3, 1, 100}, {0, 2, 100}}, kvl_row_major_);
  a.set_sort_status(kvl_unsorted_);
  // Entry (1,5) has a valid row but no valid column, so its 100 must stay out of row 1 as well,
  // leaving the row sums 0 and 4. The largest modulus is not checked here.
  const auto s = scalars_of(a);
  EXPECT_EQ(s.nmi_unsorted, R(4));
  EXPECT_EQ(s.nmi_rows, R(4));
  EXPECT_EQ(s.nm1, R(4));
  std::vector<V> rs(2), cs(2);
  std::vector<R> ars(2), acs(2);
  a.rowsum(rs), a.colsum(cs), a.arwsum(ars), a.aclsum(acs);
  EXPECT_EQ(rs, vals<V>({0, 4}));
  EXPECT_EQ(cs, vals<V>({4, 0}));
  EXPECT_EQ(ars, (std::vector<R>{0, 4}));
  EXPECT_EQ(acs, (std::vector<R>{4, 0}));
}

TYPED_TEST(CooNorms, WorkArrayFaultGivesZeroAnd4000) {
  using R = typename TestFixture::R;
  typename TestFixture::coo a;
  // Loading comes before arming so that the fault meets the norm's own work array. The true
  // infinity norm is 1+5 = 6, so a result of 0 can only come from the failure path.
  make(a, 2, 2, {{1, 1, 5}}, kvl_unsorted_, true);
  kvl::alloc_fault::arm(0);
  EXPECT_EQ(a.spnmi(), R(0));
  expect_one_record(4000, "csnmi");
  kvl_test::reset_error_state();
  kvl::alloc_fault::arm(0);
  EXPECT_EQ(a.spnm1(), R(0));
  expect_one_record(4000, "csnm1");
  // The row-sorted method needs no work array.
  kvl_test::reset_error_state();
  a.set_sort_status(kvl_row_major_);
  // The fault is armed again, yet the full answer 6 and an empty error stack are expected; the
  // fixture's teardown disarms it.
  kvl::alloc_fault::arm(0);
  EXPECT_EQ(a.spnmi(), R(6));
  EXPECT_EQ(kvl_test::pop_error_records().size(), 0u);
}

TYPED_TEST(CooNorms, ProceduresCallTheCooBodies) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  using R = typename TestFixture::R;
  // A derived class whose overrides would give other answers.
  struct other : kvl::coo_sparse_mat<V, I> {
    R maxval() const override { return R(-1); }
    R spnmi() const override { return R(-1); }
    R spnm1() const override { return R(-1); }
  };
  other a;
  make(a, 2, 2, {{1, 1, 2}, {2, 1, -3}});
  // The procedures receive a base reference to the derived object, so a virtual call inside them
  // would return -1 instead of 3, 3 and 5.
  const kvl::coo_sparse_mat<V, I>& c = a;
  // Four members have assertions here, one per letter and index type chosen; for the others the
  // test only builds the matrix.
  if constexpr (std::is_same_v<I, int32_t>) {
    if constexpr (std::is_same_v<V, float>) {
      EXPECT_EQ(kvl_s_coo_maxval(c), R(3));
      EXPECT_EQ(kvl_s_coo_csnmi(c), R(3));
      EXPECT_EQ(kvl_s_coo_csnm1(c), R(5));
    } else if constexpr (std::is_same_v<V, std::complex<double>>) {
      std::vector<V> d(2);
      kvl_z_coo_colsum(d, c);
      EXPECT_EQ(d, vals<V>({-1, 0}));
    }
  } else if constexpr (std::is_same_v<V, double>) {
    std::vector<R> d(2);
    kvl_ld_coo_arwsum(d, c);
    EXPECT_EQ(d, (std::vector<R>{2, 3}));
    EXPECT_EQ(kvl_ld_coo_csnm1(c), R(5));
  }
}

}  // namespace

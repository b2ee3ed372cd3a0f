// Column-wise reductions, block updates, scaling, absolute values and element-wise products of
// the value multivector classes s d c z: case tables, the routing of the object forms through
// the other operand's array forms, and the kernel codes passed on.
#include <gtest/gtest.h>

#include <cblas.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "korvel/base/modules/kvl_error.hpp"
#include "tests/base/modules/serial/base_multivect_test_support.hpp"

namespace {

using namespace mv_test;
using kvl_test::pop_error_records;

template <class T>
using R = typename kvl::type_traits<T>::real_type;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using bv_test::same;

// Copying into a std::vector lets EXPECT_EQ compare length and values in one step and print both
// sides on failure. NaN is unequal to itself, so results that hold NaN are compared with same or
// std::isnan instead.
template <class A>
std::vector<typename A::value_type> entries_of(const A& a) {
  return {a.begin(), a.end()};
}

// A storage class of the tree whose array forms are marked, so that the object forms'
// routing can be seen.
template <class T>
struct marked_multivect : kvl::base_multivect<T> {
  using holder = typename kvl::base_multivect<T>::holder;
  // mlt_ar_calls is shared by mlt_ar1 and mlt_ar2, so it tells how many in-place products ran but
  // not which. The counters run on over the life of the object, and clone copies them with the
  // values.
  int dot_a_calls = 0, axpby_a_calls = 0, mlt_a_2_calls = 0, mlt_ar_calls = 0, syncs = 0;
  // Holds the column count given to the latest axpby_a. It is empty both before the first call and
  // after a call without n, so a test has to check axpby_a_calls first to tell the two apart.
  std::optional<int32_t> seen_n;
  holder make_empty() const override { return holder(new marked_multivect); }
  holder clone() const override { return holder(new marked_multivect(*this)); }
  // The answer stays true even after sync, which only counts. A caller that synchronises whenever
  // is_dev holds is therefore counted on every such visit, not just the first.
  bool is_dev() const override { return true; }
  void sync() override { ++syncs; }
  // The qualified call runs the base class's own method without coming back here, so the test gets
  // real values as well as the count. A sync made inside the base method still lands in the
  // override above.
  kvl::Array1<T> dot_a(int32_t n, kvl::MatView<const T> y) override {
    ++dot_a_calls;
    return kvl::base_multivect<T>::dot_a(n, y);
  }
  // The count and n are noted before the base call, so they are kept even when the base refuses
  // the arguments.
  void axpby_a(int32_t m, T alpha, kvl::MatView<const T> x, T beta, int32_t& info,
               std::optional<int32_t> n) override {
    ++axpby_a_calls;
    seen_n = n;
    kvl::base_multivect<T>::axpby_a(m, alpha, x, beta, info, n);
  }
  void mlt_a_2(T alpha, kvl::MatView<const T> x, kvl::MatView<const T> y, T beta, int32_t& info) override {
    ++mlt_a_2_calls;
    kvl::base_multivect<T>::mlt_a_2(alpha, x, y, beta, info);
  }
  void mlt_ar2(kvl::MatView<const T> x, int32_t& info) override {
    ++mlt_ar_calls;
    kvl::base_multivect<T>::mlt_ar2(x, info);
  }
  void mlt_ar1(kvl::StridedView<const T> x, int32_t& info) override {
    ++mlt_ar_calls;
    kvl::base_multivect<T>::mlt_ar1(x, info);
  }
};

template <class T>
struct MultivectValues : BaseMultivectTest {};
TYPED_TEST_SUITE(MultivectValues, ValueTypes);

// ---- Reductions ----

TYPED_TEST(MultivectValues, DotProductsPerCommonColumn) {
  using T = TypeParam;
  auto xm = built<T>({{1, 2, 3, 4}, {1, 0, 0, 1}});
  auto y2m = built<T>({{1, 1, 1, 1}, {2, 2, 2, 2}});
  auto y3 = built<T>({{1, 1, 1, 1}, {2, 2, 2, 2}, {5, 5, 5, 5}});
  // Column 1 gives 1+2+3+4 = 10 and column 2 gives 2*(1+0+0+1) = 4. The operand y3 in the next
  // check has a third column without a partner in xm, and that column adds no entry.
  EXPECT_EQ(entries_of(xm.dot_v(4, y2m)), vals<T>({10, 4}));
  EXPECT_EQ(entries_of(xm.dot_v(4, y3)), vals<T>({10, 4}));
  // With two rows the sums are 1+2 = 3 and 2*(1+0) = 2. With n = 0 the result keeps one entry for
  // each common column, both zero, rather than shrinking to length 0.
  EXPECT_EQ(entries_of(xm.dot_v(2, y3)), vals<T>({3, 2}));
  EXPECT_EQ(entries_of(xm.dot_v(0, y3)), vals<T>({0, 0}));
  EXPECT_EQ(entries_of(xm.dot_v(99, y3)), vals<T>({10, 4}));  // n clipped to the rows
  EXPECT_EQ(entries_of(xm.dot_a(4, block<T>{{1, 1, 1, 1}, {2, 2, 2, 2}, {5, 5, 5, 5}}.view())), vals<T>({10, 4}));
  // This y has 2 rows and 1 column, so n = 4 is cut to 2 and one entry remains: 1*1 + 2*1 = 3.
  EXPECT_EQ(entries_of(xm.dot_a(4, block<T>{{1, 1}}.view())), vals<T>({3}));  // also y's rows

  // 3 and 5 columns: 3 entries.
  auto a3 = numbered<T>(2, 3);
  auto a5 = numbered<T>(2, 5);
  EXPECT_EQ(a3.dot_v(2, a5).size(), 3);
  EXPECT_EQ(a5.dot_v(2, a3).size(), 3);

  // Without v: allocated results of length 0.
  kvl::base_multivect<T> empty;
  for (const auto& r : {empty.dot_v(3, y3), empty.dot_a(3, block<T>{{1}}.view())}) {
    EXPECT_TRUE(r.allocated());
    EXPECT_EQ(r.size(), 0);
  }
}

TYPED_TEST(MultivectValues, DotWithADerivedOperandUsesItsArrayForm) {
  using T = TypeParam;
  auto x = built<T>({{1, 2}, {3, 4}});
  marked_multivect<T> y;
  y.bld_x(block<T>{{5, 6}, {7, 8}}.view());
  // The columns give 1*5 + 2*6 = 17 and 3*7 + 4*8 = 53. The values alone cannot show which path
  // ran, hence the checks on the counters of y.
  EXPECT_EQ(entries_of(x.dot_v(2, y)), vals<T>({17, 53}));
  EXPECT_EQ(y.dot_a_calls, 1);
  EXPECT_EQ(y.syncs, 1);  // by its dot_a, not by x's dot_v

  // A plain y is synchronised only when it is exactly the plain class; x always.
  auto yp = built<T>({{1, 1}});
  // The marked object is now on the left, and the right operand has a single column of ones, so
  // one entry comes back: 5+6 = 11. The sync count goes from 1 to 2 because the left object is
  // synchronised too.
  EXPECT_EQ(entries_of(y.dot_v(2, yp)), vals<T>({11}));
  EXPECT_EQ(y.syncs, 2);
}

TYPED_TEST(MultivectValues, NormsMaximaAndSums) {
  using T = TypeParam;
  auto x = built<T>({{3, 4, 12}, {1, -2, 3}, {nan, -3, 2}, {nan, nan, nan}});
  const auto n2 = x.nrm2(2);
  ASSERT_EQ(n2.size(), 4);
  // Two rows give sqrt(9+16) = 5. The third row would make it 13, so this also proves that n
  // limits the rows.
  EXPECT_EQ(n2[0], R<T>(5));
  const auto s = x.asum(2);
  EXPECT_EQ(s[1], R<T>(3));
  EXPECT_EQ(x.asum(3)[1], R<T>(6));
  // A negative n counts as an empty range and gives a sum of 0, not an error. With n = 2 the same
  // column gives 1+2 = 3, and with n = 3 it gives 6.
  EXPECT_EQ(x.asum(-1)[1], R<T>(0));
  const auto m = x.amax(3);
  EXPECT_EQ(m[0], R<T>(12));
  EXPECT_EQ(m[1], R<T>(3));
  EXPECT_EQ(m[2], R<T>(3));  // NaN passed over
  EXPECT_TRUE(std::isnan(m[3]));
  // A modulus is never negative, so the lowest finite value over an empty range cannot be mistaken
  // for a real maximum. There is still one entry per column.
  for (const R<T> e : entries_of(x.amax(0))) EXPECT_EQ(e, -std::numeric_limits<R<T>>::max());
  EXPECT_EQ(x.amax(0).size(), 4);

  kvl::base_multivect<T> empty;
  for (const auto& r : {empty.nrm2(2), empty.amax(2), empty.asum(2)}) {
    EXPECT_TRUE(r.allocated());
    EXPECT_EQ(r.size(), 0);
  }
}

TEST(BaseMultivectReductions, EmptyRangeMaximaAreTheMostNegativeFiniteValues) {
  kvl_d_base_multivect_type d;
  kvl_s_base_multivect_type s;
  kvl_c_base_multivect_type c;
  kvl_z_base_multivect_type z;
  int32_t info = 0;
  d.all(2, 1, info);
  s.all(2, 1, info);
  c.all(2, 1, info);
  z.all(2, 1, info);
  // The limits are written as literals so that the typed test above, which takes them from
  // numeric_limits, is checked against fixed numbers. The complex classes give the limit of their
  // real type. No entry is read with n = 0, so the blocks need no values.
  EXPECT_EQ(d.amax(0)[0], -1.7976931348623157e308);
  EXPECT_EQ(z.amax(0)[0], -1.7976931348623157e308);
  EXPECT_EQ(s.amax(0)[0], -3.40282347e38f);
  EXPECT_EQ(c.amax(0)[0], -3.40282347e38f);
}

TEST(BaseMultivectReductions, PlainOperandsAreBlasBitForBit) {
  // The fixed seed gives the same data on each run with a given library. The arrays are stored
  // column after column, so column j starts at offset j*m, for example 20014 for the last one.
  std::mt19937_64 gen(11);
  std::uniform_real_distribution<double> dist(-1, 1);
  const int32_t m = 10007, k = 3;
  std::vector<double> a(m * k), b(m * k);
  for (auto& e : a) e = dist(gen);
  for (auto& e : b) e = dist(gen);
  kvl_d_base_multivect_type x, y;
  x.bld_x(kvl::MatView<const double>(a.data(), m, k));
  y.bld_x(kvl::MatView<const double>(b.data(), m, k));
  const auto dv = x.dot_v(m, y);
  const auto da = x.dot_a(m, kvl::MatView<const double>(b.data(), m, k));
  const auto n2 = x.nrm2(m);
  for (int j = 0; j < k; ++j) {
    // The comparison is exact on purpose. Splitting a column into chunks or summing in another
    // order would change the last bits of the result, and a tolerance would hide that.
    const double want = cblas_ddot(m, a.data() + j * m, 1, b.data() + j * m, 1);
    EXPECT_EQ(dv[j], want);
    EXPECT_EQ(da[j], want);
    EXPECT_EQ(n2[j], cblas_dnrm2(m, a.data() + j * m, 1));
  }
}

template <class T>
struct ComplexMultivect : BaseMultivectTest {};
TYPED_TEST_SUITE(ComplexMultivect, ComplexTypes);

TYPED_TEST(ComplexMultivect, DotConjugatesTheObjectAndTheArray) {
  using T = TypeParam;
  kvl::base_multivect<T> x, y;
  std::vector<T> xi = {T(0, 1)}, yr = {T(1, 0)};
  x.bld_x(kvl::MatView<const T>(xi.data(), 1, 1));
  y.bld_x(kvl::MatView<const T>(yr.data(), 1, 1));
  // With x = i and y = 1, dot_a gives i, so the object's values are not conjugated here. The
  // object form below gives -i, so there they are. A caller cannot swap the two forms for complex
  // data without conjugating the result.
  EXPECT_EQ(x.dot_a(1, kvl::MatView<const T>(yr.data(), 1, 1))[0], T(0, 1));
  EXPECT_EQ(x.dot_v(1, y)[0], T(0, -1));
  // Moduli: (NaN, 2, 1) gives 2; sums of moduli.
  std::vector<T> md = {T(std::numeric_limits<R<T>>::quiet_NaN(), 0), T(0, 2), T(1, 0), T(3, 4), T(0, -1), T(0, 0)};
  x.bld_x(kvl::MatView<const T>(md.data(), 3, 2));
  EXPECT_EQ(x.amax(3)[0], R<T>(2));
  // Column 2 starts with 3+4i and -i, so the sum of moduli is 5+1 = 6. Adding absolute real and
  // imaginary parts, as the BLAS asum routines do for complex data, would give 8.
  EXPECT_EQ(x.asum(2)[1], R<T>(6));
}

TYPED_TEST(MultivectValues, ResultThatCannotBeAllocatedEndsTheRun) {
  using T = TypeParam;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto x = numbered<T>(2, 3);
  // The block runs in a child process, so the armed fault ends with it and cannot reach later
  // tests. nrm2 has no info argument through which to report a failed allocation, so the process
  // ends with code 1. The byte count in the message is left open by the pattern.
  EXPECT_EXIT(
      {
        kvl::alloc_fault::arm(0);
        (void)x.nrm2(2);
      },
      ::testing::ExitedWithCode(1), "Error allocating [0-9]+ bytes");
}

// ---- Block updates ----

TYPED_TEST(MultivectValues, AxpbyColumnCounts) {
  using T = TypeParam;
  {
    SCOPED_TRACE("without n: the common columns");
    auto x = built<T>({{1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}});
    auto y = built<T>({{1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {7, 7, 7, 7, 7}});
    int32_t info = -1;
    // This computes y = 2*x + y on the two columns that x has: 1+2*1 = 3 and 1+2*2 = 5. Column 3
    // has no partner and keeps its 7s.
    y.axpby_v(5, val<T>(2), x, val<T>(1), info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(columns_of(y), cols<T>({{3, 3, 3, 3, 3}, {5, 5, 5, 5, 5}, {7, 7, 7, 7, 7}}));
    // With beta 0 the first three rows of the three columns are replaced by ones, while rows 4 and
    // 5 keep the values from the step before.
    y.axpby_a(3, val<T>(1), block<T>{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}.view(), val<T>(0), info, 3);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(columns_of(y), cols<T>({{1, 1, 1, 3, 3}, {1, 1, 1, 5, 5}, {1, 1, 1, 7, 7}}));
  }
  struct Case {
    const char* what;
    int32_t m, xcols, ycols;
    std::optional<int32_t> n;
    int32_t info;
    std::vector<int64_t> ints;  // the record's integers
  };
  // In the size cases the second integer is the size found and the third the size asked for, as in
  // 2 columns against n = 3. For a negative argument the second is the refused value. The last row
  // breaks two rules, m = 6 over 5 rows and n = 3 over 2 columns; its record holds 5 and 6, so
  // rows are tested before columns.
  const std::vector<Case> cases = {
      {"n beyond x's columns", 5, 2, 3, 3, 36, {4, 2, 3, 0, 0}},
      {"n beyond y's columns", 5, 3, 2, 3, 36, {6, 2, 3, 0, 0}},
      {"negative m", -1, 2, 2, {}, 10, {1, -1, 0, 0, 0}},
      {"negative n", 5, 2, 2, -2, 10, {2, -2, 0, 0, 0}},
      {"x short of rows first", 6, 2, 3, 3, 36, {4, 5, 6, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto x = numbered<T>(5, c.xcols);
    auto y = numbered<T>(5, c.ycols);
    const auto before = columns_of(y);
    // Both forms must refuse with the same code and the same record. Popping the records in each
    // pass is what lets the second pass expect exactly one again.
    for (int form = 0; form < 2; ++form) {
      int32_t info = -1;
      if (form == 0) {
        y.axpby_v(c.m, val<T>(1), x, val<T>(1), info, c.n);
      } else {
        y.axpby_a(c.m, val<T>(1), kvl::cview(x.v), val<T>(1), info, c.n);
      }
      EXPECT_EQ(info, c.info);
      EXPECT_EQ(columns_of(y), before);
      const auto recs = pop_error_records();
      ASSERT_EQ(recs.size(), 1u);
      EXPECT_EQ(recs[0].code, c.info);
      EXPECT_EQ(recs[0].name, "kvl_geaxpby");
      EXPECT_EQ(std::vector<int64_t>(recs[0].ints.begin(), recs[0].ints.end()), c.ints);
    }
  }
}

TYPED_TEST(MultivectValues, AxpbyWithADerivedOperandUsesTheTargetsArrayForm) {
  using T = TypeParam;
  marked_multivect<T> x;
  x.bld_x(block<T>{{1, 2}, {3, 4}}.view());
  marked_multivect<T> y;
  y.bld_x(block<T>{{1, 1}, {1, 1}}.view());
  int32_t info = -1;
  y.axpby_v(2, val<T>(1), x, val<T>(1), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(y.axpby_a_calls, 1);
  EXPECT_FALSE(y.seen_n.has_value());  // absent stays absent
  // The first call made y (2,3) and (4,5). With n = 1 only column 1 gets x added once more, which
  // gives (3,5), and column 2 stays.
  y.axpby_v(2, val<T>(1), x, val<T>(1), info, 1);
  EXPECT_EQ(y.seen_n, 1);
  EXPECT_EQ(columns_of(y), cols<T>({{3, 5}, {4, 5}}));
  EXPECT_EQ(x.syncs + y.syncs, 0);  // no hooks

  // A plain x writes y's values directly, even for a derived y.
  auto px = built<T>({{1, 1}, {1, 1}});
  y.axpby_v(2, val<T>(1), px, val<T>(0), info);
  EXPECT_EQ(y.axpby_a_calls, 2);  // the two calls above
  EXPECT_EQ(columns_of(y), cols<T>({{1, 1}, {1, 1}}));
}

// ---- Scaling and absolute values ----

TYPED_TEST(MultivectValues, ScalingAndAbsoluteValues) {
  using T = TypeParam;
  auto x = built<T>({{nan, -2}, {3, -0.0}});
  x.scal(val<T>(0));
  // EXPECT_EQ could check neither of these entries, since NaN differs from itself and -0 equals 0.
  // Filling with zeros for a factor of 0 would lose both the NaN and the sign of -2*0.
  EXPECT_TRUE(same(x.v(1, 1), val<T>(nan)));  // no special case for 0
  EXPECT_TRUE(same(x.v(2, 1), val<T>(-0.0)));

  // absval2: |x| into the first rows of the common columns, the rest of y to its own |.|.
  auto a = built<T>({{-1, 2, -3}, {4, -5, 6}});
  auto y = built<T>({{9, 9, 9, -7, 8}, {9, 9, 9, 6, -0.0}});
  a.absval2(y);
  EXPECT_EQ(columns_of(y), cols<T>({{1, 2, 3, 7, 8}, {4, 5, 6, 6, 0}}));
  // The comparison above takes -0 for 0, so the sign bit needs its own check.
  EXPECT_FALSE(std::signbit(std::real(y.v(5, 2))));
  kvl::base_multivect<T> empty;
  empty.absval1();
  empty.absval2(y);
  empty.scal(val<T>(2));
  EXPECT_EQ(columns_of(y), cols<T>({{1, 2, 3, 7, 8}, {4, 5, 6, 6, 0}}));
  EXPECT_FALSE(empty.v.allocated());
}

// ---- Element-wise products ----

TYPED_TEST(MultivectValues, MltA2CaseTable) {
  using T = TypeParam;
  // x of 2 x 3 and y of 3 x 2 on z of 4 x 4: only z(1:2,1:2) changes. Column 1 of x and y
  // holds (1, 2) and (4, 3), column 2 (2, 9) and (5, 9).
  const block<T> x{{1, 2}, {2, 9}, {9, 9}}, y{{4, 3, 9}, {5, 9, 9}};
  struct Case {
    double alpha, beta;
    std::vector<double> z0;  // z(1:2,1:2) before, column-major
    std::vector<double> want;
  };
  // The products x*y are 4, 6, 10 and 81 in the order of z0. The first row gives 2*4+3*5 = 23,
  // 2*6+3 = 15, 2*10+3 = 23 and 2*81+3 = 165. The factors 0, 1 and -1 are mixed with general ones
  // so that shortcuts for them must agree with alpha*x*y + beta*z. NaN in z0 with beta 0 shows
  // whether the old z is read.
  const std::vector<Case> cases = {
      {2, 3, {5, 1, 1, 1}, {23, 15, 23, 165}},
      {-1, 1, {5, 1, 1, 1}, {1, -5, -9, -80}},
      {0, 1, {inf, nan, 1, 1}, {inf, nan, 1, 1}},  // untouched
      {0, 0, {inf, 1, 1, -2}, {nan, 0, 0, -0.0}},  // 0*z
      {0, 2, {-3, 1, 1, 1}, {-6, 2, 2, 2}},
      {1, 0, {nan, nan, 1, 1}, {4, 6, 10, 81}},    // z not read
      {1, 1, {1, 1, 1, 1}, {5, 7, 11, 82}},
      {1, 2, {1, 1, 1, 1}, {6, 8, 12, 83}},
      {-1, 0, {nan, nan, 1, 1}, {-4, -6, -10, -81}},
      {-1, 2, {1, 1, 1, 1}, {-2, -4, -8, -79}},
      {2, 0, {nan, nan, 1, 1}, {8, 12, 20, 162}},
      {2, 1, {1, 1, 1, 1}, {9, 13, 21, 163}},
      {nan, 0, {1, 1, 1, 1}, {nan, nan, nan, nan}},  // a NaN coefficient takes the general case
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "alpha " << c.alpha << " beta " << c.beta);
    auto z = numbered<T>(4, 4);
    z.v(1, 1) = val<T>(c.z0[0]);
    z.v(2, 1) = val<T>(c.z0[1]);
    z.v(1, 2) = val<T>(c.z0[2]);
    z.v(2, 2) = val<T>(c.z0[3]);
    int32_t info = -1;
    z.mlt_a_2(val<T>(c.alpha), x.view(), y.view(), val<T>(c.beta), info);
    EXPECT_EQ(info, 0);
    const std::vector<T> got = {z.v(1, 1), z.v(2, 1), z.v(1, 2), z.v(2, 2)};
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(same(got[k], val<T>(c.want[k]))) << k << ": " << got[k];
    // Outside rows 1..2 and columns 1..2 nothing changes.
    for (int64_t j = 1; j <= 4; ++j) {
      for (int64_t i = 1; i <= 4; ++i) {
        if (i > 2 || j > 2) {
          // The entries start as 10*i + j, which differs at each place, so a write outside the
          // block shows up, as does a value moved from elsewhere.
          EXPECT_EQ(z.v(i, j), val<T>(10.0 * i + j));
        }
      }
    }
  }
  kvl::base_multivect<T> empty;
  int32_t info = -1;
  empty.mlt_a_2(val<T>(2), x.view(), y.view(), val<T>(3), info);
  EXPECT_EQ(info, 0);
}

TYPED_TEST(MultivectValues, InPlaceProductsAndRowScaling) {
  using T = TypeParam;
  int32_t info = -1;
  auto y = built<T>({{1, 2, 3}, {4, 5, 6}});
  // The vector scales rows: row 1 by 2 and row 2 by 3. Row 3 has no factor and keeps 3 and 6.
  y.mlt_ar1(view(vals<T>({2, 3})), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(columns_of(y), cols<T>({{2, 6, 3}, {8, 15, 6}}));
  // The one column of factors doubles column 1 and leaves column 2 alone. Its fourth row lies
  // beyond y and is ignored.
  y.mlt_ar2(block<T>{{2, 2, 2, 2}}.view(), info);
  EXPECT_EQ(columns_of(y), cols<T>({{4, 12, 6}, {8, 15, 6}}));

  // The object forms hand x's values to the target's array form, after synchronising x.
  marked_multivect<T> z;
  z.bld_x(block<T>{{1, 1}, {1, 1}}.view());
  auto vx = bv_test::built<T>({5, 7});
  auto mx = built<T>({{2, 3}, {4, 5}});
  z.mlt_mv_v(vx, info);
  // The vector first scaled the rows of ones by 5 and 7, and mx then multiplies entry by entry:
  // 5*2 = 10, 7*3 = 21, 5*4 = 20 and 7*5 = 35.
  z.mlt_mv(mx, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(z.mlt_ar_calls, 2);
  EXPECT_EQ(columns_of(z), cols<T>({{10, 21}, {20, 35}}));
  z.mlt_v_2(val<T>(1), mx, mx, val<T>(0), info, "C");
  EXPECT_EQ(z.mlt_a_2_calls, 1);
  EXPECT_EQ(z.syncs, 1);  // z itself, once
  EXPECT_EQ(columns_of(z), cols<T>({{4, 9}, {16, 25}}));  // conj of a real value is itself
}

TYPED_TEST(ComplexMultivect, ConjugatedProductsUnderAliasing) {
  using T = TypeParam;
  const T xv(1, 2), yv(3, 4), one(1, 0), zero(0, 0);
  for (const auto& c : bv_test::conj_alias_cases<T>()) {
    SCOPED_TRACE(c.what);
    kvl::base_multivect<T> x, y, z;
    std::vector<T> a = {xv, xv}, b = {yv, yv}, z0 = {zero, zero};
    x.bld_x(kvl::MatView<const T>(a.data(), 1, 2));
    y.bld_x(kvl::MatView<const T>(b.data(), 1, 2));
    z.bld_x(kvl::MatView<const T>(z0.data(), 1, 2));
    // The helper decides which of the three objects serve as target, x and y, so one object can
    // fill two roles. What follows must go through o, not through the names z, x and y.
    const bv_test::conj_alias_operands<kvl::base_multivect<T>> o(c.alias, z, x, y);
    int32_t info = -1;
    o.z->mlt_v_2(one, *o.x, *o.y, zero, info, c.cx, c.cy);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(o.z->v(1, 1), c.want);
    // Both columns hold the same operands, so they must give the same product. With nothing
    // conjugated and no shared object that is (1+2i)*(3+4i) = -5+10i.
    EXPECT_EQ(o.z->v(1, 2), c.want);
    // An operand that is not the target must come out unchanged, even if its conjugate was needed.
    // When y shares its object with x it holds xv rather than yv.
    if (o.z != o.x) {
      EXPECT_EQ(o.x->v(1, 2), xv);
    }
    if (o.z != o.y) {
      EXPECT_EQ(o.y->v(1, 2), o.y == o.x ? xv : yv);
    }
  }
}

}  // namespace

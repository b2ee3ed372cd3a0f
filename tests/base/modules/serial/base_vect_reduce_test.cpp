// Single-entry read, dot products, norms and reductions of the value classes s d c z.
#include <gtest/gtest.h>

#include <cblas.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "tests/base/modules/serial/base_vect_test_support.hpp"

namespace {

using namespace bv_test;

// Checks the reading and reducing methods on small vectors with known answers, most of them at the
// edges: counts beyond the length, empty ranges, absent arrays and NaN entries. Results that are
// magnitudes are compared in the real type behind T, which this alias names. The first suite runs
// over the real and complex types, and a second one, over the real types alone, covers the minimum
// and the quotient, which need ordered values.
template <class T>
using R = typename kvl::type_traits<T>::real_type;

template <class T>
struct ReduceTest : BaseVectTest {};
TYPED_TEST_SUITE(ReduceTest, ValueTypes);

TYPED_TEST(ReduceTest, GetEntryOutsideTheVectorIsZero) {
  using T = TypeParam;
  auto x = built<T>({4, 5});
  EXPECT_EQ(x.get_entry(2), val<T>(5));
  // Positions count from 1, so 0 is already outside. An outside position or an absent array gives
  // zero rather than a read past the entries.
  for (int32_t k : {0, -1, 3, 1000}) EXPECT_EQ(x.get_entry(k), T(0)) << k;
  kvl::base_vect<T> empty;
  EXPECT_EQ(empty.get_entry(1), T(0));
}

TYPED_TEST(ReduceTest, AsumAddsLeftToRight) {
  using T = TypeParam;
  auto x = built<T>({1e16, 1, 1, -2});
  // Near 1e16 doubles are 2 apart, so 1e16 + 1 rounds back to 1e16, twice. Adding the two ones
  // first would give 1e16 + 2, so a reordered sum fails here in double precision.
  EXPECT_EQ(x.asum(3), R<T>(1e16));
  EXPECT_EQ(x.asum(0), R<T>(0));
  EXPECT_EQ(x.asum(-3), R<T>(0));
  auto small = built<T>({1, -2, 3});
  EXPECT_EQ(small.asum(10), R<T>(6));  // n clipped to the length
}

TYPED_TEST(ReduceTest, AmaxPassesOverNaN) {
  using T = TypeParam;
  const R<T> nan = std::numeric_limits<R<T>>::quiet_NaN();
  auto x = built<T>({nan, -3, 2});
  EXPECT_EQ(x.amax(3), R<T>(3));
  auto all_nan = built<T>({nan, nan});
  EXPECT_TRUE(std::isnan(all_nan.amax(2)));
  // An empty range gives the lowest finite number of the real type. An absolute value is never
  // negative, so this cannot be mistaken for a real maximum.
  const double lowest = sizeof(R<T>) == 8 ? -1.7976931348623157e308 : -3.4028234663852886e38;
  EXPECT_EQ(x.amax(0), static_cast<R<T>>(lowest));
  kvl::base_vect<T> empty;
  EXPECT_EQ(empty.amax(4), static_cast<R<T>>(lowest));
}

TYPED_TEST(ReduceTest, DotAndNormWithShortOrEmptyRanges) {
  using T = TypeParam;
  auto x = built<T>({3, 4});
  auto y = built<T>({1, 2, 100});
  EXPECT_EQ(x.nrm2(2), R<T>(5));
  EXPECT_EQ(x.nrm2(0), R<T>(0));
  EXPECT_EQ(x.dot_v(0, y), T(0));
  // Only 3 * 1 + 4 * 2 = 11 is summed; the 100 has no partner in x.
  EXPECT_EQ(x.dot_v(3, y), val<T>(11));  // clipped to x's 2 entries
  const auto a = vals<T>({2, 1});
  EXPECT_EQ(x.dot_a(5, view(a)), val<T>(10));
  EXPECT_EQ(x.dot_a(0, view(a)), T(0));
}

// A storage class whose array dot product answers with a marker.
template <class T>
struct marked_dot : kvl::base_vect<T> {
  // Stays -1 until dot_a is called, so the test can tell which count was passed on.
  int32_t seen_n = -1;
  T dot_a(int32_t n, kvl::StridedView<const T> y) override {
    seen_n = n;
    return val<T>(42);
  }
};

TYPED_TEST(ReduceTest, DotWithADerivedOperandUsesItsArrayForm) {
  using T = TypeParam;
  auto x = built<T>({1, 2});
  marked_dot<T> y;
  build(y, {3, 4});
  // The plain product would be 1 * 3 + 2 * 4 = 11. Getting 42 shows that dot_v hands the work to
  // the operand's own dot_a when that operand is a derived class, so its override is honoured.
  EXPECT_EQ(x.dot_v(2, y), val<T>(42));
  EXPECT_EQ(y.seen_n, 2);
}

TEST(BaseVectDot, PlainOperandsAreBlasBitForBit) {
  // A fixed seed repeats the same operands in each run.
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> dist(-1, 1);
  const int32_t n = 100003;
  std::vector<double> a(n), b(n);
  for (auto& e : a) e = dist(gen);
  for (auto& e : b) e = dist(gen);
  kvl_d_base_vect_type x, y;
  x.bld_x(view(a));
  y.bld_x(view(b));
  // The comparison is exact, so dot_v and dot_a must round as the BLAS routine does. Over 100003
  // terms, a hand-written loop with another order of summation would probably differ in the last
  // bits.
  const double want = cblas_ddot(n, a.data(), 1, b.data(), 1);
  EXPECT_EQ(x.dot_v(n, y), want);
  EXPECT_EQ(x.dot_a(n, view(b)), want);

  std::vector<float> fa(a.begin(), a.end()), fb(b.begin(), b.end());
  kvl_s_base_vect_type sx, sy;
  sx.bld_x(view(fa));
  sy.bld_x(view(fb));
  EXPECT_EQ(sx.dot_v(n, sy), cblas_sdot(n, fa.data(), 1, fb.data(), 1));
}

TYPED_TEST(ReduceTest, ComplexDotConjugatesTheObjectAndTheArray) {
  using T = TypeParam;
  // For real types this body is discarded and the test passes with nothing checked.
  if constexpr (kvl::type_traits<T>::is_complex) {
    kvl::base_vect<T> x, y;
    const std::vector<T> xi = {T(0, 1)}, yr = {T(1, 0)};
    x.bld_x(view(xi));
    y.bld_x(view(yr));
    // The two forms differ in which side is conjugated. With x = i and y = 1, dot_a leaves x as it
    // is and gives i, while dot_v conjugates x and gives -i.
    EXPECT_EQ(x.dot_a(1, view(yr)), T(0, 1));
    EXPECT_EQ(x.dot_v(1, y), T(0, -1));
    const std::vector<T> m = {T(std::numeric_limits<R<T>>::quiet_NaN(), 0), T(0, 2), T(1, 0)};
    x.bld_x(view(m));
    // amax passes over the NaN and finds the modulus of 2i, while asum lets the same NaN spread
    // into its sum.
    EXPECT_EQ(x.amax(3), R<T>(2));
    EXPECT_TRUE(std::isnan(x.asum(3)));
    const std::vector<T> p = {T(3, 4), T(0, -1)};
    x.bld_x(view(p));
    // The sum is of moduli, 5 + 1 = 6. The BLAS asum convention of adding the absolute real and
    // imaginary parts would give 3 + 4 + 0 + 1 = 8.
    EXPECT_EQ(x.asum(2), R<T>(6));
  }
}

template <class T>
struct RealReduceTest : BaseVectTest {};
TYPED_TEST_SUITE(RealReduceTest, RealTypes);

TYPED_TEST(RealReduceTest, MinrealPassesOverNaN) {
  using T = TypeParam;
  const T nan = std::numeric_limits<T>::quiet_NaN();
  auto x = built<T>({4, -7, nan});
  EXPECT_EQ(x.minreal(3), T(-7));
  // With nothing to search, the minimum is the largest finite number, the mirror of amax. A result
  // is NaN only when no number was found, as in the last check.
  EXPECT_EQ(x.minreal(0), std::numeric_limits<T>::max());
  auto all_nan = built<T>({nan});
  EXPECT_TRUE(std::isnan(all_nan.minreal(1)));
}

TYPED_TEST(RealReduceTest, MinquotientSkipsZeroDivisors) {
  using T = TypeParam;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const T huge = std::numeric_limits<T>::max();
  struct Case {
    std::vector<double> x, y;
    double want;  // NaN: a NaN result
  };
  // Quotients are x(k) / y(k) for nonzero y(k) over the shorter length: 3 / 1 and -8 / 2 give -4.
  // Unlike in minreal, a later NaN quotient replaces a number, and a later number replaces a NaN,
  // so the order of the entries matters. With no usable divisor the result is the largest finite
  // number.
  const std::vector<Case> cases = {
      {{1, 2}, {0, 4}, 0.5},
      {{1, 2}, {0, 0}, static_cast<double>(huge)},
      {{1, 2}, {}, static_cast<double>(huge)},
      {{3, -8, 1}, {1, 2}, -4},  // the shorter y limits the search
      {{nan, 5}, {1, 1}, 5},     // a number replaces a NaN minimum
      {{1, nan}, {1, 1}, nan},   // a NaN quotient replaces the minimum
      {{1, 6}, {nan, 2}, 3},     // a NaN divisor is not zero; its NaN quotient is replaced
  };
  for (const auto& c : cases) {
    kvl::base_vect<T> x;
    std::vector<T> xv(c.x.begin(), c.x.end()), yv(c.y.begin(), c.y.end());
    x.bld_x(view(xv));
    int32_t info = -1;
    const T got = x.minquotient_a2(view(yv), info);
    EXPECT_EQ(info, 0);
    // NaN is not equal to itself, so an expected NaN needs its own check.
    if (std::isnan(c.want)) {
      EXPECT_TRUE(std::isnan(got));
    } else {
      EXPECT_EQ(got, static_cast<T>(c.want));
    }
  }
  auto x = built<T>({1, 2});
  auto y = built<T>({0, 4});
  int32_t info = -1;
  EXPECT_EQ(x.minquotient_v(y, info), T(0.5));
  EXPECT_EQ(info, 0);
}

}  // namespace

// Combining functions of the reduction operators, called directly in their MPI form.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <vector>

#include "korvel/base/modules/penv/kvl_penv_ops.hpp"

namespace {

// Applies an MPI user function to one pair: a the input element, b the in/out element.
template <class T>
T apply(MPI_User_function* fn, T a, T b) {
  // One element per call. Since a and b are by-value copies, the in/out write lands in the local
  // b, and the caller's arguments stay as they were.
  int len = 1;
  // Zero converts to a handle whether MPI_Datatype is an integer or a pointer.
  MPI_Datatype unused = 0;
  fn(&a, &b, &len, &unused);
  return b;
}

// Compares representations, because == would treat 0.0 and -0.0 as equal and a NaN as different
// from itself.
template <class T>
bool same_bits(const T& x, const T& y) {
  return std::memcmp(&x, &y, sizeof(T)) == 0;
}

// The pair a, b with the expected results of the larger-magnitude (amx) and smaller-magnitude
// (amn) operators. Stored as double so that one table serves each element type through T(c.a).
struct Case {
  double a, b, amx, amn;
};
// Values exact in every element type tested here.
const Case kCases[] = {
    {-5, 4, -5, 4},   // larger magnitude in the input wins, sign kept
    {4, -5, -5, 4},
    {3, -3, 3, 3},    // equal magnitudes: the larger signed value, whichever side it is on
    {-3, 3, 3, 3},
    {0, -2, -2, 0},
    {-2, 0, -2, 0},
    {7, 7, 7, 7},
    {0, 0, 0, 0},
};

template <class T>
struct AbsExtrema : ::testing::Test {};
using ExtremaTypes = ::testing::Types<int16_t, int32_t, int64_t, float, double>;
TYPED_TEST_SUITE(AbsExtrema, ExtremaTypes);

TYPED_TEST(AbsExtrema, TableOfPairs) {
  using T = TypeParam;
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "a=" << c.a << " b=" << c.b);
    EXPECT_EQ(apply<T>(kvl::penv::amx_op<T>, T(c.a), T(c.b)), T(c.amx));
    EXPECT_EQ(apply<T>(kvl::penv::amn_op<T>, T(c.a), T(c.b)), T(c.amn));
  }
}

// MPI may combine operands in either order for a commutative operator, so swapping the sides must
// not change even one bit of the result.
TYPED_TEST(AbsExtrema, CommutativeOnEveryPair) {
  using T = TypeParam;
  // For integers, lowest() has a magnitude that T itself cannot hold; for floating types it is
  // -max(), which ties with max().
  std::vector<T> vals{T(0), T(1), T(-1), T(3), T(-3), std::numeric_limits<T>::max(),
                      std::numeric_limits<T>::lowest()};
  // Integers have no negative zero, and numeric_limits returns 0 for their NaN and infinity, so
  // these values would only repeat T(0).
  if constexpr (std::is_floating_point_v<T>) {
    vals.push_back(-T(0));
    vals.push_back(std::numeric_limits<T>::quiet_NaN());
    vals.push_back(std::numeric_limits<T>::infinity());
    vals.push_back(-std::numeric_limits<T>::infinity());
  }
  for (MPI_User_function* fn : {kvl::penv::amx_op<T>, kvl::penv::amn_op<T>}) {
    for (T a : vals) {
      for (T b : vals) {
        EXPECT_TRUE(same_bits(apply(fn, a, b), apply(fn, b, a))) << +a << " " << +b;
      }
    }
  }
}

// The magnitude of lo is 2147483648, one more than hi, and negating lo in int32_t would overflow.
// So amx must yield lo and amn hi.
TEST(AbsExtrema, MostNegativeIntegerHasTheLargestMagnitude) {
  const int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  EXPECT_EQ(apply(kvi_mamx_op, lo, hi), lo);
  EXPECT_EQ(apply(kvi_mamn_op, lo, hi), hi);
  const int16_t lo2 = std::numeric_limits<int16_t>::min();
  EXPECT_EQ(apply(kvi_i2amx_op, int16_t(5), lo2), lo2);
}

// Every ordered comparison with NaN is false, so a plain compare-and-pick would keep or lose the
// NaN depending on its side; both sides are tried.
TEST(AbsExtrema, NanOnEitherSideGivesNan) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (MPI_User_function* fn : {kvi_damx_op, kvi_damn_op}) {
    EXPECT_TRUE(std::isnan(apply(fn, nan, 1.0)));
    EXPECT_TRUE(std::isnan(apply(fn, 1.0, nan)));
  }
  const float fnan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(std::isnan(apply(kvi_samx_op, 2.0f, fnan)));
  EXPECT_TRUE(std::isnan(apply(kvi_samn_op, fnan, 2.0f)));
}

TEST(AbsExtrema, PositiveZeroWinsOverNegativeZero) {
  // signbit is needed here because EXPECT_EQ cannot tell -0.0 from 0.0.
  for (MPI_User_function* fn : {kvi_damx_op, kvi_damn_op}) {
    EXPECT_FALSE(std::signbit(apply(fn, -0.0, 0.0)));
    EXPECT_FALSE(std::signbit(apply(fn, 0.0, -0.0)));
  }
}

TEST(AbsExtrema, ComplexByModulusThenSignedParts) {
  using Z = std::complex<double>;
  using C = std::complex<float>;
  // The moduli are 5 and about 1.41.
  EXPECT_EQ(apply(kvi_zamx_op, Z(3, 4), Z(1, 1)), Z(3, 4));
  EXPECT_EQ(apply(kvi_zamn_op, Z(3, 4), Z(1, 1)), Z(1, 1));
  // |3+4i| = |5| = |-5|: the larger real part, then the larger imaginary part.
  for (MPI_User_function* fn : {kvi_zamx_op, kvi_zamn_op}) {
    EXPECT_EQ(apply(fn, Z(3, 4), Z(5, 0)), Z(5, 0));
    EXPECT_EQ(apply(fn, Z(5, 0), Z(3, 4)), Z(5, 0));
    // The real parts tie at 3, so the imaginary parts decide: 4 beats -4.
    EXPECT_EQ(apply(fn, Z(3, -4), Z(3, 4)), Z(3, 4));
    // Both moduli are 5, and real part 0 beats -5, although the imaginary part is lower.
    EXPECT_EQ(apply(fn, Z(-5, 0), Z(0, -5)), Z(0, -5));
    EXPECT_TRUE(std::isnan(apply(fn, Z(NAN, 0), Z(1, 0)).real()));
    EXPECT_TRUE(std::isnan(apply(fn, Z(1, 0), Z(0, NAN)).imag()));
  }
  // Modulus 2 beats 1 even though the real part 0 is below 1; signed parts matter only in a tie.
  EXPECT_EQ(apply(kvi_camx_op, C(0, -2), C(1, 0)), C(0, -2));
  EXPECT_EQ(apply(kvi_camn_op, C(0, -2), C(1, 0)), C(1, 0));
}

TEST(Nrm2, CombinesPartialNorms) {
  EXPECT_EQ(apply(kvi_dnrm2_op, 3.0, 4.0), 5.0);
  EXPECT_EQ(apply(kvi_dnrm2_op, 4.0, 3.0), 5.0);
  EXPECT_EQ(apply(kvi_dnrm2_op, 0.0, 7.0), 7.0);
  EXPECT_EQ(apply(kvi_dnrm2_op, 7.0, 0.0), 7.0);
  // Scaling by the larger part would give 0/0 here, so a zero pair must come out as 0 and not NaN.
  EXPECT_EQ(apply(kvi_dnrm2_op, 0.0, 0.0), 0.0);
  EXPECT_EQ(apply(kvi_snrm2_op, 3.0f, 4.0f), 5.0f);
  EXPECT_TRUE(std::isnan(apply(kvi_dnrm2_op, 1.0, double(NAN))));
  EXPECT_TRUE(std::isnan(apply(kvi_dnrm2_op, double(NAN), 1.0)));
  // Parts that overflowed stay infinite together (inf/inf must not turn the norm into NaN).
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(apply(kvi_dnrm2_op, inf, inf), inf);
  EXPECT_EQ(apply(kvi_dnrm2_op, 2.0, inf), inf);
  EXPECT_EQ(apply(kvi_snrm2_op, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()),
            std::numeric_limits<float>::infinity());
}

TEST(Nrm2, ScaledFormulaInElementPrecision) {
  // w*sqrt(1+(z/w)^2) in float, not a double computation rounded at the end.
  const float a = 1.0f, b = 3.0f;
  // With a = 1 and b = 3, q is 1/3 and the norm is 3*sqrt(1 + 1/9), about 3.1623. Each step is
  // rounded to float, as the bitwise comparison requires.
  const float q = a / b;
  const float want = b * std::sqrt(1.0f + q * q);
  EXPECT_TRUE(same_bits(apply(kvi_snrm2_op, a, b), want));
  // Large values whose squares overflow still combine.
  EXPECT_EQ(apply(kvi_dnrm2_op, 3e300, 4e300), 5e300);
}

TEST(Combine, ElementWiseAndNothingBelowOne) {
  // Each position decides separately: -5 outweighs 4, -2 outweighs 1, and the tie of 3 and -3 goes
  // to 3.
  double in[3] = {-5, 1, 3}, io[3] = {4, -2, -3};
  int len = 3;
  MPI_Datatype unused = 0;
  kvi_damx_op(in, io, &len, &unused);
  EXPECT_EQ(io[0], -5);
  EXPECT_EQ(io[1], -2);
  EXPECT_EQ(io[2], 3);
  // If an element were combined despite the length, y would become 9, the larger magnitude.
  for (int n : {0, -1}) {
    double x = 9, y = 1;
    kvi_damx_op(&x, &y, &n, &unused);
    EXPECT_EQ(y, 1);
  }
}

}  // namespace

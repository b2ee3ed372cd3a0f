// Block kernels ?axpby and ?axpbyv2: the sixteen coefficient cells, exact arithmetic, and the
// reports they print at once.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/serial/kvl_axpby.hpp"
#include "tests/base/serial/axpby/axpby_test_support.hpp"

using namespace axpby_test;

namespace {

constexpr int32_t kRows = 5, kCols = 3;

template <class T, class F>
std::vector<T> block(int32_t ld, F value, T pad) {
  return column_block<T>(kRows, kCols, ld, value, pad);
}

template <class T>
struct BlockKernel : TypedErrorQuiet<T> {};
TYPED_TEST_SUITE(BlockKernel, ElementTypes);

// y = alpha*x + beta*y in place; x's padding rows hold NaN and must not be read, y's padding
// rows must not be written; an operand with coefficient zero holds NaN.
TYPED_TEST(BlockKernel, SixteenCellsInPlace) {
  using T = TypeParam;
  const int32_t ldx = kRows + 2, ldy = kRows + 1;
  for (Class ca : kClasses) {
    for (Class cb : kClasses) {
      SCOPED_TRACE(std::string("alpha ") + class_name(ca) + ", beta " + class_name(cb));
      const T alpha = alpha_of<T>(ca), beta = beta_of<T>(cb);
      const auto x = block<T>(ldx, [&](int64_t k) { return ca == Class::zero ? unread<T>() : x_value<T>(k); },
                              unread<T>());
      auto y = block<T>(ldy, [&](int64_t k) { return cb == Class::zero ? unread<T>() : y_value<T>(k); },
                        marker<T>());
      const auto x_before = x;
      int32_t info = -1;
      kvl::axpby_block<T>(kRows, kCols, alpha, x.data(), ldx, beta, y.data(), ldy, info);
      EXPECT_EQ(info, 0);
      for (int32_t j = 0; j < kCols; ++j) {
        for (int32_t i = 0; i < ldy; ++i) {
          const int64_t k = i + kRows * j;
          const T want = i < kRows ? reference(alpha, x_value<T>(k), beta, y_value<T>(k)) : marker<T>();
          EXPECT_BITS(y[i + j * ldy], want) << " at (" << i << "," << j << ")";
        }
      }
      for (std::size_t k = 0; k < x.size(); ++k) EXPECT_BITS(x[k], x_before[k]);
    }
  }
}

// z = alpha*x + beta*y with three leading dimensions; z starts as NaN (never read) and its
// padding rows keep their marker; x and y are not written.
TYPED_TEST(BlockKernel, SixteenCellsTwoInput) {
  using T = TypeParam;
  const int32_t ldx = kRows + 2, ldy = kRows, ldz = kRows + 3;
  for (Class ca : kClasses) {
    for (Class cb : kClasses) {
      SCOPED_TRACE(std::string("alpha ") + class_name(ca) + ", beta " + class_name(cb));
      const T alpha = alpha_of<T>(ca), beta = beta_of<T>(cb);
      const auto x = block<T>(ldx, [&](int64_t k) { return ca == Class::zero ? unread<T>() : x_value<T>(k); },
                              unread<T>());
      const auto y = block<T>(ldy, [&](int64_t k) { return cb == Class::zero ? unread<T>() : y_value<T>(k); },
                              unread<T>());
      auto z = block<T>(ldz, [](int64_t) { return unread<T>(); }, marker<T>());
      const auto x_before = x, y_before = y;
      int32_t info = -1;
      kvl::axpby_block2<T>(kRows, kCols, alpha, x.data(), ldx, beta, y.data(), ldy, z.data(), ldz, info);
      EXPECT_EQ(info, 0);
      for (int32_t j = 0; j < kCols; ++j) {
        for (int32_t i = 0; i < ldz; ++i) {
          const int64_t k = i + kRows * j;
          const T want = i < kRows ? reference(alpha, x_value<T>(k), beta, y_value<T>(k)) : marker<T>();
          EXPECT_BITS(z[i + j * ldz], want) << " at (" << i << "," << j << ")";
        }
      }
      for (std::size_t k = 0; k < x.size(); ++k) EXPECT_BITS(x[k], x_before[k]);
      for (std::size_t k = 0; k < y.size(); ++k) EXPECT_BITS(y[k], y_before[k]);
    }
  }
}

// Every member files its report under its own name ("maxpby" ... "zaxpby"), the two-input
// kernel under the same one.
TYPED_TEST(BlockKernel, ReportsUnderItsOwnName) {
  using T = TypeParam;
  const std::string name(kvl::lettered_name<T>("?axpby").view());
  T one = make<T>(1);
  int32_t info = 0;
  EXPECT_EQ(stderr_of([&] { kvl::axpby_block<T>(2, 1, one, &one, 1, one, &one, 2, info); }),
            rendered(50, name, {5, 1, 1, 0, 2}));
  EXPECT_EQ(info, 50);
  EXPECT_EQ(stderr_of([&] { kvl::axpby_block2<T>(2, 1, one, &one, 2, one, &one, 2, &one, 1, info); }),
            rendered(50, name, {10, 1, 1, 0, 2}));
  EXPECT_EQ(info, 50);
}

using KernelReports = ErrorQuiet;

// Each bad call prints one report at once and returns its code; nothing is written, and the
// stack is empty afterwards although the action is "return".
TEST_F(KernelReports, BadScalarsTable) {
  struct Case {
    const char* what;
    bool two_input;
    int32_t m, n, lldx, lldy, lldz;
    int32_t code;
    std::array<int64_t, 5> ints;
  };
  const Case cases[] = {
      {"m below 0 (n too)", false, -1, -1, 1, 1, 1, 10, {1, -1, 0, 0, 0}},
      {"n below 0", false, 2, -3, 2, 2, 2, 10, {2, -3, 0, 0, 0}},
      {"m 0 with lldx 0", false, 0, 1, 0, 1, 1, 50, {5, 0, 1, 0, 0}},
      {"lldx and lldy below m", false, 4, 1, 3, 2, 4, 50, {5, 3, 1, 0, 4}},
      {"lldy below m", false, 4, 1, 4, 3, 4, 50, {8, 3, 1, 0, 4}},
      {"lldy 0 with m 0, n 0", false, 0, 0, 1, 0, 1, 50, {8, 0, 1, 0, 0}},
      {"two-input: m below 0", true, -2, 1, 1, 1, 1, 10, {1, -2, 0, 0, 0}},
      {"two-input: lldx below m", true, 3, 1, 2, 3, 3, 50, {5, 2, 1, 0, 3}},
      {"two-input: lldz below m", true, 3, 2, 3, 3, 2, 50, {10, 2, 1, 0, 3}},
      {"two-input: lldz 0 with m 0", true, 0, 2, 1, 1, 0, 50, {10, 0, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> x(8, 1.0), y(8, 2.0), z(8, 3.0);
    int32_t info = 0;
    const std::string printed = stderr_of([&] {
      if (c.two_input) {
        daxpbyv2(c.m, c.n, 2.0, x.data(), c.lldx, 3.0, y.data(), c.lldy, z.data(), c.lldz, info);
      } else {
        daxpby(c.m, c.n, 2.0, x.data(), c.lldx, 3.0, y.data(), c.lldy, info);
      }
    });
    EXPECT_EQ(printed, rendered(c.code, "daxpby", c.ints));
    EXPECT_EQ(info, c.code);
    EXPECT_EQ(y, std::vector<double>(8, 2.0));
    EXPECT_EQ(z, std::vector<double>(8, 3.0));
    EXPECT_EQ(kvl_get_errstatus(), kvl_no_err_);
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
}

// A record pending before the failing call is printed with it at verbosity 2 and dropped
// below; either way the stack ends empty.
TEST_F(KernelReports, PendingRecordsGoWithTheReport) {
  const std::string sep(50, '=');
  const std::string mine = rendered(10, "maxpby", {1, -4, 0, 0, 0});
  const std::string older = rendered(30, "older", {7, 0, 0, 0, 0});
  for (int32_t verbosity : {1, 2}) {
    SCOPED_TRACE(verbosity);
    kvl_set_errverbosity(verbosity);
    kvl_errpush(30, "older", {.i_err = {7}});
    int32_t info = 0, v = 1;
    const std::string out = stderr_of([&] { maxpby(-4, 1, v, &v, 1, v, &v, 1, info); });
    EXPECT_EQ(info, 10);
    EXPECT_EQ(out, verbosity == 1 ? mine : sep + "\n" + mine + sep + "\n" + older);
    EXPECT_EQ(kvl_get_numerr(), 0);
    EXPECT_EQ(kvl_get_errstatus(), kvl_no_err_);
  }
}

// The kernels do not look at the error status: with an error pending they compute as usual
// and leave the pending record alone.
TEST_F(KernelReports, RunsWhileAnErrorIsPending) {
  kvl_errpush(30, "older");
  std::vector<double> x{1, 2}, y{10, 20};
  int32_t info = -1;
  daxpby(2, 1, 2.0, x.data(), 2, 1.0, y.data(), 2, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(y, (std::vector<double>{12, 24}));
  EXPECT_EQ(kvl_get_numerr(), 1);
  EXPECT_TRUE(kvl_errstatus_fatal());
}

// With m or n zero, or with alpha zero, the untouched operands may as well not exist.
TEST(BlockKernelEdges, UntouchedOperandsNeedNoStorage) {
  int32_t info = -1;
  daxpby(0, 3, 2.0, nullptr, 1, 3.0, nullptr, 1, info);
  EXPECT_EQ(info, 0);
  zaxpbyv2(4, 0, {2, 1}, nullptr, 4, {3, 0}, nullptr, 4, nullptr, 4, info);
  EXPECT_EQ(info, 0);
  std::vector<double> y{1, 2, 3};
  daxpby(3, 1, -0.0, nullptr, 3, 2.0, y.data(), 3, info);  // -0.0 is zero: x not read
  EXPECT_EQ(y, (std::vector<double>{2, 4, 6}));
  daxpby(3, 1, 0.0, nullptr, 3, 1.0, nullptr, 3, info);  // (zero, one): nothing at all
  EXPECT_EQ(info, 0);
  std::vector<double> z(3);
  daxpbyv2(3, 1, 0.0, nullptr, 3, 1.0, y.data(), 3, z.data(), 3, info);  // a plain copy of y
  EXPECT_EQ(z, y);
}

TEST(BlockKernelEdges, IntegersWrap) {
  int32_t x = 1073741824, y = unread<int32_t>(), info = -1;
  maxpby(1, 1, 2, &x, 1, 0, &y, 1, info);
  EXPECT_EQ(y, -2147483648);
  int64_t xe = INT64_C(4611686018427387904), ye = 0;
  eaxpby(1, 1, 2, &xe, 1, 0, &ye, 1, info);
  EXPECT_EQ(ye, INT64_MIN);
}

// Signed zeros, NaN coefficients and complex classification, where the cell shows in the bits.
TEST(BlockKernelEdges, SignsAndNaNs) {
  const double nan = std::nan("");
  int32_t info = -1;
  double x = 0.0, y = nan;
  daxpby(1, 1, -1.0, &x, 1, 0.0, &y, 1, info);  // -(+0) is -0
  EXPECT_TRUE(same_bits(y, -0.0));
  y = 0.0;
  daxpby(1, 1, -1.0, &x, 1, -1.0, &y, 1, info);  // (-(+0)) - (+0) is -0
  EXPECT_TRUE(same_bits(y, -0.0));
  double xs[2] = {1, 2}, ys[2] = {3, 4};
  daxpby(2, 1, nan, xs, 2, 1.0, ys, 2, info);  // NaN alpha is other
  EXPECT_TRUE(std::isnan(ys[0]) && std::isnan(ys[1]));
  float xf = 5, yf = 6;
  saxpby(1, 1, 1.0f, &xf, 1, nan, &yf, 1, info);  // NaN beta is other
  EXPECT_TRUE(std::isnan(yf));
}

// (inf, 0) as x tells the cells apart: a copy keeps (inf, 0), a product makes a NaN part.
TEST(BlockKernelEdges, ComplexAlphaClasses) {
  using Z = std::complex<double>;
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  struct Case {
    Z alpha;
    Z want;
  };
  const Case cases[] = {
      {{1, 0}, {inf, 0}},       // one: a copy
      {{-1, 0}, {-inf, -0.0}},  // minus one: a change of sign
      {{0, 1}, {nan, inf}},     // other: (0*inf - 1*0, 0*0 + 1*inf)
      {{1, 1}, {inf, inf}},     // other: (1*inf - 1*0, 1*0 + 1*inf)
      {{inf, inf}, {nan, nan}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.alpha));
    const Z x{inf, 0};
    Z y{nan, nan};
    int32_t info = -1;
    zaxpby(1, 1, c.alpha, &x, 1, Z{0, 0}, &y, 1, info);
    EXPECT_EQ(std::isnan(y.real()), std::isnan(c.want.real()));
    EXPECT_EQ(std::isnan(y.imag()), std::isnan(c.want.imag()));
    if (!std::isnan(c.want.real())) {
      EXPECT_TRUE(same_bits(y.real(), c.want.real()));
    }
    if (!std::isnan(c.want.imag())) {
      EXPECT_TRUE(same_bits(y.imag(), c.want.imag()));
    }
  }
  // The same product in single precision, through the two-input kernel.
  using C = std::complex<float>;
  const float finf = std::numeric_limits<float>::infinity();
  const C alpha{finf, finf}, x{1, 0}, y{2, 3};
  C z{0, 0};
  int32_t info = -1;
  caxpbyv2(1, 1, alpha, &x, 1, C{0, 0}, &y, 1, &z, 1, info);
  EXPECT_TRUE(std::isnan(z.real()) && std::isnan(z.imag()));
}

}  // namespace

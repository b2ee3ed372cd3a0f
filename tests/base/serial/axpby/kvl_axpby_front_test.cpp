// Checked front ends kvi_?axpby, kvi_?axpbyv, kvi_?axpbyv2: the sixteen coefficient cells on
// views, exact arithmetic, and the records they leave under "kvl_geaxpby".
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/serial/kvl_axpby.hpp"
#include "tests/base/serial/axpby/axpby_test_support.hpp"

using namespace axpby_test;

namespace {

template <class T>
struct Front : TypedErrorQuiet<T> {};
TYPED_TEST_SUITE(Front, ElementTypes);

// Block form on sections: x has more rows than m and a leading dimension beyond its rows,
// y's leading dimension exceeds its rows; rows are checked, memory goes through ld.
TYPED_TEST(Front, BlockSixteenCells) {
  using T = TypeParam;
  const int32_t m = 5, n = 3, ldx = m + 3, ldy = m + 1;
  for (Class ca : kClasses) {
    for (Class cb : kClasses) {
      SCOPED_TRACE(std::string("alpha ") + class_name(ca) + ", beta " + class_name(cb));
      const T alpha = alpha_of<T>(ca), beta = beta_of<T>(cb);
      const auto x = column_block<T>(
          m, n, ldx, [&](int64_t k) { return ca == Class::zero ? unread<T>() : x_value<T>(k); }, unread<T>());
      auto y = column_block<T>(
          m, n, ldy, [&](int64_t k) { return cb == Class::zero ? unread<T>() : y_value<T>(k); }, marker<T>());
      int32_t info = -1;
      kvl::axpby_checked<T>(m, n, alpha, kvl::MatView<const T>(x.data(), m + 1, n, ldx), beta,
                            kvl::MatView<T>(y.data(), m, n, ldy), info);
      EXPECT_EQ(info, 0);
      for (int32_t j = 0; j < n; ++j) {
        for (int32_t i = 0; i < ldy; ++i) {
          const int64_t k = i + int64_t{m} * j;
          const T want = i < m ? reference(alpha, x_value<T>(k), beta, y_value<T>(k)) : marker<T>();
          EXPECT_BITS(y[i + j * ldy], want) << " at (" << i << "," << j << ")";
        }
      }
    }
  }
}

// Layouts of (x, y, z): all contiguous, all strided, mixed. m is long enough for vector
// loops and their remainders; every view is two entries longer than m.
struct Layout {
  int64_t sx, sy, sz;
};
constexpr Layout kLayouts[] = {{1, 1, 1}, {3, 3, 3}, {1, 2, 1}};
constexpr int32_t kLen = 37;

// Operand x or y: entries below m hold values (unread when the coefficient is zero), the
// two beyond m and the gaps hold `rest`.
template <class T>
Strided<T> operand(int64_t stride, bool is_read, T (*value)(int64_t), T rest) {
  Strided<T> v(kLen + 2, stride, rest);
  for (int64_t k = 0; k < kLen; ++k) v[k] = is_read ? value(k) : unread<T>();
  for (int64_t k = kLen; k < kLen + 2; ++k) v[k] = rest;
  return v;
}

// The result's storage against the expected cell values below m and `rest` everywhere else.
template <class T>
void expect_result(Strided<T>& r, T alpha, T beta, T rest) {
  for (std::size_t p = 0; p < r.store.size(); ++p) {
    const bool logical = p % static_cast<std::size_t>(r.stride) == 0;
    const int64_t k = static_cast<int64_t>(p) / r.stride;
    const T want = logical && k < kLen ? reference(alpha, x_value<T>(k), beta, y_value<T>(k)) : rest;
    EXPECT_BITS(r.store[p], want) << " at storage position " << p;
  }
}

TYPED_TEST(Front, VectorSixteenCells) {
  using T = TypeParam;
  for (const Layout& lay : kLayouts) {
    for (Class ca : kClasses) {
      for (Class cb : kClasses) {
        SCOPED_TRACE(std::string("alpha ") + class_name(ca) + ", beta " + class_name(cb) + ", strides " +
                     std::to_string(lay.sx) + "/" + std::to_string(lay.sy));
        const T alpha = alpha_of<T>(ca), beta = beta_of<T>(cb);
        auto x = operand<T>(lay.sx, ca != Class::zero, x_value<T>, unread<T>());
        auto y = operand<T>(lay.sy, cb != Class::zero, y_value<T>, marker<T>());
        int32_t info = -1;
        kvl::axpbyv_checked<T>(kLen, alpha, x.cview(), beta, y.view(), info);
        EXPECT_EQ(info, 0);
        expect_result(y, alpha, beta, marker<T>());
      }
    }
  }
}

TYPED_TEST(Front, TwoInputSixteenCells) {
  using T = TypeParam;
  for (const Layout& lay : kLayouts) {
    for (Class ca : kClasses) {
      for (Class cb : kClasses) {
        SCOPED_TRACE(std::string("alpha ") + class_name(ca) + ", beta " + class_name(cb) + ", strides " +
                     std::to_string(lay.sx) + "/" + std::to_string(lay.sy) + "/" + std::to_string(lay.sz));
        const T alpha = alpha_of<T>(ca), beta = beta_of<T>(cb);
        auto x = operand<T>(lay.sx, ca != Class::zero, x_value<T>, unread<T>());
        auto y = operand<T>(lay.sy, cb != Class::zero, y_value<T>, unread<T>());
        Strided<T> z(kLen + 2, lay.sz, marker<T>());
        for (int64_t k = 0; k < kLen; ++k) z[k] = unread<T>();  // z is never read
        const auto x_before = x.store, y_before = y.store;
        int32_t info = -1;
        kvl::axpbyv2_checked<T>(kLen, alpha, x.cview(), beta, y.cview(), z.view(), info);
        EXPECT_EQ(info, 0);
        expect_result(z, alpha, beta, marker<T>());
        for (std::size_t p = 0; p < x.store.size(); ++p) EXPECT_BITS(x.store[p], x_before[p]);
        for (std::size_t p = 0; p < y.store.size(); ++p) EXPECT_BITS(y.store[p], y_before[p]);
      }
    }
  }
}

// No fused multiply-add: with alpha = x = 1+eps, (1+eps)^2 rounds to 1+2eps before the sum,
// so the result is exactly 2eps (a fused product would keep eps^2). Both the cell
// (other, one) and the general cell (beta 2, y -1/2), in every form.
template <class T>
void check_separately_rounded(double eps) {
  const T a = make<T>(1 + eps), want = make<T>(2 * eps);
  struct Cell {
    T beta, y;
  };
  for (const Cell& c : {Cell{make<T>(1), make<T>(-1)}, Cell{make<T>(2), make<T>(-0.5)}}) {
    T y = c.y, z = unread<T>();
    int32_t info = -1;
    kvl::axpbyv_checked<T>(1, a, {&a, 1}, c.beta, {&y, 1}, info);
    EXPECT_BITS(y, want);
    kvl::axpbyv2_checked<T>(1, a, {&a, 1}, c.beta, {&c.y, 1}, {&z, 1}, info);
    EXPECT_BITS(z, want);
    y = c.y;
    kvl::axpby_checked<T>(1, 1, a, {&a, 1, 1}, c.beta, {&y, 1, 1}, info);
    EXPECT_BITS(y, want);
  }
}
TEST(FrontArithmetic, NoFusedMultiplyAdd) {
  check_separately_rounded<double>(std::ldexp(1.0, -27));
  check_separately_rounded<float>(std::ldexp(1.0, -13));
  check_separately_rounded<std::complex<double>>(std::ldexp(1.0, -27));
  check_separately_rounded<std::complex<float>>(std::ldexp(1.0, -13));
  double y = -1;
  const double a = 1 + std::ldexp(1.0, -27);
  int32_t info = -1;
  kvi_daxpbyv(1, a, {&a, 1}, 1.0, {&y, 1}, info);
  EXPECT_EQ(y, std::ldexp(1.0, -26));
}

TEST(FrontArithmetic, IntegerWrapAndComplexInfinity) {
  std::vector<int32_t> x{1073741824, -1073741825}, y(2, unread<int32_t>());
  int32_t info = -1;
  kvi_maxpbyv(2, 2, {x.data(), 2}, 0, {y.data(), 2}, info);
  EXPECT_EQ(y, (std::vector<int32_t>{-2147483648, 2147483646}));

  using Z = std::complex<double>;
  const double inf = std::numeric_limits<double>::infinity();
  const Z alpha{inf, inf}, xz{1, 0};
  Z yz{5, 5};
  kvi_zaxpbyv(1, alpha, {&xz, 1}, Z{0, 0}, {&yz, 1}, info);
  EXPECT_TRUE(std::isnan(yz.real()) && std::isnan(yz.imag()));
}

using FrontErrors = ErrorQuiet;

// A failing check leaves one record under "kvl_geaxpby" with its code and integers, and no
// array changed.
TEST_F(FrontErrors, RecordsTable) {
  enum Form { block, vector, two_input };
  struct Case {
    const char* what;
    Form form;
    int32_t m, n;
    int64_t len_x, len_y, len_z;  // rows for the block form
    int32_t code;
    std::vector<int64_t> ints;    // the integers the check sets
  };
  const Case cases[] = {
      {"block: m -1", block, -1, 1, 2, 2, 0, 10, {1, -1}},
      {"block: n -2", block, 0, -2, 2, 2, 0, 10, {2, -2}},
      {"block: n 0, x short", block, 3, 0, 2, 3, 0, 36, {4, 2, 3}},
      {"block: y short", block, 3, 2, 3, 1, 0, 36, {6, 1, 3}},
      {"block: y without rows", block, 1, 1, 1, 0, 0, 36, {6, 0, 1}},
      {"vector: m -3", vector, -3, 0, 5, 5, 0, 10, {1, -3}},
      {"vector: x short", vector, 6, 0, 5, 6, 0, 36, {3, 5, 6}},
      {"vector: y short", vector, 6, 0, 6, 2, 0, 36, {5, 2, 6}},
      {"two-input: m -1", two_input, -1, 0, 4, 4, 4, 10, {1, -1}},
      {"two-input: x short", two_input, 4, 0, 3, 4, 4, 36, {3, 3, 4}},
      {"two-input: y short", two_input, 4, 0, 4, 3, 4, 36, {5, 3, 4}},
      {"two-input: z short", two_input, 4, 0, 4, 4, 3, 36, {6, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> x(12, 1.0), y(12, 2.0), z(12, 3.0);
    int32_t info = 0;
    switch (c.form) {
      case block:
        kvi_daxpby(c.m, c.n, 2.0, {x.data(), c.len_x, 2, c.len_x}, 3.0, {y.data(), c.len_y, 2, c.len_y}, info);
        break;
      case vector:
        kvi_daxpbyv(c.m, 2.0, {x.data(), c.len_x}, 3.0, {y.data(), c.len_y}, info);
        break;
      case two_input:
        kvi_daxpbyv2(c.m, 2.0, {x.data(), c.len_x}, 3.0, {y.data(), c.len_y}, {z.data(), c.len_z}, info);
        break;
    }
    EXPECT_EQ(info, c.code);
    ASSERT_EQ(kvl_get_numerr(), 1);
    int32_t code = 0;
    kvl::RoutineName name;
    std::array<int64_t, 5> ints{};
    kvl::ErrorText text;
    kvl_errpop(code, name, ints, text);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(name.full(), "kvl_geaxpby         ");
    EXPECT_EQ(std::vector<int64_t>(ints.begin(), ints.begin() + c.ints.size()), c.ints);
    EXPECT_EQ(text.trimmed(), "");
    EXPECT_EQ(y, std::vector<double>(12, 2.0));
    EXPECT_EQ(z, std::vector<double>(12, 3.0));
    EXPECT_EQ(current_action(), kvl_act_ret_);
  }
}

// An error pending on entry: 4001 before any check, no new record, nothing computed.
TEST_F(FrontErrors, PendingErrorGives4001) {
  kvl_errpush(30, "older");
  std::vector<double> x{1, 2}, y{3, 4}, z{5, 6};
  int32_t info = 0;
  kvi_daxpbyv(-1, 2.0, {x.data(), 2}, 1.0, {y.data(), 2}, info);
  EXPECT_EQ(info, 4001);
  kvi_daxpbyv2(2, 2.0, {x.data(), 2}, 1.0, {y.data(), 2}, {z.data(), 2}, info);
  EXPECT_EQ(info, 4001);
  kvi_daxpby(2, 1, 2.0, {x.data(), 2, 1}, 1.0, {y.data(), 2, 1}, info);
  EXPECT_EQ(info, 4001);
  EXPECT_EQ(y, (std::vector<double>{3, 4}));
  EXPECT_EQ(z, (std::vector<double>{5, 6}));
  EXPECT_EQ(kvl_get_numerr(), 1);
  EXPECT_EQ(current_action(), kvl_act_ret_);
}

// m 0 reads and writes nothing, even where the arrays do not exist; with action "print" a
// failure prints the record and the action stays as it was.
TEST_F(FrontErrors, EmptyCallsAndPrintAction) {
  int32_t info = -1;
  kvi_zaxpby(0, 4, {1, 1}, kvl::MatView<const std::complex<double>>{}, {2, 0}, {}, info);
  EXPECT_EQ(info, 0);
  kvi_daxpbyv(0, 2.0, {}, 3.0, {}, info);
  EXPECT_EQ(info, 0);
  kvi_eaxpbyv2(0, 2, {}, 3, {}, {}, info);
  EXPECT_EQ(info, 0);
  kvi_daxpby(2, 0, 2.0, {nullptr, 2, 0, 2}, 3.0, {nullptr, 2, 0, 2}, info);  // n 0: no columns touched
  EXPECT_EQ(info, 0);

  kvl_set_erraction(kvl_act_print_);
  std::vector<double> x(5), y(6);
  EXPECT_EQ(stderr_of([&] { kvi_daxpbyv(6, 2.0, {x.data(), 5}, 3.0, {y.data(), 6}, info); }),
            rendered(36, "kvl_geaxpby", {3, 5, 6, 0, 0}));
  EXPECT_EQ(info, 36);
  EXPECT_EQ(kvl_get_numerr(), 0);
  EXPECT_EQ(current_action(), kvl_act_print_);
}

// Under the initial action a failure prints the record and stops the process.
void short_x_under_initial_action() {
  kvl_set_erraction(kvl_act_abort_);
  std::vector<double> x(5), y(6);
  int32_t info = 0;
  kvi_daxpbyv(6, 2.0, {x.data(), 5}, 3.0, {y.data(), 6}, info);
  std::fputs("returned from the call\n", stderr);
  std::exit(0);
}
// An error pending on entry goes through the same handler: its record is printed, then the stop.
void pending_under_initial_action() {
  kvl_set_erraction(kvl_act_abort_);
  kvl_errpush(30, "older");
  double x = 1, y = 2;
  int32_t info = 0;
  kvi_daxpbyv(1, 2.0, {&x, 1}, 3.0, {&y, 1}, info);
  std::fputs("returned from the call\n", stderr);
  std::exit(0);
}
TEST(FrontErrorsDeathTest, StopsUnderTheInitialAction) {
  EXPECT_EXIT(short_x_under_initial_action(), ::testing::ExitedWithCode(1),
              "KORVEL Error \\(36\\) in subroutine: kvl_geaxpby");
  EXPECT_EXIT(pending_under_initial_action(), ::testing::ExitedWithCode(1),
              "KORVEL Error \\(30\\) in subroutine: older");
}

}  // namespace

// Fused vector updates: the sixteen zero patterns over the six element types with unread
// operands poisoned, the three-update kernel and its notice, and the reports printed at once.
#include <cmath>
#include <limits>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/serial/kvl_upd.hpp"
#include "tests/base/serial/kernels/kernel_test_util.hpp"
#include "tests/support/kvl_test_error.hpp"

using namespace kt;

namespace {

constexpr const char* kNotice = " XYZW assumes  a,b,c,d,e,f are all nonzero\n";

template <class T>
struct FusedUpdates : kvl_test::ErrorStateTest {};
TYPED_TEST_SUITE(FusedUpdates, ElementTypes);

TYPED_TEST(FusedUpdates, ZeroPatterns) {
  using T = TypeParam;
  const int32_t m = 3;
  for (int bits = 0; bits < 16; ++bits) {
    const bool a = bits & 8, b = bits & 4, g = bits & 2, d = bits & 1;
    SCOPED_TRACE("alpha beta gamma delta nonzero: " + std::to_string(a) + std::to_string(b) + std::to_string(g) +
                 std::to_string(d));
    const T alpha = a ? val<T>(2, 1) : T{}, beta = b ? val<T>(-3) : T{}, delta = d ? val<T>(1, 2) : T{};
    // Without a new y, gamma must not reach z: a NaN there would show.
    T gamma = g ? val<T>(3, -1) : T{};
    if (g && !a && !b && !is_int_v<T>) gamma = poison<T>();

    std::vector<T> x(m + 1), y(m + 1), z(m + 1);
    for (int i = 0; i < m; ++i) {
      x[i] = a ? val<T>(i + 1, 2 - i - 4) : poison<T>();
      y[i] = b ? val<T>(2 * i + 1, i + 1) : poison<T>();
      z[i] = d ? val<T>(i - 5, 3) : poison<T>();
    }
    x[m] = y[m] = z[m] = val<T>(42);
    std::vector<T> wy = y, wz = z;
    for (int i = 0; i < m; ++i) {
      wy[i] = a && b ? alpha * x[i] + beta * y[i] : a ? alpha * x[i] : b ? beta * y[i] : T{};
      if (a || b) {
        wz[i] = g && d ? gamma * wy[i] + delta * z[i] : g ? gamma * wy[i] : d ? delta * z[i] : T{};
      } else {
        wz[i] = d ? delta * z[i] : T{};
      }
    }
    int32_t info = -1;
    kvl::upd_xyz<T>(m, alpha, beta, gamma, delta, cview(x), view(y), view(z), info);
    EXPECT_EQ(info, 0);
    EXPECT_TRUE(all_same(y, wy)) << "y";
    EXPECT_TRUE(all_same(z, wz)) << "z";
  }
}

TYPED_TEST(FusedUpdates, ThreeUpdatesInSteps) {
  using T = TypeParam;
  const T a = val<T>(2, 1), b = val<T>(-1), c = val<T>(3), d = val<T>(1, -1), e = val<T>(-2), f = val<T>(5, 2);
  std::vector<T> x = vals<T>({1, 2, 9}), y = vals<T>({3, -4, 9}), z = vals<T>({-5, 6, 9}), w = vals<T>({7, 8, 9});
  std::vector<T> wy = y, wz = z, ww = w;
  for (int i = 0; i < 2; ++i) {
    wy[i] = a * x[i] + b * y[i];
    wz[i] = c * wy[i] + d * z[i];
    ww[i] = e * wz[i] + f * w[i];
  }
  int32_t info = -1;
  ::testing::internal::CaptureStderr();
  kvl::xyzw<T>(2, a, b, c, d, e, f, cview(x), view(y), view(z), view(w), info);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(all_same(y, wy));
  EXPECT_TRUE(all_same(z, wz));
  EXPECT_TRUE(all_same(w, ww));
}

// A zero coefficient gives the notice on standard error itself (not the settable error unit),
// info 0 and no change, also for m = 0; with all six nonzero and m = 0 nothing is written.
TYPED_TEST(FusedUpdates, ThreeUpdateNotice) {
  using T = TypeParam;
  const T one = val<T>(1);
  for (int zero_at = 0; zero_at <= 6; ++zero_at) {
    for (int32_t m : {0, 2}) {
      T co[6] = {one, one, one, one, one, one};
      if (zero_at < 6) co[zero_at] = T{};
      std::vector<T> x = vals<T>({1, 2}), y = x, z = x, w = x;
      int32_t info = -1;
      const int32_t saved_unit = kvl_err_unit;
      kvl_err_unit = 6;
      ::testing::internal::CaptureStderr();
      kvl::xyzw<T>(m, co[0], co[1], co[2], co[3], co[4], co[5], cview(x), view(y), view(z), view(w), info);
      const std::string err = ::testing::internal::GetCapturedStderr();
      kvl_err_unit = saved_unit;
      EXPECT_EQ(info, 0);
      if (zero_at < 6) {
        EXPECT_EQ(err, kNotice) << "zero at " << zero_at << ", m " << m;
        EXPECT_TRUE(all_same(w, x));
        EXPECT_TRUE(all_same(y, x));
      } else if (m == 0) {
        EXPECT_EQ(err, "");
      }
    }
  }
}

TEST(FusedUpdateValues, ZeroTestAndExactness) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> x = {nan}, y = {2}, z = {nan};
  int32_t info = -1;
  // A negative zero coefficient is zero: x and z are not read.
  kvi_d_upd_xyz(1, -0.0, 3.0, 1.0, -0.0, cview(x), view(y), view(z), info);
  EXPECT_EQ(y[0], 6.0);
  EXPECT_EQ(z[0], 6.0);
  // A NaN coefficient is nonzero and enters its product.
  y = {2};
  z = {1};
  kvi_d_upd_xyz(1, 0.0, nan, 0.0, 1.0, cview(x), view(y), view(z), info);
  EXPECT_TRUE(std::isnan(y[0]));
  EXPECT_EQ(z[0], 1.0);
  // A complex coefficient with only an imaginary part is nonzero.
  using Z = std::complex<double>;
  std::vector<Z> cx = {{1, 2}}, cy = {{nan, nan}}, cz = {{nan, nan}};
  kvi_z_upd_xyz(1, Z(0, 1), Z(0, 0), Z(0, 0), Z(0, 0), cview(cx), view(cy), view(cz), info);
  EXPECT_TRUE(all_same(cy, std::vector<Z>{{-2, 1}}));
  EXPECT_TRUE(all_same(cz, std::vector<Z>{{0, 0}}));
  // No fused multiply-add: alpha = x = 1 + 2^-27, y = -1 gives exactly 2^-26.
  const double t = 1 + std::ldexp(1.0, -27);
  x = {t};
  y = {-1};
  z = {0};
  kvi_d_upd_xyz(1, t, 1.0, 0.0, 0.0, cview(x), view(y), view(z), info);
  EXPECT_EQ(y[0], std::ldexp(1.0, -26));
  // Integers wrap.
  std::vector<int32_t> ix = {1073741824}, iy = {0}, iz = {0};
  kvi_m_upd_xyz(1, 2, 0, 1, 0, cview(ix), view(iy), view(iz), info);
  EXPECT_EQ(iy[0], std::numeric_limits<int32_t>::min());
  EXPECT_EQ(iz[0], std::numeric_limits<int32_t>::min());
}

// Size and count errors: reported at once (the stack is printed and emptied, whatever the
// action) with the record's integers, returned in info, with no array changed.
TYPED_TEST(FusedUpdates, ErrorsPrintedAtOnce) {
  using T = TypeParam;
  struct Case {
    bool three;
    int32_t m;
    int lens[4];
    bool zero_coef;
    int32_t code;
    std::array<int64_t, 5> ints;
  };
  const Case cases[] = {
      {false, -1, {3, 3, 3, 0}, false, 10, {1, -1, 0, 0, 0}},
      {false, 0, {0, 1, 1, 0}, false, 50, {6, 0, 1, 0, 0}},
      {false, 3, {3, 2, 0, 0}, false, 50, {7, 2, 1, 0, 3}},  // z is not looked at
      {false, 3, {3, 3, 2, 0}, false, 50, {8, 2, 1, 0, 3}},
      {false, 0, {1, 1, 1, 0}, false, 0, {}},
      {true, -1, {3, 3, 3, 3}, false, 10, {1, -1, 0, 0, 0}},
      {true, 0, {0, 1, 1, 1}, false, 50, {8, 0, 1, 0, 0}},
      {true, 2, {2, 1, 2, 2}, false, 50, {9, 1, 1, 0, 2}},
      {true, 2, {2, 2, 1, 2}, true, 50, {10, 1, 1, 0, 2}},  // no notice either
      {true, 2, {2, 2, 2, 1}, false, 50, {11, 1, 1, 0, 2}},
  };
  const std::string letter(1, kvl::type_traits<T>::letter);
  for (const Case& c : cases) {
    const std::string name = letter + (c.three ? "_xyzw" : "_upd_xyz");
    SCOPED_TRACE(name + " m " + std::to_string(c.m) + " code " + std::to_string(c.code));
    std::vector<T> x(c.lens[0], val<T>(1)), y(c.lens[1], val<T>(2)), z(c.lens[2], val<T>(3)), w(c.lens[3], val<T>(4));
    const std::vector<T> y0 = y, z0 = z, w0 = w;
    const T one = val<T>(1), cz = c.zero_coef ? T{} : one;
    int32_t info = -1;
    ::testing::internal::CaptureStderr();
    if (c.three) {
      kvl::xyzw<T>(c.m, one, one, cz, one, one, one, cview(x), view(y), view(z), view(w), info);
    } else {
      kvl::upd_xyz<T>(c.m, one, one, one, one, cview(x), view(y), view(z), info);
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(info, c.code);
    EXPECT_EQ(kvl_get_errstatus(), 0);
    EXPECT_EQ(kvl_get_numerr(), 0);
    EXPECT_TRUE(all_same(y, y0) && all_same(z, z0) && all_same(w, w0));
    if (c.code == 0) {
      EXPECT_EQ(err, "");
      continue;
    }
    ::testing::internal::CaptureStderr();
    kvl_errmsg(kvl_err_unit, c.code, name, c.ints, "");
    EXPECT_EQ(err, ::testing::internal::GetCapturedStderr());
    EXPECT_NE(err.find("KORVEL Error (" + std::to_string(c.code) + ") in subroutine: " + name + "\n"),
              std::string::npos);
  }
}

}  // namespace

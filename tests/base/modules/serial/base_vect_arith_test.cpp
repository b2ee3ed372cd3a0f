// Element-wise arithmetic of the value classes s d c z: case tables, the routing of the vector
// forms through the result's array forms, the clipping of the array forms, and the kernel
// codes passed on.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "korvel/base/modules/kvl_error.hpp"
#include "tests/base/modules/serial/base_vect_test_support.hpp"

namespace {

using namespace bv_test;
using kvl_test::pop_error_records;

template <class T>
using R = typename kvl::type_traits<T>::real_type;

// The lengths are compared first, so the loop cannot read past want, and it stops at the first
// mismatch. On failure the message lists the values found, not the place of the mismatch. same is
// used instead of == because some expected values are NaN.
template <class T>
::testing::AssertionResult same_entries(const std::vector<T>& got, const std::vector<double>& want) {
  bool ok = got.size() == want.size();
  for (std::size_t k = 0; ok && k < got.size(); ++k) ok = same(got[k], val<T>(want[k]));
  if (ok) return ::testing::AssertionSuccess();
  auto f = ::testing::AssertionFailure() << "got";
  for (const auto& g : got) f << ' ' << g;
  return f;
}

template <class T>
struct ArithTest : BaseVectTest {};
TYPED_TEST_SUITE(ArithTest, ValueTypes);

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TYPED_TEST(ArithTest, MltA2CaseTable) {
  using T = TypeParam;
  // x = (2, 3, 9, 9, 9), y = (3, 4, 9), z of 4 entries: 3 entries are updated.
  const auto x = vals<T>({2, 3, 9, 9, 9}), y = vals<T>({3, 4, 9});
  struct Case {
    double alpha, beta;
    std::vector<double> z0, want;
    int set_hosts;
  };
  // The products are 2*3 = 6, 3*4 = 12 and 9*9 = 81, so alpha 2 with beta 2 gives 12+2 = 14, 24+2
  // = 26 and 162+2 = 164. The fourth entry of z is 7 throughout, because y ends after three. NaN
  // in z0 with beta 0 would reach the result if the old z were read.
  const std::vector<Case> cases = {
      {0, 1, {inf, nan, 1, 7}, {inf, nan, 1, 7}, 0},  // untouched, no set_host
      {0, 0, {inf, 1, 1, 7}, {nan, 0, 0, 7}, 1},     // 0*z: inf becomes NaN
      {0, 2, {-3, 1, 1, 7}, {-6, 2, 2, 7}, 1},
      {1, 0, {nan, nan, 1, 7}, {6, 12, 81, 7}, 1},   // z not read
      {1, 1, {1, 1, 1, 7}, {7, 13, 82, 7}, 1},
      {1, 2, {1, 1, 1, 7}, {8, 14, 83, 7}, 1},
      {-1, 0, {nan, nan, 1, 7}, {-6, -12, -81, 7}, 1},
      {-1, 1, {1, 1, 1, 7}, {-5, -11, -80, 7}, 1},
      {-1, 2, {1, 1, 1, 7}, {-4, -10, -79, 7}, 1},
      {2, 0, {nan, nan, 1, 7}, {12, 24, 162, 7}, 1},
      {2, 1, {1, 1, 1, 7}, {13, 25, 163, 7}, 1},
      {2, 2, {1, 1, 1, 7}, {14, 26, 164, 7}, 1},
      {nan, 0, {1, 1, 1, 7}, {nan, nan, nan, 7}, 1},  // a NaN coefficient takes the general case
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "alpha " << c.alpha << " beta " << c.beta);
    counting_vect<T> z;
    z.dev = false;
    // The lambda is called on the spot so that z0 can be const while still being filled in a loop
    // that converts the doubles to T.
    const auto z0 = [&] {
      std::vector<T> r;
      for (double d : c.z0) r.push_back(val<T>(d));
      return r;
    }();
    z.bld_x(view(z0));
    int32_t info = -1;
    z.mlt_a_2(val<T>(c.alpha), view(x), view(y), val<T>(c.beta), info);
    EXPECT_EQ(info, 0);
    EXPECT_TRUE(same_entries(entries(z), c.want));
    // The first case expects 0, so neither bld_x above nor a call that changes nothing may add to
    // this count.
    EXPECT_EQ(z.set_hosts, c.set_hosts);
  }
}

TYPED_TEST(ArithTest, ProductsAndSumsAreRoundedSeparately) {
  using T = TypeParam;
  // For double k is 27 and for float 13. The square of 1 + 2^-k is 1 + 2^(1-k) + 2^(-2k), and the
  // last term is less than half of the last bit, so rounding the product drops it.
  const int k = std::numeric_limits<R<T>>::digits / 2 + 1;
  const R<T> h = std::ldexp(R<T>(1), -k), e = R<T>(1) + h;
  // z + y*x with y = x = 1 + 2^-k: the square's last bit is lost before the sum.
  auto z = built<T>({-1});
  const std::vector<T> x = {T(e)}, y = {T(e)};
  int32_t info = -1;
  z.mlt_a_2(val<T>(1), view(x), view(y), val<T>(1), info);
  // Adding -1 to the rounded square leaves exactly 2^(1-k). A fused multiply-add would keep the
  // extra 2^(-2k) and fail here, so the kernel must not be built so that it contracts the two
  // operations.
  EXPECT_EQ(z.get_entry(1), T(std::ldexp(R<T>(1), 1 - k)));
}

TYPED_TEST(ArithTest, CheckedDivisionStopsCheckedReciprocalGoesOn) {
  using T = TypeParam;
  const auto two = vals<T>({2, 2, 2}), y = vals<T>({2, 0, 4});
  int32_t info = -1;
  auto z = built<T>({9, 9, 9});
  z.div_a2_check(view(two), view(y), info, true);
  EXPECT_EQ(info, 1);
  // The entry before the zero divisor is already written as 2/2 = 1, and those from the zero on
  // keep their 9. A caller that sees info 1 therefore has a partly updated z.
  EXPECT_TRUE(same_entries(entries(z), {1, 9, 9}));
  // The same call without the check runs to the end, giving 2/4 = 0.5 in entry 3. It also has to
  // set info back to 0, as the 1 from the call before is still in it.
  z.div_a2_check(view(two), view(y), info, false);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(z.get_entry(1), val<T>(1));
  EXPECT_EQ(z.get_entry(3), val<T>(0.5));
  EXPECT_FALSE(same(z.get_entry(2), val<T>(9)));  // divided by zero: infinite

  auto w = built<T>({9, 9, 9});
  w.inv_a2_check(view(y), info, true);
  EXPECT_EQ(info, 1);
  // Unlike the division, the reciprocal stores 0 for the zero divisor and carries on, so 1/4 =
  // 0.25 is still written, and info 1 reports that a zero was met.
  EXPECT_TRUE(same_entries(entries(w), {0.5, 0, 0.25}));
  w.inv_a2_check(view(y), info, false);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(w.get_entry(3), val<T>(0.25));
  // A zero divisor is reported through info alone. No error record is left behind, so callers must
  // look at info.
  EXPECT_EQ(pop_error_records().size(), 0u);
}

TYPED_TEST(ArithTest, ComparisonAbsoluteValuesAndShift) {
  using T = TypeParam;
  int32_t info = -1;
  auto z = built<T>({9, 9, 9, 9});
  const auto x = vals<T>({-3, 1, 2, nan});
  z.acmp_a2(view(x), R<T>(2), info);
  EXPECT_EQ(info, 0);
  // An entry becomes 1 where the modulus is at least the bound: 3 and 2 pass, with equality
  // counting, and 1 does not. A comparison with NaN is false, which gives 0.
  EXPECT_TRUE(same_entries(entries(z), {1, 0, 1, 0}));

  auto a = built<T>({-1, -2});
  auto b = built<T>({5, 6, -7, -8});
  a.absval2(b);
  // The first two entries come from a, and the rest of b is replaced by its own absolute values,
  // so -7 and -8 turn into 7 and 8.
  EXPECT_TRUE(same_entries(entries(b), {1, 2, 7, 8}));
  EXPECT_TRUE(same_entries(entries(a), {-1, -2}));

  auto c = built<T>({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  const auto four = vals<T>({1, 2, 3, 4});
  // The target had ten entries and ends with four, the length of the source. addconst_a2 thus
  // sizes its target to the input, and it also gives values to a vector that had none, unlike the
  // array forms tested further down.
  c.addconst_a2(view(four), R<T>(0.5), info);
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(same_entries(entries(c), {1.5, 2.5, 3.5, 4.5}));
  kvl::base_vect<T> absent;
  absent.addconst_a2(view(four), R<T>(1), info);
  EXPECT_TRUE(same_entries(entries(absent), {2, 3, 4, 5}));

  auto s = built<T>({inf, 2});
  s.scal(val<T>(0));
  EXPECT_TRUE(same_entries(entries(s), {nan, 0}));
}

TYPED_TEST(ArithTest, ArrayFormsStopAtTheTarget) {
  using T = TypeParam;
  const auto x = vals<T>({1, 2, 4, 8}), y = vals<T>({1, 1, 2, 0});
  int32_t info = -1;
  auto z = built<T>({0, 0});
  z.div_a2(view(x), view(y), info);
  // The target has two entries, so just 1/1 and 2/1 are formed from inputs of four. The target's
  // length is not changed to fit them.
  EXPECT_TRUE(same_entries(entries(z), {1, 2}));
  z.div_a2_check(view(x), view(y), info, true);
  EXPECT_EQ(info, 0);  // the zero divisor lies beyond the target
  z.inv_a2(view(x), info);
  EXPECT_TRUE(same_entries(entries(z), {1, 0.5}));
  // Only the first two divisors are used, both 1. The zero in fourth place lies outside the target
  // and so does not set info.
  z.inv_a2_check(view(y), info, true);
  EXPECT_EQ(info, 0);
  z.acmp_a2(view(x), R<T>(3), info);
  EXPECT_TRUE(same_entries(entries(z), {0, 0}));
  z.mlt_a(view(x), info);
  // On a vector without values these forms do nothing and report success. They must not allocate,
  // or an absent vector would turn into one with entries.
  kvl::base_vect<T> none;
  none.div_a2(view(x), view(y), info);
  none.inv_a2_check(view(y), info, true);
  none.acmp_a2(view(x), R<T>(0), info);
  none.mlt_a_2(val<T>(2), view(x), view(y), val<T>(3), info);
  EXPECT_FALSE(none.v.allocated());
  EXPECT_EQ(info, 0);
}

// A storage class that records which of its array forms ran.
template <class T>
struct recording : kvl::base_vect<T> {
  // Names the latest array form that ran. It starts empty, so a vector form that reached none of
  // them would be seen as an empty name.
  std::string last;
  // The overrides that do no arithmetic still have to set info to 0, because the caller checks it
  // after the call.
  void axpby_a(int32_t, T, kvl::StridedView<const T>, T, int32_t& info) override { last = "axpby_a", info = 0; }
  void axpby_a2(int32_t, T, kvl::StridedView<const T>, T, kvl::StridedView<const T>, int32_t& info) override {
    last = "axpby_a2", info = 0;
  }
  void mlt_a(kvl::StridedView<const T>, int32_t& info) override { last = "mlt_a", info = 0; }
  // This override does call the base, since the next step is of interest too. last is first
  // "mlt_av", the base then reaches mlt_a_2, which overwrites it, and putting the prefix in front
  // gives "mlt_av>mlt_a_2". If the base reached no recorded form, the result would be
  // "mlt_av>mlt_av".
  void mlt_av(T a, kvl::StridedView<const T> x, kvl::base_vect<T>& y, T b, int32_t& info) override {
    last = "mlt_av";
    kvl::base_vect<T>::mlt_av(a, x, y, b, info);
    last = "mlt_av>" + last;
  }
  void mlt_a_2(T, kvl::StridedView<const T>, kvl::StridedView<const T>, T, int32_t& info) override {
    last = "mlt_a_2", info = 0;
  }
  void div_a2(kvl::StridedView<const T>, kvl::StridedView<const T>, int32_t& info) override {
    last = "div_a2", info = 0;
  }
  void div_a2_check(kvl::StridedView<const T>, kvl::StridedView<const T>, int32_t& info, bool) override {
    last = "div_a2_check", info = 0;
  }
  void inv_a2(kvl::StridedView<const T>, int32_t& info) override { last = "inv_a2", info = 0; }
  void inv_a2_check(kvl::StridedView<const T>, int32_t& info, bool) override { last = "inv_a2_check", info = 0; }
  void acmp_a2(kvl::StridedView<const T>, R<T>, int32_t& info) override { last = "acmp_a2", info = 0; }
  void addconst_a2(kvl::StridedView<const T>, R<T>, int32_t& info) override { last = "addconst_a2", info = 0; }
};

TYPED_TEST(ArithTest, VectorFormsRunTheResultsArrayForm) {
  using T = TypeParam;
  auto x = built<T>({1, 2});
  auto y = built<T>({3, 4});
  const auto a = vals<T>({5, 6});
  const T one = val<T>(1);
  struct Case {
    const char* want;
    std::function<void(recording<T>&, int32_t&)> call;
  };
  // div_v and div_v2 share div_a2, so the division with one operand also goes through the form
  // with two arrays, and the checked pair does the same. A storage class that overrides div_a2 and
  // div_a2_check therefore covers all four.
  const std::vector<Case> cases = {
      {"axpby_a", [&](auto& r, int32_t& i) { r.axpby_v(2, one, x, one, i); }},
      {"axpby_a2", [&](auto& r, int32_t& i) { r.axpby_v2(2, one, x, one, y, i); }},
      {"mlt_a", [&](auto& r, int32_t& i) { r.mlt_v(x, i); }},
      {"mlt_a_2", [&](auto& r, int32_t& i) { r.mlt_v_2(one, x, y, one, i); }},
      {"mlt_av>mlt_a_2", [&](auto& r, int32_t& i) { r.mlt_va(one, x, view(a), one, i); }},
      {"div_a2", [&](auto& r, int32_t& i) { r.div_v2(x, y, i); }},
      {"div_a2", [&](auto& r, int32_t& i) { r.div_v(y, i); }},
      {"div_a2_check", [&](auto& r, int32_t& i) { r.div_v_check(y, i, true); }},
      {"div_a2_check", [&](auto& r, int32_t& i) { r.div_v2_check(x, y, i, false); }},
      {"inv_a2", [&](auto& r, int32_t& i) { r.inv_v(x, i); }},
      {"inv_a2_check", [&](auto& r, int32_t& i) { r.inv_v_check(x, i, true); }},
      {"acmp_a2", [&](auto& r, int32_t& i) { r.acmp_v2(x, R<T>(1), i); }},
      {"addconst_a2", [&](auto& r, int32_t& i) { r.addconst_v2(x, R<T>(1), i); }},
  };
  for (const auto& c : cases) {
    // A new object for each case keeps the name left by one call from passing for the next.
    recording<T> r;
    build(r, {0, 0});
    int32_t info = -1;
    c.call(r, info);
    EXPECT_EQ(r.last, c.want);
    EXPECT_EQ(info, 0);
  }
  // absval2 copies through the target's axpby_v.
  recording<T> r;
  build(r, {0, 0});
  x.absval2(r);
  EXPECT_EQ(r.last, "axpby_a");
}

TYPED_TEST(ArithTest, FusedUpdateSynchronisesOnlyOperandsItReads) {
  using T = TypeParam;
  counting_vect<T> x, y, z;
  build(x, {1, 2});
  build(y, {3, 4});
  build(z, {5, 6});
  int32_t info = -1;
  // The first coefficient is 0, so x is not read and must not be synchronised. The results are 3+5
  // = 8 and 4+6 = 10. Both y and z are written by the one call, which is why each is marked as
  // changed on the host.
  z.upd_xyz(2, val<T>(0), val<T>(1), val<T>(1), val<T>(1), x, y, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(x.syncs, 0);
  EXPECT_EQ(y.syncs, 1);
  EXPECT_EQ(z.syncs, 1);
  EXPECT_EQ(y.set_hosts, 1);
  EXPECT_EQ(z.set_hosts, 1);
  EXPECT_TRUE(same_entries(entries(z), {8, 10}));

  counting_vect<T> w;
  build(w, {1, 1});
  // The counts run on from the call above. The second and fourth coefficients are 0, so the old
  // values of y and z are not needed and their counts stay at 1. x is read for the first time, and
  // w has a nonzero coefficient, so both reach 1.
  w.xyzw(2, val<T>(1), val<T>(0), val<T>(1), val<T>(0), val<T>(1), val<T>(1), x, y, z, info);
  EXPECT_EQ(x.syncs, 1);
  EXPECT_EQ(y.syncs, 1);
  EXPECT_EQ(z.syncs, 1);
  EXPECT_EQ(w.syncs, 1);
  EXPECT_EQ(w.set_hosts, 1);
}

TYPED_TEST(ArithTest, KernelCodesArePassedOn) {
  using T = TypeParam;
  auto x = built<T>({1, 2, 3});
  auto y = built<T>({1, 2, 3});
  const T one = val<T>(1);
  struct Case {
    int32_t m;
    bool pending;
    int32_t info;
  };
  // The vectors have 3 entries, so m = -1 and m = 5 are refused by the kernel. In the third case
  // the arguments are valid, but an error recorded elsewhere is still pending, and the call
  // reports that instead.
  for (const Case c : {Case{-1, false, 10}, Case{5, false, 36}, Case{2, true, 4001}}) {
    // The reset drops the records of the case before; a leftover one would make the next call
    // report a pending error instead of its own code.
    kvl_test::reset_error_state();
    if (c.pending) kvl_errpush(4000, "elsewhere");
    int32_t info = 0;
    y.axpby_v(c.m, one, x, one, info);
    EXPECT_EQ(info, c.info);
    const auto recs = pop_error_records();
    ASSERT_FALSE(recs.empty());
    if (!c.pending) {
      EXPECT_EQ(recs[0].name, "kvl_geaxpby");
    }
  }
  kvl_test::reset_error_state();
  auto shorter = built<T>({1});
  int32_t info = 0;
  // The fused update prints its error at once instead of leaving a record, so the test has to
  // capture stderr and look for the code in the text.
  std::string err = kvl_test::stderr_of([&] { y.upd_xyz(-1, one, one, one, one, x, x, info); });
  EXPECT_EQ(info, 10);
  EXPECT_NE(err.find("KORVEL Error (10)"), std::string::npos) << err;
  err = kvl_test::stderr_of([&] { y.upd_xyz(2, one, one, one, one, shorter, x, info); });
  EXPECT_EQ(info, 50);
  EXPECT_NE(err.find("KORVEL Error (50)"), std::string::npos) << err;
  EXPECT_EQ(kvl_get_numerr(), 0);  // printed at once
}

// ---- Real classes: sign masks ----

template <class T>
struct RealArithTest : BaseVectTest {};
TYPED_TEST_SUITE(RealArithTest, RealTypes);

TYPED_TEST(RealArithTest, SignConstraintMask) {
  using T = TypeParam;
  struct Case {
    std::vector<double> codes, x, want;
    bool t;
  };
  // A 1 in the mask marks a value that breaks its code. Code 2 fails at 0 and holds at 1, codes 1
  // and -1 hold at 0, and -2 fails at 0 and holds at -3. NaN fails all four, while codes 5 and 0
  // accept what they are given. t is true only when the whole mask is 0.
  const std::vector<Case> cases = {
      {{2, 1, -1, -2, 5}, {0, 0, 0, 0, -9}, {1, 0, 0, 1, 0}, false},
      {{2, 1, -1, -2, 0}, {1, 0, -1, -3, nan}, {0, 0, 0, 0, 0}, true},
      {{2, 1, -1, -2}, {nan, nan, nan, nan}, {1, 1, 1, 1}, false},
  };
  for (const auto& c : cases) {
    kvl::base_vect<T> m;
    m.bld_mn(static_cast<int32_t>(c.x.size()));
    const std::vector<T> codes(c.codes.begin(), c.codes.end()), x(c.x.begin(), c.x.end());
    // t starts as the opposite of the expected value, so a call that forgets to set it fails.
    bool t = !c.t;
    int32_t info = -1;
    m.mask_a(view(codes), view(x), t, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(t, c.t);
    EXPECT_TRUE(same_entries(entries(m), c.want));
  }
  // The vector form takes the tested values first and the codes second.
  auto tested = built<T>({0, 3});
  auto codes = built<T>({1, -2});
  auto m = built<T>({9, 9});
  bool t = true;
  int32_t info = -1;
  m.mask_v(tested, codes, t, info);
  // 0 satisfies code 1, and 3 breaks code -2. With the operands read the other way round, the
  // codes would be 0 and 3, so the test notices a swap.
  EXPECT_TRUE(same_entries(entries(m), {0, 1}));
  EXPECT_FALSE(t);
  // Shorter codes and target bound the loop.
  const std::vector<T> two_codes = {T(2), T(2)}, three = {T(-1), T(-1), T(-1)};
  // Two codes and a target of two entries limit the three values to two. Both are -1 and break
  // code 2.
  m.mask_a(view(two_codes), view(three), t, info);
  EXPECT_TRUE(same_entries(entries(m), {1, 1}));
}

// ---- Complex classes ----

template <class T>
struct ComplexArithTest : BaseVectTest {};
TYPED_TEST_SUITE(ComplexArithTest, ComplexTypes);

TYPED_TEST(ComplexArithTest, ScaledDivisionAndModuli) {
  using T = TypeParam;
  using Rt = R<T>;
  int32_t info = -1;
  // The value 1e200 does not fit in a float, so only the double class is tested. Squaring the
  // parts of the divisor would overflow, so the division has to scale first; the exact result is
  // 1/(1+i) = 0.5 - 0.5i.
  if constexpr (sizeof(Rt) == 8) {
    const std::vector<T> p = {T(1e200, 0)}, d = {T(1e200, 1e200)};
    kvl::base_vect<T> z;
    z.bld_mn(1);
    z.div_a2(view(p), view(d), info);
    EXPECT_EQ(z.get_entry(1), T(0.5, -0.5));
  }
  const std::vector<T> d = {T(0, 2), T(4, 0), T(0, 0)};
  kvl::base_vect<T> y;
  y.bld_mn(3);
  y.inv_a2_check(view(d), info, true);
  EXPECT_EQ(info, 1);
  // 1/(2i) is -0.5i and 1/4 is 0.25. The zero divisor leaves 0 and sets info to 1, as in the real
  // classes.
  EXPECT_EQ(entries(y), (std::vector<T>{T(0, -0.5), T(0.25, 0), T(0, 0)}));
  const std::vector<T> zeros = {T(1, 0), T(0, -0.0), T(2, 0)};
  // The second divisor has a negative zero as its imaginary part and must still count as zero.
  // Entry 1 is written before the stop, as 2i/1 = 2i.
  y.div_a2_check(view(d), view(zeros), info, true);
  EXPECT_EQ(info, 1);
  EXPECT_EQ(y.get_entry(1), T(0, 2));

  const std::vector<T> m = {T(3, 4), T(-6, 8)};
  kvl::base_vect<T> a;
  a.bld_x(view(m));
  a.absval1();
  EXPECT_EQ(entries(a), (std::vector<T>{T(5, 0), T(10, 0)}));
  a.acmp_a2(view(m), Rt(10), info);
  // The moduli are 5 and 10 against the bound 10, so only the second entry passes, by equality.
  EXPECT_EQ(entries(a), (std::vector<T>{T(0, 0), T(1, 0)}));
  const std::vector<T> im = {T(1, -0.0)};
  a.addconst_a2(view(im), Rt(2), info);
  EXPECT_EQ(a.get_entry(1).real(), Rt(3));
  // Adding the complex number 2+0i would turn -0 into +0. The sign bit survives only if the
  // constant is added to the real part alone.
  EXPECT_TRUE(std::signbit(a.get_entry(1).imag()));  // the imaginary part is left as it was
}

TYPED_TEST(ComplexArithTest, ConjugatedProductsUnderAliasing) {
  using T = TypeParam;
  const T xv(1, 2), yv(3, 4), one(1, 0), zero(0, 0);
  for (const auto& c : conj_alias_cases<T>()) {
    SCOPED_TRACE(c.what);
    kvl::base_vect<T> x, y, z;
    const std::vector<T> a = {xv}, b = {yv}, z0 = {zero};
    x.bld_x(view(a));
    y.bld_x(view(b));
    z.bld_x(view(z0));
    // The roles may fall on the same object, so the call and the checks go through o. Reading x, y
    // or z directly could look at an object that plays no part in the case.
    const conj_alias_operands<kvl::base_vect<T>> o(c.alias, z, x, y);
    int32_t info = -1;
    o.z->mlt_v_2(one, *o.x, *o.y, zero, info, c.cx, c.cy);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(o.z->get_entry(1), c.want);
    // The target holds the product, so its old value is checked only when it is a separate object.
    // A conjugate taken for the product must not stay behind in an operand.
    if (o.z != o.x) {
      EXPECT_EQ(o.x->get_entry(1), xv);
    }
    if (o.z != o.y) {
      EXPECT_EQ(o.y->get_entry(1), o.y == o.x ? xv : yv);
    }
  }
}

}  // namespace

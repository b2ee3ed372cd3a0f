// CSC products csmv and csmm of the 4-byte members, typed over s d c z: every letter and
// coefficient case bit for bit against the CSR passes on the same arrays with the roles
// exchanged (CSC "N" is the CSR "T" of the transpose, CSC "T" its "N", CSC "C" its "N" on the
// conjugated values), the summation order and the unit term pinned, the worked examples, the
// block forms against column-by-column products, the failures in order, and the matrices
// every builder gives (the bodies both formats share: compressed_product_support.hpp).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_csc_products.hpp"
#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csr_products.hpp"
#include "tests/base/modules/serial/compressed_product_support.hpp"
#include "tests/base/modules/serial/coo_kernel_test_support.hpp"
#include "tests/base/modules/serial/csc_kernel_test_support.hpp"
#include "tests/base/modules/serial/csr_kernel_test_support.hpp"
#include "tests/support/kvl_test_compressed.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using coo_kernel_test::action;
using coo_kernel_test::KernelTest;
using coo_kernel_test::named;
using coo_kernel_test::Narrow;
using coo_kernel_test::val;
using coo_kernel_test::vals;
using namespace csr_kernel_test;
using csc_kernel_test::columns;
using csc_kernel_test::transpose_of;

template <class V>
using csc = kvl::csc_sparse_mat<V, int32_t>;
template <class V>
using csr = kvl::csr_sparse_mat<V, int32_t>;
template <class V>
using real_of = typename kvl::type_traits<V>::real_type;

template <class V>
using procs = lines_test::product_procs<lines_test::cols, V>;

template <class V>
using CscProduct = KernelTest<V>;
TYPED_TEST_SUITE(CscProduct, Narrow);

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

const std::vector<std::optional<char>> letters = {std::nullopt, 'N', 'n', 'X', ' ', 'T', 't', 'C', 'c'};

// The CSR twin of a CSC letter on the transpose's arrays: "N" <-> "T"; "C" is the CSR "N"
// of the conjugated values (the caller conjugates).
char twin_letter(char op) { return op == 'T' || op == 'C' ? 'N' : 'T'; }

template <class V>
csr<V> conjugated(csr<V> r) {
  if constexpr (is_complex<V>)
    for (int64_t k = 0; k < r.val.size(); ++k) r.val[k] = std::conj(r.val[k]);
  return r;
}

using lines_test::shape;
const std::vector<shape> shapes = {{7, 5, 1}, {5, 7, 2}, {6, 6, 3}, {4, 1, 4}, {1, 4, 5}, {3, 0, 6}, {0, 3, 7}};

// A random nr x nc matrix (unit or not) on the arrays of the CSR r = A^T (its rows A's columns:
// random order, repeated rows), the product against r's pass with the roles exchanged.
template <class V>
struct OnTransposeArrays {
  csr<V> r, rc;
  csc<V> a;
  OnTransposeArrays(const shape& s, bool unit) {
    build(r, s.nc, s.nr, s.nr == 0 ? rows_t(s.nc) : random_rows(s.nc, s.nr, s.seed));
    transpose_of(a, r);
    a.set_unit(unit), r.set_unit(unit);
    rc = conjugated(r);
  }
  void product(std::optional<char> letter, V alpha, const std::vector<V>& x, V beta, std::vector<V>& y,
               int32_t& info) const {
    if (letter) {
      procs<V>::csmv(alpha, a, x, beta, y, info, *letter);
    } else {
      procs<V>::csmv(alpha, a, x, beta, y, info, std::nullopt);
    }
  }
  void want(char op, V alpha, const std::vector<V>& x, V beta, std::vector<V>& y) const {
    int32_t winfo = -1;
    (op == 'C' ? rc : r).csmv(alpha, x, beta, y, winfo, twin_letter(op));
    ASSERT_EQ(winfo, 0);
  }
};

TYPED_TEST(CscProduct, EveryLetterAndCoefficientIsTheCsrPassOnTheSameArrays) {
  lines_test::every_letter_and_coefficient<TypeParam, OnTransposeArrays<TypeParam>>(shapes, letters);
}

TYPED_TEST(CscProduct, WorkedExamples) {
  using V = TypeParam;
  csc<V> a;
  // (6, 0; 1, 0; 0, 3)
  columns(a, 3, 2, {{{1, 6}, {2, 1}}, {{3, 3}}});
  int32_t info = -1;
  std::vector<V> y = vals<V>({nan, nan, nan});
  a.csmv(val<V>(1), vals<V>({1, 2}), V(0), y, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(y, vals<V>({6, 1, 6}));
  std::vector<V> yt = vals<V>({nan, nan});
  a.csmv(val<V>(1), vals<V>({1, 1, 1}), V(0), yt, info, 'T');
  EXPECT_EQ(yt, vals<V>({7, 3}));
  // Through the virtual table, as the base class's vector form and the container reach it.
  const kvl::base_mat<V, int32_t>& base = a;
  yt = vals<V>({nan, nan});
  base.csmv(val<V>(1), vals<V>({1, 1, 1}), V(0), yt, info, 'T');
  EXPECT_EQ(yt, vals<V>({7, 3}));
  std::vector<V> yb = vals<V>({nan, nan, nan});
  base.csmm(val<V>(1), kvl::MatView<const V>(vals<V>({1, 2}).data(), 2, 1), V(0), kvl::MatView<V>(yb.data(), 3, 1),
            info);
  EXPECT_EQ(yb, vals<V>({6, 1, 6}));

  // alpha 0: beta 0 zeroes NaN, beta 1 keeps y and adds no unit term.
  a.set_unit();
  y = vals<V>({nan, nan, nan});
  a.csmv(V(0), vals<V>({1, 2}), V(0), y, info);
  EXPECT_EQ(y, vals<V>({0, 0, 0}));
  y = vals<V>({1, 2, 3});
  a.csmv(V(0), vals<V>({1, 2}), val<V>(1), y, info);
  EXPECT_EQ(y, vals<V>({1, 2, 3}));
  // Rectangular unit: 3 x 2 adds x(1:2), 2 x 3 ("T") adds x(1:2).
  y = vals<V>({nan, nan, nan});
  a.csmv(val<V>(1), vals<V>({1, 2}), V(0), y, info);
  EXPECT_EQ(y, vals<V>({6 + 1, 1 + 2, 6}));
  yt = vals<V>({nan, nan});
  a.csmv(val<V>(1), vals<V>({1, 1, 1}), V(0), yt, info, 'T');
  EXPECT_EQ(yt, vals<V>({7 + 1, 3 + 1}));
  if constexpr (is_complex<V>) {
    // beta 1 under alpha 0 is a full multiplication: (inf, 1) becomes (inf, NaN).
    std::vector<V> yi = vals<V>({{inf, 1}, 0, 0});
    a.csmv(V(0), vals<V>({1, 2}), val<V>(1), yi, info);
    EXPECT_TRUE(std::isinf(yi[0].real()) && std::isnan(yi[0].imag()));
  }

  // Complex 1 x 1 holding (0, 1): "C" conjugates; real "C" is "T".
  csc<V> b;
  columns(b, 1, 1, {{{1, {0, 1}}}});
  for (const char* op : {"N", "T", "C", "c"}) {
    std::vector<V> r = vals<V>({nan});
    b.csmv(val<V>(1), vals<V>({1}), V(0), r, info, op[0]);
    EXPECT_EQ(r, vals<V>({op[0] == 'C' || op[0] == 'c' ? cplx(0, -1) : cplx(0, 1)})) << op;
  }

  // No columns: the plain product only scales y; "T" (m = 0) writes nothing.
  csc<V> e;
  columns(e, 2, 0, {});
  std::vector<V> ye = vals<V>({3, nan});
  e.csmv(val<V>(1), std::vector<V>{}, val<V>(2), ye, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(ye[0], val<V>(6));
  e.csmv(val<V>(1), vals<V>({1, 1}), V(0), ye, info, 'T');
  EXPECT_EQ(ye[0], val<V>(6));
  // An empty column under "T": 0 with beta 0 (-0 with alpha -1), kept with beta 1.
  columns(e, 2, 2, {{}, {{1, 1}}});
  ye = vals<V>({5, 5});
  e.csmv(val<V>(-1), vals<V>({1, 1}), V(0), ye, info, 'T');
  if constexpr (is_complex<V>) {
    EXPECT_TRUE(std::signbit(ye[0].real()) && std::signbit(ye[0].imag()) && ye[0] == V(0));
  } else {
    EXPECT_TRUE(std::signbit(ye[0]) && ye[0] == V(0));
  }
  ye = vals<V>({5, 5});
  e.csmv(val<V>(1), vals<V>({1, 1}), val<V>(1), ye, info, 'T');
  EXPECT_EQ(ye, vals<V>({5, 6}));
}

// The rounding the Parts fix: h = half an ulp of 1 (2^-53 in d).
TYPED_TEST(CscProduct, SumsAlphaAndTheUnitTermRoundAsSpecified) {
  using V = TypeParam;
  using R = real_of<V>;
  const R h = std::numeric_limits<R>::epsilon() / 2;
  int32_t info = -1;
  csc<V> a;
  // Unit after the pass: y(1) = (h + 1) + h = 1, not (h + h) + 1.
  columns(a, 2, 2, {{}, {{1, 1}}});
  a.set_unit();
  std::vector<V> y = {V(h), V(0)};
  a.csmv(val<V>(1), std::vector<V>{V(h), V(1)}, val<V>(1), y, info);
  EXPECT_EQ(y, vals<V>({1, 1}));
  // alpha once per column: 3 (1 + h) = 3; per entry 3 + 3h would round up.
  columns(a, 2, 1, {{{1, 1}, {2, h}}});
  y = vals<V>({nan});
  a.csmv(val<V>(3), vals<V>({1, 1}), V(0), y, info, 'T');
  EXPECT_EQ(y, vals<V>({3}));
  // Storage order: (1 + h) + h = 1.
  columns(a, 3, 1, {{{1, 1}, {2, h}, {3, h}}});
  y = vals<V>({nan});
  a.csmv(val<V>(1), vals<V>({1, 1, 1}), V(0), y, info, 'T');
  EXPECT_EQ(y, vals<V>({1}));
  // No fused multiply-add: -u + v v = 0, the exact residual being 2^-2k.
  const int k = std::numeric_limits<R>::digits / 2 + 1;
  const R v = 1 + std::ldexp(R(1), -k), u = 1 + std::ldexp(R(1), 1 - k);
  columns(a, 2, 1, {{{1, -1}, {2, v}}});
  y = vals<V>({nan});
  a.csmv(val<V>(1), std::vector<V>{V(u), V(v)}, V(0), y, info, 'T');
  EXPECT_EQ(y, vals<V>({0}));
  // The block form sums in the same order.
  columns(a, 3, 1, {{{1, 1}, {2, h}, {3, h}}});
  std::vector<V> xb(6, V(1)), yb(2, V(7));
  a.csmm(val<V>(1), kvl::MatView<const V>(xb.data(), 3, 2), V(0), kvl::MatView<V>(yb.data(), 1, 2), info, 'T');
  EXPECT_EQ(yb, vals<V>({1, 1}));
}

TYPED_TEST(CscProduct, BlockWidthsMatchColumnByColumnProducts) {
  using V = TypeParam;
  csc<V> a;
  columns(a, 7, 9, random_rows(9, 7, 11, 9));
  lines_test::block_widths_match_columns<procs<V>>(a, {cplx(0), cplx(1), cplx(-1), cplx(0.5, 2)}, 3);
}

TYPED_TEST(CscProduct, FailuresComeInOrderAndLeaveYAlone) {
  using V = TypeParam;
  const std::string mv = named<V>("?_csc_csmv"), mm = named<V>("?_csc_csmm");
  csc<V> a;
  columns(a, 3, 5, {{{1, 1}}, {}, {{2, 2}}, {}, {{1, 3}}});
  std::vector<V> x5(5, val<V>(1)), y5(5, val<V>(7));
  lines_test::short_operands_refused(a, mv, mm, x5);

  // Entries of x and y beyond n and m are neither read nor written.
  int32_t info = -1;
  std::vector<V> x6 = x5, y6(6, val<V>(7));
  x6.push_back(val<V>(nan));
  a.csmv(val<V>(1), x6, V(0), y6, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(y6, vals<V>({4, 2, 0, 7, 7, 7}));
  a.csmv(val<V>(1), std::vector<V>{val<V>(1), val<V>(1), val<V>(1), val<V>(nan)}, V(0), y6, info, 'T');
  EXPECT_EQ(y6, vals<V>({1, 0, 2, 0, 3, 7}));

  lines_test::refused_states_and_pointers<lines_test::cols>(a, mv, mm, y5);

  // No columns in Y: info 0, nothing written.
  a.csmm(val<V>(1), kvl::MatView<const V>(x5.data(), 5, 1), V(0), kvl::MatView<V>(y5.data(), 3, 0), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(y5, std::vector<V>(5, val<V>(7)));
  lines_test::work_row_failure(a, mm, x5, y5);
}

TYPED_TEST(CscProduct, CallsRestoreTheCallersErrorAction) {
  using V = TypeParam;
  csc<V> a;
  columns(a, 2, 2, {{{1, 1}}, {}});
  std::vector<V> x(2, val<V>(1)), y(2, val<V>(1));
  int32_t info = -1;
  kvl_set_erraction(kvl_act_print_);
  for (cplx alpha : {cplx(0), cplx(2)}) {
    a.csmv(val<V>(alpha), x, val<V>(1), y, info, 'N');
    EXPECT_EQ(action(), kvl_act_print_);
    a.csmm(val<V>(alpha), kvl::MatView<const V>(x.data(), 2, 1), val<V>(1), kvl::MatView<V>(y.data(), 2, 1), info,
           'T');
    EXPECT_EQ(action(), kvl_act_print_);
  }
  a.set_bld();
  const std::string err = kvl_test::stderr_of([&] { a.csmv(val<V>(1), x, val<V>(1), y, info); });
  lines_test::expect_printed_refusal(err, info, named<V>("?_csc_csmv"));
}

// Every builder gives a sound CSC, and the products read it alike (a sanitizer build sees any
// access beyond the arrays): from COO by copy and by move, from CSR through the fmt roads, and
// from another CSC directly.
TYPED_TEST(CscProduct, MatricesFromEveryBuilder) {
  using V = TypeParam;
  csr<V> r;
  build(r, 9, 6, random_rows(9, 6, 41));  // 9 x 6, rows random, repeats
  kvl::coo_sparse_mat<V, int32_t> coo;
  int32_t info = -1;
  r.cp_to_coo(coo, info);
  ASSERT_EQ(info, 0);
  std::vector<csc<V>> made(5);
  made[0].cp_from_coo(coo, info);
  ASSERT_EQ(info, 0);
  auto moved = coo;
  made[1].mv_from_coo(moved, info);
  ASSERT_EQ(info, 0);
  made[2].cp_from_fmt(r, info);
  ASSERT_EQ(info, 0);
  csr<V> r2 = r;
  made[3].mv_from_fmt(r2, info);
  ASSERT_EQ(info, 0);
  made[4].cp_from_fmt(made[0], info);
  ASSERT_EQ(info, 0);
  for (const char op : {'N', 'T', 'C'}) {
    const bool tr = op != 'N';
    const std::vector<V> x = random_values<V>(tr ? 9 : 6, 1), y0 = random_values<V>(tr ? 6 : 9, 2);
    std::vector<V> first;
    for (std::size_t b = 0; b < made.size(); ++b) {
      ASSERT_EQ(kvl_test::csc_fault(made[b]), "") << b;
      std::vector<V> y = y0;
      made[b].csmv(val<V>({2, 1}), x, val<V>(3), y, info, op);
      ASSERT_EQ(info, 0);
      if (b == 0) first = y;
      EXPECT_TRUE(same(y, first)) << op << " builder " << b;
    }
  }
}

}  // namespace

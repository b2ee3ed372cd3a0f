// CSR products csmv and csmm of the 4-byte members and the ECSR product, typed over s d c z:
// every letter and coefficient case bit for bit against a loop in the products' own order,
// the summation order pinned, the worked examples, the block widths against column-by-column
// products, the failures in order, and the ECSR list read only as far as it is sound (the
// bodies both formats share: compressed_product_support.hpp).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_csr_products.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "korvel/base/serial/kvl_line_product.hpp"
#include "tests/base/modules/serial/compressed_product_support.hpp"
#include "tests/base/modules/serial/coo_kernel_test_support.hpp"
#include "tests/base/modules/serial/csr_kernel_test_support.hpp"
#include "tests/base/modules/serial/csr_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using coo_kernel_test::action;
using coo_kernel_test::expect_one_record;
using coo_kernel_test::KernelTest;
using coo_kernel_test::named;
using coo_kernel_test::Narrow;
using coo_kernel_test::val;
using coo_kernel_test::vals;
using namespace csr_kernel_test;

template <class V>
using csr = kvl::csr_sparse_mat<V, int32_t>;
template <class V>
using ecsr = kvl::ecsr_sparse_mat<V>;

template <class V>
struct procs;
#define KVL_TEST_CSR_PROCS(L, V)                                               \
  template <>                                                                  \
  struct procs<V> : lines_test::product_procs<lines_test::rows, V> {           \
    static constexpr auto ecsr_csmv = &kvl_##L##_ecsr_csmv;                    \
  };
KVL_FOR_EACH_VALUE_TYPE(KVL_TEST_CSR_PROCS)
#undef KVL_TEST_CSR_PROCS

template <class V>
using CsrProduct = KernelTest<V>;
TYPED_TEST_SUITE(CsrProduct, Narrow);

const double nan = std::numeric_limits<double>::quiet_NaN();

// y = alpha op(A) x + beta y as the products describe it, on the stored arrays.
template <class V>
std::vector<V> reference(const csr<V>& a, char op, V alpha, const std::vector<V>& x, V beta, std::vector<V> y) {
  const bool tr = op == 'T' || op == 'C';
  const int64_t m = tr ? a.n : a.m, n = tr ? a.m : a.n;
  const auto stored = [&](int64_t k) {
    V v = a.val[k];
    if constexpr (is_complex<V>)
      if (op == 'C') v = std::conj(v);
    return v;
  };
  if (alpha == V(0)) {
    for (int64_t i = 0; i < m; ++i) y[i] = beta == V(0) ? V(0) : times(beta, y[i]);
    return y;
  }
  if (!tr) {
    for (int64_t i = 0; i < m; ++i) {
      V t(0);
      for (int64_t k = a.irp[i] - 1; k < a.irp[i + 1] - 1; ++k) t = t + times(stored(k), x[a.ja[k] - 1]);
      const V at = alpha == V(1) ? t : alpha == V(-1) ? -t : times(alpha, t);
      if (beta == V(0)) {
        y[i] = at;
      } else if (beta == V(1)) {
        y[i] = alpha == V(1) ? y[i] + t : alpha == V(-1) ? y[i] - t : y[i] + at;
      } else if (beta == V(-1)) {
        y[i] = alpha == V(1) ? t - y[i] : alpha == V(-1) ? -y[i] - t : at - y[i];
      } else {
        const V by = times(beta, y[i]);
        y[i] = alpha == V(1) ? by + t : alpha == V(-1) ? by - t : by + at;
      }
    }
  } else {
    for (int64_t i = 0; i < m; ++i)
      y[i] = beta == V(0) ? V(0) : beta == V(1) ? y[i] : beta == V(-1) ? -y[i] : times(beta, y[i]);
    for (int64_t i = 0; i < n; ++i)
      for (int64_t k = a.irp[i] - 1; k < a.irp[i + 1] - 1; ++k) {
        V& t = y[a.ja[k] - 1];
        if (alpha == V(1)) {
          t = t + times(stored(k), x[i]);
        } else if (alpha == V(-1)) {
          t = t - times(stored(k), x[i]);
        } else {
          t = t + times(times(alpha, stored(k)), x[i]);
        }
      }
  }
  if (a.unitd)
    for (int64_t i = 0; i < std::min(m, n); ++i) y[i] = y[i] + times(alpha, x[i]);
  return y;
}

using lines_test::shape;
const std::vector<shape> shapes = {{7, 5, 1}, {5, 7, 2}, {6, 6, 3}, {4, 1, 4}, {1, 4, 5}};

// Letters as passed (absent first).
const std::vector<std::optional<char>> letters = {std::nullopt, 'N', 'n', 'X', 'T', 't', 'C', 'c'};

// A random nr x nc matrix (unit or not): the member's product against the reference loop.
template <class V>
struct RandomRows {
  csr<V> a;
  RandomRows(const shape& s, bool unit) {
    build(a, s.nr, s.nc, random_rows(s.nr, s.nc, s.seed));
    a.set_unit(unit);
  }
  void product(std::optional<char> letter, V alpha, const std::vector<V>& x, V beta, std::vector<V>& y,
               int32_t& info) const {
    if (letter) {
      a.csmv(alpha, x, beta, y, info, *letter);
    } else {
      a.csmv(alpha, x, beta, y, info);
    }
  }
  void want(char op, V alpha, const std::vector<V>& x, V beta, std::vector<V>& y) const {
    y = reference(a, op, alpha, x, beta, y);
  }
};

TYPED_TEST(CsrProduct, EveryLetterAndCoefficientMatchesTheReferenceBitForBit) {
  lines_test::every_letter_and_coefficient<TypeParam, RandomRows<TypeParam>>(shapes, letters);
}

TEST(CsrProductOrder, RowSumsGoLeftToRightFromZeroWithProductsRounded) {
  kvl_test::reset_error_state();
  const double h = std::ldexp(1.0, -53);
  csr<double> a;
  int32_t info = -1;
  build(a, 1, 3, {{{1, 1}, {2, h}, {3, h}}});
  std::vector<double> x = {1, 1, 1}, y = {7};
  a.csmv(1, x, 0, y, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(y[0], 1.0);  // (1 + 2^-53) + 2^-53, not 1 + 2^-52

  const double u = 1 + std::ldexp(1.0, -26), v = 1 + std::ldexp(1.0, -27);
  build(a, 1, 2, {{{1, -1}, {2, v}}});
  x = {u, v};
  a.csmv(1, x, 0, y, info);
  EXPECT_EQ(y[0], 0.0);  // a fused v*v - u would leave 2^-54

  build(a, 1, 1, {{{1, -1}}});
  x = {0};
  y = {5};
  a.csmv(1, x, 0, y, info);
  EXPECT_FALSE(std::signbit(y[0]));  // 0 + (-1 * 0) = +0

  // The block form sums in the same order.
  build(a, 1, 3, {{{1, 1}, {2, h}, {3, h}}});
  std::vector<double> xb(6, 1), yb(2, 7);
  a.csmm(1, kvl::MatView<const double>(xb.data(), 3, 2), 0, kvl::MatView<double>(yb.data(), 1, 2), info);
  EXPECT_EQ(yb, std::vector<double>({1, 1}));
}

// The 2 x 3 of irp (1, 3, 4), ja (1, 3, 2), val (1, 2, 3).
template <class V>
void two_by_three(csr<V>& a) {
  build(a, 2, 3, {{{1, 1}, {3, 2}}, {{2, 3}}});
  ASSERT_EQ(csr_test::first(a.irp, 3), (std::vector<int32_t>{1, 3, 4}));
}

TYPED_TEST(CsrProduct, WorkedExamples) {
  using V = TypeParam;
  csr<V> a;
  two_by_three(a);
  int32_t info = -1;
  std::vector<V> x = vals<V>({1, 2, 3}), y = vals<V>({1, 1});
  a.csmv(val<V>(2), x, val<V>(-1), y, info, 'N');
  EXPECT_EQ(info, 0);
  EXPECT_EQ(y, vals<V>({13, 11}));
  std::vector<V> x2 = vals<V>({1, 2}), y3 = vals<V>({nan, nan, nan});
  a.csmv(val<V>(1), x2, V(0), y3, info, 'T');
  EXPECT_EQ(y3, vals<V>({1, 6, 2}));

  // Unit diagonal: x(1:2) added on rows 1 and 2 only.
  a.set_unit();
  std::vector<V> y2 = vals<V>({nan, nan});
  a.csmv(val<V>(1), x, V(0), y2, info);
  EXPECT_EQ(y2, vals<V>({7 + 1, 6 + 2}));
  y3 = vals<V>({nan, nan, nan});
  a.csmv(val<V>(1), x2, V(0), y3, info, 'T');
  EXPECT_EQ(y3, vals<V>({1 + 1, 6 + 2, 2}));
  // alpha 0: no unit term; beta 0 zeroes NaN, beta 2 doubles.
  y3 = vals<V>({nan, nan, nan});
  a.csmv(V(0), x2, V(0), y3, info, 'T');
  EXPECT_EQ(y3, vals<V>({0, 0, 0}));
  y2 = vals<V>({{1, 2}, 3});
  a.csmv(V(0), x, val<V>(2), y2, info);
  EXPECT_EQ(y2, vals<V>({{2, 4}, 6}));

  // Complex 1 x 1 holding (0, 1): "C" conjugates; real "C" is "T".
  csr<V> b;
  build(b, 1, 1, {{{1, {0, 1}}}});
  const std::vector<V> one = vals<V>({1});
  for (const char* op : {"N", "T", "C"}) {
    std::vector<V> r = vals<V>({nan});
    b.csmv(val<V>(1), one, V(0), r, info, op[0]);
    EXPECT_EQ(r, vals<V>({op[0] == 'C' ? cplx(0, -1) : cplx(0, 1)})) << op;
  }
  // Real "C" is bit for bit "T" on random data.
  if constexpr (!is_complex<V>) {
    csr<V> c;
    build(c, 6, 4, random_rows(6, 4, 9));
    const std::vector<V> xc = random_values<V>(6, 3);
    std::vector<V> yt = random_values<V>(4, 4), yc = yt;
    c.csmv(val<V>(2), xc, val<V>(3), yt, info, 'T');
    c.csmv(val<V>(2), xc, val<V>(3), yc, info, 'C');
    EXPECT_TRUE(same(yt, yc));
  }
  // An empty row with alpha -1 and beta 0 stores -0.
  csr<V> e;
  build(e, 2, 2, {{}, {{1, 1}}});
  std::vector<V> ye = vals<V>({5, 5});
  const std::vector<V> xe = vals<V>({1, 1});
  e.csmv(val<V>(-1), xe, V(0), ye, info);
  if constexpr (is_complex<V>) {
    EXPECT_TRUE(std::signbit(ye[0].real()) && std::signbit(ye[0].imag()));
  } else {
    EXPECT_TRUE(std::signbit(ye[0]));
  }
}

TYPED_TEST(CsrProduct, BlockWidthsMatchColumnByColumnProducts) {
  using V = TypeParam;
  csr<V> a;
  build(a, 9, 7, random_rows(9, 7, 11, 9));
  lines_test::block_widths_match_columns<procs<V>>(a, {cplx(1), cplx(-1), cplx(0.5, 2)}, 1);
}

TYPED_TEST(CsrProduct, BlockExamplesAndColumnCounts) {
  using V = TypeParam;
  csr<V> a;
  two_by_three(a);
  int32_t info = -1;
  std::vector<V> x = vals<V>({1, 2, 3, 4, 5, 6}), y = vals<V>({1, 1, 1, 1, 7, 7});
  // y of 3 columns, x of 2: the third stays.
  a.csmm(val<V>(2), kvl::MatView<const V>(x.data(), 3, 2), val<V>(-1), kvl::MatView<V>(y.data(), 2, 3), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(y, vals<V>({13, 11, 31, 29, 7, 7}));
  std::vector<V> yt = vals<V>({nan, nan, nan});
  a.csmm(val<V>(1), kvl::MatView<const V>(x.data(), 2, 1), V(0), kvl::MatView<V>(yt.data(), 3, 1), info, 't');
  EXPECT_EQ(yt, vals<V>({1, 6, 2}));
  // No columns: nothing written, info 0.
  a.csmm(val<V>(1), kvl::MatView<const V>(x.data(), 3, 0), V(0), kvl::MatView<V>(y.data(), 2, 3), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(y, vals<V>({13, 11, 31, 29, 7, 7}));
}

TYPED_TEST(CsrProduct, FailuresComeInOrderAndLeaveYAlone) {
  using V = TypeParam;
  const std::string mv = named<V>("?_csr_csmv"), mm = named<V>("?_csr_csmm");
  csr<V> a;
  build(a, 3, 5, {{{5, 1}}, {}, {{2, 2}}});
  std::vector<V> x3(3, val<V>(1)), y5(5, val<V>(7));
  lines_test::short_operands_refused(a, mv, mm, y5);

  // y longer than m keeps the rest.
  int32_t info = -1;
  a.csmv(val<V>(1), x3, V(0), y5, info, 'T');
  EXPECT_EQ(info, 0);
  std::vector<V> y6(6, val<V>(7));
  a.csmv(val<V>(1), y5, V(0), y6, info);
  EXPECT_EQ(y6[3], val<V>(7));
  EXPECT_EQ(y6[5], val<V>(7));

  lines_test::refused_states_and_pointers<lines_test::rows>(a, mv, mm, y5);
  lines_test::work_row_failure(a, mm, y5, y5);
}

TYPED_TEST(CsrProduct, CallsRestoreTheCallersErrorAction) {
  using V = TypeParam;
  ecsr<V> e;
  build(e, 2, 2, {{{1, 1}}, {}});
  e.nnerws = 1;
  e.nerwp.allocate(1);
  e.nerwp[0] = 1;
  const csr<V>& a = e;
  std::vector<V> x(2, val<V>(1)), y(2, val<V>(1));
  int32_t info = -1;
  kvl_set_erraction(kvl_act_print_);
  for (cplx beta : {cplx(1), cplx(2)}) {
    procs<V>::csmv(val<V>(2), a, x, val<V>(beta), y, info, 'N');
    EXPECT_EQ(action(), kvl_act_print_);
    procs<V>::ecsr_csmv(val<V>(2), e, x, val<V>(beta), y, info, 'N');
    EXPECT_EQ(action(), kvl_act_print_);
    procs<V>::csmm(val<V>(2), a, kvl::MatView<const V>(x.data(), 2, 1), val<V>(beta),
                   kvl::MatView<V>(y.data(), 2, 1), info, 'T');
    EXPECT_EQ(action(), kvl_act_print_);
  }
  e.set_bld();
  for (int k = 0; k < 2; ++k) {
    const std::string err = kvl_test::stderr_of([&] {
      if (k == 0) procs<V>::ecsr_csmv(val<V>(1), e, x, val<V>(1), y, info, 'N');
      if (k == 1) procs<V>::csmm(val<V>(1), a, kvl::MatView<const V>(x.data(), 2, 1), val<V>(1),
                                 kvl::MatView<V>(y.data(), 2, 1), info, 'N');
    });
    lines_test::expect_printed_refusal(err, info, named<V>(k == 0 ? "?_csr_csmv" : "?_csr_csmm"));
  }
}

// ---- ECSR ----

// The non-empty rows of a, listed by hand.
template <class V>
void list_rows(ecsr<V>& a) {
  std::vector<int32_t> rows;
  for (int32_t i = 1; i <= a.m; ++i)
    if (a.irp[i] > a.irp[i - 1]) rows.push_back(i);
  a.nnerws = static_cast<int32_t>(rows.size());
  a.nerwp.allocate(static_cast<int64_t>(rows.size()));
  for (std::size_t k = 0; k < rows.size(); ++k) a.nerwp[k] = rows[k];
}

TYPED_TEST(CsrProduct, EcsrVisitsOnlyTheListedRows) {
  using V = TypeParam;
  ecsr<V> a;
  rows_t rows(10);
  rows[1] = {{3, {1, 2}}, {1, 4}, {3, -1}};
  rows[6] = {{2, {0.5, -1}}};
  build(a, 10, 3, rows);
  list_rows(a);
  ASSERT_EQ(a.nnerws, 2);
  const std::vector<V> x = random_values<V>(3, 1);
  int32_t info = -1;
  for (cplx ca : {cplx(1), cplx(-1), cplx(2, 1), cplx(nan)}) {
    const V alpha = val<V>(ca);
    std::vector<V> y(10, val<V>(nan));
    y[1] = val<V>({1, 1}), y[6] = val<V>(-2);
    std::vector<V> want = y;
    a.csmv(alpha, x, val<V>(1), y, info);
    EXPECT_EQ(info, 0);
    // As the CSR product gives on those rows.
    std::vector<V> full = want;
    full[0] = full[2] = full[3] = full[4] = full[5] = full[7] = full[8] = full[9] = V(0);
    a.kvl::csr_width<V, int32_t>::csmv(alpha, x, val<V>(1), full, info);
    want[1] = full[1], want[6] = full[6];
    EXPECT_TRUE(same(y, want));
  }
  // alpha 0 with beta 1, or no listed rows: y kept bit for bit.
  std::vector<V> y = random_values<V>(10, 2);
  y[4] = val<V>(nan);
  const std::vector<V> y0 = y;
  procs<V>::ecsr_csmv(V(0), a, x, val<V>(1), y, info, 'N');
  EXPECT_TRUE(same(y, y0));
  ecsr<V> none;
  build(none, 10, 3, rows_t(10));
  list_rows(none);
  procs<V>::ecsr_csmv(val<V>(nan), none, x, val<V>(1), y, info, std::nullopt);
  EXPECT_TRUE(same(y, y0));
}

TYPED_TEST(CsrProduct, EcsrHandsEveryOtherRequestToTheCsrProduct) {
  using V = TypeParam;
  ecsr<V> a;
  build(a, 8, 8, random_rows(8, 8, 21));
  list_rows(a);
  const std::vector<V> x = random_values<V>(8, 3), y0 = random_values<V>(8, 4);
  struct request {
    cplx beta;
    char op;
    bool triangle, unit;
  };
  for (const request& r : {request{1.0000001, 'N', false, false}, request{1, 'T', false, false},
                           request{1, 'c', false, false}, request{1, 'N', true, false},
                           request{1, 'N', false, true}, request{{1, 1e-30}, 'N', false, false}}) {
    a.set_triangle(r.triangle);
    a.set_unit(r.unit);
    std::vector<V> y = y0, want = y0;
    int32_t info = -1;
    procs<V>::ecsr_csmv(val<V>(2), a, x, val<V>(r.beta), y, info, r.op);
    EXPECT_EQ(info, 0);
    procs<V>::csmv(val<V>(2), a, x, val<V>(r.beta), want, info, r.op);
    EXPECT_TRUE(same(y, want)) << r.op << " triangle " << r.triangle << " unit " << r.unit;
  }
  a.set_triangle(false);
  a.set_unit(false);
  // The CSR product's records, under its name.
  std::vector<V> y = y0;
  int32_t info = -1;
  a.set_upd();
  a.csmv(val<V>(1), x, val<V>(1), y, info);
  EXPECT_EQ(info, 1121);
  expect_one_record(1121, named<V>("?_csr_csmv"));
  a.set_asb();
  const std::vector<V> x7(x.begin(), x.begin() + 7);
  a.csmv(val<V>(1), x7, val<V>(1), y, info);
  expect_one_record(36, named<V>("?_csr_csmv"), "", {3, 7, 8});
  EXPECT_TRUE(same(y, y0));
}

// A list naming rows outside the matrix, or longer than its array, reads nothing beyond
// (a sanitizer build sees any access).
TYPED_TEST(CsrProduct, EcsrListIsReadOnlyWhereItIsSound) {
  using V = TypeParam;
  ecsr<V> a;
  rows_t rows(10);
  rows[1] = {{1, 2}};
  rows[6] = {{2, 3}};
  build(a, 10, 2, rows);
  a.nnerws = 4;
  a.nerwp.allocate(3);
  a.nerwp[0] = 11, a.nerwp[1] = 7, a.nerwp[2] = 0;  // the fourth is not there
  const std::vector<V> x = vals<V>({1, 2});
  std::vector<V> y(10, val<V>(1));
  int32_t info = -1;
  a.csmv(val<V>(1), x, val<V>(1), y, info);
  EXPECT_EQ(info, 0);
  std::vector<V> want(10, val<V>(1));
  want[6] = val<V>(7);
  EXPECT_EQ(y, want);
}

// The passes with the lines as columns, as compressed columns use them: A's arrays are those of
// B = A^T by columns, so B's "N" is the scatter A's "T" runs, and B's "C" gathers A's rows
// conjugated, which no CSR letter asks for.
TYPED_TEST(CsrProduct, PassesWithTheLinesAsColumns) {
  using V = TypeParam;
  csr<V> a;
  build(a, 6, 4, random_rows(6, 4, 31));
  const auto view = kvl::csr_view<V, int32_t>::make(a.irp.data(), a.irp.size(), a.ja.data(), a.ja.size(),
                                                    a.val.data(), a.val.size(), 6, 4);
  ASSERT_TRUE(view.ok);
  // B = A^T is 4 x 6. Its conjugate transpose (6 x 4) gathers A's rows conjugated.
  const std::vector<V> x = random_values<V>(4, 1), y0 = random_values<V>(6, 2);
  csr<V> conj_a = a;
  for (int64_t k = 0; k < conj_a.val.size(); ++k) {
    if constexpr (is_complex<V>) conj_a.val[k] = std::conj(conj_a.val[k]);
  }
  for (cplx cb : {cplx(0), cplx(1), cplx(2, 1)}) {
    std::vector<V> y = y0;
    kvl::line_product::mv(view, {kvl::line_product::walk::gather, true, 6, 4, false}, val<V>({2, 1}), x.data(),
                          val<V>(cb), y.data());
    EXPECT_TRUE(same(y, reference(conj_a, 'N', val<V>({2, 1}), x, val<V>(cb), y0)));
  }
}

}  // namespace

// CSR triangular solves inner_cssv and inner_cssm of the 4-byte CSR and ECSR members, typed
// over s d c z: worked examples as vector solves and in every column of blocks of 1, 3 and 5
// columns, the triangle rule on storage the ordered form does not describe (exact-length arrays,
// so the address sanitizer sees a stray access), the failures in order with their records,
// random triangles (exact solutions, block against vector and CSR against COO bit for bit),
// and the base class's solves reaching these through the virtual table.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_base_vect.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "tests/base/modules/serial/csr_pass_test_support.hpp"

namespace {

using namespace csr_pass_test;

using Narrow = ::testing::Types<csr_test::Member<float, int32_t>, csr_test::Member<double, int32_t>,
                                csr_test::Member<std::complex<float>, int32_t>,
                                csr_test::Member<std::complex<double>, int32_t>,
                                csr_test::Member<float, int32_t, true>, csr_test::Member<double, int32_t, true>,
                                csr_test::Member<std::complex<float>, int32_t, true>,
                                csr_test::Member<std::complex<double>, int32_t, true>>;

template <class M>
using CsrSolve = KernelTest<M>;
TYPED_TEST_SUITE(CsrSolve, Narrow);

// A triangle of order n flagged lower or upper, unit or not.
template <class Mat>
void triangle(Mat& a, int64_t n, bool lower, bool unit, const std::vector<row>& rows, int64_t nc = -1) {
  load(a, n, nc < 0 ? n : nc, rows);
  a.set_triangle();
  a.set_lower(lower);
  a.set_unit(unit);
}

const double nan = std::numeric_limits<double>::quiet_NaN();

struct solve_case {
  const char* name;
  int64_t n;
  bool lower, unit;
  std::vector<row> rows;
  std::optional<char> trans;
  cplx alpha, beta;
  std::vector<cplx> x, y0, want;
  bool complex_only = false;
};

const std::vector<solve_case>& worked() {
  static const std::vector<row> l2 = {{{1, 2}}, {{1, 1}, {2, 4}}};
  static const std::vector<row> dg = {{{1, 2}}, {{2, -4}}, {{3, 0.5}}};
  static const std::vector<row> ue = {{}, {}, {{1, 2}}};
  static const std::vector<row> lo = {{{1, 2}}, {{2, 4}}, {{2, 1}, {1, 3}, {3, 2}}};
  static const std::vector<row> uo = {{{1, 2}, {3, 1}, {2, 1}}, {{2, 4}}, {{3, 2}}};
  static const std::vector<row> i1 = {{{1, {0, 1}}}};
  static const std::vector<row> uc = {{{1, 2}, {2, {1, 1}}}, {{2, 4}}};
  static const std::vector<solve_case> c = {
      {"lower 2x2, plain", 2, true, false, l2, 'N', 1, 0, {2, 9}, {7, 7}, {1, 2}},
      {"lower 2x2, no letter", 2, true, false, l2, {}, 1, 0, {2, 9}, {7, 7}, {1, 2}},
      {"lower 2x2, any other letter", 2, true, false, l2, 'X', 1, 0, {2, 9}, {7, 7}, {1, 2}},
      {"lower 2x2, transposed", 2, true, false, l2, 'T', 1, 0, {2, 9}, {7, 7}, {-0.125, 2.25}},
      {"lower 2x2, lower-case t", 2, true, false, l2, 't', 1, 0, {2, 9}, {7, 7}, {-0.125, 2.25}},
      {"lower 2x2, c on real values", 2, true, false, l2, 'c', 1, 0, {2, 9}, {7, 7}, {-0.125, 2.25}},
      {"lower 2x2, alpha 2, beta 3", 2, true, false, l2, 'N', 2, 3, {2, 9}, {1, 1}, {5, 7}},
      {"lower 2x2, alpha -1", 2, true, false, l2, 'N', -1, 0, {2, 9}, {nan, 7}, {-1, -2}},
      {"lower 2x2, beta 0, alpha 2 over NaN", 2, true, false, l2, 'N', 2, 0, {2, 9}, {nan, nan}, {2, 4}},
      {"lower 2x2, alpha 0, beta 0 over NaN", 2, true, false, l2, 'T', 0, 0, {2, 9}, {nan, nan}, {0, 0}},
      {"lower 2x2, alpha 0, beta 2", 2, true, false, l2, 'N', 0, 2, {2, 9}, {1, -3}, {2, -6}},
      {"lower 2x2, transposed, beta 1", 2, true, false, l2, 'T', 1, 1, {2, 9}, {1, 1}, {0.875, 3.25}},
      {"diagonal, lower", 3, true, false, dg, 'N', 1, 0, {1, 2, 3}, {7, 7, 7}, {0.5, -0.5, 6}},
      {"diagonal, lower, transposed", 3, true, false, dg, 'T', 1, 0, {1, 2, 3}, {7, 7, 7}, {0.5, -0.5, 6}},
      {"diagonal, upper", 3, false, false, dg, 'N', 1, 0, {1, 2, 3}, {7, 7, 7}, {0.5, -0.5, 6}},
      {"diagonal, upper, transposed", 3, false, false, dg, 'T', 1, 0, {1, 2, 3}, {7, 7, 7}, {0.5, -0.5, 6}},
      {"unit lower with empty rows", 3, true, true, ue, 'N', 1, 0, {1, 2, 3}, {7, 7, 7}, {1, 2, 1}},
      {"unit lower with empty rows, transposed", 3, true, true, ue, 'T', 1, 0, {1, 2, 3}, {7, 7, 7}, {-5, 2, 3}},
      {"columns out of order before the pivot", 3, true, false, lo, 'N', 1, 0, {2, 8, 9}, {7, 7, 7}, {1, 2, 2}},
      {"the same, transposed", 3, true, false, lo, 'T', 1, 0, {2, 8, 9}, {7, 7, 7}, {-5.75, 0.875, 4.5}},
      {"upper, pivot first, columns out of order", 3, false, false, uo, 'N', 1, 0, {2, 8, 4}, {7, 7, 7},
       {-1, 2, 2}},
      {"complex 1x1 i, plain", 1, true, false, i1, 'N', 1, 0, {1}, {7}, {{0, -1}}, true},
      {"complex 1x1 i, transposed", 1, true, false, i1, 'T', 1, 0, {1}, {7}, {{0, -1}}, true},
      {"complex 1x1 i, conjugate transposed", 1, true, false, i1, 'C', 1, 0, {1}, {7}, {{0, 1}}, true},
      {"complex upper, transposed", 2, false, false, uc, 'T', 1, 0, {2, {5, -1}}, {7, 7}, {1, {1, -0.5}}, true},
      {"complex upper, conjugate transposed", 2, false, false, uc, 'C', 1, 0, {2, {5, -1}}, {7, 7}, {1, 1}, true},
      {"order 0", 0, true, false, {}, 'N', 2, 3, {}, {}, {}},
  };
  return c;
}

TYPED_TEST(CsrSolve, WorkedExamplesAsVectorsAndInEveryColumnOfABlock) {
  using V = typename TestFixture::V;
  using Mat = typename TestFixture::Mat;
  const V sentinel = val<V>({99, 5});
  for (const solve_case& sc : worked()) {
    if (sc.complex_only && !is_complex<V>) continue;
    SCOPED_TRACE(sc.name);
    Mat a;
    triangle(a, sc.n, sc.lower, sc.unit, sc.rows);
    const V alpha = val<V>(sc.alpha), beta = val<V>(sc.beta);
    const std::vector<V> x = vals<V>(sc.x), y0 = vals<V>(sc.y0), want = vals<V>(sc.want);

    std::vector<V> y = y0;
    int32_t info = -1;
    a.inner_cssv(alpha, x, beta, y, info, sc.trans);
    ASSERT_EQ(info, 0);
    EXPECT_EQ(y, want);
    // Through the procedure, with y two longer than m: its tail untouched.
    y = y0;
    y.insert(y.end(), 2, sentinel);
    solve_procs<V>::cssv(alpha, a, x, beta, y, info, sc.trans);
    std::vector<V> want_long = want;
    want_long.insert(want_long.end(), 2, sentinel);
    EXPECT_EQ(y, want_long);

    // Columns scaled by 1, -2, 3, -4, 5 in x (nc columns) and y (one more, solved only with
    // alpha 0): up to four columns are carried in locals, five in the work row.
    const int64_t n = sc.n, ld = n + 2;
    const auto f = [](int64_t c) { return c % 2 == 0 ? c + 1.0 : -(c + 1.0); };
    for (int64_t nc : {1, 3, 5}) {
      std::vector<V> xb(ld * nc, sentinel), yb(ld * (nc + 1), sentinel);
      for (int64_t c = 0; c <= nc; ++c)
        for (int64_t i = 0; i < n; ++i) {
          if (c < nc) xb[i + c * ld] = val<V>(f(c) * sc.x[i]);
          yb[i + c * ld] = val<V>(f(c) * sc.y0[i]);
        }
      const std::vector<V> yb0 = yb;
      solve_procs<V>::cssm(alpha, a, kvl::MatView<const V>(xb.data(), n, nc, ld), beta,
                           kvl::MatView<V>(yb.data(), n, nc + 1, ld), info, sc.trans);
      ASSERT_EQ(info, 0);
      const bool every = sc.alpha == 0.0;
      for (int64_t c = 0; c <= nc; ++c)
        for (int64_t i = 0; i < ld; ++i) {
          const bool solved = (c < nc || every) && i < n;
          const V expect = solved ? val<V>(f(c) * sc.want[i]) : yb0[i + c * ld];
          const V got = yb[i + c * ld];
          EXPECT_TRUE(got == expect || same_bits(std::vector<V>{got}, std::vector<V>{expect}))
              << nc << " columns, row " << i + 1 << ", column " << c + 1;
        }
    }
  }
}

// The columns solved are those x and y share; alpha 0 treats every column of y.
TYPED_TEST(CsrSolve, BlockColumnsAreThoseXAndYShare) {
  using V = typename TestFixture::V;
  using Mat = typename TestFixture::Mat;
  Mat a;
  triangle(a, 2, true, false, {{{1, 2}}, {{1, 1}, {2, 4}}});
  const std::vector<V> x = vals<V>({2, 9, 4, 18, 6, 27});  // three columns
  const V seven = val<V>(7);
  struct cols_case {
    const char* name;
    int64_t xc, yc;
    cplx alpha;
    std::vector<cplx> want;
  };
  const std::vector<cols_case> cases = {
      {"x of 3 columns, y of 2", 3, 2, 1, {1, 2, 2, 4}},
      {"x of 2, y of 3, alpha 1", 2, 3, 1, {1, 2, 2, 4, 7, 7}},
      {"x of 2, y of 3, alpha 0", 2, 3, 0, {0, 0, 0, 0, 0, 0}},
      {"x of no columns", 0, 2, 1, {7, 7, 7, 7}},
      {"x of no columns, alpha 0", 0, 2, 0, {0, 0, 0, 0}},
  };
  for (const cols_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<V> y(static_cast<std::size_t>(2 * c.yc), seven);
    int32_t info = -1;
    a.inner_cssm(val<V>(c.alpha), kvl::MatView<const V>(x.data(), 2, c.xc), V(0), kvl::MatView<V>(y.data(), 2, c.yc),
                 info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(y, vals<V>(c.want));
  }
}

// Storage the ordered form does not describe: every stored column is used only where the
// triangle allows it, the pivot is the row's entry in column i, and nothing is read or written
// outside the exact-length arrays.
TYPED_TEST(CsrSolve, StoredColumnsAreUsedOnlyWhereTheTriangleAllowsThem) {
  using V = typename TestFixture::V;
  using Mat = typename TestFixture::Mat;
  const auto solve = [](const Mat& a, std::vector<V> x, char op, int64_t ny) {
    std::vector<V> y(static_cast<std::size_t>(ny), val<V>(7));
    int32_t info = -1;
    a.inner_cssv(V(1), x, V(0), y, info, op);
    EXPECT_EQ(info, 0);
    // One column of a block: the same bits.
    std::vector<V> yb(static_cast<std::size_t>(ny), val<V>(7));
    a.inner_cssm(V(1), kvl::MatView<const V>(x.data(), ny, 1), V(0), kvl::MatView<V>(yb.data(), ny, 1), info, op);
    EXPECT_EQ(info, 0);
    EXPECT_TRUE(same_bits(y, yb));
    return y;
  };
  {
    SCOPED_TRACE("lower without (2,2): y(2) and what depends on it not finite, never the old 7");
    Mat a;
    triangle(a, 3, true, false, {{{1, 2}}, {{1, 1}}, {{2, 1}, {3, 1}}});
    const auto yn = solve(a, vals<V>({2, 3, 1}), 'N', 3);
    EXPECT_EQ(yn[0], V(1));
    EXPECT_FALSE(finite(yn[1]));
    EXPECT_FALSE(finite(yn[2]));
    const auto yt = solve(a, vals<V>({2, 3, 1}), 'T', 3);
    EXPECT_FALSE(finite(yt[0]));
    EXPECT_FALSE(finite(yt[1]));
    EXPECT_EQ(yt[2], V(1));
  }
  {
    SCOPED_TRACE("an empty first row");
    Mat a;
    triangle(a, 2, true, false, {{}, {{1, 1}, {2, 2}}});
    const auto yn = solve(a, vals<V>({1, 1}), 'N', 2);
    EXPECT_FALSE(finite(yn[0]));
    EXPECT_FALSE(finite(yn[1]));
    const auto yt = solve(a, vals<V>({1, 1}), 'T', 2);
    EXPECT_FALSE(finite(yt[0]));
    EXPECT_EQ(yt[1], val<V>(0.5));
  }
  struct alike {
    const char* name;
    int64_t nr, nc;
    bool lower, unit;
    std::vector<row> with, without;
  };
  const std::vector<alike> cases = {
      {"unit lower storing (2,2)", 2, 2, true, true, {{}, {{1, 3}, {2, 5}}}, {{}, {{1, 3}}}},
      {"lower storing (1,2)", 2, 2, true, false, {{{1, 2}, {2, 7}}, {{1, 1}, {2, 4}}}, {{{1, 2}}, {{1, 1}, {2, 4}}}},
      {"upper 2x3 storing (1,3)", 2, 3, false, false, {{{1, 2}, {2, 1}, {3, 5}}, {{2, 4}}}, {{{1, 2}, {2, 1}}, {{2, 4}}}},
      {"unit upper storing (2,1) and (1,1)", 2, 2, false, true, {{{1, 9}, {2, 3}}, {{1, 6}}}, {{{2, 3}}, {}}},
  };
  for (const alike& c : cases)
    for (char op : {'N', 'T', 'C'}) {
      SCOPED_TRACE(std::string(c.name) + " " + op);
      Mat a, b;
      triangle(a, c.nr, c.lower, c.unit, c.with, c.nc);
      triangle(b, c.nr, c.lower, c.unit, c.without, c.nc);
      const auto x = vals<V>({1.5, {-2.25, 0.5}});
      EXPECT_TRUE(same_bits(solve(a, x, op, 2), solve(b, x, op, 2)));
    }
  {
    SCOPED_TRACE("a zero pivot: not finite, info 0");
    Mat a;
    triangle(a, 2, true, false, {{{1, 0}}, {{1, 1}, {2, 1}}});
    const auto y = solve(a, vals<V>({1, 1}), 'N', 2);
    EXPECT_FALSE(finite(y[0]));
    EXPECT_FALSE(finite(y[1]));
    if constexpr (!is_complex<V>) {
      EXPECT_EQ(y[0], std::numeric_limits<V>::infinity());
    }
  }
}

TYPED_TEST(CsrSolve, FailuresAreReportedInOrderAndLeaveYUntouched) {
  using V = typename TestFixture::V;
  using Mat = typename TestFixture::Mat;
  const std::string sv = named<V, int32_t>("?_csr_cssv"), sm = named<V, int32_t>("?_csr_cssm");
  const std::vector<row> l3 = {{{1, 2}}, {{1, 1}, {2, 4}}, {{3, 1}}};
  struct fail_case {
    const char* name;
    int32_t state;
    bool triangle_flag;
    int64_t lx, ly;
    cplx alpha, beta;
    int fault;  // allocation to fail (-1: none)
    int32_t code;
    std::string text;
    std::vector<int64_t> ints;
    bool broken_pointers = false;
  };
  const std::vector<fail_case> cases = {
      {"build state, not triangular", kvl_spmat_bld_, false, 3, 3, 1, 0, -1, 1121, "", {}},
      {"update state", kvl_spmat_upd_, true, 3, 3, 1, 0, -1, 1121, "", {}},
      {"not triangular, short x", kvl_spmat_asb_, false, 2, 3, 1, 0, -1, 1121, "", {}},
      {"pointers not describing the arrays", kvl_spmat_asb_, true, 3, 3, 0, 0, -1, 1121, "", {}, true},
      {"x of m - 1", kvl_spmat_asb_, true, 2, 3, 1, 0, -1, 36, "", {3, 2, 3}},
      {"y of m - 1", kvl_spmat_asb_, true, 3, 2, 1, 0, -1, 36, "", {5, 2, 3}},
      {"both short: x", kvl_spmat_asb_, true, 2, 2, 1, 0, -1, 36, "", {3, 2, 3}},
      {"short x with alpha 0", kvl_spmat_asb_, true, 2, 3, 0, 2, -1, 36, "", {3, 2, 3}},
      {"tmp not had", kvl_spmat_asb_, true, 3, 3, 2, 3, 0, 4010, "allocate", {}},
  };
  for (const fail_case& c : cases) {
    SCOPED_TRACE(c.name);
    Mat a;
    triangle(a, 3, true, false, l3);
    a.state = c.state;
    a.triangle = c.triangle_flag;
    if (c.broken_pointers) a.irp[0] = 0;
    const std::vector<V> x(static_cast<std::size_t>(c.lx), V(1)), y0(static_cast<std::size_t>(c.ly), val<V>(7));
    std::vector<V> y = y0;
    int32_t info = 0;
    if (c.fault >= 0) kvl::alloc_fault::arm(c.fault);
    a.inner_cssv(val<V>(c.alpha), x, val<V>(c.beta), y, info);
    kvl::alloc_fault::disarm();
    EXPECT_EQ(info, c.code);
    expect_one_record(c.code, sv, c.text, c.ints);
    EXPECT_EQ(y, y0);
    EXPECT_EQ(csr_test::action(), 0);
  }
  // The block form: rows of x, then of y; the work block; the sweep's work row.
  struct block_case {
    const char* name;
    int64_t rx, ry;
    cplx beta;
    int fault;
    int32_t code;
    std::string text;
    std::vector<int64_t> ints;
  };
  const std::vector<block_case> blocks = {
      {"rows of x short", 2, 2, 0, -1, 36, "", {3, 2, 3}},
      {"rows of y short", 3, 2, 0, -1, 36, "", {5, 2, 3}},
      {"tmp not had", 3, 3, 3, 0, 4010, "allocate", {}},
      {"work row not had, beta 0", 3, 3, 0, 0, 4010, "inner_csrsm", {}},
      {"work row not had, beta 3", 3, 3, 3, 1, 4010, "inner_csrsm", {}},
  };
  for (const block_case& c : blocks)
    for (int64_t nc : {2, 5}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(nc) + " columns");
      Mat a;
      triangle(a, 3, true, false, l3);
      const std::vector<V> x(static_cast<std::size_t>(3 * nc), V(1));
      const std::vector<V> y0(static_cast<std::size_t>(3 * nc), val<V>({7, 1}));
      std::vector<V> y = y0;
      int32_t info = 0;
      if (c.fault >= 0) kvl::alloc_fault::arm(c.fault);
      a.inner_cssm(V(2), kvl::MatView<const V>(x.data(), c.rx, nc, 3), val<V>(c.beta),
                   kvl::MatView<V>(y.data(), c.ry, nc, 3), info, 'T');
      kvl::alloc_fault::disarm();
      EXPECT_EQ(info, c.code);
      expect_one_record(c.code, sm, c.text, c.ints);
      EXPECT_TRUE(same_bits(y, y0));
    }
  {
    SCOPED_TRACE("block: not assembled, then not triangular");
    Mat a;
    triangle(a, 3, true, false, l3);
    std::vector<V> x(3, V(1)), y(3, V(7));
    int32_t info = 0;
    a.state = kvl_spmat_bld_;
    a.inner_cssm(V(1), kvl::MatView<const V>(x.data(), 2, 1), V(0), kvl::MatView<V>(y.data(), 3, 1), info);
    EXPECT_EQ(info, 1121);
    expect_one_record(1121, sm);
    a.state = kvl_spmat_asb_;
    a.triangle = false;
    a.inner_cssm(V(1), kvl::MatView<const V>(x.data(), 2, 1), V(0), kvl::MatView<V>(y.data(), 3, 1), info);
    EXPECT_EQ(info, 1121);
    expect_one_record(1121, sm);
    EXPECT_EQ(y, std::vector<V>(3, V(7)));
  }
}

// Random triangles. Integer entries with unit-modulus diagonals make every solve exact: x is
// op(T) z formed densely and the solve gives z back. Random fractions then show the block equal
// to the vector solves, real "C" equal to "T", and CSR equal to COO, bit for bit.
TYPED_TEST(CsrSolve, RandomTriangles) {
  using V = typename TestFixture::V;
  using Mat = typename TestFixture::Mat;
  coo_kernel_test::lcg g{2024};
  const auto next = [&g](int span) { return g.next(span); };
  const int64_t n = 9;
  for (bool lower : {true, false})
    for (bool unit : {true, false})
      for (char op : {'N', 'T', 'C'}) {
        SCOPED_TRACE(std::string(lower ? "lower" : "upper") + (unit ? " unit " : " ") + op);
        std::vector<row> exact(n), frac(n);
        std::vector<cplx> dense(n * n, 0.0);
        for (int64_t i = 1; i <= n; ++i) {
          for (int64_t j = 1; j <= n; ++j) {
            const bool off = lower ? j < i : j > i;
            if ((off && next(3) != 0) || (j == i && !unit)) {
              const cplx e = j == i ? (next(2) ? cplx(1) : is_complex<V> ? cplx(0, 1) : cplx(-1))
                                    : cplx(next(5) - 2, is_complex<V> ? next(5) - 2 : 0);
              exact[i - 1].push_back({j, e});
              frac[i - 1].push_back({j, j == i ? cplx(1.0 + next(64) / 64.0, 0.25)
                                               : cplx((next(200) - 100) / 37.0, (next(200) - 100) / 41.0)});
              dense[(i - 1) * n + (j - 1)] = e;
            }
          }
          if (unit) dense[(i - 1) * n + (i - 1)] = 1;
        }
        // x = op(T) z.
        std::vector<cplx> z(n), xs(n, 0.0);
        for (int64_t i = 0; i < n; ++i) z[i] = cplx(next(9) - 4, is_complex<V> ? next(9) - 4 : 0);
        for (int64_t i = 0; i < n; ++i)
          for (int64_t j = 0; j < n; ++j) {
            const cplx t = op == 'N' ? dense[i * n + j] : dense[j * n + i];
            xs[i] += (op == 'C' ? std::conj(t) : t) * z[j];
          }
        Mat a;
        triangle(a, n, lower, unit, exact);
        std::vector<V> y(n, V(7));
        int32_t info = -1;
        a.inner_cssv(V(1), vals<V>(xs), V(0), y, info, op);
        ASSERT_EQ(info, 0);
        EXPECT_EQ(y, vals<V>(z));

        Mat f;
        triangle(f, n, lower, unit, frac);
        std::vector<V> x(n * 6);
        for (auto& v : x) v = val<V>({(next(100) - 50) / 7.0, (next(100) - 50) / 9.0});
        std::vector<std::vector<V>> cols(6);
        for (int64_t c = 0; c < 6; ++c) {
          cols[c].assign(n, V(0));
          f.inner_cssv(V(1), std::span<const V>(x.data() + c * n, n), V(0), cols[c], info, op);
        }
        for (int64_t nc = 1; nc <= 6; ++nc) {
          std::vector<V> yb(n * nc, V(7));
          f.inner_cssm(V(1), kvl::MatView<const V>(x.data(), n, nc), V(0), kvl::MatView<V>(yb.data(), n, nc), info,
                       op);
          for (int64_t c = 0; c < nc; ++c)
            EXPECT_TRUE(same_bits(std::vector<V>(yb.begin() + c * n, yb.begin() + (c + 1) * n), cols[c]))
                << nc << " columns, column " << c + 1;
        }
        if (op == 'C' && !is_complex<V>) {
          std::vector<V> yt(n);
          f.inner_cssv(V(1), std::span<const V>(x.data(), n), V(0), yt, info, 'T');
          EXPECT_TRUE(same_bits(yt, cols[0]));
        }
        // The COO solve sums a row of an upper triangle backwards; elsewhere the order is one.
        if (lower || op != 'N') {
          kvl::coo_sparse_mat<V, int32_t> b;
          int32_t cinfo = 0;
          f.cp_to_coo(b, cinfo);
          ASSERT_EQ(cinfo, 0);
          b.set_triangle();
          b.set_lower(lower);
          b.set_unit(unit);
          std::vector<V> yc(n);
          b.inner_cssv(V(1), std::span<const V>(x.data(), n), V(0), yc, cinfo, op);
          EXPECT_TRUE(same_bits(yc, cols[0]));
        }
      }
}

// The base class's scaled solves and the solve on vector objects reach these through the
// virtual table.
TYPED_TEST(CsrSolve, BaseSolvesReachTheCsrSolve) {
  using V = typename TestFixture::V;
  using Mat = typename TestFixture::Mat;
  Mat a;
  triangle(a, 2, true, false, {{{1, 2}}, {{1, 1}, {2, 4}}});
  const kvl::base_mat<V, int32_t>& b = a;
  const std::vector<V> x = vals<V>({2, 9}), d = vals<V>({2, 3});
  std::vector<V> y(2, V(7));
  int32_t info = -1;
  b.cssv(V(1), x, V(0), y, info, 'T');
  ASSERT_EQ(info, 0);
  EXPECT_EQ(y, vals<V>({-0.125, 2.25}));
  b.cssv(V(1), x, V(0), y, info, 'N', 'L', std::span<const V>(d));
  ASSERT_EQ(info, 0);
  EXPECT_EQ(y, vals<V>({2, 6}));
  kvl::base_vect<V> xv, yv;
  const std::vector<V> y1 = vals<V>({1, 1});
  xv.bld_x(kvl::StridedView<const V>(x.data(), 2));
  yv.bld_x(kvl::StridedView<const V>(y1.data(), 2));
  b.in_vect_sv(V(2), xv, V(3), yv, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(yv.v[0], V(5));
  EXPECT_EQ(yv.v[1], V(7));
}

}  // namespace

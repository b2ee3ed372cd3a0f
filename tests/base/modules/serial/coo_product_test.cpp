// COO products csmv and csmm of the 4-byte members, typed over s d c z: every letter against
// the entries applied one by one to a dense y, the summation order of the plain product, the
// unit diagonal, the alpha and beta cases, the failures in order, and entries outside the
// matrix.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "tests/base/modules/serial/coo_kernel_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using namespace coo_kernel_test;

// Each typed case below runs once per element type in Narrow. Inputs and expected results are
// therefore written once as complex numbers and turned into V by val and vals. With a real V the
// imaginary part has to drop out on both sides for one set of numbers to serve every type.
template <class V>
using CooProduct = KernelTest<V>;
TYPED_TEST_SUITE(CooProduct, Narrow);

// Row and column numbers in e start at 1. The unit flag adds an identity on the leading min(nr,
// nc) positions on top of the stored entries, both in the matrix under test and in one_by_one, so
// a new case needs no other change.
struct matrix_case {
  const char* name;
  int32_t nr, nc;
  bool unit;
  std::vector<entry> e;
};

// Storage orders the products must accept: unsorted, repeated positions, rows split into
// several runs, empty rows, a unit diagonal with and without stored entries.
const std::vector<matrix_case>& matrices() {
  // Repeated positions add up: in the first case (2,1) is stored as 1+i, -2 and 1+3i, which
  // together act as 4i. In the unit 3x5 case the stored 3 at (2,2) does not replace the unit
  // diagonal, so that position acts as 4.
  static const std::vector<matrix_case> m = {
      {"unsorted 3x4 with repeats and split runs",
       3,
       4,
       false,
       {{2, 1, {1, 1}},
        {1, 3, {2, 0}},
        {3, 4, {-1, 2}},
        {1, 1, {3, -1}},
        {2, 1, {-2, 0}},
        {2, 1, {1, 3}},
        {3, 2, {1, 0}},
        {1, 3, {1, -1}},
        {2, 4, {4, 2}}}},
      {"row-sorted 4x3 with an empty row", 4, 3, false, {{1, 1, {2, 0}}, {1, 3, {-1, 1}}, {3, 2, {3, 0}}, {4, 1, {1, -2}}, {4, 3, {5, 0}}}},
      {"unit 3x5 with a stored diagonal entry", 3, 5, true, {{1, 2, {2, 1}}, {3, 5, {-1, 0}}, {2, 2, {3, 0}}, {1, 4, {1, 1}}}},
      {"unit 5x3 without entries", 5, 3, true, {}},
      {"2x2 without entries", 2, 2, false, {}},
  };
  return m;
}

// y = alpha op(A) x + beta y with std::complex arithmetic, the entries one at a time.
template <class V>
std::vector<V> one_by_one(const matrix_case& c, char op, V alpha, const std::vector<V>& x, V beta,
                          std::vector<V> y) {
  // The op letter must already be upper case here; any letter other than T or C means the plain
  // product. For a 3x4 matrix, N gives m = 3 and n = 4, while T and C swap them.
  const bool tr = op == 'T' || op == 'C', conj = op == 'C';
  const int32_t m = tr ? c.nc : c.nr, n = tr ? c.nr : c.nc;
  // Beta 0 assigns zero instead of multiplying, because 0 times NaN would stay NaN. Elements from
  // m on are left as they came, which lets callers pass y with spare rows and compare the whole
  // vector.
  for (int32_t i = 0; i < m; ++i) y[i] = beta == V(0) ? V(0) : beta * y[i];
  if (c.unit)
    for (int32_t i = 0; i < std::min(m, n); ++i) y[i] += alpha * x[i];
  // Nothing checks the indices, so this reference works only for entries inside the matrix. The
  // transposed branch swaps the roles of row and column: entry (2,4) reads x[3] and updates y[1]
  // for N, but reads x[1] and updates y[3] for T.
  for (const entry& e : c.e) {
    V v = val<V>(e.v);
    if constexpr (is_complex<V>)
      if (conj) v = std::conj(v);
    if (tr) {
      y[e.j - 1] += alpha * (v * x[e.i - 1]);
    } else {
      y[e.i - 1] += alpha * (v * x[e.j - 1]);
    }
  }
  return y;
}

// Runs the full cross of matrices, letters and coefficient pairs. csmv is checked against
// one_by_one first, then csmm column by column against both csmv and one_by_one, so a mismatch
// shows which of the two kernels departs. Exact equality holds because all inputs are small
// integers or halves, whose products and sums are not rounded.
TYPED_TEST(CooProduct, EveryLetterMatchesTheEntriesAppliedOneByOne) {
  using V = TypeParam;
  // Lower case must act like upper case, and the unknown letter X must act like N.
  const std::vector<std::string> letters = {"N", "T", "C", "t", "c", "X"};
  const std::vector<std::pair<cplx, cplx>> coefs = {{1, 0}, {-1, 1}, {2, -3}, {{0.5, 1}, {1, -2}}};
  // The sentinel fills the spare rows of x and y. A stray write to a spare row of y, or a read of
  // one in x, then shows up in the comparison.
  const V sentinel = val<V>({99, 7});
  for (const matrix_case& mc : matrices()) {
    coo<V> a;
    assemble(a, mc.nr, mc.nc, mc.e);
    a.set_unit(mc.unit);
    for (const std::string& letter : letters) {
      const char op = static_cast<char>(std::toupper(letter[0]));
      const bool tr = op == 'T' || op == 'C';
      const int32_t m = tr ? mc.nc : mc.nr, n = tr ? mc.nr : mc.nc;
      for (const auto& [ca, cb] : coefs) {
        SCOPED_TRACE(std::string(mc.name) + ", trans " + letter + ", alpha " + std::to_string(ca.real()));
        const V alpha = val<V>(ca), beta = val<V>(cb);
        // Vectors: rows beyond n and m are spare.
        const int64_t ldx = n + 2, ldy = m + 3;
        // Values change with both row and column, so a kernel that mixes up columns or uses the
        // wrong leading dimension cannot match by chance of equal data.
        const auto x_at = [](int32_t k, int64_t c) { return val<V>({double(k + 1 + c), double(k % 3) - 1}); };
        const auto y_at = [](int32_t k, int64_t c) { return val<V>({double(2 - k + c), 1}); };
        std::vector<V> x(ldx, sentinel), y(ldy, sentinel);
        for (int32_t k = 0; k < n; ++k) x[k] = x_at(k, 0);
        for (int32_t k = 0; k < m; ++k) y[k] = y_at(k, 0);
        const std::vector<V> y0 = y;
        int32_t info = -1;
        if (letter == "N") {
          a.csmv(alpha, x, beta, y, info);  // trans absent
        } else {
          a.csmv(alpha, x, beta, y, info, letter[0]);
        }
        ASSERT_EQ(info, 0);
        EXPECT_EQ(y, one_by_one<V>(mc, op, alpha, x, beta, y0));

        // Blocks of ncx columns in x and one more in y (not computed): the kernels keep up to
        // four columns in locals and more in a workspace.
        for (int64_t ncx : {3, 6}) {
          const int64_t ncy = ncx + 1;
          std::vector<V> xb(ldx * ncx, sentinel), yb(ldy * ncy, sentinel);
          for (int64_t c = 0; c < ncx; ++c)
            for (int32_t k = 0; k < n; ++k) xb[k + c * ldx] = x_at(k, c);
          for (int64_t c = 0; c < ncy; ++c)
            for (int32_t k = 0; k < m; ++k) yb[k + c * ldy] = y_at(k, c);
          const std::vector<V> yb0 = yb;
          procs<V>::csmm(alpha, a, kvl::MatView<const V>(xb.data(), n, ncx, ldx), beta,
                         kvl::MatView<V>(yb.data(), m, ncy, ldy), info, letter[0]);
          ASSERT_EQ(info, 0);
          for (int64_t c = 0; c < ncy; ++c) {
            // The slice spans the whole leading dimension, so the three spare rows under each
            // column are compared too.
            const std::vector<V> got(yb.begin() + c * ldy, yb.begin() + (c + 1) * ldy);
            const std::vector<V> before(yb0.begin() + c * ldy, yb0.begin() + (c + 1) * ldy);
            // The extra column of y must come back untouched, not even scaled by beta, though beta
            // is nonzero in every pair.
            if (c == ncx) {
              EXPECT_EQ(got, before) << "column beyond x";
              continue;
            }
            const std::vector<V> xc(xb.begin() + c * ldx, xb.begin() + (c + 1) * ldx);
            std::vector<V> yc = before;
            procs<V>::csmv(alpha, a, xc, beta, yc, info, letter[0]);
            EXPECT_EQ(got, yc) << ncx << " columns, column " << c << " against csmv";
            EXPECT_EQ(got, one_by_one<V>(mc, op, alpha, xc, beta, before)) << ncx << " columns, column " << c;
          }
        }
      }
    }
  }
}

TEST(CooProductOrder, EachRunIsSummedBeforeAlphaScalesIt) {
  kvl_test::reset_error_state();
  // 2^-53 is half the spacing of doubles just above 1, so 1 + 2^-53 ties to even and gives 1. Near
  // 3 the spacing is 2^-51, and adding 3 2^-53, three quarters of it, rounds up. The result
  // therefore reveals whether alpha was applied to the sum or to each entry.
  const double tiny = std::ldexp(1.0, -53);
  coo<double> a;
  std::vector<double> x = {1, 1}, y = {0, 0};
  int32_t info = -1;
  assemble(a, 2, 2, {{1, 1, 1}, {1, 2, tiny}});
  kvl_d_coo_csmv(3, a, x, 0, y, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(y[0], 3.0);  // 3 (1 + 2^-53) = 3
  // The row 2 entry splits row 1 into two runs. y[0] is updated first by 3 and later by 3 2^-53,
  // so storage order alone changes the last bit.
  assemble(a, 2, 2, {{1, 1, 1}, {2, 1, 5}, {1, 2, tiny}});
  kvl_d_coo_csmv(3, a, x, 0, y, info);
  EXPECT_EQ(y[0], 3.0 + std::ldexp(1.0, -51));  // 3 + 3 2^-53, one update per run
  EXPECT_EQ(y[1], 15.0);
}

TEST(CooProductOrder, ProductsAndSumsAreRoundedApart) {
  kvl_test::reset_error_state();
  // Exactly, v*v is 1 + 2^-26 + 2^-54. The last term is below half a spacing, so the rounded
  // product equals u and cancels the first entry's -u.
  const double u = 1 + std::ldexp(1.0, -26), v = 1 + std::ldexp(1.0, -27);
  coo<double> a;
  assemble(a, 1, 2, {{1, 1, -1}, {1, 2, v}});
  std::vector<double> x = {u, v}, y = {5};
  int32_t info = -1;
  a.csmv(1, x, 0, y, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(y[0], 0.0);  // a fused v*v - u would leave 2^-54
}

TYPED_TEST(CooProduct, UnitDiagonalAddsAlphaXOnTheLeadingRows) {
  using V = TypeParam;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  coo<V> a;
  // With three rows and two columns the unit diagonal covers rows 1 and 2 only. Row 3 has nothing
  // to add and must become 0 through beta alone.
  assemble(a, 3, 2, {});
  a.set_unit();
  std::vector<V> x = vals<V>({{1, 2}, {3, -1}}), y = vals<V>({nan, nan, nan});
  int32_t info = -1;
  a.csmv(val<V>(2), x, V(0), y, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(y, vals<V>({{2, 4}, {6, -2}, 0}));  // beta 0 never reads y

  coo<V> b;
  assemble(b, 5, 3, {{4, 1, 1}});
  b.set_unit();
  std::vector<V> xb = vals<V>({1, 2, 3}), yb = vals<V>({1, 1, 1, 1, 1});
  b.csmv(val<V>(2), xb, val<V>(3), yb, info);
  EXPECT_EQ(yb, vals<V>({5, 7, 9, 5, 3}));  // rows 4 and 5: beta y, row 4 its entry
}

TYPED_TEST(CooProduct, ZeroCoefficients) {
  using V = TypeParam;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  coo<V> a;
  assemble(a, 2, 2, {{1, 1, {1, 1}}, {2, 1, 2}, {2, 2, {0, 3}}});
  const std::vector<V> x = vals<V>({nan, 1});  // alpha 0 reads no x
  int32_t info = -1;
  for (const char* op : {"N", "T"}) {
    SCOPED_TRACE(op);
    std::vector<V> y = vals<V>({nan, nan});
    a.csmv(V(0), x, V(0), y, info, op[0]);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(y, vals<V>({0, 0}));
    y = vals<V>({{1, 2}, 3});
    // Negative zero must count as a zero alpha; otherwise the NaN in x would reach y.
    a.csmv(V(-0.0), x, val<V>(2), y, info, op[0]);
    EXPECT_EQ(y, vals<V>({{2, 4}, 6}));
    std::vector<V> yb = vals<V>({nan, nan, 8});
    // The views cover two rows, so the 8 behind them guards against writes past the end of y.
    a.csmm(V(0), kvl::MatView<const V>(x.data(), 2, 1), V(0), kvl::MatView<V>(yb.data(), 2, 1), info, op[0]);
    EXPECT_EQ(yb, vals<V>({0, 0, 8}));
  }
  // beta 0 over NaN: the result is finite.
  std::vector<V> xf = vals<V>({1, 2}), y = vals<V>({nan, nan});
  a.csmv(val<V>(1), xf, V(0), y, info);
  EXPECT_EQ(y, vals<V>({{1, 1}, {2, 6}}));
  // No entries, beta 2: y doubled.
  coo<V> e;
  assemble(e, 2, 2, {});
  y = vals<V>({{1, -1}, 4});
  e.csmv(val<V>(5), xf, val<V>(2), y, info);
  EXPECT_EQ(y, vals<V>({{2, -2}, 8}));
}

TYPED_TEST(CooProduct, ConjugateTransposeOfAComplexDiagonal) {
  using V = TypeParam;
  coo<V> a;
  assemble(a, 1, 1, {{1, 1, {0, 1}}});
  std::vector<V> x = vals<V>({1}), y = vals<V>({{1, 1}});
  int32_t info = -1;
  a.csmv(val<V>(1), x, val<V>(2), y, info, 'C');
  // In complex types, 2(1+i) plus conj(i) is 2+i, whereas a plain transpose would give 2+3i. In
  // real types the entry is 0 and only the doubled y remains.
  EXPECT_EQ(y, vals<V>({is_complex<V> ? cplx(2, 1) : cplx(2, 0)}));  // 2 y + (0, -1); s, d: "T"
  std::vector<V> yb = vals<V>({{1, 1}});
  a.csmm(val<V>(1), kvl::MatView<const V>(x.data(), 1, 1), val<V>(2), kvl::MatView<V>(yb.data(), 1, 1), info, 'c');
  EXPECT_EQ(yb, y);
}

TYPED_TEST(CooProduct, BlockColumnsBeyondTheShorterOperandStay) {
  using V = TypeParam;
  coo<V> a;
  assemble(a, 2, 2, {{1, 1, 1}, {2, 2, 2}});
  std::vector<V> x(4, val<V>(1)), y(10, val<V>(5));
  int32_t info = -1;
  // Two columns of x meet five of y. A times a column of ones is (1, 2), so the first two columns
  // go from 5 to 6 and 7 and the other three stay at 5.
  a.csmm(val<V>(1), kvl::MatView<const V>(x.data(), 2, 2), val<V>(1), kvl::MatView<V>(y.data(), 2, 5), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(y, vals<V>({6, 7, 6, 7, 5, 5, 5, 5, 5, 5}));
  // An x without columns is accepted, reports info 0 and leaves all of y as the previous call left
  // it.
  a.csmm(val<V>(1), kvl::MatView<const V>(x.data(), 2, 0), val<V>(1), kvl::MatView<V>(y.data(), 2, 5), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(y, vals<V>({6, 7, 6, 7, 5, 5, 5, 5, 5, 5}));
}

// The matrix is 3x5, so N needs x of 5 and y of 3, and T or C the reverse. The three integers in a
// size record are the argument position, the length given and the length needed: {5, 4, 5} says
// that argument five, y, has 4 elements where 5 are needed.
TYPED_TEST(CooProduct, FailuresComeInOrderAndLeaveYAlone) {
  using V = TypeParam;
  const std::string mv = named<V>("?_coo_csmv_impl"), mm = named<V>("?_coo_csmm_impl");
  coo<V> a;
  assemble(a, 3, 5, {{1, 5, 1}});
  std::vector<V> x2(2, val<V>(1)), x3(3, val<V>(1)), y4(4, val<V>(7)), y5(5, val<V>(7));
  const std::vector<V> y4_0 = y4, y5_0 = y5;
  int32_t info = -1;
  a.csmv(val<V>(1), x2, V(0), y4, info, 'T');  // both short: x first
  EXPECT_EQ(info, 36);
  expect_one_record(36, mv, "", {3, 2, 3});
  a.csmv(val<V>(1), x3, V(0), y4, info, 't');
  EXPECT_EQ(info, 36);
  expect_one_record(36, mv, "", {5, 4, 5});
  a.csmm(val<V>(1), kvl::MatView<const V>(x2.data(), 2, 1), V(0), kvl::MatView<V>(y4.data(), 4, 1), info, 'T');
  expect_one_record(36, mm, "", {3, 2, 3});
  a.csmm(val<V>(1), kvl::MatView<const V>(x3.data(), 3, 1), V(0), kvl::MatView<V>(y4.data(), 4, 1), info, 'C');
  expect_one_record(36, mm, "", {5, 4, 5});
  a.csmv(val<V>(1), x2, V(0), y4, info);  // "N": x needs 5, y 3
  expect_one_record(36, mv, "", {3, 2, 5});
  EXPECT_EQ(y4, y4_0);

  for (bool update : {false, true}) {
    update ? a.set_upd() : a.set_bld();
    a.csmv(val<V>(1), y5, V(0), y5, info);
    EXPECT_EQ(info, 1121);
    expect_one_record(1121, mv);
    // The empty views are also too short, yet 1121 is expected, so the state check has to come
    // before the size checks.
    a.csmm(val<V>(1), kvl::MatView<const V>(x2.data(), 0, 0), V(0), kvl::MatView<V>(y5.data(), 0, 0), info);
    EXPECT_EQ(info, 1121);
    expect_one_record(1121, mm);
  }
  a.set_asb();
  EXPECT_EQ(y5, y5_0);

  // The workspace comes after the checks, before the alpha test.
  for (cplx alpha : {cplx(1), cplx(0)}) {
    // Arming is repeated on each pass so that both alphas meet a failing allocation. Getting 4010
    // for alpha 0 as well shows that the shortcut for a zero alpha is taken only after the
    // workspace exists. x3 serves as y here and must keep its ones despite beta 0.
    kvl::alloc_fault::arm(0);
    a.csmm(val<V>(alpha), kvl::MatView<const V>(y5.data(), 5, 1), V(0), kvl::MatView<V>(x3.data(), 3, 1), info);
    EXPECT_EQ(info, 4010);
    expect_one_record(4010, mm, "allocate");
    EXPECT_EQ(x3, std::vector<V>(3, val<V>(1)));
  }
  EXPECT_EQ(action(), kvl_act_ret_);
}

TYPED_TEST(CooProduct, CallsRestoreTheCallersErrorAction) {
  using V = TypeParam;
  coo<V> a;
  assemble(a, 2, 2, {{1, 1, 1}});
  std::vector<V> x(2, val<V>(1)), y(2, val<V>(1));
  int32_t info = -1;
  kvl_set_erraction(kvl_act_print_);
  // Alpha 0 and alpha 2 are both tried because a shortcut return must restore the action just as
  // the full product does.
  for (cplx alpha : {cplx(0), cplx(2)}) {
    a.csmv(val<V>(alpha), x, val<V>(1), y, info);
    EXPECT_EQ(action(), kvl_act_print_);
    a.csmm(val<V>(alpha), kvl::MatView<const V>(x.data(), 2, 1), val<V>(1), kvl::MatView<V>(y.data(), 2, 1), info);
    EXPECT_EQ(action(), kvl_act_print_);
  }
  // The failing call runs inside the capture because the print action writes the message to
  // stderr. The action must still be in place afterwards, on the error path as well.
  const std::string err = kvl_test::stderr_of([&] {
    a.set_bld();
    a.csmv(val<V>(1), x, val<V>(1), y, info);
  });
  EXPECT_EQ(info, 1121);
  EXPECT_EQ(action(), kvl_act_print_);
  EXPECT_NE(err.find("Invalid state for sparse matrix"), std::string::npos) << err;
}

// Stored indices outside the matrix address nothing: x and y are exactly as long as needed,
// so a sanitizer build sees any access beyond them.
TYPED_TEST(CooProduct, EntriesOutsideTheMatrixAreSkipped) {
  using V = TypeParam;
  coo<V> a;
  // Four entries have a row or column outside 1 to 3, each with value 9 so that a wrongly used one
  // is easy to see. What remains is the diagonal 1, 2, 3, the same for all three letters: x = (1,
  // 2, 3) gives (1, 4, 9), and adding y gives (2, 5, 10).
  assemble(a, 3, 3, {{1, 5, 9}, {1, 1, 1}, {0, 2, 9}, {2, 2, 2}, {5, 1, 9}, {3, -1, 9}, {3, 3, 3}});
  int32_t info = -1;
  for (const char* op : {"N", "T", "C"}) {
    SCOPED_TRACE(op);
    std::vector<V> x = vals<V>({1, 2, 3}), y = vals<V>({1, 1, 1});
    a.csmv(val<V>(1), x, val<V>(1), y, info, op[0]);
    EXPECT_EQ(y, vals<V>({2, 5, 10}));
    std::vector<V> ym = vals<V>({1, 1, 1});
    a.csmm(val<V>(2), kvl::MatView<const V>(x.data(), 3, 1), val<V>(1), kvl::MatView<V>(ym.data(), 3, 1), info,
           op[0]);
    EXPECT_EQ(ym, vals<V>({3, 9, 19}));
  }
  // A count beyond the arrays reads the stored entries only.
  a.nnz = 40;
  std::vector<V> x = vals<V>({1, 2, 3}), y = vals<V>({0, 0, 0});
  a.csmv(val<V>(1), x, V(0), y, info);
  EXPECT_EQ(y, vals<V>({1, 4, 9}));
}

}  // namespace

// Default scaled triangular solves and vector-object products of the 4-byte value-typed classes,
// typed over s d c z, on a small dense triangular format (its inner solves by substitution)
// and on COO: hand-computed results of cssv, cssm and vect_cssv from one table, the blocks'
// columns, empty matrices, the failure records at action 0, the temporary without memory, the
// host/device calls of the vector forms, and a missing diagonal entry through COO.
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
#include "korvel/base/modules/serial/kvl_base_mat.hpp"
#include "korvel/base/modules/serial/kvl_base_vect.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "tests/base/modules/serial/coo_kernel_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using coo_kernel_test::cplx;
using coo_kernel_test::is_complex;
using coo_kernel_test::named;
using coo_kernel_test::val;
using coo_kernel_test::vals;

// For real types the value itself is widened to double, so the checks can compare s, d, c and z
// results against one table in double precision.
template <class V>
double re(V v) {
  if constexpr (is_complex<V>) return v.real(); else return static_cast<double>(v);
}
// Real types yield 0, which is finite. In the missing-diagonal test the real part therefore
// decides alone for s and d, while for c and z either part may be the non-finite one.
template <class V>
double im(V v) {
  if constexpr (is_complex<V>) return v.imag(); else return 0;
}

// A dense m x n matrix flagged triangular; the inner solves substitute over the triangle the
// header names (op by trans, "C" conjugating), csmv multiplies. Each records what it was
// handed; fail_inner / fail_csmv make them push a record and return that code.
template <class V>
struct tri : kvl::sparse_format<tri<V>, kvl::base_mat<V, int32_t>> {
  std::vector<V> a;  // column-major
  // Holds the letter as it arrived, before op_of folds it. The '?' start value is a letter that no
  // test passes, so a comparison with an absent letter fails if the inner solve was not reached.
  // These members are mutable because the overrides that write them are const.
  mutable std::optional<char> seen_trans{'?'};
  mutable int64_t seen_xcols = -1, seen_ycols = -1, inner_calls = 0;
  // Codes to fail with; 0 means succeed. The two are separate because in_vect_sv and vect_mv reach
  // different overrides and treat a failure differently.
  int32_t fail_inner = 0, fail_csmv = 0;

  std::string_view get_fmt() const override { return "TRI  "; }

  // Entry (i, j) of op(T), counted from 0. Transposition swaps the indices instead of moving data:
  // at(0, 1, 'T') on the lower example reads a[1] = 1, which is T(2,1).
  V at(int64_t i, int64_t j, char op) const {
    if (op == 'N') return a[i + j * this->m];
    const V e = a[j + i * this->m];
    if constexpr (is_complex<V>) {
      if (op == 'C') return std::conj(e);
    }
    return e;
  }
  // An absent letter means 'N' and lower case is folded to upper. For real types 'C' becomes 'T',
  // so the substitution sees one transposed form there.
  static char op_of(std::optional<char> trans) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(trans.value_or('N'))));
    return (c == 'C' && !is_complex<V>) ? 'T' : c;
  }
  // z = op(T)^-1 x.
  std::vector<V> solve(const V* x, char op) const {
    const int64_t n = this->m;
    // Transposing turns a lower triangle into an upper one, so op(T) is lower exactly when the
    // flag and the absence of transposition agree. Upper with 'T' gives false == false, hence
    // lower, and the rows run forwards.
    const bool lower = this->is_lower() == (op == 'N');
    std::vector<V> z(static_cast<std::size_t>(n));
    for (int64_t s = 0; s < n; ++s) {
      // Rows go in the order in which their dependencies become known: top down for a lower op(T),
      // bottom up for an upper one. With n = 3 the upper order is 2, 1, 0.
      const int64_t i = lower ? s : n - 1 - s;
      V acc = x[i];
      // Subtracts the unknowns already solved. For the lower example and x = (2, 9, 16): 2 / 2 =
      // 1, then (9 - 1) / 4 = 2, then (16 - 3 * 2) / 5 = 2.
      for (int64_t j = 0; j < n; ++j)
        if (lower ? j < i : j > i) acc -= at(i, j, op) * z[j];
      // With a unit diagonal the stored diagonal is not read. make() stores zeros there for
      // unit_upper, so reading it would divide by zero.
      z[i] = this->is_unit() ? acc : acc / at(i, i, op);
    }
    return z;
  }
  // A zero beta must leave y unread: the tables start y at NaN, and 0 * NaN would carry the NaN
  // into the result. The solve has finished in z before y is written, so z does not depend on y.
  void combine(const std::vector<V>& z, V alpha, V beta, V* y) const {
    for (std::size_t i = 0; i < z.size(); ++i) y[i] = kvl::is_zero(beta) ? alpha * z[i] : alpha * z[i] + beta * y[i];
  }
  // Sets info and pushes the record before returning true, so the caller can return at once with y
  // untouched. A code of 0 changes nothing and returns false.
  bool failing(int32_t code, int32_t& info) const {
    if (code == 0) return false;
    info = code;
    kvl_errpush(code, "tri_inner");
    return true;
  }

  void inner_cssv(V alpha, std::span<const V> x, V beta, std::span<V> y, int32_t& info,
                  std::optional<char> trans) const override {
    // Counted before a requested failure is acted on, so inner_calls == 0 proves that a call was
    // turned back before it reached the format.
    ++inner_calls;
    seen_trans = trans;
    info = 0;
    if (failing(fail_inner, info)) return;
    combine(solve(x.data(), op_of(trans)), alpha, beta, y.data());
  }
  void inner_cssm(V alpha, kvl::MatView<const V> x, V beta, kvl::MatView<V> y, int32_t& info,
                  std::optional<char> trans) const override {
    ++inner_calls;
    seen_trans = trans;
    // Recorded as handed over, before the loop below takes the smaller count. This lets a test
    // tell blocks already cut to common columns from blocks passed whole.
    seen_xcols = x.cols, seen_ycols = y.cols;
    info = 0;
    if (failing(fail_inner, info)) return;
    // The bound is the smaller column count because an unscaled call can arrive with blocks of
    // different width, for example 3 columns in x and 2 in y.
    for (int64_t j = 0; j < std::min(x.cols, y.cols); ++j) combine(solve(x.col(j), op_of(trans)), alpha, beta, y.col(j));
  }
  // Both loops run over m, so this product is for square matrices. It reads the dense array
  // through at() without regard to the triangle flags, and it does not count towards inner_calls,
  // which covers solves alone.
  void csmv(V alpha, std::span<const V> x, V beta, std::span<V> y, int32_t& info,
            std::optional<char> trans) const override {
    seen_trans = trans;
    info = 0;
    if (fail_csmv != 0) {
      info = fail_csmv;
      kvl_errpush(fail_csmv, "tri_csmv");
      return;
    }
    const char op = op_of(trans);
    for (int64_t i = 0; i < this->m; ++i) {
      V acc{};
      for (int64_t j = 0; j < this->m; ++j) acc += at(i, j, op) * x[j];
      y[i] = kvl::is_zero(beta) ? alpha * acc : alpha * acc + beta * y[i];
    }
  }
};

// A triangular format without inner solves.
template <class V>
struct bare_tri : kvl::sparse_format<bare_tri<V>, kvl::base_mat<V, int32_t>> {
  // Supplies a format name and nothing else, so a solve falls through to the base class's inner
  // solves. Those fail with 700, and the name, without its trailing blank, is the text of that
  // record.
  std::string_view get_fmt() const override { return "BTRI "; }
};

// The first two shapes have real entries and run for the four value types. complex_lower has i on
// its diagonal, so the table test skips it for s and d.
enum class shape { lower, unit_upper, complex_lower };

// lower: (1,1) = 2, (2,1) = 1, (2,2) = 4, (3,2) = 3, (3,3) = 5; unit upper: (1,2) = 2,
// (1,3) = 1, (2,3) = 3; complex lower (2 x 2): (1,1) = i, (2,1) = 1, (2,2) = 2.
template <class M>
void make(M& t, shape s) {
  using V = typename M::value_type;
  t.set_triangle();
  t.set_asb();
  if (s == shape::complex_lower) {
    t.m = t.n = 2;
    // Column-major: the first column is (i, 1), the second (0, 2).
    t.a = vals<V>({{0, 1}, 1, 0, 2});
    t.set_lower();
    return;
  }
  t.m = t.n = 3;
  if (s == shape::lower) {
    t.a = vals<V>({2, 1, 0, 0, 4, 3, 0, 0, 5});
    t.set_lower();
  } else {
    // Column-major with zeros on the diagonal. The unit flag has to be set for this matrix to be
    // solvable, and a solve that ignores the flag shows up as inf or NaN.
    t.a = vals<V>({0, 0, 0, 2, 0, 0, 1, 3, 0});
    t.set_upper();
    t.set_unit();
  }
}

// Turned into a cplx it is (NaN, 0), with an ordinary imaginary part; expect_values accordingly
// tests just the real part where NaN is wanted.
const double nan = std::numeric_limits<double>::quiet_NaN();

// One row of the table, kept in complex double and converted to V when used. An absent d means an
// unscaled solve and differs from an empty one. The length of x sets the number of rows, and y0
// and want must match it.
struct solve_case {
  std::string name;
  shape s;
  std::optional<char> trans, scale;
  cplx alpha, beta;
  std::vector<cplx> x, y0;
  std::optional<std::vector<cplx>> d;
  std::vector<cplx> want;  // NaN where NaN is wanted
};

// Hand-computed: lower T z = (2, 9, 16) gives z = (1, 2, 2); T^T (1, 1, 1) = (3, 7, 5).
std::vector<solve_case> solve_cases() {
  // NaN as the starting y makes any use of the old y visible when beta is zero. Ones serve the
  // rows with a beta term: in the beta 2 row D z = (1, 4, 6) plus 2 * 1 gives (3, 6, 8), whereas
  // scaling the sum z + 2 y would give (3, 8, 12).
  const std::vector<cplx> nans(3, nan), ones(3, 1.0);
  return {
      {"no d", shape::lower, {}, {}, 1, 0, {2, 9, 16}, nans, {}, {1, 2, 2}},
      {"no d: the scale letter is ignored", shape::lower, {}, 'X', 1, 0, {2, 9, 16}, nans, {}, {1, 2, 2}},
      {"no d, alpha 2, beta 1", shape::lower, {}, {}, 2, 1, {2, 9, 16}, ones, {}, {3, 5, 5}},
      {"L, beta 0 over NaN", shape::lower, {}, 'L', 1, 0, {2, 9, 16}, nans, {{1, 2, 3}}, {1, 4, 6}},
      {"L, beta -0 over NaN", shape::lower, {}, 'L', 1, cplx(-0.0, -0.0), {2, 9, 16}, nans, {{1, 2, 3}}, {1, 4, 6}},
      {"scale absent means L", shape::lower, {}, {}, 1, 0, {2, 9, 16}, nans, {{1, 2, 3}}, {1, 4, 6}},
      {"l acts as L", shape::lower, {}, 'l', 1, 0, {2, 9, 16}, nans, {{1, 2, 3}}, {1, 4, 6}},
      {"L, beta 2: D not on the beta term", shape::lower, {}, 'L', 1, 2, {2, 9, 16}, ones, {{1, 2, 3}}, {3, 6, 8}},
      {"L, alpha 2, beta 1", shape::lower, {}, 'L', 2, 1, {2, 9, 16}, ones, {{1, 2, 3}}, {3, 9, 13}},
      {"L, beta NaN takes the general path", shape::lower, {}, 'L', 1, nan, {2, 9, 16}, ones, {{1, 2, 3}}, nans},
      {"L with T scales the rows", shape::lower, 'T', 'L', 1, 0, {3, 7, 5}, nans, {{1, 2, 3}}, {1, 2, 3}},
      {"R with T scales x", shape::lower, 'T', 'R', 1, 0, {3, 3.5, 1}, nans, {{1, 2, 5}}, {1, 1, 1}},
      {"r with T, alpha 2, beta 1", shape::lower, 'T', 'r', 2, 1, {3, 3.5, 1}, {1, 2, 3}, {{1, 2, 5}}, {3, 4, 5}},
      {"longer d, L", shape::lower, {}, 'L', 1, 0, {2, 9, 16}, nans, {{1, 2, 3, 9, 9}}, {1, 4, 6}},
      {"longer d, R", shape::lower, 'T', 'R', 1, 0, {3, 3.5, 1}, nans, {{1, 2, 5, 9}}, {1, 1, 1}},
      {"unit upper, no d", shape::unit_upper, {}, {}, 1, 0, {4, 4, 1}, nans, {}, {1, 1, 1}},
      {"unit upper, R, t handed on", shape::unit_upper, 't', 'R', 1, 0, {1, 1, 1}, nans, {{1, 3, 5}}, {1, 1, 1}},
      // T^H w = (1 - i, 2) for w = (1, 1); d enters unconjugated.
      {"C, L", shape::complex_lower, 'C', 'L', 1, 0, {{1, -1}, 2}, {nan, nan}, {{{0, 1}, {1, 1}}}, {{0, 1}, {1, 1}}},
      {"C, R", shape::complex_lower, 'C', 'R', 1, 0, {{-1, -1}, {1, -1}}, {nan, nan}, {{{0, 1}, {1, 1}}}, {1, 1}},
  };
}

// Compares as many entries as want has, so got must point to at least that many. Equality is
// exact; the inputs and results are small integers and halves that float holds exactly.
template <class V>
void expect_values(const V* got, const std::vector<cplx>& want, const std::string& what) {
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(what + ", entry " + std::to_string(i + 1));
    const cplx g(re(got[i]), im(got[i]));
    if (std::isnan(want[i].real())) {
      EXPECT_TRUE(std::isnan(g.real()));
    } else {
      EXPECT_EQ(g.real(), want[i].real());
      if (is_complex<V>) {
        EXPECT_EQ(g.imag(), want[i].imag());
      }
    }
  }
}

template <class V>
struct SolveTest : kvl_test::ErrorStateTest {
  // Disarming here covers a test that leaves early through a fatal assertion while a fault is
  // still armed; otherwise the next test could meet the failure.
  void TearDown() override {
    kvl::alloc_fault::disarm();
    kvl_test::ErrorStateTest::TearDown();
  }
};
using Values = ::testing::Types<float, double, std::complex<float>, std::complex<double>>;
TYPED_TEST_SUITE(SolveTest, Values);

// The local array x ends with this function, so the vector that is returned must not go on
// referring to it.
template <class V>
kvl::base_vect<V> vect(const std::vector<cplx>& v) {
  const auto x = vals<V>(v);
  return kvl::base_vect<V>::constructor(kvl::StridedView<const V>(x.data(), std::ssize(x)));
}

TYPED_TEST(SolveTest, HandComputedResultsOfTheThreeForms) {
  using V = TypeParam;
  for (const solve_case& c : solve_cases()) {
    if (c.s == shape::complex_lower && !is_complex<V>) continue;
    SCOPED_TRACE(c.name);
    // A fresh matrix per case resets seen_trans, so a letter seen in the previous case cannot
    // satisfy this one.
    tri<V> t;
    make(t, c.s);
    const V alpha = val<V>(c.alpha), beta = val<V>(c.beta);
    const auto x = vals<V>(c.x);
    const std::vector<V> d = vals<V>(c.d.value_or(std::vector<cplx>{}));
    // Wrapped separately from d because an empty vector cannot express absence: a missing d must
    // reach the solve as nullopt, not as a span of size 0.
    const std::optional<std::span<const V>> ds = c.d ? std::optional<std::span<const V>>(d) : std::nullopt;
    // Reset to -1 before each of the three calls, so a call that forgets to set info does not pass
    // on the previous zero.
    int32_t info = -1;

    auto y = vals<V>(c.y0);
    t.cssv(alpha, x, beta, y, info, c.trans, c.scale, ds);
    EXPECT_EQ(info, 0);
    expect_values(y.data(), c.want, "cssv");
    // The letter has to arrive as given, including lower case 't' and an absent one. Folding it is
    // left to the format.
    EXPECT_EQ(t.seen_trans, c.trans);

    // Two columns, the second doubled; y has a third column the solve does not reach.
    const int64_t m = std::ssize(c.x);
    std::vector<V> xb(x), yb(vals<V>(c.y0));
    // The solve is linear in x and y together, so doubling both columns doubles the result. Column
    // 2 can then be checked against twice the wanted column 1, with NaN staying NaN.
    for (int64_t i = 0; i < m; ++i) xb.push_back(x[i] + x[i]), yb.push_back(yb[i] + yb[i]);
    yb.insert(yb.end(), m, V(7));
    info = -1;
    t.cssm(alpha, kvl::MatView<const V>(xb.data(), m, 2), beta, kvl::MatView<V>(yb.data(), m, 3), info, c.trans,
           c.scale, ds);
    EXPECT_EQ(info, 0);
    std::vector<cplx> twice;
    for (cplx w : c.want) twice.push_back(w + w);
    expect_values(yb.data(), c.want, "cssm, column 1");
    expect_values(yb.data() + m, twice, "cssm, column 2");
    // Checked just for scaled calls, where the common columns are cut before the inner solve.
    // Without d the format receives all three columns of y, and what it does with the third is its
    // own affair.
    if (c.d) expect_values(yb.data() + 2 * m, std::vector<cplx>(m, 7.0), "cssm, column 3");
    EXPECT_EQ(t.seen_trans, c.trans);

    auto xv = vect<V>(c.x), yv = vect<V>(c.y0);
    std::optional<kvl::base_vect<V>> dv;
    if (c.d) dv = vect<V>(*c.d);
    info = -1;
    t.vect_cssv(alpha, xv, beta, yv, info, c.trans, c.scale, dv ? &*dv : nullptr);
    EXPECT_EQ(info, 0);
    expect_values(yv.v.data(), c.want, "vect_cssv");
    // Success must also leave the error stack empty, not merely return info = 0.
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
}

TYPED_TEST(SolveTest, BlocksSolveOnlyTheColumnsBothHaveWhenScaled) {
  using V = TypeParam;
  tri<V> t;
  make(t, shape::lower);
  const auto col = vals<V>({2, 9, 16});
  std::vector<V> x3;
  for (int k = 0; k < 3; ++k) x3.insert(x3.end(), col.begin(), col.end());
  const std::vector<V> d = vals<V>({1, 2, 3});
  const kvl::MatView<const V> xm(x3.data(), 3, 3);
  // L and R are both tried because they scale different sides: the solved columns of y for L, the
  // columns of x for R. With beta 0, L works without a temporary and R needs one, yet the format
  // must see 2 and 2 columns either way.
  for (std::optional<char> scale : {std::optional<char>('L'), std::optional<char>('R')}) {
    std::vector<V> y(6, V(7));
    int32_t info = -1;
    t.cssm(V(1), xm, V(0), kvl::MatView<V>(y.data(), 3, 2), info, {}, scale, std::span<const V>(d));
    EXPECT_EQ(info, 0);
    EXPECT_EQ(t.seen_xcols, 2);
    EXPECT_EQ(t.seen_ycols, 2);
  }
  // Without d the inner solve gets both blocks whole.
  std::vector<V> y(6, V(7));
  int32_t info = -1;
  t.cssm(V(1), xm, V(0), kvl::MatView<V>(y.data(), 3, 2), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(t.seen_xcols, 3);
  EXPECT_EQ(t.seen_ycols, 2);
  expect_values(y.data() + 3, {1, 2, 2}, "column 2");
}

TYPED_TEST(SolveTest, EmptyMatricesPassEveryCheck) {
  using V = TypeParam;
  // The dimensions stay at their initial value, so zero-length operands, and a d of size 0 for
  // either side, have to meet the size checks.
  tri<V> t;
  t.set_triangle();
  t.set_asb();
  t.set_lower();
  std::vector<V> none;
  const std::span<const V> d(none);
  kvl::base_vect<V> xv, yv, dv;
  for (std::optional<char> scale : {std::optional<char>('L'), std::optional<char>('R')}) {
    // Beta 0 and 1 take L through both of its paths, with and without the temporary, so a
    // temporary of zero entries must not count as an allocation failure.
    for (V beta : {V(0), V(1)}) {
      int32_t info = -1;
      t.cssv(V(1), none, beta, none, info, {}, scale, d);
      EXPECT_EQ(info, 0);
      info = -1;
      t.cssm(V(1), kvl::MatView<const V>(none.data(), 0, 2), beta, kvl::MatView<V>(none.data(), 0, 2), info, {},
             scale, d);
      EXPECT_EQ(info, 0);
      info = -1;
      t.vect_cssv(V(1), xv, beta, yv, info, {}, scale, &dv);
      EXPECT_EQ(info, 0);
    }
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

using record = kvl_test::ExpectedRecord;

// The stack against `want`, '?' in the names standing for the member's letter.
template <class V>
void expect_records(std::vector<record> want) {
  // The list runs from the newest record to the oldest. A 4010 pushed after an inner failure
  // therefore comes before the record it wraps.
  for (record& r : want) r.name = named<V>(r.name);
  kvl_test::expect_error_records(want);
}

// Checks on a 2 x 3 matrix (m = 2, n = 3): x against n, y against m, d against its side.
struct check_case {
  std::string name;
  bool asb, triangle;
  int64_t lx, ly;
  std::optional<int64_t> ld;
  std::optional<char> scale;
  record want;
};

TYPED_TEST(SolveTest, ChecksInOrderLeaveYAsItWas) {
  using V = TypeParam;
  // Several rows break two rules at once to fix the order of the checks. The first has wrong sizes
  // as well as no assembly and must report 1121; the fourth has a short x and no triangle and must
  // report the size.
  const std::vector<check_case> cases = {
      {"not assembled, before the sizes", false, true, 1, 1, {}, {}, {1121, "?_cssm", "", {}}},
      {"x and y short: only x", true, true, 2, 1, {}, {}, {36, "?_cssm", "", {3, 3}}},
      {"y short", true, true, 3, 1, {}, {}, {36, "?_cssm", "", {5, 2}}},
      {"not triangular with a short x: the size", true, false, 2, 2, {}, {}, {36, "?_cssm", "", {3, 3}}},
      {"not triangular", true, false, 3, 2, {}, {}, {1121, "?_cssm", "", {}}},
      {"R: d against n", true, true, 3, 2, 2, 'R', {36, "?_cssm", "", {9, 3}}},
      {"L: d against m", true, true, 3, 2, 1, 'L', {36, "?_cssm", "", {9, 2}}},
      {"scale absent: L", true, true, 3, 2, 1, {}, {36, "?_cssm", "", {9, 2}}},
      {"scale X", true, true, 3, 2, 3, 'X', {31, "?_cssm", "X", {8, 0}}},
      {"scale x: the letter as given", true, true, 3, 2, 3, 'x', {31, "?_cssm", "x", {8, 0}}},
  };
  for (const check_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The entries are left unfilled, since every row must be refused before the inner solve reads
    // them; the inner_calls check at the end of the loop confirms that.
    tri<V> t;
    t.m = 2, t.n = 3;
    if (c.asb) t.set_asb();
    t.set_triangle(c.triangle);
    const std::vector<V> x(c.lx, V(1)), d(c.ld.value_or(0), V(1));
    const std::optional<std::span<const V>> ds = c.ld ? std::optional<std::span<const V>>(d) : std::nullopt;
    const std::vector<V> y0(c.ly, V(7));
    int32_t info = -1;
    std::vector<V> y(y0);
    t.cssv(V(1), x, V(0), y, info, {}, c.scale, ds);
    EXPECT_EQ(info, c.want.code);
    EXPECT_EQ(y, y0);
    expect_records<V>({c.want});

    std::vector<V> yb(y0);
    info = -1;
    t.cssm(V(1), kvl::MatView<const V>(x.data(), c.lx, 1), V(0), kvl::MatView<V>(yb.data(), c.ly, 1), info, {},
           c.scale, ds);
    EXPECT_EQ(info, c.want.code);
    EXPECT_EQ(yb, y0);
    expect_records<V>({c.want});

    auto xv = kvl::base_vect<V>::constructor(kvl::StridedView<const V>(x.data(), c.lx));
    auto yv = kvl::base_vect<V>::constructor(kvl::StridedView<const V>(y0.data(), c.ly));
    // Built even when the case has no d, with zero entries then. The call below passes nullptr in
    // that case, so the empty vector is not mistaken for a d that is too short.
    auto dv = kvl::base_vect<V>::constructor(kvl::StridedView<const V>(d.data(), std::ssize(d)));
    info = -1;
    t.vect_cssv(V(1), xv, V(0), yv, info, {}, c.scale, c.ld ? &dv : nullptr);
    EXPECT_EQ(info, c.want.code);
    EXPECT_EQ(std::vector<V>(yv.v.data(), yv.v.data() + c.ly), y0);
    expect_records<V>({c.want});
    EXPECT_EQ(t.inner_calls, 0);
  }
}

// What the inner solve or the temporary makes of a call: (scale, beta) selects the path.
struct path {
  std::string name;
  std::optional<char> scale;
  double beta;
  bool temporary;
};
const std::vector<path> paths = {
    {"no d", std::nullopt, 1, false},
    {"R", 'R', 0, true},
    {"L, beta 0", 'L', 0, false},
    {"L, beta 1", 'L', 1, true},
};

TYPED_TEST(SolveTest, InnerFailuresComeBackAs4010OverTheirRecords) {
  using V = TypeParam;
  const std::vector<V> x(3, V(1)), d(3, V(1));
  for (const path& p : paths) {
    SCOPED_TRACE(p.name);
    const std::optional<std::span<const V>> ds =
        p.scale ? std::optional<std::span<const V>>(d) : std::nullopt;
    bare_tri<V> b;
    b.m = b.n = 3;
    b.set_asb();
    b.set_triangle();
    std::vector<V> y(3, V(7));
    int32_t info = -1;
    // The span form reports inner_spsm as its text and the block form inner_cssm, though both
    // records carry the name ?_cssm.
    b.cssv(V(1), x, V(p.beta), y, info, {}, p.scale, ds);
    EXPECT_EQ(info, 4010);
    expect_records<V>({{4010, "?_cssm", "inner_spsm"}, {700, "?_base_inner_cssv", "BTRI"}});
    info = -1;
    b.cssm(V(1), kvl::MatView<const V>(x.data(), 3, 1), V(p.beta), kvl::MatView<V>(y.data(), 3, 1), info, {},
           p.scale, ds);
    EXPECT_EQ(info, 4010);
    expect_records<V>({{4010, "?_cssm", "inner_cssm"}, {700, "?_base_inner_cssm", "BTRI"}});
    auto xv = vect<V>({1, 1, 1}), yv = vect<V>({7, 7, 7}), dv = vect<V>({1, 1, 1});
    info = -1;
    b.vect_cssv(V(1), xv, V(p.beta), yv, info, {}, p.scale, p.scale ? &dv : nullptr);
    EXPECT_EQ(info, 4010);
    // Three records here, one more than in the span form: the vector solve goes through
    // in_vect_sv, which adds its own 4010 between the outer one and the format's 700.
    expect_records<V>({{4010, "?_cssm", "inner_spsm"},
                       {4010, "?_base_inner_vect_sv", "inner_spsm"},
                       {700, "?_base_inner_cssv", "BTRI"}});
    EXPECT_EQ(std::vector<V>(yv.v.data(), yv.v.data() + 3), std::vector<V>(3, V(7)));

    // A failing inner solve of a format: its code under 4010.
    tri<V> t;
    make(t, shape::lower);
    t.fail_inner = 1234;
    info = -1;
    t.cssv(V(1), x, V(p.beta), y, info, {}, p.scale, ds);
    EXPECT_EQ(info, 4010);
    expect_records<V>({{4010, "?_cssm", "inner_spsm"}, {1234, "tri_inner", ""}});
  }
}

TYPED_TEST(SolveTest, ATemporaryWithoutMemoryIs4010) {
  using V = TypeParam;
  tri<V> t;
  make(t, shape::lower);
  const std::vector<V> x = vals<V>({2, 9, 16}), d(3, V(1));
  for (const path& p : paths) {
    if (!p.temporary) continue;
    SCOPED_TRACE(p.name);
    std::vector<V> y(3, V(7));
    int32_t info = -1;
    // Operands are built before arming, so the fault falls on the temporary. The argument is the
    // number of allocations that succeed first, and it is armed again for the next call because
    // this one uses it up.
    kvl::alloc_fault::arm(0);
    t.cssv(V(1), x, V(p.beta), y, info, {}, p.scale, std::span<const V>(d));
    EXPECT_EQ(info, 4010);
    expect_records<V>({{4010, "?_cssm", "inner_spsm"}});
    info = -1;
    kvl::alloc_fault::arm(0);
    t.cssm(V(1), kvl::MatView<const V>(x.data(), 3, 1), V(p.beta), kvl::MatView<V>(y.data(), 3, 1), info, {},
           p.scale, std::span<const V>(d));
    EXPECT_EQ(info, 4010);
    expect_records<V>({{4010, "?_cssm", "inner_cssm"}});
    EXPECT_EQ(y, std::vector<V>(3, V(7)));
    // The vector object, then its entries.
    for (int64_t succeed : {0, 1}) {
      auto xv = vect<V>({2, 9, 16}), yv = vect<V>({7, 7, 7}), dv = vect<V>({1, 1, 1});
      info = -1;
      kvl::alloc_fault::arm(succeed);
      t.vect_cssv(V(1), xv, V(p.beta), yv, info, {}, p.scale, &dv);
      EXPECT_EQ(info, 4010);
      const auto recs = kvl_test::pop_error_records();
      // Fatal, unlike the other checks, because the lines below index the first record.
      ASSERT_FALSE(recs.empty());
      EXPECT_EQ(recs[0].code, 4010);
      EXPECT_EQ(recs[0].text, "inner_spsm");
      EXPECT_EQ(recs.size(), succeed == 0 ? 1u : 2u);  // the entries' own 4025 below
    }
    kvl::alloc_fault::disarm();
  }
  // Holds over both paths and the three forms: the temporary is obtained before the solve starts,
  // so running out of memory leaves y as it was.
  EXPECT_EQ(t.inner_calls, 0);
}

// A vector whose newer data sit "on the device" until sync() copies them into v; it counts
// its syncs and host marks, and its factory makes more of its class.
template <class V>
struct dev_vect : kvl::base_vect<V> {
  using holder = typename kvl::base_vect<V>::holder;
  // Counts per value type, not per object, so a test has to reset it before the call it measures.
  static inline int made = 0;
  std::vector<V> device;
  bool on_dev = false;
  int syncs = 0, hosts = 0;

  dev_vect() = default;
  // Host entries stale (NaN), the values on the device.
  explicit dev_vect(const std::vector<cplx>& v) : device(vals<V>(v)), on_dev(true) {
    const std::vector<V> stale(v.size(), val<V>(nan));
    this->bld_x(kvl::StridedView<const V>(stale.data(), std::ssize(stale)));
  }
  bool is_dev() const override { return on_dev; }
  void sync() override {
    ++syncs;
    // Copies just while the device side is newer. A second sync after a host result has been
    // written must not bring the old device values back over it.
    if (on_dev) std::copy(device.begin(), device.end(), this->v.data());
    on_dev = false;
  }
  void set_host() override {
    ++hosts;
    on_dev = false;
  }
  holder make_empty() const override {
    // Reached through the virtual factory, so a temporary made from y has y's class. The new
    // object has no device data and starts on the host side.
    ++made;
    return holder(new dev_vect<V>());
  }
};

TYPED_TEST(SolveTest, VectorFormsSyncTheirOperandsAndMarkYOnTheHost) {
  using V = TypeParam;
  tri<V> t;
  make(t, shape::lower);
  struct form {
    std::string name;
    std::optional<char> scale;
    double beta;
    int made;
    std::vector<cplx> want;
  };
  const std::vector<form> forms = {
      {"no d", {}, 1, 0, {2, 3, 3}},
      {"R", 'R', 1, 1, {2, 3, 3}},  // d = 1: x unchanged
      {"L, beta 0", 'L', 0, 0, {1, 2, 2}},
      {"L, beta 1", 'L', 1, 1, {2, 3, 3}},
  };
  for (const form& f : forms) {
    SCOPED_TRACE(f.name);
    dev_vect<V> x({2, 9, 16}), y({1, 1, 1}), d({1, 1, 1});
    // Reset after the three operands exist and before the solve, so that the count covers the
    // solve's temporaries alone.
    dev_vect<V>::made = 0;
    int32_t info = -1;
    t.vect_cssv(V(1), x, V(f.beta), y, info, {}, f.scale, f.scale ? &d : nullptr);
    EXPECT_EQ(info, 0);
    expect_values(y.v.data(), f.want, "y");
    // A lower bound, since a path may sync an operand again when it goes on to the inner vector
    // solve. For d the count is exact: one sync if it is used, none otherwise.
    EXPECT_GE(x.syncs, 1);
    EXPECT_GE(y.syncs, 1);
    EXPECT_GE(y.hosts, 1);
    EXPECT_FALSE(y.is_dev());
    EXPECT_EQ(d.syncs, f.scale ? 1 : 0);
    EXPECT_EQ(dev_vect<V>::made, f.made);  // the temporary is of y's class
  }
  // in_vect_sv and vect_mv, also when the format's call fails.
  for (int32_t fail : {0, 77}) {
    SCOPED_TRACE("failing with " + std::to_string(fail));
    // The matrix is reused, so both codes are written on each pass. The override that is not
    // called ignores its own.
    t.fail_inner = t.fail_csmv = fail;
    dev_vect<V> x({2, 9, 16}), y({1, 1, 1});
    int32_t info = -1;
    t.in_vect_sv(V(1), x, V(1), y, info, 'N');
    // in_vect_sv replaces the format's 77 by 4010 and stacks its record on top, while vect_mv
    // further down hands 77 back unchanged.
    EXPECT_EQ(info, fail == 0 ? 0 : 4010);
    if (fail == 0) expect_values(y.v.data(), {2, 3, 3}, "in_vect_sv");
    EXPECT_EQ(x.syncs, 1);
    EXPECT_EQ(y.syncs, 1);
    // Expected on failure too: y was synced before the call and the format may have written to its
    // host entries, so the host mark cannot depend on success.
    EXPECT_EQ(y.hosts, 1);
    if (fail != 0) expect_records<V>({{4010, "?_base_inner_vect_sv", "inner_spsm"}, {77, "tri_inner", ""}});

    dev_vect<V> mx({1, 1, 1}), my({1, 1, 1});
    info = -1;
    t.vect_mv(V(1), mx, V(1), my, info, 'T');
    EXPECT_EQ(info, fail);
    if (fail == 0) expect_values(my.v.data(), {4, 8, 6}, "vect_mv");  // T^T (1, 1, 1) + (1, 1, 1)
    EXPECT_EQ(t.seen_trans, std::optional<char>('T'));
    EXPECT_EQ(mx.syncs, 1);
    EXPECT_EQ(my.syncs, 1);
    EXPECT_EQ(my.hosts, 1);
    if (fail != 0) expect_records<V>({{77, "tri_csmv", ""}});  // vect_mv adds none
  }
}

TYPED_TEST(SolveTest, VectMvHandsAnAbsentVectorOnAsEmpty) {
  using V = TypeParam;
  coo_kernel_test::coo<V> a;
  coo_kernel_test::assemble<V>(a, 2, 2, {{1, 1, 1}, {2, 2, 1}}, true);
  // Default-constructed, without entries, while the matrix has 2 columns. The size check of the
  // COO product must catch this, and y stays (5, 5) although beta is 0.
  kvl::base_vect<V> x;
  auto y = vect<V>({5, 5});
  int32_t info = -1;
  a.vect_mv(V(1), x, V(0), y, info);
  EXPECT_EQ(info, 36);
  expect_records<V>({{36, "?_coo_csmv_impl", "", {3, 0, 2}}});
  expect_values(y.v.data(), {5, 5}, "y");
}

// Lower, non-unit, (2,2) not stored: y(2) and y(3), which depends on it, are inf or NaN, never
// what y held, also when the solve writes into the uninitialised temporary.
TYPED_TEST(SolveTest, AMissingDiagonalEntryOfCooShowsThroughTheScaledSolve) {
  using V = TypeParam;
  coo_kernel_test::coo<V> a;
  coo_kernel_test::assemble<V>(a, 3, 3, {{1, 1, 2}, {2, 1, 1}, {3, 2, 1}, {3, 3, 4}}, true);
  a.set_triangle();
  a.set_lower();
  // With d all ones the scaling changes nothing, so the four paths can share the same
  // expectations.
  const std::vector<V> x = vals<V>({2, 3, 4}), d = vals<V>({1, 1, 1});
  for (const path& p : paths) {
    SCOPED_TRACE(p.name);
    std::vector<V> y(3, V(7));
    const std::optional<std::span<const V>> ds = p.scale ? std::optional<std::span<const V>>(d) : std::nullopt;
    int32_t info = -1;
    a.cssv(V(1), x, V(p.beta), y, info, {}, p.scale, ds);
    // The missing diagonal is not reported through info; the values are the sole sign of it.
    EXPECT_EQ(info, 0);
    // Row 1 does not depend on the missing entry: 2 / 2 = 1, plus 7 from the old y when beta is 1.
    const V expect1 = p.beta == 0 ? V(1) : V(8);
    EXPECT_EQ(y[0], expect1);
    for (int i : {1, 2}) EXPECT_FALSE(std::isfinite(re(y[i])) && std::isfinite(im(y[i])));
  }
}

}  // namespace

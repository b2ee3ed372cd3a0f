// COO triangular solves inner_cssv and inner_cssm of the 4-byte members and their workers,
// typed over s d c z: worked examples as vector solves and in every column of a block, random
// triangles against dense products, the failures in order, rows without their diagonal entry,
// and entries the sweeps may not use.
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
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/serial/kvl_coo_solve.hpp"
#include "tests/base/modules/serial/coo_kernel_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using namespace coo_kernel_test;

// Checks the COO triangular solves, which set y to alpha * inv(op(T)) * x + beta * y for a vector
// or a block of columns. The helper triangle assembles the entries by rows and sets the flags,
// because a solve with alpha non-zero needs an assembled triangle in row order. Worked examples
// and random triangles use small numbers whose solutions are exact, so results are compared by
// equality. Other tests cover what is refused, in which order, and that y then keeps its values,
// and call the workers directly on plain arrays.
template <class V>
using CooSolve = KernelTest<V>;
TYPED_TEST_SUITE(CooSolve, Narrow);

// A triangle of order n in normal form by rows, flagged as given.
template <class V>
void triangle(coo<V>& a, int32_t n, bool lower, bool unit, const std::vector<entry>& e) {
  // The flags are set after assembling and decide how the entries are read: with unit set the
  // diagonal is taken as ones and e need not hold it.
  assemble(a, n, n, e, true);
  a.set_triangle();
  a.set_lower(lower);
  a.set_unit(unit);
}

// One solve with its expected result: want is alpha times the solution for x plus beta times y0.
// Where beta is 0 the table puts 7 in y0, which must leave no trace in want. complex_only marks
// cases whose diagonal would become 0 for real members.
struct solve_case {
  const char* name;
  int32_t n;
  bool lower, unit;
  std::vector<entry> e;
  std::optional<char> trans;
  cplx alpha, beta;
  std::vector<cplx> x, y0, want;
  bool complex_only = false;
};

const std::vector<solve_case>& worked() {
  static const std::vector<entry> l248 = {{1, 1, 2}, {2, 2, 4}, {3, 1, 1}, {3, 3, 8}};
  // l5 has the rows (2), (1 4) and (0 3 5). For x = (2, 9, 16) forward substitution gives 2 / 2 =
  // 1, (9 - 1) / 4 = 2 and (16 - 3 * 2) / 5 = 2, which alpha 2 doubles to the listed (2, 4, 4).
  static const std::vector<entry> l5 = {{1, 1, 2}, {2, 1, 1}, {2, 2, 4}, {3, 2, 3}, {3, 3, 5}};
  // Transposed, u2 is solved from the top: 2 / 2 = 1, then (5 - 1) / 4 = 1. With alpha 2+i and
  // beta 1+i over y0 = (1, 2) this gives 3+2i and 4+3i, whose real parts are also right for real
  // members.
  static const std::vector<entry> u2 = {{1, 1, 2}, {1, 2, 1}, {2, 2, 4}};
  static const std::vector<entry> uu = {{1, 2, 2}, {1, 3, 1}, {2, 3, 3}};
  // Dividing by i gives -i; the conjugate transpose divides by -i and gives i, which tells it from
  // the plain transpose.
  static const std::vector<entry> i1 = {{1, 1, {0, 1}}};
  static const std::vector<solve_case> c = {
      {"lower 2 4 8, plain", 3, true, false, l248, {}, 1, 0, {2, 4, 9}, {7, 7, 7}, {1, 1, 1}},
      {"lower 2 4 8, transposed", 3, true, false, l248, 't', 1, 0, {3, 4, 8}, {7, 7, 7}, {1, 1, 1}},
      {"lower, alpha 2", 3, true, false, l5, 'N', 2, 0, {2, 9, 16}, {7, 7, 7}, {2, 4, 4}},
      {"lower, transposed, beta 1", 3, true, false, l5, 'T', 1, 1, {4, 14, 10}, {1, 1, 1}, {2, 3, 3}},
      {"lower, any other letter", 3, true, false, l5, 'X', 1, 0, {2, 9, 16}, {7, 7, 7}, {1, 2, 2}},
      {"upper, transposed", 2, false, false, u2, 'T', 1, 0, {2, 5}, {7, 7}, {1, 1}},
      {"upper, conjugate transposed", 2, false, false, u2, 'c', {2, 1}, {1, 1}, {2, 5}, {1, 2}, {{3, 2}, {4, 3}}},
      {"unit upper", 3, false, true, uu, 'N', 1, 0, {4, 4, 1}, {7, 7, 7}, {1, 1, 1}},
      {"complex diagonal i, plain", 1, true, false, i1, 'N', 1, 0, {1}, {7}, {{0, -1}}, true},
      {"complex diagonal i, transposed", 1, true, false, i1, 'T', 1, 0, {1}, {7}, {{0, -1}}, true},
      {"complex diagonal i, conjugate transposed", 1, true, false, i1, 'C', 1, 0, {1}, {7}, {{0, 1}}, true},
      {"unit without entries", 3, false, true, {}, 'N', 2, 3, {1, 2, 3}, {1, 1, 1}, {5, 7, 9}},
      {"unit without entries, transposed", 3, false, true, {}, 'T', 2, 3, {1, 2, 3}, {1, 1, 1}, {5, 7, 9}},
      {"unit lower, empty last rows", 4, true, true, {{2, 1, 1}}, 'N', 2, 0, {1, 2, 3, 4}, {7, 7, 7, 7}, {2, 2, 6, 8}},
      {"unit lower, empty last rows, beta", 4, true, true, {{2, 1, 1}}, 'T', 1, {0, 2}, {1, 2, 3, 4}, {1, 1, 1, 1},
       {{-1, 2}, {2, 2}, {3, 2}, {4, 2}}},
  };
  return c;
}

TYPED_TEST(CooSolve, WorkedExamplesAsVectorsAndInEveryColumnOfABlock) {
  using V = TypeParam;
  const V sentinel = val<V>({99, 5});
  for (const solve_case& sc : worked()) {
    if (sc.complex_only && !is_complex<V>) continue;
    SCOPED_TRACE(sc.name);
    coo<V> a;
    triangle(a, sc.n, sc.lower, sc.unit, sc.e);
    const V alpha = val<V>(sc.alpha), beta = val<V>(sc.beta);
    const std::vector<V> x = vals<V>(sc.x), y0 = vals<V>(sc.y0), want = vals<V>(sc.want);

    std::vector<V> y = y0;
    int32_t info = -1;
    a.inner_cssv(alpha, x, beta, y, info, sc.trans);
    ASSERT_EQ(info, 0);
    EXPECT_EQ(y, want);
    y = y0;
    procs<V>::cssv(alpha, a, x, beta, y, info, sc.trans);
    EXPECT_EQ(y, want);

    // Columns scaled by 1, -2, 3, ... in x (nc columns) and y (one more, not solved): up to
    // four columns are kept in locals, more in the workspace.
    const int32_t n = sc.n;
    // Two padding rows under each column hold the sentinel, so a sweep that took n for the column
    // distance, or wrote below row n, would be seen.
    const int64_t ld = n + 2;
    for (int nc : {3, 6}) {
      // The result is linear in x and y together, so a column whose x and y0 are both scaled by
      // f(c) must give want scaled by f(c); differing factors reveal mixed-up columns.
      const auto f = [](int c) { return c % 2 == 0 ? c + 1.0 : -(c + 1.0); };
      std::vector<V> xb(ld * nc, sentinel), yb(ld * (nc + 1), sentinel);
      for (int c = 0; c <= nc; ++c)
        for (int32_t i = 0; i < n; ++i) {
          if (c < nc) xb[i + c * ld] = val<V>(f(c) * sc.x[i]);
          yb[i + c * ld] = val<V>(f(c) * sc.y0[i]);
        }
      const std::vector<V> yb0 = yb;
      // x has nc columns and y one more: the smaller number is solved, so the last column of y
      // must come back as it was, padding included.
      procs<V>::cssm(alpha, a, kvl::MatView<const V>(xb.data(), n, nc, ld), beta,
                     kvl::MatView<V>(yb.data(), n, nc + 1, ld), info, sc.trans);
      ASSERT_EQ(info, 0);
      for (int c = 0; c <= nc; ++c)
        for (int64_t i = 0; i < ld; ++i) {
          const V expect = c < nc && i < n ? val<V>(f(c) * sc.want[i]) : yb0[i + c * ld];
          EXPECT_EQ(yb[i + c * ld], expect) << nc << " columns, row " << i + 1 << ", column " << c + 1;
        }
    }
  }
}

// Random integer triangles with unit-modulus diagonals, so that every solve is exact: x is
// op(T) z formed densely, and the solve gives back z.
TYPED_TEST(CooSolve, RandomTrianglesGiveBackTheDenseProductsSolution) {
  using V = TypeParam;
  coo_kernel_test::lcg g{12345};
  const auto next = [&g](int span) { return g.next(span); };
  const auto small = [&] { return cplx(next(7) - 3, is_complex<V> ? next(7) - 3 : 0); };
  // The sweep divides by the diagonal, and dividing by 1, -1, i or -i keeps small integers exact,
  // which permits comparing with z by equality.
  const std::vector<cplx> units = is_complex<V> ? std::vector<cplx>{1, -1, {0, 1}, {0, -1}} : std::vector<cplx>{1, -1};
  const int32_t n = 7;
  for (bool lower : {true, false})
    for (bool unit : {true, false})
      for (char op : {'N', 'T', 'C'}) {
        SCOPED_TRACE(std::string(lower ? "lower" : "upper") + (unit ? " unit " : " ") + op);
        std::vector<entry> e;
        std::vector<cplx> t(n * n, 0);  // dense, with the unit diagonal
        for (int32_t i = 1; i <= n; ++i)
          for (int32_t j = 1; j <= n; ++j) {
            const bool diag = i == j, inside = lower ? j <= i : j >= i;
            if (!inside) continue;
            if (diag) {
              const cplx d = unit ? cplx(1) : units[next(static_cast<int>(units.size()))];
              // For a unit triangle the 1 goes into the dense copy only; the solve has to supply
              // it itself.
              if (!unit) e.push_back({i, j, d});
              t[(i - 1) * n + (j - 1)] = d;
            } else if (next(3) != 0) {
              const cplx v = small();
              e.push_back({i, j, v});
              t[(i - 1) * n + (j - 1)] = v;
            }
          }
        // Entries in reverse order, brought into normal form by fix.
        coo<V> a;
        std::vector<coo_test::Triplet<V, int32_t>> tr;
        for (auto it = e.rbegin(); it != e.rend(); ++it) tr.push_back({it->i, it->j, val<V>(it->v)});
        coo_test::load<V, int32_t>(a, n, n, tr);
        int32_t info = -1;
        a.fix(info);
        ASSERT_EQ(info, 0);
        ASSERT_TRUE(a.is_by_rows());
        a.set_triangle();
        a.set_lower(lower);
        a.set_unit(unit);
        std::vector<cplx> z(n), x(n, 0);
        for (cplx& v : z) v = small();
        for (int32_t i = 0; i < n; ++i)
          for (int32_t j = 0; j < n; ++j) {
            // The transpose swaps the indices into t, and only C on complex members conjugates, so
            // x = op(T) z is built without the code under test.
            const cplx tij = op == 'N' ? t[i * n + j] : t[j * n + i];
            x[i] += (op == 'C' && is_complex<V> ? std::conj(tij) : tij) * z[j];
          }
        std::vector<V> y(n, val<V>(7));
        a.inner_cssv(val<V>(1), vals<V>(x), V(0), y, info, op);
        ASSERT_EQ(info, 0);
        EXPECT_EQ(y, vals<V>(z));

        // Two columns, z and -2 z, with alpha 2 and beta 1 over y = 1.
        std::vector<V> xb = vals<V>(x), yb(2 * n, val<V>(1));
        // x scaled by -2 has the solution -2 z, so the columns become 2 z + 1 and 2 * (-2 z) + 1 =
        // -4 z + 1.
        for (cplx v : x) xb.push_back(val<V>(-2.0 * v));
        a.inner_cssm(val<V>(2), kvl::MatView<const V>(xb.data(), n, 2), val<V>(1), kvl::MatView<V>(yb.data(), n, 2),
                     info, op);
        ASSERT_EQ(info, 0);
        for (int32_t i = 0; i < n; ++i) {
          EXPECT_EQ(yb[i], val<V>(2.0 * z[i] + 1.0)) << i;
          EXPECT_EQ(yb[n + i], val<V>(-4.0 * z[i] + 1.0)) << i;
        }
      }
}

TYPED_TEST(CooSolve, AlphaZeroNeedsNoRowOrder) {
  using V = TypeParam;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  coo<V> a;
  triangle(a, 2, true, false, {{1, 1, 2}, {2, 1, 1}, {2, 2, 4}});
  // Order by columns is refused for a non-zero alpha. With alpha 0 nothing is solved: y becomes
  // beta * y, and neither the order nor the NaNs in x matter.
  a.set_sort_status(kvl_col_major_);
  const std::vector<V> x = vals<V>({nan, nan});
  std::vector<V> y = vals<V>({nan, nan});
  int32_t info = -1;
  kvl_set_erraction(kvl_act_print_);
  // With beta 0 the result is set to zero, not multiplied, as 0 * NaN would stay NaN.
  a.inner_cssv(V(0), x, V(0), y, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(y, vals<V>({0, 0}));
  y = vals<V>({{1, 2}, 3});
  a.inner_cssv(V(0), x, val<V>(2), y, info, 'T');
  EXPECT_EQ(y, vals<V>({{2, 4}, 6}));
  std::vector<V> yb = vals<V>({nan, nan, 1, 1, 9, 9});
  a.inner_cssm(V(0), kvl::MatView<const V>(x.data(), 2, 1), V(0), kvl::MatView<V>(yb.data(), 2, 2), info);
  EXPECT_EQ(yb, vals<V>({0, 0, 1, 1, 9, 9}));  // one column solved: nc = 1
  yb = vals<V>({1, 2, 3, 4});
  // -0.0 compares equal to zero and takes the same path. The view of x names four values over a
  // vector of two, which works only because x is not read.
  a.inner_cssm(V(-0.0), kvl::MatView<const V>(x.data(), 2, 2), val<V>(2), kvl::MatView<V>(yb.data(), 2, 2), info);
  EXPECT_EQ(yb, vals<V>({2, 4, 6, 8}));
  EXPECT_EQ(info, 0);
  EXPECT_EQ(action(), kvl_act_print_);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(CooSolve, FailuresComeInOrderAndLeaveYAlone) {
  using V = TypeParam;
  const std::string sv = named<V>("?_coo_cssv_impl"), sm = named<V>("?_base_csmm");
  coo<V> a;
  triangle(a, 4, true, false, {{1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {4, 4, 1}});
  std::vector<V> x3(3, val<V>(1)), x4(4, val<V>(1)), y3(3, val<V>(7)), y4(4, val<V>(7));
  const auto mx = [](std::vector<V>& v) { return kvl::MatView<const V>(v.data(), int64_t(v.size()), 1); };
  const auto my = [](std::vector<V>& v) { return kvl::MatView<V>(v.data(), int64_t(v.size()), 1); };
  int32_t info = -1;
  // The record's integers are the argument's number, 3 for x and 5 for y, then the rows given and
  // the rows needed.
  a.inner_cssv(val<V>(1), x3, V(0), y3, info);  // x before y
  EXPECT_EQ(info, 36);
  expect_one_record(36, sv, "", {3, 3, 4});
  a.inner_cssv(val<V>(1), x4, V(0), y3, info);
  expect_one_record(36, sv, "", {5, 3, 4});
  a.inner_cssm(val<V>(1), mx(x3), V(0), my(y3), info);
  EXPECT_EQ(info, 36);
  expect_one_record(36, sm, "", {3, 3, 4});
  a.inner_cssm(val<V>(1), mx(x4), V(0), my(y3), info);
  expect_one_record(36, sm, "", {5, 3, 4});

  // Not a triangle: the vector solve checks the sizes first, the block solve the flag.
  a.set_triangle(false);
  a.inner_cssv(val<V>(1), x3, V(0), y4, info);
  expect_one_record(36, sv, "", {3, 3, 4});
  a.inner_cssv(val<V>(1), x4, V(0), y4, info);
  EXPECT_EQ(info, 1121);
  expect_one_record(1121, sv);
  a.inner_cssm(val<V>(1), mx(x3), V(0), my(y4), info);
  EXPECT_EQ(info, 1121);
  expect_one_record(1121, sm);
  a.set_triangle();

  // In the build state the refusal comes before the size test in both solves: x3 and y3 are short,
  // but the code is 1121 and not 36.
  a.set_bld();
  a.inner_cssv(val<V>(1), x3, V(0), y3, info);
  expect_one_record(1121, sv);
  a.inner_cssm(val<V>(1), mx(x3), V(0), my(y3), info);
  expect_one_record(1121, sm);
  a.set_asb();

  // Sorted by columns, alpha non-zero.
  a.set_sort_status(kvl_col_major_);
  // Here the two differ: the vector solve gives 1121 under its own name, the block solve 4010 with
  // the worker inner_coosm named in the text.
  for (cplx beta : {cplx(0), cplx(1)}) {
    a.inner_cssv(val<V>(1), x4, val<V>(beta), y4, info);
    EXPECT_EQ(info, 1121);
    expect_one_record(1121, sv);
    a.inner_cssm(val<V>(1), mx(x4), val<V>(beta), my(y4), info);
    EXPECT_EQ(info, 4010);
    expect_one_record(4010, sm, "inner_coosm");
  }
  a.set_by_rows();

  // The temporary (beta non-zero), then the block worker's accumulator.
  kvl::alloc_fault::arm(0);
  // A non-zero beta still needs the old y once the solution is known, so the solution goes to a
  // temporary first.
  a.inner_cssv(val<V>(1), x4, val<V>(1), y4, info);
  EXPECT_EQ(info, 4010);
  expect_one_record(4010, sv, "allocate");
  kvl::alloc_fault::arm(0);
  a.inner_cssm(val<V>(1), mx(x4), val<V>(1), my(y4), info);
  expect_one_record(4010, sm, "allocate");
  for (int ok : {0, 1}) {
    // ok is both the number of allocations let through and beta. With 0 there is no temporary and
    // the accumulator is the first to fail; with 1 the temporary succeeds and the accumulator,
    // coming second, fails.
    kvl::alloc_fault::arm(ok);
    a.inner_cssm(val<V>(1), mx(x4), val<V>(ok), my(y4), info);  // beta 0: acc is the first
    EXPECT_EQ(info, 4010);
    expect_one_record(4010, sm, "inner_coosm");
  }
  // None of the failed calls above may have touched y, whether refused at entry or stopped in an
  // allocation.
  EXPECT_EQ(y3, std::vector<V>(3, val<V>(7)));
  EXPECT_EQ(y4, std::vector<V>(4, val<V>(7)));
  EXPECT_EQ(action(), kvl_act_ret_);

  // Failures at action 1 print, and the action stays.
  kvl_set_erraction(kvl_act_print_);
  const std::string err = kvl_test::stderr_of([&] { a.inner_cssm(val<V>(1), mx(x3), V(0), my(y3), info); });
  EXPECT_NE(err.find("Size of input array argument n. 3 is too small."), std::string::npos) << err;
  EXPECT_EQ(action(), kvl_act_print_);
  a.inner_cssv(val<V>(1), x4, val<V>(2), y4, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(action(), kvl_act_print_);
}

// A non-unit row whose diagonal entry the sweep does not meet is solved as if a zero were
// stored: y there, and what depends on it, is inf or NaN, never what y held.
TYPED_TEST(CooSolve, MissingDiagonalEntriesShowAsASingularSystem) {
  using V = TypeParam;
  struct missing_case {
    const char* name;
    int32_t n;
    bool lower;
    std::vector<entry> e;
    char op;
    std::vector<bool> finite_rows;
  };
  // In the first case y1 = 3 / 2, then y2 = (3 - 1.5) / 0 is inf and passes into row 3.
  // Transposed, the sweep starts at the bottom, so row 3 with 3 / 4 is finite and rows 2 and 1 are
  // not.
  const std::vector<missing_case> cases = {
      {"lower without (2,2)", 3, true, {{1, 1, 2}, {2, 1, 1}, {3, 2, 1}, {3, 3, 4}}, 'N', {true, false, false}},
      {"lower without (2,2), transposed", 3, true, {{1, 1, 2}, {2, 1, 1}, {3, 2, 1}, {3, 3, 4}}, 'T', {false, false, true}},
      {"lower, entries run out", 3, true, {{1, 1, 2}, {2, 2, 4}}, 'N', {true, true, false}},
      {"upper without (1,1)", 2, false, {{1, 2, 1}, {2, 2, 2}}, 'N', {false, true}},
      {"upper without (1,1), conjugate transposed", 2, false, {{1, 2, 1}, {2, 2, 2}}, 'C', {false, false}},
  };
  for (const missing_case& mc : cases) {
    SCOPED_TRACE(mc.name);
    coo<V> a;
    triangle(a, mc.n, mc.lower, false, mc.e);
    const std::vector<V> x(mc.n, val<V>(3));
    for (cplx beta : {cplx(0), cplx(1)}) {
      std::vector<V> y(mc.n, val<V>(7)), yb(2 * mc.n, val<V>(7));
      int32_t info = -1;
      a.inner_cssv(val<V>(1), x, val<V>(beta), y, info, mc.op);
      ASSERT_EQ(info, 0);
      std::vector<V> xb(x);
      xb.insert(xb.end(), x.begin(), x.end());
      a.inner_cssm(val<V>(1), kvl::MatView<const V>(xb.data(), mc.n, 2), val<V>(beta),
                   kvl::MatView<V>(yb.data(), mc.n, 2), info, mc.op);
      ASSERT_EQ(info, 0);
      for (int32_t i = 0; i < mc.n; ++i) {
        EXPECT_EQ(finite(y[i]), mc.finite_rows[i]) << "row " << i + 1;
        for (int c = 0; c < 2; ++c) EXPECT_EQ(finite(yb[i + c * mc.n]), mc.finite_rows[i]) << "block row " << i + 1;
      }
    }
  }
}

// Entries with columns outside the matrix, or outside the part of the triangle a sweep may
// read, are skipped: x and y are exactly m long, so a sanitizer build sees any access beyond.
TYPED_TEST(CooSolve, EntriesTheSweepsMayNotUseAreSkipped) {
  using V = TypeParam;
  coo<V> l, u;
  // Row 2 holds columns beyond the matrix, before it, and on the wrong side of the diagonal.
  triangle(l, 3, true, false, {{1, 1, 1}, {2, 5, 9}, {2, 3, 9}, {2, -1, 9}, {2, 2, 2}, {3, 1, 1}, {3, 3, 1}});
  // What remains usable in u is the diagonal 1, 2, 1 and (1, 3) = 1. For x = (1, 4, 2) the plain
  // sweep gives, from the bottom up, 2, then 4 / 2 = 2, then 1 - 2 = -1.
  triangle(u, 3, false, false, {{1, 1, 1}, {1, 3, 1}, {2, 2, 2}, {2, 0, 9}, {2, 1, 9}, {2, 4, 9}, {3, 3, 1}});
  for (char op : {'N', 'T', 'C'}) {
    SCOPED_TRACE(op);
    std::vector<V> x = vals<V>({1, 4, 2}), y(3, val<V>(7));
    int32_t info = -1;
    l.inner_cssv(val<V>(1), x, V(0), y, info, op);
    EXPECT_EQ(y, op == 'N' ? vals<V>({1, 2, 1}) : vals<V>({-1, 2, 2}));
    u.inner_cssv(val<V>(1), x, V(0), y, info, op);
    EXPECT_EQ(y, op == 'N' ? vals<V>({-1, 2, 2}) : vals<V>({1, 2, 1}));
  }
  // A count beyond the arrays reads the stored entries only.
  l.nnz = 50;
  std::vector<V> x = vals<V>({1, 4, 2}), y(3);
  int32_t info = -1;
  l.inner_cssv(val<V>(1), x, V(0), y, info);
  EXPECT_EQ(y, vals<V>({1, 2, 1}));
}

TYPED_TEST(CooSolve, WorkersOnPlainArrays) {
  using V = TypeParam;
  const std::vector<int32_t> ia = {1, 2, 2}, ja = {1, 1, 2};
  const std::vector<V> val3 = vals<V>({2, 1, 4}), x = vals<V>({2, 9});
  std::vector<V> y(2, val<V>(7));
  int32_t info = -1;
  for (int32_t nz : {3, 0}) {
    // A false fifth flag is refused with 1121, with entries or without; the last inner_coosv call
    // of this test has the same arguments but for that flag and succeeds.
    kvl::inner_coosv<V>(false, false, true, false, false, 2, nz, ia, ja, val3, x, y, info);
    EXPECT_EQ(info, 1121);
    kvl::inner_coosm<V>(false, false, true, false, false, 2, 1, nz, ia, ja, val3,
                        kvl::MatView<const V>(x.data(), 2, 1), kvl::MatView<V>(y.data(), 2, 1), info);
    EXPECT_EQ(info, 1121);
    EXPECT_EQ(y, std::vector<V>(2, val<V>(7)));
  }
  kvl::inner_coosm<V>(false, false, true, false, true, 2, 0, 3, ia, ja, val3, kvl::MatView<const V>(x.data(), 2, 0),
                      kvl::MatView<V>(y.data(), 2, 0), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(y, std::vector<V>(2, val<V>(7)));
  for (bool tra : {false, true}) {
    // The first two flags are set in turn, one at a time, for the two transposed forms. With a
    // unit diagonal and no entries T is the identity, so y becomes x.
    kvl::inner_coosv<V>(tra, !tra, false, true, true, 2, 0, {}, {}, {}, x, y, info);  // unit, no entries
    EXPECT_EQ(info, 0);
    EXPECT_EQ(y, x);
    y.assign(2, val<V>(7));
  }
  kvl::inner_coosv<V>(false, false, true, false, true, 2, 3, ia, ja, val3, x, y, info);
  EXPECT_EQ(y, vals<V>({1, 2}));
}

TYPED_TEST(CooSolve, NoRowsAndLongerOperands) {
  using V = TypeParam;
  coo<V> a;
  triangle(a, 0, true, false, {});
  std::vector<V> x(2, val<V>(1)), y(2, val<V>(7));
  int32_t info = -1;
  for (cplx beta : {cplx(0), cplx(1)}) {
    // An order of 0 leaves nothing to solve or to scale, so y keeps both its elements for either
    // beta.
    a.inner_cssv(val<V>(1), x, val<V>(beta), y, info);
    EXPECT_EQ(info, 0);
    a.inner_cssm(val<V>(1), kvl::MatView<const V>(x.data(), 2, 1), val<V>(beta), kvl::MatView<V>(y.data(), 2, 1),
                 info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(y, std::vector<V>(2, val<V>(7)));
  }
  coo<V> b;
  triangle(b, 2, false, false, {{1, 1, 2}, {1, 2, 1}, {2, 2, 4}});
  std::vector<V> xl = vals<V>({2, 4, 5}), yl = vals<V>({7, 7, 7});
  // Operands may be longer than the order: (2 - 1) / 2 = 0.5 and 4 / 4 = 1 are written and the
  // third element stays 7.
  b.inner_cssv(val<V>(1), xl, V(0), yl, info);
  EXPECT_EQ(yl, vals<V>({0.5, 1, 7}));
}

}  // namespace

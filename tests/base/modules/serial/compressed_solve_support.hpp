// The CSR and CSC triangular solve tests' shared bodies (L is lines_test::rows or cols, M a
// 4-byte member): matrices given by their entries (row, column, value), each line's listed in
// storage order, so one case is the same matrix in both layouts; the expected values are the
// solution, whatever the storage.
#pragma once

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_base_vect.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "tests/base/modules/serial/compressed_pass_support.hpp"

namespace lines_test::pass {

using csr_pass_test::finite;
using csr_pass_test::named;

// A triangle of nr rows and nc (nr when negative) columns flagged lower or upper, unit or not.
template <class L, class Mat>
void triangle(Mat& a, int64_t nr, bool lower, bool unit, const std::vector<entry>& e, int64_t nc = -1) {
  // A negative nc, the default, stands for a square matrix; a caller gives nc to get a triangle
  // with more or fewer columns than rows.
  load_entries<L>(a, nr, nc < 0 ? nr : nc, e);
  // The arrays are checked before any flag is set. A failed ASSERT returns from this helper alone,
  // so the caller goes on with a matrix not yet flagged as a triangle; the ASSERT is also why the
  // helper returns void and fills its argument.
  ASSERT_EQ(kvl_test::compressed_fault(L::ptr(a), L::idx(a), a.val, L::lines(a), L::others(a)), "");
  a.set_triangle();
  a.set_lower(lower);
  a.set_unit(unit);
}

// One solve y = alpha inv(op(T)) x + beta y0 with its answer. For entries 2; 1, 4 (by rows), x =
// (2, 9), alpha 2, beta 3 and y0 = (1, 1) the bare solution is (1, 2), so want is (2 + 3, 4 + 3) =
// (5, 7).
struct solve_case {
  const char* name;
  int64_t n;
  bool lower, unit;
  std::vector<entry> e;
  // An empty trans is passed on as it is, which exercises the default operation; the table expects
  // the plain solve for it and for a letter other than T or C in either case.
  std::optional<char> trans;
  cplx alpha, beta;
  std::vector<cplx> x, y0, want;
  // Set where the answer rests on imaginary parts of the entries; such a case has no real
  // counterpart and is passed over for real values.
  bool complex_only = false;
};

// The tables are static locals of an inline function, built at the first call and shared by every
// layout and value type; callers hold a reference and must not expect a fresh copy.
inline const std::vector<solve_case>& worked_solves() {
  // Plain with x = (2, 9): y1 = 2 / 2 = 1, y2 = (9 - 1) / 4 = 2. Transposed the sweep runs from
  // the end: y2 = 9 / 4 = 2.25, y1 = (2 - 2.25) / 2 = -0.125.
  static const std::vector<entry> l2 = {{1, 1, 2}, {2, 1, 1}, {2, 2, 4}};
  static const std::vector<entry> l248 = {{1, 1, 2}, {2, 2, 4}, {3, 1, 1}, {3, 3, 8}};
  // Plain with x = (2, 9, 16): 1, then (9 - 1) / 4 = 2, then (16 - 3 * 2) / 5 = 2; alpha 2 doubles
  // these to 2, 4, 4.
  static const std::vector<entry> l5 = {{1, 1, 2}, {2, 1, 1}, {2, 2, 4}, {3, 2, 3}, {3, 3, 5}};
  static const std::vector<entry> dg = {{1, 1, 2}, {2, 2, -4}, {3, 3, 0.5}};
  static const std::vector<entry> d2 = {{1, 1, 2}, {2, 2, 2}, {3, 3, 2}};
  // Rows 1 and 2 store nothing, which is valid as the diagonal of a unit triangle is implied.
  // Transposed with x = (1, 2, 3): y3 = 3, y2 = 2, y1 = 1 - 2 * 3 = -5.
  static const std::vector<entry> ue = {{3, 1, 2}};
  // Row 3 (CSR) stores columns 2, 1, 3; row 1 of the upper one columns 1, 3, 2.
  static const std::vector<entry> lo = {{1, 1, 2}, {2, 2, 4}, {3, 2, 1}, {3, 1, 3}, {3, 3, 2}};
  // The pivot of row 1 stands first, with the others behind it in falling column order: with x =
  // (2, 8, 4), y3 = 2, y2 = 2 and y1 = (2 - 2 - 2) / 2 = -1.
  static const std::vector<entry> uo = {{1, 1, 2}, {1, 3, 1}, {1, 2, 1}, {2, 2, 4}, {3, 3, 2}};
  static const std::vector<entry> u2 = {{1, 1, 2}, {1, 2, 1}, {2, 2, 4}};
  static const std::vector<entry> uu = {{1, 2, 2}, {1, 3, 1}, {2, 3, 3}};
  // 1 / i is -i, plain and transposed alike; conjugation makes the pivot -i and the answer i, so
  // this tells C from T on the pivot itself.
  static const std::vector<entry> i1 = {{1, 1, {0, 1}}};
  // Tells C from T off the diagonal: with x = (2, 5 - i), y1 is 1 and y2 is (5 - i - (1 + i)) / 4
  // = 1 - 0.5i for T, but (5 - i - (1 - i)) / 4 = 1 for C.
  static const std::vector<entry> uc = {{1, 1, 2}, {1, 2, {1, 1}}, {2, 2, 4}};
  // Answers are compared exactly, so a new case needs numbers whose quotients and sums have no
  // rounding. With beta 0 the 7s and NaNs in y0 must leave no trace: 0 * NaN would still be NaN.
  // The case with alpha 2 + i and beta 1 + i also serves real values, as the real parts 3 and 4 of
  // its answer are what alpha 2 and beta 1 give.
  static const std::vector<solve_case> c = {
      {"lower 2x2, plain", 2, true, false, l2, 'N', 1, 0, {2, 9}, {7, 7}, {1, 2}},
      {"lower 2x2, no letter", 2, true, false, l2, {}, 1, 0, {2, 9}, {7, 7}, {1, 2}},
      {"lower 2x2, any other letter", 2, true, false, l2, 'X', 1, 0, {2, 9}, {7, 7}, {1, 2}},
      {"lower 2x2, transposed", 2, true, false, l2, 'T', 1, 0, {2, 9}, {7, 7}, {-0.125, 2.25}},
      {"lower 2x2, lower-case t", 2, true, false, l2, 't', 1, 0, {2, 9}, {7, 7}, {-0.125, 2.25}},
      {"lower 2x2, c on real values", 2, true, false, l2, 'c', 1, 0, {2, 9}, {7, 7}, {-0.125, 2.25}},
      {"lower 2x2, alpha 2, beta 3", 2, true, false, l2, 'N', 2, 3, {2, 9}, {1, 1}, {5, 7}},
      {"lower 2x2, alpha -1 over NaN", 2, true, false, l2, 'N', -1, 0, {2, 9}, {nan, 7}, {-1, -2}},
      {"lower 2x2, beta 0, alpha 2 over NaN", 2, true, false, l2, 'N', 2, 0, {2, 9}, {nan, nan}, {2, 4}},
      {"lower 2x2, alpha 0, beta 0 over NaN", 2, true, false, l2, 'T', 0, 0, {2, 9}, {nan, nan}, {0, 0}},
      {"lower 2x2, alpha 0, beta 2", 2, true, false, l2, 'N', 0, 2, {2, 9}, {1, -3}, {2, -6}},
      {"lower 2x2, transposed, beta 1", 2, true, false, l2, 'T', 1, 1, {2, 9}, {1, 1}, {0.875, 3.25}},
      {"lower 2 4 8 with (3,1), plain", 3, true, false, l248, {}, 1, 0, {2, 4, 9}, {7, 7, 7}, {1, 1, 1}},
      {"lower 2 4 8 with (3,1), transposed", 3, true, false, l248, 't', 1, 0, {3, 4, 8}, {7, 7, 7}, {1, 1, 1}},
      {"lower, alpha 2", 3, true, false, l5, 'N', 2, 0, {2, 9, 16}, {7, 7, 7}, {2, 4, 4}},
      {"lower, transposed, beta 1", 3, true, false, l5, 'T', 1, 1, {4, 14, 10}, {1, 1, 1}, {2, 3, 3}},
      {"diagonal, lower", 3, true, false, dg, 'N', 1, 0, {1, 2, 3}, {7, 7, 7}, {0.5, -0.5, 6}},
      {"diagonal, lower, transposed", 3, true, false, dg, 'T', 1, 0, {1, 2, 3}, {7, 7, 7}, {0.5, -0.5, 6}},
      {"diagonal, upper", 3, false, false, dg, 'N', 1, 0, {1, 2, 3}, {7, 7, 7}, {0.5, -0.5, 6}},
      {"diagonal, upper, transposed", 3, false, false, dg, 'T', 1, 0, {1, 2, 3}, {7, 7, 7}, {0.5, -0.5, 6}},
      {"diagonal 2 only", 3, true, false, d2, 'N', 2, 3, {2, 4, -6}, {1, 1, 1}, {5, 7, -3}},
      {"diagonal 2 only, transposed", 3, true, false, d2, 'T', 2, 3, {2, 4, -6}, {1, 1, 1}, {5, 7, -3}},
      {"unit lower with empty lines", 3, true, true, ue, 'N', 1, 0, {1, 2, 3}, {7, 7, 7}, {1, 2, 1}},
      {"unit lower with empty lines, transposed", 3, true, true, ue, 'T', 1, 0, {1, 2, 3}, {7, 7, 7}, {-5, 2, 3}},
      {"unit lower without entries", 3, true, true, {}, 'N', 2, 3, {1, 2, 3}, {1, 1, 1}, {5, 7, 9}},
      {"unit lower without entries, transposed", 3, true, true, {}, 'T', 2, 3, {1, 2, 3}, {1, 1, 1}, {5, 7, 9}},
      {"columns out of order before the pivot", 3, true, false, lo, 'N', 1, 0, {2, 8, 9}, {7, 7, 7}, {1, 2, 2}},
      {"the same, transposed", 3, true, false, lo, 'T', 1, 0, {2, 8, 9}, {7, 7, 7}, {-5.75, 0.875, 4.5}},
      {"upper, pivot first, columns out of order", 3, false, false, uo, 'N', 1, 0, {2, 8, 4}, {7, 7, 7},
       {-1, 2, 2}},
      {"upper 2x2, transposed", 2, false, false, u2, 'T', 1, 0, {2, 5}, {7, 7}, {1, 1}},
      {"upper 2x2, conjugate transposed", 2, false, false, u2, 'c', {2, 1}, {1, 1}, {2, 5}, {1, 2}, {{3, 2}, {4, 3}}},
      {"unit upper", 3, false, true, uu, 'N', 1, 0, {4, 4, 1}, {7, 7, 7}, {1, 1, 1}},
      {"complex 1x1 i, plain", 1, true, false, i1, 'N', 1, 0, {1}, {7}, {{0, -1}}, true},
      {"complex 1x1 i, transposed", 1, true, false, i1, 'T', 1, 0, {1}, {7}, {{0, -1}}, true},
      {"complex 1x1 i, conjugate transposed", 1, true, false, i1, 'C', 1, 0, {1}, {7}, {{0, 1}}, true},
      {"complex upper, transposed", 2, false, false, uc, 'T', 1, 0, {2, {5, -1}}, {7, 7}, {1, {1, -0.5}}, true},
      {"complex upper, conjugate transposed", 2, false, false, uc, 'C', 1, 0, {2, {5, -1}}, {7, 7}, {1, 1}, true},
      {"order 0", 0, true, false, {}, 'N', 2, 3, {}, {}, {}},
  };
  return c;
}

// Every worked example as a vector solve (the member, the procedure and the base class's cssv,
// y two longer than m: its tail untouched) and in every column of blocks of 1, 3 and 5 columns.
template <class L, class M>
void worked_examples() {
  using V = typename M::value;
  using S = solve_procs<L, V>;
  // A value that is no answer in the table, so that a write past the solved rows shows.
  const V sentinel = val<V>({99, 5});
  for (const solve_case& sc : worked_solves()) {
    if (sc.complex_only && !is_complex<V>) continue;
    SCOPED_TRACE(sc.name);
    typename M::Mat a;
    triangle<L>(a, sc.n, sc.lower, sc.unit, sc.e);
    const V alpha = val<V>(sc.alpha), beta = val<V>(sc.beta);
    const std::vector<V> x = vals<V>(sc.x), y0 = vals<V>(sc.y0), want = vals<V>(sc.want);

    std::vector<V> y = y0;
    // Starts at -1 so that success has to be written by the solve; a value left alone would fail
    // the check.
    int32_t info = -1;
    a.inner_cssv(alpha, x, beta, y, info, sc.trans);
    ASSERT_EQ(info, 0);
    EXPECT_EQ(y, want);
    // The answer for a y longer than the matrix order: the solved rows followed by the two marks
    // exactly as they went in.
    std::vector<V> want_long = want;
    want_long.insert(want_long.end(), 2, sentinel);
    for (bool base : {false, true}) {
      y = y0;
      y.insert(y.end(), 2, sentinel);
      if (base) {
        // The cast to a const base reference goes in by the base class's own cssv and leads from
        // there to this format's solve.
        static_cast<const kvl::base_mat<V, int32_t>&>(a).cssv(alpha, x, beta, y, info, sc.trans);
      } else {
        S::cssv(alpha, a, x, beta, y, info, sc.trans);
      }
      EXPECT_EQ(info, 0);
      EXPECT_EQ(y, want_long) << (base ? "cssv" : "procedure");
    }

    // Columns scaled by 1, -2, 3, -4, 5 in x (nc columns) and y (one more, solved only with
    // alpha 0): up to four columns are carried in locals, five in the work row.
    const int64_t n = sc.n, ld = n + 2;
    // A solve is linear, so scaling x and y0 of a column by f(c) scales its answer by f(c) too and
    // the table's want serves every column. The factors differ, so columns mixed up with each
    // other are found out.
    const auto f = [](int64_t c) { return c % 2 == 0 ? c + 1.0 : -(c + 1.0); };
    for (int64_t nc : {1, 3, 5}) {
      std::vector<V> xb(ld * nc, sentinel), yb(ld * (nc + 1), sentinel);
      for (int64_t c = 0; c <= nc; ++c)
        for (int64_t i = 0; i < n; ++i) {
          // x has no column nc, while y has one; without this guard the last pass would write
          // beyond xb.
          if (c < nc) xb[i + c * ld] = val<V>(f(c) * sc.x[i]);
          yb[i + c * ld] = val<V>(f(c) * sc.y0[i]);
        }
      // Kept to judge what the solve must leave alone: the padding rows and, for a nonzero alpha,
      // the extra column of y.
      const std::vector<V> yb0 = yb;
      S::cssm(alpha, a, kvl::MatView<const V>(xb.data(), n, nc, ld), beta, kvl::MatView<V>(yb.data(), n, nc + 1, ld),
              info, sc.trans);
      ASSERT_EQ(info, 0);
      // With alpha 0 the result is beta y, which needs no x, so the column of y without a partner
      // in x is expected to be treated as well.
      const bool every = sc.alpha == 0.0;
      for (int64_t c = 0; c <= nc; ++c)
        for (int64_t i = 0; i < ld; ++i) {
          const bool solved = (c < nc || every) && i < n;
          const V expect = solved ? val<V>(f(c) * sc.want[i]) : yb0[i + c * ld];
          const V got = yb[i + c * ld];
          // Neither comparison is enough alone. An untouched NaN in the extra column equals
          // nothing under == but has the same bits; an expected 0 scaled by -2 is -0, whose bits
          // differ from a computed 0 though == holds.
          EXPECT_TRUE(got == expect || same_bits(std::vector<V>{got}, std::vector<V>{expect}))
              << nc << " columns, row " << i + 1 << ", column " << c + 1;
        }
    }
  }
  // No solve above may have left an error record behind, even where its info was 0.
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// The columns solved are those x and y share; alpha 0 treats every column of y.
template <class L, class M>
void block_columns_shared() {
  using V = typename M::value;
  typename M::Mat a;
  triangle<L>(a, 2, true, false, {{1, 1, 2}, {2, 1, 1}, {2, 2, 4}});
  // The columns are 1, 2 and 3 times (2, 9), so their solutions are (1, 2), (2, 4) and (3, 6), and
  // an answer names the column it came from.
  const std::vector<V> x = vals<V>({2, 9, 4, 18, 6, 27});  // three columns
  // Marks a column of y that was not treated: beta is 0 in every call here, so a treated column
  // cannot keep its 7s.
  const V seven = val<V>(7);
  struct cols_case {
    const char* name;
    int64_t xc, yc;
    cplx alpha;
    std::vector<cplx> want;
  };
  // The number solved is the smaller of xc and yc: with 2 and 3 the third column of y stays 7, 7
  // for alpha 1, but becomes 0 for alpha 0. A block x without columns is no error.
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

// Storage the ordered form does not describe: every stored entry is used only where the triangle
// allows it, the pivot is the line's entry at the diagonal wherever it stands, missing lines are
// empty, and nothing is read or written outside the exact-length arrays.
template <class L, class M>
void stored_entries_used_only_where_the_triangle_allows() {
  using V = typename M::value;
  using Mat = typename M::Mat;
  // The vector solve, and one column of a block: the same bits.
  const auto solve = [](const Mat& a, std::vector<V> x, char op) {
    // The order is taken from x, so the caller must give x as many values as the matrix has rows;
    // y then has no spare room either.
    const auto n = static_cast<int64_t>(x.size());
    std::vector<V> y(static_cast<std::size_t>(n), val<V>(7));
    int32_t info = -1;
    a.inner_cssv(V(1), x, V(0), y, info, op);
    EXPECT_EQ(info, 0);
    std::vector<V> yb(static_cast<std::size_t>(n), val<V>(7));
    a.inner_cssm(V(1), kvl::MatView<const V>(x.data(), n, 1), V(0), kvl::MatView<V>(yb.data(), n, 1), info, op);
    EXPECT_EQ(info, 0);
    // Compared by bits since several callers expect NaN or infinity, and a NaN is unequal to
    // itself under ==.
    EXPECT_TRUE(same_bits(y, yb));
    return y;
  };
  {
    SCOPED_TRACE("lower without (2,2), y prefilled with 7: y(2) and what depends on it not finite");
    Mat a;
    // Row 2 has no pivot to divide by. Plain, y1 = 2 / 2 = 1 is sound, y2 is not finite and y3 = 1
    // - y2 inherits that. Transposed, y3 = 1 is sound, y2 is lost and y1 = (2 - y2) / 2 with it.
    triangle<L>(a, 3, true, false, {{1, 1, 2}, {2, 1, 1}, {3, 2, 1}, {3, 3, 1}});
    const auto yn = solve(a, vals<V>({2, 3, 1}), 'N');
    EXPECT_EQ(yn[0], V(1));
    EXPECT_FALSE(finite(yn[1]));
    EXPECT_FALSE(finite(yn[2]));
    const auto yt = solve(a, vals<V>({2, 3, 1}), 'T');
    EXPECT_FALSE(finite(yt[0]));
    EXPECT_FALSE(finite(yt[1]));
    EXPECT_EQ(yt[2], V(1));
  }
  {
    SCOPED_TRACE("an empty first row");
    Mat a;
    // Plain, the lost y1 spoils y2 = (1 - y1) / 2; transposed, y2 = 1 / 2 = 0.5 is found first and
    // stays sound, and y1 alone is lost.
    triangle<L>(a, 2, true, false, {{2, 1, 1}, {2, 2, 2}});
    const auto yn = solve(a, vals<V>({1, 1}), 'N');
    EXPECT_FALSE(finite(yn[0]));
    EXPECT_FALSE(finite(yn[1]));
    const auto yt = solve(a, vals<V>({1, 1}), 'T');
    EXPECT_FALSE(finite(yt[0]));
    EXPECT_EQ(yt[1], val<V>(0.5));
  }
  {
    SCOPED_TRACE("a lower column whose first entry is not its diagonal");
    Mat a, b;
    // Column 1 is listed as rows 3, 1, 2 here and as 1, 2, 3 in b. By rows the two lists give the
    // same storage, so the difference bites in CSC, where a pivot taken from the head of the
    // column would be the 1 of row 3 in place of the 2.
    triangle<L>(a, 3, true, false, {{3, 1, 1}, {1, 1, 2}, {2, 1, 1}, {2, 2, 4}, {3, 3, 2}});
    triangle<L>(b, 3, true, false, {{1, 1, 2}, {2, 1, 1}, {3, 1, 1}, {2, 2, 4}, {3, 3, 2}});
    for (char op : {'N', 'T', 'C'}) {
      const auto x = vals<V>({2, 9, {3, 1}});
      EXPECT_TRUE(same_bits(solve(a, x, op), solve(b, x, op))) << op;
    }
    // Checks the values themselves, not just that both orders agree: 2 / 2 = 1, (9 - 1) / 4 = 2,
    // (5 - 1) / 2 = 2.
    EXPECT_EQ(solve(a, vals<V>({2, 9, 5}), 'N'), vals<V>({1, 2, 2}));
  }
  // A matrix with entries the triangle excludes solves as the one without them.
  struct alike {
    const char* name;
    int64_t nr, nc;
    bool lower, unit;
    std::vector<entry> with, without;
  };
  // Excluded are entries on the other side of the diagonal, columns beyond the row count and the
  // stored diagonal of a unit triangle. In the first case y2 = -2.25 - 3 * 1.5 = -6.75 for real
  // values; dividing by the stored 5 would give -1.35. In the 2x3 case the entry in column 3 has
  // no partner in an x or y of two values.
  const std::vector<alike> cases = {
      {"unit lower storing (2,2)", 2, 2, true, true, {{2, 1, 3}, {2, 2, 5}}, {{2, 1, 3}}},
      {"lower storing (1,2)", 2, 2, true, false, {{1, 1, 2}, {1, 2, 7}, {2, 1, 1}, {2, 2, 4}},
       {{1, 1, 2}, {2, 1, 1}, {2, 2, 4}}},
      {"upper 2x3 storing (1,3)", 2, 3, false, false, {{1, 1, 2}, {1, 2, 1}, {1, 3, 5}, {2, 2, 4}},
       {{1, 1, 2}, {1, 2, 1}, {2, 2, 4}}},
      {"unit upper 3x2 storing (3,1)", 3, 2, false, true, {{3, 1, 5}, {1, 2, 2}}, {{1, 2, 2}}},
      {"unit upper storing (1,1) and (2,1)", 2, 2, false, true, {{1, 1, 9}, {1, 2, 3}, {2, 1, 6}}, {{1, 2, 3}}},
  };
  for (const alike& c : cases)
    for (char op : {'N', 'T', 'C'}) {
      SCOPED_TRACE(std::string(c.name) + " " + op);
      Mat a, b;
      triangle<L>(a, c.nr, c.lower, c.unit, c.with, c.nc);
      triangle<L>(b, c.nr, c.lower, c.unit, c.without, c.nc);
      std::vector<V> x = vals<V>({1.5, {-2.25, 0.5}, 3});
      // Cut to the row count, as the solve takes its order from x; the third value serves the 3x2
      // case.
      x.resize(static_cast<std::size_t>(c.nr));
      EXPECT_TRUE(same_bits(solve(a, x, op), solve(b, x, op)));
    }
  {
    SCOPED_TRACE("fewer columns than rows: the missing columns are empty");
    Mat a;
    // Plain: y1 = 1, y2 = 1 - 1 = 0, y3 = 1 - 1 - 2 * 0 = 0. Transposed: y3 = 1 by its implied
    // pivot, y2 = 1 - 2 * 1 = -1, y1 = 1 + 1 - 1 = 1.
    triangle<L>(a, 3, true, true, {{2, 1, 1}, {3, 1, 1}, {3, 2, 2}}, 2);
    EXPECT_EQ(solve(a, vals<V>({1, 1, 1}), 'N'), vals<V>({1, 0, 0}));
    EXPECT_EQ(solve(a, vals<V>({1, 1, 1}), 'T'), vals<V>({1, -1, 1}));
    Mat b;
    // The same shape without the unit flag: row 3 has no column in which a pivot could stand, so
    // y3 has no finite value, while y1 = 2 / 2 and y2 = 4 / 4 are unharmed.
    triangle<L>(b, 3, true, false, {{1, 1, 2}, {3, 1, 1}, {2, 2, 4}}, 2);
    const auto yn = solve(b, vals<V>({2, 4, 1}), 'N');
    EXPECT_EQ(yn[0], V(1));
    EXPECT_EQ(yn[1], V(1));
    EXPECT_FALSE(finite(yn[2]));
  }
  {
    SCOPED_TRACE("a zero pivot: not finite, info 0");
    Mat a;
    // A singular triangle is not reported: the division runs, 1 / 0 gives infinity and y2 = (1 -
    // y1) / 1 carries it on. The caller has to look at the values.
    triangle<L>(a, 2, true, false, {{1, 1, 0}, {2, 1, 1}, {2, 2, 1}});
    const auto y = solve(a, vals<V>({1, 1}), 'N');
    EXPECT_FALSE(finite(y[0]));
    EXPECT_FALSE(finite(y[1]));
    // Real 1 / 0 is plus infinity by IEEE rules. A complex quotient by zero may come out with NaN
    // parts, so there the test asks just for a value that is not finite.
    if constexpr (!is_complex<V>) {
      EXPECT_EQ(y[0], std::numeric_limits<V>::infinity());
    }
  }
}

// The failures, in order, with their records, y untouched: state, triangle flag, pointers,
// lengths (x before y), the temporary, the block sweep's work row. On lower triangles of order 3
// and 4, as vector and block solves.
template <class L, class M>
void failures_in_order() {
  using V = typename M::value;
  using Mat = typename M::Mat;
  // Vector and block solves record their failures under different names, so each check below picks
  // the name by the form it called.
  const std::string sv = named<V, int32_t>(std::string("?_") + L::tag + "_cssv");
  const std::string sm = named<V, int32_t>(std::string("?_") + L::tag + "_cssm");
  const std::string work = std::string("inner_") + L::tag + "sm";
  const std::vector<std::vector<entry>> triangles = {
      {{1, 1, 2}, {2, 1, 1}, {2, 2, 4}, {3, 3, 1}},
      {{1, 1, 2}, {2, 1, 1}, {2, 2, 4}, {3, 3, 1}, {4, 4, 1}},
  };
  for (const auto& e : triangles) {
    // Works because both lists end with their last diagonal entry, (3, 3) or (4, 4); a new list
    // must do the same.
    const int64_t n = e.back().i;
    SCOPED_TRACE("order " + std::to_string(n));
    struct fail_case {
      const char* name;
      int32_t state;
      bool triangle_flag;
      int64_t lx, ly;
      cplx alpha, beta;
      // Counts from 0: fault 0 makes the first allocation after arming fail, fault 1 lets one
      // through and fails the second.
      int fault;  // allocation to fail (-1: none)
      int32_t code;
      std::string text;
      std::vector<int64_t> ints;
      bool broken_pointers = false;
    };
    // Several cases break more than one rule, and the code expected is that of the check that
    // comes first: a short x on a matrix not flagged triangular gives 1121, not 36. The integers
    // for a length are 3 for x or 5 for y, the length had and the length needed, so a short x at
    // order 3 gives 3, 2, 3. Lengths and pointers are checked with alpha 0 too, although the
    // result needs neither x nor the matrix.
    const std::vector<fail_case> cases = {
        {"build state, not triangular", kvl_spmat_bld_, false, n, n, 1, 0, -1, 1121, "", {}},
        {"update state", kvl_spmat_upd_, true, n, n, 1, 0, -1, 1121, "", {}},
        {"not triangular, short x", kvl_spmat_asb_, false, n - 1, n, 1, 0, -1, 1121, "", {}},
        {"pointers not describing the arrays", kvl_spmat_asb_, true, n, n, 0, 0, -1, 1121, "", {}, true},
        {"x of m - 1", kvl_spmat_asb_, true, n - 1, n, 1, 0, -1, 36, "", {3, n - 1, n}},
        {"y of m - 1", kvl_spmat_asb_, true, n, n - 1, 1, 0, -1, 36, "", {5, n - 1, n}},
        {"both short: x", kvl_spmat_asb_, true, n - 1, n - 1, 1, 0, -1, 36, "", {3, n - 1, n}},
        {"short x with alpha 0", kvl_spmat_asb_, true, n - 1, n, 0, 2, -1, 36, "", {3, n - 1, n}},
        {"tmp not had", kvl_spmat_asb_, true, n, n, 2, 3, 0, 4010, "allocate", {}},
    };
    for (const fail_case& c : cases)
      for (bool block : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (block ? ", block" : ", vector"));
        Mat a;
        // Built whole first and spoiled afterwards, since the helper itself asserts sound arrays
        // and sets the triangle flag.
        triangle<L>(a, n, true, false, e);
        a.state = c.state;
        a.triangle = c.triangle_flag;
        // The pointers count from 1, so a first pointer of 0 cannot describe the arrays.
        if (c.broken_pointers) L::ptr(a)[0] = 0;
        const std::vector<V> x(static_cast<std::size_t>(c.lx), V(1)), y0(static_cast<std::size_t>(c.ly), val<V>(7));
        std::vector<V> y = y0;
        int32_t info = 0;
        // Armed after the matrix and vectors exist, so the count starts with the solve's own
        // allocations, and disarmed before the checks so that these can allocate.
        if (c.fault >= 0) kvl::alloc_fault::arm(c.fault);
        if (block) {
          a.inner_cssm(val<V>(c.alpha), kvl::MatView<const V>(x.data(), c.lx, 1), val<V>(c.beta),
                       kvl::MatView<V>(y.data(), c.ly, 1), info);
        } else {
          a.inner_cssv(val<V>(c.alpha), x, val<V>(c.beta), y, info);
        }
        kvl::alloc_fault::disarm();
        EXPECT_EQ(info, c.code);
        expect_one_record(c.code, block ? sm : sv, c.text, c.ints);
        // A failed solve must leave y as it was, also when the temporary could not be had, so
        // nothing may be written to y before the last possible failure.
        EXPECT_EQ(y, y0);
        EXPECT_EQ(csr_test::action(), 0);
      }
    // The block form of several columns: rows of x, then of y; the work block; the sweep's work
    // row, taken before anything is written.
    struct block_case {
      const char* name;
      int64_t rx, ry;
      cplx beta;
      int fault;
      int32_t code;
      std::string text;
      std::vector<int64_t> ints;
    };
    // beta decides which allocation is which. With beta 0 no temporary is needed and fault 0 hits
    // the work row; with beta 3 the temporary comes first, so the work row is reached with fault
    // 1. The text of the record tells the two apart.
    const std::vector<block_case> blocks = {
        {"rows of x short", n - 1, n - 1, 0, -1, 36, "", {3, n - 1, n}},
        {"rows of y short", n, n - 1, 0, -1, 36, "", {5, n - 1, n}},
        {"tmp not had", n, n, 3, 0, 4010, "allocate", {}},
        {"work row not had, beta 0", n, n, 0, 0, 4010, work, {}},
        {"work row not had, beta 3", n, n, 3, 1, 4010, work, {}},
    };
    // The work row is expected to be asked for with 2 columns just as with 5, though so few
    // columns could be carried without it.
    for (const block_case& c : blocks)
      for (int64_t nc : {2, 5}) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(nc) + " columns");
        Mat a;
        triangle<L>(a, n, true, false, e);
        // Storage is for full columns of n rows; the short cases shorten the view's row count and
        // keep n as leading dimension, so the columns still start in the right places.
        const std::vector<V> x(static_cast<std::size_t>(n * nc), V(1));
        const std::vector<V> y0(static_cast<std::size_t>(n * nc), val<V>({7, 1}));
        std::vector<V> y = y0;
        int32_t info = 0;
        if (c.fault >= 0) kvl::alloc_fault::arm(c.fault);
        a.inner_cssm(V(2), kvl::MatView<const V>(x.data(), c.rx, nc, n), val<V>(c.beta),
                     kvl::MatView<V>(y.data(), c.ry, nc, n), info, 'T');
        kvl::alloc_fault::disarm();
        EXPECT_EQ(info, c.code);
        expect_one_record(c.code, sm, c.text, c.ints);
        EXPECT_TRUE(same_bits(y, y0));
        EXPECT_EQ(csr_test::action(), 0);
      }
    {
      SCOPED_TRACE("block: not assembled, then not triangular");
      Mat a;
      triangle<L>(a, n, true, false, e);
      // x has n values but is shown with n - 1 rows below, so 1121 in place of 36 proves that
      // state and flag are looked at before the lengths.
      std::vector<V> x(n, V(1)), y(n, V(7));
      int32_t info = 0;
      a.state = kvl_spmat_bld_;
      a.inner_cssm(V(1), kvl::MatView<const V>(x.data(), n - 1, 1), V(0), kvl::MatView<V>(y.data(), n, 1), info);
      EXPECT_EQ(info, 1121);
      expect_one_record(1121, sm);
      // With the state sound again, the cleared flag is the sole reason left for 1121 ahead of the
      // short x.
      a.state = kvl_spmat_asb_;
      a.triangle = false;
      a.inner_cssm(V(1), kvl::MatView<const V>(x.data(), n - 1, 1), V(0), kvl::MatView<V>(y.data(), n, 1), info);
      EXPECT_EQ(info, 1121);
      expect_one_record(1121, sm);
      EXPECT_EQ(y, std::vector<V>(n, V(7)));
    }
  }
}

// Random triangles. Integer entries with unit-modulus diagonals make every solve exact: x is
// op(T) z formed densely and the solve gives z back. Random fractions then show the block equal
// to the vector solves and real "C" equal to "T", bit for bit, and the vector solve equal to
// COO's where coo_order(lower, op) says the two sum in one order.
template <class L, class M, class CooOrder>
void random_triangles(uint64_t seed, CooOrder coo_order) {
  using V = typename M::value;
  using Mat = typename M::Mat;
  // The generator is seeded by the caller and shared by all twelve combinations, so adding or
  // moving a draw changes the matrices of every later one.
  coo_kernel_test::lcg g{seed};
  const auto next = [&g](int span) { return g.next(span); };
  const int64_t n = 9;
  for (bool lower : {true, false})
    for (bool unit : {true, false})
      for (char op : {'N', 'T', 'C'}) {
        SCOPED_TRACE(std::string(lower ? "lower" : "upper") + (unit ? " unit " : " ") + op);
        // Both lists have the same pattern; exact carries small integers for the check against z,
        // frac the fractions for the comparisons by bits.
        std::vector<entry> exact, frac;
        std::vector<cplx> dense(n * n, 0.0);
        for (int32_t i = 1; i <= n; ++i) {
          for (int32_t j = 1; j <= n; ++j) {
            const bool off = lower ? j < i : j > i;
            // Off the diagonal a draw decides whether the entry exists, which leaves gaps in the
            // lines; the diagonal is stored for each row unless the triangle is unit.
            if ((off && next(3) != 0) || (j == i && !unit)) {
              // Pivots are 1 or i for complex values and 1 or -1 for real ones, so dividing by
              // them has no rounding.
              const cplx e = j == i ? (next(2) ? cplx(1) : is_complex<V> ? cplx(0, 1) : cplx(-1))
                                    : cplx(next(5) - 2, is_complex<V> ? next(5) - 2 : 0);
              exact.push_back({i, j, e});
              // Quotients by 37 and 41 are mostly inexact in binary, so a different order of
              // summing can show in the last bits; the diagonal starts from 1.0 to keep the pivots
              // away from zero.
              frac.push_back({i, j, j == i ? cplx(1.0 + next(64) / 64.0, 0.25)
                                           : cplx((next(200) - 100) / 37.0, (next(200) - 100) / 41.0)});
              dense[(i - 1) * n + (j - 1)] = e;
            }
          }
          // The implied diagonal has to be put into the dense matrix by hand, since it is not
          // among the stored entries.
          if (unit) dense[(i - 1) * n + (i - 1)] = 1;
        }
        // x = op(T) z.
        std::vector<cplx> z(n), xs(n, 0.0);
        for (int64_t i = 0; i < n; ++i) z[i] = cplx(next(9) - 4, is_complex<V> ? next(9) - 4 : 0);
        for (int64_t i = 0; i < n; ++i)
          for (int64_t j = 0; j < n; ++j) {
            // dense is held by rows, so swapping i and j reads the transpose; C conjugates on top
            // of that.
            const cplx t = op == 'N' ? dense[i * n + j] : dense[j * n + i];
            xs[i] += (op == 'C' ? std::conj(t) : t) * z[j];
          }
        Mat a;
        triangle<L>(a, n, lower, unit, exact);
        std::vector<V> y(n, V(7));
        int32_t info = -1;
        a.inner_cssv(V(1), vals<V>(xs), V(0), y, info, op);
        ASSERT_EQ(info, 0);
        // Exact equality is fair because no step rounds: a row 2, -1 with z = (3, 4) gives x = 6 -
        // 4 = 2, and solving gives back (2 - 6) / -1 = 4.
        EXPECT_EQ(y, vals<V>(z));

        Mat f;
        triangle<L>(f, n, lower, unit, frac);
        std::vector<V> x(n * 6);
        for (auto& v : x) v = val<V>({(next(100) - 50) / 7.0, (next(100) - 50) / 9.0});
        std::vector<std::vector<V>> cols(6);
        for (int64_t c = 0; c < 6; ++c) {
          // Gives the column its n values before the call, as the solve needs a y of full length
          // and does not enlarge it.
          cols[c].assign(n, V(0));
          f.inner_cssv(V(1), std::span<const V>(x.data() + c * n, n), V(0), cols[c], info, op);
        }
        // Widths 1 to 6 lie on both sides of the four columns carried in locals; each width solves
        // the leading columns of the same x, so one set of vector solves serves as reference for
        // them all.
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
        // Bits can be compared just where both formats subtract in the same order; elsewhere the
        // results may differ by rounding without either being wrong, so the caller says which
        // combinations count.
        if (coo_order(lower, op)) {
          kvl::coo_sparse_mat<V, int32_t> b;
          int32_t cinfo = 0;
          f.cp_to_coo(b, cinfo);
          ASSERT_EQ(cinfo, 0);
          // The flags are set on the copy explicitly, so that COO solves the same triangle as f
          // whatever the conversion carries over.
          b.set_triangle();
          b.set_lower(lower);
          b.set_unit(unit);
          std::vector<V> yc(n);
          b.inner_cssv(V(1), std::span<const V>(x.data(), n), V(0), yc, cinfo, op);
          EXPECT_TRUE(same_bits(yc, cols[0]));
        }
      }
}

// The base class's scaled solves, its block solve and the solve on vector objects reach these
// through the virtual table.
template <class L, class M>
void base_solves_reach_the_format() {
  using V = typename M::value;
  typename M::Mat a;
  triangle<L>(a, 2, true, false, {{1, 1, 2}, {2, 1, 1}, {2, 2, 4}});
  const kvl::base_mat<V, int32_t>& b = a;
  const std::vector<V> x = vals<V>({2, 9}), d = vals<V>({2, 3});
  std::vector<V> y(2, V(7));
  int32_t info = -1;
  b.cssv(V(1), x, V(0), y, info, 'T');
  ASSERT_EQ(info, 0);
  EXPECT_EQ(y, vals<V>({-0.125, 2.25}));
  // Scaling from the left acts on the solution: (1, 2) times d = (2, 3) gives (2, 6). Scaling x
  // first would give (4, 27) and so 2 and (27 - 2) / 4 = 6.25.
  b.cssv(V(1), x, V(0), y, info, 'N', 'L', std::span<const V>(d));
  ASSERT_EQ(info, 0);
  EXPECT_EQ(y, vals<V>({2, 6}));
  std::vector<V> yb(4, V(7));
  // The second column is twice the first, so its transposed solution is twice (-0.125, 2.25).
  const std::vector<V> xb = vals<V>({2, 9, 4, 18});
  b.cssm(V(1), kvl::MatView<const V>(xb.data(), 2, 2), V(0), kvl::MatView<V>(yb.data(), 2, 2), info, 'T');
  ASSERT_EQ(info, 0);
  EXPECT_EQ(yb, vals<V>({-0.125, 2.25, -0.25, 4.5}));
  kvl::base_vect<V> xv, yv;
  const std::vector<V> y1 = vals<V>({1, 1});
  xv.bld_x(kvl::StridedView<const V>(x.data(), 2));
  yv.bld_x(kvl::StridedView<const V>(y1.data(), 2));
  // The vector objects take the plain solve: 2 * 1 + 3 * 1 = 5 and 2 * 2 + 3 * 1 = 7, so both
  // alpha and beta must arrive.
  b.in_vect_sv(V(2), xv, V(3), yv, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(yv.v[0], V(5));
  EXPECT_EQ(yv.v[1], V(7));
}

}  // namespace lines_test::pass

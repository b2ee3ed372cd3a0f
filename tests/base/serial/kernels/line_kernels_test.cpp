// The solves and passes over compressed storage with their roles as parameters: one matrix
// stored by rows and by columns, each run with its own roles, gives the same answers (the
// solves exactly on integer triangles with unit-modulus pivots, block and vector forms bit for
// bit; the passes by line on one storage bitwise equal to the passes by index on the other).
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/serial/kvl_csr_view.hpp"
#include "korvel/base/serial/kvl_line_reduce.hpp"
#include "korvel/base/serial/kvl_line_solve.hpp"
#include "tests/base/modules/serial/coo_kernel_test_support.hpp"

namespace {

using coo_kernel_test::cplx;
using coo_kernel_test::is_complex;
using coo_kernel_test::lcg;
using coo_kernel_test::same_bits;
using coo_kernel_test::val;

// A dense nr x nc matrix held compressed by rows or by columns, indices increasing in a line.
template <class V, class I>
struct compressed {
  // Both arrays count from 1, and ptr has nlines + 1 entries. The 2 x 2 matrix (1 0; 2 1) by rows
  // gives ptr = 1, 2, 4 and idx = 1, 1, 2; by columns it gives ptr = 1, 3, 4 and idx = 1, 2, 2.
  std::vector<I> ptr, idx;
  std::vector<V> val;
  I nlines = 0, nidx = 0;
  compressed(const std::vector<cplx>& dense, int64_t nr, int64_t nc, bool by_cols)
      : nlines(static_cast<I>(by_cols ? nc : nr)), nidx(static_cast<I>(by_cols ? nr : nc)) {
    ptr.push_back(1);
    for (int64_t l = 0; l < nlines; ++l) {
      for (int64_t k = 0; k < nidx; ++k) {
        // The dense array is row-major, so by columns the line l is the column and k runs down the
        // rows.
        const cplx e = by_cols ? dense[k * nc + l] : dense[l * nc + k];
        // Zero is tested before the conversion to V, so both storages of one matrix hold the same
        // pattern. The call is qualified because the member val hides the function.
        if (e != cplx(0)) idx.push_back(static_cast<I>(k + 1)), val.push_back(coo_kernel_test::val<V>(e));
      }
      // Written for an empty line too, which then has equal start and end pointers.
      ptr.push_back(static_cast<I>(idx.size() + 1));
    }
  }
  kvl::csr_view<V, I> view() const {
    return kvl::csr_view<V, I>::make(ptr.data(), std::ssize(ptr), idx.data(), std::ssize(idx), val.data(),
                                     std::ssize(val), nlines, nidx);
  }
};

template <class V>
struct LineKernels : ::testing::Test {
  // Runs even when an assertion ends a test early, so an armed fault does not reach the next test.
  void TearDown() override { kvl::alloc_fault::disarm(); }
};
using Values = ::testing::Types<float, double, std::complex<float>, std::complex<double>>;
TYPED_TEST_SUITE(LineKernels, Values);

TYPED_TEST(LineKernels, SolvesByRowsAndByColumnsAgree) {
  using V = TypeParam;
  namespace ls = kvl::line_solve;
  // One generator serves all combinations, so adding or moving a draw changes the data of every
  // later one.
  lcg g{99};
  const int32_t n = 8;
  for (bool lower : {true, false})
    for (bool unit : {true, false})
      for (char op : {'N', 'T', 'C', 'X'}) {
        SCOPED_TRACE(std::string(lower ? "lower" : "upper") + (unit ? " unit " : " ") + op);
        // dense is what gets stored and full is the matrix it stands for; they differ on a unit
        // diagonal, which is left out of dense but is 1 in full.
        std::vector<cplx> dense(n * n, 0.0), full(n * n, 0.0);
        for (int32_t i = 0; i < n; ++i)
          for (int32_t j = 0; j < n; ++j) {
            if (i == j) {
              // Dividing by 1, -1 or -i does not round, which lets the solves be compared exactly.
              full[i * n + j] = g.next(2) ? cplx(1) : is_complex<V> ? cplx(0, -1) : cplx(-1);
              if (!unit) dense[i * n + j] = full[i * n + j];
              if (unit) full[i * n + j] = 1;
            } else if ((lower ? j < i : j > i) && g.next(2)) {
              dense[i * n + j] = full[i * n + j] = cplx(g.next(5) - 2, is_complex<V> ? g.next(3) - 1 : 0);
            }
          }
        std::vector<cplx> z(n), xs(n, 0.0);
        // The solution z is chosen first and the right-hand side is computed as op(full) * z, so
        // the expected answer needs no other solver.
        for (auto& e : z) e = cplx(g.next(7) - 3, is_complex<V> ? g.next(7) - 3 : 0);
        // The letter X falls through to the untransposed product, so the solves are expected to
        // treat it like N.
        const bool tra = op == 'T' || op == 'C';
        for (int32_t i = 0; i < n; ++i)
          for (int32_t j = 0; j < n; ++j) {
            const cplx t = tra ? full[j * n + i] : full[i * n + j];
            xs[i] += (op == 'C' ? std::conj(t) : t) * z[j];
          }
        std::vector<V> x(n), want(n);
        for (int32_t i = 0; i < n; ++i) x[i] = val<V>(xs[i]), want[i] = val<V>(z[i]);
        const compressed<V, int32_t> rows(dense, n, n, false), cols(dense, n, n, true);
        // The fill value 7 lies outside the small range z is drawn from, so an entry left
        // unwritten shows up as a mismatch.
        std::vector<V> yr(n, V(7)), yc(n, V(7));
        ls::vector(ls::roles_by_rows(op, lower, unit), rows.view(), n, x.data(), yr.data());
        ls::vector(ls::roles_by_columns(op, lower, unit), cols.view(), n, x.data(), yc.data());
        EXPECT_EQ(yr, want);
        EXPECT_EQ(yc, want);
        // Three columns of a block by columns: each the vector solve, bit for bit.
        std::vector<V> xb(3 * n), yb(3 * n, V(7));
        // Division by 13 makes the data inexact, so the solves round and equal bits require block
        // and vector forms to round alike.
        for (int c = 0; c < 3; ++c)
          for (int32_t i = 0; i < n; ++i) xb[c * n + i] = val<V>(cplx(g.next(201) - 100, g.next(201) - 100) / 13.0);
        ASSERT_EQ(ls::block(ls::roles_by_columns(op, lower, unit), cols.view(), n, 3,
                            kvl::MatView<const V>(xb.data(), n, 3), kvl::MatView<V>(yb.data(), n, 3)),
                  0);
        for (int c = 0; c < 3; ++c) {
          std::vector<V> y1(n);
          ls::vector(ls::roles_by_columns(op, lower, unit), cols.view(), n, xb.data() + c * n, y1.data());
          EXPECT_TRUE(same_bits(y1, std::vector<V>(yb.begin() + c * n, yb.begin() + (c + 1) * n))) << c;
        }
      }
  {
    SCOPED_TRACE("the work row not had: 4010, nothing written");
    const std::vector<cplx> dense = {1, 0, 2, 1};
    const compressed<V, int32_t> rows(dense, 2, 2, false);
    std::vector<V> x(2, V(1)), y(2, V(7));
    // Armed after the matrix and vectors are built, so that the fault is aimed at the block solve.
    kvl::alloc_fault::arm(0);
    EXPECT_EQ(ls::block(ls::roles_by_rows('N', true, false), rows.view(), 2, 1, kvl::MatView<const V>(x.data(), 2, 1),
                        kvl::MatView<V>(y.data(), 2, 1)),
              4010);
    EXPECT_EQ(y, std::vector<V>(2, V(7)));
  }
}

template <class W>
struct Widths : ::testing::Test {};
using ValueWidths = ::testing::Types<std::pair<double, int32_t>, std::pair<std::complex<float>, int64_t>>;
// The pairs cover a real type with 4-byte indices and a complex type with 8-byte ones.
TYPED_TEST_SUITE(Widths, ValueWidths);

TYPED_TEST(Widths, PassesByLineOnOneStorageAreThePassesByIndexOnTheOther) {
  using V = typename TypeParam::first_type;
  using I = typename TypeParam::second_type;
  using R = typename kvl::type_traits<V>::real_type;
  namespace lr = kvl::line_reduce;
  lcg g{5};
  for (int trial = 0; trial < 6; ++trial) {
    SCOPED_TRACE(trial);
    const int64_t nr = 1 + g.next(20), nc = 1 + g.next(20);
    std::vector<cplx> dense(nr * nc, 0.0);
    // Sevenths and elevenths are inexact, so the order of summation can affect the last bits.
    for (auto& e : dense)
      if (g.next(3) == 0) e = cplx((g.next(2001) - 1000) / 7.0, (g.next(2001) - 1000) / 11.0);
    const compressed<V, I> rows(dense, nr, nc, false), cols(dense, nr, nc, true);
    const auto rv = rows.view(), cv = cols.view();
    ASSERT_TRUE(rv.ok && cv.ok);
    // Even trials start the sums at 0 and odd ones at 1.
    const V start = trial % 2 ? V(1) : V(0);
    const R rstart = trial % 2 ? R(1) : R(0);
    // Row sums: by line on the rows, by index on the columns; column sums the other way.
    std::vector<V> a(nr), b(nr + 3), c(nc), e(nc + 3);
    lr::line_sums<false>(rv, start, a.data());
    // Walking the columns in order meets the entries of each row by increasing column, the same
    // order as in the row's own line, hence the bitwise match. The three extra entries belong to
    // no row and must hold just the start value.
    lr::index_sums<false>(cv, start, b.data(), nr + 3);
    EXPECT_TRUE(same_bits(a, std::vector<V>(b.begin(), b.begin() + nr)));
    EXPECT_EQ(b[nr + 2], start);
    lr::line_sums<false>(cv, start, c.data());
    lr::index_sums<false>(rv, start, e.data(), nc);
    EXPECT_TRUE(same_bits(c, std::vector<V>(e.begin(), e.begin() + nc)));
    std::vector<R> ar(nr), br(nr);
    lr::line_sums<true>(rv, rstart, ar.data());
    lr::index_sums<true>(cv, rstart, br.data(), nr);
    EXPECT_TRUE(same_bits(ar, br));
    // The norm by line must equal the largest sum by index with the same start; nr is at least 1,
    // so br is not empty.
    EXPECT_EQ(lr::line_norm(rv, rstart), *std::max_element(br.begin(), br.end()));
    // The diagonal from either storage.
    const int64_t k = std::min(nr, nc);
    // A rectangular matrix has min(nr, nc) diagonal positions, and those with no stored entry must
    // agree as well.
    std::vector<V> dr(k), dc(k);
    lr::diagonal(rv, dr.data(), k);
    lr::diagonal(cv, dc.data(), k);
    EXPECT_TRUE(same_bits(dr, dc));
    // Row scaling by line on the rows is the scaling by index on the columns.
    std::vector<V> f(std::max(nr, nc));
    for (auto& x : f) x = val<V>(cplx(g.next(9) - 4, g.next(9) - 4) / 4.0);
    // The scalings overwrite values, so they work on copies, each passed with its own view.
    compressed<V, I> r2 = rows, c2 = cols;
    lr::scale_lines(r2.view(), r2.val.data(), f.data());
    lr::scale_indices(c2.view(), c2.val.data(), f.data());
    for (int64_t i = 1; i <= nr; ++i)
      for (int64_t q = r2.ptr[i - 1] - 1; q < r2.ptr[i] - 1; ++q) {
        const int64_t j = r2.idx[q];
        // The search down column j has no end test: it stops because both storages hold the same
        // pattern. In (1 0; 2 1) the entry 2 has i = 2, j = 1; p starts at 0, where the row index
        // is 1, and stops at 1.
        int64_t p = c2.ptr[j - 1] - 1;
        while (c2.idx[p] != i) ++p;
        EXPECT_TRUE(same_bits(std::vector<V>{r2.val[q]}, std::vector<V>{c2.val[p]})) << i << ", " << j;
      }
  }
}

}  // namespace

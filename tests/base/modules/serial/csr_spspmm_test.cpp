// CSR sparse-times-sparse products over the eight members: the rows of C against a dense
// accumulation in the product's own order, the capacity and its growth, the flags of the
// result, the mismatch line and records, aliasing, and every failure leaving c null (the
// bodies both formats share: compressed_product_support.hpp).
#include <gtest/gtest.h>

#include <complex>
#include <concepts>
#include <cstdint>
#include <string>
#include <vector>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_csr_products.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "tests/base/modules/serial/compressed_product_support.hpp"
#include "tests/base/modules/serial/csr_kernel_test_support.hpp"
#include "tests/base/modules/serial/csr_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using namespace csr_kernel_test;
using csr_test::ints;

// The result is exactly of the CSR class: an ECSR object does not bind to it.
template <class C>
concept result_of_product = requires(const kvl_d_csr_sparse_mat& a, C& c, int32_t& info) {
  kvl_dcsrspspmm(a, a, c, info);
};
static_assert(result_of_product<kvl_d_csr_sparse_mat> && !result_of_product<kvl_d_ecsr_sparse_mat>);

template <class M>
using CsrSpspmm = lines_test::SpspmmTest<lines_test::rows, M>;
TYPED_TEST_SUITE(CsrSpspmm, csr_test::Csr);

// Row i of A B as the product forms it: for A's entries, then B's, in storage order,
// acc(j) = v w + acc(j); every column touched, ascending.
template <class V, class I>
std::vector<std::vector<std::pair<int64_t, V>>> reference(const kvl::csr_sparse_mat<V, I>& a,
                                                          const kvl::csr_sparse_mat<V, I>& b) {
  std::vector<std::vector<std::pair<int64_t, V>>> rows(a.m);
  for (int64_t i = 0; i < a.m; ++i) {
    std::vector<V> acc(b.n, V(0));
    std::vector<bool> touched(b.n, false);
    for (int64_t k = a.irp[i] - 1; k < a.irp[i + 1] - 1; ++k)
      for (int64_t j = b.irp[a.ja[k] - 1] - 1; j < b.irp[a.ja[k]] - 1; ++j) {
        const int64_t col = b.ja[j] - 1;
        acc[col] = times(b.val[j], a.val[k]) + acc[col];
        touched[col] = true;
      }
    for (int64_t j = 0; j < b.n; ++j)
      if (touched[j]) rows[i].emplace_back(j + 1, acc[j]);
  }
  return rows;
}

TYPED_TEST(CsrSpspmm, RowsMatchTheDenseAccumulationInOrder) {
  using Csr = typename TestFixture::Mat;
  using sizes = typename TestFixture::sizes;
  TestFixture::random_products(
      [](const sizes& s, Csr& a, Csr& b) {
        build(a, s.m, s.k, random_rows(s.m, s.k, s.seed));
        build(b, s.k, s.n, random_rows(s.k, s.n, s.seed + 50));
      },
      [](const Csr& a, const Csr& b, const Csr& c) {  // strictly increasing columns, each once
        using lines_test::rows;
        EXPECT_TRUE(lines_test::same_lines<rows>(lines_test::lines_of<rows>(c), reference(a, b)));
      });
}

TYPED_TEST(CsrSpspmm, ShapesCapacitiesAndExplicitZeros) {
  using Csr = typename TestFixture::Mat;
  using V = typename TestFixture::V;
  int32_t info = -1;
  // No rows.
  Csr a, b, c;
  build(a, 0, 3, {});
  build(b, 3, 2, {{{1, 1}}, {}, {{2, 1}}});
  TestFixture::product(a, b, c, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(ints(c.irp), std::vector<int64_t>({1}));
  EXPECT_EQ(c.n, 2);
  TestFixture::expect_result_flags(c);
  // Empty factors: capacity 1, every row empty.
  build(a, 3, 4, rows_t(3));
  build(b, 4, 2, rows_t(4));
  TestFixture::product(a, b, c, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(ints(c.irp), std::vector<int64_t>({1, 1, 1, 1}));
  EXPECT_EQ(c.get_size(), 1);
  // A row reaching only empty rows of B is empty.
  build(a, 2, 3, {{{2, 5}}, {{1, 1}, {3, 2}}});
  build(b, 3, 2, {{{2, 1}}, {}, {{2, 4}}});
  TestFixture::product(a, b, c, info);
  EXPECT_EQ(ints(c.irp), std::vector<int64_t>({1, 1, 2}));
  EXPECT_EQ(c.val[0], val<V>(9));
  // [1 1] [1; -1]: one stored zero.
  build(a, 1, 2, {{{1, 1}, {2, 1}}});
  build(b, 2, 1, {{{1, 1}}, {{1, -1}}});
  TestFixture::product(a, b, c, info);
  EXPECT_EQ(ints(c.irp), std::vector<int64_t>({1, 2}));
  EXPECT_EQ(c.ja[0], 1);
  EXPECT_EQ(c.val[0], V(0));
  if constexpr (is_complex<V>) {
    build(a, 1, 1, {{{1, {0, 1}}}});
    TestFixture::product(a, a, c, info);
    EXPECT_EQ(c.val[0], val<V>(-1));
  }
}

TYPED_TEST(CsrSpspmm, CapacityGrowsByTheFillSoFar) { TestFixture::ones_product_grows(); }

TYPED_TEST(CsrSpspmm, MismatchWritesItsLineThenTheRecord) { TestFixture::mismatch_line(2, 3, 4, 5); }

TYPED_TEST(CsrSpspmm, ResultMayBeAFactorAndKeepsNoOldFlag) { TestFixture::result_may_be_a_factor(); }

TYPED_TEST(CsrSpspmm, FailuresLeaveCNull) { TestFixture::failures_leave_c_null(); }

}  // namespace

// CSC sparse-times-sparse products over the eight members: C = A B bit for bit the CSR
// product B^T A^T on the same arrays (one worker, the factors' roles exchanged), the worked
// examples, the capacity and its growth, the flags of the result, the mismatch line and
// records, aliasing, and every failure leaving c null (the bodies both formats share:
// compressed_product_support.hpp).
#include <gtest/gtest.h>

#include <complex>
#include <concepts>
#include <cstdint>
#include <string>
#include <vector>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_csc_products.hpp"
#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csr_products.hpp"
#include "tests/base/modules/serial/compressed_product_support.hpp"
#include "tests/base/modules/serial/csc_kernel_test_support.hpp"
#include "tests/base/modules/serial/csc_test_support.hpp"
#include "tests/base/modules/serial/csr_kernel_test_support.hpp"
#include "tests/base/modules/serial/csr_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using namespace csr_kernel_test;
using csc_kernel_test::columns;
using csc_kernel_test::transpose_of;
using csr_test::ints;

// The result is exactly of the CSC class: a derived one does not bind to it.
template <class C>
concept result_of_product = requires(const kvl_d_csc_sparse_mat& a, C& c, int32_t& info) {
  kvl_dcscspspmm(a, a, c, info);
};
static_assert(result_of_product<kvl_d_csc_sparse_mat> && !result_of_product<csc_test::dcsc<double, int32_t>>);

template <class M>
using CscSpspmm = lines_test::SpspmmTest<lines_test::cols, M>;
TYPED_TEST_SUITE(CscSpspmm, csc_test::Members);

using lines_test::cols;
using lines_test::lines_of;
using lines_test::same_lines;

TYPED_TEST(CscSpspmm, ColumnsAreTheCsrProductOfTheTransposesBitForBit) {
  using Csc = typename TestFixture::Mat;
  using Csr = kvl::csr_sparse_mat<typename TestFixture::V, typename TestFixture::I>;
  using sizes = typename TestFixture::sizes;
  Csr at, bt;
  TestFixture::random_products(
      [&](const sizes& s, Csc& a, Csc& b) {
        // at = A^T (k x m), bt = B^T (n x k) by rows: unsorted rows, repeats.
        build(at, s.k, s.m, random_rows(s.k, s.m, s.seed));
        build(bt, s.n, s.k, random_rows(s.n, s.k, s.seed + 50));
        transpose_of(a, at);
        transpose_of(b, bt);
      },
      [&](const Csc&, const Csc&, const Csc& c) {
        Csr ct;
        int32_t info = -1;
        lines_test::spspmm_procs<typename TestFixture::V, typename TestFixture::I>::csr(bt, at, ct, info);
        ASSERT_EQ(info, 0);
        Csc want;
        transpose_of(want, ct);
        EXPECT_TRUE(same_lines<cols>(lines_of<cols>(c), lines_of<cols>(want)));
        EXPECT_EQ(c.get_size(), want.get_size());
      });
}

TYPED_TEST(CscSpspmm, ShapesCapacitiesAndExplicitZeros) {
  using Csc = typename TestFixture::Mat;
  using V = typename TestFixture::V;
  int32_t info = -1;
  Csc a, b, c;
  // A(1,1) = A(1,2) = 1, B(1,1) = 1, B(2,1) = -1: one stored zero at (1,1).
  columns(a, 1, 2, {{{1, 1}}, {{1, 1}}});
  columns(b, 2, 1, {{{1, 1}, {2, -1}}});
  TestFixture::product(a, b, c, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(ints(c.icp), std::vector<int64_t>({1, 2}));
  EXPECT_EQ(c.ia[0], 1);
  EXPECT_EQ(c.val[0], V(0));
  // B's column naming row 2 twice adds A's column 2 twice, its rows once; unsorted columns of
  // A give ascending rows.
  columns(a, 4, 2, {{{3, 1}}, {{4, 1}, {1, 2}, {3, 4}}});
  columns(b, 2, 2, {{{2, 1}, {1, 1}, {2, 1}}, {}});
  TestFixture::product(a, b, c, info);
  EXPECT_EQ(ints(c.icp), std::vector<int64_t>({1, 4, 4}));
  EXPECT_EQ(lines_of<cols>(c)[0], (std::vector<std::pair<int64_t, V>>{{1, V(4)}, {3, V(9)}, {4, V(2)}}));
  TestFixture::expect_result_flags(c);
  // nb = 0: icp (1).
  columns(b, 2, 0, {});
  TestFixture::product(a, b, c, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(ints(c.icp), std::vector<int64_t>({1}));
  EXPECT_EQ(c.m, 4);
  TestFixture::expect_result_flags(c);
  // ma = 0, or A empty: every column empty.
  columns(a, 0, 2, {{}, {}});
  columns(b, 2, 3, {{{1, 1}}, {}, {{2, 1}}});
  TestFixture::product(a, b, c, info);
  EXPECT_EQ(ints(c.icp), std::vector<int64_t>({1, 1, 1, 1}));
  columns(a, 3, 2, {{}, {}});
  TestFixture::product(a, b, c, info);
  EXPECT_EQ(ints(c.icp), std::vector<int64_t>({1, 1, 1, 1}));
  EXPECT_EQ(c.m, 3);
  if constexpr (is_complex<V>) {
    columns(a, 1, 1, {{{1, {0, 1}}}});
    TestFixture::product(a, a, c, info);
    EXPECT_EQ(c.val[0], V(-1));
  }
}

TYPED_TEST(CscSpspmm, IdentityNeedsNoGrowthAndLargerProductsGrow) {
  using Csc = typename TestFixture::Mat;
  Csc a, c;
  rows_t id(1000);
  for (int64_t j = 0; j < 1000; ++j) id[j] = {{j + 1, 1}};
  columns(a, 1000, 1000, id);
  int32_t info = -1;
  TestFixture::product(a, a, c, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(c.get_nzeros(), 1000);
  EXPECT_EQ(c.get_size(), 4000);  // the first room
  EXPECT_EQ(c.icp[1000], 1001);
  // A 10 x 1 column of ones times a 1 x 10 row: 100 entries past the first room of 40.
  TestFixture::ones_product_grows();
}

TYPED_TEST(CscSpspmm, MismatchWritesItsLineThenTheRecord) { TestFixture::mismatch_line(2, 3, 2, 2); }

TYPED_TEST(CscSpspmm, ResultMayBeAFactorAndKeepsNoOldFlag) { TestFixture::result_may_be_a_factor(); }

TYPED_TEST(CscSpspmm, FailuresLeaveCNull) { TestFixture::failures_leave_c_null(); }

}  // namespace

// CSC sparse-times-sparse products over the eight members: C = A B bit for bit the CSR
// product B^T A^T on the same arrays (one worker, the factors' roles exchanged), the worked
// examples, the capacity and its growth, the flags of the result, the mismatch line and
// records, aliasing, and every failure leaving c null.
#include <gtest/gtest.h>

#include <complex>
#include <concepts>
#include <cstdint>
#include <string>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_csc_products.hpp"
#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csr_products.hpp"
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

template <class V, class I>
struct spspmm;
#define KVL_TEST_SPSPMM(P, V, I)                                                                             \
  template <>                                                                                                \
  struct spspmm<V, I> {                                                                                      \
    static void csc(const kvl::csc_sparse_mat<V, I>& a, const kvl::csc_sparse_mat<V, I>& b,                 \
                    kvl::csc_sparse_mat<V, I>& c, int32_t& info) {                                           \
      kvl_##P##cscspspmm(a, b, c, info);                                                                     \
    }                                                                                                        \
    static void csr(const kvl::csr_sparse_mat<V, I>& a, const kvl::csr_sparse_mat<V, I>& b,                 \
                    kvl::csr_sparse_mat<V, I>& c, int32_t& info) {                                           \
      kvl_##P##csrspspmm(a, b, c, info);                                                                     \
    }                                                                                                        \
  };
#define KVL_TEST_SPSPMM_MEMBERS(L, V) KVL_TEST_SPSPMM(L, V, int32_t) KVL_TEST_SPSPMM(l##L, V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_TEST_SPSPMM_MEMBERS)
#undef KVL_TEST_SPSPMM_MEMBERS
#undef KVL_TEST_SPSPMM

// The result is exactly of the CSC class: a derived one does not bind to it.
template <class C>
concept result_of_product = requires(const kvl_d_csc_sparse_mat& a, C& c, int32_t& info) {
  kvl_dcscspspmm(a, a, c, info);
};
static_assert(result_of_product<kvl_d_csc_sparse_mat> && !result_of_product<csc_test::dcsc<double, int32_t>>);

template <class M>
struct CscSpspmm : kvl_test::ErrorStateTest {
  using V = typename M::value;
  using I = typename M::index;
  using Csc = kvl::csc_sparse_mat<V, I>;
  using Csr = kvl::csr_sparse_mat<V, I>;
  void TearDown() override {
    kvl::alloc_fault::disarm();
    kvl_test::ErrorStateTest::TearDown();
  }
  static void product(const Csc& a, const Csc& b, Csc& c, int32_t& info) { spspmm<V, I>::csc(a, b, c, info); }
  // Null: no arrays, 0 x 0, every flag false.
  static void expect_null(const Csc& c) {
    EXPECT_FALSE(c.icp.allocated() || c.ia.allocated() || c.val.allocated());
    EXPECT_EQ(c.state, kvl_spmat_null_);
    EXPECT_EQ(c.m, 0);
    EXPECT_EQ(c.n, 0);
    EXPECT_FALSE(c.symmetric || c.triangle || c.upper || c.unitd || c.sorted || c.repeatable_updates);
  }
  static void expect_result_flags(const Csc& c) {
    EXPECT_EQ(c.state, kvl_spmat_asb_);
    EXPECT_FALSE(c.symmetric || c.triangle || c.upper || c.unitd || c.sorted || c.repeatable_updates);
    EXPECT_EQ(c.duplicate, kvl_dupl_def_);
    EXPECT_EQ(kvl_test::csc_fault(c), "");  // rows strictly increasing in every column
  }
};
TYPED_TEST_SUITE(CscSpspmm, csc_test::Members);

// The columns of c, (row, value) in storage order.
template <class V, class I>
std::vector<std::vector<std::pair<int64_t, V>>> cols_of(const kvl::csc_sparse_mat<V, I>& c) {
  std::vector<std::vector<std::pair<int64_t, V>>> cols(c.n);
  for (int64_t j = 0; j < c.n; ++j)
    for (int64_t k = c.icp[j] - 1; k < c.icp[j + 1] - 1; ++k) cols[j].emplace_back(c.ia[k], c.val[k]);
  return cols;
}

template <class V>
::testing::AssertionResult same_cols(const std::vector<std::vector<std::pair<int64_t, V>>>& got,
                                     const std::vector<std::vector<std::pair<int64_t, V>>>& want) {
  if (got.size() != want.size()) return ::testing::AssertionFailure() << "columns " << got.size();
  for (std::size_t j = 0; j < got.size(); ++j) {
    if (got[j].size() != want[j].size())
      return ::testing::AssertionFailure() << "column " << j + 1 << ": " << got[j].size() << " entries";
    for (std::size_t k = 0; k < got[j].size(); ++k)
      if (got[j][k].first != want[j][k].first || !same(got[j][k].second, want[j][k].second))
        return ::testing::AssertionFailure() << "column " << j + 1 << ", entry " << k + 1;
  }
  return ::testing::AssertionSuccess();
}

TYPED_TEST(CscSpspmm, ColumnsAreTheCsrProductOfTheTransposesBitForBit) {
  using Csc = typename TestFixture::Csc;
  using Csr = typename TestFixture::Csr;
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  struct sizes {
    int64_t m, k, n;
    uint32_t seed;
  };
  for (const sizes& s : {sizes{6, 5, 7, 1}, sizes{9, 9, 9, 2}, sizes{3, 8, 2, 3}, sizes{1, 4, 12, 4}}) {
    // at = A^T (k x m), bt = B^T (n x k) by rows: unsorted rows, repeats.
    Csr at, bt, ct;
    build(at, s.k, s.m, random_rows(s.k, s.m, s.seed));
    build(bt, s.n, s.k, random_rows(s.n, s.k, s.seed + 50));
    Csc a, b, c;
    transpose_of(a, at);
    transpose_of(b, bt);
    int32_t info = -1;
    TestFixture::product(a, b, c, info);
    ASSERT_EQ(info, 0);
    EXPECT_EQ(c.m, s.m);
    EXPECT_EQ(c.n, s.n);
    TestFixture::expect_result_flags(c);
    spspmm<V, I>::csr(bt, at, ct, info);
    ASSERT_EQ(info, 0);
    Csc want;
    transpose_of(want, ct);
    EXPECT_TRUE(same_cols(cols_of(c), cols_of(want)));
    EXPECT_EQ(c.get_size(), want.get_size());
  }
}

TYPED_TEST(CscSpspmm, ShapesCapacitiesAndExplicitZeros) {
  using Csc = typename TestFixture::Csc;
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
  EXPECT_EQ(cols_of(c)[0], (std::vector<std::pair<int64_t, V>>{{1, V(4)}, {3, V(9)}, {4, V(2)}}));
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

// a: 10 x 1 of ones, b: 1 x 10 of ones; A B is 10 x 10 of ones, 100 entries past the first
// room of 40.
template <class Csc>
void ones_column_and_row(Csc& a, Csc& b) {
  rows_t col(1), row(10, {{1, 1}});
  for (int64_t i = 1; i <= 10; ++i) col[0].emplace_back(i, 1);
  columns(a, 10, 1, col);
  columns(b, 1, 10, row);
}

TYPED_TEST(CscSpspmm, IdentityNeedsNoGrowthAndLargerProductsGrow) {
  using Csc = typename TestFixture::Csc;
  Csc a, b, c;
  rows_t id(1000);
  for (int64_t j = 0; j < 1000; ++j) id[j] = {{j + 1, 1}};
  columns(a, 1000, 1000, id);
  int32_t info = -1;
  TestFixture::product(a, a, c, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(c.get_nzeros(), 1000);
  EXPECT_EQ(c.get_size(), 4000);  // the first room
  EXPECT_EQ(c.icp[1000], 1001);
  // A 10 x 1 column of ones times a 1 x 10 row: 100 entries past the first room of 40;
  // columns 4, 8 and 10 grow it to 80, 91 and 111, ia and val alike.
  ones_column_and_row(a, b);
  TestFixture::product(a, b, c, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(c.get_nzeros(), 100);
  EXPECT_EQ(c.ia.size(), 111);
  EXPECT_EQ(c.val.size(), 111);
  TestFixture::expect_result_flags(c);
}

TYPED_TEST(CscSpspmm, MismatchWritesItsLineThenTheRecord) {
  using Csc = typename TestFixture::Csc;
  Csc a, b, c;
  columns(a, 2, 3, rows_t(3));
  columns(b, 2, 2, rows_t(2));
  columns(c, 2, 2, {{{1, 1}}, {}});
  int32_t info = -1;
  std::string err = kvl_test::stderr_of([&] { TestFixture::product(a, b, c, info); });
  EXPECT_EQ(err, " Mismatch in SPSPMM:  2 3 2 2\n");
  EXPECT_EQ(info, 1119);
  kvl_test::expect_error_records({{1119, "kvl_cscspspmm", ""}});
  TestFixture::expect_null(c);
  kvl_set_erraction(kvl_act_print_);
  err = kvl_test::stderr_of([&] { TestFixture::product(a, b, c, info); });
  EXPECT_EQ(err.find(" Mismatch in SPSPMM:  2 3 2 2\n"), 0u) << err;
  EXPECT_NE(err.find("Invalid combination of matrix sizes"), std::string::npos) << err;
  EXPECT_EQ(coo_kernel_test::action(), kvl_act_print_);
}

TYPED_TEST(CscSpspmm, ResultMayBeAFactorAndKeepsNoOldFlag) {
  using Csc = typename TestFixture::Csc;
  Csc a, want;
  columns(a, 5, 5, random_rows(5, 5, 7));
  int32_t info = -1;
  TestFixture::product(a, a, want, info);
  ASSERT_EQ(info, 0);
  Csc b = a, s;
  TestFixture::product(a, b, b, info);  // into the second factor
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(same_cols(cols_of(b), cols_of(want)));
  TestFixture::product(a, a, a, info);  // into both
  EXPECT_TRUE(same_cols(cols_of(a), cols_of(want)));
  TestFixture::expect_result_flags(a);
  // An old symmetric, sorted, triangular matrix in c leaves nothing behind.
  columns(s, 5, 5, {{{1, 1}}, {}, {}, {}, {}});
  s.set_symmetric(), s.set_triangle(), s.set_upper(), s.set_unit(), s.set_sorted(), s.set_repeatable_updates();
  s.set_dupl(kvl_dupl_ovwrt_);
  TestFixture::product(want, want, s, info);
  TestFixture::expect_result_flags(s);
}

TYPED_TEST(CscSpspmm, FailuresLeaveCNull) {
  using Csc = typename TestFixture::Csc;
  using I = typename TestFixture::I;
  Csc a, b, c;
  // a 10 x 1 column of ones, b a 1 x 10 row: the product grows at column 4.
  ones_column_and_row(a, b);
  int32_t info = -1;
  // A factor whose pointers do not describe its arrays.
  for (int f = 0; f < 2; ++f) {
    Csc cut = f == 0 ? a : b;
    cut.icp[cut.n] = static_cast<I>(cut.ia.size() + 5);
    columns(c, 1, 1, {{{1, 1}}});
    TestFixture::product(f == 0 ? cut : a, f == 0 ? b : cut, c, info);
    EXPECT_EQ(info, 1121);
    kvl_test::expect_error_records({{1121, "kvl_cscspspmm", ""}});
    TestFixture::expect_null(c);
  }
  // Allocations in order: c's icp, ia, val; the accumulator, the list, the marker; the growths
  // of val and ia at column 4. A work array or a growth leaves the memory helper's record
  // alone, with no handler call (nothing printed under the print action).
  for (int32_t act : {kvl_act_ret_, kvl_act_print_}) {
    kvl_set_erraction(act);
    for (int64_t k = 0; k < 8; ++k) {
      SCOPED_TRACE("action " + std::to_string(act) + ", allocation " + std::to_string(k + 1));
      columns(c, 1, 1, {{{1, 1}}});
      kvl::alloc_fault::arm(k);
      const std::string err = kvl_test::stderr_of([&] { TestFixture::product(a, b, c, info); });
      kvl::alloc_fault::disarm();
      TestFixture::expect_null(c);
      EXPECT_EQ(info, k < 3 ? 4010 : 4025);
      const auto recs = kvl_test::pop_error_records();
      if (k < 3 && act == kvl_act_print_) {
        EXPECT_NE(err.find("allocate_mnnz"), std::string::npos) << err;
        EXPECT_TRUE(recs.empty());
      } else if (k < 3) {
        ASSERT_FALSE(recs.empty());
        EXPECT_EQ(recs[0].code, 4010);
        EXPECT_EQ(recs[0].name, "kvl_cscspspmm");
        EXPECT_EQ(recs[0].text, "allocate_mnnz");
      } else {
        ASSERT_EQ(recs.size(), 1u);
        EXPECT_EQ(recs[0].code, 4025);
        EXPECT_EQ(recs[0].ints[0], k < 6 ? 10 : 80);
        EXPECT_EQ(err, "");
      }
      EXPECT_EQ(coo_kernel_test::action(), act);
    }
  }
}

}  // namespace

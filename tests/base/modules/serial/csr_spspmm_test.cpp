// CSR sparse-times-sparse products over the eight members: the rows of C against a dense
// accumulation in the product's own order, the capacity and its growth, the flags of the
// result, the mismatch line and records, aliasing, and every failure leaving c null.
#include <gtest/gtest.h>

#include <complex>
#include <concepts>
#include <cstdint>
#include <string>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_csr_products.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "tests/base/modules/serial/csr_kernel_test_support.hpp"
#include "tests/base/modules/serial/csr_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using namespace csr_kernel_test;
using csr_test::ints;

template <class V, class I>
struct spspmm;
#define KVL_TEST_SPSPMM(P, V, I)                                                                          \
  template <>                                                                                             \
  struct spspmm<V, I> {                                                                                   \
    static void run(const kvl::csr_sparse_mat<V, I>& a, const kvl::csr_sparse_mat<V, I>& b,              \
                    kvl::csr_sparse_mat<V, I>& c, int32_t& info) {                                        \
      kvl_##P##csrspspmm(a, b, c, info);                                                                  \
    }                                                                                                     \
  };
#define KVL_TEST_SPSPMM_MEMBERS(L, V) KVL_TEST_SPSPMM(L, V, int32_t) KVL_TEST_SPSPMM(l##L, V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_TEST_SPSPMM_MEMBERS)
#undef KVL_TEST_SPSPMM_MEMBERS
#undef KVL_TEST_SPSPMM

// The result is exactly of the CSR class: an ECSR object does not bind to it.
template <class C>
concept result_of_product = requires(const kvl_d_csr_sparse_mat& a, C& c, int32_t& info) {
  kvl_dcsrspspmm(a, a, c, info);
};
static_assert(result_of_product<kvl_d_csr_sparse_mat> && !result_of_product<kvl_d_ecsr_sparse_mat>);

template <class M>
struct CsrSpspmm : kvl_test::ErrorStateTest {
  using V = typename M::value;
  using I = typename M::index;
  using Csr = kvl::csr_sparse_mat<V, I>;
  void TearDown() override {
    kvl::alloc_fault::disarm();
    kvl_test::ErrorStateTest::TearDown();
  }
  static void product(const Csr& a, const Csr& b, Csr& c, int32_t& info) { spspmm<V, I>::run(a, b, c, info); }
  // Null: no arrays, 0 x 0, every flag false.
  static void expect_null(const Csr& c) {
    EXPECT_FALSE(c.irp.allocated() || c.ja.allocated() || c.val.allocated());
    EXPECT_EQ(c.state, kvl_spmat_null_);
    EXPECT_EQ(c.m, 0);
    EXPECT_EQ(c.n, 0);
    EXPECT_FALSE(c.symmetric || c.triangle || c.upper || c.unitd || c.sorted || c.repeatable_updates);
  }
  static void expect_result_flags(const Csr& c) {
    EXPECT_EQ(c.state, kvl_spmat_asb_);
    EXPECT_FALSE(c.symmetric || c.triangle || c.upper || c.unitd || c.sorted || c.repeatable_updates);
    EXPECT_EQ(c.duplicate, kvl_dupl_def_);
    EXPECT_EQ(kvl_test::csr_fault(c), "");
  }
};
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

template <class V, class I>
std::vector<std::vector<std::pair<int64_t, V>>> rows_of(const kvl::csr_sparse_mat<V, I>& c) {
  std::vector<std::vector<std::pair<int64_t, V>>> rows(c.m);
  for (int64_t i = 0; i < c.m; ++i)
    for (int64_t k = c.irp[i] - 1; k < c.irp[i + 1] - 1; ++k) rows[i].emplace_back(c.ja[k], c.val[k]);
  return rows;
}

template <class V>
::testing::AssertionResult same_rows(const std::vector<std::vector<std::pair<int64_t, V>>>& got,
                                     const std::vector<std::vector<std::pair<int64_t, V>>>& want) {
  if (got.size() != want.size()) return ::testing::AssertionFailure() << "rows " << got.size();
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i].size() != want[i].size())
      return ::testing::AssertionFailure() << "row " << i + 1 << ": " << got[i].size() << " entries";
    for (std::size_t k = 0; k < got[i].size(); ++k)
      if (got[i][k].first != want[i][k].first || !same(got[i][k].second, want[i][k].second))
        return ::testing::AssertionFailure() << "row " << i + 1 << ", entry " << k + 1;
  }
  return ::testing::AssertionSuccess();
}

TYPED_TEST(CsrSpspmm, RowsMatchTheDenseAccumulationInOrder) {
  using Csr = typename TestFixture::Csr;
  struct sizes {
    int64_t m, k, n;
    uint32_t seed;
  };
  for (const sizes& s : {sizes{6, 5, 7, 1}, sizes{9, 9, 9, 2}, sizes{3, 8, 2, 3}, sizes{1, 4, 12, 4}}) {
    Csr a, b, c;
    build(a, s.m, s.k, random_rows(s.m, s.k, s.seed));
    build(b, s.k, s.n, random_rows(s.k, s.n, s.seed + 50));
    int32_t info = -1;
    TestFixture::product(a, b, c, info);
    ASSERT_EQ(info, 0);
    EXPECT_EQ(c.m, s.m);
    EXPECT_EQ(c.n, s.n);
    TestFixture::expect_result_flags(c);
    EXPECT_TRUE(same_rows(rows_of(c), reference(a, b)));  // strictly increasing columns, each once
  }
}

TYPED_TEST(CsrSpspmm, ShapesCapacitiesAndExplicitZeros) {
  using Csr = typename TestFixture::Csr;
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

// a: 10 x 1 of ones, b: 1 x 10 of ones; A B is 10 x 10 of ones, 100 entries past the first
// estimate of 40.
template <class Csr>
void ones_column_and_row(Csr& a, Csr& b) {
  rows_t col(10, {{1, 1}}), row(1);
  for (int64_t j = 1; j <= 10; ++j) row[0].emplace_back(j, 1);
  build(a, 10, 1, col);
  build(b, 1, 10, row);
}

TYPED_TEST(CsrSpspmm, CapacityGrowsByTheFillSoFar) {
  using Csr = typename TestFixture::Csr;
  Csr a, b, c;
  ones_column_and_row(a, b);
  int32_t info = -1;
  TestFixture::product(a, b, c, info);
  EXPECT_EQ(info, 0);
  std::vector<int64_t> ptrs;
  for (int64_t p = 1; p <= 101; p += 10) ptrs.push_back(p);
  EXPECT_EQ(ints(c.irp), ptrs);
  // 40 at first; rows 4, 8 and 10 grow it to 80, 91 and 111.
  EXPECT_EQ(c.get_size(), 111);
  EXPECT_EQ(c.get_nzeros(), 100);
}

TYPED_TEST(CsrSpspmm, MismatchWritesItsLineThenTheRecord) {
  using Csr = typename TestFixture::Csr;
  Csr a, b, c;
  build(a, 2, 3, rows_t(2));
  build(b, 4, 5, rows_t(4));
  build(c, 2, 2, {{{1, 1}}, {}});
  int32_t info = -1;
  std::string err = kvl_test::stderr_of([&] { TestFixture::product(a, b, c, info); });
  EXPECT_EQ(err, " Mismatch in SPSPMM:  2 3 4 5\n");
  EXPECT_EQ(info, 1119);
  kvl_test::expect_error_records({{1119, "kvl_csrspspmm", ""}});
  TestFixture::expect_null(c);
  kvl_set_erraction(kvl_act_print_);
  err = kvl_test::stderr_of([&] { TestFixture::product(a, b, c, info); });
  EXPECT_EQ(err.find(" Mismatch in SPSPMM:  2 3 4 5\n"), 0u) << err;
  EXPECT_NE(err.find("Invalid combination of matrix sizes"), std::string::npos) << err;
  EXPECT_EQ(coo_kernel_test::action(), kvl_act_print_);
}

TYPED_TEST(CsrSpspmm, ResultMayBeAFactorAndKeepsNoOldFlag) {
  using Csr = typename TestFixture::Csr;
  Csr a, want;
  build(a, 5, 5, random_rows(5, 5, 7));
  int32_t info = -1;
  TestFixture::product(a, a, want, info);
  ASSERT_EQ(info, 0);
  Csr b = a, s;
  TestFixture::product(a, b, b, info);  // into the second factor
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(same_rows(rows_of(b), rows_of(want)));
  TestFixture::product(a, a, a, info);  // into both
  EXPECT_TRUE(same_rows(rows_of(a), rows_of(want)));
  TestFixture::expect_result_flags(a);
  // An old symmetric, sorted, triangular matrix in c leaves nothing behind.
  build(s, 5, 5, {{{1, 1}}});
  s.set_symmetric(), s.set_triangle(), s.set_upper(), s.set_unit(), s.set_sorted(), s.set_repeatable_updates();
  s.set_dupl(kvl_dupl_ovwrt_);
  TestFixture::product(want, want, s, info);
  TestFixture::expect_result_flags(s);
}

TYPED_TEST(CsrSpspmm, FailuresLeaveCNull) {
  using Csr = typename TestFixture::Csr;
  Csr a, b, c;
  ones_column_and_row(a, b);
  int32_t info = -1;
  // A factor whose pointers do not describe its arrays.
  for (int f = 0; f < 2; ++f) {
    Csr cut = f == 0 ? a : b;
    cut.irp[cut.m] = static_cast<typename TestFixture::I>(cut.ja.size() + 5);
    build(c, 1, 1, {{{1, 1}}});
    TestFixture::product(f == 0 ? cut : a, f == 0 ? b : cut, c, info);
    EXPECT_EQ(info, 1121);
    kvl_test::expect_error_records({{1121, "kvl_csrspspmm", ""}});
    TestFixture::expect_null(c);
  }
  // Allocations in order: c's irp, ja, val; the accumulator, the list, the marker; the growths
  // of val and ja at row 4. A work array or a growth leaves the memory helper's record alone,
  // with no handler call (nothing printed under the print action).
  for (int32_t act : {kvl_act_ret_, kvl_act_print_}) {
    kvl_set_erraction(act);
    for (int64_t k = 0; k < 8; ++k) {
      SCOPED_TRACE("action " + std::to_string(act) + ", allocation " + std::to_string(k + 1));
      build(c, 1, 1, {{{1, 1}}});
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
        EXPECT_EQ(recs[0].name, "kvl_csrspspmm");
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

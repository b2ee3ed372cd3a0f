// CSR and ECSR classes: new objects, sizes, copies and release over the twelve classes; capacity
// and storage management (allocate_mnnz, reallocate_nz, trim, reinit, mold) with their records
// and their allocation failures.
#include <gtest/gtest.h>

#include <complex>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "tests/base/modules/serial/csr_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using csr_test::action;
using csr_test::ints;
using csr_test::len;

template <class M>
struct CsrClass : kvl_test::ErrorStateTest {
  using V = typename M::value;
  using I = typename M::index;
  using Mat = typename M::Mat;
  using Coo = typename M::coo;
  void TearDown() override {
    kvl::alloc_fault::disarm();
    kvl_test::ErrorStateTest::TearDown();
  }
  // A 4 x 4 matrix of 9 entries through a COO of capacity 12.
  static void nine(Mat& a) {
    Coo b;
    csr_test::load_coo<V, I>(b, 4, 4,
                             {{1, 1, 1}, {1, 2, 2}, {2, 2, 3}, {2, 3, 4}, {3, 1, 5}, {3, 3, 6}, {3, 4, 7},
                              {4, 2, 8}, {4, 4, 9}},
                             kvl_row_major_, kvl_spmat_asb_, 12);
    int32_t info = -1;
    a.cp_from_coo(b, info);
    ASSERT_EQ(info, 0);
  }
};
TYPED_TEST_SUITE(CsrClass, csr_test::Classes);

template <class M>
using CsrStorage = CsrClass<M>;
TYPED_TEST_SUITE(CsrStorage, csr_test::Csr);

TYPED_TEST(CsrClass, NewObjectHasNoArraysAndFreeKeepsPolicyAndFlags) {
  typename TestFixture::Mat a;
  EXPECT_EQ(a.get_fmt(), TypeParam::ecsr ? "ECSR " : "CSR  ");
  EXPECT_TRUE(a.is_by_rows());
  EXPECT_EQ(a.get_size(), -1);
  EXPECT_EQ(a.get_nzeros(), 0);
  EXPECT_EQ(a.get_nz_row(0), 0);
  EXPECT_EQ(a.get_nz_row(1), 0);
  EXPECT_EQ(a.sizeof_(), TypeParam::wide ? 16 : 8);
  EXPECT_EQ(len(a.irp), -1);
  a.duplicate = kvl_dupl_ovwrt_;
  a.symmetric = a.triangle = a.unitd = true;
  a.free();
  EXPECT_TRUE(a.is_null());
  EXPECT_EQ(a.get_nrows(), 0);
  EXPECT_EQ(a.get_ncols(), 0);
  EXPECT_EQ(a.duplicate, kvl_dupl_ovwrt_);
  EXPECT_TRUE(a.symmetric && a.triangle && a.unitd);
  if constexpr (TypeParam::ecsr) {
    a.nnerws = 3;
    a.nerwp.allocate(3);
    a.free();
    EXPECT_EQ(a.nnerws, 0);
    EXPECT_FALSE(a.nerwp.allocated());
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(CsrClass, SizesOfATrimmedMatrix) {
  typename TestFixture::Mat a;
  TestFixture::nine(a);
  a.trim();
  EXPECT_EQ(len(a.irp), 5);
  EXPECT_EQ(len(a.ja), 9);
  EXPECT_EQ(len(a.val), 9);
  EXPECT_EQ(a.get_nzeros(), 9);
  EXPECT_EQ(a.get_size(), 9);
  const std::vector<int64_t> rows = {a.get_nz_row(0), a.get_nz_row(1), a.get_nz_row(2), a.get_nz_row(3),
                                     a.get_nz_row(4), a.get_nz_row(5)};
  EXPECT_EQ(rows, (std::vector<int64_t>{0, 2, 2, 3, 2, 0}));
  const int64_t sp = kvl_sizeof_sp, dp = kvl_sizeof_dp;
  kvl_sizeof_sp = 4, kvl_sizeof_dp = 8;
  const std::string p = TypeParam::prefix();
  const int64_t want = p == "s" ? 100 : p == "d" || p == "c" ? 136 : p == "z" ? 208 : p == "ls" ? 164
                       : p == "ld" || p == "lc"                 ? 200
                                                                : 272;
  EXPECT_EQ(a.sizeof_(), want) << p;
  kvl_sizeof_sp = sp, kvl_sizeof_dp = dp;
  // Only one of ja and val present: its length.
  a.ja.deallocate();
  EXPECT_EQ(a.get_size(), 9);
  if constexpr (TypeParam::ecsr) {
    const int64_t before = a.sizeof_();
    a.nnerws = 4;
    a.nerwp.allocate(4);
    EXPECT_EQ(a.sizeof_(), before) << "the list is not counted";
  }
}

TYPED_TEST(CsrClass, CopiesAreDeepAndKeepAbsentArraysAbsent) {
  using Mat = typename TestFixture::Mat;
  using V = typename TestFixture::V;
  Mat empty;
  empty.symmetric = true;
  const Mat copy_of_empty(empty);
  EXPECT_EQ(len(copy_of_empty.irp), -1);
  EXPECT_EQ(len(copy_of_empty.ja), -1);
  EXPECT_EQ(len(copy_of_empty.val), -1);
  EXPECT_TRUE(copy_of_empty.symmetric);

  Mat a;
  TestFixture::nine(a);
  if constexpr (TypeParam::ecsr) {
    a.nnerws = 4;
    a.nerwp.allocate(4);
    for (int k = 0; k < 4; ++k) a.nerwp[k] = k + 1;
  }
  Mat b(a);
  EXPECT_EQ(csr_test::entries(b), csr_test::entries(a));
  EXPECT_NE(b.val.data(), a.val.data());
  b.val[0] = V(42);
  EXPECT_EQ(a.val[0], V(1));
  Mat c;
  c = a;
  Mat& self = c;
  c = self;
  EXPECT_EQ(csr_test::entries(c), csr_test::entries(a));
  EXPECT_EQ(c.get_fmt(), a.get_fmt());
  if constexpr (TypeParam::ecsr) {
    EXPECT_EQ(b.nnerws, 4);
    EXPECT_EQ(ints(b.nerwp), (std::vector<int64_t>{1, 2, 3, 4}));
    EXPECT_NE(b.nerwp.data(), a.nerwp.data());
    EXPECT_EQ(ints(c.nerwp), ints(a.nerwp));
  }
  // The factory makes the same class.
  auto made = a.make_empty();
  ASSERT_TRUE(made);
  EXPECT_EQ(typeid(*made), typeid(Mat));
}

TYPED_TEST(CsrStorage, AllocateGivesAnEmptyBuildMatrix) {
  using Mat = typename TestFixture::Mat;
  using I = typename TestFixture::I;
  struct Case {
    int64_t m, n;
    std::optional<int64_t> nz;
    int64_t cap;
  };
  for (const Case& c : std::vector<Case>{{3, 4, {}, 28}, {3, 10, {}, 70}, {0, 0, {}, 1}, {5, 5, 0, 1},
                                         {5, 5, -3, 1}, {2, 2, 9, 9}}) {
    SCOPED_TRACE(std::to_string(c.m) + " x " + std::to_string(c.n));
    Mat a;
    TestFixture::nine(a);
    a.duplicate = kvl_dupl_ovwrt_;
    a.symmetric = a.upper = a.sorted = a.triangle = a.unitd = true;
    std::optional<I> nz;
    if (c.nz) nz = static_cast<I>(*c.nz);
    a.allocate_mnnz(static_cast<I>(c.m), static_cast<I>(c.n), nz);
    EXPECT_EQ(a.get_size(), c.cap);
    EXPECT_EQ(ints(a.irp), std::vector<int64_t>(c.m + 1, 0));
    EXPECT_TRUE(a.is_bld());
    EXPECT_EQ(a.get_nrows(), c.m);
    EXPECT_EQ(a.get_ncols(), c.n);
    EXPECT_EQ(a.duplicate, kvl_dupl_add_);
    EXPECT_FALSE(a.triangle || a.unitd);
    EXPECT_TRUE(a.symmetric && a.upper && a.sorted);
    EXPECT_EQ(a.get_nzeros(), -1);
    EXPECT_EQ(a.get_nz_row(1), 0);
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(CsrStorage, AllocateRefusesNegativeSizes) {
  using Mat = typename TestFixture::Mat;
  Mat a;
  TestFixture::nine(a);
  const auto before = csr_test::entries(a);
  kvl_set_erraction(kvl_act_print_);
  const std::string err = kvl_test::stderr_of([&] { a.allocate_mnnz(-1, 5); });
  EXPECT_NE(err.find("input argument n. 1 cannot be less than 0"), std::string::npos) << err;
  EXPECT_NE(err.find("current value is 0"), std::string::npos) << err;
  EXPECT_EQ(action(), kvl_act_print_);
  kvl_set_erraction(kvl_act_ret_);
  a.allocate_mnnz(2, -1);
  kvl_test::expect_error_records({{kvl_err_iarg_neg_, "allocate_mnz", "", {2, 0}}});
  EXPECT_EQ(csr_test::entries(a), before);
  EXPECT_TRUE(a.is_asb());
  EXPECT_EQ(a.get_nrows(), 4);
}

TYPED_TEST(CsrStorage, AllocationFaultsKeepTheHeaderAndTheAction) {
  using Mat = typename TestFixture::Mat;
  for (int64_t k = 0; k < 3; ++k) {  // irp, ja, val
    SCOPED_TRACE("allocation " + std::to_string(k + 1));
    Mat a;
    TestFixture::nine(a);
    kvl::alloc_fault::arm(k);
    a.allocate_mnnz(7, 7, 50);
    kvl::alloc_fault::disarm();
    const auto recs = kvl_test::pop_error_records();
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs.back().code, kvl_err_alloc_request_);
    EXPECT_TRUE(a.is_asb());
    EXPECT_EQ(a.get_nrows(), 4);
    EXPECT_EQ(action(), kvl_act_ret_);
  }
  for (int64_t k = 0; k < 3; ++k) {  // ja, val, irp
    SCOPED_TRACE("reallocation " + std::to_string(k + 1));
    Mat a;
    TestFixture::nine(a);
    int32_t st = 0;
    kvl_realloc(int64_t{8}, a.irp, st);  // longer than m + 1: cut back
    kvl::alloc_fault::arm(k);
    a.reallocate_nz(40);
    kvl::alloc_fault::disarm();
    const auto recs = kvl_test::pop_error_records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].code, kvl_err_alloc_dealloc_);
    EXPECT_EQ(recs[0].name, TypeParam::prefix() + "_csr_reallocate_nz");
    EXPECT_EQ(recs[1].code, kvl_err_alloc_request_);
    EXPECT_EQ(a.get_nzeros(), 9);
  }
}

TYPED_TEST(CsrStorage, ReallocateNeverCutsTheStoredEntries) {
  using Mat = typename TestFixture::Mat;
  using Coo = typename TestFixture::Coo;
  using V = typename TestFixture::V;
  Mat fresh;
  fresh.reallocate_nz(0);
  EXPECT_EQ(fresh.get_size(), 1);
  EXPECT_EQ(fresh.get_nzeros(), 0);
  std::vector<csr_test::T3> t;
  for (int k = 1; k <= 10; ++k) t.push_back({(k + 1) / 2, k, double(k)});
  for (const int64_t nz : {100, 3}) {
    SCOPED_TRACE(nz);
    Coo b;
    csr_test::load_coo<V, typename TestFixture::I>(b, 5, 10, t, kvl_row_major_, kvl_spmat_asb_);
    Mat a;
    int32_t info = -1;
    a.cp_from_coo(b, info);
    ASSERT_EQ(info, 0);
    const auto before = csr_test::entries(a);
    a.reallocate_nz(static_cast<typename TestFixture::I>(nz));
    EXPECT_EQ(a.get_size(), nz == 100 ? 100 : 10);
    EXPECT_EQ(ints(a.irp), (std::vector<int64_t>{1, 3, 5, 7, 9, 11}));
    EXPECT_EQ(csr_test::entries(a), before);
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(CsrStorage, TrimKeepsOneSlotAndTwoPointers) {
  using Mat = typename TestFixture::Mat;
  using Coo = typename TestFixture::Coo;
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  Mat a;
  Coo b;
  csr_test::load_coo<V, I>(b, 3, 3, {}, kvl_row_major_, kvl_spmat_asb_, 8);
  int32_t info = -1;
  a.cp_from_coo(b, info);
  a.trim();
  EXPECT_EQ(len(a.ja), 1);
  EXPECT_EQ(len(a.val), 1);
  EXPECT_EQ(ints(a.irp), (std::vector<int64_t>{1, 1, 1, 1}));
  Mat z;
  csr_test::load_coo<V, I>(b, 0, 5, {}, kvl_row_major_, kvl_spmat_asb_);
  z.cp_from_coo(b, info);
  z.trim();
  EXPECT_EQ(len(z.irp), 2);
  EXPECT_EQ(z.get_nzeros(), 0);
  Mat none;
  none.trim();  // a new object: its count stays 0
  EXPECT_EQ(none.get_nzeros(), 0);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(CsrStorage, ReinitOpensAnAssembledMatrix) {
  using Mat = typename TestFixture::Mat;
  using V = typename TestFixture::V;
  Mat a;
  TestFixture::nine(a);
  a.val[11] = V(5);  // a spare slot
  Mat keep(a);
  keep.reinit(false);
  EXPECT_TRUE(keep.is_upd());
  EXPECT_EQ(csr_test::entries(keep), csr_test::entries(a));
  a.reinit();
  EXPECT_TRUE(a.is_upd());
  EXPECT_EQ(csr_test::first(a.val, 12), std::vector<V>(12, V(0)));
  for (Mat* x : {&a, &keep}) {
    x->val[0] = V(3);
    kvl_set_erraction(kvl_act_print_);
    x->reinit();  // update state: nothing changes
    EXPECT_EQ(x->val[0], V(3));
    EXPECT_EQ(action(), kvl_act_print_);
    kvl_set_erraction(kvl_act_ret_);
  }
  Mat b;
  b.allocate_mnnz(2, 2);
  kvl_set_erraction(kvl_act_print_);
  b.reinit();
  EXPECT_EQ(action(), kvl_act_print_);
  kvl_set_erraction(kvl_act_ret_);
  EXPECT_TRUE(b.is_bld());
  EXPECT_EQ(kvl_get_numerr(), 0);
  Mat n;
  n.reinit();
  kvl_test::expect_error_records({{kvl_err_invalid_mat_state_, "reinit", "", {}}});
  EXPECT_TRUE(n.is_null());
}

// A COO that counts its releases.
template <class V, class I>
struct counted_coo : kvl::coo_sparse_mat<V, I> {
  int* frees = nullptr;
  void free() override {
    ++*frees;
    kvl::coo_sparse_mat<V, I>::free();
  }
};

TYPED_TEST(CsrStorage, MoldPutsANewNullCsrInTheHolder) {
  using Mat = typename TestFixture::Mat;
  using Obj = kvl::base_mat<typename TestFixture::V, typename TestFixture::I>;
  Mat a;
  TestFixture::nine(a);
  std::unique_ptr<Obj> b;
  int32_t info = -1;
  a.mold(b, info);
  ASSERT_EQ(info, 0);
  ASSERT_TRUE(b);
  EXPECT_EQ(typeid(*b), typeid(Mat));
  EXPECT_TRUE(b->is_null());
  EXPECT_EQ(b->get_size(), -1);

  int frees = 0;
  auto* held = new counted_coo<typename TestFixture::V, typename TestFixture::I>();
  held->frees = &frees;
  b.reset(held);
  a.mold(b, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(frees, 1);
  EXPECT_EQ(typeid(*b), typeid(Mat));

  // The holder owns the object molded from (released before it is replaced).
  std::unique_ptr<Obj> own(new Mat(a));
  static_cast<Mat&>(*own).mold(own, info);
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(own && own->is_null());

  // No memory for the new object: 4000 "csr_mold", b as it was.
  kvl::alloc_fault::arm(0);
  a.mold(b, info);
  EXPECT_EQ(info, kvl_err_alloc_dealloc_);
  kvl_test::expect_error_records({{kvl_err_alloc_dealloc_, "csr_mold", "", {}}});
  EXPECT_TRUE(b && typeid(*b) == typeid(Mat));
}

// The per-member procedures reach the class's own bodies.
TEST(CsrNames, ProceduresCallTheBodies) {
  kvl_test::reset_error_state();
  kvl_d_csr_sparse_mat d;
  kvl_d_csr_allocate_mnnz(3, 4, d);
  EXPECT_EQ(d.get_size(), 28);
  kvl_d_csr_reallocate_nz(5, d);
  EXPECT_EQ(d.get_size(), 5);
  kvl_d_csr_trim(d);
  EXPECT_EQ(d.get_size(), 1);
  kvl_lz_coo_sparse_mat b;
  csr_test::load_coo<std::complex<double>, int64_t>(b, 2, 2, {{1, 2, 3}, {2, 1, 4}}, kvl_row_major_,
                                                    kvl_spmat_asb_);
  kvl_lz_csr_sparse_mat z;
  int32_t info = -1;
  kvl_lz_cp_csr_from_coo(z, b, info);
  EXPECT_EQ(info, 0);
  kvl_lz_csr_reinit(z, false);
  EXPECT_TRUE(z.is_upd());
  std::unique_ptr<kvl_lz_base_sparse_mat> h;
  kvl_lz_csr_mold(z, h, info);
  EXPECT_TRUE(h && typeid(*h) == typeid(kvl_lz_csr_sparse_mat));
  kvl_ls_csr_sparse_mat s;
  kvl_ls_csr_allocate_mnnz(2, 2, s, 3);
  EXPECT_EQ(s.get_size(), 3);
  kvl_c_ecsr_sparse_mat e;
  EXPECT_EQ(e.get_fmt(), "ECSR ");
  EXPECT_EQ(kvl_get_numerr(), 0);
}

}  // namespace

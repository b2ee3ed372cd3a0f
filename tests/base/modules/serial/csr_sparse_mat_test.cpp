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
#include "tests/base/modules/serial/compressed_test_support.hpp"
#include "tests/base/modules/serial/csr_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using csr_test::action;
using csr_test::ints;
using csr_test::len;
using lines_test::rows;

// Fixture behind both suites below. M supplies the value and index types, so nine can load a COO
// of the same pair and convert it into the class under test, whether that is a CSR or an ECSR.
template <class M>
struct CsrClass : kvl_test::ErrorStateTest {
  using V = typename M::value;
  using I = typename M::index;
  using Mat = typename M::Mat;
  using Coo = typename M::coo;
  // Disarms the fault before the base class tears down, because a test that ends early could leave
  // one armed and make an allocation fail in the next test.
  void TearDown() override {
    kvl::alloc_fault::disarm();
    kvl_test::ErrorStateTest::TearDown();
  }
  // A 4 x 4 matrix of 9 entries through a COO of capacity 12.
  static void nine(Mat& a) {
    // The COO is destroyed when nine returns, so the matrix has to hold arrays of its own by then.
    Coo b;
    // The values 1 to 9 follow row-major order, so a misplaced entry shows in its value, and
    // val[0] is 1. The rows hold 2, 2, 3 and 2 entries, which makes the 1-based row pointers 1, 3,
    // 5, 8, 10.
    csr_test::load_coo<V, I>(b, 4, 4,
                             {{1, 1, 1}, {1, 2, 2}, {2, 2, 3}, {2, 3, 4}, {3, 1, 5}, {3, 3, 6}, {3, 4, 7},
                              {4, 2, 8}, {4, 4, 9}},
                             kvl_row_major_, kvl_spmat_asb_, 12);
    // Starts at -1 so that the check for 0 also proves that the conversion wrote info.
    int32_t info = -1;
    a.cp_from_coo(b, info);
    // A fatal failure returns from nine only; the calling test goes on with whatever the matrix
    // holds.
    ASSERT_EQ(info, 0);
  }
};
TYPED_TEST_SUITE(CsrClass, csr_test::Classes);

// A typed suite name is bound to one type list, so the same fixture needs a second name to run
// over the eight CSR members without the ECSR ones.
template <class M>
using CsrStorage = CsrClass<M>;
TYPED_TEST_SUITE(CsrStorage, csr_test::Csr);

TYPED_TEST(CsrClass, NewObjectHasNoArraysAndFreeKeepsPolicyAndFlags) {
  typename TestFixture::Mat a;
  EXPECT_EQ(a.get_fmt(), TypeParam::ecsr ? "ECSR " : "CSR  ");
  EXPECT_TRUE(a.is_by_rows());
  // -1 says that the arrays are absent, as opposed to present and empty. The entry count and the
  // row counts must still be 0, without reading a row pointer that is not there.
  EXPECT_EQ(a.get_size(), -1);
  EXPECT_EQ(a.get_nzeros(), 0);
  EXPECT_EQ(a.get_nz_row(0), 0);
  EXPECT_EQ(a.get_nz_row(1), 0);
  // With no arrays only the fixed part is left, 8 bytes with 4-byte indices and 16 with 8-byte
  // ones. SizesOfATrimmedMatrix adds the arrays to it.
  EXPECT_EQ(a.sizeof_(), TypeParam::wide ? 16 : 8);
  EXPECT_EQ(len(a.irp), -1);
  // free drops the arrays and zeroes the sizes, but the duplicate policy and these three flags
  // must survive it.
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
  // Rows 0 and 5 lie just outside the matrix and count 0 entries instead of reading past the
  // pointers. The local name hides the rows tag inside this test.
  const std::vector<int64_t> rows = {a.get_nz_row(0), a.get_nz_row(1), a.get_nz_row(2), a.get_nz_row(3),
                                     a.get_nz_row(4), a.get_nz_row(5)};
  EXPECT_EQ(rows, (std::vector<int64_t>{0, 2, 2, 3, 2, 0}));
  // The byte sizes of the reals are global variables. They are saved, fixed at 4 and 8 for the
  // sums below, and put back afterwards so that other tests see the old values.
  const int64_t sp = kvl_sizeof_sp, dp = kvl_sizeof_dp;
  kvl_sizeof_sp = 4, kvl_sizeof_dp = 8;
  const std::string p = TypeParam::prefix();
  // Fixed part, 5 pointers, 9 columns and 9 values. For s: 8 + 5*4 + 9*4 + 9*4 = 100; for z: 8 +
  // 20 + 36 + 9*16 = 208; for ls: 16 + 5*8 + 9*8 + 9*4 = 164. A complex value counts as two reals,
  // so c equals d.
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
  // Copying a new object must leave the three arrays unallocated (length -1), not allocate them
  // with length 0, and must still carry the flags over.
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
  // Equal entries alone would also hold for shared storage, so the addresses are compared and then
  // a write to b is shown not to reach a.
  EXPECT_NE(b.val.data(), a.val.data());
  b.val[0] = V(42);
  EXPECT_EQ(a.val[0], V(1));
  Mat c;
  c = a;
  // Assigning c to itself through a reference must keep its entries; an assignment that released
  // the target's arrays first would lose them.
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
  // Fatal, because the next line dereferences the pointer. typeid of the dereferenced object gives
  // its dynamic type, so a factory that made only a base class would fail.
  ASSERT_TRUE(made);
  EXPECT_EQ(typeid(*made), typeid(Mat));
}

TYPED_TEST(CsrStorage, AllocateGivesAnEmptyBuildMatrix) {
  using Mat = typename TestFixture::Mat;
  // Each case gives rows, columns, the requested entries and the expected capacity. With no
  // request the capacity here is 7 times the columns, 7*4 = 28 and 7*10 = 70, and never below 1.
  // Requests of 0 and -3 also become 1, while 9 is taken as it is.
  lines_test::allocate_gives_empty_build<rows, Mat>(
      TestFixture::nine, {{3, 4, {}, 28}, {3, 10, {}, 70}, {0, 0, {}, 1}, {5, 5, 0, 1}, {5, 5, -3, 1}, {2, 2, 9, 9}});
}

TYPED_TEST(CsrStorage, AllocateRefusesNegativeSizes) {
  using Mat = typename TestFixture::Mat;
  Mat a;
  TestFixture::nine(a);
  const auto before = csr_test::entries(a);
  // The print action makes the error text appear on the error unit, where it can be captured. The
  // second call runs under the return action, which leaves a record to inspect instead.
  kvl_set_erraction(kvl_act_print_);
  const std::string err = kvl_test::stderr_of([&] { a.allocate_mnnz(-1, 5); });
  EXPECT_NE(err.find("input argument n. 1 cannot be less than 0"), std::string::npos) << err;
  EXPECT_NE(err.find("current value is 0"), std::string::npos) << err;
  EXPECT_EQ(action(), kvl_act_print_);
  kvl_set_erraction(kvl_act_ret_);
  a.allocate_mnnz(2, -1);
  kvl_test::expect_error_records({{kvl_err_iarg_neg_, "allocate_mnz", "", {2, 0}}});
  // Both refusals come before any change, so the assembled matrix keeps its entries, its state and
  // its 4 rows.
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
    // k allocations succeed before one fails, so the failure moves from the first array to the
    // third.
    kvl::alloc_fault::arm(k);
    a.allocate_mnnz(7, 7, 50);
    kvl::alloc_fault::disarm();
    const auto recs = kvl_test::pop_error_records();
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs.back().code, kvl_err_alloc_request_);
    // Even when only the last array fails, the state and the row count are the old ones, so the
    // header may change only once all three arrays have been obtained.
    EXPECT_TRUE(a.is_asb());
    EXPECT_EQ(a.get_nrows(), 4);
    EXPECT_EQ(action(), kvl_act_ret_);
  }
  lines_test::reallocation_faults<rows, Mat>(TestFixture::nine, TypeParam::prefix(), 9, 8);
}

TYPED_TEST(CsrStorage, ReallocateNeverCutsTheStoredEntries) {
  using Mat = typename TestFixture::Mat;
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  lines_test::reallocate_never_cuts<rows, Mat>([](Mat& a, int64_t nr, int64_t nc, const std::vector<csr_test::T3>& t) {
    typename TestFixture::Coo b;
    // No capacity is passed, so the COO arrays are exactly as long as the triplet list.
    csr_test::load_coo<V, I>(b, nr, nc, t, kvl_row_major_, kvl_spmat_asb_);
    int32_t info = -1;
    a.cp_from_coo(b, info);
    ASSERT_EQ(info, 0);
  });
}

TYPED_TEST(CsrStorage, TrimKeepsOneSlotAndTwoPointers) {
  using Mat = typename TestFixture::Mat;
  using Coo = typename TestFixture::Coo;
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  Mat a;
  Coo b;
  // Capacity 8 with no entries: trim goes down to one slot, not zero, and the four pointers of the
  // three empty rows all stay 1.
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
  // Zero rows need just one pointer, but trim keeps two.
  EXPECT_EQ(len(z.irp), 2);
  EXPECT_EQ(z.get_nzeros(), 0);
  Mat none;
  none.trim();  // a new object: its count stays 0
  EXPECT_EQ(none.get_nzeros(), 0);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(CsrStorage, ReinitOpensAnAssembledMatrix) {
  lines_test::reinit_opens_assembled<rows, typename TestFixture::Mat>(TestFixture::nine, 12);
}

TYPED_TEST(CsrStorage, MoldPutsANewNullCsrInTheHolder) {
  lines_test::mold_puts_new_null<rows, typename TestFixture::Mat>(TestFixture::nine);
}

// The per-member procedures reach the class's own bodies.
TEST(CsrNames, ProceduresCallTheBodies) {
  // A plain TEST has no fixture to clear the error state, and the final check for no errors
  // depends on starting clean.
  kvl_test::reset_error_state();
  kvl_d_csr_sparse_mat d;
  kvl_d_csr_allocate_mnnz(3, 4, d);
  // The same default as in the storage tests, 7*4 = 28. No entry is stored, so the capacity can
  // then shrink to 5 and trim can take it to 1.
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
  // h is tested first, so a null holder fails the check without being dereferenced.
  EXPECT_TRUE(h && typeid(*h) == typeid(kvl_lz_csr_sparse_mat));
  kvl_ls_csr_sparse_mat s;
  kvl_ls_csr_allocate_mnnz(2, 2, s, 3);
  EXPECT_EQ(s.get_size(), 3);
  kvl_c_ecsr_sparse_mat e;
  EXPECT_EQ(e.get_fmt(), "ECSR ");
  EXPECT_EQ(kvl_get_numerr(), 0);
}

}  // namespace

// CSC classes over the eight members: new objects, queries, sizes, copies and release;
// capacity and storage management (allocate_mnnz, reallocate_nz, trim, reinit, mold) with
// their records and allocation failures; the per-member procedures.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"
#include "tests/base/modules/serial/compressed_test_support.hpp"
#include "tests/base/modules/serial/csc_test_support.hpp"
#include "tests/support/kvl_test_compressed.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using csr_test::action;
using csr_test::ints;
using csr_test::len;
using lines_test::cols;

// Fixture for one member, with its value type, index type, CSC class and COO class. The
// error-state base supplies the setup, and the loaders below give the tests and the bodies shared
// with CSR the same small matrix to start from.
template <class M>
struct CscClass : kvl_test::ErrorStateTest {
  using V = typename M::value;
  using I = typename M::index;
  using Mat = typename M::Mat;
  using Coo = typename M::coo;
  void TearDown() override {
    // Disarmed before the base teardown: a test that returns early from a failed ASSERT may leave
    // a fault armed, which would then hit some later, unrelated allocation.
    kvl::alloc_fault::disarm();
    kvl_test::ErrorStateTest::TearDown();
  }
  // 3 x 4 with columns of 0, 2, 1 and 1 entries, in a COO of capacity cap.
  static void four(Mat& a, int64_t cap = -1) {
    // The column pointers come out as 1, 1, 3, 4, 5: equal neighbours for the empty column 1, a
    // step of two for column 2.
    csc_test::csc_of<V, I>(a, 3, 4, {{1, 2, 1}, {3, 2, 2}, {2, 3, 3}, {1, 4, 4}}, cap);
  }
  // A default argument is not part of a function's type, so four itself cannot be handed to a
  // shared body that calls its loader with the matrix alone.
  static void four_of(Mat& a) { four(a); }
};
TYPED_TEST_SUITE(CscClass, csc_test::Members);

TYPED_TEST(CscClass, QueriesOfNewAndFilledObjects) {
  using Mat = typename TestFixture::Mat;
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  Mat a;
  EXPECT_EQ(a.get_fmt(), "CSC  ");
  EXPECT_TRUE(a.is_by_cols());
  EXPECT_FALSE(a.is_by_rows());
  EXPECT_EQ(a.get_nrows(), 0);
  EXPECT_TRUE(a.is_null());
  EXPECT_EQ(a.get_size(), -1);
  EXPECT_EQ(a.get_nzeros(), 0);
  EXPECT_EQ(a.get_nz_col(1), 0);
  EXPECT_EQ(a.sizeof_(), TypeParam::wide ? 16 : 8);

  // Columns of 0, 2 and 1 entries.
  csc_test::set_csc(a, 3, 3, {1, 1, 3, 4}, {1, 3, 2}, {1, 2, 3});
  EXPECT_EQ(a.get_nzeros(), 3);
  std::vector<int64_t> cols;
  // Column 2 gives 3 - 1 = 2 and column 3 gives 4 - 3 = 1; the indices -1, 0 and 4 lie outside
  // 1..3 and must give 0 without reading the pointers.
  for (I j : {I(-1), I(0), I(1), I(2), I(3), I(4)}) cols.push_back(a.get_nz_col(j));
  EXPECT_EQ(cols, (std::vector<int64_t>{0, 0, 0, 2, 1, 0}));
  // Pointers shorter than n + 1: no entries, no column counts.
  a.icp.deallocate();
  // With n = 3 a full pointer array has 4 slots. The length alone must decide here, since ia and
  // val still hold three entries.
  a.icp.allocate(3);
  EXPECT_EQ(a.get_nzeros(), 0);
  EXPECT_EQ(a.get_nz_col(2), 0);

  // Capacity: the shorter of ia and val, the one present, or -1.
  struct Size {
    int64_t ia, val, want;
  };
  for (const Size& s : std::vector<Size>{{10, 7, 7}, {-1, 5, 5}, {4, -1, 4}, {-1, -1, -1}}) {
    SCOPED_TRACE(std::to_string(s.ia) + ", " + std::to_string(s.val));
    Mat b;
    // A negative length in the table stands for an array that is left unallocated.
    if (s.ia >= 0) b.ia.allocate(s.ia);
    if (s.val >= 0) b.val.allocate(s.val);
    EXPECT_EQ(b.get_size(), s.want);
  }

  // Bytes: two index sizes and the arrays, from the process-wide sizes (0 for values before
  // start-up).
  const int64_t sp = kvl_sizeof_sp, dp = kvl_sizeof_dp;
  Mat c;
  csc_test::set_csc(c, 3, 3, {1, 1, 3, 4}, {1, 3, 2}, {1, 2, 3});
  // These sizes are process-wide, so they are saved above and put back at the end. Only EXPECTs
  // stand between, which do not return early and skip the restore.
  kvl_sizeof_sp = 0, kvl_sizeof_dp = 0;
  const int64_t isz = TypeParam::wide ? 8 : 4;
  // The 7 is four column pointers plus three row indices; the values count for nothing while their
  // size is 0.
  EXPECT_EQ(c.sizeof_(), 2 * isz + 7 * isz);
  kvl_sizeof_sp = 4, kvl_sizeof_dp = 8;
  const int64_t vsz = int64_t(sizeof(V));
  EXPECT_EQ(c.sizeof_(), 2 * isz + 7 * isz + 3 * vsz);
  if (TypeParam::prefix() == "d") {
    // Worked out for 4-byte indices and 8-byte reals: 2 * 4 + 7 * 4 + 3 * 8 = 60.
    EXPECT_EQ(c.sizeof_(), 60);
  }
  kvl_sizeof_sp = sp, kvl_sizeof_dp = dp;
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(CscClass, CopiesAreDeepAndFreeKeepsPolicyAndFlags) {
  using Mat = typename TestFixture::Mat;
  using V = typename TestFixture::V;
  Mat a;
  csc_test::set_csc(a, 3, 3, {1, 1, 3, 4}, {1, 3, 2}, {1, 2, 3});
  // A missing array has to be copied as missing, so val goes while icp and ia stay.
  a.val.deallocate();
  a.symmetric = true;
  Mat b(a);
  EXPECT_FALSE(b.val.allocated());
  EXPECT_EQ(ints(b.icp), ints(a.icp));
  EXPECT_EQ(ints(b.ia), ints(a.ia));
  EXPECT_NE(b.ia.data(), a.ia.data());
  b.ia[0] = 3;
  EXPECT_EQ(a.ia[0], 1);
  EXPECT_TRUE(b.symmetric);
  Mat c;
  // The target starts with values of its own, so the assignment must also drop an array that the
  // source lacks.
  csc_test::set_csc(c, 1, 1, {1, 2}, {1}, {5});
  c = a;
  EXPECT_FALSE(c.val.allocated());
  EXPECT_EQ(ints(c.icp), ints(a.icp));
  Mat& self = c;
  // Self-assignment must keep the arrays; releasing the target first would destroy the source with
  // it.
  c = self;
  EXPECT_EQ(ints(c.ia), ints(a.ia));

  a.val.allocate(3);
  a.val[0] = V(1);
  a.duplicate = kvl_dupl_ovwrt_;
  a.triangle = a.unitd = true;
  for (int round = 0; round < 2; ++round) {  // the second with the arrays absent already
    a.free();
    EXPECT_TRUE(a.is_null());
    EXPECT_EQ(a.get_nrows(), 0);
    EXPECT_EQ(a.get_ncols(), 0);
    EXPECT_FALSE(a.icp.allocated() || a.ia.allocated() || a.val.allocated());
    EXPECT_EQ(a.duplicate, kvl_dupl_ovwrt_);
    EXPECT_TRUE(a.symmetric && a.triangle && a.unitd);
    EXPECT_EQ(a.get_fmt(), "CSC  ");
  }
  auto made = a.make_empty();
  ASSERT_TRUE(made);
  // Compares the dynamic type exactly, so an object of a derived class would not pass.
  EXPECT_EQ(typeid(*made), typeid(Mat));
}

TYPED_TEST(CscClass, AllocateGivesAnEmptyBuildMatrix) {
  // Each row is rows, columns, requested capacity if any, and expected capacity. With no request,
  // 3 x 5 and 5 x 3 both give 35, 7 times the larger dimension; a request of 0 or -3 gives 1, and
  // 9 is taken as it is.
  lines_test::allocate_gives_empty_build<cols, typename TestFixture::Mat>(
      TestFixture::four_of, {{3, 5, {}, 35}, {5, 3, {}, 35}, {0, 0, {}, 1}, {4, 4, 0, 1}, {4, 4, -3, 1}, {2, 2, 9, 9}});
}

TYPED_TEST(CscClass, AllocateRefusesNegativeSizes) {
  using Mat = typename TestFixture::Mat;
  Mat a;
  TestFixture::four(a);
  const auto before = csc_test::entries(a);
  a.allocate_mnnz(-1, 4);
  // The first integer of the record is the position of the refused argument: 1 for the rows, 2 for
  // the columns below.
  kvl_test::expect_error_records({{kvl_err_iarg_neg_, "allocate_mnz", "", {1, 0}}});
  a.allocate_mnnz(2, -4);
  kvl_test::expect_error_records({{kvl_err_iarg_neg_, "allocate_mnz", "", {2, 0}}});
  EXPECT_EQ(csc_test::entries(a), before);
  EXPECT_TRUE(a.is_asb());
  EXPECT_EQ(a.get_nrows(), 3);
  EXPECT_EQ(a.get_ncols(), 4);
  EXPECT_EQ(action(), kvl_act_ret_);
}

TYPED_TEST(CscClass, AllocationFaultsKeepTheHeader) {
  using Mat = typename TestFixture::Mat;
  // allocate_mnnz at action 1: the reallocation's record printed, the header as it was.
  for (int64_t k = 0; k < 3; ++k) {  // icp, ia, val
    SCOPED_TRACE("allocation " + std::to_string(k + 1));
    Mat a;
    TestFixture::four(a);
    kvl_set_erraction(kvl_act_print_);
    // Armed with k, the fault lets k allocations through and fails the next, so the three rounds
    // reach each array in turn.
    kvl::alloc_fault::arm(k);
    // The request differs from the stored 3 x 4 in both dimensions, so a header written before the
    // arrays were secured would show up below.
    const std::string err = kvl_test::stderr_of([&] { a.allocate_mnnz(7, 7, 50); });
    kvl::alloc_fault::disarm();
    EXPECT_NE(err.find("KORVEL Error (4025)"), std::string::npos) << err;
    EXPECT_EQ(action(), kvl_act_print_);
    kvl_set_erraction(kvl_act_ret_);
    EXPECT_EQ(kvl_get_numerr(), 0) << "printed and cleared";
    EXPECT_TRUE(a.is_asb());
    EXPECT_EQ(a.get_nrows(), 3);
    EXPECT_EQ(a.get_ncols(), 4);
  }
  // reallocate_nz: 4000 under the member's name over the reallocation's record.
  lines_test::reallocation_faults<cols, Mat>(TestFixture::four_of, TypeParam::prefix(), 4, 9);
}

TYPED_TEST(CscClass, ReallocateNeverCutsTheStoredEntries) {
  using Mat = typename TestFixture::Mat;
  // The shared body chooses shapes and triplets; this loader passes no capacity, so each matrix
  // starts with exactly as many slots as triplets.
  lines_test::reallocate_never_cuts<cols, Mat>([](Mat& a, int64_t nr, int64_t nc, const std::vector<csc_test::T3>& t) {
    csc_test::csc_of<typename TestFixture::V, typename TestFixture::I>(a, nr, nc, t);
  });
}

TYPED_TEST(CscClass, TrimKeepsTheEntriesAndOneSlot) {
  using Mat = typename TestFixture::Mat;
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  Mat a;
  csc_test::csc_of<V, I>(a, 3, 4, {{1, 1, 1}, {2, 1, 2}, {3, 2, 3}, {1, 3, 4}, {2, 4, 5}, {3, 4, 6}}, 100);
  ASSERT_EQ(len(a.ia), 100);
  const auto before = csc_test::entries(a);
  a.trim();
  EXPECT_EQ(len(a.icp), 5);
  EXPECT_EQ(len(a.ia), 6);
  EXPECT_EQ(len(a.val), 6);
  EXPECT_EQ(csc_test::entries(a), before);
  Mat z;
  csc_test::csc_of<V, I>(z, 3, 0, {});
  z.trim();
  // The pointer array is expected to have max(n, 1) + 1 slots: two here although n = 0, five for
  // the four columns above.
  EXPECT_EQ(ints(z.icp), (std::vector<int64_t>{1, 1}));
  EXPECT_EQ(z.get_nzeros(), 0);
  Mat fresh;
  // A matrix fresh from allocation has no entries to keep, yet ia and val must shrink to one slot,
  // not to none.
  fresh.allocate_mnnz(3, 3);
  fresh.trim();
  EXPECT_EQ(len(fresh.ia), 1);
  EXPECT_EQ(len(fresh.val), 1);
  EXPECT_EQ(len(fresh.icp), 4);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(CscClass, ReinitOpensAnAssembledMatrix) {
  using Mat = typename TestFixture::Mat;
  // Capacity 6 for 4 entries leaves two spare slots; the same 6 is passed on to the shared body.
  lines_test::reinit_opens_assembled<cols, Mat>([](Mat& a) { TestFixture::four(a, 6); }, 6);
}

TYPED_TEST(CscClass, MoldPutsANewNullCscInTheHolder) {
  using Mat = typename TestFixture::Mat;
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  using Obj = kvl::base_mat<V, I>;
  // Starts at -1 so that the 0 checked below must have been written by the call.
  int32_t info = -1;
  // From a derived object too: the plain class.
  csc_test::dcsc<V, I> d;
  std::unique_ptr<Obj> b;
  d.mold(b, info);
  ASSERT_EQ(info, 0);
  ASSERT_TRUE(b);
  EXPECT_EQ(typeid(*b), typeid(Mat));
  EXPECT_TRUE(b->is_null());
  EXPECT_EQ(b->get_size(), -1);

  // A holder with a filled COO: freed and replaced; the holder owns the object molded from;
  // no memory for the new object: 4000 "csc_mold", b as it was.
  lines_test::mold_puts_new_null<cols, Mat>(TestFixture::four_of);
}

// The per-member procedures reach the class's own bodies.
TEST(CscNames, ProceduresCallTheBodies) {
  // A plain TEST has no fixture to reset the error state, and the final check for no errors would
  // otherwise count what earlier tests left.
  kvl_test::reset_error_state();
  kvl_d_csc_sparse_mat d;
  kvl_d_csc_allocate_mnnz(3, 5, d);
  EXPECT_EQ(kvl_d_csc_get_size(d), 35);
  // Nothing is stored yet, and the count reads -1 rather than 0: it is the last pointer less one,
  // and the pointers are still 0.
  EXPECT_EQ(kvl_d_csc_get_nzeros(d), -1);
  kvl_d_csc_reallocate_nz(4, d);
  EXPECT_EQ(kvl_d_csc_get_size(d), 4);
  kvl_d_csc_trim(d);
  EXPECT_EQ(kvl_d_csc_get_size(d), 1);
  EXPECT_EQ(kvl_d_csc_get_fmt(d), "CSC  ");
  EXPECT_TRUE(kvl_d_csc_is_by_cols(d));
  kvl_lz_coo_sparse_mat b;
  // Unsorted on purpose: column 3 holds rows 2 and 1, column 2 is empty and column 1 holds row 2,
  // hence the count of 2 for column 3 below.
  csr_test::load_coo<std::complex<double>, int64_t>(b, 2, 3, {{2, 3, 1}, {1, 3, 2}, {2, 1, 3}}, kvl_unsorted_);
  kvl_lz_csc_sparse_mat z;
  int32_t info = -1;
  kvl_lz_cp_csc_from_coo(z, b, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(kvl_lz_csc_get_nz_col(z, 3), 2);
  EXPECT_EQ(kvl_lz_csc_sizeof(z), z.sizeof_());
  // Opens the matrix for update with its entries kept; the move to COO further down still finds
  // all three.
  kvl_lz_csc_reinit(z, false);
  EXPECT_TRUE(z.is_upd());
  std::unique_ptr<kvl_lz_base_sparse_mat> h;
  kvl_lz_csc_mold(z, h, info);
  EXPECT_TRUE(h && typeid(*h) == typeid(kvl_lz_csc_sparse_mat));
  kvl_lz_coo_sparse_mat c;
  kvl_lz_mv_csc_to_coo(z, c, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(c.nnz, 3);
  kvl_lz_csc_free(z);
  EXPECT_TRUE(z.is_null());
  // Refills z from the COO that the earlier move filled, so the fmt calls below have a matrix to
  // pass around.
  kvl_lz_mv_csc_from_coo(z, c, info);
  EXPECT_EQ(z.get_nzeros(), 3);
  kvl_lz_csc_sparse_mat y;
  // The four calls form a chain, each using the result of the one before: z is copied to y, y
  // moved back into z, y filled again as a copy of z, then y moved into z. At the end z holds the
  // three entries and y is null.
  kvl_lz_cp_csc_to_fmt(z, y, info);
  kvl_lz_mv_csc_from_fmt(z, y, info);
  kvl_lz_cp_csc_from_fmt(y, z, info);
  kvl_lz_mv_csc_to_fmt(y, z, info);
  EXPECT_EQ(z.get_nzeros(), 3);
  EXPECT_TRUE(y.is_null());
  kvl_lz_cp_csc_to_coo(z, c, info);
  EXPECT_EQ(c.nnz, 3);
  kvl_ls_csc_sparse_mat s;
  kvl_ls_csc_allocate_mnnz(2, 2, s, 3);
  EXPECT_EQ(s.get_size(), 3);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

}  // namespace

/*
 * Checks, for float and double, that allocating a vector, an array of vectors, a multivector or a
 * plain local array over a descriptor gives zeroed storage of the right length, and that releasing
 * it behaves. A descriptor is built first, each form is allocated from it, its sizes and settings
 * are compared with values computed from the descriptor, and the vector forms are then released.
 * The error stack is shared by all the calls, so failing calls have their records popped before
 * the next one; a leftover record would change what later calls return. The tests run on every
 * process together, and some cases need a certain process count.
 */
#include "korvel/base/tools/kvl_geall.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/tools/kvl_cdall.hpp"
#include "korvel/base/tools/kvl_cdasb.hpp"
#include "tests/base/modules/penv/coll/coll_env.hpp"
#include "tests/base/tools/halo_desc.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

template <class T>
struct Geall : kvl_test::ErrorStateTest {
  // An ASSERT can leave a test while a fault is still armed, so it is disarmed here before the
  // base teardown and the next test.
  void TearDown() override {
    kvl::alloc_fault::disarm();
    kvl_test::ErrorStateTest::TearDown();
  }
  // nl is the row count of the calling process, not the global one. info starts at -1 so that a
  // call that never sets it is noticed.
  static kvl_desc_type block(int32_t nl, bool assemble) {
    kvl_desc_type d;
    int32_t info = -1;
    kvl_cdall(coll_ctxt(), d, info, {.nl = nl});
    EXPECT_EQ(info, 0);
    if (assemble) kvl_cdasb(d, info);
    EXPECT_EQ(info, 0);
    return d;
  }
  static std::string kind() { return std::string(kvl::type_traits<T>::kind_text); }
};
using RealTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Geall, RealTypes);

// The one record a failing call left, popped so that the next call starts clean.
void expect_record(int32_t info, int32_t code, const std::string& name) {
  // Needs exactly one pending record. A failed ASSERT leaves this helper but not the calling test,
  // which carries on.
  EXPECT_EQ(info, code);
  const auto recs = kvl_test::pop_error_records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].code, code);
  EXPECT_EQ(recs[0].name, name);
}

// An empty array also counts as all zero, so callers check the length separately.
template <class T>
bool all_zero(const kvl::Array1<T>& a) {
  for (T x : a)
    if (x != T(0)) return false;
  return true;
}

TYPED_TEST(Geall, LengthsZerosAndSettingsOnEveryDescriptorState) {
  using T = TypeParam;
  struct Case {
    int32_t nl;
    bool asb;
    int32_t bldmode;
    int32_t halo;  // entries of process 0's halo (three processes; nl unused)
  };
  // nl = 0 covers a process without rows, where the expected length is still 1.
  std::vector<Case> cases = {{7, false, 0, 0}, {0, false, 0, 0}, {7, true, 1, 0}, {0, true, 1, 0}};
  if (coll_np() == 3) {
    // A halo of 250 exceeds the 100-entry minimum of the remote buffers and 40 stays below it. The
    // unassembled case expects the owned rows alone as its length.
    cases.push_back({0, true, 1, 250});
    cases.push_back({0, true, 1, 40});
    cases.push_back({0, false, 1, 250});
  }
  for (const Case c : cases) {
    // The number identifies the case in a failure message: 7 rows assembled gives 71, an assembled
    // halo of 250 gives 25001.
    SCOPED_TRACE(c.nl * 10 + c.asb + c.halo * 100);
    const kvl_desc_type d = c.halo ? halo_test::halo_desc(c.halo, c.asb) : TestFixture::block(c.nl, c.asb);
    // Once assembled, the length counts local columns, which include the halo; before that it
    // counts local rows. It is never below 1.
    const int32_t nr = std::max(1, c.asb ? kvl_cd_get_local_cols(d) : kvl_cd_get_local_rows(d));
    if (c.halo) {
      EXPECT_EQ(nr, halo_test::owned[coll_rank()] + (c.asb && coll_rank() == 0 ? c.halo : 0));
    }
    // the remote buffers: 100 entries, or one per halo entry beyond that
    const int64_t rmt = c.bldmode ? (c.halo > 100 && coll_rank() == 0 ? c.halo : 100) : 0;
    int32_t info = -1;

    kvl::vect<T> x;  // old data and settings are discarded
    // The vector gets three values, a remote count of 4 and dupl 2 first, so that the zeros
    // expected below prove a reset and not just a fresh object.
    const T old[3] = {5, 6, 7};
    x.bld_x(kvl::StridedView<const T>(old, 3, 1));
    x.set_nrmv(4);
    x.dupl = 2;
    kvl::geall::alloc_vect(x, d, info, {}, c.bldmode);
    EXPECT_EQ(info, 0);
    ASSERT_TRUE(x.v);
    EXPECT_EQ(x.get_nrows(), nr);
    EXPECT_TRUE(all_zero(x.v->v));
    EXPECT_EQ(x.nrmv, 0);
    EXPECT_EQ(x.dupl, 0);
    EXPECT_EQ(x.remote_build, c.bldmode);
    EXPECT_EQ(x.rmtv.size(), rmt);
    EXPECT_EQ(x.rmidx.size(), rmt);

    // Three vectors from lower bound 2 occupy indices 2 to 4. Unlike the single vector, they get
    // remote values but no remote index array.
    kvl::Array1<kvl::vect<T>> r2;
    kvl::geall::alloc_vect_r2(r2, d, info, 3, 2, 1, c.bldmode);
    EXPECT_EQ(info, 0);
    ASSERT_TRUE(r2.allocated());
    EXPECT_EQ(r2.lbound(), 2);
    ASSERT_EQ(r2.size(), 3);
    for (int64_t i = 2; i <= 4; ++i) {
      EXPECT_EQ(r2(i).get_nrows(), nr);
      EXPECT_TRUE(all_zero(r2(i).v->v));
      EXPECT_EQ(r2(i).dupl, 1);
      EXPECT_EQ(r2(i).rmtv.size(), rmt);
      EXPECT_FALSE(r2(i).rmidx.allocated());
    }
    // The refused call must leave the existing vectors alone, hence dupl still 1. It must also
    // leave no record, because the first release check below expects exactly one.
    kvl::geall::alloc_vect_r2(r2, d, info, 3, 2, {}, {});  // already allocated
    EXPECT_EQ(info, 5014);
    EXPECT_EQ(r2(2).dupl, 1);

    kvl::multivect<T> mv;
    kvl::geall::alloc_multivect(mv, d, info, 2, {}, c.bldmode);
    EXPECT_EQ(info, 0);
    ASSERT_TRUE(mv.v);
    EXPECT_EQ(mv.v->v.extent(1), nr);
    EXPECT_EQ(mv.v->v.extent(2), 2);
    EXPECT_EQ(mv.rmtv.extent(1), rmt);
    // The remote buffer has one column per vector: with 250 remote entries and 2 columns it holds
    // 500 values.
    EXPECT_EQ(mv.rmtv.size(), 2 * rmt);

    kvl::Array2<T> a;
    // Starting from four columns of nines shows that an array already allocated is resized to
    // columns 3 and 4 and cleared.
    ASSERT_TRUE(a.allocate(nr, 4));
    std::fill(a.data(), a.data() + a.size(), T(9));
    kvl::geall::alloc(a, d, info, 2, 3);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(a.lbound(1), 1);
    EXPECT_EQ(a.lbound(2), 3);
    EXPECT_EQ(a.extent(1), nr);
    EXPECT_EQ(a.extent(2), 2);
    for (int64_t k = 0; k < a.size(); ++k) EXPECT_EQ(a[k], T(0));
    kvl::Array1<T> v1;
    kvl::geall::allocv(v1, d, info, 5);  // n is not used
    EXPECT_EQ(info, 0);
    EXPECT_EQ(v1.size(), nr);
    EXPECT_TRUE(all_zero(v1));

    // release: twice is 1124; the remote buffers stay with a released vector
    kvl::geall::free_vect(x, d, info);
    EXPECT_EQ(info, 0);
    EXPECT_FALSE(x.v);
    EXPECT_EQ(x.rmtv.size(), rmt);
    const std::string L(1, kvl::type_traits<T>::letter);
    kvl::geall::free_vect(x, d, info);
    expect_record(info, 1124, "kvl_" + L + "freev");
    kvl::geall::free_multivect(mv, d, info);
    EXPECT_EQ(info, 0);
    kvl::geall::free_multivect(mv, d, info);
    expect_record(info, 1124, "kvl_" + L + "free");
    kvl::geall::free_vect_r2(r2, d, info);
    EXPECT_EQ(info, 0);
    EXPECT_FALSE(r2.allocated());
    // Under the print action an error exit would write to stderr, so an empty capture shows that
    // it was not taken, though a record is still left. The return action is restored for the
    // remaining cases.
    kvl_set_erraction(kvl_act_print_);
    const std::string err = kvl_test::stderr_of([&] { kvl::geall::free_vect_r2(r2, d, info); });
    EXPECT_EQ(err, "");  // not allocated: 4000 without the error exit
    kvl_set_erraction(kvl_act_ret_);
    expect_record(info, 4000, "kvl_" + L + "freev");
  }
}

// The generic name picks the form from the operand: one vector, an array of vectors, a
// multivector, a two-dimensional and a one-dimensional local array.
TYPED_TEST(Geall, GenericNameChoosesTheFormByOperand) {
  using T = TypeParam;
  const kvl_desc_type d = TestFixture::block(4, true);
  const int32_t nr = std::max(1, kvl_cd_get_local_cols(d));
  int32_t info = -1;
  kvl::vect<T> x;
  kvl_geall(x, d, info, {}, 1);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(x.get_nrows(), nr);
  EXPECT_EQ(x.remote_build, 1);
  kvl::Array1<kvl::vect<T>> r2;
  kvl_geall(r2, d, info, 2);
  EXPECT_EQ(info, 0);
  ASSERT_EQ(r2.size(), 2);
  // With no lower bound given, the array starts at 1.
  EXPECT_EQ(r2(1).get_nrows(), nr);
  kvl::multivect<T> mv;
  kvl_geall(mv, d, info, 3);
  EXPECT_EQ(info, 0);
  ASSERT_TRUE(mv.v);
  EXPECT_EQ(mv.v->v.extent(2), 3);
  kvl::Array2<T> a;
  kvl_geall(a, d, info, 2);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(a.extent(1), nr);
  EXPECT_EQ(a.extent(2), 2);
  kvl::Array1<T> v1;
  kvl_geall(v1, d, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(v1.size(), nr);
}

TYPED_TEST(Geall, MissingMapPendingErrorsAndAllocationFaults) {
  using T = TypeParam;
  const kvl_desc_type none;
  const kvl_desc_type d = TestFixture::block(5, false);
  int32_t info = -1;
  kvl::vect<T> x;
  kvl::multivect<T> mv;
  kvl::Array1<kvl::vect<T>> r2;
  kvl::Array1<T> v1;
  kvl::Array2<T> a;
  // the context is tested first in the allocations, the descriptor first in the releases
  const std::string L(1, kvl::type_traits<T>::letter);
  kvl::geall::alloc_vect(x, none, info, {}, {});
  expect_record(info, 2010, "kvl_geall");
  kvl::geall::alloc_vect_r2(r2, none, info, {}, {}, {}, {});
  expect_record(info, 2010, "kvl_geall");
  kvl::geall::alloc_multivect(mv, none, info, {}, {}, {});
  expect_record(info, 2010, "kvl_geall");
  kvl::geall::allocv(v1, none, info, {});
  expect_record(info, 2010, "kvl_geall");
  kvl::geall::alloc(a, none, info, {}, {});
  expect_record(info, 2010, "kvl_geall");
  // None of the three objects is allocated here, yet 1122 is expected instead of 1124 or 4000,
  // which proves that the descriptor is tested before the operand.
  kvl::geall::free_vect(x, none, info);
  expect_record(info, 1122, "kvl_" + L + "freev");
  kvl::geall::free_vect_r2(r2, none, info);
  expect_record(info, 1122, "kvl_" + L + "freev");
  kvl::geall::free_multivect(mv, none, info);
  expect_record(info, 1122, "kvl_" + L + "free");

  // an error pending on entry: vector forms reset and return 0, plain arrays give 4001
  kvl::geall::alloc_vect(x, d, info, {}, {});
  ASSERT_EQ(info, 0);
  kvl_errpush(30, "earlier");
  kvl::geall::alloc_vect(x, d, info, {}, 1);
  EXPECT_EQ(info, 0);
  EXPECT_FALSE(x.v);
  EXPECT_EQ(x.remote_build, 0);
  kvl::geall::allocv(v1, d, info, {});
  EXPECT_EQ(info, 4001);
  EXPECT_FALSE(v1.allocated());
  kvl::geall::free_vect(x, d, info);
  EXPECT_EQ(info, 0);
  // The count is still 1: the calls made with an error pending neither added a record nor removed
  // the earlier one.
  EXPECT_EQ(kvl_get_numerr(), 1);
  kvl_test::reset_error_state();

  // the first storage object cannot be made: 5014 without a record
  kvl::alloc_fault::arm(0);
  kvl::geall::alloc_vect(x, d, info, {}, 1);
  EXPECT_EQ(info, 5014);
  EXPECT_EQ(kvl_get_numerr(), 0);
  // the container's own allocation fails: its status is kept over the remote buffers' 0
  kvl::alloc_fault::arm(1);
  kvl::geall::alloc_vect(x, d, info, {}, 1);
  EXPECT_EQ(info, 4000);
  EXPECT_EQ(x.rmtv.size(), 100);
  kvl::alloc_fault::arm(0);
  kvl::geall::alloc_vect_r2(r2, d, info, 2, {}, {}, {});
  EXPECT_EQ(info, 5014);
  kvl::alloc_fault::disarm();
  EXPECT_EQ(kvl_get_numerr(), 0);
  // a plain array that cannot be sized: 4025 with nr and the type text over the callee's record
  kvl::alloc_fault::arm(0);
  kvl::Array1<T> fresh;
  kvl::geall::allocv(fresh, d, info, {});
  kvl::alloc_fault::disarm();
  EXPECT_EQ(info, 4025);
  const auto recs = kvl_test::pop_error_records();
  // The newest record comes first, so index 0 is the allocation routine's own and the callee's
  // lies beneath it. Its first integer is the length asked for, 5 rows.
  ASSERT_GE(recs.size(), 1u);
  EXPECT_EQ(recs[0].name, "kvl_geall");
  EXPECT_EQ(recs[0].text, TestFixture::kind());
  EXPECT_EQ(recs[0].ints[0], 5);
}

TYPED_TEST(Geall, ColumnCountAgreedWithProcessZero) {
  using T = TypeParam;
  if (coll_np() < 2) GTEST_SKIP() << "needs two processes";
  const kvl_desc_type d = TestFixture::block(4, false);
  // Process 1 asks for 2 and the others for 3, so process 1 alone disagrees with process 0 and is
  // the one expected to fail.
  const int32_t n = coll_rank() == 1 ? 2 : 3;
  int32_t info = -1;
  kvl::multivect<T> mv;
  // Popping the records here lets process 1 enter the next call without a pending error, so each
  // of the three forms is tested on its own.
  auto agreed = [&](int32_t info) {
    const auto recs = kvl_test::pop_error_records();
    if (coll_rank() != 1) {
      EXPECT_EQ(info, 0);
      EXPECT_TRUE(recs.empty());
      return;
    }
    EXPECT_EQ(info, 550);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].ints, (std::array<int64_t, 5>{1, 0, 0, 0, 0}));
  };
  kvl::geall::alloc_multivect(mv, d, info, n, {}, {});
  agreed(info);
  kvl::Array2<T> a;
  kvl::geall::alloc(a, d, info, n, {});
  agreed(info);
  kvl::Array1<kvl::vect<T>> r2;
  // For an array of vectors the agreed count is the number of vectors.
  kvl::geall::alloc_vect_r2(r2, d, info, n, {}, {}, {});
  agreed(info);
}

}  // namespace

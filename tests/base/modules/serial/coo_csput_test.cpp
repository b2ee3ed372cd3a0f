// COO insertion over the eight members: the argument checks, the states, the build window and
// growth, the shortfalls and their lines, the update state, and a Laplacian built, updated
// and rebuilt through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_coo_storage.hpp"
#include "tests/base/modules/serial/coo_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using coo_test::Members;

// The tests drive insertion through put(), mostly with the default window that starts at 1 and has
// no upper limit. A matrix under test is either opened for building with allocate_mnnz() or taken
// from updatable(), which returns one in the update state with a known pattern.
template <class M>
struct Csput : kvl_test::ErrorStateTest {
  using V = typename M::value;
  using I = typename M::index;
  using T = coo_test::Triplet<V, I>;
  using Coo = typename M::coo;
  // Serves as the open upper end of the window and as the base for the count that overflows the
  // index width.
  static constexpr I big = std::numeric_limits<I>::max();
  void TearDown() override {
    kvl::alloc_fault::disarm();
    // The debug level is global as well, and a test that ends early would leave tracing on for the
    // ones after it.
    kvl_set_debug_level(0);
    kvl_test::ErrorStateTest::TearDown();
  }
  static std::string name() { return M::prefix() + "_coo_csput_a_impl"; }
  // csput_a of the triplets through the virtual operation; returns info.
  static int32_t put(kvl::base_mat<V, I>& a, const std::vector<T>& t, I imin = 1, I imax = big, I jmin = 1,
                     I jmax = big) {
    // The operation takes three parallel arrays, so the triplets are split up; an empty list gives
    // three empty arrays and a count of 0.
    std::vector<I> ia, ja;
    std::vector<V> val;
    for (const T& x : t) ia.push_back(x.i), ja.push_back(x.j), val.push_back(x.v);
    int32_t info = -1;
    a.csput_a(static_cast<I>(t.size()), ia, ja, val, imin, imax, jmin, jmax, info);
    return info;
  }
  // An assembled, row-sorted 4 x 4 matrix with an empty row 4, reopened for updates.
  static void updatable(Coo& a, int32_t dupl) {
    // The six triplets go in unsorted and fix() brings them into row order, which the update
    // search depends on. reinit(false) reopens the matrix with its values kept. The policy is set
    // last, so it acts on the later updates and not on this assembly. A failed ASSERT leaves just
    // this helper, and the calling test carries on.
    a.allocate_mnnz(4, 4);
    ASSERT_EQ(put(a, {{3, 3, V(6)}, {1, 3, V(2)}, {2, 2, V(3)}, {1, 1, V(1)}, {3, 1, V(4)}, {3, 2, V(5)}}), 0);
    int32_t info = -1;
    a.fix(info);
    ASSERT_EQ(info, 0);
    a.reinit(false);
    a.set_dupl(dupl);
  }
};
TYPED_TEST_SUITE(Csput, Members);

TYPED_TEST(Csput, ArgumentChecksComeFirstInTheirOrder) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  // nz is the claimed count, the next three are the real array lengths, and arg is the argument
  // position expected as the first integer of the record.
  struct Case {
    I nz;
    std::size_t lia, lja, lval;
    int32_t code;
    int64_t arg;
  };
  // The checks run in argument order and stop at the first failure. With nz = 3 and lengths 2, 1,
  // 1 all three arrays are short, yet argument 2 is reported; with 3, 1, 1 it is argument 3.
  // Lengths 5 and 4 are accepted because arrays longer than nz are allowed, which leaves the third
  // array to fail as argument 4.
  const std::vector<Case> cases = {{-1, 0, 0, 0, 10, 1}, {3, 2, 1, 1, 35, 2}, {3, 3, 1, 1, 35, 3},
                                   {3, 3, 3, 1, 35, 4}, {3, 5, 4, 2, 35, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "nz " << c.nz << " lengths " << c.lia << " " << c.lja << " " << c.lval);
    typename TestFixture::Coo a;
    a.allocate_mnnz(3, 3, I(2));
    const std::vector<I> ia(c.lia, 1), ja(c.lja, 1);
    const std::vector<V> val(c.lval, V(1));
    int32_t info = -1;
    a.csput_a(c.nz, ia, ja, val, 1, 3, 1, 3, info);
    EXPECT_EQ(info, c.code);
    const auto recs = kvl_test::pop_error_records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].code, c.code);
    EXPECT_EQ(recs[0].name, TestFixture::name());
    EXPECT_EQ(recs[0].ints[0], c.arg);
    // A refused call must not touch the matrix: no entry, no growth beyond the two slots, and the
    // sorted mark still set, which an accepted insertion would have cleared.
    EXPECT_EQ(a.get_nzeros(), 0);
    EXPECT_EQ(a.get_size(), 2);
    EXPECT_TRUE(a.sorted);
  }
  typename TestFixture::Coo a;
  a.allocate_mnnz(3, 3);
  // With printing switched on, an empty insertion must stay silent while the failing one after it
  // writes its message, here for argument 2 because two row indices are given for a count of 3.
  kvl_set_erraction(kvl_act_print_);
  const std::string err = kvl_test::stderr_of([&] { TestFixture::put(a, {}); });
  const std::vector<I> two(2, 1), one(1, 1);
  const std::vector<V> vone(1, V(1));
  int32_t info = -1;
  const std::string printed = kvl_test::stderr_of([&] { a.csput_a(3, two, one, vone, 1, 3, 1, 3, info); });
  EXPECT_EQ(err, "");
  EXPECT_NE(printed.find("Size of input array argument n. 2 is invalid."), std::string::npos) << printed;
}

TYPED_TEST(Csput, NothingToInsertSucceedsInEveryState) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  // With a count of 0 the state does not matter: even the states that refuse a real insertion
  // return 0 here.
  for (const int32_t state : {kvl_spmat_null_, kvl_spmat_bld_, kvl_spmat_asb_, kvl_spmat_upd_, 3}) {
    typename TestFixture::Coo a;
    a.set_state(state);
    kvl_set_erraction(kvl_act_print_);
    EXPECT_EQ(TestFixture::put(a, {}), 0) << state;
    // The early return must leave the caller's error action as it was.
    int32_t act = -1;
    kvl_get_erraction(act);
    EXPECT_EQ(act, kvl_act_print_);
    EXPECT_EQ(a.get_state(), state);
    // The length is -1 while no arrays exist, so nothing was allocated for an empty insertion.
    EXPECT_EQ(a.get_size(), -1);
  }
  kvl_set_erraction(kvl_act_ret_);
  // These states refuse a nonempty insertion; build and update are left out because they accept
  // one.
  for (const int32_t state : {kvl_spmat_null_, kvl_spmat_asb_, 3}) {
    typename TestFixture::Coo a;
    // Three slots for one entry, so the refusal cannot come from a lack of room.
    coo_test::load<V, I>(a, 2, 2, {{1, 1, V(1)}}, 3);
    a.set_state(state);
    a.set_by_rows();
    EXPECT_EQ(TestFixture::put(a, {{2, 2, V(1)}}), 1121);
    EXPECT_EQ(coo_test::records(), (std::vector<std::pair<int32_t, std::string>>{{1121, TestFixture::name()}}));
    EXPECT_EQ(coo_test::entries(a), (std::vector<typename TestFixture::T>{{1, 1, V(1)}}));
    EXPECT_TRUE(a.is_by_rows() && a.sorted);
  }
}

TYPED_TEST(Csput, BuildAppendsWhatLiesInTheWindow) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  using T = typename TestFixture::T;
  // The extreme index values make the widest possible window, where a bounds test that did
  // arithmetic on the limits would overflow.
  const I lo = std::numeric_limits<I>::min(), hi = TestFixture::big;
  struct Case {
    I imin, imax, jmin, jmax;
    std::vector<T> in, kept;
  };
  // Long batches: wholly inside, and with one triplet outside (the last).
  std::vector<T> inside40, outside40;
  // The rows run through 2, 3, 4 and the columns through 1, 2, 3, so the batch fills the window
  // 2..4 x 1..3 without leaving it.
  for (int k = 0; k < 40; ++k) inside40.push_back({I(2 + k % 3), I(1 + k % 3), V(k)});
  outside40 = inside40;
  // Column 4 is one past the window's last column; a batch in which just the final triplet falls
  // outside must keep the 39 before it.
  outside40.back().j = 4;
  const std::vector<T> kept39(inside40.begin(), inside40.end() - 1);
  std::vector<T> wide40 = inside40;
  // Slot 7 gets the two extreme indices: the widest window keeps it, the window 2..4 x 1..3 drops
  // it and must close the gap without reordering the rest.
  wide40[7] = {lo, hi, V(-1)};
  const std::vector<Case> cases = {
      {2, 4, 1, 3, inside40, inside40},
      {2, 4, 1, 3, outside40, kept39},
      {lo, hi, lo, hi, wide40, wide40},
      {2, 4, 1, 3, wide40, [&] {
         auto t = inside40;
         t.erase(t.begin() + 7);
         return t;
       }()},
      // each bound accepted, one past each dropped; input order and duplicates kept
      {2, 4, 1, 3,
       {{2, 1, V(1)}, {1, 2, V(2)}, {4, 3, V(3)}, {5, 2, V(4)}, {3, 0, V(5)}, {3, 4, V(6)}, {4, 3, V(7)}},
       {{2, 1, V(1)}, {4, 3, V(3)}, {4, 3, V(7)}}},
      {2, 4, 1, 3, {{3, 2, V(1)}, {2, 3, V(2)}, {3, 2, V(3)}}, {{3, 2, V(1)}, {2, 3, V(2)}, {3, 2, V(3)}}},
      // no test against the shape
      {lo, hi, lo, hi, {{-5, 0, V(1)}, {lo, hi, V(2)}, {99, 1, V(3)}}, {{-5, 0, V(1)}, {lo, hi, V(2)}, {99, 1, V(3)}}},
      {3, 2, 1, 3, {{2, 2, V(1)}, {3, 2, V(2)}}, {}},  // an empty window
      {1, 4, 3, 3, {{1, 2, V(1)}, {4, 4, V(2)}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "window " << c.imin << ".." << c.imax << " x " << c.jmin << ".." << c.jmax);
    typename TestFixture::Coo a;
    a.allocate_mnnz(4, 3, I(2));  // grows on the way
    // An entry that is already stored: the batch has to be appended behind it. It goes in through
    // the default window, since (1, 1) would fall outside most of the windows tested.
    ASSERT_EQ(TestFixture::put(a, {{1, 1, V(9)}}), 0);
    // Set by hand so that the check below proves the insertion clears it, even in the cases where
    // the window keeps nothing.
    a.set_sorted(true);
    EXPECT_EQ(TestFixture::put(a, c.in, c.imin, c.imax, c.jmin, c.jmax), 0);
    std::vector<T> want = {{1, 1, V(9)}};
    want.insert(want.end(), c.kept.begin(), c.kept.end());
    EXPECT_EQ(coo_test::entries(a), want);
    EXPECT_FALSE(a.sorted);
    EXPECT_TRUE(a.is_bld());
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
}

TYPED_TEST(Csput, BuildGrowsByHalfTheLength) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  // size is the array length before the insertion, nnz the entries already stored, nz the batch,
  // and want the length afterwards.
  struct Case {
    int64_t size, nnz, nz, want;  // size -1: no arrays
  };
  // If the batch fits, the length stays: 2 + 8 = 10 in 10 slots. Otherwise it becomes the larger
  // of the needed count and one and a half times the old length: 10 full slots and one more give
  // max(11, 15) = 15, 2 + 20 gives max(22, 15) = 22, and 1 + 1 gives max(2, 1) = 2, so the
  // rounding down at tiny lengths cannot stall the growth.
  const std::vector<Case> cases = {{10, 10, 1, 15}, {10, 2, 20, 22}, {-1, 0, 4, 4}, {1, 1, 1, 2},
                                   {10, 2, 8, 10},  {4, 3, 2, 6},    {0, 0, 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << "/" << c.nnz << "/+" << c.nz);
    typename TestFixture::Coo a;
    if (c.size > 0) a.allocate_mnnz(9, 9, static_cast<I>(c.size));
    if (c.size == 0) a.ia.allocate(0), a.ja.allocate(0), a.val.allocate(0);  // present and empty
    // The cases of size 0 and -1 skip allocate_mnnz(), and a matrix left in the null state would
    // refuse the insertion with 1121.
    a.set_bld();
    std::vector<typename TestFixture::T> first, more;
    for (int64_t k = 0; k < c.nnz; ++k) first.push_back({I(k % 9 + 1), I(1), V(k)});
    for (int64_t k = 0; k < c.nz; ++k) more.push_back({I(k % 9 + 1), I(2), V(-k)});
    if (c.nnz > 0) {
      ASSERT_EQ(TestFixture::put(a, first), 0);
    }
    ASSERT_EQ(TestFixture::put(a, more), 0);
    EXPECT_EQ(a.get_size(), c.want);
    EXPECT_EQ(a.ia.size(), c.want);
    EXPECT_EQ(a.val.size(), c.want);
    first.insert(first.end(), more.begin(), more.end());
    // The entries from before the growth must have moved to the new arrays in their order, with
    // the batch behind them.
    EXPECT_EQ(coo_test::entries(a), first);
  }
  // The request in 64 bits: the 4-byte width drops the factor beyond its range.
  EXPECT_EQ(kvl::coo_growth_request<I>(10, 11), 15);
  EXPECT_EQ(kvl::coo_growth_request<I>(-1, 4), 4);
  // One and a half times 1610612736 is 2415919104, which exceeds the 4-byte limit of 2147483647.
  // The narrow members therefore ask for just the needed 1610612737, while the wide ones take the
  // factor.
  EXPECT_EQ(kvl::coo_growth_request<I>(1610612736, 1610612737), TypeParam::wide ? 2415919104 : 1610612737);
}

TYPED_TEST(Csput, AppendingClearsAStaleSortStatus) {
  using V = typename TestFixture::V;
  typename TestFixture::Coo a;
  a.allocate_mnnz(3, 3);
  ASSERT_EQ(TestFixture::put(a, {{2, 1, V(1)}, {1, 1, V(2)}}), 0);
  int32_t info = -1;
  a.fix(info);
  ASSERT_TRUE(a.is_by_rows());
  // Reopens the matrix for building without resetting the order status, which is how the status
  // can become stale.
  a.set_bld();
  // The window admits rows 1 to 2, so row 3 is dropped. The entries are still in row order and the
  // status may stand, but the sorted flag is cleared by the call all the same.
  ASSERT_EQ(TestFixture::put(a, {{3, 3, V(1)}}, 1, 2), 0);  // outside: nothing appended
  EXPECT_TRUE(a.is_by_rows());
  EXPECT_FALSE(a.sorted);
  ASSERT_EQ(TestFixture::put(a, {{1, 2, V(1)}}), 0);
  // (1, 2) now sits behind the entry of row 2, so the claim of row order had to go.
  EXPECT_EQ(a.get_sort_status(), 0);
  EXPECT_FALSE(a.is_sorted() || a.sorted);
  EXPECT_EQ(a.get_nzeros(), 3);
}

TYPED_TEST(Csput, ShortfallsReportAndAppendNothing) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  using Rec = std::vector<std::pair<int32_t, std::string>>;
  const bool narrow = !TypeParam::wide;
  const std::string pad = narrow ? std::string(20 - TestFixture::name().size(), ' ') : "";
  {  // the reallocation fails
    typename TestFixture::Coo a;
    // Ten triplets fill the ten slots exactly, so one more forces a reallocation.
    a.allocate_mnnz(9, 9, I(10));
    std::vector<typename TestFixture::T> t;
    for (int k = 1; k <= 10; ++k) t.push_back({I(k % 9 + 1), I(1), V(k)});
    ASSERT_EQ(TestFixture::put(a, t), 0);
    kvl::alloc_fault::arm(0);
    int32_t info = -1;
    const std::string err = kvl_test::stderr_of([&] { info = TestFixture::put(a, {{1, 2, V(1)}}); });
    EXPECT_EQ(info, 4000);
    // Latest first: the insertion, the reallocation, then the failed allocation, whose integer is
    // the requested length of 15, half as much again as the 10 slots.
    const auto recs = kvl_test::pop_error_records();
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0].code, 4000);
    EXPECT_EQ(recs[0].name, TestFixture::name());
    EXPECT_EQ(recs[1].code, 4000);
    EXPECT_EQ(recs[1].name, TypeParam::prefix() + "_coo_reallocate_nz");
    EXPECT_EQ(recs[2].code, 4025);
    EXPECT_EQ(recs[2].ints[0], 15);
    // Growth must not give up the old arrays before the new ones exist, or the ten stored entries
    // would be lost with the failure.
    EXPECT_EQ(a.get_nzeros(), 10);
    EXPECT_EQ(coo_test::entries(a), t);
    // The first line carries the code, the array length 10, the stored count 10, the batch of 1
    // and the needed count 11. The wide members print nothing.
    const std::string want = narrow ? " " + TestFixture::name() + pad + "  point 1: 4000 10 10 1 11\n " +
                                          TestFixture::name() + pad + "  point 2: 4000\n"
                                    : "";
    EXPECT_EQ(err, want);
  }
  {  // the count would leave the width: nothing is allocated
    typename TestFixture::Coo a;
    a.allocate_mnnz(9, 9, I(4));
    // The count is forged, with just four slots behind it, so the entries must not be read here.
    // Adding two gives one more than the largest index value, for both widths.
    a.nnz = TestFixture::big - 1;
    int32_t info = -1;
    const std::string err =
        kvl_test::stderr_of([&] { info = TestFixture::put(a, {{1, 1, V(1)}, {2, 2, V(2)}}); });
    EXPECT_EQ(info, 4000);
    // There is a single record and none from the reallocation, so the request was turned down
    // before an allocation was tried.
    EXPECT_EQ(coo_test::records(), (Rec{{4000, TestFixture::name()}}));
    EXPECT_EQ(a.get_size(), 4);
    EXPECT_EQ(a.get_nzeros(), TestFixture::big - 1);
    // The needed count prints as 2147483646 + 2 = 2147483648, so the sum is formed in more than 4
    // bytes and does not wrap to a negative number.
    const std::string want = narrow ? " " + TestFixture::name() + pad + "  point 1: 4000 4 2147483646 2 2147483648\n " +
                                          TestFixture::name() + pad + "  point 2: 4000\n"
                                    : "";
    EXPECT_EQ(err, want);
  }
}

TYPED_TEST(Csput, UpdateAddsOrOverwritesStoredEntries) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  using T = typename TestFixture::T;
  // Stored: (1,1)=1 (1,3)=2 (2,2)=3 (3,1)=4 (3,2)=5 (3,3)=6.
  struct Case {
    // want lists the values alone, in the order of the stored pattern given above.
    int32_t dupl;
    I imin, imax;
    std::vector<T> in;
    std::vector<V> want;
  };
  // With 2 stored at (1, 3) and the updates 10 and 20, policy 0 gives 2 + 10 + 20 = 32; policies 1
  // and 2 both leave the last value, 20. In the final case (2, 2) is the one triplet that hits a
  // stored entry, 3 + 1 = 4, and the six misses change nothing.
  const std::vector<Case> cases = {
      {0, 1, 4, {{1, 3, V(10)}, {1, 3, V(20)}}, {V(1), V(32), V(3), V(4), V(5), V(6)}},
      {1, 1, 4, {{1, 3, V(10)}, {1, 3, V(20)}}, {V(1), V(20), V(3), V(4), V(5), V(6)}},
      {2, 1, 4, {{1, 3, V(10)}, {1, 3, V(20)}}, {V(1), V(20), V(3), V(4), V(5), V(6)}},
      // the window plays no part
      {0, 1, 1, {{3, 2, V(10)}}, {V(1), V(2), V(3), V(4), V(15), V(6)}},
      // a row's columns in any order, rows repeated and revisited
      {1, 1, 4,
       {{3, 3, V(13)}, {3, 1, V(11)}, {1, 1, V(7)}, {3, 2, V(12)}, {1, 3, V(8)}, {3, 3, V(14)}},
       {V(7), V(8), V(3), V(11), V(12), V(14)}},
      // rows 0 and m + 1, a column not stored or outside, and the empty row are dropped
      {0, 1, 4,
       {{0, 1, V(1)}, {5, 1, V(1)}, {1, 2, V(1)}, {2, 7, V(1)}, {4, 4, V(1)}, {4, 1, V(1)}, {2, 2, V(1)}},
       {V(1), V(2), V(4), V(4), V(5), V(6)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "policy " << c.dupl << " first row " << c.in[0].i);
    typename TestFixture::Coo a;
    TestFixture::updatable(a, c.dupl);
    EXPECT_EQ(TestFixture::put(a, c.in, c.imin, c.imax, 1, 4), 0);
    const auto got = coo_test::entries(a);
    // Updating works on the existing pattern: a triplet without a stored entry must not create
    // one.
    const std::vector<std::pair<I, I>> pattern = {{1, 1}, {1, 3}, {2, 2}, {3, 1}, {3, 2}, {3, 3}};
    ASSERT_EQ(got.size(), pattern.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(std::make_pair(got[k].i, got[k].j), pattern[k]);
      EXPECT_EQ(got[k].v, c.want[k]) << k;
    }
    EXPECT_TRUE(a.is_upd() && a.is_by_rows());
    // Dropped triplets are not an error, so neither a code nor a record results from them.
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
}

TYPED_TEST(Csput, UpdateRefusesUnsortedStorageAndUnknownPolicies) {
  using V = typename TestFixture::V;
  using Rec = std::vector<std::pair<int32_t, std::string>>;
  struct Case {
    int32_t status, dupl;
    std::string line;
  };
  const std::string policy_line = " " + TypeParam::prefix() + "_coo_srch_upd: Duplicate handling:  3\n";
  // Storage that is not marked as sorted by rows is refused whatever the policy, without a trace
  // line. Policy 3 is noticed later, in the search itself, which is why that case alone expects a
  // line, and that only with debugging on.
  for (const Case& c : std::vector<Case>{{0, 0, ""}, {2, 1, ""}, {1, 3, policy_line}}) {
    for (const int32_t debug : {0, 8}) {
      SCOPED_TRACE(testing::Message() << "status " << c.status << " policy " << c.dupl << " debug " << debug);
      typename TestFixture::Coo a;
      TestFixture::updatable(a, c.dupl);
      // This changes the mark alone; the entries are still in row order, so the refusal goes by
      // the status and not by a look at the indices.
      a.set_sort_status(c.status);
      const auto before = coo_test::entries(a);
      // Sends the trace to unit 0, where stderr_of can capture it.
      kvl_set_debug_unit(0);
      kvl_set_debug_level(debug);
      int32_t info = -1;
      const std::string err = kvl_test::stderr_of([&] { info = TestFixture::put(a, {{1, 1, V(5)}}); });
      kvl_set_debug_level(0);
      EXPECT_EQ(info, 4001);
      EXPECT_EQ(coo_test::records(), (Rec{{4001, TestFixture::name()}}));
      EXPECT_EQ(coo_test::entries(a), before);
      EXPECT_EQ(err, debug ? c.line : "");
    }
  }
}

TYPED_TEST(Csput, UpdateTracesDiscardsOncePerCallAtDebugEight) {
  using V = typename TestFixture::V;
  const std::string line = " " + TestFixture::name() + ": Discarded entries not  belonging to us.\n";
  struct Case {
    int32_t debug;
    std::vector<typename TestFixture::T> in;
    std::string want;
  };
  // The first batch misses three times, twice on unstored columns and once on row 9, and still
  // gives one line. Level 7 is too low for the trace, and a batch that hits stored entries prints
  // nothing even at level 8.
  const std::vector<Case> cases = {{8, {{1, 2, V(1)}, {9, 1, V(1)}, {2, 3, V(1)}}, line},
                                   {7, {{1, 2, V(1)}}, ""},
                                   {8, {{1, 1, V(1)}, {3, 3, V(1)}}, ""}};
  for (const Case& c : cases) {
    typename TestFixture::Coo a;
    TestFixture::updatable(a, 0);
    kvl_set_debug_unit(0);
    kvl_set_debug_level(c.debug);
    int32_t info = -1;
    EXPECT_EQ(kvl_test::stderr_of([&] { info = TestFixture::put(a, c.in); }), c.want);
    kvl_set_debug_level(0);
    EXPECT_EQ(info, 0);
  }
}

// The 5-point Laplacian of a g x g grid, one vector of triplets per row.
template <class V, class I>
std::vector<std::vector<coo_test::Triplet<V, I>>> laplacian_rows(int g) {
  std::vector<std::vector<coo_test::Triplet<V, I>>> rows;
  for (int y = 0; y < g; ++y)
    for (int x = 0; x < g; ++x) {
      // Grid point (x, y) becomes row y * g + x + 1, counted from 1: for g = 7 the point (2, 1) is
      // row 10, with neighbours 11, 3, 17 and 9.
      const I r = I(y * g + x + 1);
      std::vector<coo_test::Triplet<V, I>> t;
      // The columns are pushed out of order on purpose of the test: right, diagonal, up, down,
      // left. Neighbours beyond the edge are left out, so a corner row has three entries and an
      // inner row five.
      if (x + 1 < g) t.push_back({r, I(r + 1), V(-1)});
      t.push_back({r, r, V(4)});
      if (y > 0) t.push_back({r, I(r - g), V(-1)});
      if (y + 1 < g) t.push_back({r, I(r + g), V(-1)});
      if (x > 0) t.push_back({r, I(r - 1), V(-1)});
      rows.push_back(std::move(t));
    }
  return rows;
}

TYPED_TEST(Csput, LaplacianBuiltUpdatedAndRebuilt) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  using T = typename TestFixture::T;
  constexpr int g = 7;
  const I n = g * g;
  auto rows = laplacian_rows<V, I>(g);
  std::vector<T> want;
  for (const auto& r : rows) want.insert(want.end(), r.begin(), r.end());
  // A position occurs once in the matrix, so ordering by row and column gives a single possible
  // result, the one fix() must reach.
  std::sort(want.begin(), want.end(), [](const T& x, const T& y) { return std::tie(x.i, x.j) < std::tie(y.i, y.j); });
  // Whole rows change places while the triplets within a row keep theirs; the constant seed makes
  // the order repeatable from run to run.
  std::shuffle(rows.begin(), rows.end(), std::mt19937_64(11));

  typename TestFixture::Coo a;
  a.allocate_mnnz(n, n, I(1));  // grows along the way
  for (const auto& r : rows) ASSERT_EQ(TestFixture::put(a, r, 1, n, 1, n), 0);
  int32_t info = -1;
  a.fix(info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(coo_test::entries(a), want);

  // Updates through the static binding: re-adding every entry doubles the matrix.
  const auto readd = [&] {
    // Re-inserts the same batches under the default adding policy. The update finds the stored
    // entries by search, so neither the shuffled rows nor the unsorted columns matter.
    for (const auto& r : rows) {
      std::vector<I> ia, ja;
      std::vector<V> val;
      for (const T& x : r) ia.push_back(x.i), ja.push_back(x.j), val.push_back(x.v);
      kvl::coo_csput_a<V, I>(static_cast<I>(r.size()), ia, ja, val, a, 1, n, 1, n, info);
      ASSERT_EQ(info, 0);
    }
  };
  // Reopens the matrix with its values kept, so adding the whole matrix again gives exactly twice
  // each value.
  a.reinit(false);
  readd();
  std::vector<T> twice = want;
  for (T& x : twice) x.v = x.v + x.v;
  EXPECT_EQ(coo_test::entries(a), twice);
  a.reinit();  // still in the update state: nothing cleared
  EXPECT_EQ(coo_test::entries(a), twice);
  a.set_asb();
  // From the assembled state the default reinit() clears the values but keeps the pattern. The
  // same additions then start from zero and restore the original matrix, not three times its
  // values.
  a.reinit();
  readd();
  EXPECT_EQ(coo_test::entries(a), want);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TEST(CooCsputNames, PerMemberRoutinesBindTheCooOperations) {
  kvl_d_coo_sparse_mat d;
  kvl_lz_coo_sparse_mat lz;
  d.allocate_mnnz(2, 2);
  lz.allocate_mnnz(2, 2);
  // The second triplet has row 0. The windows below start at row 0, so it is stored, and the
  // clean-up afterwards has something to remove.
  const int32_t ia[] = {1, 0}, ja[] = {2, 1};
  const double dv[] = {3, 4};
  const int64_t lia[] = {0, 2}, lja[] = {1, 2};
  const std::complex<double> zv[] = {{1, 2}, {3, 4}};
  int32_t info = -1;
  kvl_d_coo_csput_a(2, ia, ja, dv, d, 0, 2, 1, 2, info);
  EXPECT_EQ(info, 0);
  kvl_lz_coo_csput_a(2, lia, lja, zv, lz, 0, 2, 1, 2, info);
  EXPECT_EQ(info, 0);
  int32_t nzout = -1;
  // The clean-up works on bare arrays and returns the new count separately. Here (1, 2) stays in
  // front and the entry with row 0 is dropped, which leaves one.
  kvl_d_coo_clean_negidx_inner(2, {d.ia.data(), 2}, {d.ja.data(), 2}, {d.val.data(), 2}, nzout, info);
  EXPECT_EQ(nzout, 1);
  EXPECT_EQ(d.ia[0], 1);
  int64_t lout = -1;
  kvl_lz_coo_clean_negidx_inner(2, {lz.ia.data(), 2}, {lz.ja.data(), 2}, {lz.val.data(), 2}, lout, info);
  EXPECT_EQ(lout, 1);
  // In the wide matrix the entry with row 0 comes first, so the surviving value 3 + 4i must have
  // moved down from the second slot.
  EXPECT_EQ(lz.val[0], std::complex<double>(3, 4));
}

}  // namespace

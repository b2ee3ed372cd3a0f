// COO capacity and storage management over the eight members: allocate_mnnz and its capacity
// rule, reallocate_nz, ensure_size, trim, reinit, mold, clean_zeros, clean_negidx and its
// worker on strided views, get_nz_row, and the allocation failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <typeinfo>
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

// Runs each test body once per value and index type, through a fixture parameterised by a member
// description. A typical test fills an object with triplets directly, bypassing the class's own
// allocation, calls one operation, then checks array lengths, header fields and stored entries.
// Errors are read from a shared error stack, and popping the records empties it, so the order of
// checks matters. Allocation failures come from a global fault switch armed just before the call
// under test. Where 4-byte and 8-byte indices behave differently, the expected result is chosen by
// the member's wide flag.
template <class M>
struct Storage : kvl_test::ErrorStateTest {
  using V = typename M::value;
  using I = typename M::index;
  using T = coo_test::Triplet<V, I>;
  using Coo = typename M::coo;
  // Disarming comes first, so a fault still armed when an assertion ends a test early cannot
  // strike the base teardown or a later test.
  void TearDown() override {
    kvl::alloc_fault::disarm();
    kvl_test::ErrorStateTest::TearDown();
  }
  // Builds the routine name expected in error records. Members with 8-byte indices have an extra
  // "l" before the value type's letter.
  static std::string name(const char* op) { return M::prefix() + "_coo_" + op; }
  // The lengths of ia, ja, val (-1 when absent).
  static std::vector<int64_t> lengths(const Coo& a) {
    // The -1 keeps an absent array distinct from any real length. The ensure_size table uses the
    // same convention for its starting lengths.
    const auto len = [](const auto& x) { return x.allocated() ? x.size() : int64_t(-1); };
    return {len(a.ia), len(a.ja), len(a.val)};
  }
  static std::vector<int64_t> all(int64_t n) { return {n, n, n}; }
};
TYPED_TEST_SUITE(Storage, Members);

TYPED_TEST(Storage, AllocateSetsShapeCapacityAndBuildState) {
  using I = typename TestFixture::I;
  struct Case {
    I m, n;
    std::optional<I> nz;
    int64_t cap;
  };
  // Without nz the capacity is seven times the larger side, so 3 x 4 and 4 x 3 both give 28. An nz
  // that is given replaces that rule, and either way the result is at least 1: 0 x 0, nz -7 and nz
  // 0 all end at 1.
  const std::vector<Case> cases = {{3, 4, {}, 28}, {4, 3, {}, 28}, {0, 0, {}, 1}, {5, 5, I(-7), 1},
                                   {5, 5, I(0), 1}, {5, 5, I(9), 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.m << " x " << c.n << " nz " << (c.nz ? int64_t(*c.nz) : -99));
    typename TestFixture::Coo a;
    // Sets non-default flags first, so the checks below can tell what allocation resets (duplicate
    // rule, triangle, unit) from what it leaves alone (upper, symmetric).
    a.set_upper(), a.set_symmetric(), a.set_triangle(), a.set_unit(), a.set_dupl(2);
    a.allocate_mnnz(c.m, c.n, c.nz);
    EXPECT_EQ(TestFixture::lengths(a), TestFixture::all(c.cap));
    EXPECT_EQ(a.get_nrows(), c.m);
    EXPECT_EQ(a.get_ncols(), c.n);
    EXPECT_EQ(a.get_nzeros(), 0);
    EXPECT_TRUE(a.is_bld());
    EXPECT_EQ(a.get_dupl(), 0);
    EXPECT_FALSE(a.is_triangle() || a.is_unit());
    EXPECT_TRUE(a.upper && a.symmetric);  // kept
    // The raw sorted flag and is_sorted() answer differently here: the flag is true while the sort
    // status is 0 and the query returns false.
    EXPECT_TRUE(a.sorted);
    EXPECT_EQ(a.get_sort_status(), 0);
    EXPECT_FALSE(a.is_sorted());
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
}

TYPED_TEST(Storage, AllocateOfAReusedSortedObjectClearsItsStatus) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  typename TestFixture::Coo a;
  coo_test::load<V, I>(a, 3, 3, {{2, 1, V(1)}, {1, 1, V(2)}});
  int32_t info = -1;
  a.fix(info);
  ASSERT_EQ(info, 0);
  // Confirms there is a row order to lose; otherwise the status check after the second allocation
  // would pass without proving anything.
  ASSERT_TRUE(a.is_by_rows());
  a.allocate_mnnz(3, 3);
  EXPECT_EQ(a.get_sort_status(), 0);
  EXPECT_TRUE(a.sorted && a.is_bld());
  EXPECT_EQ(a.get_nzeros(), 0);
}

TYPED_TEST(Storage, AllocateRefusesANegativeShapeAndLeavesTheObject) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  struct Case {
    I m, n;
    int64_t arg;
  };
  // The third field is the argument position reported in the error: 1 for rows, 2 for columns.
  // With both negative, 1 is expected, so the row count is the one blamed.
  for (const Case& c : std::vector<Case>{{-1, 4, 1}, {2, -1, 2}, {-1, -1, 1}}) {
    SCOPED_TRACE(testing::Message() << c.m << " x " << c.n);
    typename TestFixture::Coo a;
    coo_test::load<V, I>(a, 6, 7, {{1, 1, V(3)}}, 10);
    a.allocate_mnnz(c.m, c.n);
    const auto recs = kvl_test::pop_error_records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].code, 10);
    EXPECT_EQ(recs[0].name, "allocate_mnz");
    EXPECT_EQ(recs[0].ints[0], c.arg);
    EXPECT_EQ(recs[0].ints[1], 0);
    EXPECT_EQ(TestFixture::lengths(a), TestFixture::all(10));
    EXPECT_EQ(a.get_nrows(), 6);
    EXPECT_EQ(a.get_ncols(), 7);
    EXPECT_EQ(a.get_nzeros(), 1);
    EXPECT_TRUE(a.is_bld());
  }
}

TEST(CooCapacity, DefaultIsSevenTimesTheLargerSideCappedAtTheWidth) {
  // 7 * 400000000 is 2800000000, which exceeds the 4-byte maximum and is cut to it; the 8-byte
  // version on the next line returns the full product.
  EXPECT_EQ(kvl::coo_capacity<int32_t>(400000000, 1), 2147483647);
  EXPECT_EQ(kvl::coo_capacity<int64_t>(400000000, 1), 2800000000);
  // 7 * 306783378 is 2147483646, one below the limit, so this product must come back exact and not
  // capped.
  EXPECT_EQ(kvl::coo_capacity<int32_t>(1, 306783378), 2147483646);
  // Seven times a sixth of the maximum does not fit in 64 bits, so the cap has to be applied
  // without relying on a wrapped product.
  EXPECT_EQ(kvl::coo_capacity<int64_t>(std::numeric_limits<int64_t>::max() / 6, 1),
            std::numeric_limits<int64_t>::max());
  EXPECT_EQ(kvl::coo_capacity<int32_t>(400000000, 1, 5), 5);
  EXPECT_EQ(kvl::coo_capacity<int64_t>(0, 0), 1);
}

TYPED_TEST(Storage, ReallocateGivesExactLengthsAndKeepsTheCount) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  typename TestFixture::Coo a;
  a.reallocate_nz(0);
  EXPECT_EQ(TestFixture::lengths(a), TestFixture::all(1));
  std::vector<typename TestFixture::T> t;
  for (int k = 1; k <= 8; ++k) t.push_back({I(k), I(9 - k), V(k)});
  typename TestFixture::Coo b;
  coo_test::load<V, I>(b, 9, 9, t, 10);
  b.reallocate_nz(5);
  EXPECT_EQ(TestFixture::lengths(b), TestFixture::all(5));
  // Shrinking does not lower the count: 8 entries are still claimed with only 5 slots left. The
  // loop below therefore stops at 5, since the entries helper would walk to the count and run past
  // the arrays.
  EXPECT_EQ(b.get_nzeros(), 8);
  for (int k = 0; k < 5; ++k) EXPECT_EQ((typename TestFixture::T{b.ia[k], b.ja[k], b.val[k]}), t[k]);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(Storage, EnsureSizeGrowsEachArrayByTheQuarterRule) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  struct Case {
    std::vector<int64_t> from;  // -1: absent
    I request;
    std::vector<int64_t> want;
  };
  // An array that is too short grows to the larger of the request and its own length plus a
  // quarter, rounded down. From 8, a request of 9 gives 10 and one of 100 gives 100; from 3, the
  // quarter adds nothing and a request of 4 gives 4. Arrays are judged separately, so 8/40/3 with
  // request 9 becomes 10/40/9.
  const std::vector<Case> cases = {
      {{8, 8, 8}, 9, {10, 10, 10}},   {{8, 8, 8}, 100, {100, 100, 100}}, {{8, 8, 8}, 8, {8, 8, 8}},
      {{8, 8, 8}, -3, {8, 8, 8}},     {{3, 3, 3}, 4, {4, 4, 4}},         {{40, 40, 40}, 41, {50, 50, 50}},
      {{-1, -1, -1}, 0, {1, 1, 1}},   {{8, 40, 3}, 9, {10, 40, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "request " << c.request << " on " << c.from[0] << "/" << c.from[1] << "/"
                                    << c.from[2]);
    typename TestFixture::Coo a;
    if (c.from[0] >= 0) a.ia.allocate(c.from[0]);
    if (c.from[1] >= 0) a.ja.allocate(c.from[1]);
    if (c.from[2] >= 0) a.val.allocate(c.from[2]);
    // Three is the shortest length in the table, so these writes stay inside every allocated
    // array, even in the mixed case where val has only 3 slots.
    for (int64_t k = 0; k < std::min<int64_t>(3, a.ia.size()); ++k) a.ia[k] = I(k + 1), a.ja[k] = I(k + 4), a.val[k] = V(k + 7);
    a.ensure_size(c.request);
    EXPECT_EQ(TestFixture::lengths(a), c.want);
    // With absent arrays the bound is -1, so the loop does not run: there was no content to
    // preserve.
    for (int64_t k = 0; k < std::min<int64_t>(3, c.from[0]); ++k) {
      EXPECT_EQ(a.ia[k], I(k + 1));
      EXPECT_EQ(a.ja[k], I(k + 4));
      EXPECT_EQ(a.val[k], V(k + 7));
    }
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
}

TYPED_TEST(Storage, TrimCutsToTheCountAndAtLeastOne) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  typename TestFixture::Coo absent;
  absent.trim();
  EXPECT_EQ(TestFixture::lengths(absent), TestFixture::all(1));
  typename TestFixture::Coo empty;
  coo_test::load<V, I>(empty, 3, 3, {}, 10);
  empty.trim();
  EXPECT_EQ(TestFixture::lengths(empty), TestFixture::all(1));
  typename TestFixture::Coo a;
  const std::vector<typename TestFixture::T> t = {{3, 1, V(1)}, {1, 2, V(2)}, {2, 2, V(3)}};
  coo_test::load<V, I>(a, 3, 3, t, 10);
  // The triplets really are in column order (columns 1, 2, 2 with rows rising inside column 2), so
  // status 2 is true here and must survive the cut from 10 slots to 3.
  a.set_sort_status(2);
  a.trim();
  EXPECT_EQ(TestFixture::lengths(a), TestFixture::all(3));
  EXPECT_EQ(coo_test::entries(a), t);
  EXPECT_TRUE(a.is_bld() && a.is_by_cols());
}

TYPED_TEST(Storage, ReinitOpensAnAssembledMatrixForUpdates) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  using T = typename TestFixture::T;
  // Already in row order and free of duplicates, so the normalisation below moves nothing and slot
  // k can be compared with t[k] directly.
  const std::vector<T> t = {{1, 1, V(4)}, {2, 1, V(-1)}, {2, 2, V(4)}};
  for (const bool clear : {true, false}) {
    typename TestFixture::Coo a;
    coo_test::load<V, I>(a, 2, 2, t, 5);
    a.val[3] = a.val[4] = V(9);  // spare slots
    int32_t info = -1;
    a.fix(info);
    ASSERT_EQ(info, 0);
    // Calling without an argument pins down that clearing is the default.
    if (clear)
      a.reinit();
    else
      a.reinit(false);
    EXPECT_TRUE(a.is_upd());
    EXPECT_TRUE(a.is_by_rows());
    EXPECT_EQ(a.get_nzeros(), 3);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(a.ia[k], t[k].i);
      EXPECT_EQ(a.ja[k], t[k].j);
    }
    // Clearing covers the whole val array, including the two spare slots beyond the count. Without
    // clearing, the three entries and both 9s must be unchanged.
    for (int k = 0; k < 5; ++k) EXPECT_EQ(a.val[k], clear ? V(0) : k < 3 ? t[k].v : V(9)) << k;
  }
  // From the build or update state reinit changes neither state nor values, although the default
  // asks for clearing; the zeroing belongs to the step from assembled to update.
  for (const int32_t state : {kvl_spmat_bld_, kvl_spmat_upd_}) {
    typename TestFixture::Coo a;
    coo_test::load<V, I>(a, 2, 2, t);
    a.set_state(state);
    a.reinit();
    EXPECT_EQ(a.get_state(), state);
    EXPECT_EQ(coo_test::entries(a), t);
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
  typename TestFixture::Coo null;
  // The print action sends the message to stderr, where its text can be captured. After the switch
  // back, the second null object leaves a record instead, and the final check finds only that one.
  kvl_set_erraction(kvl_act_print_);
  const std::string err = kvl_test::stderr_of([&] { null.reinit(); });
  EXPECT_NE(err.find("Invalid state for sparse matrix"), std::string::npos) << err;
  kvl_set_erraction(kvl_act_ret_);
  EXPECT_TRUE(null.is_null());
  EXPECT_EQ(null.get_size(), -1);
  typename TestFixture::Coo other;
  other.reinit();
  EXPECT_EQ(coo_test::records(), (std::vector<std::pair<int32_t, std::string>>{{1121, "reinit"}}));
}

// A storage class that counts its releases.
template <class V, class I>
struct Stub : kvl::sparse_format<Stub<V, I>, kvl::base_mat<V, I>> {
  // The counters are shared by all objects of one instantiation, so each part of the test resets
  // them. The destructor does not call free(), and a base destructor can no longer reach this
  // override, so a count of 1 shows that free() was called on the live object.
  static inline int frees = 0, deaths = 0;
  void free() override { ++frees; }
  ~Stub() override { ++deaths; }
};

TYPED_TEST(Storage, MoldReplacesTheHeldObjectByANullCoo) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  using Coo = typename TestFixture::Coo;
  using Holder = std::unique_ptr<kvl::base_mat<V, I>>;
  // typeid compares the dynamic type exactly, so a class derived from the COO type would not pass.
  // ASSERT_TRUE leaves only this lambda, not the calling test.
  const auto is_new_coo = [](const Holder& b) {
    ASSERT_TRUE(b);
    EXPECT_EQ(typeid(*b), typeid(Coo));
    const auto& c = static_cast<const Coo&>(*b);
    EXPECT_TRUE(c.is_null());
    EXPECT_EQ(c.get_size(), -1);
    EXPECT_EQ(c.get_nzeros(), 0);
    EXPECT_EQ(c.get_sort_status(), 0);
  };
  Coo a;
  coo_test::load<V, I>(a, 2, 2, {{1, 1, V(1)}});
  using S = Stub<V, I>;
  S::frees = S::deaths = 0;
  Holder b = std::make_unique<S>();
  int32_t info = -1;
  a.mold(b, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(S::frees, 1);
  EXPECT_EQ(S::deaths, 1);
  is_new_coo(b);
  EXPECT_EQ(a.get_nzeros(), 1);  // the receiver is not read
  Holder empty;
  a.mold(empty, info);
  EXPECT_EQ(info, 0);
  is_new_coo(empty);
  // b owning the receiver itself: nothing released is read again.
  Holder self = std::make_unique<Coo>(a);
  self->mold(self, info);
  EXPECT_EQ(info, 0);
  is_new_coo(self);
  EXPECT_EQ(kvl_get_numerr(), 0);

  S::frees = S::deaths = 0;
  Holder kept = std::make_unique<S>();
  const auto* before = kept.get();
  // Arming with 0 makes the very next allocation fail. The holder must still own the same stub
  // with nothing freed, which requires the new object to be obtained before the old one is
  // released.
  kvl::alloc_fault::arm(0);
  a.mold(kept, info);
  EXPECT_EQ(info, 4000);
  EXPECT_EQ(kept.get(), before);
  EXPECT_EQ(S::frees, 0);
  EXPECT_EQ(coo_test::records(), (std::vector<std::pair<int32_t, std::string>>{{4000, "coo_mold"}}));
}

TYPED_TEST(Storage, CleanZerosKeepsDiagonalsAndNonZeros) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  using T = typename TestFixture::T;
  const V nan(std::numeric_limits<typename kvl::type_traits<V>::real_type>::quiet_NaN());
  // The zeros at (1,2) and (3,1) go, the second one negative, while the zero at (1,1) stays
  // because it is on the diagonal.
  std::vector<T> in = {{2, 2, nan}, {1, 2, V(0)}, {2, 1, V(5)}, {3, 1, -V(0)}, {1, 1, V(0)}};
  std::vector<T> kept = {{2, 2, nan}, {2, 1, V(5)}, {1, 1, V(0)}};
  if constexpr (kvl::type_traits<V>::is_complex) {
    in.push_back({3, 3, V(0, 1)});  // a zero real part alone is not zero
    in.push_back({1, 3, V(-0.0, 0)});
    kept.push_back({3, 3, V(0, 1)});
  }
  typename TestFixture::Coo a;
  coo_test::load<V, I>(a, 3, 3, in, 10);
  int32_t info = -1;
  a.clean_zeros(info);
  EXPECT_EQ(info, 0);
  std::vector<T> want = kept;
  // Members with 4-byte indices normalise after the cleaning, so their result is in row order; the
  // wide ones keep the storage order and are not assembled.
  if constexpr (!TypeParam::wide)
    std::sort(want.begin(), want.end(), [](const T& x, const T& y) { return std::tie(x.i, x.j) < std::tie(y.i, y.j); });
  const auto got = coo_test::entries(a);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < got.size(); ++k) {
    EXPECT_EQ(got[k].i, want[k].i);
    EXPECT_EQ(got[k].j, want[k].j);
    // A finite value minus itself is zero, while NaN minus itself is NaN. NaN never equals itself,
    // so it needs the separate check on the real part.
    if (kvl::is_zero(want[k].v - want[k].v))  // not NaN
      EXPECT_EQ(got[k].v, want[k].v);
    else
      EXPECT_TRUE(std::isnan(std::real(got[k].v)));
  }
  EXPECT_EQ(a.get_size(), static_cast<I>(want.size()));  // trimmed
  EXPECT_EQ(a.is_asb(), !TypeParam::wide);
  EXPECT_EQ(a.is_by_rows(), !TypeParam::wide);
}

TYPED_TEST(Storage, CleanZerosTestsBeforeTheMerge) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  using T = typename TestFixture::T;
  // Neither value is zero alone, so both pass the test; merging then adds them to 0, and that zero
  // stays stored. Wide members do not merge and keep both entries.
  const std::vector<T> in = {{1, 2, V(1)}, {1, 2, V(-1)}};
  typename TestFixture::Coo a;
  coo_test::load<V, I>(a, 2, 2, in, 4);
  int32_t info = -1;
  a.clean_zeros(info);
  EXPECT_EQ(info, 0);
  const std::vector<T> merged = {{1, 2, V(0)}};
  EXPECT_EQ(coo_test::entries(a), TypeParam::wide ? in : merged);
  // The normalisation's failure passes through, and the trim has run all the same.
  typename TestFixture::Coo b;
  coo_test::load<V, I>(b, 2, 2, {{1, 2, V(1)}, {2, 1, V(0)}, {1, 2, V(2)}}, 6);
  // Dropping the zero at (2,1) leaves two entries at (1,2). With duplicates declared an error, the
  // narrow members' normalisation fails with 130, yet capacity has already gone from 6 to 2.
  b.set_dupl(kvl_dupl_err_);
  b.clean_zeros(info);
  EXPECT_EQ(info, TypeParam::wide ? 0 : 130);
  EXPECT_EQ(b.get_nzeros(), 2);
  EXPECT_EQ(b.get_size(), 2);
  kvl_clean_errstack();
}

TYPED_TEST(Storage, CleanNegidxKeepsPositiveIndicesInOrder) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  using T = typename TestFixture::T;
  typename TestFixture::Coo a;
  coo_test::load<V, I>(a, 3, 3, {{0, 1, V(1)}, {2, -3, V(2)}, {3, 3, V(3)}, {9, 1, V(4)}, {-1, 0, V(5)}}, 8);
  // The status is set by hand and does not describe the data; it is checked only to show that
  // cleaning carries it over. Capacity stays at 8 too, unlike in clean_zeros.
  a.set_sort_status(2);
  int32_t info = -1;
  a.clean_negidx(info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(coo_test::entries(a), (std::vector<T>{{3, 3, V(3)}, {9, 1, V(4)}}));  // above the rows stays
  EXPECT_TRUE(a.is_by_cols());
  EXPECT_EQ(a.get_size(), 8);

  // The worker on sections of stride 2: the slots between are not touched, and it reads no
  // further than the views.
  std::vector<I> ia = {0, 50, 2, 51, 3, 52, -1, 53, 4, 54}, ja = {1, 60, -3, 61, 3, 62, 0, 63, 4, 64};
  std::vector<V> val = {V(1), V(70), V(2), V(71), V(3), V(72), V(5), V(73), V(6), V(74)};
  I nzout = -1;
  // The count passed is 9, but each view has 4 elements, at slots 0, 2, 4 and 6. Only the pair
  // (3,3) is positive in both indices, so it moves to slot 0 and nzout is 1. Reading on to slot 8
  // would also accept (4,4) and give 2. Slots past the new count keep their old contents.
  kvl::coo_clean_negidx_inner<V, I>(9, {ia.data(), 4, 2}, {ja.data(), 4, 2}, {val.data(), 4, 2}, nzout, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(nzout, 1);
  EXPECT_EQ(ia, (std::vector<I>{3, 50, 2, 51, 3, 52, -1, 53, 4, 54}));
  EXPECT_EQ(ja, (std::vector<I>{3, 60, -3, 61, 3, 62, 0, 63, 4, 64}));
  EXPECT_EQ(val[0], V(3));
  for (int k = 1; k < 10; k += 2) EXPECT_EQ(val[k], V(70 + k / 2));
}

TYPED_TEST(Storage, NzRowCountsTheRun) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  typename TestFixture::Coo a;
  coo_test::load<V, I>(a, 5, 5, {{1, 1, V(1)}, {1, 3, V(1)}, {2, 1, V(1)}, {2, 2, V(1)}, {2, 5, V(1)}, {4, 4, V(1)}});
  a.set_by_rows();
  // Covers a run in the middle, an empty row between filled ones, the last and first runs, and
  // rows outside the stored range, which count 0.
  const std::vector<std::pair<I, I>> sorted = {{2, 3}, {3, 0}, {4, 1}, {1, 2}, {0, 0}, {5, 0}, {-1, 0}};
  for (const auto& [row, want] : sorted) EXPECT_EQ(a.get_nz_row(row), want) << row;
  // Row 4 is the last of six stored entries, so a run followed up to the claimed count of 9 would
  // leave the arrays.
  a.nnz = 9;  // beyond the arrays: only what they hold is read
  EXPECT_EQ(a.get_nz_row(4), 1);
  typename TestFixture::Coo u;
  // Row 2 sits in slots 0 and 2 with row 1 between them, and no order is declared, so counting one
  // contiguous run would give 1 instead of 2.
  coo_test::load<V, I>(u, 2, 2, {{2, 1, V(1)}, {1, 1, V(1)}, {2, 2, V(1)}});
  EXPECT_EQ(u.get_nz_row(2), 2);
  EXPECT_EQ(u.get_nz_row(1), 1);
  typename TestFixture::Coo none;
  none.nnz = 3;
  EXPECT_EQ(none.get_nz_row(1), 0);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(Storage, AllocationFailuresAreReportedAndChangeNoHeader) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  using Rec = std::vector<std::pair<int32_t, std::string>>;
  const std::string rk1 = std::string("kvl_r_") + (TypeParam::wide ? "e" : "m") + "_";
  {  // reallocate_nz: the failing array's record, then its own
    typename TestFixture::Coo a;
    coo_test::load<V, I>(a, 3, 3, {{1, 1, V(1)}}, 4);
    // Lets one allocation succeed and fails the next: ia reaches 40 while ja and val stay at 4.
    // The grown array is not rolled back, but the single entry still fits in all three.
    kvl::alloc_fault::arm(1);
    a.reallocate_nz(40);
    const Rec r = coo_test::records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0], (std::pair<int32_t, std::string>{4000, TestFixture::name("reallocate_nz")}));
    EXPECT_EQ(r[1].first, 4025);
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the name open.
    EXPECT_EQ(r[1].second.rfind(rk1, 0), 0u) << r[1].second;
    EXPECT_EQ(TestFixture::lengths(a), (std::vector<int64_t>{40, 4, 4}));
    EXPECT_EQ(a.get_nzeros(), 1);
  }
  {  // ensure_size: 4025, 4010 "kvl_realloc", 4000
    typename TestFixture::Coo a;
    coo_test::load<V, I>(a, 3, 3, {{1, 1, V(1)}}, 8);
    kvl::alloc_fault::arm(0);
    a.ensure_size(9);
    const auto recs = kvl_test::pop_error_records();
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0].code, 4000);
    EXPECT_EQ(recs[0].name, TestFixture::name("ensure_size"));
    EXPECT_EQ(recs[1].code, 4010);
    EXPECT_EQ(recs[1].text, "kvl_realloc");
    EXPECT_EQ(recs[2].code, 4025);
    EXPECT_EQ(TestFixture::lengths(a), TestFixture::all(8));
    // With an error pending nothing is tried: only the 4000 is added.
    kvl_errpush(1, "earlier");
    a.ensure_size(100);
    EXPECT_EQ(coo_test::records(), (Rec{{4000, TestFixture::name("ensure_size")}, {1, "earlier"}}));
    EXPECT_EQ(TestFixture::lengths(a), TestFixture::all(8));
  }
  // The value is the number of allocations that succeed first. With 1, ia already has its new
  // length of 70 (7 * 10) when the next array fails, yet shape, count and sort status are still
  // the old ones, so the header may be written only after the arrays are in place.
  for (const int64_t succeed : {0, 1}) {  // allocate_mnnz: the 4025 alone, header untouched
    typename TestFixture::Coo a;
    coo_test::load<V, I>(a, 3, 4, {{1, 1, V(1)}}, 2);
    a.set_sort_status(1);
    kvl::alloc_fault::arm(succeed);
    a.allocate_mnnz(10, 10);
    const Rec r = coo_test::records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].first, 4025);
    EXPECT_EQ(a.get_nrows(), 3);
    EXPECT_EQ(a.get_ncols(), 4);
    EXPECT_EQ(a.get_nzeros(), 1);
    EXPECT_EQ(a.get_sort_status(), 1);
    EXPECT_TRUE(a.is_bld());
    EXPECT_EQ(a.ia.size(), succeed ? 70 : 2);
  }
  {  // trim: the 4025 alone
    typename TestFixture::Coo a;
    coo_test::load<V, I>(a, 3, 3, {{1, 1, V(1)}});
    // Loading gave one slot per array; a count of 2 forces trim to lengthen them, so the armed
    // fault is certain to be met.
    a.nnz = 2;  // trim grows to the count
    kvl::alloc_fault::arm(0);
    a.trim();
    const Rec r = coo_test::records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].first, 4025);
  }
}

}  // namespace

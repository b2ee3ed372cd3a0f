// Inclusive and exclusive prefix sums of every family, scalar and array, blocking and
// non-blocking.
#include <gtest/gtest.h>

#include "korvel/base/modules/penv/kvl_scan.hpp"
#include "coll_env.hpp"

namespace {

// Checks prefix sums on inputs with closed-form partial sums, so a process knows its result
// without asking the others. A Scans<T> holds the four functions of one element type, filled in by
// the scans() specialisations, and the typed tests call through it. Inclusive results are tri(me),
// exclusive ones tri(me - 1) or zero on process 0, and second array elements are -2 times that.
// The calls are collective and overwrite their argument.
template <class T>
struct Scans {
  using S = void (*)(const kvl_ctxt_type&, T&, const kvl_scan_args&);
  using V = void (*)(const kvl_ctxt_type&, kvl::penv::VecRef<T>, const kvl_scan_args&);
  S scan_s;
  V scan_v;
  S exscan_s;
  V exscan_v;
};

template <class T>
Scans<T> scans();
template <>
Scans<int32_t> scans() {
  // The order must follow the members of Scans: inclusive and exclusive functions share a type, so
  // swapping them would still compile.
  return {kvl_mscan_sums, kvl_mscan_sumv, kvl_mexscan_sums, kvl_mexscan_sumv};
}
template <>
Scans<int64_t> scans() {
  return {kvl_escan_sums, kvl_escan_sumv, kvl_eexscan_sums, kvl_eexscan_sumv};
}
template <>
Scans<float> scans() {
  return {kvl_sscan_sums, kvl_sscan_sumv, kvl_sexscan_sums, kvl_sexscan_sumv};
}
template <>
Scans<double> scans() {
  return {kvl_dscan_sums, kvl_dscan_sumv, kvl_dexscan_sums, kvl_dexscan_sumv};
}

// Process p contributes p+1 and -2(p+1): the sums over 0..p are (p+1)(p+2)/2 and -(p+1)(p+2).
template <class T>
T tri(int32_t p) {
  // For p = 2 this is 3 * 4 / 2 = 6 = 1 + 2 + 3. One of two neighbouring integers is even, so the
  // division is exact.
  return T((p + 1) * (p + 2) / 2);
}

template <class T>
kvl::Array1<T> contribution(int32_t p) {
  kvl::Array1<T> v;
  v.allocate(2);
  v[0] = T(p + 1);
  v[1] = T(-2 * (p + 1));
  return v;
}

template <class T>
class ScanTest : public ::testing::Test {};
using Families = ::testing::Types<int32_t, int64_t, float, double>;
TYPED_TEST_SUITE(ScanTest, Families);

TYPED_TEST(ScanTest, InclusiveAndExclusiveSums) {
  using T = TypeParam;
  const Scans<T> f = scans<T>();
  const int32_t me = coll_rank();
  T x = T(me + 1);
  f.scan_s(coll_ctxt(), x, {});
  EXPECT_EQ(x, tri<T>(me));

  T y = T(me + 1);
  f.exscan_s(coll_ctxt(), y, {});
  // MPI's own exclusive scan leaves the result on rank 0 undefined; these wrappers are held to
  // zero there.
  EXPECT_EQ(y, me == 0 ? T(0) : tri<T>(me - 1));

  kvl::Array1<T> v = contribution<T>(me);
  f.scan_v(coll_ctxt(), v, {});
  EXPECT_EQ(v[0], tri<T>(me));
  EXPECT_EQ(v[1], T(-2) * tri<T>(me));

  kvl::Array1<T> w = contribution<T>(me);
  f.exscan_v(coll_ctxt(), w, {});
  EXPECT_EQ(w[0], me == 0 ? T(0) : tri<T>(me - 1));
  EXPECT_EQ(w[1], me == 0 ? T(0) : T(-2) * tri<T>(me - 1));
}

TYPED_TEST(ScanTest, NonBlockingMatchesBlocking) {
  using T = TypeParam;
  const Scans<T> f = scans<T>();
  const int32_t me = coll_rank();
  T x = T(me + 1);
  kvl::Array1<T> w = contribution<T>(me);
  // Every other element of a longer array.
  kvl::Array1<T> wide;
  wide.allocate(4);
  // The 50s mark the gaps of the strided section; writing back the sums must step over them.
  wide[0] = T(me + 1), wide[1] = T(50), wide[2] = T(-2 * (me + 1)), wide[3] = T(50);
  const kvl::StridedView<T> section(wide.data(), 2, 2);
  kvl_request rx, rw, rs;
  f.exscan_s(coll_ctxt(), x, {.mode = 1, .request = &rx});  // the private send copy outlives this call
  f.exscan_v(coll_ctxt(), w, {.mode = 3, .request = &rw});
  f.scan_v(coll_ctxt(), section, {.mode = 1, .request = &rs});
  // The three operations complete in the reverse order of their starts, each found through its own
  // request.
  f.scan_v(coll_ctxt(), section, {.mode = 2, .request = &rs});
  f.exscan_v(coll_ctxt(), w, {.mode = 2, .request = &rw});
  f.exscan_s(coll_ctxt(), x, {.mode = 2, .request = &rx});
  EXPECT_EQ(x, me == 0 ? T(0) : tri<T>(me - 1));
  EXPECT_EQ(w[0], me == 0 ? T(0) : tri<T>(me - 1));
  EXPECT_EQ(w[1], me == 0 ? T(0) : T(-2) * tri<T>(me - 1));
  EXPECT_EQ(wide[0], tri<T>(me));
  EXPECT_EQ(wide[2], T(-2) * tri<T>(me));
  EXPECT_EQ(wide[1], T(50));
}

TEST(Scan, ModeZeroAndEmptyArraysChangeNothing) {
  int64_t x = 9;
  kvl_request req;
  kvl_eexscan_sums(coll_ctxt(), x, {.mode = 0, .request = &req});
  // An exclusive scan that ran would have replaced the 9, with 0 on process 0, so an unchanged
  // value shows that nothing happened.
  EXPECT_EQ(x, 9);
  EXPECT_TRUE(req.is_null());
  kvl::Array1<double> none;
  none.allocate(0);
  kvl_dexscan_sumv(coll_ctxt(), none);
  kvl_dscan_sumv(coll_ctxt(), none);
  EXPECT_EQ(none.size(), 0);
}

TEST(Scan, ExclusiveSumOfLocalSizesNumbersTheIndices) {
  // What descriptor creation does: the first global index of process p follows the local
  // sizes of processes 0..p-1; process 0 starts after 0 whatever it held.
  const int64_t local = 1000 + coll_rank();
  // The size goes in and the offset comes out of the same variable: process 2 puts in 1002 and
  // gets 1000 + 1001 = 2001.
  int64_t first = local;
  kvl_eexscan_sums(coll_ctxt(), first);
  int64_t want = 0;
  for (int32_t p = 0; p < coll_rank(); ++p) want += 1000 + p;
  EXPECT_EQ(first, want);
}

}  // namespace

// Several non-blocking collectives in flight on one process at once: each completing call
// finishes its own operation (private copies, write-back of sections, process 0's zero of an
// exclusive scan), whatever handles MPI gives operations that are complete at start. And what
// a user may do with a handle: MPI's wait and test do not take it; a handle moved, dropped
// or started again while its operation is in flight finishes the operation.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "korvel/base/modules/penv/kvl_bcast.hpp"
#include "korvel/base/modules/penv/kvl_reduce.hpp"
#include "korvel/base/modules/penv/kvl_scan.hpp"
#include "coll_env.hpp"

namespace {

// 1 + 2 + ... + n
int64_t tri(int64_t n) { return n * (n + 1) / 2; }

TEST(InFlight, TwoExclusiveScansEachGetTheirOwnResult) {
  const int32_t me = coll_rank();
  // Completed in the order of the starts, then the other way round.
  for (const bool reverse : {false, true}) {
    int64_t a = me + 1;
    double b = 10.0 * (me + 1);
    kvl_request ra, rb;
    kvl_eexscan_sums(coll_ctxt(), a, {.mode = 1, .request = &ra});
    kvl_dexscan_sums(coll_ctxt(), b, {.mode = 1, .request = &rb});
    if (reverse) {
      kvl_dexscan_sums(coll_ctxt(), b, {.mode = 2, .request = &rb});
      kvl_eexscan_sums(coll_ctxt(), a, {.mode = 2, .request = &ra});
    } else {
      kvl_eexscan_sums(coll_ctxt(), a, {.mode = 2, .request = &ra});
      kvl_dexscan_sums(coll_ctxt(), b, {.mode = 2, .request = &rb});
    }
    EXPECT_EQ(a, tri(me)) << "reverse " << reverse;
    EXPECT_EQ(b, 10.0 * static_cast<double>(tri(me))) << "reverse " << reverse;
    EXPECT_TRUE(ra.is_null());
    EXPECT_TRUE(rb.is_null());
  }
}

// Seven operations of every family, started one after the other and completed in another
// order. The handles live in a growing vector, so the completing calls see them moved to
// other addresses.
TEST(InFlight, AMixOfOperationsCompletedInAnotherOrder) {
  const int32_t me = coll_rank(), np = coll_np(), root = np - 1;
  int32_t ex = me + 1;
  kvl::Array1<int64_t> exv = filled<int64_t>(2, me + 1);
  kvl::Array1<double> red = filled<double>(6, -3.0);  // every other element summed
  for (int k = 0; k < 3; ++k) red[2 * k] = me + k;
  kvl::Array1<float> bc = filled<float>(6, -1.0f);  // every third element broadcast
  if (me == root) bc[0] = 4.0f, bc[3] = 5.0f;
  kvl::Array1<int32_t> plain = filled<int32_t>(3, me == root ? 9 : 0);  // nothing held
  kvl::Array1<int64_t> sc = filled<int64_t>(4, 0);  // every other element scanned
  sc[0] = 1, sc[2] = me;
  std::vector<int32_t> szs;
  for (int32_t p = 0; p < np; ++p) szs.push_back(p % 2 + 1);
  kvl::Array1<double> mine = filled<double>(me % 2 + 1, 100.0 + me);
  kvl::Array1<double> all = filled<double>(2 * np + 1, -1.0);

  std::vector<kvl_request> req;
  auto next = [&req]() -> kvl_request* { return &req.emplace_back(); };
  kvl_mexscan_sums(coll_ctxt(), ex, {.mode = 1, .request = next()});                             // 0
  kvl_eexscan_sumv(coll_ctxt(), exv, {.mode = 3, .request = next()});                            // 1
  kvl_dsumv(coll_ctxt(), kvl::StridedView<double>(red.data(), 3, 2), {.mode = 1, .request = next()});  // 2
  kvl_sbcastv(coll_ctxt(), kvl::StridedView<float>(bc.data(), 2, 3),
              {.root = root, .mode = 1, .request = next()});                                     // 3
  kvl_mbcastv(coll_ctxt(), plain, {.root = root, .mode = 1, .request = next()});                 // 4
  kvl_escan_sumv(coll_ctxt(), kvl::StridedView<int64_t>(sc.data(), 2, 2), {.mode = 1, .request = next()});  // 5
  kvl_dgatherv_v(coll_ctxt(), mine, all, szs, {.mode = 1, .request = next()});                   // 6
  szs.assign(szs.size(), -5);  // the started gather keeps its own counts

  const int order[] = {5, 0, 6, 3, 1, 4, 2};
  for (const int k : order) {
    switch (k) {
      case 0: kvl_mexscan_sums(coll_ctxt(), ex, {.mode = 2, .request = &req[k]}); break;
      case 1: kvl_eexscan_sumv(coll_ctxt(), exv, {.mode = 2, .request = &req[k]}); break;
      case 2: kvl_dsumv(coll_ctxt(), kvl::StridedView<double>(red.data(), 3, 2), {.mode = 2, .request = &req[k]}); break;
      case 3: kvl_sbcastv(coll_ctxt(), kvl::StridedView<float>(bc.data(), 2, 3), {.mode = 2, .request = &req[k]}); break;
      case 4: kvl_mbcastv(coll_ctxt(), plain, {.mode = 2, .request = &req[k]}); break;
      case 5: kvl_escan_sumv(coll_ctxt(), kvl::StridedView<int64_t>(sc.data(), 2, 2), {.mode = 2, .request = &req[k]}); break;
      case 6: kvl_dgatherv_v(coll_ctxt(), mine, all, szs, {.mode = 2, .request = &req[k]}); break;
    }
  }
  EXPECT_TRUE(std::all_of(req.begin(), req.end(), [](const kvl_request& r) { return r.is_null(); }));

  EXPECT_EQ(ex, tri(me));
  EXPECT_EQ(exv[0], tri(me));
  EXPECT_EQ(exv[1], tri(me));
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(red[2 * k], static_cast<double>(tri(np - 1) + int64_t{np} * k)) << k;
    EXPECT_EQ(red[2 * k + 1], -3.0) << k;
  }
  EXPECT_EQ(bc[0], 4.0f);
  EXPECT_EQ(bc[3], 5.0f);
  EXPECT_EQ(bc[1], -1.0f);
  EXPECT_EQ(bc[5], -1.0f);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(plain[k], 9);
  EXPECT_EQ(sc[0], me + 1);
  EXPECT_EQ(sc[2], tri(me));
  EXPECT_EQ(sc[1], 0);
  int64_t at = 0;
  for (int32_t p = 0; p < np; ++p)
    for (int32_t k = 0; k <= p % 2; ++k) EXPECT_EQ(all[at++], 100.0 + p) << p;
  EXPECT_EQ(all[at], -1.0);
}

// MPI cannot finish what a start keeps with its handle (a section's write-back, a gather's
// counts, a scan's private copy), so the handle is no MPI request: waiting on it or testing
// it with MPI does not compile.
static_assert(!std::is_convertible_v<kvl_request*, MPI_Request*>);
static_assert(!std::is_invocable_v<decltype(&MPI_Wait), kvl_request*, MPI_Status*>);
static_assert(!std::is_invocable_v<decltype(&MPI_Test), kvl_request*, int*, MPI_Status*>);
static_assert(!std::is_invocable_v<decltype(&MPI_Waitall), int, kvl_request*, MPI_Status*>);
static_assert(!std::is_copy_constructible_v<kvl_request> && std::is_nothrow_move_constructible_v<kvl_request>);

// A strided sum of every other element: sums(k) = me + k on each process.
struct Section {
  kvl::Array1<double> a = filled<double>(6, -3.0);
  Section() {
    for (int k = 0; k < 3; ++k) a[2 * k] = coll_rank() + k;
  }
  kvl::StridedView<double> view() { return {a.data(), 3, 2}; }
  bool summed() const {
    const int64_t np = coll_np();
    for (int k = 0; k < 3; ++k)
      if (a[2 * k] != static_cast<double>(np * (np - 1) / 2 + np * k) || a[2 * k + 1] != -3.0) return false;
    return true;
  }
};

TEST(InFlight, WhatAUserMayDoWithAHandle) {
  {  // Dropped before its completing call: the handle finishes the sum as it goes.
    Section s;
    {
      kvl_request r;
      kvl_dsumv(coll_ctxt(), s.view(), {.mode = 1, .request = &r});
    }
    EXPECT_TRUE(s.summed());
  }
  {  // Moved, then completed through the handle it was moved to; the first is null.
    Section s;
    kvl_request r;
    kvl_dsumv(coll_ctxt(), s.view(), {.mode = 1, .request = &r});
    kvl_request moved = std::move(r);
    EXPECT_TRUE(r.is_null());  // NOLINT: the moved-from handle is null by design
    EXPECT_FALSE(moved.is_null());
    kvl_dsumv(coll_ctxt(), s.view(), {.mode = 2, .request = &moved});
    EXPECT_TRUE(moved.is_null());
    EXPECT_TRUE(s.summed());
  }
  {  // Started again, or assigned over, while in flight: the earlier operation finishes first.
    Section s, t, u;
    kvl_request r;
    kvl_dsumv(coll_ctxt(), s.view(), {.mode = 1, .request = &r});
    kvl_dsumv(coll_ctxt(), t.view(), {.mode = 1, .request = &r});
    EXPECT_TRUE(s.summed());
    kvl_dsumv(coll_ctxt(), t.view(), {.mode = 2, .request = &r});
    EXPECT_TRUE(t.summed());
    kvl_dsumv(coll_ctxt(), u.view(), {.mode = 1, .request = &r});
    r = kvl_request();
    EXPECT_TRUE(r.is_null());
    EXPECT_TRUE(u.summed());
  }
  {  // Completing a null handle does nothing.
    Section s;
    kvl_request r;
    kvl_dsumv(coll_ctxt(), s.view(), {.mode = 2, .request = &r});
    EXPECT_TRUE(r.is_null());
    EXPECT_EQ(s.a[0], coll_rank());
  }
}

}  // namespace

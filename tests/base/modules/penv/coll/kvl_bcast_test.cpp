// Broadcasts from a non-zero root, fixed and variable gathers (a zero count, a short szs),
// blocking and non-blocking.
#include <gtest/gtest.h>

#include <vector>

#include "korvel/base/modules/penv/kvl_bcast.hpp"
#include "coll_env.hpp"

namespace {

TEST(Bcast, ScalarFromProcessZeroByDefault) {
  // The other processes start from -1, so the check passes there only if the broadcast wrote the
  // value.
  int32_t unit = coll_rank() == 0 ? 42 : -1;
  kvl_mbcasts(coll_ctxt(), unit);
  EXPECT_EQ(unit, 42);
}

TEST(Bcast, VectorMatrixAndSectionFromTheLastProcess) {
  // Taking the last rank as root shows that the option is honoured; on a single process it falls
  // back to rank 0.
  const int32_t root = coll_np() - 1, me = coll_rank();
  kvl::Array1<double> v = filled<double>(3, me == root ? 2.5 : 0.0);
  if (me == root) v[2] = -1.0;
  kvl_dbcastv(coll_ctxt(), v, {.root = root});
  EXPECT_EQ(v[0], 2.5);
  EXPECT_EQ(v[2], -1.0);

  kvl::Array2<int64_t> m;
  m.allocate(2, 3);
  // One running index covers all 2 x 3 elements, so the check does not depend on how rows and
  // columns are laid out.
  for (int k = 0; k < 6; ++k) m[k] = me == root ? 10 + k : 0;
  kvl_ebcastm(coll_ctxt(), m, {.root = root});
  for (int k = 0; k < 6; ++k) EXPECT_EQ(m[k], 10 + k);

  kvl::Array1<float> wide = filled<float>(6, -7.0f);
  if (me == root) wide[0] = 1.0f, wide[3] = 2.0f;
  // Two elements with stride 3 select wide[0] and wide[3]; wide[1] lies between them and must keep
  // its -7.
  kvl_sbcastv(coll_ctxt(), kvl::StridedView<float>(wide.data(), 2, 3), {.root = root});
  EXPECT_EQ(wide[0], 1.0f);
  EXPECT_EQ(wide[3], 2.0f);
  EXPECT_EQ(wide[1], -7.0f);
}

// Modes 3 and 1 start a broadcast here and mode 2 completes it through the same request. The
// completing calls give no root and come in the reverse order of the starts. The results are read
// only after completion.
TEST(Bcast, NonBlockingStartThenComplete) {
  const int32_t root = coll_np() - 1;
  int64_t x = coll_rank() == root ? 77 : 0;
  kvl::Array1<int32_t> wide = filled<int32_t>(4, coll_rank() == root ? 5 : 0);
  kvl_request rx, rw;
  kvl_ebcasts(coll_ctxt(), x, {.root = root, .mode = 3, .request = &rx});
  kvl_mbcastv(coll_ctxt(), kvl::StridedView<int32_t>(wide.data(), 2, 2), {.root = root, .mode = 1, .request = &rw});
  kvl_mbcastv(coll_ctxt(), kvl::StridedView<int32_t>(wide.data(), 2, 2), {.mode = 2, .request = &rw});
  kvl_ebcasts(coll_ctxt(), x, {.mode = 2, .request = &rx});
  EXPECT_EQ(x, 77);
  EXPECT_EQ(wide[0], 5);
  EXPECT_EQ(wide[2], 5);
  // The view takes elements 0 and 2, so the gap keeps what each process put there: 5 on the root,
  // 0 elsewhere.
  EXPECT_EQ(wide[1], coll_rank() == root ? 5 : 0);
}

TEST(Gather, ScalarsToAllAndToOneRoot) {
  const int32_t np = coll_np(), me = coll_rank();
  kvl::Array1<double> all = filled<double>(np, -1.0);
  // Without a root, every process receives the full result.
  kvl_dgather_s(coll_ctxt(), 10.0 * me, all);
  for (int32_t p = 0; p < np; ++p) EXPECT_EQ(all[p], 10.0 * p);

  const int32_t root = np - 1;
  kvl::Array1<double> one = filled<double>(np, -1.0);
  kvl_dgather_s(coll_ctxt(), 10.0 * me, one, {.root = root});
  // Processes other than the root must find their receive array untouched, still -1.
  for (int32_t p = 0; p < np; ++p) EXPECT_EQ(one[p], me == root ? 10.0 * p : -1.0);
}

TEST(Gather, VectorsInRankOrderAndEmptyVectors) {
  const int32_t np = coll_np(), me = coll_rank();
  kvl::Array1<int64_t> mine = filled<int64_t>(2, me);
  mine[1] = 100 + me;
  kvl::Array1<int64_t> all = filled<int64_t>(2 * np, -1);
  kvl_egather_v(coll_ctxt(), mine, all);
  for (int32_t p = 0; p < np; ++p) {
    EXPECT_EQ(all[2 * p], p);
    EXPECT_EQ(all[2 * p + 1], 100 + p);
  }
  kvl::Array1<int64_t> none = filled<int64_t>(0, 0);
  kvl_egather_v(coll_ctxt(), none, all, {.root = 0});
  // Gathering zero elements must leave the receive array alone, so process 0's pair from the
  // previous gather, 0 and 100, is still there.
  EXPECT_EQ(all[0], 0);
  EXPECT_EQ(all[1], 100);
}

// Process p sends sizes[p % 4] values p*10, p*10+1, ...; process 1 sends none.
constexpr int32_t kSizes[4] = {2, 0, 3, 1};

// For p = 2 this gives 20, 21, 22; for p = 1 it gives an empty array.
kvl::Array1<float> variable_block(int32_t p) {
  kvl::Array1<float> a;
  a.allocate(kSizes[p % 4]);
  for (int64_t k = 0; k < a.size(); ++k) a[k] = static_cast<float>(10 * p + k);
  return a;
}

// Needs at least one element of resv beyond the blocks, still holding -1. With three processes the
// blocks are 0, 1, then nothing, then 20, 21, 22, and resv[5] is the element checked last.
void expect_blocks(const kvl::Array1<float>& resv, int32_t np) {
  int64_t at = 0;
  for (int32_t p = 0; p < np; ++p)
    for (int32_t k = 0; k < kSizes[p % 4]; ++k) EXPECT_EQ(resv[at++], static_cast<float>(10 * p + k));
  EXPECT_EQ(resv[at], -1.0f);  // nothing beyond the blocks
}

TEST(Gatherv, BlocksBackToBackWithAZeroCount) {
  const int32_t np = coll_np();
  std::vector<int32_t> szs;
  for (int32_t p = 0; p < np; ++p) szs.push_back(kSizes[p % 4]);
  kvl::Array1<float> mine = variable_block(coll_rank());
  kvl::Array1<float> resv = filled<float>(8, -1.0f);
  kvl_sgatherv_v(coll_ctxt(), mine, resv, szs);
  expect_blocks(resv, np);

  // Rooted and non-blocking: the counts and displacements live with the request.
  kvl::Array1<float> at_root = filled<float>(8, -1.0f);
  kvl_request req;
  kvl_sgatherv_v(coll_ctxt(), mine, at_root, szs, {.root = np - 1, .mode = 1, .request = &req});
  szs.assign(szs.size(), -5);  // the caller's szs is not needed after the start
  kvl_sgatherv_v(coll_ctxt(), mine, at_root, szs, {.mode = 2, .request = &req});
  if (coll_rank() == np - 1) {
    expect_blocks(at_root, np);
  } else {
    EXPECT_EQ(at_root[0], -1.0f);
  }
}

TEST(Gatherv, ShortSizesAreReportedAndCountZero) {
  const int32_t np = coll_np();
  if (np < 2) GTEST_SKIP() << "needs two processes";
  // The last process has no entry in szs; it sends nothing.
  std::vector<int32_t> szs(np - 1, 1);
  // The last process's array is empty to agree with the count of zero that its absent entry stands
  // for.
  kvl::Array1<double> mine = filled<double>(coll_rank() == np - 1 ? 0 : 1, 1.0 + coll_rank());
  kvl::Array1<double> resv = filled<double>(np, -1.0);
  ::testing::internal::CaptureStderr();
  kvl_dgatherv_v(coll_ctxt(), mine, resv, szs);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Each process compares its own captured stderr, so the message is expected on every rank, not
  // just on the one without an entry.
  EXPECT_EQ(err, " Error: bad input sizes\n");
  for (int32_t p = 0; p < np - 1; ++p) EXPECT_EQ(resv[p], 1.0 + p);
  EXPECT_EQ(resv[np - 1], -1.0);
}

}  // namespace

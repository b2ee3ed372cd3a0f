// Point-to-point messages around a ring of processes (a process is its own partner when
// it is alone), in every shape and for every element type.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/penv/kvl_msg_queue.hpp"
#include "korvel/base/modules/penv/kvl_p2p.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "tests/base/modules/penv/penv_test_env.hpp"

namespace {

int next() { return (penv_rank() + 1) % penv_size(); }
int prev() { return (penv_rank() + penv_size() - 1) % penv_size(); }

// A value that tells sender, position and round apart.
template <class T>
T val(int sender, int k, int round = 0) {
  return T(1000 * sender + 10 * k + round);
}

template <class T>
kvl::Array2<T> matrix(int64_t rows, int64_t cols, int sender) {
  kvl::Array2<T> a;
  a.allocate(rows, cols);
  for (int64_t j = 1; j <= cols; ++j)
    for (int64_t i = 1; i <= rows; ++i) a(i, j) = val<T>(sender, static_cast<int>(10 * j + i));
  return a;
}

template <class T>
struct P2p : ::testing::Test {};
using P2pTypes = ::testing::Types<int32_t, float, double, int64_t>;
TYPED_TEST_SUITE(P2p, P2pTypes);

TYPED_TEST(P2p, ScalarAroundTheRing) {
  using T = TypeParam;
  kvl_snds<T>(penv_world(), val<T>(penv_rank(), 1), next());
  T got = T(-1);
  kvl_rcvs<T>(penv_world(), got, prev());
  EXPECT_EQ(got, val<T>(prev(), 1));
}

TYPED_TEST(P2p, VectorCarriesTheValuesAtTheTimeOfTheSend) {
  using T = TypeParam;
  std::vector<T> dat{val<T>(penv_rank(), 1), val<T>(penv_rank(), 2), val<T>(penv_rank(), 3)};
  kvl_sndv<T>(penv_world(), dat, next());
  dat.assign(3, T(-9));  // changed at once after the send
  std::vector<T> got(3, T(0));
  kvl_rcvv<T>(penv_world(), got, prev());
  EXPECT_EQ(got, (std::vector<T>{val<T>(prev(), 1), val<T>(prev(), 2), val<T>(prev(), 3)}));
}

TYPED_TEST(P2p, EmptyVector) {
  using T = TypeParam;
  kvl::Array1<T> none;
  none.allocate(0);
  kvl_sndv<T>(penv_world(), none, next());
  kvl::Array1<T> into;
  into.allocate(0);
  kvl_rcvv<T>(penv_world(), into, prev());
  // The next message of the type still matches in order.
  kvl_snds<T>(penv_world(), T(5), next());
  T got = T(0);
  kvl_rcvs<T>(penv_world(), got, prev());
  EXPECT_EQ(got, T(5));
}

TYPED_TEST(P2p, LeadingRowsIntoTheRowsOfALargerArray) {
  using T = TypeParam;
  const kvl::Array2<T> src = matrix<T>(5, 3, penv_rank());
  // Rows 1 and 2 of every column: 6 values, column after column, sent twice.
  kvl_sndm<T>(penv_world(), kvl::as_view(src), next(), 2);
  kvl_sndm<T>(penv_world(), kvl::as_view(src), next(), 2);

  kvl::Array2<T> dst;
  dst.allocate(4, 3);
  for (T& x : dst) x = T(-1);
  kvl_rcvm<T>(penv_world(), kvl::as_view(dst), prev(), 2);
  const kvl::Array2<T> from = matrix<T>(5, 3, prev());
  for (int64_t j = 1; j <= 3; ++j) {
    for (int64_t i = 1; i <= 4; ++i) EXPECT_EQ(dst(i, j), i <= 2 ? from(i, j) : T(-1)) << i << "," << j;
  }
  std::vector<T> flat(6, T(0));
  kvl_rcvv<T>(penv_world(), flat, prev());
  EXPECT_EQ(flat, (std::vector<T>{from(1, 1), from(2, 1), from(1, 2), from(2, 2), from(1, 3), from(2, 3)}));
}

TYPED_TEST(P2p, WholeArrayInColumnOrder) {
  using T = TypeParam;
  const kvl::Array2<T> src = matrix<T>(3, 2, penv_rank());
  kvl_sndm<T>(penv_world(), kvl::as_view(src), next());
  kvl::Array2<T> dst;
  dst.allocate(3, 2);
  kvl_rcvm<T>(penv_world(), kvl::as_view(dst), prev());
  const kvl::Array2<T> from = matrix<T>(3, 2, prev());
  EXPECT_TRUE(std::equal(dst.begin(), dst.end(), from.begin()));

  // Zero rows: an empty message, the array untouched.
  kvl_sndm<T>(penv_world(), kvl::as_view(src), next(), 0);
  kvl_rcvm<T>(penv_world(), kvl::as_view(dst), prev(), 0);
  EXPECT_TRUE(std::equal(dst.begin(), dst.end(), from.begin()));
}

TYPED_TEST(P2p, BlockOfAStridedViewIsReceivedInPlace) {
  using T = TypeParam;
  const kvl::Array2<T> src = matrix<T>(2, 2, penv_rank());
  kvl_sndm<T>(penv_world(), kvl::as_view(src), next());
  // A 2x2 block inside a 4x2 array: the rows below stay as they are.
  kvl::Array2<T> big;
  big.allocate(4, 2);
  for (T& x : big) x = T(-1);
  kvl_rcvm<T>(penv_world(), kvl::MatView<T>(big.data(), 2, 2, 4), prev());
  const kvl::Array2<T> from = matrix<T>(2, 2, prev());
  EXPECT_EQ(big(1, 1), from(1, 1));
  EXPECT_EQ(big(2, 2), from(2, 2));
  EXPECT_EQ(big(3, 1), T(-1));
  EXPECT_EQ(big(4, 2), T(-1));
}

TEST(P2pNames, LetteredFormsOnOwnedArrays) {
  kvl::Array2<double> a;
  a.allocate(5, 3);
  for (int64_t k = 0; k < 15; ++k) a[k] = double(k + 100 * penv_rank());
  kvl_dsndm(penv_world(), a, next(), 2);
  kvl::Array2<double> b;
  b.allocate(4, 3);
  for (double& x : b) x = -1;
  kvl_drcvm(penv_world(), b, prev(), 2);
  EXPECT_EQ(b(2, 3), double(11 + 100 * prev()));  // element (2,3) of the sender
  EXPECT_EQ(b(3, 3), -1.0);

  kvl::Array1<int32_t> v;
  v.allocate(2);
  v(1) = penv_rank();
  v(2) = -penv_rank();
  kvl_msndv(penv_world(), v, next());
  kvl::Array1<int32_t> w;
  w.allocate(2);
  kvl_mrcvv(penv_world(), w, prev());
  EXPECT_EQ(w(1), prev());
  EXPECT_EQ(w(2), -prev());
}

TEST(P2pQueue, TypedSendTakesOverTheArray) {
  kvl::Array1<double> buf;
  buf.allocate(4);
  for (int64_t k = 0; k < 4; ++k) buf[k] = k + 0.5;
  kvi_dsnd(penv_world(), kvl_double_tag, next(), buf, kvl_mesg_queue);
  EXPECT_FALSE(buf.allocated());
  std::vector<double> got(4);
  kvl_drcvv(penv_world(), got, prev());
  EXPECT_EQ(got, (std::vector<double>{0.5, 1.5, 2.5, 3.5}));

  // An empty array still makes a message of zero elements.
  kvl::Array1<int64_t> empty;
  empty.allocate(0);
  kvi_esnd(penv_world(), kvl_int8_tag, next(), empty, kvl_mesg_queue);
  EXPECT_FALSE(empty.allocated());
  std::vector<int64_t> none;
  kvl_ercvv(penv_world(), none, prev());
}

TEST(P2pQueue, ThousandQueuedMessagesInOrder) {
  constexpr int kMessages = 1000;
  for (int k = 0; k < kMessages; ++k) {
    const int64_t msg[3] = {penv_rank(), k, -k};
    kvl_esndv(penv_world(), msg, next());
  }
  bool in_order = true;
  for (int k = 0; k < kMessages; ++k) {
    int64_t got[3] = {-1, -1, -1};
    kvl_ercvv(penv_world(), got, prev());
    in_order = in_order && got[0] == prev() && got[1] == k && got[2] == -k;
  }
  EXPECT_TRUE(in_order);
  // Whatever is still queued is waited for by kvl_exit_mpik at the end of the program.
  int32_t info = 1;
  kvl_init_queue(kvl_mesg_queue, info);
  EXPECT_EQ(info, 0);
}

TEST(P2pQueue, CompletedSendsAreReaped) {
  for (int k = 0; k < 10; ++k) kvl_msnds(penv_world(), k, next());
  for (int k = 0; k < 10; ++k) {
    int32_t got = -1;
    kvl_mrcvs(penv_world(), got, prev());
    EXPECT_EQ(got, k);
  }
  kvl_close_context(kvl_mesg_queue, penv_world());
  EXPECT_EQ(kvl_mesg_queue.head, nullptr);
  EXPECT_EQ(kvl_mesg_queue.tail, nullptr);
}

}  // namespace

namespace {

// Messages of changing lengths, several in flight at once: every one carries its own values,
// whichever earlier buffer its copy was made in.
TEST(P2pQueue, ChangingLengthsCarryTheirOwnValues) {
  const int64_t lengths[] = {7, 5, 7, 4, 6, 0, 7, 300, 3, 256, 1};
  for (int round = 0; round < 3; ++round) {
    for (int64_t n : lengths) {
      std::vector<double> dat(n);
      for (int64_t k = 0; k < n; ++k) dat[k] = val<double>(penv_rank(), static_cast<int>(k), round);
      kvl_dsndv(penv_world(), dat, next());
    }
    for (int64_t n : lengths) {
      std::vector<double> got(n, -1.0), want(n);
      for (int64_t k = 0; k < n; ++k) want[k] = val<double>(prev(), static_cast<int>(k), round);
      kvl_drcvv(penv_world(), got, prev());
      EXPECT_EQ(got, want) << "round " << round << ", length " << n;
    }
  }
  EXPECT_LE(kvl_mesg_queue.pool.bytes, 2 * kvl_mesg_queue.peak_bytes);
}

// A send that does not complete stays at the head of the queue; the completed sends behind it
// are still released, so the queue stays short.
TEST(P2pQueue, ASendThatDoesNotCompleteDoesNotKeepTheOthers) {
  constexpr int kStuckTag = 4242;
  int32_t slot = 0, mark = 11;
  auto* stuck = new kvl_buffer_node;
  stuck->ctxt = penv_world();
  // A receive that nobody matches yet stands for a send still running.
  MPI_Irecv(&slot, 1, MPI_INT32_T, penv_rank(), kStuckTag, kvl_m_get_mpi_comm(penv_world()), &stuck->request);
  kvl_close_context(kvl_mesg_queue, penv_world());
  kvl_insert_node(kvl_mesg_queue, stuck);
  int64_t longest = 0;
  for (int k = 0; k < 500; ++k) {
    kvl_msnds(penv_world(), k, next());
    int32_t got = -1;
    kvl_mrcvs(penv_world(), got, prev());
    longest = std::max(longest, kvl_mesg_queue.length);
  }
  EXPECT_EQ(kvl_mesg_queue.head, stuck);
  EXPECT_LT(longest, 40);
  MPI_Send(&mark, 1, MPI_INT32_T, penv_rank(), kStuckTag, kvl_m_get_mpi_comm(penv_world()));
  kvl_close_context(kvl_mesg_queue, penv_world());
  EXPECT_EQ(slot, mark);
  EXPECT_EQ(kvl_mesg_queue.head, nullptr);
}

// Buffers of finished sends serve later sends of their type and length.
TEST(P2pQueue, FinishedSendsLendTheirBuffers) {
  kvl_buffer_queue q;
  const int64_t lengths[] = {8, 6, 100};
  const double* held[3] = {};
  for (int i = 0; i < 3; ++i) {
    kvl::Array1<double> buf;
    ASSERT_TRUE(kvi_take_buffer(q, buf, lengths[i]));
    held[i] = buf.data();
    kvi_dsnd(penv_world(), kvl_double_tag, penv_rank(), buf, q);
  }
  for (int64_t n : lengths) {
    std::vector<double> got(n);
    MPI_Recv(got.data(), static_cast<int>(n), MPI_DOUBLE, penv_rank(), kvl_double_tag,
             kvl_m_get_mpi_comm(penv_world()), MPI_STATUS_IGNORE);
  }
  for (int k = 0; k < 1000 && q.head; ++k) kvl_test_nodes(q);
  ASSERT_EQ(q.head, nullptr);
  EXPECT_LE(q.pool.bytes, 2 * q.peak_bytes);

  kvl::Array1<double> a, b, c, d;
  kvl::Array1<float> other;
  ASSERT_TRUE(kvi_take_buffer(q, other, 8));  // another type: a buffer of its own
  ASSERT_TRUE(kvi_take_buffer(q, a, 100));
  ASSERT_TRUE(kvi_take_buffer(q, b, 8));
  ASSERT_TRUE(kvi_take_buffer(q, c, 6));
  ASSERT_TRUE(kvi_take_buffer(q, d, 8));  // the pool has no other of this length
  EXPECT_EQ(a.data(), held[2]);
  EXPECT_EQ(b.data(), held[0]);
  EXPECT_EQ(c.data(), held[1]);
  EXPECT_TRUE(d.data() != held[0] && d.data() != held[1] && d.data() != held[2]);
  EXPECT_EQ((std::vector<int64_t>{a.size(), b.size(), c.size(), d.size(), other.size()}),
            (std::vector<int64_t>{100, 8, 6, 8, 8}));
  EXPECT_EQ(q.pool.bytes, 0);
}

}  // namespace

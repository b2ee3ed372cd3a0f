// Linking of the pending-send queue (no MPI traffic: the nodes hold no request).
#include <gtest/gtest.h>

#include <vector>

#include "korvel/base/modules/penv/kvl_msg_pool.hpp"
#include "korvel/base/modules/penv/kvl_msg_queue.hpp"

namespace {

struct Queue : ::testing::Test {
  kvl_buffer_queue q;
  kvl_buffer_node* add(int32_t label) {
    auto* n = new kvl_buffer_node;
    n->buffer_type = label;
    kvl_insert_node(q, n);
    return n;
  }
  // Labels from head to tail, checked against the walk from tail to head.
  std::vector<int32_t> labels() {
    std::vector<int32_t> fwd, back;
    for (kvl_buffer_node* n = q.head; n; n = n->next) fwd.push_back(n->buffer_type);
    for (kvl_buffer_node* n = q.tail; n; n = n->prev) back.insert(back.begin(), n->buffer_type);
    EXPECT_EQ(fwd, back);
    return fwd;
  }
  void TearDown() override {
    while (q.head) {
      kvl_buffer_node* n = q.head;
      kvl_delete_node(q, n);
    }
  }
};

TEST_F(Queue, DeletingKeepsTheOthersLinkedInOrder) {
  struct Case {
    int victim;
    std::vector<int32_t> left;
  };
  for (const Case& c : {Case{0, {2, 3}}, Case{1, {1, 3}}, Case{2, {1, 2}}}) {
    kvl_buffer_node* nodes[3] = {add(1), add(2), add(3)};
    kvl_delete_node(q, nodes[c.victim]);
    EXPECT_EQ(nodes[c.victim], nullptr);
    EXPECT_EQ(labels(), c.left);
    TearDown();
  }
}

TEST_F(Queue, DeletingTheOnlyNodeEmptiesTheQueue) {
  kvl_buffer_node* n = add(1);
  kvl_delete_node(q, n);
  EXPECT_EQ(q.head, nullptr);
  EXPECT_EQ(q.tail, nullptr);
  kvl_buffer_node* none = nullptr;
  kvl_delete_node(q, none);  // accepted, nothing happens
  EXPECT_EQ(q.head, nullptr);
}

TEST_F(Queue, InitQueueChecksConsistency) {
  int32_t info = 7;
  kvl_init_queue(q, info);
  EXPECT_EQ(info, 0);
  add(1);
  add(2);
  kvl_init_queue(q, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(labels(), (std::vector<int32_t>{1, 2}));

  kvl_buffer_queue broken;
  broken.head = q.head;
  ::testing::internal::CaptureStderr();
  kvl_init_queue(broken, info);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), " Wrong status on init \n");
  EXPECT_EQ(info, -1);
}

// Finished sends of one length come back for the process they were sent to, else in the
// order they finished; a longer buffer only when none of the length is left.
TEST(Pool, BuffersGoBackToTheirPartnerElseFirstFinishedFirst) {
  kvl_buffer_queue q;
  q.peak_bytes = int64_t{1} << 20;
  auto finished = [&q](int64_t n, int32_t dest) {
    auto* node = new kvl_buffer_node;
    node->buffer_type = kvl_double_type;
    node->dest = dest;
    EXPECT_TRUE(node->doublebuf.allocate(n));
    const double* held = node->doublebuf.data();
    kvi_stock_node(q, node);
    return held;
  };
  auto take = [&q](int64_t n, int32_t dest) {
    kvl::Array1<double> buf;
    EXPECT_TRUE(kvi_take_buffer(q, buf, n, dest));
    EXPECT_EQ(buf.size(), n);
    return buf.data();
  };
  const double* a = finished(100, 2);
  const double* b = finished(100, 0);
  const double* c = finished(100, 1);
  finished(120, 1);
  EXPECT_EQ(take(100, 1), c);  // the last of its class: the next one stocked goes behind b
  const double* d = finished(100, 3);
  EXPECT_EQ(take(100, 3), d);
  EXPECT_EQ(take(100, 7), a);
  EXPECT_EQ(take(100, 7), b);
  take(100, 1);  // none of the length left: the longer one, cut to the length
  EXPECT_EQ(q.pool.bytes, 0);
}

TEST(Tags, ValuesSwapTagsAndCodes) {
  EXPECT_EQ(kvl_int_tag, 543987);
  EXPECT_EQ(kvl_long_tag, 543997);
  EXPECT_EQ(kvl_int_swap_tag, 1087974);
  EXPECT_EQ(kvl_real_swap_tag, 1087975);
  EXPECT_EQ(kvl_long_swap_tag, 1087984);
  EXPECT_EQ(kvl_int_type, 987543);
  EXPECT_EQ(kvl_long_type, 987553);
}

}  // namespace

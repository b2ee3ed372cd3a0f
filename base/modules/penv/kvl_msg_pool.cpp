// The pool of copy buffers and bare nodes of a pending-send queue.
#include "korvel/base/modules/penv/kvl_msg_pool.hpp"

#include <bit>
#include <new>
#include <utility>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"

namespace {

// Bare nodes kept at most; stocked nodes looked at per size class when a buffer is taken.
constexpr int64_t kMaxBare = 64;
constexpr int kScan = 8;

// The buffer of a node that serves sends of T: its index in the pool, its label and its slot.
template <class T>
struct Slot;
#define KVL_POOL_SLOT(T, KIND, CODE, BUF)                            \
  template <>                                                        \
  struct Slot<T> {                                                   \
    static constexpr int kind = KIND;                                \
    static constexpr int32_t code = CODE;                            \
    static constexpr auto member = &kvl_buffer_node::BUF;            \
  };
KVL_POOL_SLOT(int32_t, 0, kvl_int_type, int4buf)
KVL_POOL_SLOT(float, 1, kvl_real_type, realbuf)
KVL_POOL_SLOT(double, 2, kvl_double_type, doublebuf)
KVL_POOL_SLOT(int64_t, 3, kvl_int8_type, int8buf)
#undef KVL_POOL_SLOT

// Element counts of one size class have the same bit width: 0, 1, 2-3, 4-7, ...
int size_class(int64_t n) { return std::bit_width(static_cast<uint64_t>(n)); }

template <class T>
int64_t bytes_of(const kvl::Array1<T>& a) {
  return a.size() * static_cast<int64_t>(sizeof(T));
}

void drop_buffers(kvl_buffer_node& n) {
  n.int8buf.deallocate();
  n.int2buf.deallocate();
  n.int4buf.deallocate();
  n.realbuf.deallocate();
  n.doublebuf.deallocate();
  n.complexbuf.deallocate();
  n.dcomplbuf.deallocate();
  n.logbuf.deallocate();
  n.charbuf.deallocate();
}

void push_bare(kvl_buffer_pool& pool, kvl_buffer_node* node) {
  if (pool.bare_count >= kMaxBare) {
    delete node;
    return;
  }
  node->next = pool.bare;
  pool.bare = node;
  ++pool.bare_count;
}

// Files `node` under its buffer's type and size class if it holds exactly one buffer of a
// pooled type and the pool has room for it.
template <class T>
bool stock_as(kvl_buffer_queue& q, kvl_buffer_node* node) {
  const kvl::Array1<T>& held = node->*Slot<T>::member;
  if (node->buffer_type != Slot<T>::code || !held.allocated()) return false;
  const int64_t footprint = kvi_node_footprint(*node);
  if (footprint != static_cast<int64_t>(sizeof(kvl_buffer_node)) + bytes_of(held)) return false;
  if (q.pool.bytes + footprint > 2 * q.peak_bytes) return false;
  // Appended: buffers go out again in the order their sends finished, which is the order
  // of the sends, so a repeated exchange finds each partner's buffer near the front.
  const int kind = Slot<T>::kind, c = size_class(held.size());
  node->prev = nullptr;
  node->next = nullptr;
  kvl_buffer_node*& last = q.pool.stocked_last[kind][c];
  (last ? last->next : q.pool.stocked[kind][c]) = node;
  last = node;
  q.pool.bytes += footprint;
  return true;
}

void free_list(kvl_buffer_node* n) {
  while (n) {
    kvl_buffer_node* next = n->next;
    delete n;
    n = next;
  }
}

void free_pool(kvl_buffer_pool& pool) {
  for (auto& kind : pool.stocked) {
    for (kvl_buffer_node*& head : kind) {
      free_list(head);
      head = nullptr;
    }
  }
  for (auto& kind : pool.stocked_last) {
    for (kvl_buffer_node*& last : kind) last = nullptr;
  }
  free_list(pool.bare);
  pool.bare = nullptr;
  pool.bare_count = 0;
  pool.bytes = 0;
}

}  // namespace

kvl_buffer_pool::~kvl_buffer_pool() { free_pool(*this); }

void kvi_release_pool(kvl_buffer_queue& mesg_queue) { free_pool(mesg_queue.pool); }

int64_t kvi_node_footprint(const kvl_buffer_node& n) {
  return static_cast<int64_t>(sizeof(kvl_buffer_node)) + bytes_of(n.int8buf) + bytes_of(n.int2buf) +
         bytes_of(n.int4buf) + bytes_of(n.realbuf) + bytes_of(n.doublebuf) + bytes_of(n.complexbuf) +
         bytes_of(n.dcomplbuf) + bytes_of(n.logbuf) + bytes_of(n.charbuf);
}

kvl_buffer_node* kvi_take_node(kvl_buffer_queue& mesg_queue) {
  kvl_buffer_pool& pool = mesg_queue.pool;
  if (kvl_buffer_node* node = pool.bare) {
    pool.bare = node->next;
    --pool.bare_count;
    node->next = nullptr;
    return node;
  }
  if (kvl::alloc_fault::take_failure()) return nullptr;
  return new (std::nothrow) kvl_buffer_node;
}

void kvi_stock_node(kvl_buffer_queue& q, kvl_buffer_node* node) {
  node->request = MPI_REQUEST_NULL;
  if (stock_as<int32_t>(q, node) || stock_as<float>(q, node) || stock_as<double>(q, node) ||
      stock_as<int64_t>(q, node)) {
    return;
  }
  drop_buffers(*node);
  push_bare(q.pool, node);
}

template <class T>
bool kvi_take_buffer(kvl_buffer_queue& q, kvl::Array1<T>& buffer, int64_t n, int32_t dest) {
  // Among the first few of its class: the same length last sent to dest, else the first of
  // the same length, else the first longer one.
  const int kind = Slot<T>::kind, c = size_class(n);
  kvl_buffer_node** pick = nullptr;
  kvl_buffer_node* before = nullptr;  // the node ahead of the pick
  bool same_length = false;
  int looked = 0;
  kvl_buffer_node* ahead = nullptr;
  for (kvl_buffer_node** link = &q.pool.stocked[kind][c]; *link && looked < kScan;
       ahead = *link, link = &(*link)->next, ++looked) {
    const int64_t size = ((*link)->*Slot<T>::member).size();
    if (size == n && (*link)->dest == dest) {
      pick = link, before = ahead;
      break;
    }
    if (size == n && !same_length) {
      pick = link, before = ahead, same_length = true;
    } else if (size > n && !pick) {
      pick = link, before = ahead;
    }
  }
  if (!pick) {
    if (kvl::alloc_fault::take_failure()) return false;
    return buffer.allocate(n);
  }
  kvl_buffer_node* node = *pick;
  if (q.pool.stocked_last[kind][c] == node) q.pool.stocked_last[kind][c] = before;
  *pick = node->next;
  q.pool.bytes -= kvi_node_footprint(*node);
  buffer = std::move(node->*Slot<T>::member);
  // Less than twice as long: shrunk in place, which never fails.
  if (buffer.size() != n) buffer.resize_storage({1}, {n});
  push_bare(q.pool, node);
  return true;
}

template bool kvi_take_buffer<int32_t>(kvl_buffer_queue&, kvl::Array1<int32_t>&, int64_t, int32_t);
template bool kvi_take_buffer<float>(kvl_buffer_queue&, kvl::Array1<float>&, int64_t, int32_t);
template bool kvi_take_buffer<double>(kvl_buffer_queue&, kvl::Array1<double>&, int64_t, int32_t);
template bool kvi_take_buffer<int64_t>(kvl_buffer_queue&, kvl::Array1<int64_t>&, int64_t, int32_t);

// The pending-send queue and the typed non-blocking sends.
#include "korvel/base/modules/penv/kvl_msg_queue.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/penv/kvl_coll_impl.hpp"
#include "korvel/base/modules/penv/kvl_msg_pool.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"

namespace {

// Takes `node` out of the links of the queue.
void unlink(kvl_buffer_queue& q, kvl_buffer_node* node) {
  kvl_buffer_node* p = node->prev;
  kvl_buffer_node* n = node->next;
  if (q.head == node) q.head = n;
  if (q.tail == node) q.tail = p;
  if (p) p->next = n;
  if (n) n->prev = p;
  node->prev = node->next = nullptr;
  --q.length;
  // The amount is worked out again from the buffers, so it matches what kvl_insert_node added only
  // while the node's buffers stay as they were when it was linked.
  q.bytes -= kvi_node_footprint(*node);
}

// Whether the send of `node` has completed (the MPI code is not examined).
bool completed(kvl_buffer_node& node) {
  bool flag = false;
  int32_t info = 0;
  kvl_test_buffer(node, flag, info);
  return flag;
}

// The same answer as `completed`, for the reaping of the sends and receives: a send that MPI
// already knows complete costs a look (MPI_Test would drive the progress engine every time),
// one it does not is asked with progress, as MPI_Test asks. A completed request is freed.
bool completed_now(kvl_buffer_node& node) {
  int done = 0;
  MPI_Request_get_status(node.request, &done, MPI_STATUS_IGNORE);
  // MPI_Request_get_status leaves the request allocated. The wait returns at once for a finished
  // send and frees it; without it the handle would be lost when kvi_stock_node overwrites the
  // request.
  if (done) MPI_Wait(&node.request, MPI_STATUS_IGNORE);
  return done != 0;
}

// A completed node leaves the queue; its buffer stays in the pool for later sends.
void retire(kvl_buffer_queue& q, kvl_buffer_node* node) {
  // Unlinking comes first: it needs the queue's links and the buffer sizes, and kvi_stock_node
  // rewrites the links and may drop the buffers.
  unlink(q, node);
  kvi_stock_node(q, node);
}

}  // namespace

// The node must already hold its buffer, because its footprint is added to the queue's byte count
// here.
void kvl_insert_node(kvl_buffer_queue& mesg_queue, kvl_buffer_node* node) {
  node->prev = nullptr;
  node->next = nullptr;
  if (mesg_queue.head || mesg_queue.tail) {
    mesg_queue.tail->next = node;
    node->prev = mesg_queue.tail;
    mesg_queue.tail = node;
  } else {
    mesg_queue.head = node;
    mesg_queue.tail = node;
  }
  ++mesg_queue.length;
  mesg_queue.bytes += kvi_node_footprint(*node);
  // The peak bounds the pool: stock_as refuses a node that would take the pool past twice this
  // value, so a peak of 1000 bytes lets it keep up to 2000.
  if (mesg_queue.bytes > mesg_queue.peak_bytes) mesg_queue.peak_bytes = mesg_queue.bytes;
}

// Unlike retire, this frees the buffer instead of pooling it. The send must have completed, since
// MPI may read the buffer until then.
void kvl_delete_node(kvl_buffer_queue& mesg_queue, kvl_buffer_node*& node) {
  if (!node) return;
  unlink(mesg_queue, node);
  delete node;
  node = nullptr;
}

void kvl_test_buffer(kvl_buffer_node& node, bool& flag, int32_t& info) {
  int done = 0;
  // On completion MPI_Test frees the request and sets it to MPI_REQUEST_NULL; testing a null
  // request reports done.
  info = MPI_Test(&node.request, &done, MPI_STATUS_IGNORE);
  flag = done != 0;
}

void kvl_wait_buffer(kvl_buffer_node& node, int32_t& info) { info = MPI_Wait(&node.request, MPI_STATUS_IGNORE); }

void kvl_test_nodes(kvl_buffer_queue& mesg_queue) {
  kvl_buffer_node* node = mesg_queue.head;
  while (node) {
    // Read before retiring, which relinks the node into the pool or deletes it.
    kvl_buffer_node* next = node->next;
    if (completed(*node)) retire(mesg_queue, node);
    node = next;
  }
  mesg_queue.walked = mesg_queue.length;
}

void kvi_reap_nodes(kvl_buffer_queue& mesg_queue) {
  while (mesg_queue.head && completed_now(*mesg_queue.head)) retire(mesg_queue, mesg_queue.head);
  // Lowering the mark lets the next walk follow a shrunken queue: with a mark of 40 and 10 nodes
  // left, the walk comes at 20 nodes instead of 80.
  if (mesg_queue.length < mesg_queue.walked) mesg_queue.walked = mesg_queue.length;
  // Sends that run long at the head leave completed ones behind them.
  constexpr int64_t kFirstWalk = 16;
  // If a walk leaves 3 nodes, the next one waits for 16; if it leaves 20, for 40.
  if (mesg_queue.length >= std::max(kFirstWalk, 2 * mesg_queue.walked)) kvl_test_nodes(mesg_queue);
}

namespace {

// Waits for and releases every selected node; the others keep their order.
template <class Pred>
void close_nodes(kvl_buffer_queue& mesg_queue, Pred selected) {
  kvl_buffer_node* node = mesg_queue.head;
  while (node) {
    kvl_buffer_node* next = node->next;
    if (selected(*node)) {
      int32_t info = 0;
      // Blocks until this send is done, in queue order; only then may the buffer be deleted.
      kvl_wait_buffer(*node, info);
      kvl_delete_node(mesg_queue, node);
    }
    node = next;
  }
}

void write_message(std::string_view text) { kvl::io::write_line(kvl_err_unit, (kvl::fmt::FreeLine() << text).str()); }

}  // namespace

void kvi_comm_memory_error(const kvl_ctxt_type& ctxt) {
  write_message("Fatal memory error inside communication subsystem");
  kvl_abort_mpik(ctxt);
  std::abort();  // not reached: kvl_abort_mpik ends the process
}

namespace {

// `slot` selects the node's array for T and `code` labels it; the two must agree with the pool's
// Slot table for the buffer to be reused.
template <class T>
void typed_send(const kvl_ctxt_type& ctxt, int32_t tag, int32_t dest, kvl::Array1<T>& buffer,
                kvl_buffer_queue& mesg_queue, kvl::Array1<T> kvl_buffer_node::*slot, int32_t code,
                MPI_Datatype type) {
  // Taken before the move below, which leaves `buffer` absent.
  const int count = kvl::penv::checked_count(ctxt, buffer.size());
  kvl_buffer_node* node = kvi_take_node(mesg_queue);
  if (!node) kvi_comm_memory_error(ctxt);
  node->ctxt = ctxt;
  const MPI_Comm comm = kvl_m_get_mpi_comm(ctxt);
  node->buffer_type = code;
  node->dest = dest;
  kvl::Array1<T>& held = node->*slot;
  // The storage moves into the node before the send starts, so that what MPI reads lives as long
  // as the node.
  held = std::move(buffer);
  MPI_Isend(held.data(), count, type, dest, tag, comm, &node->request);
  // Linked only after MPI_Isend has set the request; with a null request the node would pass for
  // completed.
  kvl_insert_node(mesg_queue, node);
  // This may already retire the new node, so it must not be touched afterwards.
  kvi_reap_nodes(mesg_queue);
}

}  // namespace

void kvl_close_all_context(kvl_buffer_queue& mesg_queue) {
  close_nodes(mesg_queue, [](const kvl_buffer_node&) { return true; });
}

void kvl_close_context(kvl_buffer_queue& mesg_queue, const kvl_ctxt_type& ctxt) {
  // Sends of other contexts stay queued, even completed ones.
  close_nodes(mesg_queue, [&ctxt](const kvl_buffer_node& n) { return kvl_cmp_ctxt(n.ctxt, ctxt); });
}

// Nothing is reset: this only checks that head and tail are both null or both set, and pending
// sends remain queued.
void kvl_init_queue(const kvl_buffer_queue& mesg_queue, int32_t& info) {
  info = 0;
  if ((mesg_queue.head == nullptr) != (mesg_queue.tail == nullptr)) {
    info = -1;
    write_message("Wrong status on init ");
  }
}

// The element type is that of kvi_msnd, but the separate slot and code keep these buffers out of
// the pool; they are freed on completion.
void kvi_logsnd(const kvl_ctxt_type& ctxt, int32_t tag, int32_t dest, kvl::Array1<kvl_logical>& buffer,
                kvl_buffer_queue& q) {
  // Logical values travel as 4-byte integers.
  typed_send(ctxt, tag, dest, buffer, q, &kvl_buffer_node::logbuf, kvl_logical_type, MPI_INT32_T);
}
void kvi_msnd(const kvl_ctxt_type& ctxt, int32_t tag, int32_t dest, kvl::Array1<int32_t>& buffer,
              kvl_buffer_queue& q) {
  // The pool files int32_t buffers under kvl_int_type, not kvl_int4_type; with another code the
  // buffer would be freed instead of stocked.
  typed_send(ctxt, tag, dest, buffer, q, &kvl_buffer_node::int4buf, kvl_int_type, kvl_mpi_mpk_);
}
void kvi_i2snd(const kvl_ctxt_type& ctxt, int32_t tag, int32_t dest, kvl::Array1<int16_t>& buffer,
               kvl_buffer_queue& q) {
  // The pool has no slot for this type, so on completion the buffer is freed and at most the bare
  // node is kept.
  typed_send(ctxt, tag, dest, buffer, q, &kvl_buffer_node::int2buf, kvl_int2_type, kvl_mpi_i2pk_);
}
void kvi_esnd(const kvl_ctxt_type& ctxt, int32_t tag, int32_t dest, kvl::Array1<int64_t>& buffer,
              kvl_buffer_queue& q) {
  typed_send(ctxt, tag, dest, buffer, q, &kvl_buffer_node::int8buf, kvl_int8_type, kvl_mpi_epk_);
}
void kvi_zsnd(const kvl_ctxt_type& ctxt, int32_t tag, int32_t dest, kvl::Array1<std::complex<double>>& buffer,
              kvl_buffer_queue& q) {
  typed_send(ctxt, tag, dest, buffer, q, &kvl_buffer_node::dcomplbuf, kvl_dcomplex_type, kvl_mpi_c_dpk_);
}
void kvi_csnd(const kvl_ctxt_type& ctxt, int32_t tag, int32_t dest, kvl::Array1<std::complex<float>>& buffer,
              kvl_buffer_queue& q) {
  typed_send(ctxt, tag, dest, buffer, q, &kvl_buffer_node::complexbuf, kvl_complex_type, kvl_mpi_c_spk_);
}
void kvi_dsnd(const kvl_ctxt_type& ctxt, int32_t tag, int32_t dest, kvl::Array1<double>& buffer,
              kvl_buffer_queue& q) {
  typed_send(ctxt, tag, dest, buffer, q, &kvl_buffer_node::doublebuf, kvl_double_type, kvl_mpi_r_dpk_);
}
void kvi_ssnd(const kvl_ctxt_type& ctxt, int32_t tag, int32_t dest, kvl::Array1<float>& buffer,
              kvl_buffer_queue& q) {
  typed_send(ctxt, tag, dest, buffer, q, &kvl_buffer_node::realbuf, kvl_real_type, kvl_mpi_r_spk_);
}
void kvi_hsnd(const kvl_ctxt_type& ctxt, int32_t tag, int32_t dest, kvl::Array1<char>& buffer,
              kvl_buffer_queue& q) {
  // MPI_CHAR is built into MPI, so this send does not depend on the handles set at start-up.
  typed_send(ctxt, tag, dest, buffer, q, &kvl_buffer_node::charbuf, kvl_char_type, MPI_CHAR);
}

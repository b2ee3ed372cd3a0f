// The pending-send queue: every point-to-point send of the library is non-blocking, and
// its node owns the sent buffer until MPI reports the send complete. Also the message
// tags, swap tags and buffer-type codes.
#pragma once

#include <mpi.h>

#include <complex>
#include <cstdint>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/kvl_const.hpp"

inline constexpr int32_t kvl_int_tag = 543987;
inline constexpr int32_t kvl_real_tag = 543988;
inline constexpr int32_t kvl_double_tag = 543989;
inline constexpr int32_t kvl_complex_tag = 543990;
inline constexpr int32_t kvl_dcomplex_tag = 543991;
inline constexpr int32_t kvl_logical_tag = 543992;
inline constexpr int32_t kvl_char_tag = 543993;
inline constexpr int32_t kvl_int8_tag = 543994;
inline constexpr int32_t kvl_int2_tag = 543995;
inline constexpr int32_t kvl_int4_tag = 543996;
inline constexpr int32_t kvl_long_tag = 543997;

// Swap tags run from 1087974 upwards in the same order.
inline constexpr int32_t kvl_int_swap_tag = 1087974;
inline constexpr int32_t kvl_real_swap_tag = 1087975;
inline constexpr int32_t kvl_double_swap_tag = 1087976;
inline constexpr int32_t kvl_complex_swap_tag = 1087977;
inline constexpr int32_t kvl_dcomplex_swap_tag = 1087978;
inline constexpr int32_t kvl_logical_swap_tag = 1087979;
inline constexpr int32_t kvl_char_swap_tag = 1087980;
inline constexpr int32_t kvl_int8_swap_tag = 1087981;
inline constexpr int32_t kvl_int2_swap_tag = 1087982;
inline constexpr int32_t kvl_int4_swap_tag = 1087983;
inline constexpr int32_t kvl_long_swap_tag = 1087984;

inline constexpr int32_t kvl_int_type = 987543;
inline constexpr int32_t kvl_real_type = 987544;
inline constexpr int32_t kvl_double_type = 987545;
inline constexpr int32_t kvl_complex_type = 987546;
inline constexpr int32_t kvl_dcomplex_type = 987547;
inline constexpr int32_t kvl_logical_type = 987548;
inline constexpr int32_t kvl_char_type = 987549;
inline constexpr int32_t kvl_int8_type = 987550;
inline constexpr int32_t kvl_int2_type = 987551;
inline constexpr int32_t kvl_int4_type = 987552;
inline constexpr int32_t kvl_long_type = 987553;

// Logical values travel as 4-byte integers.
using kvl_logical = int32_t;

// One pending send. Exactly the buffer named by buffer_type holds data. Nodes are not
// copied: MPI may be reading the buffer.
struct kvl_buffer_node {
  MPI_Request request = MPI_REQUEST_NULL;
  kvl_ctxt_type ctxt;
  int32_t buffer_type = 0;
  kvl::Array1<int64_t> int8buf;
  kvl::Array1<int16_t> int2buf;
  kvl::Array1<int32_t> int4buf;
  kvl::Array1<float> realbuf;
  kvl::Array1<double> doublebuf;
  kvl::Array1<std::complex<float>> complexbuf;
  kvl::Array1<std::complex<double>> dcomplbuf;
  kvl::Array1<kvl_logical> logbuf;
  kvl::Array1<char> charbuf;
  kvl_buffer_node* prev = nullptr;
  kvl_buffer_node* next = nullptr;
  // The process the buffer was last sent to: the pool serves a later send to the same process
  // with the same buffer, so that its pages are read by one partner only.
  int32_t dest = -1;

  kvl_buffer_node() = default;
  kvl_buffer_node(const kvl_buffer_node&) = delete;
  kvl_buffer_node& operator=(const kvl_buffer_node&) = delete;
};

// Copy buffers of finished sends, kept for later sends of the same element type (the four
// types of the public sends), and nodes without a buffer. Stocked nodes are sorted by size
// class (bit width of the element count) and linked through `next`, first finished first.
// The pool holds at most twice the buffer bytes that its queue has held at once;
// kvl_exit_mpik with `close` releases it, and so does its queue's destructor.
struct kvl_buffer_pool {
  static constexpr int kinds = 4;
  static constexpr int classes = 65;
  kvl_buffer_node* stocked[kinds][classes] = {};
  kvl_buffer_node* stocked_last[kinds][classes] = {};
  kvl_buffer_node* bare = nullptr;
  int64_t bare_count = 0;
  int64_t bytes = 0;

  kvl_buffer_pool() = default;
  kvl_buffer_pool(const kvl_buffer_pool&) = delete;
  kvl_buffer_pool& operator=(const kvl_buffer_pool&) = delete;
  ~kvl_buffer_pool();
};

// Doubly linked list of nodes in sending order; the queue owns its nodes and its pool.
struct kvl_buffer_queue {
  kvl_buffer_node* head = nullptr;
  kvl_buffer_node* tail = nullptr;
  int64_t length = 0;      // nodes linked
  int64_t bytes = 0;       // bytes of their buffers
  int64_t peak_bytes = 0;  // the most bytes linked at once
  int64_t walked = 0;      // length after the last walk of the whole queue
  kvl_buffer_pool pool;
};

// The process-wide queue used by every send, receive and exit of the library.
inline kvl_buffer_queue kvl_mesg_queue;

void kvl_insert_node(kvl_buffer_queue& mesg_queue, kvl_buffer_node* node);
// Unlinks and releases `node` (a null node is accepted); `node` is null afterwards.
void kvl_delete_node(kvl_buffer_queue& mesg_queue, kvl_buffer_node*& node);
// Releases every node whose send has completed (their buffers go to the pool); never blocks.
void kvl_test_nodes(kvl_buffer_queue& mesg_queue);
// What the sends and receives run instead: releases the completed nodes at the head, up to the
// first send still running, and walks the whole queue only once it has doubled in length
// since the last walk, so that a send that never completes costs O(1) per operation.
void kvi_reap_nodes(kvl_buffer_queue& mesg_queue);
void kvl_close_all_context(kvl_buffer_queue& mesg_queue);
void kvl_close_context(kvl_buffer_queue& mesg_queue, const kvl_ctxt_type& ctxt);
void kvl_test_buffer(kvl_buffer_node& node, bool& flag, int32_t& info);
void kvl_wait_buffer(kvl_buffer_node& node, int32_t& info);
void kvl_init_queue(const kvl_buffer_queue& mesg_queue, int32_t& info);

// Writes "Fatal memory error inside communication subsystem" on the error unit and ends the
// job: a buffer of the communication subsystem could not be had, and a lone return would leave
// the partner waiting (or matching the next message of the type).
[[noreturn]] void kvi_comm_memory_error(const kvl_ctxt_type& ctxt);

// A buffer of `n` elements for a send's copy to process `dest` (bounds 1..n, contents unset),
// from the pool of `mesg_queue` or newly allocated; false when it cannot be had. Among the
// pooled buffers of that length, one last sent to `dest` comes first. T is int32_t, float,
// double or int64_t.
template <class T>
bool kvi_take_buffer(kvl_buffer_queue& mesg_queue, kvl::Array1<T>& buffer, int64_t n, int32_t dest = -1);
// Frees what the pool of `mesg_queue` holds.
void kvi_release_pool(kvl_buffer_queue& mesg_queue);

// Typed sends: the node takes over `buffer` (left absent), starts MPI_Isend of all its
// elements to `dest` with `tag`, joins the queue, and the queue is reaped. More than 2^31-1
// elements, or no node to be had, end the job with a message.
void kvi_logsnd(const kvl_ctxt_type& ctxt, int32_t tag, int32_t dest, kvl::Array1<kvl_logical>& buffer,
                kvl_buffer_queue& mesg_queue);
void kvi_msnd(const kvl_ctxt_type& ctxt, int32_t tag, int32_t dest, kvl::Array1<int32_t>& buffer,
              kvl_buffer_queue& mesg_queue);
void kvi_i2snd(const kvl_ctxt_type& ctxt, int32_t tag, int32_t dest, kvl::Array1<int16_t>& buffer,
               kvl_buffer_queue& mesg_queue);
void kvi_esnd(const kvl_ctxt_type& ctxt, int32_t tag, int32_t dest, kvl::Array1<int64_t>& buffer,
              kvl_buffer_queue& mesg_queue);
void kvi_zsnd(const kvl_ctxt_type& ctxt, int32_t tag, int32_t dest, kvl::Array1<std::complex<double>>& buffer,
              kvl_buffer_queue& mesg_queue);
void kvi_csnd(const kvl_ctxt_type& ctxt, int32_t tag, int32_t dest, kvl::Array1<std::complex<float>>& buffer,
              kvl_buffer_queue& mesg_queue);
void kvi_dsnd(const kvl_ctxt_type& ctxt, int32_t tag, int32_t dest, kvl::Array1<double>& buffer,
              kvl_buffer_queue& mesg_queue);
void kvi_ssnd(const kvl_ctxt_type& ctxt, int32_t tag, int32_t dest, kvl::Array1<float>& buffer,
              kvl_buffer_queue& mesg_queue);
void kvi_hsnd(const kvl_ctxt_type& ctxt, int32_t tag, int32_t dest, kvl::Array1<char>& buffer,
              kvl_buffer_queue& mesg_queue);

// All-to-all-v exchanges, plain and triad.
#include "korvel/base/modules/penv/kvl_a2av.hpp"

#include <mpi.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/penv/kvl_mpi_types.hpp"
#include "korvel/base/modules/penv/kvl_msg_queue.hpp"
#include "korvel/base/modules/penv/kvl_p2p.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"

namespace {

// The values of the triad exchange travel with their type's datatype and tag; the index
// arrays use the datatype of their own width and kvl_int_swap_tag.
using kvl::penv::mpi_type;
using kvl::penv::value_tag;

// The counts and offsets of one side of an exchange, one entry per process.
struct Blocks {
  // Elements per block. An entry of 0 or less marks an empty block, whose offset is then never
  // looked at.
  std::span<const int32_t> count;
  std::span<const int32_t> offset;
};

// Compares in 64 bits, so a negative np (a process outside the context) makes nothing too short.
// Longer arrays pass and their extra entries are ignored.
bool too_short(int32_t np, const Blocks& snd, const Blocks& rcv) {
  for (const auto* t : {&snd.count, &snd.offset, &rcv.count, &rcv.offset}) {
    if (static_cast<int64_t>(t->size()) < np) return true;
  }
  return false;
}

// Every block with a positive count must lie inside arrays of `len` elements; the first
// that does not is reported and the job is aborted (the partners are already exchanging).
void check_inside(const kvl_ctxt_type& ctxt, std::string_view routine, std::string_view side, const Blocks& b,
                  int32_t np, int64_t len, std::string_view arrays) {
  for (int32_t p = 0; p < np; ++p) {
    // Widened before the sum: offset 2147483647 with count 10 gives 2147483657 here, where 32-bit
    // arithmetic would overflow and could let the block through.
    const int64_t n = b.count[p], o = b.offset[p];
    // The end may touch the array's end. With len 10, offset 6 and count 4 pass (10 <= 10), while
    // offset 7 and count 4 are reported.
    if (n <= 0 || (o >= 0 && o + n <= len)) continue;
    kvl::fmt::FreeLine line;
    line << "Error in " + std::string(routine) + ":" << side << "block for process" << p << "offset" << o
         << "count" << n << "outside" << arrays << "of size" << len;
    kvl::io::write_line(kvl_err_unit, line.str());
    kvl_abort_mpik(ctxt, -1);
  }
}

// The three arrays of a triad share one set of counts and offsets, so a block has to fit the
// shortest of them: sizes 10, 8 and 10 give 8.
int64_t shortest(std::initializer_list<std::size_t> sizes) { return static_cast<int64_t>(std::min(sizes)); }

}  // namespace

// Sends every block before receiving any, which works only because kvl_sndv queues its message
// instead of waiting for the partner. A process's block to itself takes the same way as the
// others. The count sent to a partner must match the count that partner expects, since nothing
// here compares the two sides.
template <class T>
void kvl_simple_a2av(std::span<const T> valsnd, std::span<const int32_t> sdsz, std::span<const int32_t> bsdindx,
                     std::span<T> valrcv, std::span<const int32_t> rvsz, std::span<const int32_t> brvindx,
                     const kvl_ctxt_type& ctxt, int32_t& info) {
  int32_t iam = -1, np = -1;
  kvl_info_mpik(ctxt, iam, np);
  const Blocks snd{sdsz, bsdindx}, rcv{rvsz, brvindx};
  // Comes before check_inside, which reads np entries of all four arrays without a test of its
  // own.
  if (too_short(np, snd, rcv)) {
    info = kvl_err_internal_error_;
    return;
  }
  const kvl::lettered_name<T> routine("kvl_?_simple_a2av");
  // Both sides are checked before the first send, so that a bad receive block stops the job before
  // any data moves, and because subspan does not check its range.
  check_inside(ctxt, routine, "send", snd, np, static_cast<int64_t>(valsnd.size()), "valsnd");
  check_inside(ctxt, routine, "receive", rcv, np, static_cast<int64_t>(valrcv.size()), "valrcv");

  for (int32_t p = 0; p < np; ++p) {
    if (sdsz[p] > 0) kvl_sndv<T>(ctxt, valsnd.subspan(bsdindx[p], sdsz[p]), p);
  }
  for (int32_t p = 0; p < np; ++p) {
    if (rvsz[p] > 0) kvl_rcvv<T>(ctxt, valrcv.subspan(brvindx[p], rvsz[p]), p);
  }
}

// Calls MPI directly on the caller's arrays: post the receives, send, then wait. For each partner
// both sides keep the order values, row indices, column indices. A positive rvsz[p] needs a
// matching send on process p, otherwise the final wait does not return.
template <class T, class I>
void kvl_simple_triad_a2av(std::span<const T> valsnd, std::span<const I> iasnd, std::span<const I> jasnd,
                           std::span<const int32_t> sdsz, std::span<const int32_t> bsdindx, std::span<T> valrcv,
                           std::span<I> iarcv, std::span<I> jarcv, std::span<const int32_t> rvsz,
                           std::span<const int32_t> brvindx, const kvl_ctxt_type& ctxt, int32_t& info) {
  int32_t iam = -1, np = -1;
  kvl_info_mpik(ctxt, iam, np);
  const MPI_Comm icomm = kvl_m_get_mpi_comm(ctxt);
  const Blocks snd{sdsz, bsdindx}, rcv{rvsz, brvindx};
  if (too_short(np, snd, rcv)) {
    info = kvl_err_internal_error_;
    return;
  }
  // Not a member of the context: nothing to exchange.
  if (np <= 0) return;
  // The name carries two letters, one for the value type and one for the index type. The pattern
  // covers only the first, so the second is appended. It is used in the messages of check_inside
  // only.
  const std::string routine = std::string(kvl::lettered_name<T>("kvl_?_")) + kvl::type_traits<I>::letter +
                              "_simple_triad_a2av";
  check_inside(ctxt, routine, "send", snd, np, shortest({valsnd.size(), iasnd.size(), jasnd.size()}),
               "valsnd/iasnd/jasnd");
  check_inside(ctxt, routine, "receive", rcv, np, shortest({valrcv.size(), iarcv.size(), jarcv.size()}),
               "valrcv/iarcv/jarcv");

  // MPI ranks of the partners, filled on first use and indexed from 0 like p.
  kvl::Array1<int32_t> prcid;
  // One row per partner and one column per array (1 values, 2 row indices, 3 column indices). Its
  // indices start at 1, hence the p + 1 below.
  kvl::Array2<MPI_Request> rvhd;
  if (!prcid.allocate(np) || !rvhd.allocate(np, 3)) kvi_comm_memory_error(ctxt);
  // -1 means that the rank has not been looked up yet; the send loop tests for it.
  std::fill(prcid.begin(), prcid.end(), -1);
  std::fill(rvhd.begin(), rvhd.end(), MPI_REQUEST_NULL);

  const MPI_Datatype vtype = mpi_type<T>(), itype = mpi_type<I>();
  constexpr int32_t vtag = value_tag<T>();
  // All receives are posted before the first send, so the blocking sends cannot deadlock.
  // The row indices are received and sent before the column indices: both carry the same
  // tag, and MPI keeps their order.
  for (int32_t p = 0; p < np; ++p) {
    const int n = rvsz[p];
    if (n <= 0) continue;
    // Processes are numbered within the context, while MPI needs the rank in icomm.
    prcid[p] = kvl_m_get_mpi_rank(ctxt, p);
    const int64_t o = brvindx[p];
    // From here until the waits below, the receive blocks and rvhd belong to MPI and must not be
    // moved or read.
    MPI_Irecv(valrcv.data() + o, n, vtype, prcid[p], vtag, icomm, &rvhd(p + 1, 1));
    MPI_Irecv(iarcv.data() + o, n, itype, prcid[p], kvl_int_swap_tag, icomm, &rvhd(p + 1, 2));
    MPI_Irecv(jarcv.data() + o, n, itype, prcid[p], kvl_int_swap_tag, icomm, &rvhd(p + 1, 3));
  }
  for (int32_t p = 0; p < np; ++p) {
    const int n = sdsz[p];
    if (n <= 0) continue;
    // Still -1 when this partner sends nothing here and the receive loop skipped it.
    if (prcid[p] < 0) prcid[p] = kvl_m_get_mpi_rank(ctxt, p);
    const int64_t o = bsdindx[p];
    // A blocking send returns once its buffer may be reused, so the sends leave no requests to
    // wait for.
    MPI_Send(valsnd.data() + o, n, vtype, prcid[p], vtag, icomm);
    MPI_Send(iasnd.data() + o, n, itype, prcid[p], kvl_int_swap_tag, icomm);
    MPI_Send(jasnd.data() + o, n, itype, prcid[p], kvl_int_swap_tag, icomm);
  }
  for (int32_t p = 0; p < np; ++p) {
    // The same test as when posting, so exactly the rows of rvhd that hold requests are waited
    // for.
    if (rvsz[p] <= 0) continue;
    for (int k = 1; k <= 3; ++k) MPI_Wait(&rvhd(p + 1, k), MPI_STATUS_IGNORE);
  }
}

// The template bodies are visible in this source only, so each pair of types that callers link
// against has to be instantiated here.
#define KVL_A2AV_TRIAD_INSTANTIATE(T, I)                                                                        \
  template void kvl_simple_triad_a2av<T, I>(std::span<const T>, std::span<const I>, std::span<const I>,        \
                                            std::span<const int32_t>, std::span<const int32_t>, std::span<T>,  \
                                            std::span<I>, std::span<I>, std::span<const int32_t>,              \
                                            std::span<const int32_t>, const kvl_ctxt_type&, int32_t&);
// One value type yields three functions: the plain exchange and the triad with 64-bit and with
// 32-bit indices.
#define KVL_A2AV_INSTANTIATE(T)                                                                                 \
  template void kvl_simple_a2av<T>(std::span<const T>, std::span<const int32_t>, std::span<const int32_t>,     \
                                   std::span<T>, std::span<const int32_t>, std::span<const int32_t>,           \
                                   const kvl_ctxt_type&, int32_t&);                                            \
  KVL_A2AV_TRIAD_INSTANTIATE(T, int64_t)                                                                        \
  KVL_A2AV_TRIAD_INSTANTIATE(T, int32_t)
// These four types have to cover the lettered names of the header; a new letter there needs its
// line here.
KVL_A2AV_INSTANTIATE(int32_t)
KVL_A2AV_INSTANTIATE(float)
KVL_A2AV_INSTANTIATE(double)
KVL_A2AV_INSTANTIATE(int64_t)

// Typed point-to-point sends and receives.
#include "korvel/base/modules/penv/kvl_p2p.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/penv/kvl_coll_impl.hpp"
#include "korvel/base/modules/penv/kvl_mpi_types.hpp"
#include "korvel/base/modules/penv/kvl_msg_queue.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"

namespace {

using kvl::penv::abort_on_size;
using kvl::penv::checked_count;
using kvl::penv::mpi_type;
using kvl::penv::value_tag;

// The typed send of the queue for each element type.
template <class T>
constexpr auto typed_send = nullptr;
template <>
constexpr auto typed_send<int32_t> = &kvi_msnd;
template <>
constexpr auto typed_send<float> = &kvi_ssnd;
template <>
constexpr auto typed_send<double> = &kvi_dsnd;
template <>
constexpr auto typed_send<int64_t> = &kvi_esnd;

// A buffer for the copy of `n` elements that a send to `dst` hands to the queue; the job ends
// when none can be had (the partner would wait for the message).
template <class T>
kvl::Array1<T> copy_buffer(const kvl_ctxt_type& ctxt, int64_t n, int32_t dst) {
  kvl::Array1<T> copy;
  if (!kvi_take_buffer(kvl_mesg_queue, copy, n, dst)) kvi_comm_memory_error(ctxt);
  return copy;
}

template <class T>
void send_copy(const kvl_ctxt_type& ctxt, kvl::Array1<T>& copy, int32_t dst) {
  typed_send<T>(ctxt, value_tag<T>(), dst, copy, kvl_mesg_queue);
}

// The row count of a rank-2 message; a count outside 0..rows ends the job.
int64_t row_count(const kvl_ctxt_type& ctxt, std::string_view routine, int64_t rows, std::optional<int32_t> m) {
  if (!m) return rows;
  if (*m < 0 || *m > rows) {
    kvl::fmt::FreeLine line;
    line << "Error in " + std::string(routine) + ": row count" << *m << "outside 0 .." << rows;
    kvl::io::write_line(kvl_err_unit, line.str());
    kvl_abort_mpik(ctxt, -1);
  }
  return *m;
}

}  // namespace

// Every element count is checked before the first MPI call or memory access: MPI takes counts
// of 4 bytes, and a longer message would be cut short.
template <class T>
void kvl_snds(const kvl_ctxt_type& ctxt, const T& dat, int32_t dst) {
  kvl::Array1<T> copy = copy_buffer<T>(ctxt, 1, dst);
  copy[0] = dat;
  send_copy(ctxt, copy, dst);
}

template <class T>
void kvl_sndv(const kvl_ctxt_type& ctxt, std::span<const T> dat, int32_t dst) {
  checked_count(ctxt, static_cast<int64_t>(dat.size()));
  kvl::Array1<T> copy = copy_buffer<T>(ctxt, static_cast<int64_t>(dat.size()), dst);
  std::copy(dat.begin(), dat.end(), copy.begin());
  send_copy(ctxt, copy, dst);
}

template <class T>
void kvl_sndm(const kvl_ctxt_type& ctxt, kvl::MatView<const T> dat, int32_t dst, std::optional<int32_t> m) {
  const int64_t r = row_count(ctxt, kvl::lettered_name<T>("kvl_?sndm"), dat.rows, m);
  checked_count(ctxt, r * dat.cols);
  kvl::Array1<T> copy = copy_buffer<T>(ctxt, r * dat.cols, dst);
  for (int64_t j = 0; j < dat.cols; ++j) std::copy_n(dat.col(j), r, copy.data() + j * r);
  send_copy(ctxt, copy, dst);
}

template <class T>
void kvl_rcvs(const kvl_ctxt_type& ctxt, T& dat, int32_t src) {
  MPI_Recv(&dat, 1, mpi_type<T>(), src, value_tag<T>(), kvl_m_get_mpi_comm(ctxt), MPI_STATUS_IGNORE);
  kvi_reap_nodes(kvl_mesg_queue);
}

template <class T>
void kvl_rcvv(const kvl_ctxt_type& ctxt, std::span<T> dat, int32_t src) {
  const int count = checked_count(ctxt, static_cast<int64_t>(dat.size()));
  MPI_Recv(dat.data(), count, mpi_type<T>(), src, value_tag<T>(), kvl_m_get_mpi_comm(ctxt), MPI_STATUS_IGNORE);
  kvi_reap_nodes(kvl_mesg_queue);
}

template <class T>
void kvl_rcvm(const kvl_ctxt_type& ctxt, kvl::MatView<T> dat, int32_t src, std::optional<int32_t> m) {
  const int64_t r = row_count(ctxt, kvl::lettered_name<T>("kvl_?rcvm"), dat.rows, m);
  const int count = checked_count(ctxt, r * dat.cols);
  const MPI_Comm comm = kvl_m_get_mpi_comm(ctxt);
  const MPI_Datatype type = mpi_type<T>();
  int rc = MPI_SUCCESS;
  if (count == 0 || dat.cols == 1 || dat.ld == r) {
    // The rows received are contiguous in `dat` (or there are none).
    rc = MPI_Recv(dat.ptr, count, type, src, value_tag<T>(), comm, MPI_STATUS_IGNORE);
  } else {
    // The received rows go straight into place, one block per column.
    if (dat.ld > std::numeric_limits<int32_t>::max()) {
      abort_on_size(ctxt, "Error: leading dimension beyond 2147483647:", dat.ld);
    }
    MPI_Datatype block;
    rc = MPI_Type_vector(static_cast<int>(dat.cols), static_cast<int>(r), static_cast<int>(dat.ld), type, &block);
    if (rc == MPI_SUCCESS) {
      rc = MPI_Type_commit(&block);
      if (rc == MPI_SUCCESS) rc = MPI_Recv(dat.ptr, 1, block, src, value_tag<T>(), comm, MPI_STATUS_IGNORE);
      MPI_Type_free(&block);
    }
  }
  if (rc != MPI_SUCCESS) {
    kvl::io::write_line(kvl_err_unit, (kvl::fmt::FreeLine() << "Error in kvl_recv" << rc).str());
  }
  kvi_reap_nodes(kvl_mesg_queue);
}

#define KVL_P2P_INSTANTIATE(T)                                                                   \
  template void kvl_snds<T>(const kvl_ctxt_type&, const T&, int32_t);                            \
  template void kvl_sndv<T>(const kvl_ctxt_type&, std::span<const T>, int32_t);                  \
  template void kvl_sndm<T>(const kvl_ctxt_type&, kvl::MatView<const T>, int32_t, std::optional<int32_t>); \
  template void kvl_rcvs<T>(const kvl_ctxt_type&, T&, int32_t);                                  \
  template void kvl_rcvv<T>(const kvl_ctxt_type&, std::span<T>, int32_t);                        \
  template void kvl_rcvm<T>(const kvl_ctxt_type&, kvl::MatView<T>, int32_t, std::optional<int32_t>);
KVL_P2P_INSTANTIATE(int32_t)
KVL_P2P_INSTANTIATE(float)
KVL_P2P_INSTANTIATE(double)
KVL_P2P_INSTANTIATE(int64_t)

// Broadcasts and gathers: one template per operation for every family.
#include "korvel/base/modules/penv/kvl_bcast.hpp"

#include <limits>
#include <memory>
#include <new>

#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/penv/kvl_coll_impl.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"

namespace kvl::penv {
namespace {

// Broadcasts and gathers follow one path: setting_of reads the arguments, finished_without_start
// ends the calls that start nothing, the sizes are checked, and the blocking or the started form
// of the MPI call runs. Buffers that MPI may need beyond the call live in a HeldArrays object made
// here. Passing it to settle either finishes it at once or hands it to the caller's request. The
// object stays at its heap address when its owner changes, so pointers into it given to MPI remain
// valid. A failed allocation aborts the job instead of throwing.
template <class T>
std::unique_ptr<HeldArrays<T>> new_held(const kvl_ctxt_type& ctxt) {
  std::unique_ptr<HeldArrays<T>> held(new (std::nothrow) HeldArrays<T>);
  if (!held) out_of_memory(ctxt);
  return held;
}

// After the MPI call: a blocking operation finishes at once; a started one (`op`) keeps its
// arrays with the caller's handle.
template <class T>
void settle(std::unique_ptr<HeldArrays<T>> held, kvl_request* request, MPI_Request op) {
  // A null request means that the MPI call has already completed and its buffers can be finished
  // now.
  if (request) {
    keep_pending(*request, op, std::move(held));
  } else {
    held->finish();
  }
}

// Both numbers count elements, not bytes. The comparison is made in 64 bits, so a total beyond the
// int range is still judged correctly.
void check_room(const kvl_ctxt_type& ctxt, int64_t needed, std::size_t room) {
  if (needed > static_cast<int64_t>(room)) abort_on_size(ctxt, "Error: receive buffer too small for", needed);
}

// Receive counts (szs, padded with zeros) and displacements of the variable gather, formed in
// 64 bits and checked before they reach MPI.
void form_counts(const kvl_ctxt_type& ctxt, int32_t np, std::span<const int32_t> szs, std::size_t room,
                 kvl::Array1<int32_t>& counts, kvl::Array1<int32_t>& displs) {
  // Outside the context np is negative; it becomes 0, which gives empty arrays and an empty loop.
  const int64_t nprocs = np > 0 ? np : 0;
  // Only reported, not fatal: the loop below gives the missing processes a count of 0. With szs
  // {3, 2} and three processes, counts become 3, 2, 0 and displacements 0, 3, 5, and resv needs 5
  // elements.
  if (static_cast<int64_t>(szs.size()) < nprocs) {
    kvl::fmt::FreeLine line;
    line << "Error: bad input sizes";
    kvl::io::write_line(kvl::io::stderr_unit, line.str());
    kvl::io::flush(kvl::io::stderr_unit);
  }
  if (!counts.allocate(nprocs) || !displs.allocate(nprocs)) out_of_memory(ctxt);
  int64_t offset = 0;
  for (int64_t p = 0; p < nprocs; ++p) {
    const int64_t c = p < static_cast<int64_t>(szs.size()) ? szs[p] : 0;
    if (c < 0) abort_on_size(ctxt, "Error: negative receive count in gatherv:", c);
    // Tested before the narrowing below. Only displacements must fit, not the total: two blocks of
    // 1500000000 pass with displacements 0 and 1500000000, but a third process would start at
    // 3000000000 and aborts.
    if (offset > std::numeric_limits<int32_t>::max())
      abort_on_size(ctxt, "Error: gatherv displacement beyond 2147483647:", offset);
    counts[p] = static_cast<int32_t>(c);
    displs[p] = static_cast<int32_t>(offset);
    offset += c;
  }
  // After the loop offset is the sum of all counts, the room that resv must offer.
  check_room(ctxt, offset, room);
}

struct Setting {
  int32_t iam = -1;
  int32_t np = -1;
  // For the gathers -1 means that every process receives.
  int32_t root = -1;
  MPI_Comm comm = MPI_COMM_NULL;
  Path path = Path::blocking;
  kvl_request* request = nullptr;  // set on a start only
};

// The default root is what sets the operations apart: the broadcast passes kvl_root_, the gathers
// pass -1 for all processes.
Setting setting_of(const kvl_ctxt_type& ctxt, const kvl_coll_args& args, int32_t default_root) {
  Setting s;
  kvl_info_mpik(ctxt, s.iam, s.np);
  s.root = args.root.value_or(default_root);
  s.comm = kvl_m_get_mpi_comm(ctxt);
  s.path = path_of(args.mode, args.request);
  // Left null on a blocking call even if the caller passed a request, so testing s.request is
  // enough to choose the MPI form.
  if (s.path == Path::start) s.request = args.request;
  return s;
}

}  // namespace

// Contiguous data is handed to MPI in place; strided data travels through a packed buffer and is
// put back on completion. For instance, three elements with step 4 lie at positions 0, 4 and 8 but
// travel as three neighbours.
template <class T>
void bcast(const kvl_ctxt_type& ctxt, const Section<T>& dat, const kvl_coll_args& args) {
  const Setting s = setting_of(ctxt, args, kvl_root_);
  if (finished_without_start(s.path, args.request)) return;
  const int count = checked_count(ctxt, dat.count());
  const MPI_Datatype type = mpi_type<T>();
  MPI_Request op = MPI_REQUEST_NULL;
  if (dat.contiguous()) {
    if (s.request) {
      MPI_Ibcast(dat.ptr, count, type, s.root, s.comm, &op);
      // Nothing is held because MPI works on the caller's own memory, which must therefore stay in
      // place until the completing call.
      keep_pending(*s.request, op, nullptr);
    } else {
      MPI_Bcast(dat.ptr, count, type, s.root, s.comm);
    }
    return;
  }
  auto held = new_held<T>(ctxt);
  T* buf = contiguous_buffer(dat, held->work);
  if (!buf) out_of_memory(ctxt);
  // Tells the held object where the packed elements belong when it is finished.
  held->target = dat;
  if (s.request) {
    MPI_Ibcast(buf, count, type, s.root, s.comm, &op);
  } else {
    MPI_Bcast(buf, count, type, s.root, s.comm);
  }
  settle(std::move(held), s.request, op);
}

// Root -1 selects the all-gather, another root the gather to one process. The one count serves as
// both send and receive count, so every process has to pass equally many elements.
template <class T>
void gather(const kvl_ctxt_type& ctxt, const Section<const T>& dat, std::span<T> resv, const kvl_coll_args& args) {
  const Setting s = setting_of(ctxt, args, -1);
  if (finished_without_start(s.path, args.request)) return;
  const int count = checked_count(ctxt, dat.count());
  const MPI_Datatype type = mpi_type<T>();
  // Only receiving processes need room; elsewhere resv may be empty. Four processes with 3
  // elements each need 12.
  if (s.root == -1 || s.iam == s.root) check_room(ctxt, static_cast<int64_t>(s.np) * count, resv.size());
  auto held = new_held<T>(ctxt);
  const T* send = contiguous_buffer(dat, held->send);
  if (!send) out_of_memory(ctxt);
  MPI_Request op = MPI_REQUEST_NULL;
  if (s.root == -1) {
    if (s.request) {
      MPI_Iallgather(send, count, type, resv.data(), count, type, s.comm, &op);
    } else {
      MPI_Allgather(send, count, type, resv.data(), count, type, s.comm);
    }
  } else if (s.request) {
    MPI_Igather(send, count, type, resv.data(), count, type, s.root, s.comm, &op);
  } else {
    MPI_Gather(send, count, type, resv.data(), count, type, s.root, s.comm);
  }
  settle(std::move(held), s.request, op);
}

// Each process sends its own count, which has to agree with its entry in szs on the receivers.
// Sizes are checked and displacements formed only where data arrives.
template <class T>
void gatherv(const kvl_ctxt_type& ctxt, const Section<const T>& dat, std::span<T> resv, std::span<const int32_t> szs,
             const kvl_coll_args& args) {
  const Setting s = setting_of(ctxt, args, -1);
  if (finished_without_start(s.path, args.request)) return;
  const int count = checked_count(ctxt, dat.count());
  const MPI_Datatype type = mpi_type<T>();
  auto held = new_held<T>(ctxt);
  // On a process that does not receive, szs goes to MPI unread.
  const int* counts = szs.data();
  // MPI reads displacements only on receiving processes, so null is enough on the others.
  const int* displs = nullptr;
  if (s.root == -1 || s.iam == s.root) {
    // The arrays go into held, not into locals, because a started operation may read them until it
    // completes.
    form_counts(ctxt, s.np, szs, resv.size(), held->counts, held->displs);
    counts = held->counts.data();
    displs = held->displs.data();
  }
  const T* send = contiguous_buffer(dat, held->send);
  if (!send) out_of_memory(ctxt);
  MPI_Request op = MPI_REQUEST_NULL;
  if (s.root == -1) {
    if (s.request) {
      MPI_Iallgatherv(send, count, type, resv.data(), counts, displs, type, s.comm, &op);
    } else {
      MPI_Allgatherv(send, count, type, resv.data(), counts, displs, type, s.comm);
    }
  } else if (s.request) {
    MPI_Igatherv(send, count, type, resv.data(), counts, displs, type, s.root, s.comm, &op);
  } else {
    MPI_Gatherv(send, count, type, resv.data(), counts, displs, type, s.root, s.comm);
  }
  settle(std::move(held), s.request, op);
}

#define KVL_INSTANTIATE(T)                                                                                    \
  template void bcast(const kvl_ctxt_type&, const Section<T>&, const kvl_coll_args&);                          \
  template void gather(const kvl_ctxt_type&, const Section<const T>&, std::span<T>, const kvl_coll_args&);     \
  template void gatherv(const kvl_ctxt_type&, const Section<const T>&, std::span<T>, std::span<const int32_t>, \
                        const kvl_coll_args&);
// The element types behind the letters m, e, s and d of the header.
KVL_INSTANTIATE(int32_t)
KVL_INSTANTIATE(int64_t)
KVL_INSTANTIATE(float)
KVL_INSTANTIATE(double)
#undef KVL_INSTANTIATE

}  // namespace kvl::penv

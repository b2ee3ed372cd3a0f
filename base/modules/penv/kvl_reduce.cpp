// Collective reductions: one template for every family, form and operation.
#include "korvel/base/modules/penv/kvl_reduce.hpp"

#include <memory>
#include <new>

#include "korvel/base/modules/penv/kvl_coll_impl.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"

namespace kvl::penv {
namespace {

// The family's operator handles, read when called: they are created at start-up.
template <class T>
struct family_ops;
template <>
struct family_ops<int32_t> {
  static MPI_Op amx() { return mpi_mamx_op; }
  static MPI_Op amn() { return mpi_mamn_op; }
  static MPI_Op nrm2() { return MPI_OP_NULL; }
};
template <>
struct family_ops<int64_t> {
  static MPI_Op amx() { return mpi_eamx_op; }
  static MPI_Op amn() { return mpi_eamn_op; }
  static MPI_Op nrm2() { return MPI_OP_NULL; }
};
template <>
struct family_ops<float> {
  static MPI_Op amx() { return mpi_samx_op; }
  static MPI_Op amn() { return mpi_samn_op; }
  static MPI_Op nrm2() { return mpi_snrm2_op; }
};
template <>
struct family_ops<double> {
  static MPI_Op amx() { return mpi_damx_op; }
  static MPI_Op amn() { return mpi_damn_op; }
  static MPI_Op nrm2() { return mpi_dnrm2_op; }
};

template <class T>
MPI_Op mpi_op(RedOp op) {
  switch (op) {
    case red_sum:
      return MPI_SUM;
    case red_max:
      return MPI_MAX;
    case red_min:
      return MPI_MIN;
    case red_amx:
      return family_ops<T>::amx();
    case red_amn:
      return family_ops<T>::amn();
    case red_nrm2:
      return family_ops<T>::nrm2();
  }
  return MPI_OP_NULL;
}

// The one MPI call of a reduction on a contiguous buffer; `request` selects the
// non-blocking form.
int call(void* buf, int count, MPI_Datatype type, MPI_Op op, int32_t root, int32_t iam, MPI_Comm comm,
         MPI_Request* request) {
  if (root == -1) {
    return request ? MPI_Iallreduce(MPI_IN_PLACE, buf, count, type, op, comm, request)
                   : MPI_Allreduce(MPI_IN_PLACE, buf, count, type, op, comm);
  }
  // On the root the result replaces the contribution; elsewhere MPI only reads `buf`.
  const void* send = root == iam ? MPI_IN_PLACE : buf;
  return request ? MPI_Ireduce(send, buf, count, type, op, root, comm, request)
                 : MPI_Reduce(send, buf, count, type, op, root, comm);
}

}  // namespace

template <class T>
void reduce(const kvl_ctxt_type& ctxt, const Section<T>& dat, RedOp op, const kvl_coll_args& args) {
  const int32_t root = args.root.value_or(-1);
  // The rank matters only to a reduction to one root.
  int32_t iam = -1, np = -1;
  if (root != -1) kvl_info_mpik(ctxt, iam, np);
  const MPI_Comm comm = kvl_m_get_mpi_comm(ctxt);
  const Path path = path_of(args.mode, args.request);
  if (finished_without_start(path, args.request)) return;
  const int count = checked_count(ctxt, dat.count());
  const MPI_Datatype type = mpi_type<T>();
  const MPI_Op mop = mpi_op<T>(op);

  if (path == Path::blocking) {
    if (dat.contiguous()) {
      call(dat.ptr, count, type, mop, root, iam, comm, nullptr);
      return;
    }
    kvl::Array1<T> work;
    if (!contiguous_buffer(dat, work)) out_of_memory(ctxt);
    call(work.data(), count, type, mop, root, iam, comm, nullptr);
    unpack(work.data(), dat);
    return;
  }

  // Start: a strided `dat` travels in a contiguous copy kept with the request and written
  // back by the completing call.
  std::unique_ptr<HeldArrays<T>> held;
  T* buf = dat.ptr;
  if (!dat.contiguous()) {
    held.reset(new (std::nothrow) HeldArrays<T>);
    if (!held) out_of_memory(ctxt);
    buf = contiguous_buffer(dat, held->work);
    if (!buf) out_of_memory(ctxt);
    held->target = dat;
  }
  MPI_Request started = MPI_REQUEST_NULL;
  call(buf, count, type, mop, root, iam, comm, &started);
  keep_pending(*args.request, started, std::move(held));
}

template void reduce(const kvl_ctxt_type&, const Section<int32_t>&, RedOp, const kvl_coll_args&);
template void reduce(const kvl_ctxt_type&, const Section<int64_t>&, RedOp, const kvl_coll_args&);
template void reduce(const kvl_ctxt_type&, const Section<float>&, RedOp, const kvl_coll_args&);
template void reduce(const kvl_ctxt_type&, const Section<double>&, RedOp, const kvl_coll_args&);

}  // namespace kvl::penv

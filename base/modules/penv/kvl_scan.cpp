// Inclusive and exclusive prefix sums: one template for every family and form.
#include "korvel/base/modules/penv/kvl_scan.hpp"

#include <memory>
#include <new>

#include "korvel/base/modules/penv/kvl_coll_impl.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"

namespace kvl::penv {

template <class T>
void scan(const kvl_ctxt_type& ctxt, const Section<T>& dat, bool exclusive, const kvl_scan_args& args) {
  int32_t iam = -1, np = -1;
  kvl_info_mpik(ctxt, iam, np);
  const MPI_Comm comm = kvl_m_get_mpi_comm(ctxt);
  const Path path = path_of(args.mode, args.request);
  if (finished_without_start(path, args.request)) return;
  const int count = checked_count(ctxt, dat.count());
  const MPI_Datatype type = mpi_type<T>();

  // `dat` receives the sums, so MPI reads a private copy of it.
  std::unique_ptr<HeldArrays<T>> held(new (std::nothrow) HeldArrays<T>);
  if (!held || !held->send.allocate(dat.count())) out_of_memory(ctxt);
  pack(dat, held->send.data());
  T* recv = contiguous_buffer(dat, held->work);
  if (!recv) out_of_memory(ctxt);
  held->target = dat;
  // MPI leaves process 0's result of an exclusive scan undefined; it is set once the
  // exchange is over.
  held->zero_target = exclusive && iam == 0;

  const T* send = held->send.data();
  if (path == Path::blocking) {
    if (exclusive) {
      MPI_Exscan(send, recv, count, type, MPI_SUM, comm);
    } else {
      MPI_Scan(send, recv, count, type, MPI_SUM, comm);
    }
    held->finish();
    return;
  }
  MPI_Request op = MPI_REQUEST_NULL;
  if (exclusive) {
    MPI_Iexscan(send, recv, count, type, MPI_SUM, comm, &op);
  } else {
    MPI_Iscan(send, recv, count, type, MPI_SUM, comm, &op);
  }
  keep_pending(*args.request, op, std::move(held));
}

template void scan(const kvl_ctxt_type&, const Section<int32_t>&, bool, const kvl_scan_args&);
template void scan(const kvl_ctxt_type&, const Section<int64_t>&, bool, const kvl_scan_args&);
template void scan(const kvl_ctxt_type&, const Section<float>&, bool, const kvl_scan_args&);
template void scan(const kvl_ctxt_type&, const Section<double>&, bool, const kvl_scan_args&);

}  // namespace kvl::penv

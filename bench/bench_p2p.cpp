// Ping-pong between processes 0 and 1: the library's queued send and blocking receive against
// MPI_Isend, MPI_Recv and MPI_Wait on the same buffer, in alternating pairs on every process
// (bench_pairs_mpi.hpp: each round starts at a barrier and takes the slowest process's time;
// ratio = queued round trip's time / raw one's, below 1: the queued one is faster). Further
// processes only take part in the barriers.
//   mpiexec -n 2 --bind-to core bench_p2p
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/bench_pairs_mpi.hpp"
#include "korvel/base/modules/penv/kvl_msg_queue.hpp"
#include "korvel/base/modules/penv/kvl_p2p.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"

namespace {

kvl_ctxt_type ctxt;
int32_t iam = -1;

// One round trip seen from process `me` (0 sends first, 1 answers).
void raw_trip(std::vector<double>& buf, int32_t me, MPI_Comm comm) {
  const int peer = 1 - me, n = static_cast<int>(buf.size());
  MPI_Request req;
  if (me == 1) MPI_Recv(buf.data(), n, kvl_mpi_r_dpk_, peer, kvl_double_tag, comm, MPI_STATUS_IGNORE);
  MPI_Isend(buf.data(), n, kvl_mpi_r_dpk_, peer, kvl_double_tag, comm, &req);
  if (me == 0) MPI_Recv(buf.data(), n, kvl_mpi_r_dpk_, peer, kvl_double_tag, comm, MPI_STATUS_IGNORE);
  MPI_Wait(&req, MPI_STATUS_IGNORE);
}

void queued_trip(std::vector<double>& buf, int32_t me) {
  const int peer = 1 - me;
  if (me == 1) kvl_drcvv(ctxt, buf, peer);
  kvl_dsndv(ctxt, buf, peer);
  if (me == 0) kvl_drcvv(ctxt, buf, peer);
}

void BM_dsndv_drcvv_vs_isend_recv(benchmark::State& state) {
  std::vector<double> buf(static_cast<std::size_t>(state.range(0)), 1.0);
  const MPI_Comm comm = kvl_m_get_mpi_comm(ctxt);
  const bool pair = iam <= 1;
  kvl_bench::compare(
      state,
      [&] {
        if (pair) queued_trip(buf, iam);
        benchmark::DoNotOptimize(buf.data());
      },
      [&] {
        if (pair) raw_trip(buf, iam, comm);
        benchmark::DoNotOptimize(buf.data());
      },
      {}, kvl_bench::MpiSync{comm});
  state.SetLabel("kvl_dsndv + kvl_drcvv vs MPI_Isend + MPI_Recv");
}
BENCHMARK(BM_dsndv_drcvv_vs_isend_recv)->Arg(1)->Arg(128)->Arg(16384)->Apply(kvl_bench::paired);

}  // namespace

int main(int argc, char** argv) {
  kvl_init_mpik(ctxt);
  int32_t np = -1;
  kvl_info_mpik(ctxt, iam, np);
  if (np < 2) {
    if (iam == 0) std::printf("bench_p2p needs at least 2 processes (mpiexec -n 2); skipped\n");
  } else {
    kvl_bench::run_on_all(iam, argc, argv);
  }
  kvl_exit_mpik(ctxt);
  return 0;
}

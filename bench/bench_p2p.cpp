// Ping-pong between processes 0 and 1: the library's queued send and blocking receive against
// MPI_Isend, MPI_Recv and MPI_Wait on the same buffer, alternated in pairs
// (bench/bench_mpi_pairs.hpp). "ratio" is the queued round trip's time over the raw one's,
// median of the pairs, with its quartiles. Further processes only take part in the barriers.
//   mpiexec -n 2 --bind-to core bench_p2p
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <vector>

#include "bench/bench_mpi_pairs.hpp"
#include "korvel/base/modules/penv/kvl_msg_queue.hpp"
#include "korvel/base/modules/penv/kvl_p2p.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"

namespace {

kvl_ctxt_type ctxt;
int32_t iam = -1;

std::vector<double>& buffer(int64_t len) {
  static std::map<int64_t, std::vector<double>> by_len;
  return by_len.try_emplace(len, static_cast<std::size_t>(len), 1.0).first->second;
}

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

void run(kvl_bench::Side side, int64_t len, int64_t rounds) {
  if (iam > 1) return;
  std::vector<double>& buf = buffer(len);
  const MPI_Comm comm = kvl_m_get_mpi_comm(ctxt);
  for (int64_t k = 0; k < rounds; ++k) {
    if (side == kvl_bench::Side::baseline) {
      raw_trip(buf, iam, comm);
    } else {
      queued_trip(buf, iam);
    }
    benchmark::DoNotOptimize(buf.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  kvl_init_mpik(ctxt);
  int32_t np = -1;
  kvl_info_mpik(ctxt, iam, np);
  if (np < 2) {
    if (iam == 0) std::printf("bench_p2p needs at least 2 processes (mpiexec -n 2); skipped\n");
    kvl_exit_mpik(ctxt);
    return 0;
  }
  kvl_bench::MpiPairs pairs(kvl_m_get_mpi_comm(ctxt), run);
  if (iam == 0) {
    for (int64_t len : {1, 128, 16384}) pairs.benchmark("kvl_dsndv_drcvv_vs_isend_recv", len);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    pairs.stop();
  } else {
    pairs.follow();
  }
  kvl_exit_mpik(ctxt);
  return 0;
}

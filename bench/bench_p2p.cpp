// Ping-pong between processes 0 and 1: the library's queued send + blocking receive against
// MPI_Isend/MPI_Recv/MPI_Wait. Process 0 runs the benchmark loops; process 1 mirrors every
// round trip. The raw baseline runs first; the queued run reports its time as a ratio.
//   mpiexec -n 2 bench_p2p
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "korvel/base/modules/penv/kvl_msg_queue.hpp"
#include "korvel/base/modules/penv/kvl_p2p.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "bench/bench_baseline_ratio.hpp"

namespace {

kvl_ctxt_type ctxt;
MPI_Comm comm = MPI_COMM_NULL;
constexpr int kControlTag = 17;
enum Mode : int64_t { stop = 0, raw = 1, queued = 2 };

// Seconds per round trip of the raw runs; the queued runs report the ratio.
kvl_bench::BaselineRatio ratio_vs_raw("ratio_vs_raw");

void raw_pingpong(std::vector<double>& buf, int peer) {
  MPI_Request req;
  MPI_Isend(buf.data(), static_cast<int>(buf.size()), kvl_mpi_r_dpk_, peer, kvl_double_tag, comm, &req);
  MPI_Recv(buf.data(), static_cast<int>(buf.size()), kvl_mpi_r_dpk_, peer, kvl_double_tag, comm,
           MPI_STATUS_IGNORE);
  MPI_Wait(&req, MPI_STATUS_IGNORE);
}

void queued_pingpong(std::vector<double>& buf, int peer) {
  kvl_dsndv(ctxt, buf, peer);
  kvl_drcvv(ctxt, buf, peer);
}

// Tells process 1 what the next run is: mode, length and number of round trips.
void announce(Mode mode, int64_t len, int64_t rounds) {
  const int64_t msg[3] = {mode, len, rounds};
  MPI_Send(msg, 3, kvl_mpi_epk_, 1, kControlTag, comm);
}

void mirror() {
  for (;;) {
    int64_t msg[3];
    MPI_Recv(msg, 3, kvl_mpi_epk_, 0, kControlTag, comm, MPI_STATUS_IGNORE);
    if (msg[0] == stop) return;
    std::vector<double> buf(static_cast<std::size_t>(msg[1]));
    for (int64_t k = 0; k < msg[2]; ++k) {
      if (msg[0] == raw) {
        MPI_Recv(buf.data(), static_cast<int>(buf.size()), kvl_mpi_r_dpk_, 0, kvl_double_tag, comm,
                 MPI_STATUS_IGNORE);
        MPI_Request req;
        MPI_Isend(buf.data(), static_cast<int>(buf.size()), kvl_mpi_r_dpk_, 0, kvl_double_tag, comm, &req);
        MPI_Wait(&req, MPI_STATUS_IGNORE);
      } else {
        kvl_drcvv(ctxt, buf, 0);
        kvl_dsndv(ctxt, buf, 0);
      }
    }
  }
}

template <Mode M>
void BM_pingpong(benchmark::State& state) {
  const int64_t len = state.range(0);
  std::vector<double> buf(static_cast<std::size_t>(len), 1.0);
  announce(M, len, static_cast<int64_t>(state.max_iterations));
  const double t0 = kvl_wtime();
  for (auto _ : state) {
    if constexpr (M == raw) {
      raw_pingpong(buf, 1);
    } else {
      queued_pingpong(buf, 1);
    }
    benchmark::DoNotOptimize(buf.data());
  }
  ratio_vs_raw.record(state, M == raw, len, kvl_wtime() - t0);
  state.SetBytesProcessed(state.iterations() * len * static_cast<int64_t>(sizeof(double)) * 2);
}


}  // namespace

int main(int argc, char** argv) {
  kvl_init_mpik(ctxt);
  comm = kvl_m_get_mpi_comm(ctxt);
  int32_t iam = -1, np = -1;
  kvl_info_mpik(ctxt, iam, np);
  if (np < 2) {
    if (iam == 0) std::printf("bench_p2p needs at least 2 processes (mpiexec -n 2); skipped\n");
    kvl_exit_mpik(ctxt);
    return 0;
  }
  if (iam == 0) {
    // Baseline and subject side by side for each length.
    for (int64_t len : {1, 128, 16384}) {
      benchmark::RegisterBenchmark("raw_isend_recv", BM_pingpong<raw>)->Arg(len);
      benchmark::RegisterBenchmark("kvl_dsndv_drcvv", BM_pingpong<queued>)->Arg(len);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    announce(stop, 0, 0);
  } else if (iam == 1) {
    mirror();
  }
  kvl_exit_mpik(ctxt);
  return 0;
}

// All-to-all-v of doubles, the same blocks to every process: the library's plain exchange
// (a queued copy per block, one receive per block) against MPI_Alltoallv. Process 0 runs the
// benchmark loops and tells the other processes what to run, so all take the same number of
// rounds. The MPI baseline runs first; the exchange reports its time as a ratio to it.
//   mpiexec -n 4 bench_a2av     (one process exchanges with itself)
#include <benchmark/benchmark.h>

#include <vector>

#include "korvel/base/modules/penv/kvl_a2av.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "bench/bench_baseline_ratio.hpp"

namespace {

kvl_ctxt_type ctxt;
MPI_Comm comm = MPI_COMM_NULL;
int32_t np = 1;
enum Mode : int64_t { stop = 0, raw = 1, exchange = 2 };

// Seconds per exchange of the MPI runs; the library's runs report the ratio.
kvl_bench::BaselineRatio ratio_vs_mpi("ratio_vs_mpi");

// Block p of both arrays is elements len*p .. len*p+len-1.
struct Round {
  std::vector<int32_t> count, offset;
  std::vector<double> snd, rcv;
  explicit Round(int64_t len)
      : count(np, static_cast<int32_t>(len)), offset(np), snd(len * np, 1.0), rcv(len * np, 0.0) {
    for (int32_t p = 0; p < np; ++p) offset[p] = static_cast<int32_t>(len * p);
  }
  void run(Mode mode) {
    if (mode == raw) {
      MPI_Alltoallv(snd.data(), count.data(), offset.data(), kvl_mpi_r_dpk_, rcv.data(), count.data(),
                    offset.data(), kvl_mpi_r_dpk_, comm);
    } else {
      int32_t info = 0;
      kvl_d_simple_a2av(snd, count, offset, rcv, count, offset, ctxt, info);
    }
  }
};

// Process 0 tells the others the mode, block length and number of rounds of the next run.
void announce(Mode mode, int64_t len, int64_t rounds) {
  int64_t msg[3] = {mode, len, rounds};
  MPI_Bcast(msg, 3, kvl_mpi_epk_, 0, comm);
}

void follow() {
  for (;;) {
    int64_t msg[3];
    MPI_Bcast(msg, 3, kvl_mpi_epk_, 0, comm);
    if (msg[0] == stop) return;
    Round round(msg[1]);
    for (int64_t k = 0; k < msg[2]; ++k) round.run(static_cast<Mode>(msg[0]));
  }
}

template <Mode M>
void BM_a2av(benchmark::State& state) {
  const int64_t len = state.range(0);
  Round round(len);
  announce(M, len, static_cast<int64_t>(state.max_iterations));
  const double t0 = kvl_wtime();
  for (auto _ : state) {
    round.run(M);
    benchmark::DoNotOptimize(round.rcv.data());
  }
  ratio_vs_mpi.record(state, M == raw, len, kvl_wtime() - t0);
  state.SetBytesProcessed(state.iterations() * len * np * static_cast<int64_t>(sizeof(double)));
  state.counters["processes"] = np;
}

}  // namespace

int main(int argc, char** argv) {
  kvl_init_mpik(ctxt);
  comm = kvl_m_get_mpi_comm(ctxt);
  int32_t iam = -1;
  kvl_info_mpik(ctxt, iam, np);
  if (iam == 0) {
    // Baseline and subject side by side for each block length.
    for (int64_t len : {1, 256, 16384}) {
      benchmark::RegisterBenchmark("mpi_alltoallv", BM_a2av<raw>)->Arg(len);
      benchmark::RegisterBenchmark("kvl_d_simple_a2av", BM_a2av<exchange>)->Arg(len);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    announce(stop, 0, 0);
  } else {
    follow();
  }
  kvl_exit_mpik(ctxt);
  return 0;
}

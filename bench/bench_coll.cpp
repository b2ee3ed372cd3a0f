// Reductions against raw MPI, in alternating pairs on every process (bench_pairs_mpi.hpp: each
// round starts at a barrier and takes the slowest process's time; ratio = subject time /
// baseline time): the latency of kvl_dsums against an in-place MPI_Allreduce of one double,
// and kvl_dsumv of 10^6 doubles against the same call on an array of its own. Runs as a plain
// program (one process) or under mpiexec.
#include <benchmark/benchmark.h>
#include <mpi.h>

#include <cstdint>

#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/base/modules/penv/kvl_reduce.hpp"
#include "bench/bench_pairs_mpi.hpp"

namespace {

kvl_ctxt_type ctxt;
constexpr int64_t kVectorLen = 1000000;

kvl::Array1<double> filled(int64_t n, double value) {
  kvl::Array1<double> a;
  a.allocate(n);
  for (auto& x : a) x = value;
  return a;
}

void BM_dsums_vs_allreduce(benchmark::State& state) {
  const MPI_Comm comm = kvl_m_get_mpi_comm(ctxt);
  kvl_bench::compare(
      state,
      [] {
        double x = 1.0;
        kvl_dsums(ctxt, x);
        benchmark::DoNotOptimize(x);
      },
      [comm] {
        double x = 1.0;
        MPI_Allreduce(MPI_IN_PLACE, &x, 1, kvl_mpi_r_dpk_, MPI_SUM, comm);
        benchmark::DoNotOptimize(x);
      },
      {}, kvl_bench::MpiSync{comm});
  state.SetLabel("vs MPI_Allreduce");
}
BENCHMARK(BM_dsums_vs_allreduce)->Apply(kvl_bench::paired);

void BM_dsumv_vs_allreduce(benchmark::State& state) {
  const MPI_Comm comm = kvl_m_get_mpi_comm(ctxt);
  kvl::Array1<double> v = filled(kVectorLen, 0.5), w = filled(kVectorLen, 0.5);
  kvl_bench::compare(
      state,
      [&] {
        kvl_dsumv(ctxt, v);
        benchmark::ClobberMemory();
      },
      [&] {
        MPI_Allreduce(MPI_IN_PLACE, w.data(), static_cast<int>(w.size()), kvl_mpi_r_dpk_, MPI_SUM, comm);
        benchmark::ClobberMemory();
      },
      {}, kvl_bench::MpiSync{comm});
  state.SetLabel("vs MPI_Allreduce");
}
BENCHMARK(BM_dsumv_vs_allreduce)->Apply(kvl_bench::paired);

}  // namespace

int main(int argc, char** argv) {
  kvl_init_mpik(ctxt);
  int32_t me = -1, np = -1;
  kvl_info_mpik(ctxt, me, np);
  kvl_bench::run_on_all(me, argc, argv);
  kvl_exit_mpik(ctxt);
  return 0;
}

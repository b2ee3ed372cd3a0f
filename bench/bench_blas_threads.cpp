// BLAS threads of the processes of one node: kvl_ddotv (global) of 10^6 local entries per
// process, with the BLAS threads start-up gives each process when no thread variable is set
// (its share of the node's cores) against one thread per process (what
// OPENBLAS_NUM_THREADS=1 gives), in alternating pairs on every process (bench_pairs_mpi.hpp:
// each round starts at a barrier and takes the slowest process's time). The thread count is
// set, untimed, before each round of either side. A second pair puts the count OpenBLAS starts
// with on its own (every core, on every process) against one thread: the oversubscription the
// share avoids. Run under mpiexec without OPENBLAS_NUM_THREADS, GOTO_NUM_THREADS and
// OMP_NUM_THREADS (np 4), for example
//   env -u OPENBLAS_NUM_THREADS -u OMP_NUM_THREADS mpiexec -n 4 build/bench/bench_blas_threads
#include <benchmark/benchmark.h>
#include <cblas.h>
#include <mpi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "korvel/base/korvel/kvl_gedot.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/base/tools/kvl_cdall.hpp"
#include "korvel/base/tools/kvl_cdasb.hpp"
#include "bench/bench_pairs_mpi.hpp"

namespace {

constexpr int32_t local_entries = 1000000;
constexpr int calls_per_round = 4;

kvl_ctxt_type ctxt;
MPI_Comm world_dup = MPI_COMM_NULL;
int at_load = 1;      // BLAS threads as OpenBLAS started
int at_startup = 1;   // after kvl_init_mpik

void dot_products(benchmark::State& state, int threads) {
  kvl_desc_type desc;
  int32_t info = 0;
  kvl_cdall(ctxt, desc, info, {.nl = local_entries});
  kvl_cdasb(desc, info);
  const std::vector<double> x(local_entries, 0.5), y(local_entries, 0.25);
  auto run = [&] {
    for (int k = 0; k < calls_per_round; ++k) {
      int32_t st = 0;
      benchmark::DoNotOptimize(kvl_ddotv(x, y, desc, st, true));
    }
  };
  kvl_bench::compare(state, kvl_bench::with_reset([threads] { openblas_set_num_threads(threads); }, run),
                     kvl_bench::with_reset([] { openblas_set_num_threads(1); }, run), {},
                     kvl_bench::MpiSync{world_dup});
  state.SetLabel(std::to_string(threads) + " BLAS threads vs 1, " + std::to_string(calls_per_round) +
                 " calls a round");
  int32_t st = 0;
  kvl_cdfree(desc, st);
}

void BM_ddotv_startup_threads_vs_one(benchmark::State& state) { dot_products(state, at_startup); }
void BM_ddotv_load_threads_vs_one(benchmark::State& state) { dot_products(state, at_load); }
BENCHMARK(BM_ddotv_startup_threads_vs_one)->Apply(kvl_bench::paired);
BENCHMARK(BM_ddotv_load_threads_vs_one)->Apply(kvl_bench::paired);

}  // namespace

int main(int argc, char** argv) {
  at_load = openblas_get_num_threads();
  kvl_init_mpik(ctxt);
  at_startup = openblas_get_num_threads();
  int32_t me = -1, np = 1;
  kvl_info_mpik(ctxt, me, np);
  MPI_Comm_dup(MPI_COMM_WORLD, &world_dup);
  kvl_bench::run_on_all(me, argc, argv, true);
  MPI_Comm_free(&world_dup);
  kvl_exit_mpik(ctxt);
  return 0;
}

// The distributed dot product against its raw equivalent, in alternating pairs on every process
// (bench_pairs_mpi.hpp: each round starts at a barrier and takes the slowest process's time;
// ratio = subject time / baseline time): kvl_ddot_vect / kvl_sdot_vect with global true on a
// block descriptor against cblas_?dot of the owned part plus one MPI_Allreduce on a duplicate
// of MPI_COMM_WORLD. n = 10^5 and 10^7 entries in all, split over the processes; both sides
// read the same vectors. OpenBLAS runs on one thread for both sides. Run as a
// plain program or under mpiexec (np 1, 2, 4, 8).
#include <benchmark/benchmark.h>
#include <cblas.h>
#include <mpi.h>

#include <cstdint>
#include <type_traits>
#include <vector>

#include "korvel/base/korvel/kvl_gedot.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/base/tools/kvl_cdall.hpp"
#include "korvel/base/tools/kvl_cdasb.hpp"
#include "bench/bench_pairs_mpi.hpp"

namespace {

kvl_ctxt_type ctxt;
MPI_Comm world_dup = MPI_COMM_NULL;
int32_t np = 1;

template <class T>
void BM_dot_vect_vs_blas_allreduce(benchmark::State& state) {
  const auto nl = static_cast<int32_t>(state.range(0) / np);
  kvl_desc_type desc;
  int32_t info = 0;
  kvl_cdall(ctxt, desc, info, {.nl = nl});
  kvl_cdasb(desc, info);
  const std::vector<T> xs(nl, T(0.5)), ys(nl, T(0.25));
  // Both sides read the same two blocks: a second pair, placed elsewhere, differs by more
  // than the library's own cost (up to 30 % at 10^5 floats, from the placement alone).
  kvl::vect<T> x, y;
  x.bld_x(kvl::StridedView<const T>(xs.data(), nl));
  y.bld_x(kvl::StridedView<const T>(ys.data(), nl));
  const T* bx = x.v->v.data();
  const T* by = y.v->v.data();
  const MPI_Datatype type = std::is_same_v<T, float> ? kvl_mpi_r_spk_ : kvl_mpi_r_dpk_;
  kvl_bench::compare(
      state,
      [&] {
        int32_t st = 0;
        T r;
        if constexpr (std::is_same_v<T, float>) {
          r = kvl_sdot_vect(x, y, desc, st, true);
        } else {
          r = kvl_ddot_vect(x, y, desc, st, true);
        }
        benchmark::DoNotOptimize(r);
      },
      [&] {
        T r;
        if constexpr (std::is_same_v<T, float>) {
          r = cblas_sdot(nl, bx, 1, by, 1);
        } else {
          r = cblas_ddot(nl, bx, 1, by, 1);
        }
        MPI_Allreduce(MPI_IN_PLACE, &r, 1, type, MPI_SUM, world_dup);
        benchmark::DoNotOptimize(r);
      },
      {}, kvl_bench::MpiSync{world_dup});
  state.SetLabel("vs cblas dot + MPI_Allreduce");
}
BENCHMARK(BM_dot_vect_vs_blas_allreduce<double>)->Arg(100000)->Arg(10000000)->Apply(kvl_bench::paired);
BENCHMARK(BM_dot_vect_vs_blas_allreduce<float>)->Arg(100000)->Arg(10000000)->Apply(kvl_bench::paired);

}  // namespace

int main(int argc, char** argv) {
  kvl_init_mpik(ctxt);
  int32_t me = -1;
  kvl_info_mpik(ctxt, me, np);
  MPI_Comm_dup(MPI_COMM_WORLD, &world_dup);
  kvl_bench::run_on_all(me, argc, argv);
  MPI_Comm_free(&world_dup);
  kvl_exit_mpik(ctxt);
  return 0;
}

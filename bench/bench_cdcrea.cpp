// Descriptor creation from owned lists against the same traffic made raw, subject and baseline
// alternated in each iteration, every round started at a barrier and timed by the slowest
// process:
//  - kvl_cdall(vl) over 10^7 indices in contiguous blocks (HASH from two processes), 10^5 halo
//    insertions per process spread over the others, kvl_cdasb and kvl_cdfree, against one
//    MPI_Alltoall of the counts and one MPI_Alltoallv of the same 8-byte halo lists;
//  - the checked creation (kvl_cd_inloc with globalcheck) at m = 10^6, against one
//    MPI_Allreduce of 2m 4-byte integers.
// Run under mpiexec -n 1, 2, 4, 8.
#include <benchmark/benchmark.h>
#include <mpi.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/base/tools/kvl_cdall.hpp"
#include "korvel/base/tools/kvl_cdasb.hpp"
#include "korvel/base/tools/kvl_cdcrea.hpp"
#include "bench/bench_pairs_mpi.hpp"

namespace {

kvl_ctxt_type world;
int me = 0, np = 1;

template <class S, class B>
void alternate(benchmark::State& state, S&& subject, B&& baseline) {
  kvl_bench::alternate_rounds(state, subject, baseline, [] {}, "ms");
}

// This process's contiguous share of 1..n (np divides n).
std::vector<int64_t> block(int64_t n) {
  std::vector<int64_t> v(static_cast<std::size_t>(n / np));
  std::iota(v.begin(), v.end(), n / np * me + 1);
  return v;
}

void BM_CreateInsertAssemble(benchmark::State& state) {
  constexpr int64_t kRows = 10'000'000;
  const int64_t nl = kRows / np;
  const std::vector<int64_t> own = block(kRows);
  const std::vector<int64_t> halo = kvl_bench::spread_halo(me, np, 100'000, nl);
  const std::size_t h = halo.size();
  kvl_bench::HaloLists raw(kvl_m_get_mpi_comm(world), np, halo, [nl](int64_t g) { return (g - 1) / nl; });
  int32_t info = 0;
  std::string fmt;
  alternate(
      state,
      [&] {
        kvl_desc_type d;
        kvl_cdall(world, d, info, {.vl = own});
        fmt = d.get_fmt();
        std::vector<int64_t> g(halo);
        if (info == 0 && h > 0) d.g2lv1_ins(g, info);
        if (info == 0) kvl_cdasb(d, info);
        kvl_cdfree(d, info);
      },
      [&] { raw.exchange(); });
  if (info != 0) state.SkipWithError("creation or assembly failed");
  state.SetLabel(fmt);
}
BENCHMARK(BM_CreateInsertAssemble)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

void BM_CheckedLists(benchmark::State& state) {
  constexpr int64_t kM = 1'000'000;
  const std::vector<int64_t> own = block(kM);
  std::vector<int32_t> table(2 * kM, 0);
  const MPI_Comm comm = kvl_m_get_mpi_comm(world);
  int32_t info = 0;
  alternate(
      state,
      [&] {
        kvl_desc_type d;
        kvl_cd_inloc(own, world, d, info, {.globalcheck = true});
      },
      [&] { MPI_Allreduce(MPI_IN_PLACE, table.data(), static_cast<int>(2 * kM), MPI_INT32_T, MPI_SUM, comm); });
  if (info != 0) state.SkipWithError("creation failed");
}
BENCHMARK(BM_CheckedLists)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  kvl_init_mpik(world);
  kvl_info_mpik(world, me, np);
  kvl_bench::run_on_all(me, argc, argv);
  kvl_exit_mpik(world);
  return 0;
}

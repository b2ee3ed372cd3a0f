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

template <class F>
double round_time(F&& f) {
  MPI_Barrier(MPI_COMM_WORLD);
  const double t0 = MPI_Wtime();
  f();
  double t = MPI_Wtime() - t0;
  MPI_Allreduce(MPI_IN_PLACE, &t, 1, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
  return t;
}

template <class S, class B>
void alternate(benchmark::State& state, S&& subject, B&& baseline) {
  double ts = 0, tb = 0;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    if (flip) tb += round_time(baseline);
    ts += round_time(subject);
    if (!flip) tb += round_time(baseline);
  }
  state.counters["subject_ms"] = 1e3 * ts / static_cast<double>(state.iterations());
  state.counters["baseline_ms"] = 1e3 * tb / static_cast<double>(state.iterations());
  state.counters["ratio"] = ts / tb;
}

// This process's contiguous share of 1..n.
std::vector<int64_t> block(int64_t n) {
  const int64_t first = n * me / np, last = n * (me + 1) / np;
  std::vector<int64_t> v(static_cast<std::size_t>(last - first));
  std::iota(v.begin(), v.end(), first + 1);
  return v;
}

void BM_CreateInsertAssemble(benchmark::State& state) {
  constexpr int64_t kRows = 10'000'000;
  const std::size_t h = np > 1 ? 100'000 : 0;
  const auto unp = static_cast<std::size_t>(np);
  const std::vector<int64_t> own = block(kRows);
  // Halo indices: the k-th goes to process me+1+(k mod (np-1)), its block's k/(np-1)-th index.
  std::vector<int64_t> halo(h), sorted(h);
  std::vector<int> cnt(unp, 0), rcnt(unp), off(unp, 0), roff(unp);
  for (std::size_t k = 0; k < h; ++k) {
    const auto p = static_cast<int64_t>((static_cast<std::size_t>(me) + 1 + k % (unp - 1)) % unp);
    halo[k] = kRows * p / np + 1 + static_cast<int64_t>(k / (unp - 1));
    ++cnt[static_cast<std::size_t>(p)];
  }
  {
    std::vector<int> at(unp, 0);
    for (std::size_t p = 1; p < unp; ++p) off[p] = off[p - 1] + cnt[p - 1];
    for (std::size_t k = 0; k < h; ++k) {
      const auto p = static_cast<std::size_t>((static_cast<std::size_t>(me) + 1 + k % (unp - 1)) % unp);
      sorted[static_cast<std::size_t>(off[p] + at[p]++)] = halo[k];
    }
  }
  const MPI_Comm comm = kvl_m_get_mpi_comm(world);
  std::vector<int64_t> recv;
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
      [&] {
        std::vector<int> c(cnt);
        MPI_Alltoall(c.data(), 1, MPI_INT, rcnt.data(), 1, MPI_INT, comm);
        int t = 0;
        for (std::size_t p = 0; p < unp; ++p) roff[p] = t, t += rcnt[p];
        recv.resize(static_cast<std::size_t>(t) + 1);
        MPI_Alltoallv(sorted.data(), c.data(), off.data(), MPI_INT64_T, recv.data(), rcnt.data(), roff.data(),
                      MPI_INT64_T, comm);
      });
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

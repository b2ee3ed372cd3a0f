// Descriptor allocation and assembly against the same collectives made raw, subject and
// baseline alternated in each iteration, every round started at a barrier and timed by the
// slowest process:
//  - the test program's road: kvl_cdall(nl) + kvl_cdasb + kvl_cdfree at nl = 10^5/np, against
//    the block map's sum of np+1 8-byte counts and, for each of the four lists, one all-to-all
//    of four integers per process (np > 1);
//  - the owner search on a block map over 10^7 rows for 10^3..10^6 queries per process spread
//    over 1..N, against one MPI_Alltoall of counts and the MPI_Alltoallv rendezvous of the
//    same lists (claims, queries, answers), reporting the stage and its collective calls;
//  - kvl_cdasb with 10^4 / 10^5 halo indices per process on that map, against one
//    MPI_Alltoall of the counts and one MPI_Alltoallv of the same 8-byte lists.
// Run under mpiexec -n 1, 2, 4, 8.
#include <benchmark/benchmark.h>
#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <vector>

#include "korvel/base/internals/kvi_fnd_owner.hpp"
#include "korvel/base/modules/desc/kvl_gen_block_map.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/base/tools/kvl_cdall.hpp"
#include "korvel/base/tools/kvl_cdasb.hpp"
#include "bench/bench_pairs_mpi.hpp"

namespace {

kvl_ctxt_type world;
int me = 0, np = 1;

// prep runs untimed before each subject round.
template <class S, class B, class P = void (*)()>
void alternate(benchmark::State& state, S&& subject, B&& baseline, P&& prep = [] {}) {
  kvl_bench::alternate_rounds(state, subject, baseline, prep, "us");
}

void BM_Road(benchmark::State& state) {
  const int32_t nl = 100000 / np;
  const MPI_Comm comm = kvl_m_get_mpi_comm(world);
  std::vector<int64_t> counts(static_cast<std::size_t>(np) + 1);
  std::vector<int32_t> flags(4 * static_cast<std::size_t>(np)), back(flags.size());
  int32_t info = 0;
  alternate(
      state,
      [&] {
        kvl_desc_type d;
        kvl_cdall(world, d, info, {.nl = nl});
        kvl_cdasb(d, info);
        kvl_cdfree(d, info);
      },
      [&] {
        MPI_Allreduce(MPI_IN_PLACE, counts.data(), np + 1, kvl_mpi_lpk_, MPI_SUM, comm);
        for (int k = 0; k < 4 && np > 1; ++k) MPI_Alltoall(flags.data(), 4, kvl_mpi_mpk_, back.data(), 4, kvl_mpi_mpk_, comm);
      });
  if (info != 0) state.SkipWithError("road failed");
}
BENCHMARK(BM_Road)->Unit(benchmark::kMicrosecond)->Iterations(200)->UseRealTime();

constexpr int64_t kRows = 10'000'000;

kvl_gen_block_map& big_map() {
  static kvl_gen_block_map m;
  if (m.is_null()) {
    int32_t info = 0;
    m.gen_block_map_init(world, static_cast<int32_t>(kRows / np), info);
  }
  return m;
}

// The plain rendezvous of the same lists: owned indices and queries to the directory of
// their share of 1..N, answers back.
void raw_rendezvous(const std::vector<int64_t>& own, const std::vector<int64_t>& q, int64_t n,
                    std::vector<int32_t>& ans) {
  const MPI_Comm comm = kvl_m_get_mpi_comm(world);
  const auto unp = static_cast<std::size_t>(np);
  const int64_t share = (n + np - 1) / np;
  auto dir = [&](int64_t g) { return static_cast<std::size_t>((g - 1) / share); };
  std::vector<int> cnt(2 * unp, 0), rcnt(2 * unp);
  for (int64_t g : own) ++cnt[2 * dir(g)];
  for (int64_t g : q) ++cnt[2 * dir(g) + 1];
  MPI_Alltoall(cnt.data(), 2, MPI_INT, rcnt.data(), 2, MPI_INT, comm);
  std::vector<int> sc(unp), sq(unp), rc(unp), rq(unp), oc(unp), oq(unp), orc(unp), orq(unp);
  int a = 0, b = 0, c = 0, d = 0;
  for (std::size_t p = 0; p < unp; ++p) {
    sc[p] = cnt[2 * p], sq[p] = cnt[2 * p + 1], rc[p] = rcnt[2 * p], rq[p] = rcnt[2 * p + 1];
    oc[p] = a, oq[p] = b, orc[p] = c, orq[p] = d;
    a += sc[p], b += sq[p], c += rc[p], d += rq[p];
  }
  std::vector<int64_t> bc(static_cast<std::size_t>(a)), bq(static_cast<std::size_t>(b)), rbc(static_cast<std::size_t>(c) + 1),
      rbq(static_cast<std::size_t>(d) + 1);
  std::vector<int> fq(oq);
  std::vector<int32_t> pos(q.size());
  {
    std::vector<int> fc(oc);
    for (int64_t g : own) bc[static_cast<std::size_t>(fc[dir(g)]++)] = g;
    for (std::size_t k = 0; k < q.size(); ++k) {
      const int at = fq[dir(q[k])]++;
      bq[static_cast<std::size_t>(at)] = q[k];
      pos[static_cast<std::size_t>(at)] = static_cast<int32_t>(k);
    }
  }
  MPI_Alltoallv(bc.data(), sc.data(), oc.data(), MPI_INT64_T, rbc.data(), rc.data(), orc.data(), MPI_INT64_T, comm);
  MPI_Alltoallv(bq.data(), sq.data(), oq.data(), MPI_INT64_T, rbq.data(), rq.data(), orq.data(), MPI_INT64_T, comm);
  std::vector<std::pair<int64_t, int32_t>> cl;
  cl.reserve(static_cast<std::size_t>(c));
  for (int p = 0; p < np; ++p)
    for (int k = orc[static_cast<std::size_t>(p)]; k < orc[static_cast<std::size_t>(p)] + rc[static_cast<std::size_t>(p)]; ++k)
      cl.emplace_back(rbc[static_cast<std::size_t>(k)], p);
  std::sort(cl.begin(), cl.end());
  std::vector<int32_t> ra(static_cast<std::size_t>(d) + 1, -1), back(q.size() + 1);
  for (int k = 0; k < d; ++k) {
    auto it = std::lower_bound(cl.begin(), cl.end(), std::pair<int64_t, int32_t>{rbq[static_cast<std::size_t>(k)], -1});
    if (it != cl.end() && it->first == rbq[static_cast<std::size_t>(k)]) ra[static_cast<std::size_t>(k)] = it->second;
  }
  MPI_Alltoallv(ra.data(), rq.data(), orq.data(), MPI_INT32_T, back.data(), sq.data(), oq.data(), MPI_INT32_T, comm);
  ans.assign(q.size(), -1);
  for (std::size_t k = 0; k < q.size(); ++k) ans[static_cast<std::size_t>(pos[k])] = back[k];
}

void BM_FndOwner(benchmark::State& state) {
  kvl_gen_block_map& m = big_map();
  const int64_t n = m.get_gr();
  const auto nv = static_cast<std::size_t>(state.range(0));
  std::vector<int64_t> q(nv);
  for (std::size_t k = 0; k < nv; ++k) q[k] = static_cast<int64_t>((k * 2654435761ULL + static_cast<uint64_t>(me)) % static_cast<uint64_t>(n)) + 1;
  std::vector<int64_t> own(static_cast<std::size_t>(m.get_lr()));
  std::iota(own.begin(), own.end(), m.min_glob_row);
  kvl::Array1<int32_t> iprc, ladj;
  std::vector<int32_t> ref;
  int32_t info = 0;
  alternate(
      state, [&] { kvi_graph_fnd_owner(q, iprc, ladj, m, info); }, [&] { raw_rendezvous(own, q, n, ref); });
  for (std::size_t k = 0; k < nv; ++k)
    if (iprc[static_cast<int64_t>(k)] != ref[k]) {
      state.SkipWithError("answers differ");
      break;
    }
  state.counters["stage"] = static_cast<double>(kvl::owners::last_stage());
  state.counters["collectives"] = static_cast<double>(kvl::owners::last_collectives());
}
BENCHMARK(BM_FndOwner)->Unit(benchmark::kMillisecond)->RangeMultiplier(10)->Range(1000, 1000000)->Iterations(10)->UseRealTime();

// Assembly of a block map over 10^7 rows with h halo indices per process, spread evenly over
// the other processes, against one MPI_Alltoall of the counts and one MPI_Alltoallv of the
// same 8-byte lists to their owners. np 1 has no halo and is skipped.
void BM_Cdasb(benchmark::State& state) {
  if (np < 2) {
    state.SkipWithError("needs two processes");
    for (auto _ : state) {
    }
    return;
  }
  const auto h = static_cast<std::size_t>(state.range(0));
  const int32_t nl = static_cast<int32_t>(kRows / np);
  const std::vector<int64_t> halo = kvl_bench::spread_halo(me, np, h, nl);
  kvl_bench::HaloLists raw(kvl_m_get_mpi_comm(world), np, halo, [nl](int64_t g) { return (g - 1) / nl; });
  kvl_desc_type d;
  int32_t info = 0;
  auto prep = [&] {
    kvl_cdfree(d, info);
    kvl_cdall(world, d, info, {.nl = nl});
    std::vector<int64_t> g(halo);
    if (info == 0) d.g2lv1_ins(g, info);
  };
  alternate(
      state, [&] { kvl_cdasb(d, info); }, [&] { raw.exchange(); },
      prep);
  if (info != 0 || !d.is_asb()) state.SkipWithError("assembly failed");
  kvl_cdfree(d, info);
}
BENCHMARK(BM_Cdasb)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000)->Iterations(10)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  kvl_init_mpik(world);
  kvl_info_mpik(world, me, np);
  kvl_bench::run_on_all(me, argc, argv);
  kvl_exit_mpik(world);
  return 0;
}

// Descriptor allocation and assembly against the same collectives made raw, subject and
// baseline alternated in each iteration, every round started at a barrier and timed by the
// slowest process:
//  - the test program's road: kvl_cdall(nl) + kvl_cdasb + kvl_cdfree at nl = 10^5/np, against
//    the block map's sum of np+1 8-byte counts and, for each of the four lists, one all-to-all
//    of four integers per process (np > 1);
//  - the owner search on a block map over 10^7 rows for 10^3..10^6 queries per process spread
//    over 1..N, against one MPI_Alltoall of counts and the MPI_Alltoallv rendezvous of the
//    same lists (claims, queries, answers), reporting the stage and its collective calls;
//  - kvl_cdasb with 10^4 / 10^5 halo indices per process on that map, against the same job in
//    plain code (owners by the block formula, the halo's local numbers grouped by owner, one
//    exchange of counts and one of the 8-byte lists, the owners' conversion by formula, the
//    assembled list and its boundary), and against that exchange alone.
// Run under mpiexec -n 1, 2, 4, 8.
#include <benchmark/benchmark.h>
#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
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

// The same job as a block map's assembly in plain code, the halo (globals in the order of
// insertion, local numbers nl+1, nl+2, ...) given: owners by formula, grouping, one exchange
// of counts and one of the global lists, the owners' conversion by formula, the assembled
// list (per process met: the process, the receive count and indices, the send count and
// indices; then -1) and its boundary (the send indices, ascending without repeats).
class AssemblyJob {
 public:
  AssemblyJob(MPI_Comm comm, int32_t nl, const std::vector<int64_t>& halo)
      : comm_(comm), nl_(nl), halo_(halo), cnt_(static_cast<std::size_t>(np)), rcnt_(cnt_.size()), off_(cnt_.size()),
        roff_(cnt_.size()) {}
  void run() {
    const std::size_t h = halo_.size(), unp = cnt_.size();
    std::fill(cnt_.begin(), cnt_.end(), 0);
    for (int64_t g : halo_) ++cnt_[owner(g)];
    int s = 0;
    for (std::size_t p = 0; p < unp; ++p) off_[p] = s, s += cnt_[p];
    std::vector<int64_t> sbuf(h + 1);
    std::vector<int32_t> rcv(h + 1);
    std::vector<int> at(off_);
    for (std::size_t k = 0; k < h; ++k) {
      const auto p = owner(halo_[k]);
      sbuf[static_cast<std::size_t>(at[p])] = halo_[k];
      rcv[static_cast<std::size_t>(at[p]++)] = nl_ + static_cast<int32_t>(k) + 1;
    }
    MPI_Alltoall(cnt_.data(), 1, MPI_INT, rcnt_.data(), 1, MPI_INT, comm_);
    int r = 0;
    for (std::size_t p = 0; p < unp; ++p) roff_[p] = r, r += rcnt_[p];
    std::vector<int64_t> rbuf(static_cast<std::size_t>(r) + 1);
    MPI_Alltoallv(sbuf.data(), cnt_.data(), off_.data(), MPI_INT64_T, rbuf.data(), rcnt_.data(), roff_.data(),
                  MPI_INT64_T, comm_);
    const int64_t first = int64_t{nl_} * me + 1;
    std::vector<int32_t> list;
    list.reserve(h + static_cast<std::size_t>(r) + 3 * unp + 1);
    for (std::size_t p = 0; p < unp; ++p) {
      if (cnt_[p] == 0 && rcnt_[p] == 0) continue;
      list.push_back(static_cast<int32_t>(p));
      list.push_back(cnt_[p]);
      list.insert(list.end(), rcv.begin() + off_[p], rcv.begin() + off_[p] + cnt_[p]);
      list.push_back(rcnt_[p]);
      for (int k = roff_[p]; k < roff_[p] + rcnt_[p]; ++k)
        list.push_back(static_cast<int32_t>(rbuf[static_cast<std::size_t>(k)] - first + 1));
    }
    list.push_back(-1);
    std::vector<int32_t> bnd(static_cast<std::size_t>(r));
    for (std::size_t k = 0; k < bnd.size(); ++k) bnd[k] = static_cast<int32_t>(rbuf[k] - first + 1);
    std::sort(bnd.begin(), bnd.end());
    bnd.erase(std::unique(bnd.begin(), bnd.end()), bnd.end());
    benchmark::DoNotOptimize(list.data());
    benchmark::DoNotOptimize(bnd.data());
  }

 private:
  std::size_t owner(int64_t g) const { return static_cast<std::size_t>((g - 1) / nl_); }
  MPI_Comm comm_;
  int32_t nl_;
  const std::vector<int64_t>& halo_;
  std::vector<int> cnt_, rcnt_, off_, roff_;
};

// Assembly of a block map over 10^7 rows with h halo indices per process, spread evenly over
// the other processes, against baseline(nl, halo). np 1 has no halo and is skipped.
template <class Baseline>
void cdasb_against(benchmark::State& state, Baseline&& baseline) {
  if (np < 2) {
    state.SkipWithError("needs two processes");
    for (auto _ : state) {
    }
    return;
  }
  const auto h = static_cast<std::size_t>(state.range(0));
  const int32_t nl = static_cast<int32_t>(kRows / np);
  const std::vector<int64_t> halo = kvl_bench::spread_halo(me, np, h, nl);
  kvl_desc_type d;
  int32_t info = 0;
  auto prep = [&] {
    kvl_cdfree(d, info);
    kvl_cdall(world, d, info, {.nl = nl});
    std::vector<int64_t> g(halo);
    if (info == 0) d.g2lv1_ins(g, info);
  };
  alternate(
      state, [&] { kvl_cdasb(d, info); }, [&] { baseline(nl, halo); }, prep);
  if (info != 0 || !d.is_asb()) state.SkipWithError("assembly failed");
  kvl_cdfree(d, info);
}

void BM_Cdasb(benchmark::State& state) {
  std::unique_ptr<AssemblyJob> job;
  cdasb_against(state, [&](int32_t nl, const std::vector<int64_t>& halo) {
    if (!job) job = std::make_unique<AssemblyJob>(kvl_m_get_mpi_comm(world), nl, halo);
    job->run();
  });
}
BENCHMARK(BM_Cdasb)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000)->Iterations(10)->UseRealTime();

// Against one MPI_Alltoall of the counts and one MPI_Alltoallv of the same lists alone.
void BM_CdasbOneExchange(benchmark::State& state) {
  std::unique_ptr<kvl_bench::HaloLists> raw;
  cdasb_against(state, [&](int32_t nl, const std::vector<int64_t>& halo) {
    if (!raw)
      raw = std::make_unique<kvl_bench::HaloLists>(kvl_m_get_mpi_comm(world), np, halo,
                                                   [nl](int64_t g) { return (g - 1) / nl; });
    raw->exchange();
  });
}
BENCHMARK(BM_CdasbOneExchange)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000)->Iterations(10)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  kvl_init_mpik(world);
  kvl_info_mpik(world, me, np);
  kvl_bench::run_on_all(me, argc, argv);
  kvl_exit_mpik(world);
  return 0;
}

// Descriptor creation from owned lists against plain code doing the same job, subject and
// baseline alternated in each iteration, every round started at a barrier and timed by the
// slowest process:
//  - kvl_cdall(vl) over 10^7 indices in contiguous blocks (HASH from two processes), 10^5 halo
//    insertions per process spread over the others, kvl_cdasb and kvl_cdfree, against the
//    same job in plain code (a flat open-addressing table of the owned indices, the same halo
//    insertions with a local-to-global list, the new halo indices grouped by owner and sent in
//    one exchange of counts and lists, the owners converting them to local numbers), and
//    against that exchange alone (one MPI_Alltoall of the counts and one MPI_Alltoallv of the
//    same 8-byte halo lists);
//  - the checked creation (kvl_cd_inloc with globalcheck) at m = 10^6, against one
//    MPI_Allreduce of the words the creation sums: m counts in lanes of the width it takes
//    for np processes.
// Run under mpiexec -n 1, 2, 4, 8.
#include <benchmark/benchmark.h>
#include <mpi.h>

#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/base/tools/kvl_cdall.hpp"
#include "korvel/base/tools/kvl_cdasb.hpp"
#include "korvel/base/tools/kvl_cdcrea.hpp"
#include "bench/bench_flat_table.hpp"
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

// The same job as creation, insertion and assembly in plain code, each owned block of nl
// indices to its process by formula. Each round takes its blocks anew, as the descriptor does.
class SameJob {
 public:
  SameJob(MPI_Comm comm, int64_t nl) : comm_(comm), nl_(nl), cnt_(static_cast<std::size_t>(np)), rcnt_(cnt_.size()),
                                         off_(cnt_.size()), roff_(cnt_.size()) {}
  void run(const std::vector<int64_t>& own, const std::vector<int64_t>& halo) {
    const std::size_t n = own.size(), h = halo.size();
    kvl_bench::FlatTable t(n + h);
    auto l2g = kvl_bench::huge_block<int64_t>(n + h, false);
    int32_t v = 0;
    for (std::size_t k = 0; k < n; ++k) {
      t.insert(own[k], static_cast<int32_t>(k + 1), v);
      l2g[k] = own[k];
    }
    std::size_t nc = n;
    for (int64_t g : halo)
      if (t.insert(g, static_cast<int32_t>(nc + 1), v)) l2g[nc++] = g;
    // The new halo indices grouped by owner, one exchange of counts and lists.
    std::fill(cnt_.begin(), cnt_.end(), 0);
    for (std::size_t k = n; k < nc; ++k) ++cnt_[owner(l2g[k])];
    int s = 0;
    for (std::size_t p = 0; p < cnt_.size(); ++p) off_[p] = s, s += cnt_[p];
    std::vector<int64_t> sbuf(static_cast<std::size_t>(s) + 1);
    std::vector<int> at(off_);
    for (std::size_t k = n; k < nc; ++k) sbuf[static_cast<std::size_t>(at[owner(l2g[k])]++)] = l2g[k];
    MPI_Alltoall(cnt_.data(), 1, MPI_INT, rcnt_.data(), 1, MPI_INT, comm_);
    int r = 0;
    for (std::size_t p = 0; p < cnt_.size(); ++p) roff_[p] = r, r += rcnt_[p];
    std::vector<int64_t> rbuf(static_cast<std::size_t>(r) + 1);
    MPI_Alltoallv(sbuf.data(), cnt_.data(), off_.data(), MPI_INT64_T, rbuf.data(), rcnt_.data(), roff_.data(),
                  MPI_INT64_T, comm_);
    // What the others need from this process, as local numbers.
    std::vector<int32_t> send(static_cast<std::size_t>(r) + 1);
    for (int k = 0; k < r; ++k) send[static_cast<std::size_t>(k)] = t.find(rbuf[static_cast<std::size_t>(k)]);
    benchmark::DoNotOptimize(send.data());
    benchmark::DoNotOptimize(l2g.get());
  }

 private:
  std::size_t owner(int64_t g) const { return static_cast<std::size_t>((g - 1) / nl_); }
  MPI_Comm comm_;
  int64_t nl_;
  std::vector<int> cnt_, rcnt_, off_, roff_;
};

constexpr int64_t kRows = 10'000'000;

// Creation, insertion and assembly against baseline(own, halo, nl).
template <class Baseline>
void create_insert_assemble(benchmark::State& state, Baseline&& baseline) {
  const int64_t nl = kRows / np;
  const std::vector<int64_t> own = block(kRows);
  const std::vector<int64_t> halo = kvl_bench::spread_halo(me, np, 100'000, nl);
  const std::size_t h = halo.size();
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
      [&] { baseline(own, halo, nl); });
  if (info != 0) state.SkipWithError("creation or assembly failed");
  state.SetLabel(fmt);
}

void BM_CreateInsertAssemble(benchmark::State& state) {
  std::unique_ptr<SameJob> job;
  create_insert_assemble(state, [&](const std::vector<int64_t>& own, const std::vector<int64_t>& halo, int64_t nl) {
    if (!job) job = std::make_unique<SameJob>(kvl_m_get_mpi_comm(world), nl);
    job->run(own, halo);
  });
}
BENCHMARK(BM_CreateInsertAssemble)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

// Against the halo lists' exchange alone, grouped beforehand.
void BM_CreateInsertAssembleOneExchange(benchmark::State& state) {
  std::unique_ptr<kvl_bench::HaloLists> raw;
  create_insert_assemble(state, [&](const std::vector<int64_t>&, const std::vector<int64_t>& halo, int64_t nl) {
    if (!raw)
      raw = std::make_unique<kvl_bench::HaloLists>(kvl_m_get_mpi_comm(world), np, halo,
                                                   [nl](int64_t g) { return (g - 1) / nl; });
    raw->exchange();
  });
}
BENCHMARK(BM_CreateInsertAssembleOneExchange)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

// The 4-byte words of the creation's table of m counts: lanes of 2..32 bits, the narrowest
// that holds np below its top bit.
int64_t count_words(int64_t m) {
  int width = 2;
  while (width < 32 && np > (1 << (width - 1)) - 1) width *= 2;
  const int64_t lanes = 32 / width;
  return (m + lanes - 1) / lanes;
}

void BM_CheckedLists(benchmark::State& state) {
  constexpr int64_t kM = 1'000'000;
  const std::vector<int64_t> own = block(kM);
  const int64_t words = count_words(kM);
  std::vector<int32_t> table(static_cast<std::size_t>(words), 0);
  const MPI_Comm comm = kvl_m_get_mpi_comm(world);
  int32_t info = 0;
  alternate(
      state,
      [&] {
        kvl_desc_type d;
        kvl_cd_inloc(own, world, d, info, {.globalcheck = true});
      },
      [&] { MPI_Allreduce(MPI_IN_PLACE, table.data(), static_cast<int>(words), MPI_INT32_T, MPI_SUM, comm); });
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

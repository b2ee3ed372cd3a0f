// Pairs on several processes: every round starts at a barrier, and a round's time is the
// slowest process's (one maximum over all rounds at the end, so no collective is timed but the
// subject's and the baseline's own). Every process runs the same benchmarks; give the others
// QuietReporter so that only process 0 prints.
#pragma once

#include <cblas.h>
#include <mpi.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "korvel/base/modules/kvl_const.hpp"
#include "bench/bench_pairs.hpp"

namespace kvl_bench {

struct MpiSync {
  MPI_Comm comm;
  void before_round() { MPI_Barrier(comm); }
  void combine_max(double* values, std::size_t count) {
    MPI_Allreduce(MPI_IN_PLACE, values, static_cast<int>(count), kvl_mpi_r_dpk_, MPI_MAX, comm);
  }
};

class QuietReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>&) override {}
};

// Runs the registered benchmarks on every process; process `me` 0 prints. Each process runs
// one thread (unless blas_as_set: then BLAS keeps the threads it has): idle BLAS threads would
// take cores from the others.
inline void run_on_all(int me, int argc, char** argv, bool blas_as_set = false) {
  if (!blas_as_set) openblas_set_num_threads(1);
  benchmark::Initialize(&argc, argv);
  if (me == 0) {
    PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
  } else {
    QuietReporter quiet;
    benchmark::RunSpecifiedBenchmarks(&quiet);
  }
  benchmark::Shutdown();
}

// h halo indices of process me over blocks of nl indices per process: the k-th is index
// k/(np-1) of process me+1+(k mod (np-1))'s block. No halo on one process.
inline std::vector<int64_t> spread_halo(int me, int np, std::size_t h, int64_t nl) {
  if (np < 2) return {};
  const auto unp = static_cast<std::size_t>(np);
  std::vector<int64_t> halo(h);
  for (std::size_t k = 0; k < h; ++k) {
    const auto p = static_cast<int64_t>((static_cast<std::size_t>(me) + 1 + k % (unp - 1)) % unp);
    halo[k] = p * nl + 1 + static_cast<int64_t>(k / (unp - 1));
  }
  return halo;
}

// The raw form of a halo exchange: halo indices grouped by owner, sent as one MPI_Alltoall of
// the counts and one MPI_Alltoallv of the 8-byte lists.
class HaloLists {
 public:
  // owner(g) in 0..np-1 for every halo index.
  template <class Owner>
  HaloLists(MPI_Comm comm, int np, const std::vector<int64_t>& halo, Owner&& owner)
      : comm_(comm), cnt_(static_cast<std::size_t>(np), 0), rcnt_(cnt_.size()), off_(cnt_.size(), 0),
        roff_(cnt_.size()), sorted_(halo.size()) {
    for (int64_t g : halo) ++cnt_[static_cast<std::size_t>(owner(g))];
    for (std::size_t p = 1; p < cnt_.size(); ++p) off_[p] = off_[p - 1] + cnt_[p - 1];
    std::vector<int> at(cnt_.size(), 0);
    for (int64_t g : halo) {
      const auto p = static_cast<std::size_t>(owner(g));
      sorted_[static_cast<std::size_t>(off_[p] + at[p]++)] = g;
    }
  }
  void exchange() {
    std::vector<int> c(cnt_);
    MPI_Alltoall(c.data(), 1, MPI_INT, rcnt_.data(), 1, MPI_INT, comm_);
    int t = 0;
    for (std::size_t p = 0; p < cnt_.size(); ++p) roff_[p] = t, t += rcnt_[p];
    recv_.resize(static_cast<std::size_t>(t) + 1);
    MPI_Alltoallv(sorted_.data(), c.data(), off_.data(), MPI_INT64_T, recv_.data(), rcnt_.data(), roff_.data(),
                  MPI_INT64_T, comm_);
  }

 private:
  MPI_Comm comm_;
  std::vector<int> cnt_, rcnt_, off_, roff_;
  std::vector<int64_t> sorted_, recv_;
};

// One round of f on every process of MPI_COMM_WORLD: a barrier, then the slowest process's
// time in seconds.
template <class F>
double world_round(F&& f) {
  MPI_Barrier(MPI_COMM_WORLD);
  const double t0 = MPI_Wtime();
  f();
  double t = MPI_Wtime() - t0;
  MPI_Allreduce(MPI_IN_PLACE, &t, 1, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
  return t;
}

// Subject and baseline rounds alternated (baseline first in every other iteration), prep run
// untimed before each subject round; counters subject_<unit>, baseline_<unit> (unit "us" or
// "ms") and ratio.
template <class S, class B, class P>
void alternate_rounds(benchmark::State& state, S&& subject, B&& baseline, P&& prep, const std::string& unit) {
  // One untimed round of each first: the timed rounds see the steady state, not the first
  // call's growth of either side's heap.
  (void)world_round(baseline);
  prep();
  (void)world_round(subject);
  double ts = 0, tb = 0;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    if (flip) tb += world_round(baseline);
    prep();
    ts += world_round(subject);
    if (!flip) tb += world_round(baseline);
  }
  const double scale = (unit == "us" ? 1e6 : 1e3) / static_cast<double>(state.iterations());
  state.counters["subject_" + unit] = scale * ts;
  state.counters["baseline_" + unit] = scale * tb;
  state.counters["ratio"] = ts / tb;
}

}  // namespace kvl_bench

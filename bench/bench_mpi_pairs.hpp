// Subject against baseline on several processes, alternated in pairs. Process 0 leads: it
// tells every process which batch to run next (baseline or subject, a length and a number of
// rounds) with one broadcast, and times each batch between two barriers; the others follow.
// Batches of a pair run in turn, the order swapped every pair, and the ratio of each pair is
// kept, so that drift of the machine falls on both sides. A benchmark per length reports the
// median ratio and its quartiles as counters.
//   kvl_bench::MpiPairs pairs(comm, [](kvl_bench::Side side, int64_t len, int64_t rounds) {...});
//   if (rank == 0) { register pairs.benchmark(name, len) ...; run; pairs.stop(); } else pairs.follow();
#pragma once

#include <benchmark/benchmark.h>
#include <mpi.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kvl_bench {

enum class Side : int64_t { stop = 0, baseline = 1, subject = 2 };

class MpiPairs {
 public:
  // `run(side, len, rounds)` runs one batch on every process.
  using Batch = std::function<void(Side, int64_t, int64_t)>;
  MpiPairs(MPI_Comm comm, Batch run, int pairs = 15, double batch_seconds = 0.02)
      : comm_(comm), run_(std::move(run)), pairs_(pairs), batch_seconds_(batch_seconds) {}

  // Followers: run what the leader announces until it stops.
  void follow() {
    for (;;) {
      int64_t msg[3];
      MPI_Bcast(msg, 3, MPI_INT64_T, 0, comm_);
      if (static_cast<Side>(msg[0]) == Side::stop) return;
      timed(static_cast<Side>(msg[0]), msg[1], msg[2]);
    }
  }
  void stop() { announce(Side::stop, 0, 0); }

  // Leader: one Google Benchmark case of all the pairs at `len`.
  benchmark::internal::Benchmark* benchmark(const std::string& name, int64_t len) {
    return benchmark::RegisterBenchmark(name.c_str(), [this, len](benchmark::State& state) { measure(state, len); })
        ->Arg(len)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }

 private:
  void announce(Side side, int64_t len, int64_t rounds) {
    int64_t msg[3] = {static_cast<int64_t>(side), len, rounds};
    MPI_Bcast(msg, 3, MPI_INT64_T, 0, comm_);
  }
  double timed(Side side, int64_t len, int64_t rounds) {
    MPI_Barrier(comm_);
    const double t0 = MPI_Wtime();
    run_(side, len, rounds);
    MPI_Barrier(comm_);
    return MPI_Wtime() - t0;
  }
  double batch(Side side, int64_t len, int64_t rounds) {
    announce(side, len, rounds);
    return timed(side, len, rounds);
  }

  void measure(benchmark::State& state, int64_t len) {
    std::vector<double> ratio, base, subj;
    int64_t rounds = 1;
    for (auto _ : state) {
      // Rounds per batch: doubled until a baseline batch lasts batch_seconds_, after a
      // warm-up batch of the subject.
      batch(Side::subject, len, rounds);
      while (batch(Side::baseline, len, rounds) < batch_seconds_ && rounds < (int64_t{1} << 30)) rounds *= 2;
      for (int k = 0; k < pairs_; ++k) {
        const bool base_first = k % 2 == 0;
        const double first = batch(base_first ? Side::baseline : Side::subject, len, rounds);
        const double second = batch(base_first ? Side::subject : Side::baseline, len, rounds);
        const double b = base_first ? first : second, s = base_first ? second : first;
        base.push_back(b / static_cast<double>(rounds));
        subj.push_back(s / static_cast<double>(rounds));
        ratio.push_back(s / b);
      }
      std::sort(subj.begin(), subj.end());
      state.SetIterationTime(subj[subj.size() / 2]);
    }
    std::sort(ratio.begin(), ratio.end());
    std::sort(base.begin(), base.end());
    const auto at = [](const std::vector<double>& v, double q) {
      return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
    };
    state.counters["ratio"] = at(ratio, 0.5);
    state.counters["ratio_q1"] = at(ratio, 0.25);
    state.counters["ratio_q3"] = at(ratio, 0.75);
    state.counters["base_us"] = at(base, 0.5) * 1e6;
    state.counters["subj_us"] = at(subj, 0.5) * 1e6;
    state.counters["rounds"] = static_cast<double>(rounds);
  }

  MPI_Comm comm_;
  Batch run_;
  int pairs_;
  double batch_seconds_;
};

}  // namespace kvl_bench

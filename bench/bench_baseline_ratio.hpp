// Baseline and subject benchmarks registered in turn for each length of one run: the
// baseline's seconds per iteration are kept by length, and the subject's run of the same
// length reports its own as a ratio to them.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace kvl_bench {

class BaselineRatio {
 public:
  explicit BaselineRatio(std::string counter) : counter_(std::move(counter)) {}

  // A finished run at `len` that took `seconds` over all its iterations.
  void record(benchmark::State& state, bool is_baseline, int64_t len, double seconds) {
    const double per_iteration = seconds / static_cast<double>(state.iterations());
    if (is_baseline) {
      baseline_[len] = per_iteration;
    } else if (const auto it = baseline_.find(len); it != baseline_.end()) {
      state.counters[counter_] = per_iteration / it->second;
    }
  }

 private:
  std::string counter_;
  std::map<int64_t, double> baseline_;
};

}  // namespace kvl_bench

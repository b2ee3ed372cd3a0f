// Subject against baseline in alternating pairs of short timed rounds: subject, baseline,
// subject, baseline, ... Each pair gives one ratio, subject time / baseline time (below 1: the
// subject is faster); a benchmark reports the median ratio with its quartiles and extremes.
// A change of the machine's speed during a run touches both rounds of a pair alike.
//
//   void BM_x(benchmark::State& state) {
//     kvl_bench::compare(state, [&] { subject(); }, [&] { baseline(); });
//   }
//   BENCHMARK(BM_x)->Arg(1000)->Apply(kvl_bench::paired);
//   KVL_BENCH_PAIRS_MAIN()
//
// A round repeats its call until it lasts PairPlan::round_seconds; a side built with
// `with_reset(reset, run)` gets its input reset, untimed, before every call, and then every
// round of both sides is one call. A side built with `self_timed(run)` reports its own time:
// run() returns the seconds of its work (a peer in another process, whose start-up and
// messages are not part of it). Several processes agree through a sync object (see
// bench_pairs_mpi.hpp); one process needs none.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace kvl_bench {

struct PairPlan {
  double round_seconds = 1e-3;  // a round repeats its call until it lasts this long
  double budget_seconds = 2.0;  // the pairs of one benchmark take about this long
  int64_t min_pairs = 9;
  int64_t max_pairs = 401;
};

struct PairStats {
  int64_t pairs = 0;        // pairs measured
  int64_t calls = 0;        // calls per round
  double subject_s = 0;     // median seconds per call
  double baseline_s = 0;
  double ratio = 0;         // median of the pairs' subject / baseline
  double q1 = 0, q3 = 0;    // its quartiles
  double lo = 0, hi = 0;    // its extremes
};

// One process: nothing to agree on.
struct LocalSync {
  void before_round() {}
  // Replaces each value by its maximum over the processes.
  void combine_max(double*, std::size_t) {}
};

template <class Reset, class Run>
struct WithReset {
  Reset reset;
  Run run;
};
template <class Reset, class Run>
WithReset<Reset, Run> with_reset(Reset reset, Run run) {
  return {std::move(reset), std::move(run)};
}

template <class Run>
struct SelfTimed {
  Run run;
};
template <class Run>
SelfTimed<Run> self_timed(Run run) {
  return {std::move(run)};
}

namespace detail {

template <class F>
inline constexpr bool is_self_timed = false;
template <class R>
inline constexpr bool is_self_timed<SelfTimed<R>> = true;

template <class F>
inline constexpr bool is_with_reset = false;
template <class R, class U>
inline constexpr bool is_with_reset<WithReset<R, U>> = true;
template <class F>
inline constexpr bool has_reset = is_with_reset<std::remove_cvref_t<F>>;

template <class F>
double timed_round(F& f, int64_t calls) {
  using Clock = std::chrono::steady_clock;
  if constexpr (is_self_timed<std::remove_cvref_t<F>>) {
    double t = 0;
    for (int64_t k = 0; k < calls; ++k) t += f.run();
    return t;
  } else if constexpr (has_reset<F>) {
    f.reset();
    benchmark::ClobberMemory();
    const auto t0 = Clock::now();
    f.run();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  } else {
    const auto t0 = Clock::now();
    for (int64_t k = 0; k < calls; ++k) {
      f();
      benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
  }
}

// The p-quantile of sorted values, interpolated between neighbours.
inline double quantile(const std::vector<double>& sorted, double p) {
  const double at = p * static_cast<double>(sorted.size() - 1);
  const auto k = static_cast<std::size_t>(at);
  if (k + 1 >= sorted.size()) return sorted.back();
  return sorted[k] + (at - static_cast<double>(k)) * (sorted[k + 1] - sorted[k]);
}

inline double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return quantile(v, 0.5);
}

}  // namespace detail

// Runs the pairs. Every process of a sync object makes the same calls in the same order: each
// round starts after sync.before_round(), and every round's time is the maximum over the
// processes, so the calls per round and the number of pairs taken from them agree.
template <class Subject, class Baseline, class Sync = LocalSync>
PairStats run_pairs(Subject& subject, Baseline& baseline, const PairPlan& plan = {}, Sync sync = {}) {
  constexpr bool one_call = detail::has_reset<Subject> || detail::has_reset<Baseline>;
  auto pair = [&](int64_t calls, double* t) {
    sync.before_round();
    t[0] = detail::timed_round(subject, calls);
    sync.before_round();
    t[1] = detail::timed_round(baseline, calls);
  };

  double t[2];
  pair(1, t);  // warm-up: first touch of the data, caches, lazy set-up
  sync.combine_max(t, 2);
  int64_t calls = 1;
  if (!one_call) {
    pair(calls, t);
    sync.combine_max(t, 2);
    for (;;) {
      // Grow the calls per round until the shorter side's round lasts round_seconds, unless
      // the longer side's would then last more than 20 of them.
      const double shorter = std::min(t[0], t[1]), longer = std::max(t[0], t[1]);
      if (shorter >= plan.round_seconds || longer >= 20 * plan.round_seconds) break;
      const double grow = std::min({shorter > 0 ? 1.1 * plan.round_seconds / shorter : 100.0,
                                    20 * plan.round_seconds / longer, 100.0});
      calls = std::max(calls + 1, static_cast<int64_t>(grow * static_cast<double>(calls)));
      pair(calls, t);
      sync.combine_max(t, 2);
    }
  }
  const double per_pair = t[0] + t[1];
  const double fit = per_pair > 0 ? plan.budget_seconds / per_pair : 1e300;
  const auto pairs = static_cast<int64_t>(
      std::clamp(fit, static_cast<double>(plan.min_pairs), static_cast<double>(plan.max_pairs)));

  std::vector<double> times(2 * static_cast<std::size_t>(pairs));
  for (int64_t p = 0; p < pairs; ++p) pair(calls, &times[2 * p]);
  sync.combine_max(times.data(), times.size());

  std::vector<double> ratios(pairs), ts(pairs), tb(pairs);
  for (int64_t p = 0; p < pairs; ++p) {
    ts[p] = times[2 * p];
    tb[p] = times[2 * p + 1];
    ratios[p] = ts[p] / tb[p];
  }
  std::sort(ratios.begin(), ratios.end());
  PairStats s;
  s.pairs = pairs;
  s.calls = calls;
  s.subject_s = detail::median_of(ts) / static_cast<double>(calls);
  s.baseline_s = detail::median_of(tb) / static_cast<double>(calls);
  s.ratio = detail::quantile(ratios, 0.5);
  s.q1 = detail::quantile(ratios, 0.25);
  s.q3 = detail::quantile(ratios, 0.75);
  s.lo = ratios.front();
  s.hi = ratios.back();
  return s;
}

// The Google Benchmark front: one benchmark iteration runs all pairs (register with
// ->Apply(kvl_bench::paired)); the results become the counters that PairReporter prints.
template <class Subject, class Baseline, class Sync = LocalSync>
PairStats compare(benchmark::State& state, Subject&& subject, Baseline&& baseline, const PairPlan& plan = {},
                  Sync sync = {}) {
  PairStats s;
  if (state.max_iterations != 1) {
    state.SkipWithError("a paired benchmark is registered with ->Apply(kvl_bench::paired)");
    for (auto _ : state) {
    }
    return s;
  }
  for (auto _ : state) s = run_pairs(subject, baseline, plan, sync);
  state.counters["ratio"] = s.ratio;
  state.counters["ratio_q1"] = s.q1;
  state.counters["ratio_q3"] = s.q3;
  state.counters["ratio_min"] = s.lo;
  state.counters["ratio_max"] = s.hi;
  state.counters["subject_s"] = s.subject_s;
  state.counters["baseline_s"] = s.baseline_s;
  state.counters["pairs"] = static_cast<double>(s.pairs);
  state.counters["calls"] = static_cast<double>(s.calls);
  return s;
}

inline void paired(benchmark::internal::Benchmark* b) { b->Iterations(1); }

// The bandwidth of each side, subject_GBps and baseline_GBps, for bytes_per_call bytes moved
// per call.
inline void rate_counters(benchmark::State& state, const PairStats& s, double bytes_per_call) {
  if (s.subject_s > 0) state.counters["subject_GBps"] = bytes_per_call / s.subject_s * 1e-9;
  if (s.baseline_s > 0) state.counters["baseline_GBps"] = bytes_per_call / s.baseline_s * 1e-9;
}

// One line per benchmark: name, subject and baseline per call, the median ratio with its
// quartiles and extremes, pairs x calls per round, then the benchmark's own counters.
class PairReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context& context) override {
    PrintBasicContext(&GetErrorStream(), context);
    std::printf("%-48s %10s %10s %8s %20s %20s  %s\n", "subject / baseline", "subject", "baseline", "ratio",
                "quartiles", "min .. max", "pairs x calls");
    return true;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) print(run);
    std::fflush(stdout);
  }

 private:
  static std::string name_of(const Run& run) {
    std::string name = run.run_name.function_name;
    if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
    if (run.run_type == Run::RT_Aggregate) name += "_" + run.aggregate_name;
    return name;
  }

  static std::string seconds_text(double s) {
    const char* unit = "s";
    if (s < 1e-6) {
      s *= 1e9, unit = "ns";
    } else if (s < 1e-3) {
      s *= 1e6, unit = "us";
    } else if (s < 1) {
      s *= 1e3, unit = "ms";
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3g %s", s, unit);
    return buf;
  }

  // Three decimals, or three digits for a ratio far below 1.
  static std::string ratio_text(double r) {
    char buf[32];
    std::snprintf(buf, sizeof buf, r >= 0.1 || r == 0 ? "%.3f" : "%.3g", r);
    return buf;
  }

  static void print(const Run& run) {
    const std::string name = name_of(run);
    if (run.error_occurred) {
      std::printf("%-48s ERROR: %s\n", name.c_str(), run.error_message.c_str());
      return;
    }
    const auto& c = run.counters;
    auto value = [&c](const char* key) {
      const auto it = c.find(key);
      return it == c.end() ? 0.0 : static_cast<double>(it->second);
    };
    auto range = [&value](const char* a, const char* b) {
      return "[" + ratio_text(value(a)) + " " + ratio_text(value(b)) + "]";
    };
    std::string line;
    char buf[256];
    if (c.count("ratio") != 0) {
      std::snprintf(buf, sizeof buf, "%-48s %10s %10s %8s %20s %20s  %g x %g", name.c_str(),
                    seconds_text(value("subject_s")).c_str(), seconds_text(value("baseline_s")).c_str(),
                    ratio_text(value("ratio")).c_str(), range("ratio_q1", "ratio_q3").c_str(),
                    range("ratio_min", "ratio_max").c_str(), value("pairs"), value("calls"));
    } else {
      const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      std::snprintf(buf, sizeof buf, "%-48s %10s", name.c_str(), seconds_text(seconds).c_str());
    }
    line = buf;
    for (const auto& [key, counter] : c) {
      if (own(key)) continue;
      std::snprintf(buf, sizeof buf, "  %s=%.4g", key.c_str(), static_cast<double>(counter));
      line += buf;
    }
    if (!run.report_label.empty()) line += "  " + run.report_label;
    std::printf("%s\n", line.c_str());
  }

  static bool own(const std::string& key) {
    static const char* const keys[] = {"ratio",     "ratio_q1",   "ratio_q3", "ratio_min", "ratio_max",
                                       "subject_s", "baseline_s", "pairs",    "calls"};
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
  }
};

// Runs the registered benchmarks with PairReporter on the console (--benchmark_out still
// writes the library's own formats).
inline int run_main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace kvl_bench

#define KVL_BENCH_PAIRS_MAIN() \
  int main(int argc, char** argv) { return kvl_bench::run_main(argc, argv); }

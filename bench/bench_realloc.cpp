// Growth and reallocation against their standard baselines, each ratio measured in one run:
//  - 10^7 one-element growth calls (kvl_ensure_size, then a store) against std::vector::push_back;
//  - reallocations that keep 10^8 bytes, against memcpy (see BM_ReallocVsMemcpy).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "korvel/base/modules/kvl_realloc.hpp"

namespace {

constexpr int32_t kGrowCalls = 10'000'000;
constexpr int64_t kBytes = 100'000'000;
constexpr int64_t kDoubles = kBytes / 8;

template <class F>
double seconds(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double grow_subject() {
  kvl::Array1<int32_t> v;
  int32_t info = 0;
  const double t = seconds([&] {
    for (int32_t i = 1; i <= kGrowCalls; ++i) {
      kvl_ensure_size(i, v, info);
      v[i - 1] = i;
    }
  });
  benchmark::DoNotOptimize(v.data());
  return t;
}

double grow_baseline() {
  std::vector<int32_t> v;
  const double t = seconds([&] {
    for (int32_t i = 1; i <= kGrowCalls; ++i) v.push_back(i);
  });
  benchmark::DoNotOptimize(v.data());
  return t;
}

// Subject and baseline alternate within each iteration; the counter is baseline / subject
// time (1 = as fast as push_back, 0.5 = twice as slow).
void BM_EnsureSizeVsPushBack(benchmark::State& state) {
  double subject = 0, baseline = 0;
  for (auto _ : state) {
    subject += grow_subject();
    baseline += grow_baseline();
  }
  state.counters["ensure_s"] = subject / state.iterations();
  state.counters["push_back_s"] = baseline / state.iterations();
  state.counters["speed_vs_push_back"] = baseline / subject;
}
BENCHMARK(BM_EnsureSizeVsPushBack)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Reallocations that keep 10^8 bytes of contents, against memcpy of 10^8 bytes into a warm
// buffer and against malloc + memcpy + free of the same size. Each iteration does one
// reallocation, alternating between two shapes:
//  0: one dimension, 10^8 bytes grown by a quarter (the growth rule's step) and shrunk back;
//  1: one dimension, the lower bound changed (1 <-> 0) at the same length;
//  2: two dimensions, a leading extent changed (10^4 x 1250 doubles <-> (10^4 + 1) x 1250):
//     the block is resized and the columns slide to their new offsets within it.
void BM_ReallocVsMemcpy(benchmark::State& state) {
  const int scenario = static_cast<int>(state.range(0));
  constexpr int64_t rows = 10'000, cols = kDoubles / rows;
  kvl::Array1<double> a;
  kvl::Array2<double> m;
  int32_t info = 0;
  if (scenario == 2) {
    kvl_realloc(rows, cols, m, info, 1.0);
  } else {
    kvl_realloc(kDoubles, a, info, 1.0);
  }
  std::vector<double> src(kDoubles, 1.0), dst(kDoubles, 0.0);
  double subject = 0, warm = 0, fresh = 0;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    subject += seconds([&] {
      if (scenario == 0) kvl_realloc(flip ? kDoubles + kDoubles / 4 : kDoubles, a, info);
      if (scenario == 1) kvl_realloc(kDoubles, a, info, {}, flip ? int64_t{0} : int64_t{1});
      if (scenario == 2) kvl_realloc(flip ? rows + 1 : rows, cols, m, info);
    });
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(m.data());
    warm += seconds([&] { std::memcpy(dst.data(), src.data(), kBytes); });
    benchmark::DoNotOptimize(dst.data());
    fresh += seconds([&] {
      void* p = std::malloc(kBytes);
      std::memcpy(p, src.data(), kBytes);
      benchmark::DoNotOptimize(p);
      std::free(p);
    });
  }
  if (info != 0) state.SkipWithError("reallocation failed");
  static const char* const labels[] = {"rk1 grow/shrink by 1/4", "rk1 lower bound only", "rk2 leading extent"};
  state.SetLabel(labels[scenario]);
  state.counters["realloc_s"] = subject / state.iterations();
  state.counters["memcpy_s"] = warm / state.iterations();
  state.counters["speed_vs_memcpy"] = warm / subject;
  state.counters["speed_vs_malloc_memcpy"] = fresh / subject;
}
BENCHMARK(BM_ReallocVsMemcpy)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

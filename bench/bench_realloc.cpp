// Growth and reallocation against their standard baselines, each ratio measured in one run:
//  - 10^7 one-element growth calls (kvl_ensure_size, then a store) against std::vector::push_back;
//  - a reallocation of 10^8 bytes (a change of lower bound: fresh block, full copy) against
//    memcpy into a warm buffer, and against malloc + memcpy + free of the same size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/modules/kvl_realloc.hpp"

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

void BM_ReallocVsMemcpy(benchmark::State& state) {
  kvl::Array1<double> a;
  int32_t info = 0;
  kvl_realloc(kDoubles, a, info, 1.0);
  std::vector<double> src(kDoubles, 1.0), dst(kDoubles, 0.0);
  double subject = 0, warm = 0, fresh = 0;
  int64_t lb = 1;
  for (auto _ : state) {
    lb = lb == 1 ? 0 : 1;  // a new lower bound forces a fresh block and a full copy
    subject += seconds([&] { kvl_realloc(kDoubles, a, info, 0.0, lb); });
    benchmark::DoNotOptimize(a.data());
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
  state.counters["realloc_s"] = subject / state.iterations();
  state.counters["speed_vs_memcpy"] = warm / subject;
  state.counters["speed_vs_malloc_memcpy"] = fresh / subject;
}
BENCHMARK(BM_ReallocVsMemcpy)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

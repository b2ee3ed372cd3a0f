// kvl_mqsort against std::sort on random int32 keys, and kvl_mbsrch against std::lower_bound.
// Each benchmark times subject and baseline in the same iteration on the same data and reports
// ratio = subject time / baseline time (below 1 means the subject is faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "korvel/base/serial/sort/kvl_qsort.hpp"
#include "korvel/base/serial/sort/kvl_search.hpp"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<int32_t> random_keys(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int32_t> dist(INT32_MIN, INT32_MAX);
  std::vector<int32_t> v(n);
  for (auto& k : v) k = dist(gen);
  return v;
}

template <class F>
double seconds(F&& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_mqsort_vs_std_sort(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<int32_t> keys = random_keys(n, 42);
  std::vector<int32_t> a(n), b(n);
  double t_kvl = 0, t_std = 0;
  for (auto _ : state) {
    a = keys;
    b = keys;
    const double tk = seconds([&] { kvl_mqsort(kvl::StridedView<int32_t>(a.data(), int64_t(n))); });
    const double ts = seconds([&] { std::sort(b.begin(), b.end()); });
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
    state.SetIterationTime(tk);
    t_kvl += tk;
    t_std += ts;
  }
  if (a != b) state.SkipWithError("kvl_mqsort and std::sort disagree");
  state.counters["std_sort_s"] = benchmark::Counter(t_std / double(state.iterations()));
  state.counters["ratio"] = t_kvl / t_std;
}
BENCHMARK(BM_mqsort_vs_std_sort)->Arg(1000000)->Arg(10000000)->UseManualTime()->Unit(benchmark::kMillisecond);

// 10^7 queries in a sorted list of 10^6 keys; half of the queries are present.
void BM_mbsrch_vs_lower_bound(benchmark::State& state) {
  const int32_t find = static_cast<int32_t>(state.range(0));
  const std::size_t n = 1000000, nq = 10000000;
  std::vector<int32_t> v = random_keys(n, 7);
  std::sort(v.begin(), v.end());
  std::vector<int32_t> q = random_keys(nq, 8);
  for (std::size_t k = 0; k < nq; k += 2) q[k] = v[(k * 7919) % n];
  const kvl::StridedView<const int32_t> w(v.data(), int64_t(n));
  double t_kvl = 0, t_std = 0;
  int64_t sum_kvl = 0, sum_std = 0;
  for (auto _ : state) {
    const double tk = seconds([&] {
      for (int32_t key : q) sum_kvl += kvl_mbsrch(key, int32_t(n), w, kvl_sort_up_, find);
    });
    const double ts = seconds([&] {
      for (int32_t key : q) sum_std += std::lower_bound(v.begin(), v.end(), key) - v.begin();
    });
    benchmark::DoNotOptimize(sum_kvl);
    benchmark::DoNotOptimize(sum_std);
    state.SetIterationTime(tk);
    t_kvl += tk;
    t_std += ts;
  }
  state.counters["lower_bound_s"] = benchmark::Counter(t_std / double(state.iterations()));
  state.counters["ratio"] = t_kvl / t_std;
}
BENCHMARK(BM_mbsrch_vs_lower_bound)
    ->ArgName("find")
    ->Arg(kvl_find_any_)
    ->Arg(kvl_find_first_ge_)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Quicksort and binary search against baselines, in alternating pairs (bench_pairs.hpp;
// ratio = subject time / baseline time):
//   mqsort/n          kvl_mqsort against std::sort on n random int32 keys (a fresh copy each call)
//   mbsrch/find/n     16384 queries (half of them present) of kvl_mbsrch in mode `find` (0 any,
//                     1 first_ge, 2 last_le) in n sorted keys, against the same queries through
//                     a branch-free lower bound; aim for first_ge and last_le on 1000 keys: 1.3
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "korvel/base/serial/sort/kvl_qsort.hpp"
#include "korvel/base/serial/sort/kvl_search.hpp"
#include "bench/bench_pairs.hpp"

namespace {

std::vector<int32_t> random_keys(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int32_t> dist(INT32_MIN, INT32_MAX);
  std::vector<int32_t> v(n);
  for (auto& k : v) k = dist(gen);
  return v;
}

void BM_mqsort_vs_std_sort(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<int32_t> keys = random_keys(n, 42);
  std::vector<int32_t> a(n), b(n);
  kvl_bench::compare(
      state,
      kvl_bench::with_reset([&] { a = keys; }, [&] { kvl_mqsort(kvl::StridedView<int32_t>(a.data(), int64_t(n))); }),
      kvl_bench::with_reset([&] { b = keys; }, [&] { std::sort(b.begin(), b.end()); }));
  if (a != b) state.SkipWithError("kvl_mqsort and std::sort disagree");
  state.SetLabel("vs std::sort");
}
BENCHMARK(BM_mqsort_vs_std_sort)->ArgName("n")->Arg(1000000)->Arg(10000000)->Apply(kvl_bench::paired);

// The number of keys below `key` (0-based lower bound), one conditional move per halving.
inline int64_t branch_free_lower_bound(const int32_t* v, int64_t n, int32_t key) {
  if (n <= 0) return 0;
  const int32_t* base = v;
  while (n > 1) {
    const int64_t half = n / 2;
    base = base[half] < key ? base + half : base;
    n -= half;
  }
  return (base - v) + (*base < key);
}

void BM_mbsrch_vs_lower_bound(benchmark::State& state) {
  const auto find = static_cast<int32_t>(state.range(0));
  const auto n = static_cast<std::size_t>(state.range(1));
  constexpr std::size_t nq = 16384;
  std::vector<int32_t> v = random_keys(n, 7);
  std::sort(v.begin(), v.end());
  std::vector<int32_t> q = random_keys(nq, 8);
  for (std::size_t k = 0; k < nq; k += 2) q[k] = v[(k * 7919) % n];
  // Each side sums its answers in a local, so that no store in the loop hides the list's
  // bounds from the compiler.
  const kvl_bench::PairStats s = kvl_bench::compare(
      state,
      [&, w = kvl::StridedView<const int32_t>(v.data(), int64_t(n)), m = int32_t(n)] {
        int64_t sum = 0;
        for (int32_t key : q) sum += kvl_mbsrch(key, m, w, kvl_sort_up_, find);
        benchmark::DoNotOptimize(sum);
      },
      [&, p = v.data(), m = int64_t(n)] {
        int64_t sum = 0;
        for (int32_t key : q) sum += branch_free_lower_bound(p, m, key);
        benchmark::DoNotOptimize(sum);
      });
  state.counters["subject_per_query_ns"] = s.subject_s / nq * 1e9;
  state.counters["baseline_per_query_ns"] = s.baseline_s / nq * 1e9;
  state.SetLabel("vs a branch-free lower bound");
}
BENCHMARK(BM_mbsrch_vs_lower_bound)
    ->ArgNames({"find", "n"})
    ->ArgsProduct({{kvl_find_any_, kvl_find_first_ge_, kvl_find_last_le_}, {1000, 1000000}})
    ->Apply(kvl_bench::paired);

}  // namespace

KVL_BENCH_PAIRS_MAIN()

// List merge sort and in-place reordering against the standard library, ratios in one run:
//   kvl_mmsort vs std::stable_sort on random int32 keys (10^6, 10^7) and on presorted keys;
//   kvl_emsort with an index on int64 keys spread over 2^23 (10^5, 10^6) vs std::stable_sort of
//   the same (key, position) pairs;
//   kvl_ip_reord_d1m2 vs a gather of the same three arrays through temporaries.
// Subject and baseline alternate in pairs on the same input (bench_pairs.hpp); ratio = subject
// time / baseline time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "korvel/base/modules/auxil/kvl_ip_reord.hpp"
#include "korvel/base/serial/sort/kvl_msort.hpp"
#include "bench/bench_pairs.hpp"

namespace {

std::vector<int32_t> random_keys(int64_t n, uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::vector<int32_t> k(static_cast<std::size_t>(n));
  for (int32_t& v : k) v = static_cast<int32_t>(gen());
  return k;
}

// Subject and baseline in alternating pairs, each call on a fresh copy of the input (`reset`,
// not timed).
template <class Reset, class Subject, class Baseline>
void run_pair(benchmark::State& state, Reset&& reset, Subject&& subject_fn, Baseline&& baseline_fn,
              const kvl_bench::PairPlan& plan = {}) {
  kvl_bench::compare(state, kvl_bench::with_reset(reset, subject_fn), kvl_bench::with_reset(reset, baseline_fn),
                     plan);
}

void run_sort_pair(benchmark::State& state, const std::vector<int32_t>& keys) {
  std::vector<int32_t> x(keys.size());
  run_pair(
      state, [&] { x = keys; }, [&] { kvl_mmsort(kvl::StridedView<int32_t>(x.data(), int64_t(x.size()))); },
      [&] { std::stable_sort(x.begin(), x.end()); });
  state.SetLabel("vs std::stable_sort");
}

void BM_mmsort_vs_stable_sort_random(benchmark::State& state) {
  run_sort_pair(state, random_keys(state.range(0), 1));
}

void BM_mmsort_vs_stable_sort_presorted(benchmark::State& state) {
  std::vector<int32_t> keys = random_keys(state.range(0), 2);
  std::sort(keys.begin(), keys.end());
  run_sort_pair(state, keys);
}

// Halo-like global indices: 8-byte keys spread over a span of 2^23 above 3*10^9, with ties.
// The subject writes the keys and their positions (ix set to 1..n); the baseline sorts the same
// (key, position) pairs by key, stably, 16 bytes an entry either way.
void BM_emsort_index_vs_stable_sort_pairs(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::mt19937_64 gen(4);
  std::vector<int64_t> keys(static_cast<std::size_t>(n));
  for (int64_t& v : keys) v = 3'000'000'000 + static_cast<int64_t>(gen() & ((uint64_t{1} << 23) - 1));
  struct Pair {
    int64_t key, pos;
  };
  std::vector<Pair> pairs0(keys.size()), pairs(keys.size());
  for (int64_t i = 0; i < n; ++i) pairs0[i] = {keys[i], i + 1};
  std::vector<int64_t> x(keys.size()), ix(keys.size());
  const kvl::StridedView<int64_t> xv(x.data(), n), iv(ix.data(), n);
  kvl_bench::compare(
      state,
      kvl_bench::with_reset([&] { x = keys; },
                            [&] { kvl::merge_sort_driver<int64_t>(xv, &iv, kvl_sort_up_, kvl_sort_ovw_idx_); }),
      kvl_bench::with_reset([&] { pairs = pairs0; },
                            [&] {
                              std::stable_sort(pairs.begin(), pairs.end(),
                                               [](const Pair& a, const Pair& b) { return a.key < b.key; });
                            }));
  state.SetLabel("vs std::stable_sort of (key, position)");
}

// The list that sorts random keys, applied to a double array and two int32 companions.
void BM_ip_reord_d1m2_vs_gather(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  const std::vector<int32_t> keys = random_keys(n, 3);
  std::vector<int32_t> list(n + 2);
  int32_t iret = 0;
  kvi_m_msort_up(n, keys.data(), list.data(), iret);
  std::vector<double> x0(n);
  std::vector<int32_t> ia0(n), ja0(n);
  for (int32_t i = 0; i < n; ++i) {
    x0[i] = 0.5 * i;
    ia0[i] = keys[i];
    ja0[i] = i + 1;
  }
  std::vector<double> x(n), tx(n);
  std::vector<int32_t> ia(n), ja(n), iaux(n + 2), tia(n), tja(n);
  run_pair(
      state, [&] { x = x0, ia = ia0, ja = ja0, iaux = list; },
      [&] { kvl_ip_reord_d1m2(n, x.data(), ia.data(), ja.data(), iaux.data()); },
      [&] {
        int32_t i = 0;
        for (int32_t p = iaux[0]; p != 0; p = iaux[p], ++i) {
          tx[i] = x[p - 1];
          tia[i] = ia[p - 1];
          tja[i] = ja[p - 1];
        }
        std::copy(tx.begin(), tx.end(), x.begin());
        std::copy(tia.begin(), tia.end(), ia.begin());
        std::copy(tja.begin(), tja.end(), ja.begin());
      },
      {.min_pairs = 5});  // seconds per call at 10^7
  state.SetLabel("vs a gather through temporaries");
}

}  // namespace

BENCHMARK(BM_mmsort_vs_stable_sort_random)->ArgName("n")->Arg(1'000'000)->Arg(10'000'000)->Apply(kvl_bench::paired);
BENCHMARK(BM_mmsort_vs_stable_sort_presorted)->ArgName("n")->Arg(1'000'000)->Arg(10'000'000)->Apply(kvl_bench::paired);
BENCHMARK(BM_emsort_index_vs_stable_sort_pairs)->ArgName("n")->Arg(100'000)->Arg(1'000'000)->Apply(kvl_bench::paired);
BENCHMARK(BM_ip_reord_d1m2_vs_gather)->ArgName("n")->Arg(1'000'000)->Arg(10'000'000)->Apply(kvl_bench::paired);

KVL_BENCH_PAIRS_MAIN()

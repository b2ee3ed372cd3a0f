// Global-to-local look-ups of a hash map against plain code, subject and baseline alternated
// in pairs of rounds (bench_pairs.hpp): 10^6 random look-ups (lg2lv2) of owned globals in an
// assembled hash map that owns 10^6 indices drawn from 1..4x10^6, against a flat
// open-addressing table of the same (global, local) pairs (bench_flat_table.hpp, with the
// same prefetch distance as the map's look-ups), std::unordered_map::find and
// std::lower_bound over the pairs sorted by global index. One process; the map's creation
// writes the two size-mismatch warning lines (its indices do not fill their space).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/bench_flat_table.hpp"
#include "bench/bench_pairs.hpp"
#include "korvel/base/modules/desc/kvl_hash_map.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"

namespace {

kvl_ctxt_type world, self;

constexpr int64_t kOwned = 1'000'000;
constexpr int64_t kSpace = 4'000'000;
constexpr int64_t kLookups = 1'000'000;

struct Fixture {
  kvl_hash_map map;
  std::vector<int64_t> keys;                        // the globals looked up
  std::unordered_map<int64_t, int32_t> table;       // global -> local
  kvl_bench::FlatTable flat{kOwned};                // global -> local
  std::vector<std::pair<int64_t, int32_t>> sorted;  // (global, local) by global
  std::vector<int32_t> out, ref;

  Fixture() {
    std::mt19937_64 gen(17);
    std::vector<int64_t> all(kSpace);
    std::iota(all.begin(), all.end(), 1);
    std::shuffle(all.begin(), all.end(), gen);
    std::vector<int64_t> vl(all.begin(), all.begin() + kOwned);
    int32_t info = 0;
    map.init_vl(self, vl, info);
    map.asb(info);
    table.reserve(kOwned);
    for (int64_t l = 0; l < kOwned; ++l) {
      table.emplace(vl[l], static_cast<int32_t>(l + 1));
      int32_t v = 0;
      flat.insert(vl[l], static_cast<int32_t>(l + 1), v);
      sorted.emplace_back(vl[l], static_cast<int32_t>(l + 1));
    }
    std::sort(sorted.begin(), sorted.end());
    std::uniform_int_distribution<int64_t> pick(0, kOwned - 1);
    keys.resize(kLookups);
    for (auto& k : keys) k = vl[pick(gen)];
    out.assign(kLookups, 0);
    ref.assign(kLookups, 0);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void subject(Fixture& f) {
  int32_t info = 0;
  f.map.lg2lv2(f.keys, f.out, info);
  benchmark::DoNotOptimize(f.out.data());
}

void BM_HashMapVsFlatTable(benchmark::State& state) {
  Fixture& f = fixture();
  constexpr int64_t ahead = 16;
  kvl_bench::compare(
      state, [&] { subject(f); },
      [&] {
        for (int64_t i = 0; i < kLookups; ++i) {
          if (i + ahead < kLookups) f.flat.prefetch(f.keys[i + ahead]);
          f.ref[i] = f.flat.find(f.keys[i]);
        }
        benchmark::DoNotOptimize(f.ref.data());
      });
  if (f.out != f.ref) state.SkipWithError("wrong look-up");
}
BENCHMARK(BM_HashMapVsFlatTable)->Apply(kvl_bench::paired);

void BM_HashMapVsUnorderedMap(benchmark::State& state) {
  Fixture& f = fixture();
  kvl_bench::compare(
      state, [&] { subject(f); },
      [&] {
        for (int64_t i = 0; i < kLookups; ++i) f.ref[i] = f.table.find(f.keys[i])->second;
        benchmark::DoNotOptimize(f.ref.data());
      });
  if (f.out != f.ref) state.SkipWithError("wrong look-up");
}
BENCHMARK(BM_HashMapVsUnorderedMap)->Apply(kvl_bench::paired);

void BM_HashMapVsLowerBound(benchmark::State& state) {
  Fixture& f = fixture();
  kvl_bench::compare(
      state, [&] { subject(f); },
      [&] {
        for (int64_t i = 0; i < kLookups; ++i) {
          const auto it = std::lower_bound(f.sorted.begin(), f.sorted.end(), f.keys[i],
                                           [](const std::pair<int64_t, int32_t>& p, int64_t k) { return p.first < k; });
          f.ref[i] = it->second;
        }
        benchmark::DoNotOptimize(f.ref.data());
      });
  if (f.out != f.ref) state.SkipWithError("wrong look-up");
}
BENCHMARK(BM_HashMapVsLowerBound)->Apply(kvl_bench::paired);

}  // namespace

int main(int argc, char** argv) {
  kvl_init_mpik(world);
  self.ctxt = MPI_COMM_SELF;
  int32_t iam = -1, np = -1;
  kvl_info_mpik(world, iam, np);
  int rc = 0;
  if (iam == 0) {
    fixture();
    rc = kvl_bench::run_main(argc, argv);
  }
  kvl_exit_mpik(world);
  return rc;
}

// Index maps and the hash table against plain baselines, in alternating pairs (bench_pairs.hpp;
// ratio = subject time / baseline time, below 1: the subject is faster):
//  - owned global-to-local (lg2lv2: 8-byte in, 4-byte out) and local-to-global (ll2gv1) of
//    10^7 indices on a block map, against the plain loop of the same arithmetic;
//  - 10^6 random halo look-ups: build state (hash table) against std::unordered_map::find,
//    assembled state (sorted table) against std::lower_bound over the same pairs;
//  - hash insertion up to load 0.5, 0.9 and 0.999 of a 2^20-slot table, against
//    std::unordered_map::emplace, with the mean number of slots examined (kvl_hash_avg_acc);
//  - block creation, assembly and release at nl = 10^7 against nl = 10^3 (target: ratio <= 2).
// The halo look-ups need a second process (mpiexec -n 2 bench_maps); the rest runs on one.
// Process 0 alone measures: the look-ups and conversions are local.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <random>
#include <unordered_map>
#include <vector>

#include "bench/bench_pairs.hpp"
#include "korvel/base/modules/desc/kvl_gen_block_map.hpp"
#include "korvel/base/modules/desc/kvl_hash.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"

namespace {

kvl_ctxt_type world, self;

constexpr int64_t kOwned = 10'000'000;

kvl_gen_block_map& owned_map() {
  static kvl_gen_block_map m;
  if (m.is_null()) {
    int32_t info = 0;
    m.gen_block_map_init(self, static_cast<int32_t>(kOwned), info);
  }
  return m;
}

void BM_OwnedG2L(benchmark::State& state) {
  kvl_gen_block_map& m = owned_map();
  std::vector<int64_t> in(kOwned);
  std::iota(in.begin(), in.end(), m.min_glob_row);
  std::vector<int32_t> out(kOwned, 0), ref(kOwned, 0);
  int32_t info = 0;
  const int64_t lo = m.min_glob_row;
  kvl_bench::compare(
      state,
      [&] {
        m.lg2lv2(in, out, info);
        benchmark::DoNotOptimize(out.data());
      },
      [&] {
        for (int64_t i = 0; i < kOwned; ++i) ref[i] = static_cast<int32_t>(in[i] - lo + 1);
        benchmark::DoNotOptimize(ref.data());
      });
  if (info != 0 || out != ref) state.SkipWithError("wrong conversion");
  state.SetLabel("vs a plain loop");
}
BENCHMARK(BM_OwnedG2L)->Apply(kvl_bench::paired);

void BM_OwnedL2G(benchmark::State& state) {
  kvl_gen_block_map& m = owned_map();
  std::vector<int64_t> a(kOwned), b(kOwned);
  std::iota(a.begin(), a.end(), 1);
  std::iota(b.begin(), b.end(), 1);
  int32_t info = 0;
  const int64_t lo = m.min_glob_row;  // 1: the values stay local indices, call after call
  kvl_bench::compare(
      state,
      [&] {
        m.ll2gv1(a, info);
        benchmark::DoNotOptimize(a.data());
      },
      [&] {
        for (int64_t i = 0; i < kOwned; ++i) b[i] = lo + b[i] - 1;
        benchmark::DoNotOptimize(b.data());
      });
  if (info != 0 || a != b) state.SkipWithError("wrong conversion");
  state.SetLabel("vs a plain loop");
}
BENCHMARK(BM_OwnedL2G)->Apply(kvl_bench::paired);

// Rank 0 of a two-process block map of 10^6 indices each, with a halo of range(0) indices
// from rank 1 inserted in random order, and 10^6 random look-ups among them. The hash table
// is sized for the owned indices (2^20 slots, 16 MiB); a halo of 2 x 10^4 (a 2% surface)
// touches a small part of it, one of 2 x 10^5 most of its pages.
constexpr int32_t kNl = 1'000'000;
constexpr int32_t kHaloMax = 200'000;
constexpr int32_t kLookups = 1'000'000;
kvl_gen_block_map halo_map;
std::vector<int64_t> halo_foreign;

std::vector<int64_t> halo_keys(int32_t nhalo) {
  std::mt19937_64 gen(13);
  std::uniform_int_distribution<int32_t> pick(0, nhalo - 1);
  std::vector<int64_t> keys(kLookups);
  for (auto& k : keys) k = halo_foreign[pick(gen)];
  return keys;
}

// A clone of the map with the first nhalo halo indices only, in build state.
std::unique_ptr<kvl_indx_map> halo_clone(int32_t nhalo) {
  std::unique_ptr<kvl_indx_map> c;
  int32_t info = 0;
  kvl_gen_block_map& m = halo_map;
  m.clone(c, info);
  auto& b = static_cast<kvl_gen_block_map&>(*c);
  b.set_lci(b.get_lr());
  kvl_hash_init_n(b.get_lr(), b.hash, info);
  std::vector<int64_t> ins(halo_foreign.begin(), halo_foreign.begin() + nhalo);
  b.lg2lv1_ins(ins, info);
  return c;
}

void build_halo_map() {
  int32_t info = 0;
  halo_map.gen_block_map_init(world, kNl, info);
  std::mt19937_64 gen(11);
  halo_foreign.resize(kNl);
  std::iota(halo_foreign.begin(), halo_foreign.end(), int64_t{kNl} + 1);
  std::shuffle(halo_foreign.begin(), halo_foreign.end(), gen);
  halo_foreign.resize(kHaloMax);
}

// lg2lv2 of the look-up keys against a baseline that finds each key's local index (-1 when
// the key is not there).
template <class Find>
void compare_lookups(benchmark::State& state, kvl_gen_block_map& m, const std::vector<int64_t>& keys, Find find,
                     const char* label) {
  std::vector<int32_t> out(kLookups), ref(kLookups);
  int32_t info = 0;
  kvl_bench::compare(
      state,
      [&] {
        m.lg2lv2(keys, out, info);
        benchmark::DoNotOptimize(out.data());
      },
      [&] {
        for (int32_t i = 0; i < kLookups; ++i) ref[i] = find(keys[i]);
        benchmark::DoNotOptimize(ref.data());
      });
  if (info != 0 || out != ref) state.SkipWithError("wrong conversion");
  state.SetLabel(label);
}

void BM_HaloBuilt(benchmark::State& state) {
  const auto nhalo = static_cast<int32_t>(state.range(0));
  const auto c = halo_clone(nhalo);
  auto& m = static_cast<kvl_gen_block_map&>(*c);
  std::unordered_map<int64_t, int64_t> um;
  um.reserve(nhalo);
  for (int64_t j = 1; j <= nhalo; ++j) um.emplace(m.loc_to_glob(j), j);
  const int32_t lr = m.get_lr();
  compare_lookups(
      state, m, halo_keys(nhalo),
      [&](int64_t key) {
        const auto it = um.find(key);
        return it == um.end() ? -1 : static_cast<int32_t>(lr + it->second);
      },
      "vs std::unordered_map::find");
  state.counters["avg_acc"] = kvl_hash_avg_acc(m.hash);
}

void BM_HaloAssembled(benchmark::State& state) {
  const auto nhalo = static_cast<int32_t>(state.range(0));
  const auto c = halo_clone(nhalo);
  int32_t info = 0;
  c->asb(info);
  auto& m = static_cast<kvl_gen_block_map&>(*c);
  std::vector<std::pair<int64_t, int64_t>> pairs;
  for (int64_t j = 1; j <= nhalo; ++j) pairs.emplace_back(m.loc_to_glob(j), j);
  std::sort(pairs.begin(), pairs.end());
  std::vector<int64_t> g(nhalo), pos(nhalo);
  for (int32_t k = 0; k < nhalo; ++k) {
    g[k] = pairs[k].first;
    pos[k] = pairs[k].second;
  }
  const int32_t lr = m.get_lr();
  compare_lookups(
      state, m, halo_keys(nhalo),
      [&](int64_t key) {
        const auto it = std::lower_bound(g.begin(), g.end(), key);
        return (it == g.end() || *it != key) ? -1 : static_cast<int32_t>(lr + pos[it - g.begin()]);
      },
      "vs std::lower_bound");
}

// Insertion of distinct random keys up to a load of range(0) / 1000 of 2^20 slots.
void BM_HashInsert(benchmark::State& state) {
  constexpr int32_t slots = 1 << 20;
  const auto n = static_cast<int32_t>(static_cast<int64_t>(slots) * state.range(0) / 1000);
  std::mt19937_64 gen(5);
  std::vector<int64_t> keys(n);
  std::uniform_int_distribution<int64_t> d(1, int64_t{1} << 40);
  for (auto& k : keys) k = d(gen);
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::shuffle(keys.begin(), keys.end(), gen);
  kvl_hash_type h;
  int32_t info = 0;
  bool grew = false;
  // The table is released, untimed, before each build of a new one.
  kvl_bench::compare(
      state,
      kvl_bench::with_reset([&] { h = kvl_hash_type{}; },
                            [&] {
                              kvl_hash_init_n(slots - 1, h, info);
                              int64_t val = 0;
                              for (std::size_t i = 0; i < keys.size(); ++i) {
                                kvl_hash_lsearchinskey(keys[i], val, static_cast<int64_t>(i + 1), h, info);
                              }
                              grew = grew || h.hsize != slots;
                            }),
      [&] {
        std::unordered_map<int64_t, int64_t> um;
        um.reserve(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) um.emplace(keys[i], static_cast<int64_t>(i + 1));
        benchmark::DoNotOptimize(um.size());
      });
  if (grew) state.SkipWithError("the table grew");
  state.counters["load"] = static_cast<double>(keys.size()) / slots;
  state.counters["avg_acc"] = kvl_hash_avg_acc(h);
  state.SetLabel("vs std::unordered_map::emplace");
}
BENCHMARK(BM_HashInsert)->Arg(500)->Arg(900)->Arg(999)->Apply(kvl_bench::paired);

// Creation, assembly and release of a one-process block map: nl = 10^7 (subject) against
// nl = 10^3 (baseline); the ratio is the large map's time over the small one's.
void BM_BlockLifeCycle(benchmark::State& state) {
  auto cycle = [](int32_t nl) {
    kvl_gen_block_map m;
    int32_t info = 0;
    m.gen_block_map_init(self, nl, info);
    m.asb(info);
    m.free();
  };
  kvl_bench::compare(
      state, [&] { cycle(10'000'000); }, [&] { cycle(1000); });
  state.SetLabel("nl 10^7 vs nl 10^3");
}
BENCHMARK(BM_BlockLifeCycle)->Apply(kvl_bench::paired);

}  // namespace

int main(int argc, char** argv) {
  kvl_init_mpik(world);
  self.ctxt = MPI_COMM_SELF;
  int32_t iam = -1, np = -1;
  kvl_info_mpik(world, iam, np);
  if (np >= 2) build_halo_map();  // collective
  if (iam == 0) {
    if (np >= 2) {
      for (auto* f : {BM_HaloBuilt, BM_HaloAssembled}) {
        benchmark::RegisterBenchmark(f == BM_HaloBuilt ? "BM_HaloBuilt" : "BM_HaloAssembled", f)
            ->Arg(20'000)
            ->Arg(kHaloMax)
            ->Apply(kvl_bench::paired);
      }
    } else {
      std::printf("the halo look-ups need a second process (mpiexec -n 2 bench_maps)\n");
    }
    kvl_bench::run_main(argc, argv);
  }
  kvl_exit_mpik(world);
  return 0;
}

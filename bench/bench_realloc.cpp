// Growth and reallocation against their standard baselines, in alternating pairs
// (bench_pairs.hpp; ratio = subject time / baseline time, below 1: the subject is faster):
//  - EnsureSize: 10^7 one-element growth calls (kvl_ensure_size, then a store) into a fresh
//    array, against std::vector::push_back into a fresh vector;
//  - Realloc/scenario: one reallocation that keeps 10^8 bytes, against memcpy of 10^8 bytes
//    into a warm buffer (vs_memcpy) and against malloc + memcpy + free (vs_malloc_memcpy).
//    Calls alternate between two shapes:
//    0: one dimension, 10^8 bytes grown by a quarter (the growth rule's step) and shrunk back;
//    1: one dimension, the lower bound changed (1 <-> 0) at the same length;
//    2: two dimensions, a leading extent changed (10^4 x 1250 doubles <-> (10^4 + 1) x 1250):
//       the block is resized and the columns slide to their new offsets within it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "korvel/base/modules/kvl_realloc.hpp"
#include "bench/bench_pairs.hpp"

namespace {

constexpr int32_t kGrowCalls = 10'000'000;
constexpr int64_t kBytes = 100'000'000;
constexpr int64_t kDoubles = kBytes / 8;

void BM_EnsureSize_vs_push_back(benchmark::State& state) {
  kvl_bench::compare(
      state,
      [] {
        kvl::Array1<int32_t> v;
        int32_t info = 0;
        for (int32_t i = 1; i <= kGrowCalls; ++i) {
          kvl_ensure_size(i, v, info);
          v[i - 1] = i;
        }
        benchmark::DoNotOptimize(v.data());
      },
      [] {
        std::vector<int32_t> v;
        for (int32_t i = 1; i <= kGrowCalls; ++i) v.push_back(i);
        benchmark::DoNotOptimize(v.data());
      });
  state.SetLabel("vs std::vector::push_back");
}
BENCHMARK(BM_EnsureSize_vs_push_back)->Apply(kvl_bench::paired);

// One reallocation of the scenario per call, the shapes alternating.
class Reallocation {
 public:
  explicit Reallocation(int scenario) : scenario_(scenario) {
    if (scenario_ == 2) {
      kvl_realloc(rows, cols, m_, info_, 1.0);
    } else {
      kvl_realloc(kDoubles, a_, info_, 1.0);
    }
  }
  void operator()() {
    flip_ = !flip_;
    if (scenario_ == 0) kvl_realloc(flip_ ? kDoubles + kDoubles / 4 : kDoubles, a_, info_);
    if (scenario_ == 1) kvl_realloc(kDoubles, a_, info_, {}, flip_ ? int64_t{0} : int64_t{1});
    if (scenario_ == 2) kvl_realloc(flip_ ? rows + 1 : rows, cols, m_, info_);
    benchmark::DoNotOptimize(a_.data());
    benchmark::DoNotOptimize(m_.data());
  }
  bool failed() const { return info_ != 0; }

 private:
  static constexpr int64_t rows = 10'000, cols = kDoubles / rows;
  int scenario_;
  kvl::Array1<double> a_;
  kvl::Array2<double> m_;
  int32_t info_ = 0;
  bool flip_ = false;
};

const char* const scenario_labels[] = {"rk1 grow/shrink by 1/4", "rk1 lower bound only", "rk2 leading extent"};

template <class Baseline>
void realloc_against(benchmark::State& state, Baseline&& baseline, const char* vs) {
  const int scenario = static_cast<int>(state.range(0));
  Reallocation subject(scenario);
  kvl_bench::compare(state, subject, baseline);
  if (subject.failed()) state.SkipWithError("reallocation failed");
  state.SetLabel(std::string(scenario_labels[scenario]) + ", " + vs);
}

void BM_Realloc_vs_memcpy(benchmark::State& state) {
  std::vector<double> src(kDoubles, 1.0), dst(kDoubles, 0.0);
  realloc_against(
      state,
      [&] {
        std::memcpy(dst.data(), src.data(), kBytes);
        benchmark::DoNotOptimize(dst.data());
      },
      "vs memcpy");
}
BENCHMARK(BM_Realloc_vs_memcpy)->ArgName("scenario")->DenseRange(0, 2)->Apply(kvl_bench::paired);

void BM_Realloc_vs_malloc_memcpy(benchmark::State& state) {
  std::vector<double> src(kDoubles, 1.0);
  realloc_against(
      state,
      [&] {
        void* p = std::malloc(kBytes);
        std::memcpy(p, src.data(), kBytes);
        benchmark::DoNotOptimize(p);
        std::free(p);
      },
      "vs malloc + memcpy + free");
}
BENCHMARK(BM_Realloc_vs_malloc_memcpy)->ArgName("scenario")->DenseRange(0, 2)->Apply(kvl_bench::paired);

}  // namespace

KVL_BENCH_PAIRS_MAIN()

// Vector containers against what they wrap, in alternating pairs (bench_pairs.hpp; ratio =
// subject time / baseline time, below 1: the subject is faster): the container's dot_v against
// the storage's and against cblas_ddot / cblas_sdot at 10^5 entries; all + zero + free of 10^5
// doubles against malloc + memset + free; cnv of 10^7 doubles (one copy into a new object)
// and clone (get_vect's copy, then the build's) against one memcpy of the same bytes into a
// block the baseline keeps from call to call (the fair line: no fresh pages), and cnv against
// malloc + memcpy + free (a fresh block of small pages each call: where such a block's time
// goes, not a fair baseline).
// Run with OPENBLAS_NUM_THREADS=1: the processes of the library are single-threaded.
#include <benchmark/benchmark.h>

#include <cblas.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "bench/bench_pairs.hpp"
#include "korvel/base/modules/serial/kvl_vect.hpp"

namespace {

template <class T>
kvl::vect<T> filled(int32_t n, double seed) {
  std::vector<T> a(n);
  for (int32_t i = 0; i < n; ++i) a[i] = static_cast<T>(seed + 1e-3 * (i % 1000));
  kvl::vect<T> x;
  x.bld_x({a.data(), n});
  return x;
}

constexpr int32_t kDot = 100'000;

template <class T>
T blas_dot(int n, const T* x, const T* y) {
  if constexpr (std::is_same_v<T, float>) {
    return cblas_sdot(n, x, 1, y, 1);
  } else {
    return cblas_ddot(n, x, 1, y, 1);
  }
}

template <class T>
void BM_dot_v_vs_storage(benchmark::State& state) {
  auto x = filled<T>(kDot, 0.5), y = filled<T>(kDot, 0.25);
  T s = 0;
  kvl_bench::compare(
      state, [&] { benchmark::DoNotOptimize(s += x.dot_v(kDot, y)); },
      [&] { benchmark::DoNotOptimize(s += x.v->dot_v(kDot, *y.v)); });
  state.SetLabel("vs the storage's dot_v");
}
template <class T>
void BM_dot_v_vs_cblas(benchmark::State& state) {
  auto x = filled<T>(kDot, 0.5), y = filled<T>(kDot, 0.25);
  T s = 0;
  kvl_bench::compare(
      state, [&] { benchmark::DoNotOptimize(s += x.dot_v(kDot, y)); },
      [&] { benchmark::DoNotOptimize(s += blas_dot<T>(kDot, x.v->v.data(), y.v->v.data())); });
  state.SetLabel(std::is_same_v<T, float> ? "vs cblas_sdot" : "vs cblas_ddot");
}
BENCHMARK(BM_dot_v_vs_storage<double>)->Apply(kvl_bench::paired);
BENCHMARK(BM_dot_v_vs_cblas<double>)->Apply(kvl_bench::paired);
BENCHMARK(BM_dot_v_vs_storage<float>)->Apply(kvl_bench::paired);
BENCHMARK(BM_dot_v_vs_cblas<float>)->Apply(kvl_bench::paired);

constexpr int32_t kAlloc = 100'000;

void BM_all_zero_free_vs_malloc_memset_free(benchmark::State& state) {
  kvl::vect<double> x;
  kvl_bench::compare(
      state,
      [&] {
        int32_t info = 0;
        x.all(kAlloc, info);
        x.zero();
        benchmark::DoNotOptimize(x.v->v.data());
        x.free(info);
      },
      [&] {
        auto* p = static_cast<double*>(std::malloc(kAlloc * sizeof(double)));
        std::memset(p, 0, kAlloc * sizeof(double));
        benchmark::DoNotOptimize(p);
        std::free(p);
      });
  state.SetLabel("vs malloc + memset + free");
}
BENCHMARK(BM_all_zero_free_vs_malloc_memset_free)->Apply(kvl_bench::paired);

constexpr int32_t kCopy = 10'000'000;

void memcpy_baseline(std::vector<double>& dst, const kvl::vect<double>& x) {
  std::memcpy(dst.data(), x.v->v.data(), kCopy * sizeof(double));
  benchmark::DoNotOptimize(dst.data());
}

void BM_cnv_vs_memcpy(benchmark::State& state) {
  auto x = filled<double>(kCopy, 1.0);
  std::vector<double> dst(kCopy, 0.0);
  kvl_bench::compare(
      state, [&] { x.cnv(); }, [&] { memcpy_baseline(dst, x); });
  state.SetLabel("vs memcpy into a kept block");
}
BENCHMARK(BM_cnv_vs_memcpy)->Apply(kvl_bench::paired);

// The same copy into a block of its own, as cnv needs one: where the time of a fresh block goes.
void BM_cnv_vs_malloc_memcpy_free(benchmark::State& state) {
  auto x = filled<double>(kCopy, 1.0);
  kvl_bench::compare(
      state, [&] { x.cnv(); },
      [&] {
        auto* p = static_cast<double*>(std::malloc(kCopy * sizeof(double)));
        std::memcpy(p, x.v->v.data(), kCopy * sizeof(double));
        benchmark::DoNotOptimize(p);
        std::free(p);
      });
  state.SetLabel("vs malloc + memcpy + free (fresh pages each call)");
}
BENCHMARK(BM_cnv_vs_malloc_memcpy_free)->Apply(kvl_bench::paired);

void BM_clone_vs_memcpy(benchmark::State& state) {
  auto x = filled<double>(kCopy, 1.0);
  kvl::vect<double> y;
  std::vector<double> dst(kCopy, 0.0);
  kvl_bench::compare(
      state,
      [&] {
        int32_t info = 0;
        x.clone(y, info);
      },
      [&] { memcpy_baseline(dst, x); });
  state.SetLabel("vs memcpy");
}
BENCHMARK(BM_clone_vs_memcpy)->Apply(kvl_bench::paired);

}  // namespace

KVL_BENCH_PAIRS_MAIN()

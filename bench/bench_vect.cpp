// Vector containers against what they wrap, in the same run: the container's dot_v against the
// storage's and against cblas_ddot / cblas_sdot at 10^5 entries; all + zero + free of 10^5
// doubles against malloc + memset + free; cnv of 10^7 doubles (one copy into a new object)
// and clone (get_vect's copy, then the build's) against one memcpy of the same bytes, and cnv
// against malloc + memcpy + free (the fresh block cnv has to fill).
// Subject and baseline alternate within each iteration, which of them goes first changing from
// one iteration to the next; "ratio" is baseline time over subject time (1.0: the same speed).
// Run with OPENBLAS_NUM_THREADS=1: the processes of the library are single-threaded.
#include <benchmark/benchmark.h>

#include <cblas.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "korvel/base/modules/serial/kvl_vect.hpp"

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double seconds(int reps, F&& f) {
  const auto t0 = Clock::now();
  for (int r = 0; r < reps; ++r) f();
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// reps calls of each per iteration; the iteration time is the subject's.
template <class Subject, class Baseline>
void paired(benchmark::State& state, int reps, Subject&& subject, Baseline&& baseline) {
  double t_base = 0, t_subj = 0;
  bool subject_first = false;
  for (auto _ : state) {
    double t = 0;
    if (subject_first) t = seconds(reps, subject);
    t_base += seconds(reps, baseline);
    if (!subject_first) t = seconds(reps, subject);
    t_subj += t;
    state.SetIterationTime(t);
    subject_first = !subject_first;
  }
  state.counters["ratio"] = t_base / t_subj;
}

template <class T>
kvl::vect<T> filled(int32_t n, double seed) {
  std::vector<T> a(n);
  for (int32_t i = 0; i < n; ++i) a[i] = static_cast<T>(seed + 1e-3 * (i % 1000));
  kvl::vect<T> x;
  x.bld_x({a.data(), n});
  return x;
}

constexpr int32_t kDot = 100'000;
constexpr int kDotReps = 50;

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
  paired(
      state, kDotReps, [&] { s += x.dot_v(kDot, y); }, [&] { s += x.v->dot_v(kDot, *y.v); });
  benchmark::DoNotOptimize(s);
}
template <class T>
void BM_dot_v_vs_cblas(benchmark::State& state) {
  auto x = filled<T>(kDot, 0.5), y = filled<T>(kDot, 0.25);
  T s = 0;
  paired(
      state, kDotReps, [&] { s += x.dot_v(kDot, y); },
      [&] { s += blas_dot<T>(kDot, x.v->v.data(), y.v->v.data()); });
  benchmark::DoNotOptimize(s);
}
BENCHMARK(BM_dot_v_vs_storage<double>)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_dot_v_vs_cblas<double>)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_dot_v_vs_storage<float>)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_dot_v_vs_cblas<float>)->UseManualTime()->Unit(benchmark::kMicrosecond);

constexpr int32_t kAlloc = 100'000;

void BM_all_zero_free_vs_malloc_memset_free(benchmark::State& state) {
  kvl::vect<double> x;
  paired(
      state, 20,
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
}
BENCHMARK(BM_all_zero_free_vs_malloc_memset_free)->UseManualTime()->Unit(benchmark::kMicrosecond);

constexpr int32_t kCopy = 10'000'000;

void memcpy_baseline(std::vector<double>& dst, const kvl::vect<double>& x) {
  std::memcpy(dst.data(), x.v->v.data(), kCopy * sizeof(double));
  benchmark::DoNotOptimize(dst.data());
}

void BM_cnv_vs_memcpy(benchmark::State& state) {
  auto x = filled<double>(kCopy, 1.0);
  std::vector<double> dst(kCopy, 0.0);
  paired(
      state, 1, [&] { x.cnv(); }, [&] { memcpy_baseline(dst, x); });
}
BENCHMARK(BM_cnv_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same copy into a block of its own, as cnv needs one: where the time of a fresh block goes.
void BM_cnv_vs_malloc_memcpy_free(benchmark::State& state) {
  auto x = filled<double>(kCopy, 1.0);
  paired(
      state, 1, [&] { x.cnv(); },
      [&] {
        auto* p = static_cast<double*>(std::malloc(kCopy * sizeof(double)));
        std::memcpy(p, x.v->v.data(), kCopy * sizeof(double));
        benchmark::DoNotOptimize(p);
        std::free(p);
      });
}
BENCHMARK(BM_cnv_vs_malloc_memcpy_free)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_clone_vs_memcpy(benchmark::State& state) {
  auto x = filled<double>(kCopy, 1.0);
  kvl::vect<double> y;
  std::vector<double> dst(kCopy, 0.0);
  paired(
      state, 1,
      [&] {
        int32_t info = 0;
        x.clone(y, info);
      },
      [&] { memcpy_baseline(dst, x); });
}
BENCHMARK(BM_clone_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

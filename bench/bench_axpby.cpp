// kvi_daxpbyv with general coefficients on 10^7 entries, against a plain STREAM-triad loop,
// a plain in-place loop y = a*x + b*y (the same traffic, so the kernel's own overhead) and
// Eigen's y = a*x + b*y where Eigen's headers are there, measured in the same run.
// All move 24 bytes per entry (two reads, one write; the triad's store into a third array
// also costs a line fill); "ratio" is baseline time over subject time, so 1.0 means the same
// bandwidth and above 1 means faster.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "korvel/base/serial/kvl_axpby.hpp"

#if __has_include(<Eigen/Dense>)
#include <Eigen/Dense>
#define KVL_BENCH_EIGEN 1
#elif __has_include(<eigen3/Eigen/Dense>)
#include <eigen3/Eigen/Dense>
#define KVL_BENCH_EIGEN 1
#endif

namespace {

constexpr int32_t kEntries = 10'000'000;
constexpr double kBytesPerEntry = 24;
constexpr double kAlpha = 0.3, kBeta = 0.7;  // both in the class "other"

using Clock = std::chrono::steady_clock;

template <class F>
double seconds(F&& f) {
  const auto t0 = Clock::now();
  f();
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

__attribute__((noinline)) void triad(int64_t n, double* a, const double* b, double s, const double* c) {
  for (int64_t i = 0; i < n; ++i) a[i] = b[i] + s * c[i];
}
__attribute__((noinline)) void plain_axpby(int64_t n, double alpha, const double* x, double beta, double* y) {
  for (int64_t i = 0; i < n; ++i) y[i] = alpha * x[i] + beta * y[i];
}

void subject(std::vector<double>& x, std::vector<double>& y) {
  int32_t info = 0;
  kvi_daxpbyv(kEntries, kAlpha, {x.data(), kEntries}, kBeta, {y.data(), kEntries}, info);
  benchmark::DoNotOptimize(info);
}

// Baseline and subject alternate within each iteration; the iteration time is the subject's.
template <class Baseline>
void paired(benchmark::State& state, Baseline&& baseline) {
  std::vector<double> x(kEntries, 1.0), y(kEntries, 2.0);
  double t_base = 0, t_subj = 0;
  for (auto _ : state) {
    t_base += seconds(baseline);
    const double t = seconds([&] { subject(x, y); });
    t_subj += t;
    state.SetIterationTime(t);
  }
  benchmark::DoNotOptimize(y.data());
  const double bytes = kBytesPerEntry * kEntries * static_cast<double>(state.iterations());
  state.counters["subject_GBps"] = bytes / t_subj * 1e-9;
  state.counters["baseline_GBps"] = bytes / t_base * 1e-9;
  state.counters["ratio"] = t_base / t_subj;
}

void BM_daxpbyv_vs_triad(benchmark::State& state) {
  std::vector<double> a(kEntries, 0.0), b(kEntries, 1.0), c(kEntries, 2.0);
  paired(state, [&] {
    triad(kEntries, a.data(), b.data(), 3.0, c.data());
    benchmark::DoNotOptimize(a.data());
  });
}
BENCHMARK(BM_daxpbyv_vs_triad)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_daxpbyv_vs_plain_loop(benchmark::State& state) {
  std::vector<double> u(kEntries, 1.0), v(kEntries, 2.0);
  paired(state, [&] {
    plain_axpby(kEntries, kAlpha, u.data(), kBeta, v.data());
    benchmark::DoNotOptimize(v.data());
  });
}
BENCHMARK(BM_daxpbyv_vs_plain_loop)->UseManualTime()->Unit(benchmark::kMillisecond);

#ifdef KVL_BENCH_EIGEN
void BM_daxpbyv_vs_eigen(benchmark::State& state) {
  Eigen::VectorXd ex = Eigen::VectorXd::Constant(kEntries, 1.0), ey = Eigen::VectorXd::Constant(kEntries, 2.0);
  paired(state, [&] {
    ey = kAlpha * ex + kBeta * ey;
    benchmark::DoNotOptimize(ey.data());
  });
}
BENCHMARK(BM_daxpbyv_vs_eigen)->UseManualTime()->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();

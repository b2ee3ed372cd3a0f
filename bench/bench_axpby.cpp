// kvi_daxpbyv (y = a*x + b*y, both coefficients in the class "other") against baselines, in
// alternating pairs (bench_pairs.hpp; ratio = subject time / baseline time, below 1: faster):
//   vs_triad/n        a STREAM triad a = b + s*c on its own three arrays (10^7 entries: memory)
//   vs_plain_loop/n   the same update as a plain loop
//   vs_eigen/n        Eigen's y = a*x + b*y
// n = 64 (call overhead), 16384 (the arrays in L2) and 10^7 (memory). The update's baselines
// work on the subject's own x and y, so that both sides find the same placement of the arrays
// (their distance modulo the page size changes the speed in L2). Every side moves 24 bytes per
// entry (two reads, one write); the triad's store into a third array also costs a line fill.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <cstdint>
#include <vector>

#include "korvel/base/serial/kvl_axpby.hpp"
#include "bench/bench_pairs.hpp"

namespace {

constexpr double kBytesPerEntry = 24;
constexpr double kAlpha = 0.3, kBeta = 0.7;

__attribute__((noinline)) void triad(int64_t n, double* a, const double* b, double s, const double* c) {
  for (int64_t i = 0; i < n; ++i) a[i] = b[i] + s * c[i];
}
__attribute__((noinline)) void plain_axpby(int64_t n, double alpha, const double* __restrict x, double beta,
                                           double* __restrict y) {
  for (int64_t i = 0; i < n; ++i) y[i] = alpha * x[i] + beta * y[i];
}

// The subject against `baseline(n, x, y)`.
template <class Baseline>
void against(benchmark::State& state, Baseline&& baseline, const char* label) {
  const auto n = static_cast<int32_t>(state.range(0));
  std::vector<double> x(n, 1.0), y(n, 2.0);
  const kvl_bench::PairStats s = kvl_bench::compare(
      state,
      [&] {
        int32_t info = 0;
        kvi_daxpbyv(n, kAlpha, {x.data(), n}, kBeta, {y.data(), n}, info);
        benchmark::DoNotOptimize(info);
        benchmark::DoNotOptimize(y.data());
      },
      [&] {
        baseline(n, x.data(), y.data());
        benchmark::DoNotOptimize(y.data());
      });
  kvl_bench::rate_counters(state, s, kBytesPerEntry * n);
  state.SetLabel(label);
}

void BM_daxpbyv_vs_triad(benchmark::State& state) {
  const auto n = state.range(0);
  std::vector<double> a(n, 0.0), b(n, 1.0), c(n, 2.0);
  against(
      state,
      [&](int64_t, const double*, double*) {
        triad(n, a.data(), b.data(), 3.0, c.data());
        benchmark::DoNotOptimize(a.data());
      },
      "vs STREAM triad");
}
BENCHMARK(BM_daxpbyv_vs_triad)->ArgName("n")->Arg(10'000'000)->Apply(kvl_bench::paired);

void BM_daxpbyv_vs_plain_loop(benchmark::State& state) {
  against(
      state, [](int64_t n, const double* x, double* y) { plain_axpby(n, kAlpha, x, kBeta, y); }, "vs a plain loop");
}
BENCHMARK(BM_daxpbyv_vs_plain_loop)->ArgName("n")->Arg(64)->Arg(16384)->Arg(10'000'000)->Apply(kvl_bench::paired);

void BM_daxpbyv_vs_eigen(benchmark::State& state) {
  against(
      state,
      [](int64_t n, const double* x, double* y) {
        const Eigen::Map<const Eigen::VectorXd> ex(x, n);
        Eigen::Map<Eigen::VectorXd> ey(y, n);
        ey = kAlpha * ex + kBeta * ey;
      },
      "vs Eigen");
}
BENCHMARK(BM_daxpbyv_vs_eigen)->ArgName("n")->Arg(64)->Arg(16384)->Arg(10'000'000)->Apply(kvl_bench::paired);

}  // namespace

KVL_BENCH_PAIRS_MAIN()

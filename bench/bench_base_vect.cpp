// Base vector operations against a baseline that moves the same bytes, measured in the same
// run with baseline and subject alternating inside every iteration; "ratio" is baseline time
// over subject time (1.0: the same speed, above 1: the subject is faster).
//   dot_v (d, 10^5 and 10^7 entries) against cblas_ddot; dot_v (z) against cblas_zdotc_sub;
//   axpby_v (general coefficients, 10^7) against kvi_daxpbyv on the raw arrays and Eigen's
//   y = a*x + b*y where Eigen is installed; general mlt_a_2 against a plain loop;
//   zero and bld_x of 10^7 doubles against memset and memcpy.
// On a busy machine OPENBLAS_NUM_THREADS=1 steadies the BLAS pairs (both sides use it alike).
#include <benchmark/benchmark.h>
#include <cblas.h>

#include <chrono>
#include <complex>
#include <cstdint>
#include <cstring>
#include <vector>

#include "korvel/base/modules/serial/kvl_base_vect.hpp"
#include "korvel/base/serial/kvl_axpby.hpp"

#if __has_include(<Eigen/Dense>)
#include <Eigen/Dense>
#define KVL_BENCH_EIGEN 1
#elif __has_include(<eigen3/Eigen/Dense>)
#include <eigen3/Eigen/Dense>
#define KVL_BENCH_EIGEN 1
#endif

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kLarge = 10'000'000;
constexpr double kAlpha = 0.3, kBeta = 0.7;  // both in the class "other"

template <class F>
double seconds(F&& f) {
  const auto t0 = Clock::now();
  f();
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Baseline and subject alternate within each iteration; the iteration time is the subject's.
template <class Baseline, class Subject>
void paired(benchmark::State& state, double bytes_per_call, Baseline&& baseline, Subject&& subject) {
  double t_base = 0, t_subj = 0;
  for (auto _ : state) {
    t_base += seconds(baseline);
    const double t = seconds(subject);
    t_subj += t;
    state.SetIterationTime(t);
  }
  const double bytes = bytes_per_call * static_cast<double>(state.iterations());
  state.counters["subject_GBps"] = bytes / t_subj * 1e-9;
  state.counters["baseline_GBps"] = bytes / t_base * 1e-9;
  state.counters["ratio"] = t_base / t_subj;
}

template <class T>
kvl::base_vect<T> filled(int32_t n, T value) {
  kvl::base_vect<T> x;
  x.bld_mn(n);
  x.set_scal(value);
  return x;
}

void BM_ddot_v_vs_cblas(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  auto x = filled<double>(n, 1.5), y = filled<double>(n, 0.5);
  double r = 0;
  paired(
      state, 16.0 * n, [&] { benchmark::DoNotOptimize(r = cblas_ddot(n, x.v.data(), 1, y.v.data(), 1)); },
      [&] { benchmark::DoNotOptimize(r = x.dot_v(n, y)); });
}
BENCHMARK(BM_ddot_v_vs_cblas)->Arg(100'000)->Arg(kLarge)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_zdot_v_vs_cblas(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  using Z = std::complex<double>;
  auto x = filled<Z>(n, Z(1.5, -1)), y = filled<Z>(n, Z(0.5, 2));
  Z r{};
  paired(
      state, 32.0 * n,
      [&] {
        cblas_zdotc_sub(n, x.v.data(), 1, y.v.data(), 1, &r);
        benchmark::DoNotOptimize(r);
      },
      [&] { benchmark::DoNotOptimize(r = x.dot_v(n, y)); });
}
BENCHMARK(BM_zdot_v_vs_cblas)->Arg(100'000)->Arg(kLarge)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_axpby_v_vs_kernel(benchmark::State& state) {
  auto x = filled<double>(kLarge, 1.0), y = filled<double>(kLarge, 2.0);
  std::vector<double> u(kLarge, 1.0), w(kLarge, 2.0);
  int32_t info = 0;
  paired(
      state, 24.0 * kLarge,
      [&] {
        kvi_daxpbyv(kLarge, kAlpha, {u.data(), kLarge}, kBeta, {w.data(), kLarge}, info);
        benchmark::DoNotOptimize(w.data());
      },
      [&] {
        y.axpby_v(kLarge, kAlpha, x, kBeta, info);
        benchmark::DoNotOptimize(y.v.data());
      });
}
BENCHMARK(BM_axpby_v_vs_kernel)->UseManualTime()->Unit(benchmark::kMillisecond);

#ifdef KVL_BENCH_EIGEN
void BM_axpby_v_vs_eigen(benchmark::State& state) {
  auto x = filled<double>(kLarge, 1.0), y = filled<double>(kLarge, 2.0);
  Eigen::VectorXd ex = Eigen::VectorXd::Constant(kLarge, 1.0), ey = Eigen::VectorXd::Constant(kLarge, 2.0);
  int32_t info = 0;
  paired(
      state, 24.0 * kLarge,
      [&] {
        ey = kAlpha * ex + kBeta * ey;
        benchmark::DoNotOptimize(ey.data());
      },
      [&] {
        y.axpby_v(kLarge, kAlpha, x, kBeta, info);
        benchmark::DoNotOptimize(y.v.data());
      });
}
BENCHMARK(BM_axpby_v_vs_eigen)->UseManualTime()->Unit(benchmark::kMillisecond);
#endif

__attribute__((noinline)) void plain_mlt(int64_t n, double alpha, const double* x, const double* y, double beta,
                                         double* z) {
  for (int64_t i = 0; i < n; ++i) z[i] = beta * z[i] + (alpha * y[i]) * x[i];
}

void BM_mlt_a_2_vs_loop(benchmark::State& state) {
  std::vector<double> x(kLarge, 1.0), y(kLarge, 2.0), zb(kLarge, 3.0);
  auto z = filled<double>(kLarge, 3.0);
  int32_t info = 0;
  paired(
      state, 32.0 * kLarge,
      [&] {
        plain_mlt(kLarge, kAlpha, x.data(), y.data(), kBeta, zb.data());
        benchmark::DoNotOptimize(zb.data());
      },
      [&] {
        z.mlt_a_2(kAlpha, {x.data(), kLarge}, {y.data(), kLarge}, kBeta, info);
        benchmark::DoNotOptimize(z.v.data());
      });
}
BENCHMARK(BM_mlt_a_2_vs_loop)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_zero_vs_memset(benchmark::State& state) {
  auto x = filled<double>(kLarge, 1.0);
  std::vector<double> b(kLarge, 1.0);
  paired(
      state, 8.0 * kLarge,
      [&] {
        std::memset(b.data(), 0, sizeof(double) * kLarge);
        benchmark::DoNotOptimize(b.data());
      },
      [&] {
        x.zero();
        benchmark::DoNotOptimize(x.v.data());
      });
}
BENCHMARK(BM_zero_vs_memset)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_bld_x_vs_memcpy(benchmark::State& state) {
  std::vector<double> src(kLarge, 1.25), dst(kLarge, 0.0);
  auto x = filled<double>(kLarge, 0.0);
  paired(
      state, 16.0 * kLarge,
      [&] {
        std::memcpy(dst.data(), src.data(), sizeof(double) * kLarge);
        benchmark::DoNotOptimize(dst.data());
      },
      [&] {
        x.bld_x({src.data(), kLarge});
        benchmark::DoNotOptimize(x.v.data());
      });
}
BENCHMARK(BM_bld_x_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

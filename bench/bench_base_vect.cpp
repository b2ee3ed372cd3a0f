// Base vector operations against a baseline that moves the same bytes, in alternating pairs
// (bench_pairs.hpp; ratio = subject time / baseline time, below 1: the subject is faster):
//   dot_v (d, 10^5 and 10^7 entries) against cblas_ddot; dot_v (z) against cblas_zdotc_sub;
//   axpby_v (general coefficients, 10^7) against kvi_daxpbyv on the raw arrays and Eigen's
//   y = a*x + b*y; general mlt_a_2 against a plain loop; zero and bld_x of 10^7 doubles
//   against memset and memcpy.
// The counters subject_GBps and baseline_GBps are the bytes moved per call over the median
// times. On a busy machine OPENBLAS_NUM_THREADS=1 steadies the BLAS pairs.
#include <benchmark/benchmark.h>
#include <cblas.h>

#include <Eigen/Dense>
#include <complex>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_pairs.hpp"
#include "korvel/base/modules/serial/kvl_base_vect.hpp"
#include "korvel/base/serial/kvl_axpby.hpp"

namespace {

constexpr int32_t kLarge = 10'000'000;
constexpr double kAlpha = 0.3, kBeta = 0.7;  // both in the class "other"

// The pairs, with the bandwidth of each side for bytes_per_call bytes moved per call.
template <class Subject, class Baseline>
void paired_bytes(benchmark::State& state, double bytes_per_call, const char* label, Subject&& subject,
                  Baseline&& baseline) {
  const kvl_bench::PairStats s = kvl_bench::compare(state, subject, baseline);
  kvl_bench::rate_counters(state, s, bytes_per_call);
  state.SetLabel(label);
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
  paired_bytes(
      state, 16.0 * n, "vs cblas_ddot", [&] { benchmark::DoNotOptimize(r = x.dot_v(n, y)); },
      [&] { benchmark::DoNotOptimize(r = cblas_ddot(n, x.v.data(), 1, y.v.data(), 1)); });
}
BENCHMARK(BM_ddot_v_vs_cblas)->Arg(100'000)->Arg(kLarge)->Apply(kvl_bench::paired);

void BM_zdot_v_vs_cblas(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  using Z = std::complex<double>;
  auto x = filled<Z>(n, Z(1.5, -1)), y = filled<Z>(n, Z(0.5, 2));
  Z r{};
  paired_bytes(
      state, 32.0 * n, "vs cblas_zdotc_sub", [&] { benchmark::DoNotOptimize(r = x.dot_v(n, y)); },
      [&] {
        cblas_zdotc_sub(n, x.v.data(), 1, y.v.data(), 1, &r);
        benchmark::DoNotOptimize(r);
      });
}
BENCHMARK(BM_zdot_v_vs_cblas)->Arg(100'000)->Arg(kLarge)->Apply(kvl_bench::paired);

void BM_axpby_v_vs_kernel(benchmark::State& state) {
  auto x = filled<double>(kLarge, 1.0), y = filled<double>(kLarge, 2.0);
  std::vector<double> u(kLarge, 1.0), w(kLarge, 2.0);
  int32_t info = 0;
  paired_bytes(
      state, 24.0 * kLarge, "vs kvi_daxpbyv",
      [&] {
        y.axpby_v(kLarge, kAlpha, x, kBeta, info);
        benchmark::DoNotOptimize(y.v.data());
      },
      [&] {
        kvi_daxpbyv(kLarge, kAlpha, {u.data(), kLarge}, kBeta, {w.data(), kLarge}, info);
        benchmark::DoNotOptimize(w.data());
      });
}
BENCHMARK(BM_axpby_v_vs_kernel)->Apply(kvl_bench::paired);

void BM_axpby_v_vs_eigen(benchmark::State& state) {
  auto x = filled<double>(kLarge, 1.0), y = filled<double>(kLarge, 2.0);
  Eigen::VectorXd ex = Eigen::VectorXd::Constant(kLarge, 1.0), ey = Eigen::VectorXd::Constant(kLarge, 2.0);
  int32_t info = 0;
  paired_bytes(
      state, 24.0 * kLarge, "vs Eigen a*x + b*y",
      [&] {
        y.axpby_v(kLarge, kAlpha, x, kBeta, info);
        benchmark::DoNotOptimize(y.v.data());
      },
      [&] {
        ey = kAlpha * ex + kBeta * ey;
        benchmark::DoNotOptimize(ey.data());
      });
}
BENCHMARK(BM_axpby_v_vs_eigen)->Apply(kvl_bench::paired);

__attribute__((noinline)) void plain_mlt(int64_t n, double alpha, const double* x, const double* y, double beta,
                                         double* z) {
  for (int64_t i = 0; i < n; ++i) z[i] = beta * z[i] + (alpha * y[i]) * x[i];
}

void BM_mlt_a_2_vs_loop(benchmark::State& state) {
  std::vector<double> x(kLarge, 1.0), y(kLarge, 2.0), zb(kLarge, 3.0);
  auto z = filled<double>(kLarge, 3.0);
  int32_t info = 0;
  paired_bytes(
      state, 32.0 * kLarge, "vs a plain loop",
      [&] {
        z.mlt_a_2(kAlpha, {x.data(), kLarge}, {y.data(), kLarge}, kBeta, info);
        benchmark::DoNotOptimize(z.v.data());
      },
      [&] {
        plain_mlt(kLarge, kAlpha, x.data(), y.data(), kBeta, zb.data());
        benchmark::DoNotOptimize(zb.data());
      });
}
BENCHMARK(BM_mlt_a_2_vs_loop)->Apply(kvl_bench::paired);

void BM_zero_vs_memset(benchmark::State& state) {
  auto x = filled<double>(kLarge, 1.0);
  std::vector<double> b(kLarge, 1.0);
  paired_bytes(
      state, 8.0 * kLarge, "vs memset",
      [&] {
        x.zero();
        benchmark::DoNotOptimize(x.v.data());
      },
      [&] {
        std::memset(b.data(), 0, sizeof(double) * kLarge);
        benchmark::DoNotOptimize(b.data());
      });
}
BENCHMARK(BM_zero_vs_memset)->Apply(kvl_bench::paired);

void BM_bld_x_vs_memcpy(benchmark::State& state) {
  std::vector<double> src(kLarge, 1.25), dst(kLarge, 0.0);
  auto x = filled<double>(kLarge, 0.0);
  paired_bytes(
      state, 16.0 * kLarge, "vs memcpy",
      [&] {
        x.bld_x({src.data(), kLarge});
        benchmark::DoNotOptimize(x.v.data());
      },
      [&] {
        std::memcpy(dst.data(), src.data(), sizeof(double) * kLarge);
        benchmark::DoNotOptimize(dst.data());
      });
}
BENCHMARK(BM_bld_x_vs_memcpy)->Apply(kvl_bench::paired);

}  // namespace

KVL_BENCH_PAIRS_MAIN()

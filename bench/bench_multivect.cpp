// Base multivector operations against a baseline that moves the same bytes, measured in the
// same run, subject and baseline in alternating pairs (bench_pairs.hpp; ratio = subject time /
// baseline time, below 1: the subject is faster); subject_GBps and baseline_GBps are the bytes
// moved per call over the median times.
//   dot_v of a 10^6 x 8 d multivector against eight cblas_ddot calls;
//   axpby_v of 10^6 x 8 against kvi_daxpby on the raw blocks, and Eigen's Y = a*X + b*Y
//   where Eigen is installed;
//   gthzbuf + sctb_buf with k = 1, 4, 16 columns and random rows against a plain loop moving
//   the same rows;
//   get_vect (a new array each time) against malloc + memcpy + free, set_vect against memcpy.
// On a busy machine OPENBLAS_NUM_THREADS=1 steadies the BLAS pairs (both sides use it alike).
#include <cblas.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/bench_pairs.hpp"
#include "korvel/base/modules/serial/kvl_base_multivect.hpp"
#include "korvel/base/serial/kvl_axpby.hpp"

#if __has_include(<Eigen/Dense>)
#include <Eigen/Dense>
#define KVL_BENCH_EIGEN 1
#elif __has_include(<eigen3/Eigen/Dense>)
#include <eigen3/Eigen/Dense>
#define KVL_BENCH_EIGEN 1
#endif

namespace {

constexpr int32_t kRows = 1'000'000, kCols = 8;
constexpr int64_t kEntries = int64_t{kRows} * kCols;
constexpr double kAlpha = 0.3, kBeta = 0.7;  // both in the class "other"

// The pairs with each side's bandwidth (the baseline is written first at the call sites).
template <class Baseline, class Subject>
void paired_bytes(benchmark::State& state, double bytes_per_call, Baseline&& baseline, Subject&& subject) {
  kvl_bench::rate_counters(state, kvl_bench::compare(state, subject, baseline), bytes_per_call);
}

kvl::base_multivect<double> filled(int32_t m, int32_t n, double value) {
  kvl::base_multivect<double> x;
  int32_t info = 0;
  x.all(m, n, info);
  x.set_scal(value);
  return x;
}

void BM_dot_v_vs_cblas(benchmark::State& state) {
  auto x = filled(kRows, kCols, 1.5), y = filled(kRows, kCols, 0.5);
  std::vector<double> r(kCols);
  paired_bytes(
      state, 16.0 * kEntries,
      [&] {
        for (int j = 0; j < kCols; ++j)
          r[j] = cblas_ddot(kRows, x.v.data() + int64_t{j} * kRows, 1, y.v.data() + int64_t{j} * kRows, 1);
        benchmark::DoNotOptimize(r.data());
      },
      [&] {
        auto d = x.dot_v(kRows, y);
        benchmark::DoNotOptimize(d.data());
      });
}
BENCHMARK(BM_dot_v_vs_cblas)->Apply(kvl_bench::paired);

void BM_axpby_v_vs_kernel(benchmark::State& state) {
  auto x = filled(kRows, kCols, 1.0), y = filled(kRows, kCols, 2.0);
  auto u = filled(kRows, kCols, 1.0), w = filled(kRows, kCols, 2.0);
  int32_t info = 0;
  paired_bytes(
      state, 24.0 * kEntries,
      [&] {
        kvi_daxpby(kRows, kCols, kAlpha, kvl::cview(u.v), kBeta, kvl::mview(w.v), info);
        benchmark::DoNotOptimize(w.v.data());
      },
      [&] {
        y.axpby_v(kRows, kAlpha, x, kBeta, info);
        benchmark::DoNotOptimize(y.v.data());
      });
}
BENCHMARK(BM_axpby_v_vs_kernel)->Apply(kvl_bench::paired);

#ifdef KVL_BENCH_EIGEN
void BM_axpby_v_vs_eigen(benchmark::State& state) {
  auto x = filled(kRows, kCols, 1.0), y = filled(kRows, kCols, 2.0);
  Eigen::MatrixXd ex = Eigen::MatrixXd::Constant(kRows, kCols, 1.0), ey = Eigen::MatrixXd::Constant(kRows, kCols, 2.0);
  int32_t info = 0;
  paired_bytes(
      state, 24.0 * kEntries,
      [&] {
        ey = kAlpha * ex + kBeta * ey;
        benchmark::DoNotOptimize(ey.data());
      },
      [&] {
        y.axpby_v(kRows, kAlpha, x, kBeta, info);
        benchmark::DoNotOptimize(y.v.data());
      });
}
BENCHMARK(BM_axpby_v_vs_eigen)->Apply(kvl_bench::paired);
#endif

// Rows gathered into the buffer and scattered back (beta 0) by plain loops.
__attribute__((noinline)) void plain_gather_scatter(int64_t m, int64_t k, int64_t n, const int32_t* idx, double* v,
                                                    double* buf) {
  for (int64_t j = 0; j < k; ++j)
    for (int64_t i = 0; i < n; ++i) buf[j * n + i] = v[(idx[i] - 1) + j * m];
  for (int64_t j = 0; j < k; ++j)
    for (int64_t i = 0; i < n; ++i) v[(idx[i] - 1) + j * m] = buf[j * n + i];
}

void BM_buffer_vs_loop(benchmark::State& state) {
  const auto k = static_cast<int32_t>(state.range(0));
  constexpr int32_t m = 1 << 18, n = 1 << 16;
  auto x = filled(m, k, 1.0), b = filled(m, k, 1.0);
  kvl::base_vect<int32_t> idx;
  idx.bld_mn(n);
  std::mt19937 gen(5);
  std::uniform_int_distribution<int32_t> row(1, m);
  for (int64_t i = 1; i <= n; ++i) idx.v(i) = row(gen);
  int32_t info = 0;
  x.new_buffer(n, info);
  std::vector<double> buf(static_cast<std::size_t>(n) * k);
  paired_bytes(
      state, 2.0 * 16.0 * n * k + 2.0 * 4.0 * n,
      [&] {
        plain_gather_scatter(m, k, n, idx.v.data(), b.v.data(), buf.data());
        benchmark::DoNotOptimize(b.v.data());
      },
      [&] {
        x.gthzbuf(1, 1, n, idx);
        x.sctb_buf(1, 1, n, idx, 0.0);
        benchmark::DoNotOptimize(x.v.data());
      });
}
BENCHMARK(BM_buffer_vs_loop)->Arg(1)->Arg(4)->Arg(16)->Apply(kvl_bench::paired);

void BM_get_vect_vs_memcpy(benchmark::State& state) {
  auto x = filled(kRows, kCols, 1.25);
  const std::size_t bytes = sizeof(double) * kEntries;
  paired_bytes(
      state, 16.0 * kEntries,
      [&] {
        void* p = std::malloc(bytes);
        std::memcpy(p, x.v.data(), bytes);
        benchmark::DoNotOptimize(p);
        std::free(p);
      },
      [&] {
        auto r = x.get_vect();
        benchmark::DoNotOptimize(r.data());
      });
}
BENCHMARK(BM_get_vect_vs_memcpy)->Apply(kvl_bench::paired);

void BM_set_vect_vs_memcpy(benchmark::State& state) {
  std::vector<double> src(static_cast<std::size_t>(kEntries), 1.25), dst(static_cast<std::size_t>(kEntries), 0.0);
  auto x = filled(kRows, kCols, 0.0);
  paired_bytes(
      state, 16.0 * kEntries,
      [&] {
        std::memcpy(dst.data(), src.data(), sizeof(double) * kEntries);
        benchmark::DoNotOptimize(dst.data());
      },
      [&] {
        x.set_vect({src.data(), kRows, kCols});
        benchmark::DoNotOptimize(x.v.data());
      });
}
BENCHMARK(BM_set_vect_vs_memcpy)->Apply(kvl_bench::paired);

}  // namespace

KVL_BENCH_PAIRS_MAIN()

// Serial kernels against plain baselines, in alternating pairs (bench_pairs.hpp; ratio =
// kernel time / baseline time, below 1: the kernel is faster):
//   upd_xyz      kvi_d_upd_xyz against the same one-pass loop (y = a*x + b*y, z = c*y + d*z)
//   gthzv, sctv  kvi_dgthzv / kvi_dsctv with sequential and random indices against a plain loop
//   exscan       kvi_m_exscanv against std::exclusive_scan (both after a copy of the counts)
// Kernel and baseline work on the same arrays, so that both find the same placement.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "korvel/base/serial/kvl_exscan.hpp"
#include "korvel/base/serial/kvl_gth.hpp"
#include "korvel/base/serial/kvl_sct.hpp"
#include "korvel/base/serial/kvl_upd.hpp"
#include "bench/bench_pairs.hpp"

namespace {

// Times both callables through compare, then turns the kernel's seconds into a GB/s counter.
// bytes_per_call must therefore describe the work of one kernel call; the baseline's speed gets no
// counter here.
template <class Kernel, class Base>
void measure(benchmark::State& state, Kernel kernel, Base base, double bytes_per_call) {
  const kvl_bench::PairStats s = kvl_bench::compare(state, kernel, base);
  state.counters["kernel_GBps"] = bytes_per_call / s.subject_s / 1e9;
}

// Returns a permutation of 1..n, so the indices are 1-based and distinct. The fixed seed gives the
// same random order on each call with the same n.
std::vector<int32_t> indices(int32_t n, bool random) {
  std::vector<int32_t> idx(n);
  std::iota(idx.begin(), idx.end(), 1);
  if (random) std::shuffle(idx.begin(), idx.end(), std::mt19937(12345));
  return idx;
}

// y and z are updated in place, call after call, yet stay bounded because b and d are below 1: the
// first call gives y = 0.5 + 0.5 = 1 and z = 0.3 + 0.6 = 0.9, and repeated calls approach y = 2/3
// and z = 0.25.
void BM_upd_xyz(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<double> x(n, 1.0), y(n, 2.0), z(n, 3.0);
  const double a = 0.5, b = 0.25, c = 0.3, d = 0.2;
  int32_t info = 0;
  // The 40 bytes per element are 8 for reading x and 16 each for reading and writing y and z.
  measure(
      state,
      [&] {
        kvi_d_upd_xyz(n, a, b, c, d, kvl::StridedView<const double>(x.data(), n), kvl::StridedView<double>(y.data(), n),
                      kvl::StridedView<double>(z.data(), n), info);
      },
      [&] {
        // The three vectors never overlap, so __restrict holds and lets the compiler vectorise
        // without alias checks.
        double* __restrict yp = y.data();
        double* __restrict zp = z.data();
        const double* __restrict xp = x.data();
        for (int32_t i = 0; i < n; ++i) {
          yp[i] = a * xp[i] + b * yp[i];
          // Needs the y just stored above, so the two statements cannot be swapped.
          zp[i] = c * yp[i] + d * zp[i];
        }
      },
      40.0 * n);
}
BENCHMARK(BM_upd_xyz)->ArgName("n")->Arg(10'000'000)->Apply(kvl_bench::paired);

void BM_gthzv(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::vector<int32_t> idx = indices(n, state.range(1) != 0);
  std::vector<double> x(n, 1.5), y(n);
  // 20 bytes per element: a 4-byte index, 8 read from x and 8 written to y.
  measure(
      state,
      [&] {
        kvi_dgthzv(n, kvl::StridedView<const int32_t>(idx.data(), n), kvl::StridedView<const double>(x.data(), n),
                   kvl::StridedView<double>(y.data(), n));
      },
      [&] {
        for (int32_t i = 0; i < n; ++i) y[i] = x[idx[i] - 1];
      },
      20.0 * n);
}
BENCHMARK(BM_gthzv)->ArgsProduct({{1'000'000}, {0, 1}})->ArgNames({"n", "random"})->Apply(kvl_bench::paired);

void BM_sctv(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::vector<int32_t> idx = indices(n, state.range(1) != 0);
  std::vector<double> x(n, 1.5), y(n);
  measure(
      state,
      [&] {
        kvi_dsctv(n, kvl::StridedView<const int32_t>(idx.data(), n), kvl::StridedView<const double>(x.data(), n), 0.0,
                  kvl::StridedView<double>(y.data(), n));
      },
      [&] {
        // As idx is a permutation, each y element is written exactly once and the order of the
        // writes does not affect the result.
        for (int32_t i = 0; i < n; ++i) y[idx[i] - 1] = x[i];
      },
      20.0 * n);
}
BENCHMARK(BM_sctv)->ArgsProduct({{1'000'000}, {0, 1}})->ArgNames({"n", "random"})->Apply(kvl_bench::paired);

void BM_exscan(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<int32_t> counts(n), x(n);
  std::mt19937 gen(7);
  // Counts lie in 0..7, so the sums for 10^7 entries stay below about 7x10^7 and fit in int32_t.
  for (auto& v : counts) v = static_cast<int32_t>(gen() % 8);
  int32_t info = 0;
  measure(
      state,
      [&] {
        // The scan overwrites x, so the counts are restored before each call; otherwise sums would
        // be scanned again and soon overflow.
        std::copy(counts.begin(), counts.end(), x.begin());
        kvi_m_exscanv(n, kvl::StridedView<int32_t>(x.data(), n), info, 1);
      },
      [&] {
        std::copy(counts.begin(), counts.end(), x.begin());
        // Starting from 1, counts 3, 0, 5 become 1, 4, 4; the last count enters no result.
        std::exclusive_scan(x.begin(), x.end(), x.begin(), 1);
      },
      8.0 * n);
}
BENCHMARK(BM_exscan)->ArgName("n")->Arg(10'000'000)->Apply(kvl_bench::paired);

}  // namespace

KVL_BENCH_PAIRS_MAIN()

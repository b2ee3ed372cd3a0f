// COO extraction and printing against baselines in the same run, on the 2-D 5-point Laplacian
// (g = 1000: n = 10^6, 4,996,000 entries, sorted by rows, d):
//   csgetrow of every block of 1000 rows into reused arrays vs copying the same position
//   ranges (memcpy of the three arrays, the ranges known beforehand);
//   tril (defaults) vs a plain filter loop into a new COO matrix plus its fix;
//   print of its first 10^6 entries to a file vs the same lines built with std::to_chars and
//   written in blocks (the output compared first).
// Subject and baseline alternate in pairs (bench_pairs.hpp).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "bench/bench_laplacian.hpp"
#include "bench/bench_mm_plain.hpp"
#include "bench/bench_pairs.hpp"
#include "bench/bench_print_pair.hpp"

namespace {

constexpr int32_t grid = 1000, block = 1000;

// The Laplacian by rows, columns ascending, assembled.
kvl_d_coo_sparse_mat laplacian() {
  const std::vector<kvl_bench::Trip> t = kvl_bench::laplacian(grid, false);
  kvl_d_coo_sparse_mat a;
  const auto nz = static_cast<int64_t>(t.size());
  a.ia.allocate(nz), a.ja.allocate(nz), a.val.allocate(nz);
  for (int64_t k = 0; k < nz; ++k) a.ia[k] = t[k].i, a.ja[k] = t[k].j, a.val[k] = t[k].v;
  a.m = grid * grid, a.n = grid * grid, a.nnz = static_cast<int32_t>(nz);
  a.set_asb();
  a.set_by_rows();
  return a;
}

const kvl_d_coo_sparse_mat& matrix() {
  static const kvl_d_coo_sparse_mat a = laplacian();
  return a;
}

void BM_csgetrow_blocks_vs_copy(benchmark::State& state) {
  const auto& a = matrix();
  // The position range of each block of rows.
  std::vector<int64_t> first;
  for (int64_t k = 0, r = 1; r <= a.m + 1; r += block) {
    while (k < a.nnz && a.ia[k] < r) ++k;
    first.push_back(k);
  }
  kvl::Array1<int32_t> ia, ja;
  kvl::Array1<double> val;
  std::vector<int32_t> bi(a.nnz), bj(a.nnz);
  std::vector<double> bv(a.nnz);
  const auto s = kvl_bench::compare(
      state,
      [&] {
        int32_t nz = 0, info = 0;
        for (int32_t r = 1; r <= a.m; r += block) {
          a.csgetrow(r, r + block - 1, nz, ia, ja, val, info);
          benchmark::DoNotOptimize(val.data());
        }
      },
      [&] {
        for (std::size_t b = 0; b + 1 < first.size(); ++b) {
          const int64_t p = first[b], n = first[b + 1] - p;
          std::memcpy(bi.data(), a.ia.data() + p, n * sizeof(int32_t));
          std::memcpy(bj.data(), a.ja.data() + p, n * sizeof(int32_t));
          std::memcpy(bv.data(), a.val.data() + p, n * sizeof(double));
          benchmark::DoNotOptimize(bv.data());
        }
      });
  kvl_bench::rate_counters(state, s, 16.0 * a.nnz);
  if (s.ratio > 0) state.counters["speed_ratio"] = 1 / s.ratio;
  state.SetLabel("csgetrow of 1000-row blocks vs memcpy of their ranges");
}

void BM_tril_vs_filter_and_fix(benchmark::State& state) {
  const auto& a = matrix();
  kvl_d_coo_sparse_mat l, l2;
  const auto s = kvl_bench::compare(
      state,
      [&] {
        int32_t info = 0;
        a.tril(l, info);
        benchmark::DoNotOptimize(l.val.data());
      },
      [&] {
        l2 = kvl_d_coo_sparse_mat();
        l2.allocate_mnnz(a.m, a.n, a.nnz);
        int32_t k = 0;
        for (int64_t q = 0; q < a.nnz; ++q) {
          if (a.ja[q] > a.ia[q]) continue;
          l2.ia[k] = a.ia[q], l2.ja[k] = a.ja[q], l2.val[k] = a.val[q];
          ++k;
        }
        l2.set_nzeros(k);
        int32_t info = 0;
        l2.fix(info);
        benchmark::DoNotOptimize(l2.val.data());
      });
  if (l.nnz != l2.nnz || std::memcmp(l.ja.data(), l2.ja.data(), l.nnz * sizeof(int32_t)) != 0) std::abort();
  kvl_bench::rate_counters(state, s, 16.0 * a.nnz);
  state.SetLabel("tril vs a plain filter loop plus fix");
}

void BM_print_vs_to_chars_lines(benchmark::State& state) {
  constexpr int32_t entries = 1000000;
  static const kvl_d_coo_sparse_mat a = [] {
    kvl_d_coo_sparse_mat m = laplacian();
    m.nnz = entries;
    return m;
  }();
  kvl_bench::print_against_plain(state, "coo", a.m, a.n, a.nnz, [&](int32_t unit) { a.print(unit); },
                                 [&](auto line) {
                                   for (int64_t k = 0; k < entries; ++k) line(a.ia[k], a.ja[k], a.val[k]);
                                 });
}

}  // namespace

BENCHMARK(BM_csgetrow_blocks_vs_copy)->Apply(kvl_bench::paired);
BENCHMARK(BM_tril_vs_filter_and_fix)->Apply(kvl_bench::paired);
BENCHMARK(BM_print_vs_to_chars_lines)->Apply(kvl_bench::paired);

KVL_BENCH_PAIRS_MAIN()

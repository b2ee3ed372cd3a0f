// COO insertion (csput_a, build state) against plain stores, ratios in one run:
//   one triplet per call into storage reused after allocate_mnnz, through the virtual
//   operation, vs a plain indexed store of one triplet into three arrays (a call per triplet);
//   batches of 1000 triplets vs a plain loop storing them into three arrays;
//   growth from capacity 1 to 2^20 entries, one triplet per call, vs std::vector::push_back of
//   the same 16-byte triplets from empty (ns per entry in the counters);
//   the 5-point Laplacian of a 1000 x 1000 grid built a row per call plus fix, vs Eigen's
//   triplet push_back plus setFromTriplets (row-major).
// Subject and baseline alternate in pairs (bench_pairs.hpp).
#include <benchmark/benchmark.h>

#include <Eigen/SparseCore>
#include <cstdint>
#include <span>
#include <vector>

#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "bench/bench_pairs.hpp"

namespace {

struct Trip {
  int32_t i, j;
  double v;
};

// n triplets spread over an m x m matrix, as three arrays.
struct Input {
  std::vector<int32_t> ia, ja;
  std::vector<double> val;
  int32_t m = 0;
  explicit Input(int32_t n, int32_t rows) : ia(n), ja(n), val(n), m(rows) {
    for (int32_t k = 0; k < n; ++k)
      ia[k] = k % rows + 1, ja[k] = (7 * k) % rows + 1, val[k] = 0.5 * k;
  }
  int32_t size() const { return static_cast<int32_t>(ia.size()); }
};

// Three owned arrays and a count: the plain store's target.
struct Plain {
  std::vector<int32_t> ia, ja;
  std::vector<double> val;
  int32_t n = 0;
  explicit Plain(int32_t cap) : ia(cap), ja(cap), val(cap) {}
};

[[gnu::noinline]] void store_one(Plain& p, int32_t i, int32_t j, double v) {
  p.ia[p.n] = i, p.ja[p.n] = j, p.val[p.n] = v;
  ++p.n;
}

void put_ones(kvl_d_base_sparse_mat& a, const Input& in) {
  int32_t info = 0;
  const int32_t m = in.m;
  for (int32_t k = 0; k < in.size(); ++k)
    a.csput_a(1, std::span(&in.ia[k], 1), std::span(&in.ja[k], 1), std::span(&in.val[k], 1), 1, m, 1, m, info);
  benchmark::DoNotOptimize(info);
}

void BM_csput_one_vs_store(benchmark::State& state) {
  const Input in(4096, 1000);
  kvl_d_coo_sparse_mat a;
  a.allocate_mnnz(in.m, in.m, in.size());
  put_ones(a, in);  // touched
  Plain p(in.size());
  const auto s = kvl_bench::compare(
      state, kvl_bench::with_reset([&] { a.allocate_mnnz(in.m, in.m, in.size()); }, [&] { put_ones(a, in); }),
      kvl_bench::with_reset([&] { p.n = 0; },
                            [&] {
                              for (int32_t k = 0; k < in.size(); ++k) store_one(p, in.ia[k], in.ja[k], in.val[k]);
                              benchmark::DoNotOptimize(p.n);
                            }));
  state.counters["subject_ns_per_entry"] = s.subject_s / in.size() * 1e9;
  state.counters["baseline_ns_per_entry"] = s.baseline_s / in.size() * 1e9;
  state.SetLabel("nz = 1 vs a plain store per call");
}

void BM_csput_batch_vs_loop(benchmark::State& state) {
  constexpr int32_t batch = 1000, batches = 64;
  const Input in(batch, 1000);
  kvl_d_coo_sparse_mat a;
  a.allocate_mnnz(in.m, in.m, batch * batches);
  Plain p(batch * batches);
  const auto put = [&] {
    int32_t info = 0;
    for (int32_t b = 0; b < batches; ++b) a.csput_a(batch, in.ia, in.ja, in.val, 1, in.m, 1, in.m, info);
    benchmark::DoNotOptimize(info);
  };
  const auto loop = [&] {
    for (int32_t b = 0; b < batches; ++b) {
      int32_t* ia = p.ia.data() + p.n;
      int32_t* ja = p.ja.data() + p.n;
      double* val = p.val.data() + p.n;
      for (int32_t k = 0; k < batch; ++k) ia[k] = in.ia[k], ja[k] = in.ja[k], val[k] = in.val[k];
      p.n += batch;
    }
    benchmark::DoNotOptimize(p.n);
  };
  put();
  const auto s = kvl_bench::compare(
      state, kvl_bench::with_reset([&] { a.allocate_mnnz(in.m, in.m, batch * batches); }, put),
      kvl_bench::with_reset([&] { p.n = 0; }, loop));
  kvl_bench::rate_counters(state, s, 16.0 * batch * batches);
  state.SetLabel("nz = 1000 vs a plain loop of stores");
}

void BM_csput_growth_vs_push_back(benchmark::State& state) {
  const Input in(1 << 20, 1 << 16);
  kvl_d_coo_sparse_mat a;
  std::vector<Trip> v;
  const auto s = kvl_bench::compare(
      state, kvl_bench::with_reset([&] { a.free(), a.allocate_mnnz(in.m, in.m, 1); }, [&] { put_ones(a, in); }),
      kvl_bench::with_reset([&] { v = std::vector<Trip>(); },
                            [&] {
                              for (int32_t k = 0; k < in.size(); ++k) v.push_back({in.ia[k], in.ja[k], in.val[k]});
                              benchmark::DoNotOptimize(v.data());
                            }));
  state.counters["subject_ns_per_entry"] = s.subject_s / in.size() * 1e9;
  state.counters["baseline_ns_per_entry"] = s.baseline_s / in.size() * 1e9;
  state.SetLabel("growth from 1, nz = 1 vs push_back");
}

// The stencil of row r of the g x g grid (columns in increasing order); returns its length.
int32_t stencil(int32_t g, int32_t r, int32_t* ja, double* val) {
  const int32_t y = (r - 1) / g, x = (r - 1) % g;
  int32_t n = 0;
  const auto put = [&](int32_t c, double v) { ja[n] = c, val[n] = v, ++n; };
  if (y > 0) put(r - g, -1.0);
  if (x > 0) put(r - 1, -1.0);
  put(r, 4.0);
  if (x + 1 < g) put(r + 1, -1.0);
  if (y + 1 < g) put(r + g, -1.0);
  return n;
}

void BM_laplacian_csput_fix_vs_eigen(benchmark::State& state) {
  constexpr int32_t g = 1000, n = g * g;
  const auto build = [] {
    kvl_d_coo_sparse_mat a;
    a.allocate_mnnz(n, n);
    int32_t ia[5], ja[5], info = 0;
    double val[5];
    for (int32_t r = 1; r <= n; ++r) {
      const int32_t k = stencil(g, r, ja, val);
      for (int32_t q = 0; q < k; ++q) ia[q] = r;
      a.csput_a(k, std::span(ia, k), std::span(ja, k), std::span(val, k), 1, n, 1, n, info);
    }
    a.fix(info);
    benchmark::DoNotOptimize(a.nnz);
  };
  const auto eigen = [] {
    std::vector<Eigen::Triplet<double, int>> t;
    t.reserve(5 * static_cast<std::size_t>(n));
    int32_t ja[5];
    double val[5];
    for (int32_t r = 1; r <= n; ++r) {
      const int32_t k = stencil(g, r, ja, val);
      for (int32_t q = 0; q < k; ++q) t.emplace_back(r - 1, ja[q] - 1, val[q]);
    }
    Eigen::SparseMatrix<double, Eigen::RowMajor, int> e(n, n);
    e.setFromTriplets(t.begin(), t.end());
    benchmark::DoNotOptimize(e.nonZeros());
  };
  kvl_bench::compare(state, build, eigen);
  state.SetLabel("row per call + fix vs Eigen triplets");
}

}  // namespace

BENCHMARK(BM_csput_one_vs_store)->Apply(kvl_bench::paired);
BENCHMARK(BM_csput_batch_vs_loop)->Apply(kvl_bench::paired);
BENCHMARK(BM_csput_growth_vs_push_back)->Apply(kvl_bench::paired);
BENCHMARK(BM_laplacian_csput_fix_vs_eigen)->Apply(kvl_bench::paired);

KVL_BENCH_PAIRS_MAIN()

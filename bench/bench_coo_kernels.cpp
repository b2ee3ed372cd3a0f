// COO products and triangular solve against baselines in the same run, on the 2-D 5-point
// Laplacian (g = 1000: n = 10^6, 4,996,000 entries, sorted by rows, d):
//   csmv "N", alpha 1.5, beta 0.5, vs a plain COO loop in the same order (beta y, then one
//   update per run), in GB/s at 16 B per entry + 24 B per row;
//   the same vs Eigen's SparseMatrix<double, RowMajor>: y *= beta, y.noalias() += alpha A x
//   (no temporary), and as the expression y = alpha A x + beta y (through a temporary);
//   the same vs a two-array read of as many bytes (cblas_ddot), its fraction reported;
//   csmv "T" vs its plain loop; csmm with 4 columns vs 4 csmv;
//   inner_cssv on the lower triangle vs a plain forward sweep.
// Subject and baseline alternate in pairs (bench_pairs.hpp).
#include <benchmark/benchmark.h>

#include <cblas.h>

#include <Eigen/SparseCore>
#include <cstdint>
#include <vector>

#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "bench/bench_laplacian.hpp"
#include "bench/bench_pairs.hpp"

namespace {

constexpr int32_t grid = 1000;
constexpr double alpha = 1.5, beta = 0.5;

// The Laplacian by rows, columns ascending; lower: its lower triangle only.
void laplacian(kvl_d_coo_sparse_mat& a, bool lower = false) {
  const int32_t g = grid, n = g * g;
  std::vector<int32_t> ia, ja;
  std::vector<double> v;
  const auto put = [&](int32_t i, int32_t j, double x) {
    if (lower && j > i) return;
    ia.push_back(i), ja.push_back(j), v.push_back(x);
  };
  for (int32_t y = 0; y < g; ++y)
    for (int32_t x = 0; x < g; ++x) {
      const int32_t r = y * g + x + 1;
      if (y > 0) put(r, r - g, -1);
      if (x > 0) put(r, r - 1, -1);
      put(r, r, 4);
      if (x + 1 < g) put(r, r + 1, -1);
      if (y + 1 < g) put(r, r + g, -1);
    }
  const auto nz = static_cast<int64_t>(v.size());
  a.ia.allocate(nz), a.ja.allocate(nz), a.val.allocate(nz);
  for (int64_t k = 0; k < nz; ++k) a.ia[k] = ia[k], a.ja[k] = ja[k], a.val[k] = v[k];
  a.m = n, a.n = n, a.nnz = static_cast<int32_t>(nz);
  a.set_asb();
  a.set_by_rows();
  if (lower) a.set_triangle(), a.set_lower();
}

const kvl_d_coo_sparse_mat& matrix() {
  static const kvl_d_coo_sparse_mat a = [] {
    kvl_d_coo_sparse_mat m;
    laplacian(m);
    return m;
  }();
  return a;
}

double bytes_of(const kvl_d_coo_sparse_mat& a) { return 16.0 * a.nnz + 24.0 * a.m; }

void csmv(const kvl_d_coo_sparse_mat& a, const std::vector<double>& x, std::vector<double>& y, char op) {
  int32_t info = 0;
  a.csmv(alpha, x, beta, y, info, op);
  benchmark::DoNotOptimize(y.data());
}

// The loop the plain product describes: y = beta y, then each run's sum scaled once.
void plain_rows(const kvl_d_coo_sparse_mat& a, const std::vector<double>& x, std::vector<double>& y) {
  const int32_t *ia = a.ia.data(), *ja = a.ja.data();
  const double* v = a.val.data();
  const int64_t nz = a.nnz;
  for (int64_t i = 0; i < a.m; ++i) y[i] = beta * y[i];
  int32_t ir = ia[0];
  double acc = 0;
  for (int64_t k = 0; k < nz; ++k) {
    if (ia[k] != ir) {
      y[ir - 1] = y[ir - 1] + alpha * acc;
      ir = ia[k];
      acc = 0;
    }
    acc = acc + v[k] * x[ja[k] - 1];
  }
  y[ir - 1] = y[ir - 1] + alpha * acc;
  benchmark::DoNotOptimize(y.data());
}

void plain_cols(const kvl_d_coo_sparse_mat& a, const std::vector<double>& x, std::vector<double>& y) {
  const int32_t *ia = a.ia.data(), *ja = a.ja.data();
  const double* v = a.val.data();
  for (int64_t i = 0; i < a.n; ++i) y[i] = beta * y[i];
  for (int64_t k = 0; k < a.nnz; ++k) y[ja[k] - 1] = y[ja[k] - 1] + (alpha * v[k]) * x[ia[k] - 1];
  benchmark::DoNotOptimize(y.data());
}

void BM_csmv_vs_plain_loop(benchmark::State& state) {
  const auto& a = matrix();
  const auto x = kvl_bench::ramp(a.n, 1e-3);
  auto y = kvl_bench::ramp(a.m, 2e-3), y2 = y;
  const auto s = kvl_bench::compare(state, [&] { csmv(a, x, y, 'N'); }, [&] { plain_rows(a, x, y2); });
  kvl_bench::rate_counters(state, s, bytes_of(a));
  state.SetLabel("csmv N vs plain COO loop");
}

// csmv "N" against Eigen's CSR copy of the matrix; `product(e, x, y)` is Eigen's side.
template <class Product>
void vs_eigen(benchmark::State& state, Product product, const char* label) {
  const auto& a = matrix();
  std::vector<Eigen::Triplet<double, int>> t;
  for (int64_t k = 0; k < a.nnz; ++k) t.emplace_back(a.ia[k] - 1, a.ja[k] - 1, a.val[k]);
  Eigen::SparseMatrix<double, Eigen::RowMajor, int> e(a.m, a.n);
  e.setFromTriplets(t.begin(), t.end());
  const auto x = kvl_bench::ramp(a.n, 1e-3);
  auto y = kvl_bench::ramp(a.m, 2e-3);
  Eigen::VectorXd ex = Eigen::Map<const Eigen::VectorXd>(x.data(), a.n), ey = Eigen::Map<Eigen::VectorXd>(y.data(), a.m);
  const auto s = kvl_bench::compare(state, [&] { csmv(a, x, y, 'N'); },
                                    [&] {
                                      product(e, ex, ey);
                                      benchmark::DoNotOptimize(ey.data());
                                    });
  kvl_bench::rate_counters(state, s, bytes_of(a));
  state.SetLabel(label);
}

void BM_csmv_vs_eigen_csr(benchmark::State& state) {
  vs_eigen(
      state,
      [](const auto& e, const auto& x, auto& y) {
        y *= beta;
        y.noalias() += alpha * e * x;
      },
      "csmv N vs Eigen CSR, no temporary (time ratio; COO moves 30 % more bytes)");
}

// The expression as written, which Eigen evaluates through a temporary vector.
void BM_csmv_vs_eigen_expression(benchmark::State& state) {
  vs_eigen(
      state, [](const auto& e, const auto& x, auto& y) { y = alpha * e * x + beta * y; },
      "csmv N vs Eigen's y = alpha A x + beta y (with its temporary)");
}

void BM_csmv_vs_two_array_read(benchmark::State& state) {
  const auto& a = matrix();
  const auto x = kvl_bench::ramp(a.n, 1e-3);
  auto y = kvl_bench::ramp(a.m, 2e-3);
  const auto len = static_cast<int64_t>(bytes_of(a) / 16);
  const auto p = kvl_bench::ramp(len, 1e-4), q = kvl_bench::ramp(len, 3e-4);
  const auto s = kvl_bench::compare(state, [&] { csmv(a, x, y, 'N'); },
                                    [&] {
                                      benchmark::DoNotOptimize(cblas_ddot(static_cast<int>(len), p.data(), 1,
                                                                          q.data(), 1));
                                    });
  kvl_bench::rate_counters(state, s, bytes_of(a));
  if (s.ratio > 0) state.counters["fraction_of_read"] = 1 / s.ratio;
  state.SetLabel("csmv N vs a two-array read of the same bytes");
}

void BM_csmv_T_vs_plain_loop(benchmark::State& state) {
  const auto& a = matrix();
  const auto x = kvl_bench::ramp(a.m, 1e-3);
  auto y = kvl_bench::ramp(a.n, 2e-3), y2 = y;
  const auto s = kvl_bench::compare(state, [&] { csmv(a, x, y, 'T'); }, [&] { plain_cols(a, x, y2); });
  kvl_bench::rate_counters(state, s, bytes_of(a));
  state.SetLabel("csmv T vs plain COO loop");
}

void BM_csmm4_vs_4_csmv(benchmark::State& state) {
  const auto& a = matrix();
  const int64_t n = a.n;
  const auto x = kvl_bench::ramp(4 * n, 1e-3);
  auto y = kvl_bench::ramp(4 * n, 2e-3);
  std::vector<std::vector<double>> xs(4), ys(4);
  for (int c = 0; c < 4; ++c) {
    xs[c].assign(x.begin() + c * n, x.begin() + (c + 1) * n);
    ys[c].assign(y.begin() + c * n, y.begin() + (c + 1) * n);
  }
  kvl_bench::compare(
      state,
      [&] {
        int32_t info = 0;
        a.csmm(alpha, kvl::MatView<const double>(x.data(), n, 4), beta, kvl::MatView<double>(y.data(), n, 4), info);
        benchmark::DoNotOptimize(y.data());
      },
      [&] {
        for (int c = 0; c < 4; ++c) csmv(a, xs[c], ys[c], 'N');
      });
  state.SetLabel("csmm 4 columns vs 4 csmv");
}

void BM_cssv_lower_vs_plain_sweep(benchmark::State& state) {
  static const kvl_d_coo_sparse_mat l = [] {
    kvl_d_coo_sparse_mat m;
    laplacian(m, true);
    return m;
  }();
  const auto x = kvl_bench::ramp(l.m, 1e-3);
  std::vector<double> y(l.m), y2(l.m);
  const auto s = kvl_bench::compare(
      state,
      [&] {
        int32_t info = 0;
        l.inner_cssv(1.0, x, 0.0, y, info);
        benchmark::DoNotOptimize(y.data());
      },
      [&] {
        // Forward substitution by rows, the diagonal last in its row.
        const int32_t *ia = l.ia.data(), *ja = l.ja.data();
        const double* v = l.val.data();
        const int64_t nz = l.nnz;
        int64_t k = 0;
        for (int32_t i = 1; i <= l.m; ++i) {
          double acc = 0;
          while (k < nz && ia[k] <= i) {
            if (ja[k] == i) {
              y2[i - 1] = (x[i - 1] - acc) / v[k];
              ++k;
              break;
            }
            acc = acc + v[k] * y2[ja[k] - 1];
            ++k;
          }
        }
        for (int32_t i = 0; i < l.m; ++i) y2[i] = 1.0 * y2[i];
        benchmark::DoNotOptimize(y2.data());
      });
  kvl_bench::rate_counters(state, s, 16.0 * l.nnz + 24.0 * l.m);
  state.SetLabel("inner_cssv lower vs plain sweep");
}

}  // namespace

BENCHMARK(BM_csmv_vs_plain_loop)->Apply(kvl_bench::paired);
BENCHMARK(BM_csmv_vs_eigen_csr)->Apply(kvl_bench::paired);
BENCHMARK(BM_csmv_vs_eigen_expression)->Apply(kvl_bench::paired);
BENCHMARK(BM_csmv_vs_two_array_read)->Apply(kvl_bench::paired);
BENCHMARK(BM_csmv_T_vs_plain_loop)->Apply(kvl_bench::paired);
BENCHMARK(BM_csmm4_vs_4_csmv)->Apply(kvl_bench::paired);
BENCHMARK(BM_cssv_lower_vs_plain_sweep)->Apply(kvl_bench::paired);

KVL_BENCH_PAIRS_MAIN()

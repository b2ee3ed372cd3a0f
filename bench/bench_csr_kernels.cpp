// CSR products against baselines, ratios in one run, on the 2-D 5-point Laplacian of a
// 1000 x 1000 grid (10^6 rows, 4,996,000 entries, d, 4-byte indices) unless said:
//   csmv "N", alpha 1, beta 0: vs a plain CSR loop in the product's order; vs Eigen's
//   SparseMatrix<double, RowMajor, int> y.noalias() = A * x; vs a streaming loop moving the
//   same bytes (val, ja, irp and x read once in order, y written once; integer sums, so it
//   vectorises), GB/s at 12 nnz + 4 (m + 1) + 16 m bytes, its fraction reported;
//   the same vs the plain loop on 10^5 rows of 100 entries (columns within +-5000);
//   csmv "T" vs Eigen's A.transpose() * x;
//   csmm with 4 and 16 columns vs Eigen's A * X (X column-major); csmm with 4 columns vs 4 csmv;
//   ECSR csmv with 1 % of the rows holding entries, beta 1, vs the CSR product on its arrays;
//   spspmm of the Laplacian by itself (12,980,004 entries) vs Eigen's C = A * A (row-major).
// Subject and baseline alternate in pairs (bench_pairs.hpp).
#include <benchmark/benchmark.h>

#include <Eigen/SparseCore>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/bench_laplacian.hpp"
#include "bench/bench_pairs.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csr_products.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"

namespace {

using kvl_bench::Trip;
using EigenCsr = Eigen::SparseMatrix<double, Eigen::RowMajor, int>;

constexpr int32_t grid = 1000;

// a from triplets sorted by rows (nr x nc).
template <class M>
void load(M& a, int32_t nr, int32_t nc, const std::vector<Trip>& t) {
  kvl_d_coo_sparse_mat b;
  const auto n = static_cast<int64_t>(t.size());
  b.ia.allocate(n), b.ja.allocate(n), b.val.allocate(n);
  for (int64_t k = 0; k < n; ++k) b.ia[k] = t[k].i, b.ja[k] = t[k].j, b.val[k] = t[k].v;
  b.m = nr, b.n = nc, b.nnz = static_cast<int32_t>(n);
  b.set_asb();
  b.set_sort_status(kvl_row_major_);
  int32_t info = 0;
  a.kvl_d_csr_sparse_mat::cp_from_coo(b, info);
}

EigenCsr eigen_of(int32_t nr, int32_t nc, const std::vector<Trip>& t) {
  std::vector<Eigen::Triplet<double, int>> et;
  for (const Trip& x : t) et.emplace_back(x.i - 1, x.j - 1, x.v);
  EigenCsr e(nr, nc);
  e.setFromTriplets(et.begin(), et.end());
  return e;
}

const std::vector<Trip>& laplacian_triplets() {
  static const std::vector<Trip> t = kvl_bench::laplacian(grid, false);
  return t;
}

const kvl_d_csr_sparse_mat& laplacian() {
  static const kvl_d_csr_sparse_mat a = [] {
    kvl_d_csr_sparse_mat m;
    load(m, grid * grid, grid * grid, laplacian_triplets());
    return m;
  }();
  return a;
}

const EigenCsr& eigen_laplacian() {
  static const EigenCsr e = eigen_of(grid * grid, grid * grid, laplacian_triplets());
  return e;
}

// 10^5 rows of 100 entries, columns ascending within +-5000 of the diagonal.
const std::vector<Trip>& long_row_triplets() {
  static const std::vector<Trip> t = [] {
    constexpr int32_t n = 100000, per_row = 100, spread = 5000;
    std::mt19937 gen(3);
    std::vector<Trip> r;
    r.reserve(static_cast<std::size_t>(n) * per_row);
    std::vector<int32_t> cols;
    for (int32_t i = 1; i <= n; ++i) {
      const int32_t lo = std::max(1, i - spread), hi = std::min(n, i + spread);
      std::uniform_int_distribution<int32_t> col(lo, hi);
      cols.clear();
      for (int k = 0; k < per_row; ++k) cols.push_back(col(gen));
      std::sort(cols.begin(), cols.end());
      for (int32_t j : cols) r.push_back({i, j, 1.0 + 1e-3 * (j % 97)});
    }
    return r;
  }();
  return t;
}

double csmv_bytes(const kvl_d_csr_sparse_mat& a) {
  return 12.0 * a.get_nzeros() + 4.0 * (a.m + 1) + 16.0 * a.m;
}

void csmv(const kvl_d_csr_sparse_mat& a, const std::vector<double>& x, double beta, std::vector<double>& y,
          char op = 'N') {
  int32_t info = 0;
  kvl_d_csr_csmv(1.0, a, x, beta, y, info, op);
  benchmark::DoNotOptimize(y.data());
}

// The plain product, alpha 1 and beta 0: each row summed from zero in storage order.
void plain_rows(const kvl_d_csr_sparse_mat& a, const std::vector<double>& x, std::vector<double>& y) {
  const int32_t *irp = a.irp.data(), *ja = a.ja.data();
  const double* v = a.val.data();
  for (int32_t i = 0; i < a.m; ++i) {
    double t = 0;
    for (int32_t k = irp[i] - 1; k < irp[i + 1] - 1; ++k) t = t + v[k] * x[ja[k] - 1];
    y[i] = t;
  }
  benchmark::DoNotOptimize(y.data());
}

// csmv "N" of a against the plain loop.
void versus_plain(benchmark::State& state, const kvl_d_csr_sparse_mat& a, const char* label) {
  const auto x = kvl_bench::ramp(a.n, 1e-3);
  std::vector<double> y(a.m), y2(a.m);
  const auto s = kvl_bench::compare(state, [&] { csmv(a, x, 0, y); }, [&] { plain_rows(a, x, y2); });
  kvl_bench::rate_counters(state, s, csmv_bytes(a));
  state.SetLabel(label);
}

// csmv with the letter op against Eigen's product with A or its transpose.
void versus_eigen(benchmark::State& state, char op) {
  const auto& a = laplacian();
  const auto& e = eigen_laplacian();
  const auto x = kvl_bench::ramp(a.n, 1e-3);
  std::vector<double> y(a.m);
  const Eigen::VectorXd ex = Eigen::Map<const Eigen::VectorXd>(x.data(), a.n);
  Eigen::VectorXd ey(a.m);
  const auto s = kvl_bench::compare(state, [&] { csmv(a, x, 0, y, op); },
                                    [&] {
                                      if (op == 'T') {
                                        ey.noalias() = e.transpose() * ex;
                                      } else {
                                        ey.noalias() = e * ex;
                                      }
                                      benchmark::DoNotOptimize(ey.data());
                                    });
  kvl_bench::rate_counters(state, s, csmv_bytes(a));
  state.SetLabel(op == 'T' ? "csmv T vs Eigen A.transpose() * x" : "csmv N vs Eigen row-major A * x");
}

void BM_csmv_vs_plain_loop(benchmark::State& state) { versus_plain(state, laplacian(), "csmv N vs plain CSR loop"); }

void BM_csmv_vs_eigen(benchmark::State& state) { versus_eigen(state, 'N'); }

void BM_csmv_vs_stream(benchmark::State& state) {
  const auto& a = laplacian();
  const auto x = kvl_bench::ramp(a.n, 1e-3);
  std::vector<double> y(a.m);
  std::vector<uint64_t> yb(a.m);
  const int64_t nz = a.get_nzeros();
  const auto s = kvl_bench::compare(state, [&] { csmv(a, x, 0, y); },
                                    [&] {
                                      kvl_bench::compressed_stream(a.val.data(), a.ja.data(), nz, a.irp.data(), a.m,
                                                                   x.data(), yb.data());
                                      benchmark::DoNotOptimize(yb.data());
                                    });
  kvl_bench::rate_counters(state, s, csmv_bytes(a));
  if (s.ratio > 0) state.counters["fraction_of_stream"] = 1 / s.ratio;
  state.SetLabel("csmv N vs a stream of the same bytes");
}

void BM_csmv_long_rows_vs_plain_loop(benchmark::State& state) {
  static const kvl_d_csr_sparse_mat a = [] {
    kvl_d_csr_sparse_mat m;
    load(m, 100000, 100000, long_row_triplets());
    return m;
  }();
  versus_plain(state, a, "csmv N, 100 per row, vs plain CSR loop");
}

void BM_csmv_T_vs_eigen(benchmark::State& state) { versus_eigen(state, 'T'); }

void BM_csmm_vs_eigen(benchmark::State& state) {
  const auto& a = laplacian();
  const auto& e = eigen_laplacian();
  const int64_t n = a.n, nc = state.range(0);
  const auto x = kvl_bench::ramp(n * nc, 1e-3);
  std::vector<double> y(n * nc);
  const Eigen::MatrixXd ex = Eigen::Map<const Eigen::MatrixXd>(x.data(), n, nc);
  Eigen::MatrixXd ey(n, nc);
  kvl_bench::compare(
      state,
      [&] {
        int32_t info = 0;
        kvl_d_csr_csmm(1.0, a, kvl::MatView<const double>(x.data(), n, nc), 0.0, kvl::MatView<double>(y.data(), n, nc),
                       info);
        benchmark::DoNotOptimize(y.data());
      },
      [&] {
        ey.noalias() = e * ex;
        benchmark::DoNotOptimize(ey.data());
      });
  state.SetLabel("csmm vs Eigen A * X (column-major)");
}

void BM_csmm4_vs_4_csmv(benchmark::State& state) {
  const auto& a = laplacian();
  const int64_t n = a.n;
  const auto x = kvl_bench::ramp(4 * n, 1e-3);
  std::vector<double> y(4 * n);
  std::vector<std::vector<double>> xs(4), ys(4, std::vector<double>(n));
  for (int c = 0; c < 4; ++c) xs[c].assign(x.begin() + c * n, x.begin() + (c + 1) * n);
  kvl_bench::compare(
      state,
      [&] {
        int32_t info = 0;
        kvl_d_csr_csmm(1.0, a, kvl::MatView<const double>(x.data(), n, 4), 0.0, kvl::MatView<double>(y.data(), n, 4),
                       info);
        benchmark::DoNotOptimize(y.data());
      },
      [&] {
        for (int c = 0; c < 4; ++c) csmv(a, xs[c], 0, ys[c]);
      });
  state.SetLabel("csmm 4 columns vs 4 csmv");
}

void BM_ecsr_vs_csr_body(benchmark::State& state) {
  static const kvl_d_ecsr_sparse_mat a = [] {
    // The Laplacian's rows 1, 101, 201, ... only.
    std::vector<Trip> t;
    for (const Trip& x : laplacian_triplets())
      if (x.i % 100 == 1) t.push_back(x);
    kvl_d_ecsr_sparse_mat m;
    load(m, grid * grid, grid * grid, t);
    std::vector<int32_t> rows;
    for (int32_t i = 1; i <= m.m; ++i)
      if (m.irp[i] > m.irp[i - 1]) rows.push_back(i);
    m.nnerws = static_cast<int32_t>(rows.size());
    m.nerwp.allocate(m.nnerws);
    std::copy(rows.begin(), rows.end(), m.nerwp.begin());
    return m;
  }();
  const auto x = kvl_bench::ramp(a.n, 1e-3);
  auto y = kvl_bench::ramp(a.m, 2e-3), y2 = y;
  kvl_bench::compare(
      state,
      [&] {
        int32_t info = 0;
        kvl_d_ecsr_csmv(1.0, a, x, 1.0, y, info);
        benchmark::DoNotOptimize(y.data());
      },
      [&] {
        int32_t info = 0;
        kvl_d_csr_csmv(1.0, a, x, 1.0, y2, info);
        benchmark::DoNotOptimize(y2.data());
      });
  state.SetLabel("ECSR csmv, 1 % rows, beta 1, vs the CSR product");
}

void BM_spspmm_vs_eigen(benchmark::State& state) {
  const auto& a = laplacian();
  const auto& e = eigen_laplacian();
  kvl_d_csr_sparse_mat c;
  EigenCsr ec;
  kvl_bench::compare(
      state,
      [&] {
        int32_t info = 0;
        kvl_dcsrspspmm(a, a, c, info);
        benchmark::DoNotOptimize(c.ja.data());
      },
      [&] {
        ec = e * e;
        benchmark::DoNotOptimize(ec.valuePtr());
      });
  state.counters["entries"] = static_cast<double>(c.get_nzeros());
  state.counters["eigen_entries"] = static_cast<double>(ec.nonZeros());
  state.SetLabel("spspmm A A vs Eigen row-major A * A");
}

}  // namespace

BENCHMARK(BM_csmv_vs_plain_loop)->Apply(kvl_bench::paired);
BENCHMARK(BM_csmv_vs_eigen)->Apply(kvl_bench::paired);
BENCHMARK(BM_csmv_vs_stream)->Apply(kvl_bench::paired);
BENCHMARK(BM_csmv_long_rows_vs_plain_loop)->Apply(kvl_bench::paired);
BENCHMARK(BM_csmv_T_vs_eigen)->Apply(kvl_bench::paired);
BENCHMARK(BM_csmm_vs_eigen)->Arg(4)->Arg(16)->Apply(kvl_bench::paired);
BENCHMARK(BM_csmm4_vs_4_csmv)->Apply(kvl_bench::paired);
BENCHMARK(BM_ecsr_vs_csr_body)->Apply(kvl_bench::paired);
BENCHMARK(BM_spspmm_vs_eigen)->Apply(kvl_bench::paired);

KVL_BENCH_PAIRS_MAIN()

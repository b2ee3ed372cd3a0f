// CSR triangular solves, norms, sums, diagonal and scalings against baselines in the same run,
// on the 2-D 5-point Laplacian of a 1000 x 1000 grid (bench_laplacian.hpp: 10^6 rows, 4,996,000
// entries, columns ascending, d):
//   inner_cssv on its lower triangle (2,998,000 entries), alpha 1, beta 0, vs Eigen's
//   triangularView<Lower>().solve on the same triangle in a SparseMatrix<double, RowMajor>;
//   the same "T" vs Eigen's A.transpose().triangularView<Upper>().solve;
//   inner_cssm with 4 columns vs 4 inner_cssv;
//   arwsum, colsum, spnmi, scalv "L" and "R", get_diag on the whole Laplacian, each vs a plain
//   loop over the same arrays.
// Subject and baseline alternate in pairs (bench_pairs.hpp).
#include <benchmark/benchmark.h>

#include <Eigen/SparseCore>
#include <cstdint>
#include <vector>

#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "bench/bench_compressed_loops.hpp"
#include "bench/bench_laplacian.hpp"
#include "bench/bench_pairs.hpp"

namespace {

constexpr int32_t grid = 1000;

// The Laplacian by rows (lower: its lower triangle, flagged), assembled.
kvl_d_csr_sparse_mat laplacian(bool lower) {
  const auto t = kvl_bench::laplacian(grid, false);
  const int32_t n = grid * grid;
  kvl_d_csr_sparse_mat a;
  int64_t nz = 0;
  for (const auto& e : t) nz += !lower || e.j <= e.i;
  a.irp.allocate(n + 1), a.ja.allocate(nz), a.val.allocate(nz);
  a.irp[0] = 1;
  int64_t k = 0;
  for (const auto& e : t) {
    if (lower && e.j > e.i) continue;
    a.ja[k] = e.j, a.val[k] = e.v + (e.i == e.j ? 1e-3 * (e.i % 7) : 0.0), ++k;
    a.irp[e.i] = static_cast<int32_t>(k + 1);
  }
  a.m = n, a.n = n;
  a.set_asb();
  a.sorted = true;
  if (lower) a.set_triangle(), a.set_lower();
  return a;
}

const kvl_d_csr_sparse_mat& lower_triangle() {
  static const kvl_d_csr_sparse_mat l = laplacian(true);
  return l;
}
const kvl_d_csr_sparse_mat& whole() {
  static const kvl_d_csr_sparse_mat a = laplacian(false);
  return a;
}

Eigen::SparseMatrix<double, Eigen::RowMajor, int> eigen_of(const kvl_d_csr_sparse_mat& a) {
  std::vector<Eigen::Triplet<double, int>> t;
  for (int32_t i = 1; i <= a.m; ++i)
    for (int32_t k = a.irp[i - 1] - 1; k < a.irp[i] - 1; ++k) t.emplace_back(i - 1, a.ja[k] - 1, a.val[k]);
  Eigen::SparseMatrix<double, Eigen::RowMajor, int> e(a.m, a.n);
  e.setFromTriplets(t.begin(), t.end());
  return e;
}

using kvl_bench::ramp;

double solve_bytes(const kvl_d_csr_sparse_mat& l) { return 12.0 * l.get_nzeros() + 20.0 * l.m; }

// inner_cssv with letter op on the lower triangle against Eigen's solve of the same system
// (solve(e, ex, ey) writes it into ey: the solve expression may not outlive its view).
template <class EigenSolve>
void versus_eigen(benchmark::State& state, char op, EigenSolve solve, const char* label) {
  const auto& l = lower_triangle();
  const auto e = eigen_of(l);
  const auto x = ramp(l.m, 1e-3);
  std::vector<double> y(l.m);
  const Eigen::VectorXd ex = Eigen::Map<const Eigen::VectorXd>(x.data(), l.m);
  Eigen::VectorXd ey(l.m);
  const auto s = kvl_bench::compare(
      state,
      [&] {
        int32_t info = 0;
        l.inner_cssv(1.0, x, 0.0, y, info, op);
        benchmark::DoNotOptimize(y.data());
      },
      [&] {
        solve(e, ex, ey);
        benchmark::DoNotOptimize(ey.data());
      });
  kvl_bench::rate_counters(state, s, solve_bytes(l));
  state.SetLabel(label);
}

void BM_cssv_lower_vs_eigen(benchmark::State& state) {
  versus_eigen(
      state, 'N', [](const auto& e, const auto& ex, auto& ey) { ey = e.template triangularView<Eigen::Lower>().solve(ex); },
      "inner_cssv lower N vs Eigen triangularView<Lower>().solve");
}

void BM_cssv_lower_T_vs_eigen(benchmark::State& state) {
  versus_eigen(
      state, 'T',
      [](const auto& e, const auto& ex, auto& ey) {
        ey = e.transpose().template triangularView<Eigen::Upper>().solve(ex);
      },
      "inner_cssv lower T vs Eigen transpose().triangularView<Upper>().solve");
}

void BM_cssm4_vs_4_cssv(benchmark::State& state) {
  const auto& l = lower_triangle();
  const int64_t n = l.m;
  const auto x = ramp(4 * n, 1e-3);
  std::vector<double> y(4 * n);
  std::vector<std::vector<double>> xs(4), ys(4, std::vector<double>(n));
  for (int c = 0; c < 4; ++c) xs[c].assign(x.begin() + c * n, x.begin() + (c + 1) * n);
  kvl_bench::compare(
      state,
      [&] {
        int32_t info = 0;
        l.inner_cssm(1.0, kvl::MatView<const double>(x.data(), n, 4), 0.0, kvl::MatView<double>(y.data(), n, 4), info);
        benchmark::DoNotOptimize(y.data());
      },
      [&] {
        for (int c = 0; c < 4; ++c) {
          int32_t info = 0;
          l.inner_cssv(1.0, xs[c], 0.0, ys[c], info);
          benchmark::DoNotOptimize(ys[c].data());
        }
      });
  state.SetLabel("inner_cssm 4 columns vs 4 inner_cssv");
}

// ---- The passes against plain loops over the same arrays (rows as lines) ----

namespace loops = kvl_bench::loops;

loops::arrays arrays_of(kvl_d_csr_sparse_mat& a) {
  return {a.irp.data(), a.ja.data(), a.val.data(), a.m, a.get_nzeros()};
}
double pass_bytes(const kvl_d_csr_sparse_mat& a, bool rows) { return loops::pass_bytes(a.get_nzeros(), a.m, rows, a.m); }

[[gnu::noinline]] void plain_diag(const loops::arrays& a, double* d) {
  for (int32_t i = 0; i < a.nlines; ++i) {
    double v = 0;
    for (int32_t k = a.ptr[i] - 1; k < a.ptr[i + 1] - 1; ++k)
      if (a.idx[k] == i + 1) v = a.val[k];
    d[i] = v;
  }
}

void BM_arwsum_vs_loop(benchmark::State& state) {
  static kvl_d_csr_sparse_mat a = whole();
  std::vector<double> d(a.m), e(a.m);
  loops::versus_loop(
      state, a.val.data(), [&] { a.arwsum(d), benchmark::DoNotOptimize(d.data()); },
      [&] { loops::line_sums(arrays_of(a), e.data(), true), benchmark::DoNotOptimize(e.data()); },
      pass_bytes(a, true), "arwsum vs a plain loop");
}

void BM_colsum_vs_loop(benchmark::State& state) {
  static kvl_d_csr_sparse_mat a = whole();
  std::vector<double> d(a.n), e(a.n);
  loops::versus_loop(
      state, a.val.data(), [&] { a.colsum(d), benchmark::DoNotOptimize(d.data()); },
      [&] { loops::index_sums(arrays_of(a), e.data(), a.n, false), benchmark::DoNotOptimize(e.data()); },
      pass_bytes(a, false), "colsum vs a plain loop");
}

void BM_spnmi_vs_loop(benchmark::State& state) {
  static kvl_d_csr_sparse_mat a = whole();
  loops::versus_loop(
      state, a.val.data(), [&] { benchmark::DoNotOptimize(a.spnmi()); },
      [&] { benchmark::DoNotOptimize(loops::line_norm(arrays_of(a))); }, pass_bytes(a, true) - 8.0 * a.m,
      "spnmi vs a plain loop");
}

// The factors are ones, so repeated scalings leave the values as they are.
void BM_scalv_rows_vs_loop(benchmark::State& state) {
  static kvl_d_csr_sparse_mat a = whole();
  const std::vector<double> d(a.m, 1.0);
  int32_t info = 0;
  loops::versus_loop(
      state, a.val.data(), [&] { a.scalv(d, info, 'L'); }, [&] { loops::scale_lines(arrays_of(a), d.data()); },
      pass_bytes(a, true) + 8.0 * a.get_nzeros(), "scalv L vs a plain loop");
}

void BM_scalv_cols_vs_loop(benchmark::State& state) {
  static kvl_d_csr_sparse_mat a = whole();
  const std::vector<double> d(a.n, 1.0);
  int32_t info = 0;
  loops::versus_loop(
      state, a.val.data(), [&] { a.scalv(d, info, 'R'); }, [&] { loops::scale_indices(arrays_of(a), d.data()); },
      pass_bytes(a, false) + 8.0 * a.get_nzeros(), "scalv R vs a plain loop");
}

void BM_get_diag_vs_loop(benchmark::State& state) {
  static kvl_d_csr_sparse_mat a = whole();
  std::vector<double> d(a.m), e(a.m);
  int32_t info = 0;
  loops::versus_loop(
      state, a.val.data(), [&] { a.get_diag(d, info), benchmark::DoNotOptimize(d.data()); },
      [&] { plain_diag(arrays_of(a), e.data()), benchmark::DoNotOptimize(e.data()); }, pass_bytes(a, true),
      "get_diag vs a plain loop");
}

}  // namespace

BENCHMARK(BM_cssv_lower_vs_eigen)->Apply(kvl_bench::paired);
BENCHMARK(BM_cssv_lower_T_vs_eigen)->Apply(kvl_bench::paired);
BENCHMARK(BM_cssm4_vs_4_cssv)->Apply(kvl_bench::paired);
BENCHMARK(BM_arwsum_vs_loop)->Apply(kvl_bench::paired);
BENCHMARK(BM_colsum_vs_loop)->Apply(kvl_bench::paired);
BENCHMARK(BM_spnmi_vs_loop)->Apply(kvl_bench::paired);
BENCHMARK(BM_scalv_rows_vs_loop)->Apply(kvl_bench::paired);
BENCHMARK(BM_scalv_cols_vs_loop)->Apply(kvl_bench::paired);
BENCHMARK(BM_get_diag_vs_loop)->Apply(kvl_bench::paired);

KVL_BENCH_PAIRS_MAIN()

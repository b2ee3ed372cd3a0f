// CSC triangular solves, norms, sums and scalings against baselines in the same run, on the
// 2-D 5-point Laplacian of a 1000 x 1000 grid in CSC (bench_laplacian.hpp: 10^6 columns,
// 4,996,000 entries, rows ascending, d):
//   inner_cssv on its lower triangle (2,998,000 entries), alpha 1, beta 0, "N" vs Eigen's
//   triangularView<Lower>().solve on the same triangle in a column-major SparseMatrix, "T" vs
//   Eigen's L.transpose().triangularView<Upper>().solve;
//   the same "N" and "T" vs the CSR solve of the same arrays read as rows (an upper triangle,
//   the other letter): one sweep with the roles exchanged;
//   arwsum, aclsum, spnm1, scalv "L" and "R" on the whole Laplacian, each vs a plain loop over
//   the same arrays (the sums into the same d: where d lies moved a scattered sum by 20 %);
//   spnmi (the base class's, over arwsum) vs arwsum plus a plain maximum.
// Subject and baseline alternate in pairs (bench_pairs.hpp).
#include <benchmark/benchmark.h>

#include <Eigen/SparseCore>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "bench/bench_compressed_loops.hpp"
#include "bench/bench_laplacian.hpp"
#include "bench/bench_pairs.hpp"

namespace {

constexpr int32_t grid = 1000;

// The Laplacian's lines into ptr, idx and val (lower: the entries of each line with an index
// at least the line's). The matrix is symmetric, so its rows listed by bench_laplacian are its
// columns too.
template <class Ptr, class Idx, class Val>
void fill_lines(bool lower, Ptr& ptr, Idx& idx, Val& val) {
  const auto t = kvl_bench::laplacian(grid, false);
  const int32_t n = grid * grid;
  int64_t nz = 0;
  for (const auto& e : t) nz += !lower || e.j >= e.i;
  ptr.allocate(n + 1), idx.allocate(nz), val.allocate(nz);
  ptr[0] = 1;
  int64_t k = 0;
  for (const auto& e : t) {
    if (lower && e.j < e.i) continue;
    idx[k] = e.j, val[k] = e.v + (e.i == e.j ? 1e-3 * (e.i % 7) : 0.0), ++k;
    ptr[e.i] = static_cast<int32_t>(k + 1);
  }
}

template <class Mat>
void finish(Mat& a, bool triangle, bool lower) {
  a.m = a.n = grid * grid;
  a.set_asb();
  a.sorted = true;
  if (triangle) a.set_triangle(), a.set_lower(lower);
}

// The Laplacian by columns (lower: its lower triangle, flagged).
kvl_d_csc_sparse_mat csc_laplacian(bool lower) {
  kvl_d_csc_sparse_mat a;
  fill_lines(lower, a.icp, a.ia, a.val);
  finish(a, lower, true);
  return a;
}

const kvl_d_csc_sparse_mat& lower_triangle() {
  static const kvl_d_csc_sparse_mat l = csc_laplacian(true);
  return l;
}
const kvl_d_csc_sparse_mat& whole() {
  static const kvl_d_csc_sparse_mat a = csc_laplacian(false);
  return a;
}

// The lower triangle's arrays read as rows: a CSR upper triangle.
const kvl_d_csr_sparse_mat& as_rows() {
  static const kvl_d_csr_sparse_mat u = [] {
    kvl_d_csr_sparse_mat a;
    fill_lines(true, a.irp, a.ja, a.val);
    finish(a, true, false);
    return a;
  }();
  return u;
}

Eigen::SparseMatrix<double, Eigen::ColMajor, int> eigen_of(const kvl_d_csc_sparse_mat& a) {
  std::vector<Eigen::Triplet<double, int>> t;
  for (int32_t j = 1; j <= a.n; ++j)
    for (int32_t k = a.icp[j - 1] - 1; k < a.icp[j] - 1; ++k) t.emplace_back(a.ia[k] - 1, j - 1, a.val[k]);
  Eigen::SparseMatrix<double, Eigen::ColMajor, int> e(a.m, a.n);
  e.setFromTriplets(t.begin(), t.end());
  return e;
}

using kvl_bench::ramp;

double solve_bytes(const kvl_d_csc_sparse_mat& l) { return 12.0 * l.get_nzeros() + 20.0 * l.m; }

template <class Baseline>
void versus(benchmark::State& state, char op, Baseline baseline, const char* label) {
  const auto& l = lower_triangle();
  const auto x = ramp(l.m, 1e-3);
  std::vector<double> y(l.m);
  const auto s = kvl_bench::compare(
      state,
      [&] {
        int32_t info = 0;
        l.inner_cssv(1.0, x, 0.0, y, info, op);
        benchmark::DoNotOptimize(y.data());
      },
      [&] { baseline(x); });
  kvl_bench::rate_counters(state, s, solve_bytes(l));
  state.SetLabel(label);
}

// Eigen's solve written into its vector inside the call (the expression may not outlive its view).
template <class EigenSolve>
void versus_eigen(benchmark::State& state, char op, EigenSolve solve, const char* label) {
  const auto e = eigen_of(lower_triangle());
  const auto m = static_cast<Eigen::Index>(e.rows());
  const auto x = ramp(m, 1e-3);
  const Eigen::VectorXd ex = Eigen::Map<const Eigen::VectorXd>(x.data(), m);
  Eigen::VectorXd ey(m);
  versus(
      state, op,
      [&](const std::vector<double>&) {
        solve(e, ex, ey);
        benchmark::DoNotOptimize(ey.data());
      },
      label);
}

void BM_cssv_lower_N_vs_eigen(benchmark::State& state) {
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

// The CSR solve of the same arrays, letter exchanged.
void versus_rows(benchmark::State& state, char op, const char* label) {
  const auto& u = as_rows();
  std::vector<double> z(u.m);
  versus(
      state, op,
      [&](const std::vector<double>& x) {
        int32_t info = 0;
        u.inner_cssv(1.0, x, 0.0, z, info, op == 'N' ? 'T' : 'N');
        benchmark::DoNotOptimize(z.data());
      },
      label);
}

void BM_cssv_lower_N_vs_rows(benchmark::State& state) {
  versus_rows(state, 'N', "inner_cssv lower N vs CSR upper T on the same arrays");
}
void BM_cssv_lower_T_vs_rows(benchmark::State& state) {
  versus_rows(state, 'T', "inner_cssv lower T vs CSR upper N on the same arrays");
}

// ---- The passes against plain loops over the same arrays (columns as lines) ----

namespace loops = kvl_bench::loops;

loops::arrays arrays_of(kvl_d_csc_sparse_mat& a) {
  return {a.icp.data(), a.ia.data(), a.val.data(), a.n, a.get_nzeros()};
}
double pass_bytes(const kvl_d_csc_sparse_mat& a, bool cols) { return loops::pass_bytes(a.get_nzeros(), a.n, cols, a.n); }

[[gnu::noinline]] double plain_max(const std::vector<double>& d) {
  double best = 0;
  for (double v : d) best = std::max(best, v);
  return best;
}

void BM_arwsum_vs_loop(benchmark::State& state) {
  static kvl_d_csc_sparse_mat a = whole();
  std::vector<double> d(a.m);
  loops::versus_loop(
      state, a.val.data(), [&] { a.arwsum(d), benchmark::DoNotOptimize(d.data()); },
      [&] { loops::index_sums(arrays_of(a), d.data(), a.m, true), benchmark::DoNotOptimize(d.data()); },
      pass_bytes(a, false), "arwsum vs a plain loop");
}

void BM_aclsum_vs_loop(benchmark::State& state) {
  static kvl_d_csc_sparse_mat a = whole();
  std::vector<double> d(a.n);
  loops::versus_loop(
      state, a.val.data(), [&] { a.aclsum(d), benchmark::DoNotOptimize(d.data()); },
      [&] { loops::line_sums(arrays_of(a), d.data(), true), benchmark::DoNotOptimize(d.data()); },
      pass_bytes(a, true), "aclsum vs a plain loop");
}

void BM_spnm1_vs_loop(benchmark::State& state) {
  static kvl_d_csc_sparse_mat a = whole();
  loops::versus_loop(
      state, a.val.data(), [&] { benchmark::DoNotOptimize(a.spnm1()); },
      [&] { benchmark::DoNotOptimize(loops::line_norm(arrays_of(a))); }, pass_bytes(a, true) - 8.0 * a.n,
      "spnm1 vs a plain loop");
}

void BM_spnmi_vs_arwsum_and_max(benchmark::State& state) {
  static kvl_d_csc_sparse_mat a = whole();
  std::vector<double> d(a.m);
  loops::versus_loop(
      state, a.val.data(), [&] { benchmark::DoNotOptimize(a.spnmi()); },
      [&] {
        a.arwsum(d);
        benchmark::DoNotOptimize(plain_max(d));
      },
      pass_bytes(a, false), "spnmi vs arwsum and a plain maximum");
}

// The factors are ones, so repeated scalings leave the values as they are.
void BM_scalv_rows_vs_loop(benchmark::State& state) {
  static kvl_d_csc_sparse_mat a = whole();
  const std::vector<double> d(a.m, 1.0);
  int32_t info = 0;
  loops::versus_loop(
      state, a.val.data(), [&] { a.scalv(d, info, 'L'); }, [&] { loops::scale_indices(arrays_of(a), d.data()); },
      pass_bytes(a, false) + 8.0 * a.get_nzeros(), "scalv L vs a plain loop");
}

void BM_scalv_cols_vs_loop(benchmark::State& state) {
  static kvl_d_csc_sparse_mat a = whole();
  const std::vector<double> d(a.n, 1.0);
  int32_t info = 0;
  loops::versus_loop(
      state, a.val.data(), [&] { a.scalv(d, info, 'R'); }, [&] { loops::scale_lines(arrays_of(a), d.data()); },
      pass_bytes(a, true) + 8.0 * a.get_nzeros(), "scalv R vs a plain loop");
}

}  // namespace

BENCHMARK(BM_cssv_lower_N_vs_eigen)->Apply(kvl_bench::paired);
BENCHMARK(BM_cssv_lower_T_vs_eigen)->Apply(kvl_bench::paired);
BENCHMARK(BM_cssv_lower_N_vs_rows)->Apply(kvl_bench::paired);
BENCHMARK(BM_cssv_lower_T_vs_rows)->Apply(kvl_bench::paired);
BENCHMARK(BM_arwsum_vs_loop)->Apply(kvl_bench::paired);
BENCHMARK(BM_aclsum_vs_loop)->Apply(kvl_bench::paired);
BENCHMARK(BM_spnm1_vs_loop)->Apply(kvl_bench::paired);
BENCHMARK(BM_spnmi_vs_arwsum_and_max)->Apply(kvl_bench::paired);
BENCHMARK(BM_scalv_rows_vs_loop)->Apply(kvl_bench::paired);
BENCHMARK(BM_scalv_cols_vs_loop)->Apply(kvl_bench::paired);

KVL_BENCH_PAIRS_MAIN()

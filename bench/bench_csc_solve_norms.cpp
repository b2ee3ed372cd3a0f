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

#include <algorithm>
#include <cstdint>
#include <vector>

#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "bench/bench_compressed_loops.hpp"
#include "bench/bench_compressed_solve.hpp"
#include "bench/bench_pairs.hpp"

namespace {

namespace solve = kvl_bench::solve;
using Cols = kvl::compressed::csc_layout;
using Rows = kvl::compressed::csr_layout;

const kvl_d_csc_sparse_mat& lower_triangle() {
  static const kvl_d_csc_sparse_mat l =
      solve::laplacian_by_lines<Cols, kvl_d_csc_sparse_mat>(solve::lower_part<Cols>);
  return l;
}
const kvl_d_csc_sparse_mat& whole() {
  static const kvl_d_csc_sparse_mat a = solve::laplacian_by_lines<Cols, kvl_d_csc_sparse_mat>(solve::part::all);
  return a;
}

// The lower triangle's arrays read as rows: a CSR upper triangle.
const kvl_d_csr_sparse_mat& as_rows() {
  static const kvl_d_csr_sparse_mat u =
      solve::laplacian_by_lines<Rows, kvl_d_csr_sparse_mat>(solve::lower_part<Cols>);
  return u;
}

void BM_cssv_lower_N_vs_eigen(benchmark::State& state) {
  solve::versus_eigen<Cols>(state, lower_triangle(), 'N', solve::eigen_lower_solve{},
                            "inner_cssv lower N vs Eigen triangularView<Lower>().solve");
}

void BM_cssv_lower_T_vs_eigen(benchmark::State& state) {
  solve::versus_eigen<Cols>(state, lower_triangle(), 'T', solve::eigen_lower_t_solve{},
                            "inner_cssv lower T vs Eigen transpose().triangularView<Upper>().solve");
}

// The CSR solve of the same arrays, letter exchanged.
void versus_rows(benchmark::State& state, char op, const char* label) {
  const auto& u = as_rows();
  std::vector<double> z(u.m);
  solve::versus(
      state, lower_triangle(), op,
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

loops::arrays arrays_of(kvl_d_csc_sparse_mat& a) { return solve::arrays_of<Cols>(a); }
double pass_bytes(const kvl_d_csc_sparse_mat& a, bool cols) { return solve::pass_bytes<Cols>(a, cols); }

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

void BM_scalv_rows_vs_loop(benchmark::State& state) {
  static kvl_d_csc_sparse_mat a = whole();
  solve::scalv_vs_loop<Cols>(state, a, 'L');
}

void BM_scalv_cols_vs_loop(benchmark::State& state) {
  static kvl_d_csc_sparse_mat a = whole();
  solve::scalv_vs_loop<Cols>(state, a, 'R');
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

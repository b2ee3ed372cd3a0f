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

#include <cstdint>
#include <vector>

#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "bench/bench_compressed_loops.hpp"
#include "bench/bench_compressed_solve.hpp"
#include "bench/bench_laplacian.hpp"
#include "bench/bench_pairs.hpp"

namespace {

namespace solve = kvl_bench::solve;
using Rows = kvl::compressed::csr_layout;

// Built on the first call and then kept, so the N, T and four-column solves below all work on one
// matrix and its assembly is done once per run.
const kvl_d_csr_sparse_mat& lower_triangle() {
  static const kvl_d_csr_sparse_mat l =
      solve::laplacian_by_lines<Rows, kvl_d_csr_sparse_mat>(solve::lower_part<Rows>);
  return l;
}
// The pass benchmarks below each start a non-const matrix of their own from this one, because
// arrays_of takes a non-const reference.
const kvl_d_csr_sparse_mat& whole() {
  static const kvl_d_csr_sparse_mat a = solve::laplacian_by_lines<Rows, kvl_d_csr_sparse_mat>(solve::part::all);
  return a;
}

using kvl_bench::ramp;

void BM_cssv_lower_vs_eigen(benchmark::State& state) {
  solve::versus_eigen<Rows>(state, lower_triangle(), 'N', solve::eigen_lower_solve{},
                            "inner_cssv lower N vs Eigen triangularView<Lower>().solve");
}

// Uses the same stored lower triangle as the N benchmark. Its transpose is upper triangular, hence
// Eigen's Upper view; the letter and the solver object must be changed together, or the two sides
// would solve different systems.
void BM_cssv_lower_T_vs_eigen(benchmark::State& state) {
  solve::versus_eigen<Rows>(state, lower_triangle(), 'T', solve::eigen_lower_t_solve{},
                            "inner_cssv lower T vs Eigen transpose().triangularView<Upper>().solve");
}

void BM_cssm4_vs_4_cssv(benchmark::State& state) {
  const auto& l = lower_triangle();
  const int64_t n = l.m;
  // Four right-hand sides stored one after the other, column c starting at c * n. With n =
  // 1000000, column 2 is x[2000000] to x[2999999].
  const auto x = ramp(4 * n, 1e-3);
  std::vector<double> y(4 * n);
  std::vector<std::vector<double>> xs(4), ys(4, std::vector<double>(n));
  // The baseline gets the same numbers as four separate vectors, so both sides solve the same
  // systems. The copying is done here, before compare, to keep it out of the measured work.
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

loops::arrays arrays_of(kvl_d_csr_sparse_mat& a) { return solve::arrays_of<Rows>(a); }
double pass_bytes(const kvl_d_csr_sparse_mat& a, bool rows) { return solve::pass_bytes<Rows>(a, rows); }

// Kept out of line so that the loop is compiled on its own and not merged into the lambda that
// calls it. The whole row is scanned without an early exit: a row with no diagonal entry gives 0,
// and with duplicates the last one stored wins.
[[gnu::noinline]] void plain_diag(const loops::arrays& a, double* d) {
  for (int32_t i = 0; i < a.nlines; ++i) {
    double v = 0;
    // ptr and idx are 1-based while i and k are 0-based. With ptr[0] = 1 and ptr[1] = 4, row 0
    // reads k = 0, 1, 2 and looks for idx[k] == 1.
    for (int32_t k = a.ptr[i] - 1; k < a.ptr[i + 1] - 1; ++k)
      if (a.idx[k] == i + 1) v = a.val[k];
    d[i] = v;
  }
}

void BM_arwsum_vs_loop(benchmark::State& state) {
  // Static because the library may enter this function several times while it settles the
  // iteration count; the matrix is then set up only on the first entry.
  static kvl_d_csr_sparse_mat a = whole();
  std::vector<double> d(a.m), e(a.m);
  loops::versus_loop(
      state, a.val.data(), [&] { a.arwsum(d), benchmark::DoNotOptimize(d.data()); },
      [&] { loops::line_sums(arrays_of(a), e.data(), true), benchmark::DoNotOptimize(e.data()); },
      pass_bytes(a, true), "arwsum vs a plain loop");
}

void BM_colsum_vs_loop(benchmark::State& state) {
  static kvl_d_csr_sparse_mat a = whole();
  // One sum per column, so both results have a.n elements. The loop is handed a.n as well, since
  // nlines counts rows.
  std::vector<double> d(a.n), e(a.n);
  loops::versus_loop(
      state, a.val.data(), [&] { a.colsum(d), benchmark::DoNotOptimize(d.data()); },
      [&] { loops::index_sums(arrays_of(a), e.data(), a.n, false), benchmark::DoNotOptimize(e.data()); },
      pass_bytes(a, false), "colsum vs a plain loop");
}

void BM_spnmi_vs_loop(benchmark::State& state) {
  static kvl_d_csr_sparse_mat a = whole();
  // The norm is a single number, so the 8 * m bytes of a result vector are taken off the count
  // that arwsum and get_diag use: 8,000,000 bytes for 10^6 rows.
  loops::versus_loop(
      state, a.val.data(), [&] { benchmark::DoNotOptimize(a.spnmi()); },
      [&] { benchmark::DoNotOptimize(loops::line_norm(arrays_of(a))); }, pass_bytes(a, true) - 8.0 * a.m,
      "spnmi vs a plain loop");
}

void BM_scalv_rows_vs_loop(benchmark::State& state) {
  static kvl_d_csr_sparse_mat a = whole();
  solve::scalv_vs_loop<Rows>(state, a, 'L');
}

void BM_scalv_cols_vs_loop(benchmark::State& state) {
  static kvl_d_csr_sparse_mat a = whole();
  solve::scalv_vs_loop<Rows>(state, a, 'R');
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

// Apply passes each registration to kvl_bench::paired for its settings; a benchmark added without
// it would run with the library's defaults.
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

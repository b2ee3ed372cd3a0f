// COO norms, row sums and scaled sum against plain loops, ratios in one run, on the 5-point
// Laplacian of a 1000 x 1000 grid (10^6 rows, 4,996,000 entries, d, sorted by rows):
//   spnmi, row-sorted (runs, no work array), vs a plain loop over the same runs reading
//   ia, ja and val with the same column check;
//   spnmi marked unsorted (work array of nrows reals) vs a plain loop with its own array;
//   arwsum vs a plain loop of d(ia) += |val| with the same checks (the plain loops read the
//   shape from the matrix at run time, as the operations do);
//   spaxpby with B a COO matrix, vs B's cp_to_coo plus one combined matrix of nza + nzb
//   entries filled by plain copies and normalised by fix.
// Subject and baseline alternate in pairs (bench_pairs.hpp).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "bench/bench_pairs.hpp"

namespace {

constexpr int32_t g = 1000, n = g * g;

// The Laplacian in normal form by rows, assembled.
const kvl_d_coo_sparse_mat& laplacian() {
  static const auto a = [] {
    auto p = std::make_unique<kvl_d_coo_sparse_mat>();
    p->allocate_mnnz(n, n, 5 * n);
    int32_t k = 0;
    const auto put = [&](int32_t r, int32_t c, double v) { p->ia[k] = r, p->ja[k] = c, p->val[k] = v, ++k; };
    for (int32_t r = 1; r <= n; ++r) {
      const int32_t y = (r - 1) / g, x = (r - 1) % g;
      if (y > 0) put(r, r - g, -1.0);
      if (x > 0) put(r, r - 1, -1.0);
      put(r, r, 4.0 + 1e-3 * (r % 7));
      if (x + 1 < g) put(r, r + 1, -1.0);
      if (y + 1 < g) put(r, r + g, -1.0);
    }
    p->nnz = k;
    p->set_asb();
    p->set_by_rows();
    return p;
  }();
  return *a;
}

inline bool inside(int32_t i, int64_t m) { return static_cast<uint32_t>(i - 1) < static_cast<uint64_t>(m); }

[[gnu::noinline]] double plain_runs(const int32_t* ia, const int32_t* ja, const double* val, int64_t nz, int64_t m) {
  double best = 0;
  int64_t k = 0;
  while (k < nz) {
    const int32_t r = ia[k];
    double acc = 0;
    for (; k < nz && ia[k] == r; ++k)
      if (inside(ja[k], m)) acc += std::fabs(val[k]);
    if (acc > best) best = acc;
  }
  return best;
}

[[gnu::noinline]] void plain_rowsums(const int32_t* ia, const int32_t* ja, const double* val, int64_t nz, int64_t m,
                                     double* d) {
  std::fill_n(d, m, 0.0);
  for (int64_t k = 0; k < nz; ++k)
    if (inside(ia[k], m) && inside(ja[k], m)) d[ia[k] - 1] += std::fabs(val[k]);
}

void BM_spnmi_runs_vs_loop(benchmark::State& state) {
  const auto& a = laplacian();
  const auto s = kvl_bench::compare(
      state, [&] { benchmark::DoNotOptimize(a.spnmi()); },
      [&] { benchmark::DoNotOptimize(plain_runs(a.ia.data(), a.ja.data(), a.val.data(), a.nnz, a.get_ncols())); });
  kvl_bench::rate_counters(state, s, 16.0 * a.nnz);
  state.SetLabel("sorted by rows vs a plain run loop");
}

void BM_spnmi_unsorted_vs_loop(benchmark::State& state) {
  static kvl_d_coo_sparse_mat a = laplacian();
  a.set_sort_status(kvl_unsorted_);
  const auto s = kvl_bench::compare(
      state, [&] { benchmark::DoNotOptimize(a.spnmi()); },
      [&] {
        std::unique_ptr<double[]> w(new double[n]);
        plain_rowsums(a.ia.data(), a.ja.data(), a.val.data(), a.nnz, a.get_nrows(), w.get());
        benchmark::DoNotOptimize(*std::max_element(w.get(), w.get() + n));
      });
  kvl_bench::rate_counters(state, s, 16.0 * a.nnz + 16.0 * n);
  state.SetLabel("work array vs a plain loop with its own");
}

void BM_arwsum_vs_loop(benchmark::State& state) {
  const auto& a = laplacian();
  std::vector<double> d(n), e(n);
  const auto s = kvl_bench::compare(
      state, [&] { a.arwsum(d), benchmark::DoNotOptimize(d.data()); },
      [&] {
        plain_rowsums(a.ia.data(), a.ja.data(), a.val.data(), a.nnz, a.get_nrows(), e.data());
        benchmark::DoNotOptimize(e.data());
      });
  kvl_bench::rate_counters(state, s, 16.0 * a.nnz + 16.0 * n);
  state.SetLabel("vs a plain loop");
}

void BM_spaxpby_vs_copy_fix(benchmark::State& state) {
  const auto& a0 = laplacian();
  const kvl_d_coo_sparse_mat b = a0;
  kvl_d_coo_sparse_mat a;
  const auto baseline = [&] {
    kvl_d_coo_sparse_mat bc, c;
    int32_t info = 0;
    b.cp_to_coo(bc, info);
    const int32_t na = a.nnz, nb = bc.nnz;
    c.allocate_mnnz(n, n, na + nb);
    std::copy_n(a.ia.data(), na, c.ia.data()), std::copy_n(a.ja.data(), na, c.ja.data());
    std::copy_n(a.val.data(), na, c.val.data());
    std::copy_n(bc.ia.data(), nb, c.ia.data() + na), std::copy_n(bc.ja.data(), nb, c.ja.data() + na);
    std::copy_n(bc.val.data(), nb, c.val.data() + na);
    c.nnz = na + nb;
    c.fix(info);
    benchmark::DoNotOptimize(c.nnz);
  };
  const auto s = kvl_bench::compare(
      state, kvl_bench::with_reset([&] { a = a0; }, [&] {
        int32_t info = 0;
        a.spaxpby(2.0, -1.0, b, info);
        benchmark::DoNotOptimize(a.nnz);
      }),
      kvl_bench::with_reset([&] { a = a0; }, baseline));
  state.SetLabel("vs B's cp_to_coo + fill + fix by hand");
  (void)s;
}

}  // namespace

BENCHMARK(BM_spnmi_runs_vs_loop)->Apply(kvl_bench::paired);
BENCHMARK(BM_spnmi_unsorted_vs_loop)->Apply(kvl_bench::paired);
BENCHMARK(BM_arwsum_vs_loop)->Apply(kvl_bench::paired);
BENCHMARK(BM_spaxpby_vs_copy_fix)->Apply(kvl_bench::paired);

KVL_BENCH_PAIRS_MAIN()

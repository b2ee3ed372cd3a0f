// CSR update-state insertion, the ECSR row list and conversion, and CSR printing against
// baselines, ratios in one run, on the 2-D 5-point Laplacian of a 1000 x 1000 grid (10^6 rows,
// 4,996,000 entries), d:
//   csput_a of 10^6 triplets at random stored positions (update state, add) vs a plain loop
//   making the same search per triplet on the same arrays, and vs Eigen's coeffRef(i, j) += v
//   on the same matrix in a row-major SparseMatrix;
//   kvl_d_mv_ecsr_from_coo vs kvl_d_mv_csr_from_coo on the same row-sorted COO (each moved
//   back, untimed, before every call);
//   cmp_nerwp vs a plain scan of irp into a list allocated beforehand, with every row non-empty
//   and with 1 % of the rows non-empty;
//   print of the first 10^6 entries (a CSR of those, the other rows empty) to a file vs the
//   same lines built with std::to_chars and written in blocks (the outputs compared first).
// Subject and baseline alternate in pairs (bench_pairs.hpp).
#include <benchmark/benchmark.h>

#include <Eigen/SparseCore>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_laplacian.hpp"
#include "bench/bench_line_search.hpp"
#include "bench/bench_mm_plain.hpp"
#include "bench/bench_pairs.hpp"
#include "bench/bench_print_pair.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"

namespace {

using kvl_bench::Trip;

constexpr int32_t grid = 1000, rows = grid * grid, updates = 1000000;

// A row-sorted COO of the Laplacian's first `entries` triplets (all of them when negative).
void load(kvl_d_coo_sparse_mat& a, int64_t entries = -1) {
  static const std::vector<Trip> t = kvl_bench::laplacian(grid, false);
  const auto n = entries < 0 ? static_cast<int64_t>(t.size()) : entries;
  a.ia.allocate(n), a.ja.allocate(n), a.val.allocate(n);
  for (int64_t k = 0; k < n; ++k) a.ia[k] = t[k].i, a.ja[k] = t[k].j, a.val[k] = t[k].v;
  a.m = a.n = rows, a.nnz = static_cast<int32_t>(n);
  a.set_asb();
  a.set_sort_status(kvl_row_major_);
}

void check(benchmark::State& state, int32_t info) {
  if (info != 0) state.SkipWithError("a library call failed");
}

// ---- csput_a ----
// The update-state matrix and 10^6 triplets at stored positions drawn with a fixed seed.
struct Updates {
  kvl_d_csr_sparse_mat a;
  std::vector<int32_t> ia, ja;
  std::vector<double> val;
  Updates() {
    kvl_d_coo_sparse_mat b;
    load(b);
    int32_t info = 0;
    a.mv_from_coo(b, info);
    if (info != 0) std::abort();
    a.reinit(false);
    std::mt19937_64 gen(11);
    std::uniform_int_distribution<int32_t> pick(0, a.get_nzeros() - 1);
    for (int32_t k = 0; k < updates; ++k) {
      const int32_t p = pick(gen);
      const int32_t r = static_cast<int32_t>(std::upper_bound(a.irp.data(), a.irp.data() + rows + 1, p + 1) - a.irp.data());
      ia.push_back(r), ja.push_back(a.ja[p]), val.push_back(1e-3 * (k % 7));
    }
  }
};
Updates& updates_data() {
  static Updates u;
  return u;
}

// csput_a of the triplets against `baseline`, the same updates made another way.
template <class B>
void csput_against(benchmark::State& state, Updates& u, B baseline, const char* label) {
  int32_t info = 0;
  const auto s = kvl_bench::compare(
      state,
      [&] {
        u.a.csput_a(updates, u.ia, u.ja, u.val, 1, rows, 1, rows, info);
        benchmark::DoNotOptimize(u.a.val.data());
      },
      baseline);
  check(state, info);
  state.counters["subject_ns_per_update"] = s.subject_s / updates * 1e9;
  state.counters["baseline_ns_per_update"] = s.baseline_s / updates * 1e9;
  state.SetLabel(label);
}

void BM_csput_vs_plain_search(benchmark::State& state) {
  Updates& u = updates_data();
  int64_t missed = 0;
  csput_against(
      state, u,
      [&] {
        missed += kvl_bench::plain_line_update(u.a.irp.data(), u.a.ja.data(), u.a.val.data(), rows, updates,
                                               u.ia.data(), u.ja.data(), u.val.data());
        benchmark::DoNotOptimize(u.a.val.data());
      },
      "csput_a of 10^6 stored positions vs a plain loop, same search");
  if (missed != 0) state.SkipWithError("the baseline missed a stored position");
}

void BM_csput_vs_eigen_coeffref(benchmark::State& state) {
  Updates& u = updates_data();
  using EigenCsr = Eigen::SparseMatrix<double, Eigen::RowMajor, int>;
  static EigenCsr e = [&] {
    std::vector<Eigen::Triplet<double, int>> et;
    for (int32_t i = 1; i <= rows; ++i)
      for (int32_t p = u.a.irp[i - 1] - 1; p < u.a.irp[i] - 1; ++p) et.emplace_back(i - 1, u.a.ja[p] - 1, u.a.val[p]);
    EigenCsr x(rows, rows);
    x.setFromTriplets(et.begin(), et.end());
    x.makeCompressed();
    return x;
  }();
  csput_against(
      state, u,
      [&] {
        for (int32_t k = 0; k < updates; ++k) e.coeffRef(u.ia[k] - 1, u.ja[k] - 1) += u.val[k];
        benchmark::DoNotOptimize(e.valuePtr());
      },
      "csput_a of 10^6 stored positions vs Eigen coeffRef += v");
  if (e.nonZeros() != u.a.get_nzeros()) state.SkipWithError("Eigen's matrix gained entries");
}

// ---- ECSR ----
// A row-sorted COO moved into M; the reset (untimed) moves it back.
template <class M>
struct MovedBack {
  kvl_d_coo_sparse_mat b;
  M a;
  int32_t info = 0;
  MovedBack() { load(b); }
  void reset() {
    if (a.irp.allocated()) a.mv_to_coo(b, info);
  }
};

void BM_mv_ecsr_vs_mv_csr_from_coo(benchmark::State& state) {
  MovedBack<kvl_d_ecsr_sparse_mat> e;
  MovedBack<kvl_d_csr_sparse_mat> c;
  const auto s = kvl_bench::compare(state,
                                    kvl_bench::with_reset([&] { e.reset(); },
                                                          [&] {
                                                            kvl_d_mv_ecsr_from_coo(e.a, e.b, e.info);
                                                            benchmark::DoNotOptimize(e.a.nerwp.data());
                                                          }),
                                    kvl_bench::with_reset([&] { c.reset(); },
                                                          [&] {
                                                            kvl_d_mv_csr_from_coo(c.a, c.b, c.info);
                                                            benchmark::DoNotOptimize(c.a.irp.data());
                                                          }));
  check(state, e.info);
  check(state, c.info);
  if (e.a.nnerws != rows) state.SkipWithError("the list misses rows");
  kvl_bench::rate_counters(state, s, 8.0 * 4996000.0 + 4.0 * rows);
  state.SetLabel("mv_ecsr_from_coo vs mv_csr_from_coo, row-sorted");
}

// The row list the plain way, into a list allocated beforehand.
[[gnu::noinline]] int32_t plain_scan(const int32_t* irp, int32_t nr, int32_t* list) {
  int32_t k = 0;
  for (int32_t i = 1; i <= nr; ++i)
    if (irp[i] > irp[i - 1]) list[k++] = i;
  return k;
}

void cmp_nerwp_pair(benchmark::State& state, int32_t every) {
  // Every `every`-th row keeps its entries, the others none.
  kvl_d_ecsr_sparse_mat a;
  {
    kvl_d_coo_sparse_mat b;
    load(b);
    int32_t k = 0;
    for (int32_t q = 0; q < b.nnz; ++q)
      if ((b.ia[q] - 1) % every == 0) b.ia[k] = b.ia[q], b.ja[k] = b.ja[q], b.val[k] = b.val[q], ++k;
    b.nnz = k;
    int32_t info = 0;
    a.mv_from_coo(b, info);
    if (info != 0) std::abort();
  }
  std::vector<int32_t> list(rows);
  int32_t info = 0, k = 0;
  const auto s = kvl_bench::compare(
      state,
      [&] {
        a.cmp_nerwp(info);
        benchmark::DoNotOptimize(a.nerwp.data());
      },
      [&] {
        k = plain_scan(a.irp.data(), rows, list.data());
        benchmark::DoNotOptimize(list.data());
      });
  check(state, info);
  if (k != a.nnerws || !std::equal(list.begin(), list.begin() + k, a.nerwp.data()))
    state.SkipWithError("the lists differ");
  kvl_bench::rate_counters(state, s, 4.0 * rows + 4.0 * k);
}

void BM_cmp_nerwp_every_row_vs_plain_scan(benchmark::State& state) {
  cmp_nerwp_pair(state, 1);
  state.SetLabel("cmp_nerwp, every row non-empty, vs a plain scan into a list");
}

void BM_cmp_nerwp_one_percent_vs_plain_scan(benchmark::State& state) {
  cmp_nerwp_pair(state, 100);
  state.SetLabel("cmp_nerwp, 1 % of the rows non-empty, vs a plain scan into a list");
}

// ---- print ----
void BM_print_vs_to_chars_lines(benchmark::State& state) {
  constexpr int32_t entries = 1000000;
  static const kvl_d_csr_sparse_mat a = [] {
    kvl_d_coo_sparse_mat b;
    load(b, entries);
    kvl_d_csr_sparse_mat x;
    int32_t info = 0;
    x.mv_from_coo(b, info);
    if (info != 0 || x.get_nzeros() != entries) std::abort();
    return x;
  }();
  kvl_bench::print_against_plain(state, "csr", a.m, a.n, entries, [&](int32_t unit) { a.print(unit); },
                                 [&](auto line) {
                                   for (int32_t i = 1; i <= a.m; ++i)
                                     for (int32_t p = a.irp[i - 1] - 1; p < a.irp[i] - 1; ++p)
                                       line(i, a.ja[p], a.val[p]);
                                 });
}

}  // namespace

BENCHMARK(BM_csput_vs_plain_search)->Apply(kvl_bench::paired);
BENCHMARK(BM_csput_vs_eigen_coeffref)->Apply(kvl_bench::paired);
BENCHMARK(BM_mv_ecsr_vs_mv_csr_from_coo)->Apply(kvl_bench::paired);
BENCHMARK(BM_cmp_nerwp_every_row_vs_plain_scan)->Apply(kvl_bench::paired);
BENCHMARK(BM_cmp_nerwp_one_percent_vs_plain_scan)->Apply(kvl_bench::paired);
BENCHMARK(BM_print_vs_to_chars_lines)->Apply(kvl_bench::paired);

KVL_BENCH_PAIRS_MAIN()

// CSC row extraction, the generic triangle over CSC, update-state insertion and printing against
// baselines, ratios in one run, on the 2-D 5-point Laplacian of a 1000 x 1000 grid (10^6 rows,
// 4,996,000 entries) in CSC storage, d, 4-byte indices:
//   csgetrow of rows 1..m (every entry) into reused arrays vs a plain loop expanding icp into
//   triplets in reused buffers (the same bytes written);
//   tril (the base class's generic tril: one csgetrow of the window, then the partition) vs a
//   plain loop filtering the CSC arrays into triplets of a new COO plus one fix by rows;
//   csput_a of every stored entry once, in shuffled order, in batches of 1000 (update state,
//   add), vs a plain loop making the same column search and add;
//   print of the first 10^6 entries (a CSC of those) to a file vs the same lines built with
//   std::to_chars and written in blocks (the outputs compared first).
// Subject and baseline alternate in pairs (bench_pairs.hpp).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bench/bench_laplacian.hpp"
#include "bench/bench_line_search.hpp"
#include "bench/bench_pairs.hpp"
#include "bench/bench_print_pair.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"

namespace {

using I = int32_t;
using csc = kvl::csc_sparse_mat<double, I>;
using coo = kvl::coo_sparse_mat<double, I>;
constexpr I grid = 1000, rows = grid * grid, batch = 1000;

// The Laplacian's first `entries` triplets (all when negative) in CSC storage.
csc build(int64_t entries = -1) {
  static const std::vector<kvl_bench::Trip> t = kvl_bench::laplacian(grid, false);
  const auto n = entries < 0 ? static_cast<int64_t>(t.size()) : entries;
  coo b;
  b.ia.allocate(n), b.ja.allocate(n), b.val.allocate(n);
  for (int64_t k = 0; k < n; ++k) b.ia[k] = t[k].i, b.ja[k] = t[k].j, b.val[k] = t[k].v;
  b.m = b.n = rows, b.nnz = static_cast<I>(n);
  b.set_bld();
  b.set_sort_status(kvl_row_major_);
  csc x;
  int32_t info = 0;
  x.mv_from_coo(b, info);
  if (info != 0 || x.get_nzeros() != n) std::abort();
  return x;
}
const csc& matrix() {
  static const csc a = build();
  return a;
}

void check(benchmark::State& state, int32_t info) {
  if (info != 0) state.SkipWithError("a library call failed");
}

// ---- csgetrow ----
void BM_csgetrow_all_vs_expand(benchmark::State& state) {
  const csc& a = matrix();
  const int64_t nz = a.get_nzeros();
  kvl::Array1<I> ia, ja;
  kvl::Array1<double> val;
  std::vector<I> bi(static_cast<std::size_t>(nz)), bj(static_cast<std::size_t>(nz));
  std::vector<double> bv(static_cast<std::size_t>(nz));
  int32_t info = 0;
  const auto s = kvl_bench::compare(
      state,
      [&] {
        I n = 0;
        a.csgetrow(1, rows, n, ia, ja, val, info);
        benchmark::DoNotOptimize(ja.data());
        benchmark::ClobberMemory();
      },
      [&] {
        std::memcpy(bi.data(), a.ia.data(), static_cast<std::size_t>(nz) * sizeof(I));
        std::memcpy(bv.data(), a.val.data(), static_cast<std::size_t>(nz) * sizeof(double));
        for (I j = 1; j <= rows; ++j) std::fill(bj.data() + a.icp[j - 1] - 1, bj.data() + a.icp[j] - 1, j);
        benchmark::DoNotOptimize(bj.data());
        benchmark::ClobberMemory();
      });
  check(state, info);
  kvl_bench::rate_counters(state, s, 16.0 * static_cast<double>(nz));
  state.SetLabel("csgetrow of rows 1..m vs memcpy of ia, val + the columns filled from icp");
}

// ---- the generic tril ----
void BM_tril_vs_filter(benchmark::State& state) {
  const csc& a = matrix();
  const I nz = a.get_nzeros();
  coo l, bl;
  int32_t info = 0;
  kvl_bench::compare(
      state,
      [&] {
        a.tril(l, info);
        benchmark::DoNotOptimize(l.nnz);
      },
      [&] {
        bl = coo();
        bl.allocate_mnnz(rows, rows, nz);
        I k = 0;
        for (I j = 1; j <= rows; ++j)
          for (I q = a.icp[j - 1] - 1; q < a.icp[j] - 1; ++q) {
            const I i = a.ia[q];
            if (j > i) continue;
            bl.ia[k] = i, bl.ja[k] = j, bl.val[k] = a.val[q];
            ++k;
          }
        bl.set_nzeros(k);
        int32_t st = 0;
        bl.fix(st);
        benchmark::DoNotOptimize(bl.nnz);
      });
  check(state, info);
  if (l.nnz != bl.nnz) state.SkipWithError("different triangles");
  state.SetLabel("generic tril over CSC vs a filter of the CSC arrays into a new COO + fix by rows");
}

// ---- csput_a ----
struct Updates {
  csc a = build();
  std::vector<I> ia, ja;
  std::vector<double> val;
  Updates() {
    a.reinit(false);
    a.set_dupl(kvl_dupl_add_);
    const I nz = a.get_nzeros();
    std::vector<I> col(static_cast<std::size_t>(nz));
    for (I j = 1; j <= rows; ++j) std::fill(col.data() + a.icp[j - 1] - 1, col.data() + a.icp[j] - 1, j);
    std::vector<I> order(static_cast<std::size_t>(nz));
    for (I p = 0; p < nz; ++p) order[p] = p;
    std::shuffle(order.begin(), order.end(), std::mt19937_64(7));
    for (I p : order) ia.push_back(a.ia[p]), ja.push_back(col[p]), val.push_back(1e-3 * (p % 7));
  }
};
Updates& updates_data() {
  static Updates u;
  return u;
}

void BM_csput_vs_plain_search(benchmark::State& state) {
  Updates& u = updates_data();
  const auto n = static_cast<int64_t>(u.ia.size());
  int32_t info = 0;
  int64_t missed = 0;
  const auto s = kvl_bench::compare(
      state,
      [&] {
        for (int64_t k = 0; k < n; k += batch) {
          const I m = static_cast<I>(std::min<int64_t>(batch, n - k));
          u.a.csput_a(m, std::span<const I>(u.ia.data() + k, m), std::span<const I>(u.ja.data() + k, m),
                      std::span<const double>(u.val.data() + k, m), 1, rows, 1, rows, info);
        }
        benchmark::DoNotOptimize(u.a.val.data());
      },
      [&] {
        for (int64_t k = 0; k < n; k += batch) {
          const int64_t m = std::min<int64_t>(batch, n - k);
          missed += kvl_bench::plain_line_update(u.a.icp.data(), u.a.ia.data(), u.a.val.data(), rows, m,
                                                 u.ja.data() + k, u.ia.data() + k, u.val.data() + k);
        }
        benchmark::DoNotOptimize(u.a.val.data());
      });
  check(state, info);
  if (missed != 0) state.SkipWithError("the plain loop missed a stored position");
  state.counters["subject_ns_per_update"] = s.subject_s / static_cast<double>(n) * 1e9;
  state.counters["baseline_ns_per_update"] = s.baseline_s / static_cast<double>(n) * 1e9;
  state.SetLabel("csput_a of every entry, shuffled, batches of 1000, vs a plain loop, same search");
}

// ---- print ----
void BM_print_vs_to_chars_lines(benchmark::State& state) {
  constexpr int32_t entries = 1000000;
  static const csc a = build(entries);
  kvl_bench::print_against_plain(state, "csc", a.m, a.n, entries, [&](int32_t unit) { a.print(unit); },
                                 [&](auto line) {
                                   for (int32_t j = 1; j <= a.n; ++j)
                                     for (int32_t p = a.icp[j - 1] - 1; p < a.icp[j] - 1; ++p)
                                       line(a.ia[p], j, a.val[p]);
                                 });
}

}  // namespace

BENCHMARK(BM_csgetrow_all_vs_expand)->Apply(kvl_bench::paired);
BENCHMARK(BM_tril_vs_filter)->Apply(kvl_bench::paired);
BENCHMARK(BM_csput_vs_plain_search)->Apply(kvl_bench::paired);
BENCHMARK(BM_print_vs_to_chars_lines)->Apply(kvl_bench::paired);

KVL_BENCH_PAIRS_MAIN()

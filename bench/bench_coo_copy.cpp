// COO copies, moves and conversions against baselines, ratios in one run, on the 2-D 5-point
// Laplacian of a 1000 x 1000 grid (10^6 rows, 4,996,000 entries), d, 4-byte indices:
//   cp_to_coo of the shuffled COO (copy and normalisation) into a freed target vs Eigen's
//   setFromTriplets on the same triplets, and vs a plain bucket sort by rows with the columns
//   of each row sorted and merged;
//   cp_to_coo of the row-sorted COO into a target of the same size vs memcpy of its arrays;
//   a move there and back (mv_to_coo twice) of 5 x 10^6 entries vs the same of 10^3 entries;
//   cp_to_lcoo then cp_from_lcoo vs a plain widen and narrow loop;
//   the default cp_to_fmt TFMT -> TFMT vs TFMT's cp_to_coo and mv_from_coo called by hand.
// Subject and baseline alternate in pairs (bench_pairs.hpp).
#include <benchmark/benchmark.h>

#include <Eigen/SparseCore>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "bench/bench_laplacian.hpp"
#include "bench/bench_pairs.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "tests/support/kvl_test_formats.hpp"

namespace {

using kvl_bench::Trip;

constexpr int32_t grid = 1000, rows = grid * grid;

void load(kvl_d_coo_sparse_mat& a, const std::vector<Trip>& t, bool by_rows) {
  const auto n = static_cast<int64_t>(t.size());
  a.ia.allocate(n), a.ja.allocate(n), a.val.allocate(n);
  for (int64_t k = 0; k < n; ++k) a.ia[k] = t[k].i, a.ja[k] = t[k].j, a.val[k] = t[k].v;
  a.m = a.n = rows, a.nnz = static_cast<int32_t>(n);
  a.set_bld();
  a.set_sort_status(by_rows ? kvl_row_major_ : kvl_unsorted_);
}

void check(benchmark::State& state, int32_t info) {
  if (info != 0) state.SkipWithError("a conversion failed");
}

// The bucket sort by rows, each row's columns sorted by insertion and repeats added: three
// output arrays and the row counts, allocated per call as the copy allocates its target.
struct Bucketed {
  std::unique_ptr<int32_t[]> ia, ja, start;
  std::unique_ptr<double[]> val;
  int64_t nnz = 0;
};
[[gnu::noinline]] void bucket_merge(const kvl_d_coo_sparse_mat& a, Bucketed& out) {
  const int64_t nz = a.nnz;
  const int32_t m = a.m;
  out.ia.reset(new int32_t[nz]), out.ja.reset(new int32_t[nz]), out.val.reset(new double[nz]);
  out.start.reset(new int32_t[m + 1]());
  int32_t* s = out.start.get();
  const int32_t *ia = a.ia.data(), *ja = a.ja.data();
  const double* va = a.val.data();
  for (int64_t k = 0; k < nz; ++k) ++s[ia[k]];
  for (int32_t i = 0; i < m; ++i) s[i + 1] += s[i];  // s[r]: the end of row r
  int32_t* oja = out.ja.get();
  double* ov = out.val.get();
  for (int64_t k = nz - 1; k >= 0; --k) {  // stable: each row filled from its end
    const int32_t p = --s[ia[k]];
    oja[p] = ja[k], ov[p] = va[k];
  }
  // s[r]: the start of row r now.
  int64_t w = 0;
  int32_t* oia = out.ia.get();
  for (int32_t i = 1; i <= m; ++i) {
    const int32_t b = s[i], e = i < m ? s[i + 1] : static_cast<int32_t>(nz);
    for (int32_t p = b + 1; p < e; ++p) {  // insertion sort by column
      const int32_t c = oja[p];
      const double v = ov[p];
      int32_t q = p;
      for (; q > b && oja[q - 1] > c; --q) oja[q] = oja[q - 1], ov[q] = ov[q - 1];
      oja[q] = c, ov[q] = v;
    }
    for (int32_t p = b; p < e; ++p) {
      if (w > 0 && oia[w - 1] == i && oja[w - 1] == oja[p]) {
        ov[w - 1] += ov[p];
      } else {
        oia[w] = i, oja[w] = oja[p], ov[w] = ov[p];
        ++w;
      }
    }
  }
  out.nnz = w;
}

const kvl_d_coo_sparse_mat& shuffled_coo() {
  static const kvl_d_coo_sparse_mat a = [] {
    kvl_d_coo_sparse_mat x;
    load(x, kvl_bench::laplacian(grid, true), false);
    return x;
  }();
  return a;
}

const kvl_d_coo_sparse_mat& sorted_coo() {
  static const kvl_d_coo_sparse_mat a = [] {
    kvl_d_coo_sparse_mat x;
    load(x, kvl_bench::laplacian(grid, false), true);
    return x;
  }();
  return a;
}

// cp_to_coo of the shuffled COO into a freed target against `baseline` (a side with a reset).
template <class Baseline>
void shuffled_copy_vs(benchmark::State& state, Baseline baseline, const char* label) {
  const kvl_d_coo_sparse_mat& a = shuffled_coo();
  kvl_d_coo_sparse_mat b;
  int32_t info = 0;
  const auto s = kvl_bench::compare(state,
                                    kvl_bench::with_reset([&] { b.free(); },
                                                          [&] {
                                                            a.cp_to_coo(b, info);
                                                            benchmark::DoNotOptimize(b.nnz);
                                                          }),
                                    std::move(baseline));
  check(state, info);
  state.counters["subject_ns_per_entry"] = s.subject_s / static_cast<double>(a.nnz) * 1e9;
  state.counters["baseline_ns_per_entry"] = s.baseline_s / static_cast<double>(a.nnz) * 1e9;
  state.SetLabel(label);
}

void BM_cp_to_coo_shuffled_vs_eigen(benchmark::State& state) {
  const kvl_d_coo_sparse_mat& a = shuffled_coo();
  std::vector<Eigen::Triplet<double, int>> et;
  et.reserve(static_cast<std::size_t>(a.nnz));
  for (int64_t k = 0; k < a.nnz; ++k) et.emplace_back(a.ia[k] - 1, a.ja[k] - 1, a.val[k]);
  Eigen::SparseMatrix<double, Eigen::RowMajor, int> e(rows, rows);
  shuffled_copy_vs(state,
                   kvl_bench::with_reset([&] { e = Eigen::SparseMatrix<double, Eigen::RowMajor, int>(rows, rows); },
                                         [&] {
                                           e.setFromTriplets(et.begin(), et.end());
                                           benchmark::DoNotOptimize(e.nonZeros());
                                         }),
                   "copy + fix vs Eigen setFromTriplets");
}

void BM_cp_to_coo_shuffled_vs_bucket_merge(benchmark::State& state) {
  const kvl_d_coo_sparse_mat& a = shuffled_coo();
  kvl_d_coo_sparse_mat b;
  Bucketed out;
  int32_t info = 0;
  bucket_merge(a, out);
  a.cp_to_coo(b, info);
  if (out.nnz != b.nnz || !std::equal(out.ja.get(), out.ja.get() + out.nnz, b.ja.data()))
    state.SkipWithError("the baseline's result differs");
  shuffled_copy_vs(state,
                   kvl_bench::with_reset([&] { out = Bucketed(); },
                                         [&] {
                                           bucket_merge(a, out);
                                           benchmark::DoNotOptimize(out.nnz);
                                         }),
                   "copy + fix vs bucket sort and merge");
}

void BM_cp_to_coo_sorted_vs_memcpy(benchmark::State& state) {
  const kvl_d_coo_sparse_mat& a = sorted_coo();
  const auto n = static_cast<std::size_t>(a.nnz);
  kvl_d_coo_sparse_mat b;
  int32_t info = 0;
  a.cp_to_coo(b, info);  // the target's arrays have the length already
  std::vector<int32_t> ia(n), ja(n);
  std::vector<double> val(n);
  const auto s = kvl_bench::compare(
      state,
      [&] {
        a.cp_to_coo(b, info);
        benchmark::DoNotOptimize(b.val.data());
      },
      [&] {
        std::memcpy(ia.data(), a.ia.data(), n * sizeof(int32_t));
        std::memcpy(ja.data(), a.ja.data(), n * sizeof(int32_t));
        std::memcpy(val.data(), a.val.data(), n * sizeof(double));
        benchmark::DoNotOptimize(val.data());
      });
  check(state, info);
  kvl_bench::rate_counters(state, s, 2.0 * 16.0 * static_cast<double>(n));
  state.SetLabel("row-sorted copy vs memcpy of the arrays");
}

// Two moves (there and back) per call; the arrays keep their addresses.
struct MovePair {
  kvl_d_coo_sparse_mat a, b;
  const double* v = nullptr;
  explicit MovePair(int64_t nz) {
    std::vector<Trip> t = kvl_bench::laplacian(grid, false);
    t.resize(static_cast<std::size_t>(std::min<int64_t>(nz, static_cast<int64_t>(t.size()))));
    load(a, t, true);
    v = a.val.data();
  }
  void run(int32_t& info) {
    a.mv_to_coo(b, info);
    b.mv_to_coo(a, info);
    benchmark::DoNotOptimize(a.val.data());
  }
};

void BM_mv_large_vs_small(benchmark::State& state) {
  MovePair large(5000000), small(1000);
  int32_t info = 0;
  kvl_bench::compare(
      state, [&] { large.run(info); }, [&] { small.run(info); });
  check(state, info);
  if (large.a.val.data() != large.v || small.a.val.data() != small.v) state.SkipWithError("an array was reallocated");
  state.SetLabel("two moves, 5e6 vs 1e3 entries");
}

void BM_lcoo_round_trip_vs_loops(benchmark::State& state) {
  const kvl_d_coo_sparse_mat& a = sorted_coo();
  const auto n = static_cast<std::size_t>(a.nnz);
  kvl_ld_coo_sparse_mat l;
  kvl_d_coo_sparse_mat c;
  int32_t info = 0;
  a.cp_to_lcoo(l, info);
  c.cp_from_lcoo(l, info);
  std::vector<int64_t> lia(n), lja(n);
  std::vector<double> lval(n), cval(n);
  std::vector<int32_t> cia(n), cja(n);
  const auto s = kvl_bench::compare(
      state,
      [&] {
        a.cp_to_lcoo(l, info);
        c.cp_from_lcoo(l, info);
        benchmark::DoNotOptimize(c.val.data());
      },
      [&] {
        const int32_t *ia = a.ia.data(), *ja = a.ja.data();
        for (std::size_t k = 0; k < n; ++k) lia[k] = ia[k];
        for (std::size_t k = 0; k < n; ++k) lja[k] = ja[k];
        std::memcpy(lval.data(), a.val.data(), n * sizeof(double));
        benchmark::ClobberMemory();
        for (std::size_t k = 0; k < n; ++k) cia[k] = static_cast<int32_t>(lia[k]);
        for (std::size_t k = 0; k < n; ++k) cja[k] = static_cast<int32_t>(lja[k]);
        std::memcpy(cval.data(), lval.data(), n * sizeof(double));
        benchmark::DoNotOptimize(cval.data());
      });
  check(state, info);
  kvl_bench::rate_counters(state, s, 2.0 * (16.0 + 24.0) * static_cast<double>(n));
  state.SetLabel("cp_to_lcoo + cp_from_lcoo vs widen/narrow loops");
}

void BM_default_cp_to_fmt_vs_by_hand(benchmark::State& state) {
  using tf = kvl_test::tfmt<double, int32_t>;
  std::vector<kvl_test::triplet<double, int32_t>> t;
  for (const Trip& x : kvl_bench::laplacian(grid, false)) t.push_back({x.i, x.j, x.v});
  tf a, b, c;
  kvl_test::load(a, rows, rows, t);
  kvl_test::fmt_control().reset();
  kvl_test::fmt_control().defaulted = {"cp_to_fmt"};  // TFMT's own would copy array by array
  int32_t info = 0;
  const auto s = kvl_bench::compare(state,
                                    kvl_bench::with_reset([] { kvl_test::fmt_control().calls.clear(); },
                                                          [&] {
                                                            a.cp_to_fmt(b, info);
                                                            benchmark::DoNotOptimize(b.val.data());
                                                          }),
                                    kvl_bench::with_reset([] { kvl_test::fmt_control().calls.clear(); },
                                                          [&] {
                                                            kvl_d_coo_sparse_mat tmp;
                                                            a.cp_to_coo(tmp, info);
                                                            if (info == 0) c.mv_from_coo(tmp, info);
                                                            benchmark::DoNotOptimize(c.val.data());
                                                          }));
  check(state, info);
  if (b.entries() != c.entries()) state.SkipWithError("the results differ");
  kvl_test::fmt_control().reset();
  state.counters["subject_ns_per_entry"] = s.subject_s / static_cast<double>(t.size()) * 1e9;
  state.SetLabel("default cp_to_fmt vs cp_to_coo + mv_from_coo");
}

}  // namespace

BENCHMARK(BM_cp_to_coo_shuffled_vs_eigen)->Apply(kvl_bench::paired);
BENCHMARK(BM_cp_to_coo_shuffled_vs_bucket_merge)->Apply(kvl_bench::paired);
BENCHMARK(BM_cp_to_coo_sorted_vs_memcpy)->Apply(kvl_bench::paired);
BENCHMARK(BM_mv_large_vs_small)->Apply(kvl_bench::paired);
BENCHMARK(BM_lcoo_round_trip_vs_loops)->Apply(kvl_bench::paired);
BENCHMARK(BM_default_cp_to_fmt_vs_by_hand)->Apply(kvl_bench::paired);

KVL_BENCH_PAIRS_MAIN()

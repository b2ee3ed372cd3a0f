// CSC conversions against baselines, ratios in one run, on the shuffled 2-D 5-point Laplacian
// of a 1000 x 1000 grid (10^6 rows, 4,996,000 entries), d, 4-byte indices:
//   mv_from_coo vs Eigen's setFromTriplets (column-major) on the same triplets, and vs the
//   COO normalisation by columns alone (fix(info, 2));
//   cp_from_coo vs a hand copy of the COO plus mv_from_coo (one sort, not two);
//   cp_to_coo (expansion and the row normalisation) vs fix(info, 1) of the column-sorted COO;
//   CSC-to-CSC mv_to_fmt at 5 * 10^6 entries vs the same at 10^3 (no allocation, no copy);
//   CSC-to-CSC cp_to_fmt vs memcpy of the three arrays.
// Subject and baseline alternate in pairs (bench_pairs.hpp). Inputs are reset untimed before
// every call; targets of copies keep their storage between calls, as the baselines' do.
#include <benchmark/benchmark.h>

#include <Eigen/SparseCore>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_compressed_conv.hpp"
#include "bench/bench_laplacian.hpp"
#include "bench/bench_pairs.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"

namespace {

using kvl_bench::check;
using kvl_bench::Trip;

constexpr int32_t grid = 1000, rows = grid * grid;

const std::vector<Trip>& triplets() {
  static const std::vector<Trip> t = kvl_bench::laplacian(grid, true);
  return t;
}

// The shuffled triplets in a COO (unsorted, build state).
const kvl_d_coo_sparse_mat& shuffled() {
  static const kvl_d_coo_sparse_mat a = [] {
    kvl_d_coo_sparse_mat x;
    kvl_bench::load_coo(x, triplets(), rows, kvl_unsorted_);
    return x;
  }();
  return a;
}

// The same normalised by columns.
const kvl_d_coo_sparse_mat& by_columns() {
  static const kvl_d_coo_sparse_mat a = [] {
    kvl_d_coo_sparse_mat x(shuffled());
    int32_t info = 0;
    x.fix(info, kvl_col_major_);
    return x;
  }();
  return a;
}

const kvl_d_csc_sparse_mat& csc_matrix() {
  static const kvl_d_csc_sparse_mat a = [] {
    kvl_d_csc_sparse_mat x;
    int32_t info = 0;
    x.cp_from_coo(shuffled(), info);
    return x;
  }();
  return a;
}

void per_entry(benchmark::State& state, const kvl_bench::PairStats& s) {
  kvl_bench::per_entry(state, s, static_cast<double>(triplets().size()));
}

// mv_from_coo of a fresh copy of the shuffled COO into an empty CSC (the copy and the release
// of the CSC built before untimed).
struct MoveIn {
  kvl_d_coo_sparse_mat b;
  kvl_d_csc_sparse_mat a;
  int32_t info = 0;
  auto side() {
    return kvl_bench::with_reset(
        [this] {
          a.free();
          b = shuffled();
        },
                                 [this] {
                                   a.mv_from_coo(b, info);
                                   benchmark::DoNotOptimize(a.icp.data());
                                 });
  }
};

void BM_mv_from_coo_vs_eigen(benchmark::State& state) {
  MoveIn m;
  std::vector<Eigen::Triplet<double, int>> et;
  for (const Trip& x : triplets()) et.emplace_back(x.i - 1, x.j - 1, x.v);
  using EigenCsc = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;
  EigenCsc e(rows, rows);
  const auto s = kvl_bench::compare(state, m.side(),
                                    kvl_bench::with_reset([&e] { e = EigenCsc(rows, rows); },
                                                          [&et, &e] {
                                                            e.setFromTriplets(et.begin(), et.end());
                                                            benchmark::DoNotOptimize(e.nonZeros());
                                                          }));
  check(state, m.info);
  per_entry(state, s);
  state.SetLabel("shuffled mv_from_coo vs Eigen setFromTriplets (col-major)");
}

void BM_mv_from_coo_vs_fix_by_columns(benchmark::State& state) {
  MoveIn m;
  kvl_d_coo_sparse_mat c;
  int32_t info = 0;
  const auto s = kvl_bench::compare(state, m.side(),
                                    kvl_bench::with_reset([&c] { c = shuffled(); },
                                                          [&c, &info] {
                                                            c.fix(info, kvl_col_major_);
                                                            benchmark::DoNotOptimize(c.ia.data());
                                                          }));
  check(state, m.info);
  check(state, info);
  per_entry(state, s);
  state.SetLabel("shuffled mv_from_coo vs fix by columns alone");
}

// cp_from_coo, and what it stands for by hand: the entries copied into new arrays of a
// temporary COO, then moved in.
void BM_cp_from_coo_vs_copy_and_move(benchmark::State& state) {
  const kvl_d_coo_sparse_mat& src = shuffled();
  const auto n = static_cast<std::size_t>(src.nnz);
  kvl_d_csc_sparse_mat a, h;
  int32_t info = 0, hinfo = 0;
  const auto s = kvl_bench::compare(state,
                                    kvl_bench::with_reset([&a] { a.free(); },
                                                          [&] {
                                                            a.cp_from_coo(src, info);
                                                            benchmark::DoNotOptimize(a.icp.data());
                                                          }),
                                    kvl_bench::with_reset([&h] { h.free(); },
                                                          [&] {
                                                            kvl_d_coo_sparse_mat t;
                                                            t.ia.allocate(src.nnz, kvl::first_fill::whole);
                                                            t.ja.allocate(src.nnz, kvl::first_fill::whole);
                                                            t.val.allocate(src.nnz, kvl::first_fill::whole);
                                                            std::memcpy(t.ia.data(), src.ia.data(), n * 4);
                                                            std::memcpy(t.ja.data(), src.ja.data(), n * 4);
                                                            std::memcpy(t.val.data(), src.val.data(), n * 8);
                                                            static_cast<kvl_base_sparse_mat&>(t) = src;
                                                            t.nnz = src.nnz;
                                                            h.mv_from_coo(t, hinfo);
                                                            benchmark::DoNotOptimize(h.icp.data());
                                                          }));
  check(state, info);
  check(state, hinfo);
  per_entry(state, s);
  state.SetLabel("shuffled cp_from_coo vs hand copy + mv_from_coo");
}

void BM_cp_to_coo_vs_fix_by_rows(benchmark::State& state) {
  const kvl_d_csc_sparse_mat& a = csc_matrix();
  kvl_d_coo_sparse_mat b, c;
  int32_t info = 0, cinfo = 0;
  a.cp_to_coo(b, info);  // the target's arrays have their length already
  const auto s = kvl_bench::compare(state,
                                    [&] {
                                      a.cp_to_coo(b, info);
                                      benchmark::DoNotOptimize(b.ia.data());
                                    },
                                    kvl_bench::with_reset([&c] { c = by_columns(); },
                                                          [&] {
                                                            c.fix(cinfo, kvl_row_major_);
                                                            benchmark::DoNotOptimize(c.ia.data());
                                                          }));
  check(state, info);
  check(state, cinfo);
  per_entry(state, s);
  state.SetLabel("cp_to_coo vs fix by rows of the column-sorted COO");
}

// An n x n diagonal CSC.
kvl_d_csc_sparse_mat diagonal(int32_t n) {
  kvl_d_coo_sparse_mat b;
  b.ia.allocate(n), b.ja.allocate(n), b.val.allocate(n);
  for (int32_t k = 0; k < n; ++k) b.ia[k] = b.ja[k] = k + 1, b.val[k] = 1.0;
  b.m = b.n = n, b.nnz = n;
  kvl_d_csc_sparse_mat a;
  int32_t info = 0;
  a.mv_from_coo(b, info);
  return a;
}

// CSC into CSC by mv_to_fmt; the reset moves the matrix back, untimed.
struct MoveOver {
  kvl_d_csc_sparse_mat a, b;
  int32_t info = 0;
  explicit MoveOver(kvl_d_csc_sparse_mat x) : a(std::move(x)) {}
  auto side() {
    return kvl_bench::with_reset(
        [this] {
          if (b.icp.allocated()) b.mv_to_fmt(a, info);
        },
        [this] {
          a.mv_to_fmt(b, info);
          benchmark::DoNotOptimize(b.icp.data());
        });
  }
};

void BM_mv_to_fmt_large_vs_small(benchmark::State& state) {
  MoveOver large(csc_matrix()), small(diagonal(1000));
  const auto s = kvl_bench::compare(state, large.side(), small.side());
  check(state, large.info);
  check(state, small.info);
  state.counters["large_entries"] = large.b.get_nzeros();
  state.counters["small_entries"] = small.b.get_nzeros();
  (void)s;
  state.SetLabel("CSC mv_to_fmt CSC: 4,996,000 entries vs 1000");
}

void BM_cp_to_fmt_vs_memcpy(benchmark::State& state) {
  kvl_bench::cp_to_fmt_vs_memcpy<kvl::compressed::csc_layout>(state, csc_matrix(), rows,
                                                              "CSC cp_to_fmt CSC vs memcpy of the three arrays");
}

}  // namespace

BENCHMARK(BM_mv_from_coo_vs_eigen)->Apply(kvl_bench::paired);
BENCHMARK(BM_mv_from_coo_vs_fix_by_columns)->Apply(kvl_bench::paired);
BENCHMARK(BM_cp_from_coo_vs_copy_and_move)->Apply(kvl_bench::paired);
BENCHMARK(BM_cp_to_coo_vs_fix_by_rows)->Apply(kvl_bench::paired);
BENCHMARK(BM_mv_to_fmt_large_vs_small)->Apply(kvl_bench::paired);
BENCHMARK(BM_cp_to_fmt_vs_memcpy)->Apply(kvl_bench::paired);

KVL_BENCH_PAIRS_MAIN()

// COO normalisation (fix, direction 1, policy add) against peers, ratios in one run:
//   the shuffled triplets of a 2-D 5-point Laplacian (n = 10^6 unknowns, 4,996,000 entries)
//   vs Eigen's SparseMatrix<double, RowMajor, int>::setFromTriplets and vs std::sort of the
//   same 16-byte triplets by (row, column);
//   rows in order with the columns shuffled vs the shuffled input;
//   input in normal form vs a loop that checks the order;
//   10 % repeated positions vs Eigen; 10^6 entries with indices in 1..10^8 vs std::sort;
//   the 8-byte-index member vs the 4-byte one.
// Subject and baseline alternate in pairs (bench_pairs.hpp); inputs are restored untimed.
#include <benchmark/benchmark.h>

#include <Eigen/SparseCore>
#include <algorithm>
#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "bench/bench_laplacian.hpp"
#include "bench/bench_pairs.hpp"

namespace {

using kvl_bench::Trip;


template <class I>
struct Input {
  std::vector<Trip> t;
  I nr, nc;
};

template <class I>
void restore(kvl::coo_sparse_mat<double, I>& a, const Input<I>& in) {
  const auto n = static_cast<int64_t>(in.t.size());
  if (a.ia.size() != n) a.ia.allocate(n), a.ja.allocate(n), a.val.allocate(n);
  for (int64_t k = 0; k < n; ++k) a.ia[k] = in.t[k].i, a.ja[k] = in.t[k].j, a.val[k] = in.t[k].v;
  a.m = in.nr, a.n = in.nc, a.nnz = static_cast<I>(n);
  a.set_bld();
}

template <class I>
void fix(kvl::coo_sparse_mat<double, I>& a) {
  int32_t info = 0;
  a.fix(info);
  benchmark::DoNotOptimize(a.nnz);
}

void vs_eigen(benchmark::State& state, const Input<int32_t>& in) {
  kvl_d_coo_sparse_mat a;
  std::vector<Eigen::Triplet<double, int>> et;
  for (const Trip& x : in.t) et.emplace_back(x.i - 1, x.j - 1, x.v);
  Eigen::SparseMatrix<double, Eigen::RowMajor, int> e(in.nr, in.nc);
  kvl_bench::compare(
      state, kvl_bench::with_reset([&] { restore(a, in); }, [&] { fix(a); }),
      kvl_bench::with_reset([&] { e = Eigen::SparseMatrix<double, Eigen::RowMajor, int>(in.nr, in.nc); },
                            [&] {
                              e.setFromTriplets(et.begin(), et.end());
                              benchmark::DoNotOptimize(e.nonZeros());
                            }));
  state.SetLabel("vs Eigen setFromTriplets");
}

void vs_sort(benchmark::State& state, const Input<int32_t>& in) {
  kvl_d_coo_sparse_mat a;
  std::vector<Trip> s;
  kvl_bench::compare(state, kvl_bench::with_reset([&] { restore(a, in); }, [&] { fix(a); }),
                     kvl_bench::with_reset([&] { s = in.t; },
                                           [&] {
                                             std::sort(s.begin(), s.end(), [](const Trip& x, const Trip& y) {
                                               return std::tie(x.i, x.j) < std::tie(y.i, y.j);
                                             });
                                             benchmark::DoNotOptimize(s.data());
                                           }));
  state.SetLabel("vs std::sort of the triplets");
}

constexpr int32_t grid = 1000;

void BM_fix_laplacian_vs_eigen(benchmark::State& state) {
  static const Input<int32_t> in{kvl_bench::laplacian(grid, true), grid * grid, grid * grid};
  vs_eigen(state, in);
}

void BM_fix_laplacian_vs_sort(benchmark::State& state) {
  static const Input<int32_t> in{kvl_bench::laplacian(grid, true), grid * grid, grid * grid};
  vs_sort(state, in);
}

void BM_fix_rows_in_order_vs_shuffled(benchmark::State& state) {
  static const Input<int32_t> shuffled{kvl_bench::laplacian(grid, true), grid * grid, grid * grid};
  static const Input<int32_t> rows = [] {
    Input<int32_t> r{kvl_bench::laplacian(grid, false), grid * grid, grid * grid};
    std::mt19937_64 g(3);
    for (std::size_t k = 0; k < r.t.size();) {  // shuffle each row's columns
      std::size_t e = k;
      while (e < r.t.size() && r.t[e].i == r.t[k].i) ++e;
      std::shuffle(r.t.begin() + long(k), r.t.begin() + long(e), g);
      k = e;
    }
    return r;
  }();
  kvl_d_coo_sparse_mat a, b;
  kvl_bench::compare(state, kvl_bench::with_reset([&] { restore(a, rows); }, [&] { fix(a); }),
                     kvl_bench::with_reset([&] { restore(b, shuffled); }, [&] { fix(b); }));
  state.SetLabel("rows in order vs shuffled");
}

void BM_fix_normal_form_vs_check(benchmark::State& state) {
  static const Input<int32_t> in{kvl_bench::laplacian(grid, false), grid * grid, grid * grid};
  kvl_d_coo_sparse_mat a;
  restore(a, in);
  kvl_bench::compare(
      state, [&] { fix(a); },
      [&] {
        bool ok = true;
        const int32_t *ia = a.ia.data(), *ja = a.ja.data();
        for (int64_t k = 1; k < a.nnz; ++k) ok &= ia[k - 1] < ia[k] || (ia[k - 1] == ia[k] && ja[k - 1] < ja[k]);
        benchmark::DoNotOptimize(ok);
      });
  state.SetLabel("vs an order check");
}

void BM_fix_repeated_vs_eigen(benchmark::State& state) {
  static const Input<int32_t> in = [] {
    Input<int32_t> r{kvl_bench::laplacian(grid, true), grid * grid, grid * grid};
    const std::size_t n = r.t.size();
    std::mt19937_64 g(5);
    for (std::size_t k = 0; k < n / 10; ++k) r.t.push_back(r.t[g() % n]);
    std::shuffle(r.t.begin(), r.t.end(), g);
    return r;
  }();
  vs_eigen(state, in);
}

void BM_fix_wide_range_vs_sort(benchmark::State& state) {
  static const Input<int32_t> in = [] {
    Input<int32_t> r{{}, 100'000'000, 100'000'000};
    std::mt19937_64 g(9);
    for (int k = 0; k < 1'000'000; ++k)
      r.t.push_back({int32_t(1 + g() % 100'000'000), int32_t(1 + g() % 100'000'000), 1.0});
    return r;
  }();
  vs_sort(state, in);
}

void BM_fix_ld_vs_d(benchmark::State& state) {
  static const Input<int32_t> in{kvl_bench::laplacian(grid, true), grid * grid, grid * grid};
  static const Input<int64_t> lin{in.t, in.nr, in.nc};
  kvl_ld_coo_sparse_mat l;
  kvl_d_coo_sparse_mat d;
  kvl_bench::compare(state, kvl_bench::with_reset([&] { restore(l, lin); }, [&] { fix(l); }),
                     kvl_bench::with_reset([&] { restore(d, in); }, [&] { fix(d); }));
  state.SetLabel("ld vs d");
}

}  // namespace

BENCHMARK(BM_fix_laplacian_vs_eigen)->Apply(kvl_bench::paired);
BENCHMARK(BM_fix_laplacian_vs_sort)->Apply(kvl_bench::paired);
BENCHMARK(BM_fix_rows_in_order_vs_shuffled)->Apply(kvl_bench::paired);
BENCHMARK(BM_fix_normal_form_vs_check)->Apply(kvl_bench::paired);
BENCHMARK(BM_fix_repeated_vs_eigen)->Apply(kvl_bench::paired);
BENCHMARK(BM_fix_wide_range_vs_sort)->Apply(kvl_bench::paired);
BENCHMARK(BM_fix_ld_vs_d)->Apply(kvl_bench::paired);

KVL_BENCH_PAIRS_MAIN()

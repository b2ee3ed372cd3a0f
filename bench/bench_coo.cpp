// COO normalisation (fix, direction 1, policy add) against peers, ratios in one run:
//   the shuffled triplets of a 2-D 5-point Laplacian (n = 10^6 unknowns, 4,996,000 entries)
//   vs Eigen's SparseMatrix<double, RowMajor, int>::setFromTriplets, vs the same job by an
//   LSD radix sort of the triplets (8-bit digits) and a merge, and vs std::sort of the same
//   16-byte triplets by (row, column) (a comparison sort: slower than the job needs);
//   rows in order with the columns shuffled vs the shuffled input;
//   input in normal form vs a loop that checks the order;
//   10 % repeated positions vs Eigen; 10^6 entries with indices in 1..10^8 vs std::sort;
//   the 8-byte-index member vs the 4-byte one.
// Subject and baseline alternate in pairs (bench_pairs.hpp); inputs are restored untimed.
#include <benchmark/benchmark.h>

#include <Eigen/SparseCore>
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <tuple>

#include <sys/mman.h>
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

// The same job done by an LSD radix sort of the triplets on (row, column) with 8-bit digits
// (wider digits scatter to more pages than the TLB holds), as many passes as the two indices'
// bits need (5 here), alternating between the arrays and one buffer taken for the call as fix
// takes its own, then one pass that merges repeated positions (policy add); entries outside
// the matrix are dropped first.
// A block of n elements taken for one call, as fix takes its buffers: 2 MiB aligned and
// advised to huge pages.
template <class T>
class Block {
 public:
  explicit Block(std::size_t n) {
    const std::size_t huge = std::size_t{1} << 21, bytes = (n * sizeof(T) + huge - 1) / huge * huge;
    p_ = static_cast<T*>(std::aligned_alloc(huge, bytes));
    madvise(p_, bytes, MADV_HUGEPAGE);
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() { std::free(p_); }
  T& operator[](std::size_t k) const { return p_[k]; }

 private:
  T* p_;
};

class RadixSort {
 public:
  RadixSort(int32_t nr, int32_t nc)
      : nr_(nr), nc_(nc), col_bits_(std::bit_width(static_cast<uint32_t>(nc))),
        passes_((std::bit_width(static_cast<uint32_t>(nr)) + col_bits_ + kBits - 1) / kBits) {}
  void reset(const Input<int32_t>& in) {
    const auto n = static_cast<std::size_t>(in.t.size());
    ia_.resize(n), ja_.resize(n), val_.resize(n);
    for (std::size_t k = 0; k < n; ++k) ia_[k] = in.t[k].i, ja_[k] = in.t[k].j, val_[k] = in.t[k].v;
  }
  void operator()() {
    std::size_t n = ia_.size();
    const Block<Trip> buf(n);
    const auto key = [this](int32_t i, int32_t j) { return uint64_t(i) << col_bits_ | uint64_t(j); };
    const auto digit = [](uint64_t k, int p) { return static_cast<std::size_t>(k >> (p * kBits)) & (kRadix - 1); };
    // Drop what lies outside, then the histograms of every pass in one read.
    std::size_t m = 0;
    for (std::size_t k = 0; k < n; ++k)
      if (ia_[k] >= 1 && ia_[k] <= nr_ && ja_[k] >= 1 && ja_[k] <= nc_) ia_[m] = ia_[k], ja_[m] = ja_[k], val_[m++] = val_[k];
    n = m;
    std::vector<std::array<std::size_t, kRadix>> at(passes_);
    for (auto& h : at) h.fill(0);
    for (std::size_t k = 0; k < n; ++k) {
      const uint64_t x = key(ia_[k], ja_[k]);
      for (int p = 0; p < passes_; ++p) ++at[p][digit(x, p)];
    }
    for (auto& h : at) {
      std::size_t t = 0;
      for (std::size_t& c : h) t += c, c = t - c;
    }
    for (int p = 0; p < passes_; ++p) {
      auto& h = at[p];
      if (p % 2 == 0) {
        for (std::size_t k = 0; k < n; ++k) buf[h[digit(key(ia_[k], ja_[k]), p)]++] = {ia_[k], ja_[k], val_[k]};
      } else {
        for (std::size_t k = 0; k < n; ++k) {
          const std::size_t q = h[digit(key(buf[k].i, buf[k].j), p)]++;
          ia_[q] = buf[k].i, ja_[q] = buf[k].j, val_[q] = buf[k].v;
        }
      }
    }
    if (passes_ % 2 == 1)
      for (std::size_t k = 0; k < n; ++k) ia_[k] = buf[k].i, ja_[k] = buf[k].j, val_[k] = buf[k].v;
    // Repeated positions merged in order.
    std::size_t out = 0;
    for (std::size_t k = 0; k < n; ++k) {
      if (out > 0 && ia_[k] == ia_[out - 1] && ja_[k] == ja_[out - 1]) {
        val_[out - 1] += val_[k];
      } else {
        ia_[out] = ia_[k], ja_[out] = ja_[k], val_[out] = val_[k], ++out;
      }
    }
    benchmark::DoNotOptimize(out);
    benchmark::DoNotOptimize(val_.data());
  }

 private:
  static constexpr int kBits = 8;
  static constexpr std::size_t kRadix = std::size_t{1} << kBits;
  int32_t nr_, nc_;
  int col_bits_, passes_;
  std::vector<int32_t> ia_, ja_;
  std::vector<double> val_;
};

void vs_radix_sort(benchmark::State& state, const Input<int32_t>& in) {
  kvl_d_coo_sparse_mat a;
  RadixSort r(in.nr, in.nc);
  kvl_bench::compare(state, kvl_bench::with_reset([&] { restore(a, in); }, [&] { fix(a); }),
                     kvl_bench::with_reset([&] { r.reset(in); }, [&] { r(); }));
  state.SetLabel("vs an LSD radix sort of the triplets and a merge");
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

void BM_fix_laplacian_vs_radix_sort(benchmark::State& state) {
  static const Input<int32_t> in{kvl_bench::laplacian(grid, true), grid * grid, grid * grid};
  vs_radix_sort(state, in);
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
BENCHMARK(BM_fix_laplacian_vs_radix_sort)->Apply(kvl_bench::paired);
BENCHMARK(BM_fix_laplacian_vs_sort)->Apply(kvl_bench::paired);
BENCHMARK(BM_fix_rows_in_order_vs_shuffled)->Apply(kvl_bench::paired);
BENCHMARK(BM_fix_normal_form_vs_check)->Apply(kvl_bench::paired);
BENCHMARK(BM_fix_repeated_vs_eigen)->Apply(kvl_bench::paired);
BENCHMARK(BM_fix_wide_range_vs_sort)->Apply(kvl_bench::paired);
BENCHMARK(BM_fix_ld_vs_d)->Apply(kvl_bench::paired);

KVL_BENCH_PAIRS_MAIN()

// Neighbourhood expansion against a plain loop, ratio in one run: get_neigh at levels 1 to 3
// from 10^4 rows of a 10^6-row 5-point Laplacian, through a CSR-like format whose csgetptn
// serves the rows, against the same expansion written on the CSR arrays (gather per level,
// sort, unique). Subject and baseline alternate in pairs (bench_pairs.hpp).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/serial/kvl_base_sparse_mat.hpp"
#include "bench/bench_pairs.hpp"

namespace {

// The pattern of a 5-point Laplacian on a g x g grid, by rows (1-based column indices).
struct Csr {
  int32_t nr = 0;
  std::vector<int32_t> irp, ja;
  explicit Csr(int32_t g) : nr(g * g) {
    irp.reserve(std::size_t(nr) + 1);
    irp.push_back(1);
    for (int32_t i = 0; i < g; ++i) {
      for (int32_t j = 0; j < g; ++j) {
        const int32_t r = i * g + j + 1;
        if (i > 0) ja.push_back(r - g);
        if (j > 0) ja.push_back(r - 1);
        ja.push_back(r);
        if (j < g - 1) ja.push_back(r + 1);
        if (i < g - 1) ja.push_back(r + g);
        irp.push_back(int32_t(ja.size()) + 1);
      }
    }
  }
};

// The rows served through the header's pattern interface.
struct CsrPattern : kvl_base_sparse_mat {
  const Csr& a;
  explicit CsrPattern(const Csr& c) : a(c) { m = n = c.nr; }
  int32_t get_nzeros() const override { return int32_t(a.ja.size()); }
  void csgetptn(int32_t imin, int32_t imax, int32_t& nz, kvl::Array1<int32_t>& ia, kvl::Array1<int32_t>& ja,
                int32_t& info, const kvl::pattern_opts<int32_t>&) override {
    const int32_t lo = a.irp[std::size_t(imin - 1)], hi = a.irp[std::size_t(imax)];
    nz = hi - lo;
    info = 0;
    if (ia.size() < nz) kvl_ensure_size(nz, ia, info);
    if (info == 0 && ja.size() < nz) kvl_ensure_size(nz, ja, info);
    if (info != 0) return;
    std::copy_n(a.ja.data() + (lo - 1), nz, ja.data());
    for (int32_t r = imin; r <= imax; ++r)
      std::fill(ia.data() + (a.irp[std::size_t(r - 1)] - lo), ia.data() + (a.irp[std::size_t(r)] - lo), r);
  }
};

// The same expansion on the arrays: each level's new slice made unique, then the whole.
int32_t plain_neigh(const Csr& a, int32_t idx, int32_t lev, std::vector<int32_t>& out) {
  out.assign(a.ja.begin() + (a.irp[std::size_t(idx - 1)] - 1), a.ja.begin() + (a.irp[std::size_t(idx)] - 1));
  std::size_t first = 0, last = out.size();
  for (int32_t l = 2; l <= lev; ++l) {
    for (std::size_t i = first; i < last; ++i) {
      const int32_t c = out[i];
      if (c == idx || c <= 0 || c > a.nr) continue;
      out.insert(out.end(), a.ja.begin() + (a.irp[std::size_t(c - 1)] - 1), a.ja.begin() + (a.irp[std::size_t(c)] - 1));
    }
    std::sort(out.begin() + std::ptrdiff_t(last), out.end());
    out.erase(std::unique(out.begin() + std::ptrdiff_t(last), out.end()), out.end());
    first = last;
    last = out.size();
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return int32_t(out.size());
}

void BM_get_neigh_vs_plain_loop(benchmark::State& state) {
  static const Csr a(1000);
  const auto lev = static_cast<int32_t>(state.range(0));
  CsrPattern p(a);
  kvl::Array1<int32_t> neigh;
  std::vector<int32_t> out;
  int64_t total_subject = 0, total_plain = 0;
  kvl_bench::compare(
      state,
      [&] {
        for (int32_t idx = 1; idx <= a.nr; idx += 100) {
          int32_t n = 0, info = 0;
          p.get_neigh(idx, neigh, n, info, lev);
          total_subject += n;
        }
      },
      [&] {
        for (int32_t idx = 1; idx <= a.nr; idx += 100) total_plain += plain_neigh(a, idx, lev, out);
      });
  benchmark::DoNotOptimize(total_subject);
  benchmark::DoNotOptimize(total_plain);
  state.SetLabel("vs plain CSR loop");
}
BENCHMARK(BM_get_neigh_vs_plain_loop)->DenseRange(1, 3)->Apply(kvl_bench::paired);

}  // namespace

KVL_BENCH_PAIRS_MAIN()

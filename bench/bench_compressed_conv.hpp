// What the CSR and CSC conversion benchmarks share: the Laplacian triplets in a COO, the check
// of a conversion's code, the per-entry counters, and the direct copy of a compressed matrix
// against memcpy of its three arrays (the layout naming its pointers and indices).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_laplacian.hpp"
#include "bench/bench_pairs.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_compressed_layout.hpp"

namespace kvl_bench {

// The triplets as an n x n COO in the build state, of sort status `status`.
template <class I>
void load_coo(kvl::coo_sparse_mat<double, I>& a, const std::vector<Trip>& t, int32_t n, int32_t status) {
  const auto nz = static_cast<int64_t>(t.size());
  a.ia.allocate(nz), a.ja.allocate(nz), a.val.allocate(nz);
  for (int64_t k = 0; k < nz; ++k) a.ia[k] = t[k].i, a.ja[k] = t[k].j, a.val[k] = t[k].v;
  a.m = a.n = n, a.nnz = static_cast<I>(nz);
  a.set_bld();
  a.set_sort_status(status);
}

inline void check(benchmark::State& state, int32_t info) {
  if (info != 0) state.SkipWithError("a conversion failed");
}

// Subject and baseline time per entry of n.
inline void per_entry(benchmark::State& state, const PairStats& s, double n) {
  state.counters["subject_ns_per_entry"] = s.subject_s / n * 1e9;
  state.counters["baseline_ns_per_entry"] = s.baseline_s / n * 1e9;
}

// a's cp_to_fmt into a matrix of its class (whose arrays have their length already) against
// memcpy of the pointers (nlines + 1), the indices and the values; d, 4-byte indices.
template <class L, class M>
void cp_to_fmt_vs_memcpy(benchmark::State& state, const M& a, int32_t nlines, const char* label) {
  const auto n = static_cast<std::size_t>(a.get_nzeros());
  M b;
  int32_t info = 0;
  a.cp_to_fmt(b, info);
  std::vector<int32_t> ptr(static_cast<std::size_t>(nlines) + 1), idx(n);
  std::vector<double> val(n);
  const auto s = compare(
      state,
      [&] {
        a.cp_to_fmt(b, info);
        benchmark::DoNotOptimize(b.val.data());
      },
      [&] {
        std::memcpy(ptr.data(), L::ptr(a).data(), (static_cast<std::size_t>(nlines) + 1) * sizeof(int32_t));
        std::memcpy(idx.data(), L::idx(a).data(), n * sizeof(int32_t));
        std::memcpy(val.data(), a.val.data(), n * sizeof(double));
        benchmark::DoNotOptimize(val.data());
      });
  check(state, info);
  rate_counters(state, s, 2.0 * (12.0 * static_cast<double>(n) + 4.0 * nlines));
  state.SetLabel(label);
}

}  // namespace kvl_bench

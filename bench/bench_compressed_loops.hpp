// Plain loops over compressed storage, the baselines of the CSR and CSC pass benchmarks: over
// lines (CSR's rows, CSC's columns) and over each entry's other index, on the bare arrays
// (1-based pointers and indices), and the pairing of a pass with its loop.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "bench/bench_pairs.hpp"

namespace kvl_bench::loops {

struct arrays {
  const int32_t *ptr, *idx;
  double* val;
  int32_t nlines;
  int64_t nz;
};

// d(l) = the sum of line l's entries (abs: of their moduli).
[[gnu::noinline]] inline void line_sums(const arrays& a, double* d, bool abs) {
  for (int32_t l = 0; l < a.nlines; ++l) {
    double s = 0;
    for (int32_t k = a.ptr[l] - 1; k < a.ptr[l + 1] - 1; ++k) s += abs ? std::fabs(a.val[k]) : a.val[k];
    d[l] = s;
  }
}
// d(0:n) = 0, then every entry added to d(idx - 1) (abs: its modulus).
[[gnu::noinline]] inline void index_sums(const arrays& a, double* d, int64_t n, bool abs) {
  std::fill_n(d, n, 0.0);
  for (int64_t k = 0; k < a.nz; ++k) d[a.idx[k] - 1] += abs ? std::fabs(a.val[k]) : a.val[k];
}
// The largest sum of a line's moduli.
[[gnu::noinline]] inline double line_norm(const arrays& a) {
  double best = 0;
  for (int32_t l = 0; l < a.nlines; ++l) {
    double s = 0;
    for (int32_t k = a.ptr[l] - 1; k < a.ptr[l + 1] - 1; ++k) s += std::fabs(a.val[k]);
    best = std::max(best, s);
  }
  return best;
}
[[gnu::noinline]] inline void scale_lines(const arrays& a, const double* d) {
  for (int32_t l = 0; l < a.nlines; ++l) {
    const double f = d[l];
    for (int32_t k = a.ptr[l] - 1; k < a.ptr[l + 1] - 1; ++k) a.val[k] *= f;
  }
}
[[gnu::noinline]] inline void scale_indices(const arrays& a, const double* d) {
  for (int64_t k = 0; k < a.nz; ++k) a.val[k] *= d[a.idx[k] - 1];
}

// Bytes one pass reads: val and the indices, the pointers where it walks lines, d once (n).
inline double pass_bytes(int64_t nz, int64_t nlines, bool lines, int64_t n) {
  return 12.0 * static_cast<double>(nz) + (lines ? 4.0 * static_cast<double>(nlines) : 0.0) +
         8.0 * static_cast<double>(n);
}

// The pass against its loop, rates from `bytes`; val is the matrix's values (kept live).
template <class Subject, class Loop>
void versus_loop(benchmark::State& state, const double* val, Subject subject, Loop loop, double bytes,
                 const char* label) {
  const auto s = compare(state, subject, loop);
  rate_counters(state, s, bytes);
  benchmark::DoNotOptimize(val);
  state.SetLabel(label);
}

}  // namespace kvl_bench::loops

// The triplets of the 2-D 5-point Laplacian of a g x g grid (4 on the diagonal, -1 to each
// neighbour), row by row with the columns ascending, or shuffled with a fixed seed; and the
// dense operands of the sparse benchmarks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace kvl_bench {

struct Trip {
  int32_t i, j;
  double v;
};

inline std::vector<Trip> laplacian(int32_t g, bool shuffle) {
  std::vector<Trip> t;
  t.reserve(static_cast<std::size_t>(g) * g * 5);
  for (int32_t y = 0; y < g; ++y)
    for (int32_t x = 0; x < g; ++x) {
      const int32_t r = y * g + x + 1;
      if (y > 0) t.push_back({r, r - g, -1.0});
      if (x > 0) t.push_back({r, r - 1, -1.0});
      t.push_back({r, r, 4.0});
      if (x + 1 < g) t.push_back({r, r + 1, -1.0});
      if (y + 1 < g) t.push_back({r, r + g, -1.0});
    }
  if (shuffle) std::shuffle(t.begin(), t.end(), std::mt19937_64(7));
  return t;
}

// n values 1 + s (i mod 97): away from 0, a few distinct ones.
inline std::vector<double> ramp(int64_t n, double s) {
  std::vector<double> v(n);
  for (int64_t i = 0; i < n; ++i) v[i] = 1 + s * static_cast<double>(i % 97);
  return v;
}

// The streaming baseline of a compressed product: the same bytes as one pass over nlines lines
// (val and idx of nz entries, nlines + 1 pointers and nlines values of x read once in order,
// nlines values written once; integer sums, so it vectorises).
inline void compressed_stream(const double* val, const int32_t* idx, int64_t nz, const int32_t* ptr, int64_t nlines,
                              const double* x, uint64_t* out) {
  const auto* v = reinterpret_cast<const uint64_t*>(val);
  const auto* xb = reinterpret_cast<const uint64_t*>(x);
  uint64_t sum = 0;
  for (int64_t k = 0; k < nz; ++k) sum += v[k] + static_cast<uint32_t>(idx[k]);
  for (int64_t i = 0; i <= nlines; ++i) sum += static_cast<uint32_t>(ptr[i]);
  for (int64_t i = 0; i < nlines; ++i) out[i] = xb[i] + sum;
}

}  // namespace kvl_bench

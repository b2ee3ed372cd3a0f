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

}  // namespace kvl_bench

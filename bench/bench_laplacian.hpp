// The 2-D 5-point Laplacian of a g x g grid (n = g^2 rows), visited by rows with columns
// ascending: put(i, j, value) for each entry, 1-based.
#pragma once

#include <cstdint>

namespace kvl_bench {

template <class Put>
void laplacian_5pt(int32_t g, Put&& put) {
  for (int32_t y = 0; y < g; ++y)
    for (int32_t x = 0; x < g; ++x) {
      const int32_t r = y * g + x + 1;
      if (y > 0) put(r, r - g, -1.0);
      if (x > 0) put(r, r - 1, -1.0);
      put(r, r, 4.0);
      if (x + 1 < g) put(r, r + 1, -1.0);
      if (y + 1 < g) put(r, r + g, -1.0);
    }
}

}  // namespace kvl_bench

// The baseline of the compressed formats' update-state insertion: the library's search per
// triplet, written plainly, on compressed arrays over lines and indices (CSR: lines = rows,
// CSC: lines = columns).
#pragma once

#include <cstdint>

namespace kvl_bench {

// For each triplet k, index idx_of[k] searched in line line_of[k]'s stretch of idx (linear up
// to 5 entries, bisection above) and val(p) += tv[k] where found. Returns the triplets missed.
template <class I>
[[gnu::noinline]] int64_t plain_line_update(const I* ptr, const I* idx, double* val, I nlines, int64_t n,
                                            const I* line_of, const I* idx_of, const double* tv) {
  int64_t missed = 0;
  for (int64_t k = 0; k < n; ++k) {
    const I l = line_of[k], x = idx_of[k];
    if (l < 1 || l > nlines) {
      ++missed;
      continue;
    }
    const I* s = idx + ptr[l - 1] - 1;
    const I len = ptr[l] - ptr[l - 1];
    I pos = -1;
    if (len <= 5) {
      for (I q = 0; q < len; ++q)
        if (s[q] == x) {
          pos = q;
          break;
        }
    } else {
      I lo = 0, hi = len - 1;
      while (lo <= hi) {
        const I mid = lo + (hi - lo) / 2;
        if (s[mid] == x) {
          pos = mid;
          break;
        }
        if (x < s[mid])
          hi = mid - 1;
        else
          lo = mid + 1;
      }
    }
    if (pos < 0) {
      ++missed;
      continue;
    }
    val[s - idx + pos] += tv[k];
  }
  return missed;
}

}  // namespace kvl_bench

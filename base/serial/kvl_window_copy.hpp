// The copy loop of the extraction passes (COO and compressed storage): indices copied while
// they are tested against a window, in one pass without branches. Internal to those passes.
#pragma once

#include <cstdint>

namespace kvl::window_copy {

// o(0..n-1) = s(0..n-1) - shift while s is tested against lo..hi; true when all of s lies
// inside. Unrolled, so that loads of a long stretch are in flight together.
template <class I>
inline bool copy_within(I* __restrict o, const I* __restrict s, int64_t n, I lo, I hi, I shift) {
  int out = 0;
#pragma GCC unroll 4
  for (int64_t t = 0; t < n; ++t) {
    const I x = s[t];
    out |= (x < lo) | (x > hi);
    o[t] = x - shift;
  }
  return out == 0;
}

}  // namespace kvl::window_copy

// Index arrays copied between the two index widths, on plain arrays: widening keeps each value
// with its sign; narrowing keeps the low 32 bits of each and tells whether all of them fitted.
// Both loops run for the widest instruction set in use.
#pragma once

#include <cstdint>

#include "korvel/base/serial/kvl_kernel_util.hpp"

namespace kvl {

inline void widen_indices(const int32_t* s, int64_t n, int64_t* d) {
  dispatched<kernel_isa::avx512>([=] {
    for (int64_t k = 0; k < n; ++k) d[k] = s[k];
  });
}

// False when a value lies outside the 4-byte range (d then holds the low 32 bits of each).
inline bool narrow_indices(const int64_t* s, int64_t n, int32_t* d) {
  uint64_t out = 0;
  uint64_t* o = &out;
  dispatched<kernel_isa::avx512>([=] {
    uint64_t acc = 0;
    for (int64_t k = 0; k < n; ++k) {
      d[k] = static_cast<int32_t>(s[k]);
      acc |= (static_cast<uint64_t>(s[k]) + uint64_t{0x80000000}) >> 32;
    }
    *o = acc;
  });
  return out == 0;
}

}  // namespace kvl

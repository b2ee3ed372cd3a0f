// Exclusive prefix sum in place: x(i) becomes shift + x(1) + ... + x(i-1), summed strictly
// left to right. info is always 0; n <= 0 leaves x untouched.
#pragma once

#include <complex>
#include <cstdint>

#include "korvel/base/modules/infra/kvl_views.hpp"

namespace kvl {

template <class T>
void exscanv(int32_t n, StridedView<T> x, int32_t& info, T shift);

#define KVL_EXSCAN_EXTERN(T) extern template void exscanv<T>(int32_t, StridedView<T>, int32_t&, T);
KVL_EXSCAN_EXTERN(int32_t)
KVL_EXSCAN_EXTERN(int64_t)
KVL_EXSCAN_EXTERN(float)
KVL_EXSCAN_EXTERN(double)
KVL_EXSCAN_EXTERN(std::complex<float>)
KVL_EXSCAN_EXTERN(std::complex<double>)
#undef KVL_EXSCAN_EXTERN

}  // namespace kvl

// The per-letter names; an absent shift is zero.
#define KVI_EXSCAN_NAME(L, T)                                                               \
  inline void kvi_##L##_exscanv(int32_t n, kvl::StridedView<T> x, int32_t& info, T shift = T{}) { \
    kvl::exscanv<T>(n, x, info, shift);                                                     \
  }
KVI_EXSCAN_NAME(m, int32_t)
KVI_EXSCAN_NAME(e, int64_t)
KVI_EXSCAN_NAME(s, float)
KVI_EXSCAN_NAME(d, double)
KVI_EXSCAN_NAME(c, std::complex<float>)
KVI_EXSCAN_NAME(z, std::complex<double>)
#undef KVI_EXSCAN_NAME

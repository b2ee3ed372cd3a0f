// Scatter kernels: entry i of x goes to the 1-based position idx(i) of y, overwriting it or
// combined as beta*old + x(i). Repeated positions are applied in list order. They check
// nothing; callers guarantee the counts, the index range and the sizes.
#pragma once

#include <complex>
#include <cstdint>

#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/serial/kvl_gth.hpp"

namespace kvl {

// y(idx(i)) = beta*y(idx(i)) + x(i), i = 1..n in order.
template <class T>
void sctv(int32_t n, const index_view& idx, const StridedView<const T>& x, T beta, const StridedView<T>& y);
// Packed x: y(idx(i),j) = beta*y(idx(i),j) + x((j-1)*n+i), j = 1..k.
template <class T>
void sctmv(int32_t n, int32_t k, const index_view& idx, const StridedView<const T>& x, T beta, const MatView<T>& y);
// y(idx(i),j) = beta*y(idx(i),j) + x(i,j), i = 1..n, j = 1..k.
template <class T>
void sctmm(int32_t n, int32_t k, const index_view& idx, const MatView<const T>& x, T beta, const MatView<T>& y);

#define KVL_SCT_EXTERN(T)                                                                                          \
  extern template void sctv<T>(int32_t, const index_view&, const StridedView<const T>&, T, const StridedView<T>&); \
  extern template void sctmv<T>(int32_t, int32_t, const index_view&, const StridedView<const T>&, T,               \
                                const MatView<T>&);                                                                \
  extern template void sctmm<T>(int32_t, int32_t, const index_view&, const MatView<const T>&, T, const MatView<T>&);
KVL_SCT_EXTERN(int32_t)
KVL_SCT_EXTERN(int64_t)
KVL_SCT_EXTERN(float)
KVL_SCT_EXTERN(double)
KVL_SCT_EXTERN(std::complex<float>)
KVL_SCT_EXTERN(std::complex<double>)
#undef KVL_SCT_EXTERN

}  // namespace kvl

// The per-letter names.
#define KVI_SCT_NAMES(L, T)                              \
  inline constexpr auto& kvi_##L##sctv = kvl::sctv<T>;   \
  inline constexpr auto& kvi_##L##sctmv = kvl::sctmv<T>; \
  inline constexpr auto& kvi_##L##sctmm = kvl::sctmm<T>;
KVI_SCT_NAMES(m, int32_t)
KVI_SCT_NAMES(e, int64_t)
KVI_SCT_NAMES(s, float)
KVI_SCT_NAMES(d, double)
KVI_SCT_NAMES(c, std::complex<float>)
KVI_SCT_NAMES(z, std::complex<double>)
#undef KVI_SCT_NAMES

// Gather kernels: entries of x at the 1-based positions of idx, in list order, copied into y
// or combined with it as alpha*gathered + beta*old. They check nothing; callers guarantee
// the counts, the index range and the sizes. The one-dimensional kernels enter as the checked
// kernels do (kvl_kernel_front.hpp): inline, their body out of line on plain values.
#pragma once

#include <complex>
#include <cstdint>

#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/serial/kvl_kernel_front.hpp"

namespace kvl {

using index_view = StridedView<const int32_t>;

// The one-dimensional bodies (n > 0), out of line, on plain pointers and strides.
namespace gth_body {
template <class T>
void gthv(int64_t n, const int32_t* idx, T alpha, const T* x, T beta, T* y);
template <class T>
void gthzv(int64_t n, const int32_t* idx, const T* x, T* y);
template <class T>
void gthv_strided(int64_t n, const int32_t* idx, int64_t incidx, T alpha, const T* x, int64_t incx, T beta, T* y,
                  int64_t incy);
template <class T>
void gthzv_strided(int64_t n, const int32_t* idx, int64_t incidx, const T* x, int64_t incx, T* y, int64_t incy);

}  // namespace gth_body

// y(i) = alpha*x(idx(i)) + beta*y(i), i = 1..n.
template <class T>
inline void gthv(int32_t n, const index_view& idx, T alpha, const StridedView<const T>& x, T beta,
                 const StridedView<T>& y) {
  if (n <= 0) return;
  if (front::unit_strides(idx, x, y)) [[likely]] {
    gth_body::gthv<T>(n, idx.ptr, alpha, x.ptr, beta, y.ptr);
  } else {
    gth_body::gthv_strided<T>(n, idx.ptr, idx.stride, alpha, x.ptr, x.stride, beta, y.ptr, y.stride);
  }
}
// y(i) = x(idx(i)), i = 1..n.
template <class T>
inline void gthzv(int32_t n, const index_view& idx, const StridedView<const T>& x, const StridedView<T>& y) {
  if (n <= 0) return;
  if (front::unit_strides(idx, x, y)) [[likely]] {
    gth_body::gthzv<T>(n, idx.ptr, x.ptr, y.ptr);
  } else {
    gth_body::gthzv_strided<T>(n, idx.ptr, idx.stride, x.ptr, x.stride, y.ptr, y.stride);
  }
}
// Packed y: y((j-1)*n+i) = alpha*x(idx(i),j) + beta*y((j-1)*n+i), j = 1..k.
template <class T>
void gthmv(int32_t n, int32_t k, const index_view& idx, T alpha, const MatView<const T>& x, T beta,
           const StridedView<T>& y);
// Packed y: y((j-1)*n+i) = x(idx(i),j).
template <class T>
void gthzmv(int32_t n, int32_t k, const index_view& idx, const MatView<const T>& x, const StridedView<T>& y);
// y(i,j) = x(idx(i),j), i = 1..n, j = 1..k; the rest of y keeps its contents.
template <class T>
void gthzmm(int32_t n, int32_t k, const index_view& idx, const MatView<const T>& x, const MatView<T>& y);

#define KVL_GTH_EXTERN(T)                                                                                              \
  extern template void gthmv<T>(int32_t, int32_t, const index_view&, T, const MatView<const T>&, T,                    \
                                const StridedView<T>&);                                                                \
  extern template void gthzmv<T>(int32_t, int32_t, const index_view&, const MatView<const T>&, const StridedView<T>&); \
  extern template void gthzmm<T>(int32_t, int32_t, const index_view&, const MatView<const T>&, const MatView<T>&);
KVL_GTH_EXTERN(int32_t)
KVL_GTH_EXTERN(int64_t)
KVL_GTH_EXTERN(float)
KVL_GTH_EXTERN(double)
KVL_GTH_EXTERN(std::complex<float>)
KVL_GTH_EXTERN(std::complex<double>)
#undef KVL_GTH_EXTERN

}  // namespace kvl

// The per-letter names.
#define KVI_GTH_NAMES(L, T)                                \
  inline constexpr auto& kvi_##L##gthv = kvl::gthv<T>;     \
  inline constexpr auto& kvi_##L##gthzv = kvl::gthzv<T>;   \
  inline constexpr auto& kvi_##L##gthmv = kvl::gthmv<T>;   \
  inline constexpr auto& kvi_##L##gthzmv = kvl::gthzmv<T>; \
  inline constexpr auto& kvi_##L##gthzmm = kvl::gthzmm<T>;
KVI_GTH_NAMES(m, int32_t)
KVI_GTH_NAMES(e, int64_t)
KVI_GTH_NAMES(s, float)
KVI_GTH_NAMES(d, double)
KVI_GTH_NAMES(c, std::complex<float>)
KVI_GTH_NAMES(z, std::complex<double>)
#undef KVI_GTH_NAMES

// Fused vector updates in one pass over the entries:
//   upd_xyz: y = alpha*x + beta*y, then z = gamma*y + delta*z with the new y;
//   xyzw:    y = a*x + b*y, z = c*y + d*z, w = e*z + f*w, each with the value just stored.
// A negative m (code 10) or an array shorter than max(1, m) (code 50) is reported at once on
// the error unit and returned in info; nothing is changed then. The checks run inline
// (kvl_kernel_front.hpp).
#pragma once

#include <complex>
#include <cstdint>

#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/serial/kvl_kernel_front.hpp"

namespace kvl {

// The bodies (arguments checked) and refusals (the record pushed and printed at once; they
// return the code), out of line.
namespace upd_body {
template <class T>
void upd_xyz(int64_t m, T alpha, T beta, T gamma, T delta, const T* x, T* y, T* z);
template <class T>
void upd_xyz_strided(int64_t m, T alpha, T beta, T gamma, T delta, const T* x, int64_t incx, T* y, int64_t incy,
                     T* z, int64_t incz);
template <class T>
void xyzw(int64_t m, T a, T b, T c, T d, T e, T f, const T* x, T* y, T* z, T* w);
template <class T>
void xyzw_strided(int64_t m, T a, T b, T c, T d, T e, T f, const T* x, int64_t incx, T* y, int64_t incy, T* z,
                  int64_t incz, T* w, int64_t incw);
template <class T>
[[gnu::cold]] int32_t refuse_upd_xyz(int32_t m, int64_t nx, int64_t ny, int64_t nz);
template <class T>
[[gnu::cold]] int32_t refuse_xyzw(int32_t m, int64_t nx, int64_t ny, int64_t nz, int64_t nw);
}  // namespace upd_body

template <class T>
inline void upd_xyz(int32_t m, T alpha, T beta, T gamma, T delta, const StridedView<const T>& x,
                    const StridedView<T>& y, const StridedView<T>& z, int32_t& info) {
  if (m >= 0 && front::hold(m > 0 ? m : 1, x.n, y.n, z.n)) [[likely]] {
    info = 0;
    if (front::unit_strides(x, y, z)) [[likely]] {
      upd_body::upd_xyz<T>(m, alpha, beta, gamma, delta, x.ptr, y.ptr, z.ptr);
    } else {
      upd_body::upd_xyz_strided<T>(m, alpha, beta, gamma, delta, x.ptr, x.stride, y.ptr, y.stride, z.ptr, z.stride);
    }
  } else {
    info = upd_body::refuse_upd_xyz<T>(m, x.n, y.n, z.n);
  }
}
template <class T>
inline void xyzw(int32_t m, T a, T b, T c, T d, T e, T f, const StridedView<const T>& x, const StridedView<T>& y,
                 const StridedView<T>& z, const StridedView<T>& w, int32_t& info) {
  if (m >= 0 && front::hold(m > 0 ? m : 1, x.n, y.n, z.n, w.n)) [[likely]] {
    info = 0;
    if (front::unit_strides(x, y, z, w)) [[likely]] {
      upd_body::xyzw<T>(m, a, b, c, d, e, f, x.ptr, y.ptr, z.ptr, w.ptr);
    } else {
      upd_body::xyzw_strided<T>(m, a, b, c, d, e, f, x.ptr, x.stride, y.ptr, y.stride, z.ptr, z.stride, w.ptr,
                                w.stride);
    }
  } else {
    info = upd_body::refuse_xyzw<T>(m, x.n, y.n, z.n, w.n);
  }
}

}  // namespace kvl

// The per-letter names.
#define KVI_UPD_NAMES(L, T)                                   \
  inline constexpr auto& kvi_##L##_upd_xyz = kvl::upd_xyz<T>; \
  inline constexpr auto& kvi_##L##xyzw = kvl::xyzw<T>;
KVI_UPD_NAMES(m, int32_t)
KVI_UPD_NAMES(e, int64_t)
KVI_UPD_NAMES(s, float)
KVI_UPD_NAMES(d, double)
KVI_UPD_NAMES(c, std::complex<float>)
KVI_UPD_NAMES(z, std::complex<double>)
#undef KVI_UPD_NAMES

// Fused vector updates in one pass over the entries:
//   upd_xyz: y = alpha*x + beta*y, then z = gamma*y + delta*z with the new y;
//   xyzw:    y = a*x + b*y, z = c*y + d*z, w = e*z + f*w, each with the value just stored.
// A negative m (code 10) or an array shorter than max(1, m) (code 50) is reported at once on
// the error unit and returned in info; nothing is changed then.
#pragma once

#include <complex>
#include <cstdint>

#include "korvel/base/modules/infra/kvl_views.hpp"

namespace kvl {

template <class T>
void upd_xyz(int32_t m, T alpha, T beta, T gamma, T delta, const StridedView<const T>& x, const StridedView<T>& y,
             const StridedView<T>& z, int32_t& info);
template <class T>
void xyzw(int32_t m, T a, T b, T c, T d, T e, T f, const StridedView<const T>& x, const StridedView<T>& y,
          const StridedView<T>& z, const StridedView<T>& w, int32_t& info);

#define KVL_UPD_EXTERN(T)                                                                                     \
  extern template void upd_xyz<T>(int32_t, T, T, T, T, const StridedView<const T>&, const StridedView<T>&,    \
                                  const StridedView<T>&, int32_t&);                                           \
  extern template void xyzw<T>(int32_t, T, T, T, T, T, T, const StridedView<const T>&, const StridedView<T>&, \
                               const StridedView<T>&, const StridedView<T>&, int32_t&);
KVL_UPD_EXTERN(int32_t)
KVL_UPD_EXTERN(int64_t)
KVL_UPD_EXTERN(float)
KVL_UPD_EXTERN(double)
KVL_UPD_EXTERN(std::complex<float>)
KVL_UPD_EXTERN(std::complex<double>)
#undef KVL_UPD_EXTERN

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

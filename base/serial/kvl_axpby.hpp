// alpha*x + beta*y on plain arrays, for the element types m, e, s, d, c, z.
//
// Block kernels (?axpby, ?axpbyv2): column-major blocks given by their first element and a
// leading dimension; they check the scalars only and print a failure at once.
// Checked front ends (kvi_?axpby, kvi_?axpbyv, kvi_?axpbyv2): views that carry their own
// sizes; they check the sizes and record a failure under "kvl_geaxpby" through the error idiom.
//
// alpha and beta are each classed zero, one, minus one or other once per call; an operand
// whose coefficient is zero is never read.
#pragma once

#include <complex>
#include <cstdint>

#include "korvel/base/modules/infra/kvl_views.hpp"

namespace kvl {

// y(1:m,1:n) = alpha*x + beta*y.
template <class T>
void axpby_block(int32_t m, int32_t n, const T& alpha, const T* x, int32_t lldx, const T& beta, T* y, int32_t lldy,
                 int32_t& info);
// z(1:m,1:n) = alpha*x + beta*y; x and y are not written.
template <class T>
void axpby_block2(int32_t m, int32_t n, const T& alpha, const T* x, int32_t lldx, const T& beta, const T* y,
                  int32_t lldy, T* z, int32_t lldz, int32_t& info);

// Checked block form: the row counts of x and y are checked against m; memory is addressed
// through each view's leading dimension.
template <class T>
void axpby_checked(int32_t m, int32_t n, const T& alpha, const MatView<const T>& x, const T& beta, const MatView<T>& y,
                   int32_t& info);
// y(1:m) = alpha*x(1:m) + beta*y(1:m).
template <class T>
void axpbyv_checked(int32_t m, const T& alpha, const StridedView<const T>& x, const T& beta, const StridedView<T>& y,
                    int32_t& info);
// z(1:m) = alpha*x(1:m) + beta*y(1:m); z is not read.
template <class T>
void axpbyv2_checked(int32_t m, const T& alpha, const StridedView<const T>& x, const T& beta,
                     const StridedView<const T>& y, const StridedView<T>& z, int32_t& info);

}  // namespace kvl

// The per-letter names. The templates are instantiated for these six types only.
#define KVL_AXPBY_NAMES(L, T)                                      \
  inline constexpr auto& L##axpby = kvl::axpby_block<T>;           \
  inline constexpr auto& L##axpbyv2 = kvl::axpby_block2<T>;        \
  inline constexpr auto& kvi_##L##axpby = kvl::axpby_checked<T>;   \
  inline constexpr auto& kvi_##L##axpbyv = kvl::axpbyv_checked<T>; \
  inline constexpr auto& kvi_##L##axpbyv2 = kvl::axpbyv2_checked<T>;
KVL_AXPBY_NAMES(m, int32_t)
KVL_AXPBY_NAMES(e, int64_t)
KVL_AXPBY_NAMES(s, float)
KVL_AXPBY_NAMES(d, double)
KVL_AXPBY_NAMES(c, std::complex<float>)
KVL_AXPBY_NAMES(z, std::complex<double>)
#undef KVL_AXPBY_NAMES

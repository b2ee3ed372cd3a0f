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

#include "base/modules/infra/kvl_views.hpp"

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
void axpby_checked(int32_t m, int32_t n, const T& alpha, MatView<const T> x, const T& beta, MatView<T> y,
                   int32_t& info);
// y(1:m) = alpha*x(1:m) + beta*y(1:m).
template <class T>
void axpbyv_checked(int32_t m, const T& alpha, StridedView<const T> x, const T& beta, StridedView<T> y,
                    int32_t& info);
// z(1:m) = alpha*x(1:m) + beta*y(1:m); z is not read.
template <class T>
void axpbyv2_checked(int32_t m, const T& alpha, StridedView<const T> x, const T& beta, StridedView<const T> y,
                     StridedView<T> z, int32_t& info);

}  // namespace kvl

// The per-letter names. The templates are instantiated for these six types only.
inline constexpr auto& maxpby = kvl::axpby_block<int32_t>;
inline constexpr auto& eaxpby = kvl::axpby_block<int64_t>;
inline constexpr auto& saxpby = kvl::axpby_block<float>;
inline constexpr auto& daxpby = kvl::axpby_block<double>;
inline constexpr auto& caxpby = kvl::axpby_block<std::complex<float>>;
inline constexpr auto& zaxpby = kvl::axpby_block<std::complex<double>>;

inline constexpr auto& maxpbyv2 = kvl::axpby_block2<int32_t>;
inline constexpr auto& eaxpbyv2 = kvl::axpby_block2<int64_t>;
inline constexpr auto& saxpbyv2 = kvl::axpby_block2<float>;
inline constexpr auto& daxpbyv2 = kvl::axpby_block2<double>;
inline constexpr auto& caxpbyv2 = kvl::axpby_block2<std::complex<float>>;
inline constexpr auto& zaxpbyv2 = kvl::axpby_block2<std::complex<double>>;

inline constexpr auto& kvi_maxpby = kvl::axpby_checked<int32_t>;
inline constexpr auto& kvi_eaxpby = kvl::axpby_checked<int64_t>;
inline constexpr auto& kvi_saxpby = kvl::axpby_checked<float>;
inline constexpr auto& kvi_daxpby = kvl::axpby_checked<double>;
inline constexpr auto& kvi_caxpby = kvl::axpby_checked<std::complex<float>>;
inline constexpr auto& kvi_zaxpby = kvl::axpby_checked<std::complex<double>>;

inline constexpr auto& kvi_maxpbyv = kvl::axpbyv_checked<int32_t>;
inline constexpr auto& kvi_eaxpbyv = kvl::axpbyv_checked<int64_t>;
inline constexpr auto& kvi_saxpbyv = kvl::axpbyv_checked<float>;
inline constexpr auto& kvi_daxpbyv = kvl::axpbyv_checked<double>;
inline constexpr auto& kvi_caxpbyv = kvl::axpbyv_checked<std::complex<float>>;
inline constexpr auto& kvi_zaxpbyv = kvl::axpbyv_checked<std::complex<double>>;

inline constexpr auto& kvi_maxpbyv2 = kvl::axpbyv2_checked<int32_t>;
inline constexpr auto& kvi_eaxpbyv2 = kvl::axpbyv2_checked<int64_t>;
inline constexpr auto& kvi_saxpbyv2 = kvl::axpbyv2_checked<float>;
inline constexpr auto& kvi_daxpbyv2 = kvl::axpbyv2_checked<double>;
inline constexpr auto& kvi_caxpbyv2 = kvl::axpbyv2_checked<std::complex<float>>;
inline constexpr auto& kvi_zaxpbyv2 = kvl::axpbyv2_checked<std::complex<double>>;

// alpha*x + beta*y on plain arrays, for the element types m, e, s, d, c, z.
//
// Block kernels (?axpby, ?axpbyv2): column-major blocks given by their first element and a
// leading dimension; they check the scalars only and print a failure at once.
// Checked front ends (kvi_?axpby, kvi_?axpbyv, kvi_?axpbyv2): views that carry their own
// sizes; they check the sizes inline (kvl_kernel_front.hpp) and record a failure under
// "kvl_geaxpby" through the error idiom.
//
// alpha and beta are each classed zero, one, minus one or other once per call; an operand
// whose coefficient is zero is never read.
#pragma once

#include <complex>
#include <cstdint>

#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/serial/kvl_kernel_front.hpp"

namespace kvl {

// y(1:m,1:n) = alpha*x + beta*y.
template <class T>
void axpby_block(int32_t m, int32_t n, const T& alpha, const T* x, int32_t lldx, const T& beta, T* y, int32_t lldy,
                 int32_t& info);
// z(1:m,1:n) = alpha*x + beta*y; x and y are not written.
template <class T>
void axpby_block2(int32_t m, int32_t n, const T& alpha, const T* x, int32_t lldx, const T& beta, const T* y,
                  int32_t lldy, T* z, int32_t lldz, int32_t& info);

// The checked fronts' bodies (arguments checked, all sizes at least m) and refusals (the
// record under "kvl_geaxpby", then the handler; they return the code), out of line.
namespace axpby_body {
// Columns apart (a leading dimension above m).
template <class T>
void block(int64_t m, int64_t n, T alpha, const T* x, int64_t ldx, T beta, T* y, int64_t ldy);
template <class T>
void vec(int64_t m, T alpha, const T* x, T beta, T* y);
template <class T>
void vec2(int64_t m, T alpha, const T* x, T beta, const T* y, T* z);
template <class T>
void vec_strided(int64_t m, T alpha, const T* x, int64_t incx, T beta, T* y, int64_t incy);
template <class T>
void vec2_strided(int64_t m, T alpha, const T* x, int64_t incx, T beta, const T* y, int64_t incy, T* z,
                  int64_t incz);
[[gnu::cold]] int32_t refuse_block(int32_t m, int32_t n, int64_t xrows, int64_t yrows);
[[gnu::cold]] int32_t refuse_vec(int32_t m, int64_t nx, int64_t ny);
[[gnu::cold]] int32_t refuse_vec2(int32_t m, int64_t nx, int64_t ny, int64_t nz);
}  // namespace axpby_body

// Checked block form: the row counts of x and y are checked against m; memory is addressed
// through each view's leading dimension. With m and n checked and both row counts at least
// m, the block kernel's own checks always pass, so the block is run directly.
template <class T>
inline void axpby_checked(int32_t m, int32_t n, const T& alpha, const MatView<const T>& x, const T& beta,
                          const MatView<T>& y, int32_t& info) {
  if (front::nothing_pending() && m >= 0 && n >= 0 && front::hold(m, x.rows, y.rows)) [[likely]] {
    info = 0;
    if (m == 0 || n == 0) return;
    // Columns that follow each other without a gap are one vector of m*n entries.
    if (n == 1 || (x.ld == m && y.ld == m)) {
      axpby_body::vec<T>(int64_t{m} * n, alpha, x.ptr, beta, y.ptr);
    } else {
      axpby_body::block<T>(m, n, alpha, x.ptr, x.ld, beta, y.ptr, y.ld);
    }
  } else {
    info = axpby_body::refuse_block(m, n, x.rows, y.rows);
  }
}
// y(1:m) = alpha*x(1:m) + beta*y(1:m).
template <class T>
inline void axpbyv_checked(int32_t m, const T& alpha, const StridedView<const T>& x, const T& beta,
                           const StridedView<T>& y, int32_t& info) {
  if (front::nothing_pending() && m >= 0 && front::hold(m, x.n, y.n)) [[likely]] {
    info = 0;
    if (front::unit_strides(x, y)) [[likely]] {
      axpby_body::vec<T>(m, alpha, x.ptr, beta, y.ptr);
    } else {
      axpby_body::vec_strided<T>(m, alpha, x.ptr, x.stride, beta, y.ptr, y.stride);
    }
  } else {
    info = axpby_body::refuse_vec(m, x.n, y.n);
  }
}
// z(1:m) = alpha*x(1:m) + beta*y(1:m); z is not read.
template <class T>
inline void axpbyv2_checked(int32_t m, const T& alpha, const StridedView<const T>& x, const T& beta,
                            const StridedView<const T>& y, const StridedView<T>& z, int32_t& info) {
  if (front::nothing_pending() && m >= 0 && front::hold(m, x.n, y.n, z.n)) [[likely]] {
    info = 0;
    if (front::unit_strides(x, y, z)) [[likely]] {
      axpby_body::vec2<T>(m, alpha, x.ptr, beta, y.ptr, z.ptr);
    } else {
      axpby_body::vec2_strided<T>(m, alpha, x.ptr, x.stride, beta, y.ptr, y.stride, z.ptr, z.stride);
    }
  } else {
    info = axpby_body::refuse_vec2(m, x.n, y.n, z.n);
  }
}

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

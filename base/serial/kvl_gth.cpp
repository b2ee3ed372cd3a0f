// Gather kernels for the six element types.
#include "korvel/base/serial/kvl_gth.hpp"

#include "korvel/base/serial/kvl_kernel_util.hpp"

namespace kvl {
namespace {

// One column of a gather with the coefficient classes fixed (counts and coefficients by value,
// so that stores through y cannot make them reload). beta = 0 never reads y; alpha = 0
// never reads idx or x; beta = 1 with alpha = 0 touches nothing.
template <coef CA, coef CB, class T, class I, class X, class Y>
void gth_case(int64_t n, I idx, T alpha, X x, T beta, Y y) {
  if constexpr (CB == coef::zero) {
    if constexpr (CA == coef::zero) {
      for (int64_t i = 0; i < n; ++i) y[i] = T{};
    } else {
      for (int64_t i = 0; i < n; ++i) y[i] = times<CA>(alpha, x[int64_t{idx[i]} - 1]);
    }
  } else if constexpr (CA == coef::zero) {
    if constexpr (CB != coef::one)
      for (int64_t i = 0; i < n; ++i) y[i] = times<CB>(beta, y[i]);
  } else {
    for (int64_t i = 0; i < n; ++i) y[i] = plus_times<CA>(times<CB>(beta, y[i]), alpha, x[int64_t{idx[i]} - 1]);
  }
}

template <coef CA, coef CB, class T>
void gth_column(int64_t n, index_view idx, const T& alpha, StridedView<const T> x, const T& beta, StridedView<T> y) {
  with_dispatched_access([&](auto iv, auto xv, auto yv) { gth_case<CA, CB>(n, iv, alpha, xv, beta, yv); }, idx, x, y);
}

template <class T>
StridedView<const T> column(const MatView<const T>& x, int64_t j) {
  return {x.col(j), x.rows, 1};
}

}  // namespace

template <class T>
void gthv(int32_t n, const index_view& idx, T alpha, const StridedView<const T>& x, T beta, const StridedView<T>& y) {
  if (n <= 0) return;
  select_case([&]<coef CA, coef CB>() { gth_column<CA, CB>(n, idx, alpha, x, beta, y); }, classify(alpha),
              classify(beta));
}

template <class T>
void gthzv(int32_t n, const index_view& idx, const StridedView<const T>& x, const StridedView<T>& y) {
  if (n <= 0) return;
  gth_column<coef::one, coef::zero>(n, idx, T(1), x, T{}, y);
}

template <class T>
void gthmv(int32_t n, int32_t k, const index_view& idx, T alpha, const MatView<const T>& x, T beta,
           const StridedView<T>& y) {
  if (n <= 0 || k <= 0) return;
  select_case(
      [&]<coef CA, coef CB>() {
        for (int64_t j = 0; j < k; ++j) gth_column<CA, CB>(n, idx, alpha, column(x, j), beta, y.sub(j * n, n));
      },
      classify(alpha), classify(beta));
}

template <class T>
void gthzmv(int32_t n, int32_t k, const index_view& idx, const MatView<const T>& x, const StridedView<T>& y) {
  if (n <= 0 || k <= 0) return;
  for (int64_t j = 0; j < k; ++j) gth_column<coef::one, coef::zero>(n, idx, T(1), column(x, j), T{}, y.sub(j * n, n));
}

template <class T>
void gthzmm(int32_t n, int32_t k, const index_view& idx, const MatView<const T>& x, const MatView<T>& y) {
  if (n <= 0 || k <= 0) return;
  for (int64_t j = 0; j < k; ++j)
    gth_column<coef::one, coef::zero>(n, idx, T(1), column(x, j), T{}, StridedView<T>(y.col(j), n, 1));
}

#define KVL_GTH_INSTANTIATE(T)                                                                                       \
  template void gthv<T>(int32_t, const index_view&, T, const StridedView<const T>&, T, const StridedView<T>&);       \
  template void gthzv<T>(int32_t, const index_view&, const StridedView<const T>&, const StridedView<T>&);            \
  template void gthmv<T>(int32_t, int32_t, const index_view&, T, const MatView<const T>&, T, const StridedView<T>&); \
  template void gthzmv<T>(int32_t, int32_t, const index_view&, const MatView<const T>&, const StridedView<T>&);      \
  template void gthzmm<T>(int32_t, int32_t, const index_view&, const MatView<const T>&, const MatView<T>&);
KVL_GTH_INSTANTIATE(int32_t)
KVL_GTH_INSTANTIATE(int64_t)
KVL_GTH_INSTANTIATE(float)
KVL_GTH_INSTANTIATE(double)
KVL_GTH_INSTANTIATE(std::complex<float>)
KVL_GTH_INSTANTIATE(std::complex<double>)
#undef KVL_GTH_INSTANTIATE

}  // namespace kvl

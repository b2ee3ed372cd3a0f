// BLAS level 1 dot product and 2-norm through CBLAS, one call site per routine, and the
// length clip of the reductions. Shared by the base vector and multivector value sources and
// the distributed dot product only.
#pragma once

#include <algorithm>
#include <cblas.h>
#include <complex>
#include <cstdint>
#include <type_traits>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"

namespace kvl::blas1 {

// sum of conj(x(i))*y(i), i = 1..n (x(i)*y(i) for reals).
template <class T>
inline T blas_dot(int64_t n, const T* x, int64_t incx, const T* y, int64_t incy) {
  const auto bn = static_cast<blasint>(n), bx = static_cast<blasint>(incx), by = static_cast<blasint>(incy);
  if constexpr (std::is_same_v<T, float>) {
    return cblas_sdot(bn, x, bx, y, by);
  } else if constexpr (std::is_same_v<T, double>) {
    return cblas_ddot(bn, x, bx, y, by);
  } else if constexpr (std::is_same_v<T, std::complex<float>>) {
    T r{};
    cblas_cdotc_sub(bn, x, bx, y, by, &r);
    return r;
  } else {
    T r{};
    cblas_zdotc_sub(bn, x, bx, y, by, &r);
    return r;
  }
}

template <class T>
inline typename type_traits<T>::real_type blas_nrm2(int64_t n, const T* x) {
  const auto bn = static_cast<blasint>(n);
  if constexpr (std::is_same_v<T, float>) {
    return cblas_snrm2(bn, x, 1);
  } else if constexpr (std::is_same_v<T, double>) {
    return cblas_dnrm2(bn, x, 1);
  } else if constexpr (std::is_same_v<T, std::complex<float>>) {
    return cblas_scnrm2(bn, x, 1);
  } else {
    return cblas_dznrm2(bn, x, 1);
  }
}

// Leading entries a reduction over n uses: min(n, the lengths), never below 0.
inline int64_t clip(int32_t n, int64_t a, int64_t b) { return std::max<int64_t>(0, std::min({int64_t{n}, a, b})); }

}  // namespace kvl::blas1

// The definition of kvl::mul, for the library's own sources: they are built without
// contraction, so kernels may inline it. Users reach only the out-of-line instances.
#pragma once

#include "korvel/base/modules/infra/kvl_type_traits.hpp"

namespace kvl {

template <kvl_element T>
T mul(const T& a, const T& b) {
  if constexpr (type_traits<T>::is_complex) {
    using R = typename T::value_type;
    const R ar = a.real(), ai = a.imag(), br = b.real(), bi = b.imag();
    return T(ar * br - ai * bi, ar * bi + ai * br);
  } else {
    return a * b;
  }
}

}  // namespace kvl

// Building blocks of the serial kernels: coefficient classes chosen once per call, the
// compile-time selection of one loop per case, and element access to strided views with a
// unit-stride fast path. Internal to the kernels' implementation files.
#pragma once

#include <cstdint>

#include "korvel/base/modules/infra/kvl_mul_inline.hpp"
#include "korvel/base/modules/infra/kvl_views.hpp"

namespace kvl {

// The class of a coefficient by exact comparison: 0, 1, -1 or anything else. A complex value
// is 0, 1 or -1 when its real part is and its imaginary part is 0; a NaN part is "other".
enum class coef { zero, one, neg_one, other };

template <class T>
inline coef classify(const T& a) {
  if constexpr (type_traits<T>::is_complex) {
    if (a.imag() != 0) return coef::other;
    if (a.real() == 0) return coef::zero;
    if (a.real() == 1) return coef::one;
    if (a.real() == -1) return coef::neg_one;
    return coef::other;
  } else {
    if (a == T(0)) return coef::zero;
    if (a == T(1)) return coef::one;
    if (a == T(-1)) return coef::neg_one;
    return coef::other;
  }
}

// c*v for a coefficient of class C, with no multiplication for 1 and -1. The zero class is
// never asked for: a term with a zero coefficient is left out by the caller.
template <coef C, class T>
inline T times(const T& c, const T& v) {
  static_assert(C != coef::zero);
  if constexpr (C == coef::one) {
    return v;
  } else if constexpr (C == coef::neg_one) {
    return -v;
  } else {
    return mul(c, v);
  }
}

// acc + c*v, with no multiplication for 1 and -1 (-1 subtracts). The product is complete
// before it is added.
template <coef C, class T>
inline T plus_times(const T& acc, const T& c, const T& v) {
  static_assert(C != coef::zero);
  if constexpr (C == coef::one) {
    return acc + v;
  } else if constexpr (C == coef::neg_one) {
    return acc - v;
  } else {
    return acc + mul(c, v);
  }
}

// Turns run-time case values (coef or bool) into template arguments, one at a time, and calls
// f.template operator()<cases...>(): one straight loop per case, the test made once per call.
template <auto... Done, class F>
inline void select_case(F&& f);
template <auto... Done, class F, class... Rest>
inline void select_case(F&& f, coef c, Rest... rest);
template <auto... Done, class F, class... Rest>
inline void select_case(F&& f, bool b, Rest... rest);

template <auto... Done, class F>
inline void select_case(F&& f) {
  f.template operator()<Done...>();
}
template <auto... Done, class F, class... Rest>
inline void select_case(F&& f, coef c, Rest... rest) {
  switch (c) {
    case coef::zero: return select_case<Done..., coef::zero>(f, rest...);
    case coef::one: return select_case<Done..., coef::one>(f, rest...);
    case coef::neg_one: return select_case<Done..., coef::neg_one>(f, rest...);
    case coef::other: return select_case<Done..., coef::other>(f, rest...);
  }
}
template <auto... Done, class F, class... Rest>
inline void select_case(F&& f, bool b, Rest... rest) {
  if (b) return select_case<Done..., true>(f, rest...);
  return select_case<Done..., false>(f, rest...);
}

// Element access through a stride.
template <class T>
struct strided {
  T* p;
  int64_t s;
  T& operator[](int64_t k) const { return p[k * s]; }
};

// Calls f with a plain pointer for each view when every view has unit stride, and with a
// strided accessor for each otherwise: two instantiations of each loop, not 2^n.
template <class F, class... T>
inline void with_access(F&& f, const StridedView<T>&... v) {
  if (((v.stride == 1) && ...)) {
    f(v.ptr...);
  } else {
    f(strided<T>{v.ptr, v.stride}...);
  }
}

}  // namespace kvl

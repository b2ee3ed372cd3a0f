// Single-entry read, dot products, norms and reductions of the value classes s d c z (and the
// real-only minreal and minquotient of s d). The dot products and 2-norms are BLAS level 1
// (kvl_blas1_impl.hpp); the other reductions are ordered loops.
// Included by kvl_base_vect_values.cpp only, which instantiates the classes.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <typeinfo>

#include "korvel/base/modules/serial/kvl_base_vect.hpp"
#include "korvel/base/modules/serial/kvl_blas1_impl.hpp"
#include "korvel/base/modules/serial/kvl_vect_util.hpp"

namespace kvl {

namespace {

using blas1::blas_dot;
using blas1::blas_nrm2;
using blas1::clip;

// The smaller of z and q as a running minimum: a NaN q replaces z, and the next number
// replaces a NaN z.
template <class T>
T running_min(T z, T q) {
  if (std::isnan(q) || std::isnan(z)) return q;
  return std::min(z, q);
}

}  // namespace

template <class T>
T base_vect_values<T>::get_entry(int32_t index) const {
  if (index < 1 || index > this->v.size()) return T(0);
  return this->v(index);
}

template <class T>
T base_vect_values<T>::dot_v(int32_t n, base_vect<T>& y) {
  if (typeid(y) != typeid(base_vect<T>)) return y.dot_a(n, cview(this->v));
  return blas_dot<T>(clip(n, this->v.size(), y.v.size()), this->v.data(), 1, y.v.data(), 1);
}

template <class T>
T base_vect_values<T>::dot_a(int32_t n, StridedView<const T> y) {
  return blas_dot<T>(clip(n, this->v.size(), y.size()), y.ptr, y.stride, this->v.data(), 1);
}

template <class T>
auto base_vect_values<T>::nrm2(int32_t n) -> real_type {
  sync_if_dev(*this);
  return blas_nrm2<T>(clip(n, this->v.size(), this->v.size()), this->v.data());
}

template <class T>
auto base_vect_values<T>::asum(int32_t n) -> real_type {
  sync_if_dev(*this);
  const int64_t m = clip(n, this->v.size(), this->v.size());
  const T* p = this->v.data();
  real_type s = 0;
  for (int64_t i = 0; i < m; ++i) s = s + modulus(p[i]);
  return s;
}

template <class T>
auto base_vect_values<T>::amax(int32_t n) -> real_type {
  sync_if_dev(*this);
  const int64_t m = clip(n, this->v.size(), this->v.size());
  if (m < 1) return -std::numeric_limits<real_type>::max();
  const T* p = this->v.data();
  bool found = false;
  real_type r = 0;
  for (int64_t i = 0; i < m; ++i) {
    const real_type a = modulus(p[i]);
    if (std::isnan(a)) continue;
    if (!found || a > r) r = a;
    found = true;
  }
  return found ? r : std::numeric_limits<real_type>::quiet_NaN();
}

template <class T>
T base_vect_real<T>::minreal(int32_t n) {
  sync_if_dev(*this);
  const int64_t m = clip(n, this->v.size(), this->v.size());
  if (m < 1) return std::numeric_limits<T>::max();
  const T* p = this->v.data();
  bool found = false;
  T r = 0;
  for (int64_t i = 0; i < m; ++i) {
    if (std::isnan(p[i])) continue;
    if (!found || p[i] < r) r = p[i];
    found = true;
  }
  return found ? r : std::numeric_limits<T>::quiet_NaN();
}

template <class T>
T base_vect_real<T>::minquotient_v(base_vect<T>& y, int32_t& info) {
  info = 0;
  sync_if_dev(*this);
  sync_if_dev(y);
  return this->minquotient_a2(cview(y.v), info);
}

template <class T>
T base_vect_real<T>::minquotient_a2(StridedView<const T> y, int32_t& info) {
  info = 0;
  T z = std::numeric_limits<T>::max();
  const int64_t m = std::min(this->v.size(), y.size());
  const T* p = this->v.data();
  for (int64_t i = 0; i < m; ++i) {
    if (!(y[i] != 0)) continue;
    z = running_min(z, p[i] / y[i]);
  }
  return z;
}

}  // namespace kvl

// Helpers of the kernel tests: the six element types, values built from small numbers,
// poison for operands that must not be read, and comparisons that treat NaN as a value.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/infra/kvl_views.hpp"

namespace kt {

using ElementTypes = ::testing::Types<int32_t, int64_t, float, double, std::complex<float>, std::complex<double>>;

template <class T>
constexpr bool is_complex_v = kvl::type_traits<T>::is_complex;
template <class T>
constexpr bool is_int_v = kvl::type_traits<T>::is_integer;

// A value from a real and an imaginary part (the imaginary part is dropped for real types).
template <class T>
T val(double re, double im = 0) {
  if constexpr (is_complex_v<T>) {
    using R = typename T::value_type;
    return T(static_cast<R>(re), static_cast<R>(im));
  } else {
    return static_cast<T>(re);
  }
}

// What an operand that must not be read holds: NaN, or for integers a large odd value.
template <class T>
T poison() {
  if constexpr (is_int_v<T>) {
    return static_cast<T>(0x5a5a5a5b);
  } else {
    const double q = std::numeric_limits<double>::quiet_NaN();
    return val<T>(q, q);
  }
}

template <class R>
bool same_real(R a, R b) {
  if constexpr (std::is_floating_point_v<R>) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
  } else {
    return a == b;
  }
}

// Equality with NaN equal to NaN and the sign of zero compared.
template <class T>
bool same(const T& a, const T& b) {
  if constexpr (is_complex_v<T>) {
    return same_real(a.real(), b.real()) && same_real(a.imag(), b.imag());
  } else {
    return same_real(a, b);
  }
}

template <class T>
std::string show(const T& a) {
  if constexpr (is_complex_v<T>) {
    return "(" + std::to_string(a.real()) + "," + std::to_string(a.imag()) + ")";
  } else {
    return std::to_string(a);
  }
}

template <class T>
::testing::AssertionResult all_same(const std::vector<T>& got, const std::vector<T>& want) {
  if (got.size() != want.size()) return ::testing::AssertionFailure() << "sizes differ";
  for (std::size_t i = 0; i < got.size(); ++i)
    if (!same(got[i], want[i]))
      return ::testing::AssertionFailure() << "entry " << i << ": got " << show(got[i]) << ", want " << show(want[i]);
  return ::testing::AssertionSuccess();
}

template <class T>
std::vector<T> vals(std::initializer_list<double> re) {
  std::vector<T> v;
  for (double r : re) v.push_back(val<T>(r));
  return v;
}

template <class T>
kvl::StridedView<T> view(std::vector<T>& v) {
  return {v.data(), static_cast<int64_t>(v.size())};
}
template <class T>
kvl::StridedView<const T> cview(const std::vector<T>& v) {
  return {v.data(), static_cast<int64_t>(v.size())};
}

// Coefficient cells: 0, 1, -1 and a general value (complex: with an imaginary part).
enum Cell { c0, c1, cm1, cg };
inline constexpr Cell kCells[] = {c0, c1, cm1, cg};
inline const char* cell_name(Cell c) { return c == c0 ? "0" : c == c1 ? "1" : c == cm1 ? "-1" : "g"; }
template <class T>
T coef_of(Cell c, double general = 3) {
  switch (c) {
    case c0: return val<T>(0);
    case c1: return val<T>(1);
    case cm1: return val<T>(-1);
    default: return val<T>(general, 1);
  }
}

}  // namespace kt

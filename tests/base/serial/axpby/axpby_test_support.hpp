// Helpers shared by the axpby tests: the six element types, the coefficient classes, operand
// values, a fill for operands that must not be read, and bit-exact comparison.
#pragma once

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace axpby_test {

using ElementTypes = ::testing::Types<int32_t, int64_t, float, double, std::complex<float>, std::complex<double>>;

enum class Class { zero, one, minus_one, other };
inline constexpr Class kClasses[] = {Class::zero, Class::one, Class::minus_one, Class::other};

inline const char* class_name(Class c) {
  switch (c) {
    case Class::zero: return "zero";
    case Class::one: return "one";
    case Class::minus_one: return "minus one";
    default: return "other";
  }
}

template <class T>
T make(double re, double im = 0) {
  if constexpr (kvl::type_traits<T>::is_complex) {
    using R = typename T::value_type;
    return T(static_cast<R>(re), static_cast<R>(im));
  } else {
    return static_cast<T>(re);
  }
}

// Coefficients of each class; "other" has an imaginary part for the complex types.
template <class T>
T alpha_of(Class c) {
  switch (c) {
    case Class::zero: return make<T>(0);
    case Class::one: return make<T>(1);
    case Class::minus_one: return make<T>(-1);
    default: return make<T>(3, 1);
  }
}
template <class T>
T beta_of(Class c) {
  return c == Class::other ? make<T>(-2, 0.5) : alpha_of<T>(c);
}

// Operand values: small integers with no zero part, so that every cell's result is exact
// and the special cells agree with the products they stand for, signs of zero included.
template <class T>
T x_value(int64_t k) {
  return make<T>(static_cast<double>(k + 1), static_cast<double>(-(k % 3) - 1));
}
template <class T>
T y_value(int64_t k) {
  return make<T>(static_cast<double>(10 * k + 11), static_cast<double>(k % 2 + 1));
}

// What an operand that must not be read holds: NaN for the value types; for the integers a
// sentinel that would change any result it entered.
template <class T>
T unread() {
  if constexpr (kvl::type_traits<T>::is_integer) {
    return static_cast<T>(0x2BADBEEF);
  } else {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return make<T>(nan, nan);
  }
}
// What storage outside the operated part holds; it must stay as it is.
template <class T>
T marker() {
  return make<T>(777, -7);
}

// alpha*x + beta*y with the zero-coefficient terms left out: one formula for all cells.
template <class T>
T reference(const T& alpha, const T& x, const T& beta, const T& y) {
  const bool use_x = !(alpha == T(0)), use_y = !(beta == T(0));
  if (use_x && use_y) return kvl::mul(alpha, x) + kvl::mul(beta, y);
  if (use_x) return kvl::mul(alpha, x);
  if (use_y) return kvl::mul(beta, y);
  return T{};
}

template <class T>
bool same_bits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}
template <class T>
std::string show(const T& v) {
  if constexpr (kvl::type_traits<T>::is_complex) {
    return "(" + std::to_string(v.real()) + "," + std::to_string(v.imag()) + ")";
  } else {
    return std::to_string(v);
  }
}
#define EXPECT_BITS(got, want)                                                                        \
  EXPECT_TRUE(::axpby_test::same_bits((got), (want)))                                                 \
      << "got " << ::axpby_test::show(got) << ", want " << ::axpby_test::show(want)

// A strided buffer: len logical entries `stride` apart, the gaps holding gap_fill.
template <class T>
struct Strided {
  std::vector<T> store;
  int64_t len;
  int64_t stride;
  Strided(int64_t n, int64_t s, T gap_fill) : store(n == 0 ? 0 : (n - 1) * s + 1, gap_fill), len(n), stride(s) {}
  T& operator[](int64_t k) { return store[k * stride]; }
  kvl::StridedView<T> view() { return {store.data(), len, stride}; }
  kvl::StridedView<const T> cview() { return {store.data(), len, stride}; }
};

// A column-major block of n columns with leading dimension ld: rows below m hold
// value(i + m*j), the rows beyond hold pad.
template <class T, class F>
std::vector<T> column_block(int32_t m, int32_t n, int32_t ld, F value, T pad) {
  std::vector<T> b(static_cast<std::size_t>(ld) * n, pad);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < m; ++i) b[i + static_cast<std::size_t>(j) * ld] = value(i + int64_t{m} * j);
  return b;
}

// Error-stack fixture: action 0 (return), verbosity 1, clean stack before and after.
using ErrorQuiet = kvl_test::ErrorStateTest;
using kvl_test::stderr_of;
template <class T>
struct TypedErrorQuiet : ErrorQuiet {};

inline int32_t current_action() {
  int32_t act = -1;
  kvl_get_erraction(act);
  return act;
}

// What the message table prints for one record (header included).
inline std::string rendered(int32_t code, std::string_view name, std::array<int64_t, 5> ints) {
  return stderr_of([&] { kvl_errmsg(0, code, name, ints, ""); });
}

}  // namespace axpby_test

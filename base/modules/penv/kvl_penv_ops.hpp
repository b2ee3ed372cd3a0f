// Combining functions of the library's reduction operators. One rule per family, applied
// element by element: a is the input element, b the in/out element.
//
// Absolute maximum and minimum are commutative, as their registration says: the value of
// larger (smaller) magnitude wins; on equal magnitudes the larger signed value wins (+0 over
// -0; complex values by real part, then imaginary part); a NaN on either side gives NaN.
// Integer magnitudes are taken unsigned, so the most negative value has the largest one.
// The 2-norm rule combines two non-negative partial norms as w*sqrt(1+(z/w)^2); an infinite
// part gives infinity.
#pragma once

#include <mpi.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <type_traits>

namespace kvl::penv {

template <class T>
struct is_complex : std::false_type {};
template <class R>
struct is_complex<std::complex<R>> : std::true_type {};

template <class T>
bool is_nan(const T& v) {
  if constexpr (std::is_integral_v<T>) {
    return false;
  } else if constexpr (is_complex<T>::value) {
    return std::isnan(v.real()) || std::isnan(v.imag());
  } else {
    return std::isnan(v);
  }
}

template <class T>
auto magnitude(const T& v) {
  if constexpr (std::is_integral_v<T>) {
    using U = std::make_unsigned_t<T>;
    return v < 0 ? static_cast<U>(U(0) - static_cast<U>(v)) : static_cast<U>(v);
  } else {
    return std::abs(v);  // modulus for complex values
  }
}

// x comes after y in a total order of non-NaN reals in which +0 follows -0.
template <class R>
bool real_after(R x, R y) {
  if constexpr (std::is_integral_v<R>) {
    return x > y;
  } else {
    return x > y || (x == y && !std::signbit(x) && std::signbit(y));
  }
}

template <class T>
T larger_signed(const T& a, const T& b) {
  if constexpr (is_complex<T>::value) {
    if (real_after(a.real(), b.real())) return a;
    if (real_after(b.real(), a.real())) return b;
    return real_after(a.imag(), b.imag()) ? a : b;
  } else {
    return real_after(a, b) ? a : b;
  }
}

template <class T>
T amx_rule(const T& a, const T& b) {
  if (is_nan(b)) return b;
  if (is_nan(a)) return a;
  const auto ma = magnitude(a), mb = magnitude(b);
  if (ma > mb) return a;
  if (ma < mb) return b;
  return larger_signed(a, b);
}

template <class T>
T amn_rule(const T& a, const T& b) {
  if (is_nan(b)) return b;
  if (is_nan(a)) return a;
  const auto ma = magnitude(a), mb = magnitude(b);
  if (ma < mb) return a;
  if (ma > mb) return b;
  return larger_signed(a, b);
}

template <class T>
T nrm2_rule(const T& a, const T& b) {
  if (is_nan(b)) return b;
  if (is_nan(a)) return a;
  const T w = a > b ? a : b;
  const T z = a > b ? b : a;
  if (z == T(0) || std::isinf(w)) return w;  // inf/inf would give NaN
  const T q = z / w;
  return w * std::sqrt(T(1) + q * q);
}

// The MPI user-function form of a rule: in, in/out, element count, datatype (unused).
template <class T, T (*Rule)(const T&, const T&)>
void combine(void* in, void* inout, int* len, MPI_Datatype*) {
  const T* a = static_cast<const T*>(in);
  T* b = static_cast<T*>(inout);
  const int n = *len;
  for (int i = 0; i < n; ++i) b[i] = Rule(a[i], b[i]);
}

template <class T>
inline constexpr MPI_User_function* amx_op = &combine<T, amx_rule<T>>;
template <class T>
inline constexpr MPI_User_function* amn_op = &combine<T, amn_rule<T>>;
template <class T>
inline constexpr MPI_User_function* nrm2_op = &combine<T, nrm2_rule<T>>;

// Creates the operators not yet created, in table order, stopping at the first failure.
void create_operators();
// Frees the operators that exist, in table order, stopping at the first failure.
void free_operators();

}  // namespace kvl::penv

inline constexpr MPI_User_function* kvi_i2amx_op = kvl::penv::amx_op<int16_t>;
inline constexpr MPI_User_function* kvi_i2amn_op = kvl::penv::amn_op<int16_t>;
inline constexpr MPI_User_function* kvi_mamx_op = kvl::penv::amx_op<int32_t>;
inline constexpr MPI_User_function* kvi_mamn_op = kvl::penv::amn_op<int32_t>;
inline constexpr MPI_User_function* kvi_eamx_op = kvl::penv::amx_op<int64_t>;
inline constexpr MPI_User_function* kvi_eamn_op = kvl::penv::amn_op<int64_t>;
inline constexpr MPI_User_function* kvi_samx_op = kvl::penv::amx_op<float>;
inline constexpr MPI_User_function* kvi_samn_op = kvl::penv::amn_op<float>;
inline constexpr MPI_User_function* kvi_damx_op = kvl::penv::amx_op<double>;
inline constexpr MPI_User_function* kvi_damn_op = kvl::penv::amn_op<double>;
inline constexpr MPI_User_function* kvi_camx_op = kvl::penv::amx_op<std::complex<float>>;
inline constexpr MPI_User_function* kvi_camn_op = kvl::penv::amn_op<std::complex<float>>;
inline constexpr MPI_User_function* kvi_zamx_op = kvl::penv::amx_op<std::complex<double>>;
inline constexpr MPI_User_function* kvi_zamn_op = kvl::penv::amn_op<std::complex<double>>;
inline constexpr MPI_User_function* kvi_snrm2_op = kvl::penv::nrm2_op<float>;
inline constexpr MPI_User_function* kvi_dnrm2_op = kvl::penv::nrm2_op<double>;

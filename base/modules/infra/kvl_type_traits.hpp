// Element-type traits: the per-type texts and properties that the type families print
// or test. Integers: m (4-byte), e (8-byte); values: s, d, c, z.
#pragma once

#include <complex>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace kvl {

template <class T>
struct type_traits;

template <class Real, char Letter, bool Complex>
struct traits_row {
  static constexpr char letter = Letter;
  static constexpr bool is_complex = Complex;
  static constexpr bool is_integer = std::is_integral_v<Real>;
  using real_type = Real;
};

// clang-format off
template <> struct type_traits<int32_t> : traits_row<int32_t, 'm', false> { static constexpr std::string_view kind_text = "integer(kvl_mpk_)"; };
template <> struct type_traits<int64_t> : traits_row<int64_t, 'e', false> { static constexpr std::string_view kind_text = "integer(kvl_epk_)"; };
template <> struct type_traits<float> : traits_row<float, 's', false> { static constexpr std::string_view kind_text = "real(kvl_spk_)"; };
template <> struct type_traits<double> : traits_row<double, 'd', false> { static constexpr std::string_view kind_text = "real(kvl_dpk_)"; };
template <> struct type_traits<std::complex<float>> : traits_row<float, 'c', true> { static constexpr std::string_view kind_text = "complex(kvl_spk_)"; };
template <> struct type_traits<std::complex<double>> : traits_row<double, 'z', true> { static constexpr std::string_view kind_text = "complex(kvl_dpk_)"; };
// clang-format on

template <class T>
concept kvl_element = requires { type_traits<T>::letter; };

// One line per member of a family: X(letter, type, extra...) for the six element types, the
// four value types and the two real ones, with the letter of the vector families' names
// (i l s d c z; the 4- and 8-byte integers are m and e in type_traits).
#define KVL_FOR_EACH_REAL_TYPE(X, ...) X(s, float __VA_OPT__(, ) __VA_ARGS__) X(d, double __VA_OPT__(, ) __VA_ARGS__)
#define KVL_FOR_EACH_VALUE_TYPE(X, ...)                                                                      \
  KVL_FOR_EACH_REAL_TYPE(X __VA_OPT__(, ) __VA_ARGS__)                                                       \
  X(c, std::complex<float> __VA_OPT__(, ) __VA_ARGS__) X(z, std::complex<double> __VA_OPT__(, ) __VA_ARGS__)
#define KVL_FOR_EACH_TYPE(X, ...)                                                   \
  X(i, int32_t __VA_OPT__(, ) __VA_ARGS__) X(l, int64_t __VA_OPT__(, ) __VA_ARGS__) \
  KVL_FOR_EACH_VALUE_TYPE(X __VA_OPT__(, ) __VA_ARGS__)
// Explicit instantiation of class template C for one member, and its extern declaration:
// KVL_FOR_EACH_TYPE(KVL_EXTERN_CLASS, base_vect).
#define KVL_INSTANTIATE_CLASS(L, T, C) template class C<T>;
#define KVL_EXTERN_CLASS(L, T, C) extern template class C<T>;

// A name in which the character '?' stands for the type letter: with_letter<double>("?axpby")
// is "daxpby". Capacity is fixed so that the result is a literal-like value.
template <class T>
struct lettered_name {
  char buf[48]{};
  std::size_t n = 0;
  constexpr explicit lettered_name(std::string_view pattern) {
    for (char ch : pattern) {
      if (n + 1 >= sizeof buf) break;
      buf[n++] = (ch == '?') ? type_traits<T>::letter : ch;
    }
  }
  constexpr std::string_view view() const { return {buf, n}; }
  constexpr operator std::string_view() const { return view(); }  // NOLINT
};

// Textbook complex arithmetic, written out: (ac-bd, ad+bc) with no infinity recovery; the
// plain product for the other element types. Defined out of line (kvl_mul.cpp, built without
// contraction) for the six element types, so a caller's flags never fuse the product. The
// library's kernels inline the same definition (kvl_mul_inline.hpp, not installed).
template <kvl_element T>
T mul(const T& a, const T& b);

// A zero test of a complex value tests both parts.
template <class T>
inline bool is_zero(const T& a) {
  if constexpr (type_traits<T>::is_complex) {
    return a.real() == 0 && a.imag() == 0;
  } else {
    return a == T(0);
  }
}

}  // namespace kvl

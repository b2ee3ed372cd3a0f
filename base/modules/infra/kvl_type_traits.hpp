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

template <>
struct type_traits<int32_t> {
  static constexpr char letter = 'm';
  static constexpr std::string_view kind_text = "integer(kvl_mpk_)";
  static constexpr bool is_complex = false;
  static constexpr bool is_integer = true;
  using real_type = int32_t;
};
template <>
struct type_traits<int64_t> {
  static constexpr char letter = 'e';
  static constexpr std::string_view kind_text = "integer(kvl_epk_)";
  static constexpr bool is_complex = false;
  static constexpr bool is_integer = true;
  using real_type = int64_t;
};
template <>
struct type_traits<float> {
  static constexpr char letter = 's';
  static constexpr std::string_view kind_text = "real(kvl_spk_)";
  static constexpr bool is_complex = false;
  static constexpr bool is_integer = false;
  using real_type = float;
};
template <>
struct type_traits<double> {
  static constexpr char letter = 'd';
  static constexpr std::string_view kind_text = "real(kvl_dpk_)";
  static constexpr bool is_complex = false;
  static constexpr bool is_integer = false;
  using real_type = double;
};
template <>
struct type_traits<std::complex<float>> {
  static constexpr char letter = 'c';
  static constexpr std::string_view kind_text = "complex(kvl_spk_)";
  static constexpr bool is_complex = true;
  static constexpr bool is_integer = false;
  using real_type = float;
};
template <>
struct type_traits<std::complex<double>> {
  static constexpr char letter = 'z';
  static constexpr std::string_view kind_text = "complex(kvl_dpk_)";
  static constexpr bool is_complex = true;
  static constexpr bool is_integer = false;
  using real_type = double;
};

template <class T>
concept kvl_element = requires { type_traits<T>::letter; };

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

// Textbook complex arithmetic, written out: (ac-bd, ad+bc) with no infinity recovery.
template <class T>
inline T mul(const T& a, const T& b) {
  if constexpr (type_traits<T>::is_complex) {
    using R = typename T::value_type;
    const R ar = a.real(), ai = a.imag(), br = b.real(), bi = b.imag();
    return T(ar * br - ai * bi, ar * bi + ai * br);
  } else {
    return a * b;
  }
}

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

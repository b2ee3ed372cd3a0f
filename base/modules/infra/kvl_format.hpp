// Edit descriptors for fixed formats and the free-form line writer.
//
// Fixed formats: Iw (right-aligned; w asterisks when the value does not fit), I0 (minimal
// width), Iw.m (at least m digits, zero-padded), Fw.d (w asterisks when it does not fit),
// ESw.d (one non-zero digit before the point, exponent E+dd; a three-digit exponent is
// written +ddd without the E), Aw (the leftmost w characters, right-aligned when shorter).
//
// Free form: one leading blank, then the items separated by one blank; integers in their
// minimal width, reals in the shortest form that reads back exactly, texts as they are.
#pragma once

#include <complex>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace kvl::fmt {

std::string edit_I(int64_t v, int w);
std::string edit_I(int64_t v, int w, int m);
std::string edit_F(double v, int w, int d);
std::string edit_ES(double v, int w, int d);
std::string edit_A(std::string_view s, int w);
inline std::string edit_A(std::string_view s) { return std::string(s); }
// w blanks (the X descriptor).
inline std::string edit_X(int w) { return std::string(static_cast<std::size_t>(w > 0 ? w : 0), ' '); }

// Shortest text that reads back exactly to the same value.
std::string shortest(double v);
std::string shortest(float v);

class FreeLine {
 public:
  FreeLine& operator<<(std::string_view s) {
    sep();
    line_.append(s);
    return *this;
  }
  FreeLine& operator<<(const char* s) { return *this << std::string_view(s); }
  FreeLine& operator<<(const std::string& s) { return *this << std::string_view(s); }
  template <class T>
    requires std::is_integral_v<T>
  FreeLine& operator<<(T v) {
    sep();
    line_.append(std::to_string(v));
    return *this;
  }
  FreeLine& operator<<(double v) {
    sep();
    line_.append(shortest(v));
    return *this;
  }
  FreeLine& operator<<(float v) {
    sep();
    line_.append(shortest(v));
    return *this;
  }
  template <class R>
  FreeLine& operator<<(const std::complex<R>& v) {
    sep();
    line_.append("(").append(shortest(v.real())).append(",").append(shortest(v.imag())).append(")");
    return *this;
  }
  // A free-form line holding no item, or only an empty text, is a single blank.
  const std::string& str() const {
    if (line_.empty()) line_ = " ";
    return line_;
  }

 private:
  void sep() { line_.push_back(' '); }
  mutable std::string line_;
};

}  // namespace kvl::fmt

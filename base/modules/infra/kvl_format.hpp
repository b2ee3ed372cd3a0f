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

#include <charconv>
#include <complex>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace kvl::fmt {

// Each descriptor returns its field; w == 0 selects the minimal width (I0, F0.d, ES0.d).
// A field that does not fit is w asterisks. Infinity and NaN print as "Infinity" (or "Inf"
// in fewer than 8 columns, 9 when negative) and "NaN", right-aligned.
std::string edit_I(int64_t v, int w);
std::string edit_I(int64_t v, int w, int m);
std::string edit_F(double v, int w, int d);
std::string edit_ES(double v, int w, int d);
std::string edit_A(std::string_view s, int w);
inline std::string edit_A(std::string_view s) { return std::string(s); }
// w blanks (the X descriptor).
inline std::string edit_X(int w) { return std::string(static_cast<std::size_t>(w > 0 ? w : 0), ' '); }

// The same fields appended to a line under construction (no temporary per field).
void append_I(std::string& out, int64_t v, int w, int m = 1);
void append_F(std::string& out, double v, int w, int d);
void append_ES(std::string& out, double v, int w, int d);
void append_A(std::string& out, std::string_view s, int w);

// Shortest text that reads back exactly to the same value ("Infinity", "-Infinity", "NaN"
// for the values that are not finite).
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
  // A character is a one-character text; a logical is T or F.
  FreeLine& operator<<(char c) { return *this << std::string_view(&c, 1); }
  FreeLine& operator<<(bool b) { return *this << (b ? "T" : "F"); }
  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
  FreeLine& operator<<(T v) {
    sep();
    char buf[24];
    line_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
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

#include "korvel/base/modules/infra/kvl_format.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

namespace kvl::fmt {
namespace {

// Digits needed by std::to_chars for any double in fixed form, besides the d decimals
// (sign, 309 integer digits, point) and in scientific form (sign, digit, point, e+ddd).
constexpr int fixed_room = 320;
constexpr int sci_room = 16;

// A character buffer on the stack for the usual precisions, on the heap for large ones.
class Scratch {
 public:
  explicit Scratch(std::size_t n) : heap_(n > sizeof local_ ? new char[n] : nullptr), size_(n > sizeof local_ ? n : sizeof local_) {}
  char* begin() { return heap_ ? heap_.get() : local_; }
  char* end() { return begin() + size_; }

 private:
  char local_[512];
  std::unique_ptr<char[]> heap_;
  std::size_t size_;
};

void put_stars(std::string& out, int w) { out.append(static_cast<std::size_t>(w), '*'); }

// Right-aligns text in w columns, or w asterisks when they do not fit; w == 0 is
// the minimal width.
void put_field(std::string& out, int w, std::string_view text) {
  if (w > 0) {
    if (text.size() > static_cast<std::size_t>(w)) return put_stars(out, w);
    out.append(static_cast<std::size_t>(w) - text.size(), ' ');
  }
  out.append(text);
}

// Infinity and NaN in a real field of w columns: "Infinity" when it fits, else "Inf"; a
// negative infinity carries its sign; NaN has none. Too narrow a field is asterisks.
void put_inf_nan(std::string& out, double v, int w) {
  const bool nan = std::isnan(v);
  const bool neg = !nan && std::signbit(v);
  if (w <= 0) {
    out.append(nan ? "NaN" : (neg ? "-Inf" : "Inf"));
    return;
  }
  if (w < 3 || (neg && w == 3)) return put_stars(out, w);
  std::string_view body = nan ? "NaN" : (w > (neg ? 8 : 7) ? "Infinity" : "Inf");
  out.append(static_cast<std::size_t>(w) - body.size() - neg, ' ');
  if (neg) out.push_back('-');
  out.append(body);
}

}  // namespace

// Iw.m: the sign when negative, then at least m digits (zero-padded). With m == 0 a zero
// value prints no digit at all, so its field is blank.
void append_I(std::string& out, int64_t v, int w, int m) {
  m = std::max(m, 0);
  const uint64_t mag = v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  char digits[24];
  std::size_t ndig = 0;
  if (mag != 0 || m > 0) ndig = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, mag).ptr - digits);
  const std::size_t width = std::max(ndig, static_cast<std::size_t>(m));
  const std::size_t len = (v < 0 ? 1 : 0) + width;
  if (w > 0 && len > static_cast<std::size_t>(w)) return put_stars(out, w);
  if (len == 0) {
    out.append(static_cast<std::size_t>(std::max(w, 1)), ' ');
    return;
  }
  if (w > 0) out.append(static_cast<std::size_t>(w) - len, ' ');
  if (v < 0) out.push_back('-');
  out.append(width - ndig, '0').append(digits, ndig);
}

// Fw.d: the value rounded correctly to d decimals. The "0" before the point of a value
// below one is dropped only when the field has no room for it (and always at w == 0).
void append_F(std::string& out, double v, int w, int d) {
  if (!std::isfinite(v)) return put_inf_nan(out, v, w);
  d = std::max(d, 0);
  Scratch buf(static_cast<std::size_t>(d) + fixed_room);
  char* first = buf.begin();
  char* last = std::to_chars(first, buf.end(), v, std::chars_format::fixed, d).ptr;
  if (d == 0) *last++ = '.';  // to_chars writes no point without decimals
  // A value below one may lose its "0" before the point ("-0.50" becomes "-.50").
  const bool neg = *first == '-';
  const bool zero_int = last - first > 2 + neg && first[neg] == '0' && first[neg + 1] == '.';
  if (zero_int && d > 0 && (w <= 0 || last - first > w)) {
    if (neg) first[1] = '-';
    ++first;
  }
  put_field(out, w, std::string_view(first, static_cast<std::size_t>(last - first)));
}

// ESw.d: one non-zero digit (0 for zero), the point, d digits and the exponent: E, sign and
// two digits, or, beyond +-99, the sign and three digits without the E.
void append_ES(std::string& out, double v, int w, int d) {
  if (!std::isfinite(v)) return put_inf_nan(out, v, w);
  d = std::max(d, 0);
  Scratch buf(static_cast<std::size_t>(d) + sci_room);
  char* const first = buf.begin();
  char* const last = std::to_chars(first, buf.end(), v, std::chars_format::scientific, d).ptr;
  // to_chars ends in "e+dd" or "e-ddd"; the exponent is rebuilt in place as "E+dd" or "-ddd".
  const bool three = last[-5] == 'e';
  char* e = last - (three ? 5 : 4);
  const char tail[4] = {e[1], e[2], e[3], three ? e[4] : '\0'};
  char* q = e;
  if (d == 0) *q++ = '.';  // to_chars writes no point without decimals
  if (!three) *q++ = 'E';
  q = std::copy(tail, tail + (three ? 4 : 3), q);
  put_field(out, w, std::string_view(first, static_cast<std::size_t>(q - first)));
}

void append_A(std::string& out, std::string_view s, int w) {
  if (w <= 0) return;
  const auto width = static_cast<std::size_t>(w);
  if (s.size() >= width) {
    out.append(s.substr(0, width));
  } else {
    out.append(width - s.size(), ' ').append(s);
  }
}

std::string edit_I(int64_t v, int w) { return edit_I(v, w, 1); }

std::string edit_I(int64_t v, int w, int m) {
  std::string s;
  append_I(s, v, w, m);
  return s;
}

std::string edit_F(double v, int w, int d) {
  std::string s;
  append_F(s, v, w, d);
  return s;
}

std::string edit_ES(double v, int w, int d) {
  std::string s;
  append_ES(s, v, w, d);
  return s;
}

std::string edit_A(std::string_view s, int w) {
  std::string r;
  append_A(r, s, w);
  return r;
}

namespace {
template <class R>
std::string shortest_of(R v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}
}  // namespace

std::string shortest(double v) { return shortest_of(v); }
std::string shortest(float v) { return shortest_of(v); }

}  // namespace kvl::fmt

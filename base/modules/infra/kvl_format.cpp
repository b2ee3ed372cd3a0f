#include "base/modules/infra/kvl_format.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace kvl::fmt {
namespace {

// Digits needed by std::to_chars for any double in fixed form, besides the d decimals
// (sign, 309 integer digits, point) and in scientific form (sign, digit, point, e+ddd).
constexpr int fixed_room = 320;
constexpr int sci_room = 16;

// A character buffer on the stack for the usual precisions, on the heap for large ones.
class Scratch {
 public:
  explicit Scratch(std::size_t n) {
    if (n > sizeof local_) heap_.resize(n);
  }
  char* begin() { return heap_.empty() ? local_ : heap_.data(); }
  char* end() { return begin() + (heap_.empty() ? sizeof local_ : heap_.size()); }

 private:
  char local_[512];
  std::string heap_;
};

void put_stars(std::string& out, int w) { out.append(static_cast<std::size_t>(w), '*'); }

// Right-aligns sign and body in w columns, or w asterisks when they do not fit; w == 0 is
// the minimal width.
void put_field(std::string& out, int w, std::string_view sign, std::string_view body) {
  const std::size_t len = sign.size() + body.size();
  if (w > 0) {
    if (len > static_cast<std::size_t>(w)) return put_stars(out, w);
    out.append(static_cast<std::size_t>(w) - len, ' ');
  }
  out.append(sign).append(body);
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
  put_field(out, w, neg ? "-" : "", body);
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
  std::string_view sign;
  if (*first == '-') sign = std::string_view(first++, 1);
  std::string_view text(first, static_cast<std::size_t>(last - first));
  const bool zero_int = text.size() > 1 && text[0] == '0' && text[1] == '.';
  if (zero_int && d > 0 && (w <= 0 || sign.size() + text.size() > static_cast<std::size_t>(w))) text.remove_prefix(1);
  put_field(out, w, sign, text);
}

// ESw.d: one non-zero digit (0 for zero), the point, d digits and the exponent: E, sign and
// two digits, or, beyond +-99, the sign and three digits without the E.
void append_ES(std::string& out, double v, int w, int d) {
  if (!std::isfinite(v)) return put_inf_nan(out, v, w);
  d = std::max(d, 0);
  Scratch buf(static_cast<std::size_t>(d) + sci_room);
  // The exponent is rebuilt in place: "e+05" becomes "E+05", "e-300" becomes "-300".
  char* const first = buf.begin();
  const auto r = std::to_chars(first, buf.end(), v, std::chars_format::scientific, d);
  char* e = std::find(first, r.ptr, 'e');
  const char* p = e + 1;
  const bool exp_neg = *p == '-';
  int exp = 0;
  std::from_chars(p + 1, r.ptr, exp);
  char* q = e;  // a double's exponent has at most three digits
  if (d == 0) *q++ = '.';
  if (exp <= 99) *q++ = 'E';
  *q++ = exp_neg ? '-' : '+';
  if (exp > 99) *q++ = static_cast<char>('0' + exp / 100);
  *q++ = static_cast<char>('0' + exp / 10 % 10);
  *q++ = static_cast<char>('0' + exp % 10);
  char* body = first;
  std::string_view sign;
  if (*body == '-') sign = std::string_view(body++, 1);
  put_field(out, w, sign, std::string_view(body, static_cast<std::size_t>(q - body)));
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

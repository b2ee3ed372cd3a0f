// The entry lines: one pass for the index width, one that formats into a block buffer.
#include "korvel/base/serial/kvl_entry_lines.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/infra/kvl_type_traits.hpp"

namespace kvl::entry_lines {

namespace {

// Negating in unsigned arithmetic keeps the most negative int64_t defined: it gives 2^63, where -v
// would overflow.
uint64_t magnitude(int64_t v) { return v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

// Counts by dividing by ten from a start of 1, so 0 still takes one column; 9 gives 1 and 10 gives
// 2.
int digits(uint64_t m) {
  int d = 1;
  while (m >= 10) m /= 10, ++d;
  return d;
}

// The columns v takes: its digits and its sign.
int length(int64_t v) { return digits(magnitude(v)) + (v < 0); }

// The number index k prints as; false where it prints as asterisks.
inline bool printed(const renumbering& r, int64_t k, int64_t& p) {
  if (!r.on) {
    p = k;
    return true;
  }
  // The range test must come before the read of v; p keeps its old value when this returns false,
  // so callers use p only on true.
  if (k < 1 || k > r.n) return false;
  p = r.v[k - 1];
  return true;
}

inline void put_index(std::string& b, const renumbering& r, int64_t k, int w) {
  int64_t p = 0;
  if (printed(r, k, p)) {
    fmt::append_I(b, p, w);
  } else {
    b.append(static_cast<std::size_t>(w), '*');
  }
}

template <class V>
inline void put_value(std::string& b, const V& v) {
  if constexpr (type_traits<V>::is_complex) {
    fmt::append_ES(b, static_cast<double>(v.real()), 26, 18);
    b.push_back(' ');
    fmt::append_ES(b, static_cast<double>(v.imag()), 26, 18);
  } else {
    fmt::append_ES(b, static_cast<double>(v), 26, 18);  // a 4-byte real widens exactly
  }
}

}  // namespace

template <class Source>
int index_width(const Source& src, const renumbering& rows, const renumbering& cols, int w) {
  // The inverted start values double as the mark for "nothing printed": lo stays above hi until an
  // index is taken in.
  int64_t lo = std::numeric_limits<int64_t>::max(), hi = std::numeric_limits<int64_t>::min();
  // With no vector on either side every index prints as itself, so this pass can skip the
  // per-index test.
  if (!rows.on && !cols.on) {
    src.each([&](int64_t, int64_t r, int64_t c) {
      lo = std::min({lo, r, c});
      hi = std::max({hi, r, c});
    });
  } else {
    src.each([&](int64_t, int64_t r, int64_t c) {
      int64_t p = 0;
      // An index that prints as asterisks is left out, since it fills whatever width is chosen.
      if (printed(rows, r, p)) lo = std::min(lo, p), hi = std::max(hi, p);
      if (printed(cols, c, p)) lo = std::min(lo, p), hi = std::max(hi, p);
    });
  }
  if (lo > hi) return w;  // no entries, or only asterisks
  // The two extremes suffice: length grows with distance from zero on either side, and the sign is
  // counted. For -5 and 120 the lengths are 2 and 3, so need is 3.
  const int need = std::max(length(lo), length(hi));
  if (need <= w) return w;
  const uint64_t g = std::max(magnitude(lo), magnitude(hi));
  // For g = 12345 and w = 4 the logarithm is about 4.09, so rule is 4 + 2 = 6 while need is 5, and
  // 6 is returned. The float conversion can round g, so the exact need stays as the lower bound.
  const int rule = static_cast<int>(std::floor(std::log10(static_cast<float>(g)))) + 2;
  return std::max(rule, need);
}

template <class V, class Source>
void write_entries(int32_t unit, const Source& src, const V* val, const renumbering& rows, const renumbering& cols,
                   int w, std::string& buf) {
  // Text already in buf on entry goes out ahead of the first line.
  src.each([&](int64_t q, int64_t r, int64_t c) {
    put_index(buf, rows, r, w);
    buf.push_back(' ');
    put_index(buf, cols, c, w);
    buf.push_back(' ');
    put_value(buf, val[q]);
    buf.push_back('\n');
    // Tested only after a whole line, so each write ends at a line end and buf may pass block by
    // part of a line.
    if (buf.size() >= block) {
      io::write(unit, buf);
      buf.clear();
    }
  });
  if (!buf.empty()) io::write(unit, buf);
  buf.clear();
}

#define KVL_ENTRY_LINES_SOURCE(S)                                                                              \
  template int index_width<S>(const S&, const renumbering&, const renumbering&, int);                          \
  template void write_entries<float, S>(int32_t, const S&, const float*, const renumbering&, const renumbering&, \
                                        int, std::string&);                                                    \
  template void write_entries<double, S>(int32_t, const S&, const double*, const renumbering&,                 \
                                         const renumbering&, int, std::string&);                               \
  template void write_entries<std::complex<float>, S>(int32_t, const S&, const std::complex<float>*,           \
                                                      const renumbering&, const renumbering&, int, std::string&); \
  template void write_entries<std::complex<double>, S>(int32_t, const S&, const std::complex<double>*,         \
                                                       const renumbering&, const renumbering&, int, std::string&);
// Every source: COO's coordinates and compressed storage by rows and by columns, both widths.
using coo32 = coordinates<int32_t>;
using coo64 = coordinates<int64_t>;
using rows32 = lines<int32_t, true>;
using rows64 = lines<int64_t, true>;
using cols32 = lines<int32_t, false>;
using cols64 = lines<int64_t, false>;
// The aliases are needed because the comma in lines<int32_t, true> would split the macro's
// argument in two.
KVL_ENTRY_LINES_SOURCE(coo32)
KVL_ENTRY_LINES_SOURCE(coo64)
KVL_ENTRY_LINES_SOURCE(rows32)
KVL_ENTRY_LINES_SOURCE(rows64)
KVL_ENTRY_LINES_SOURCE(cols32)
KVL_ENTRY_LINES_SOURCE(cols64)
#undef KVL_ENTRY_LINES_SOURCE

}  // namespace kvl::entry_lines

// The COO entry lines: one pass for the index width, one that formats into a block buffer.
#include "korvel/base/serial/kvl_coo_print.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/infra/kvl_type_traits.hpp"

namespace kvl::coo_print {

namespace {

// Negating in unsigned arithmetic keeps the smallest int64_t valid: its magnitude 2^63 does not
// fit in int64_t but does in uint64_t.
uint64_t magnitude(int64_t v) { return v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

// Counts by repeated division; starting at 1 gives zero its one column, and 1000 takes three
// divisions and yields 4.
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
  // The range test has to come before the read of v; on false p keeps its old value, so callers
  // use p only after true.
  if (k < 1 || k > r.n) return false;
  p = r.v[k - 1];
  return true;
}

inline void put_index(std::string& b, const renumbering& r, int64_t k, int w) {
  int64_t p = 0;
  if (printed(r, k, p)) {
    fmt::append_I(b, p, w);
  } else {
    // Fills the whole field, so the columns after it stay aligned.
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

template <class I>
int index_width(const I* ia, const I* ja, int64_t n, const renumbering& rows, const renumbering& cols, int w) {
  if (n <= 0) return w;
  // The bounds start crossed and stay so only if no index prints as a number, which the test after
  // the loops relies on.
  int64_t lo = std::numeric_limits<int64_t>::max(), hi = std::numeric_limits<int64_t>::min();
  // Without vectors each index prints as itself, so this loop needs no test per index.
  if (!rows.on && !cols.on) {
    for (int64_t q = 0; q < n; ++q) {
      lo = std::min<int64_t>({lo, ia[q], ja[q]});
      hi = std::max<int64_t>({hi, ia[q], ja[q]});
    }
  } else {
    int64_t p = 0;
    for (int64_t q = 0; q < n; ++q) {
      if (printed(rows, ia[q], p)) lo = std::min(lo, p), hi = std::max(hi, p);
      if (printed(cols, ja[q], p)) lo = std::min(lo, p), hi = std::max(hi, p);
    }
  }
  if (lo > hi) return w;  // only asterisks
  // The two extremes are enough: among negative numbers the smallest is the longest, among the
  // others the largest. With lo = -5 and hi = 120 the lengths are 2 and 3, so need is 3.
  const int need = std::max(length(lo), length(hi));
  if (need <= w) return w;
  const uint64_t g = std::max(magnitude(lo), magnitude(hi));
  // For g = 12345 the logarithm is about 4.09, so rule is 4 + 2 = 6, one column more than the
  // digits. The float conversion can round g up to the next power of ten: 99999999 becomes
  // 100000000 and gives 10.
  const int rule = static_cast<int>(std::floor(std::log10(static_cast<float>(g)))) + 2;
  // Taking need as well keeps the longest index within the field should the float logarithm come
  // out low.
  return std::max(rule, need);
}

template <class V, class I>
void write_entries(int32_t unit, const I* ia, const I* ja, const V* val, int64_t n, const renumbering& rows,
                   const renumbering& cols, int w, std::string& buf) {
  for (int64_t q = 0; q < n; ++q) {
    put_index(buf, rows, ia[q], w);
    buf.push_back(' ');
    put_index(buf, cols, ja[q], w);
    buf.push_back(' ');
    put_value(buf, val[q]);
    buf.push_back('\n');
    // Tested only after a complete line, so no line is split between two writes; buf can therefore
    // grow past block before it is handed over.
    if (buf.size() >= block) {
      io::write(unit, buf);
      buf.clear();
    }
  }
  // Writes the remainder below one block; the clear that follows hands the caller back an empty
  // buffer.
  if (!buf.empty()) io::write(unit, buf);
  buf.clear();
}

// The templates are defined in this source file, so callers elsewhere link against the
// instantiations listed from here on.
template int index_width<int32_t>(const int32_t*, const int32_t*, int64_t, const renumbering&, const renumbering&,
                                  int);
template int index_width<int64_t>(const int64_t*, const int64_t*, int64_t, const renumbering&, const renumbering&,
                                  int);

#define KVL_COO_PRINT_WIDTH(V, I)                                                                           \
  template void write_entries<V, I>(int32_t, const I*, const I*, const V*, int64_t, const renumbering&,    \
                                    const renumbering&, int, std::string&);
#define KVL_COO_PRINT_INSTANTIATE(L, V) \
  KVL_COO_PRINT_WIDTH(V, int32_t)       \
  KVL_COO_PRINT_WIDTH(V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_COO_PRINT_INSTANTIATE)
#undef KVL_COO_PRINT_INSTANTIATE
#undef KVL_COO_PRINT_WIDTH

}  // namespace kvl::coo_print

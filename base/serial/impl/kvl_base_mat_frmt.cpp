// The Matrix Market entry descriptor of the print operations.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "korvel/base/modules/serial/kvl_base_mat.hpp"

namespace kvl {

namespace {

// Negating in unsigned arithmetic avoids the signed overflow that -v would hit for the smallest
// int64_t, which comes out here as 2^63.
uint64_t magnitude(int64_t v) { return v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

// The largest magnitude among the first `count` entries of a present array.
uint64_t max_magnitude(const opt_index_span<int64_t>& v, int64_t count, uint64_t nmx) {
  // An absent array or a count below one hands the running maximum back unchanged, so the calls
  // can be chained.
  if (!v || count < 1) return nmx;
  // A count beyond the array is cut to its size: count 10 on 4 entries reads 4.
  const auto k = static_cast<std::size_t>(std::min<int64_t>(count, static_cast<int64_t>(v->size())));
  for (std::size_t i = 0; i < k; ++i) nmx = std::max(nmx, magnitude((*v)[i]));
  return nmx;
}

}  // namespace

template <class V, sparse_index I>
std::string get_print_frmt(I nr, I nc, I, opt_index_span<int64_t> iv, opt_index_span<int64_t> ivr,
                           opt_index_span<int64_t> ivc) {
  // Starting from at least 1 keeps the logarithm below defined even when both dimensions are zero.
  uint64_t nmx = static_cast<uint64_t>(std::max<int64_t>({1, nr, nc}));
  nmx = max_magnitude(iv, nc, nmx);
  nmx = max_magnitude(ivr, nr, nmx);
  nmx = max_magnitude(ivc, nc, nmx);
  // The width is taken in single precision, as the descriptor has always been computed.
  const int w = static_cast<int>(std::floor(std::log10(static_cast<float>(nmx)))) + 2;
  // The width is the digit count plus one: nmx 1000 gives 3 + 2 = 5, written as 005. No magnitude
  // exceeds 2^63, so w is at most 20 and fits.
  const char digits[3] = {static_cast<char>('0' + w / 100), static_cast<char>('0' + w / 10 % 10),
                          static_cast<char>('0' + w % 10)};
  const std::string_view ww(digits, 3);
  const std::string_view middle = type_traits<V>::is_complex ? ",1x),2(es26.18,1x),2(i" : ",1x),es26.18,1x,2(i";
  std::string r;
  r.reserve(80);
  // For a real type and width 5 this gives (2(i005,1x),es26.18,1x,2(i005,1x)).
  r.append("(2(i").append(ww).append(middle).append(ww).append(",1x))");
  // The longer, complex form has 37 characters, so this pads with blanks and never cuts.
  r.resize(80, ' ');
  return r;
}

#define KVL_PRINT_FRMT_INST(V)                                                                                      \
  template std::string get_print_frmt<V, int32_t>(int32_t, int32_t, int32_t, opt_index_span<int64_t>,             \
                                                  opt_index_span<int64_t>, opt_index_span<int64_t>);              \
  template std::string get_print_frmt<V, int64_t>(int64_t, int64_t, int64_t, opt_index_span<int64_t>,             \
                                                  opt_index_span<int64_t>, opt_index_span<int64_t>);
KVL_PRINT_FRMT_INST(float)
KVL_PRINT_FRMT_INST(double)
KVL_PRINT_FRMT_INST(std::complex<float>)
KVL_PRINT_FRMT_INST(std::complex<double>)
#undef KVL_PRINT_FRMT_INST

}  // namespace kvl

// The update of stored values, line by line: one search per triplet, nothing allocated.
#include "korvel/base/serial/kvl_line_update.hpp"

#include <algorithm>
#include <limits>
#include <type_traits>

#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/serial/sort/kvl_search.hpp"

namespace kvl::line_update {

namespace {

// The 1-based position of key in s[0..n), below 1 when absent: kvl_mbsrch, or kvl_ebsrch while
// the count fits its 4-byte argument; a longer 8-byte line is bisected to the first index not
// below key.
template <class I>
inline int64_t find(I key, int64_t n, const I* s) {
  if constexpr (std::is_same_v<I, int32_t>) {
    return kvl_mbsrch(key, static_cast<int32_t>(n), StridedView<const int32_t>(s, n));
  } else {
    if (n <= std::numeric_limits<int32_t>::max())
      return kvl_ebsrch(key, static_cast<int32_t>(n), StridedView<const int64_t>(s, n));
    const int64_t p = count_leading<false>(key, n, s, UnitStride{});
    return p < n && s[p] == key ? p + 1 : -1;
  }
}

// While a triplet is applied, the line pointers of the one `far` ahead and the start of the
// indices and values of the line of the one `near` ahead are fetched, so the misses of several
// triplets (scattered over the matrix) overlap. The addresses are clamped into the arrays.
constexpr int64_t far = 16, near = 8;

template <bool Add, class V, class I>
int32_t run(int64_t nz, const I* line, const I* idx, const V* val, const csr_view<V, I>& v, V* out) {
  const I nlines = v.nlines;
  if (nlines < 1) return 2;  // every triplet's line is outside
  int32_t code = 0;
  const auto put = [&](int64_t k) {
    const I l = line[k];
    if (l < 1 || l > nlines) {
      code = std::max(code, 2);
      return;
    }
    // The line's stretch, clipped to the stored entries.
    const int64_t end = std::clamp<int64_t>(static_cast<int64_t>(v.ptr[l]) - 1, 0, v.nz);
    const int64_t begin = std::clamp<int64_t>(static_cast<int64_t>(v.ptr[l - 1]) - 1, 0, end);
    const int64_t p = find<I>(idx[k], end - begin, v.idx + begin);
    if (p < 1) {
      code = 3;
      return;
    }
    V& dst = out[begin + p - 1];
    if constexpr (Add)
      dst = dst + val[k];
    else
      dst = val[k];
  };
  int64_t k = 0;
  for (; k + far < nz; ++k) {
    const I lf = std::clamp<I>(line[k + far], 1, nlines);
    __builtin_prefetch(v.ptr + lf - 1);
    const I ln = std::clamp<I>(line[k + near], 1, nlines);
    const int64_t b = std::clamp<int64_t>(static_cast<int64_t>(v.ptr[ln - 1]) - 1, 0, v.nz);
    __builtin_prefetch(v.idx + b);
    __builtin_prefetch(out + b, 1);
    put(k);
  }
  for (; k < nz; ++k) put(k);
  return code;
}

}  // namespace

template <class V, class I>
int32_t apply(int64_t nz, const I* line, const I* idx, const V* val, const csr_view<V, I>& v, V* out, bool add) {
  if (nz <= 0) return 0;
  if (!v.ok) return 3;
  return add ? run<true>(nz, line, idx, val, v, out) : run<false>(nz, line, idx, val, v, out);
}

#define KVL_LINE_UPDATE_INSTANTIATE(V)                                                                      \
  template int32_t apply<V, int32_t>(int64_t, const int32_t*, const int32_t*, const V*,                       \
                                  const csr_view<V, int32_t>&, V*, bool);                                  \
  template int32_t apply<V, int64_t>(int64_t, const int64_t*, const int64_t*, const V*,                       \
                                  const csr_view<V, int64_t>&, V*, bool);
KVL_LINE_UPDATE_INSTANTIATE(float)
KVL_LINE_UPDATE_INSTANTIATE(double)
KVL_LINE_UPDATE_INSTANTIATE(std::complex<float>)
KVL_LINE_UPDATE_INSTANTIATE(std::complex<double>)
#undef KVL_LINE_UPDATE_INSTANTIATE

}  // namespace kvl::line_update

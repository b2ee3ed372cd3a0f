// Gustavson's product over compressed storage: one template over the value type and the index
// width.
#include "korvel/base/serial/kvl_line_spmm.hpp"

#include <algorithm>
#include <complex>
#include <limits>

#include "korvel/base/modules/infra/kvl_mul_inline.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/serial/sort/kvl_qsort.hpp"

namespace kvl::line_spmm {

namespace {

// The touched indices of a line in increasing order.
inline void sort_up(int32_t n, int32_t* x) { kvi_mqsr_up(n, StridedView<int32_t>(x, n)); }
inline void sort_up(int64_t n, int64_t* x) { kvi_eqsr_up(n, StridedView<int64_t>(x, n)); }

// The capacity wanted after a growth at line i (1-based) of nlines, nzc the next free position
// and nrc the line's count: max(nlines * ceil(nzc / i), nzc + 2 nrc), at most the largest
// 8-byte value.
int64_t grown(int64_t nlines, int64_t i, int64_t nzc, int64_t nrc) {
  using wide = unsigned __int128;
  const wide fill = static_cast<wide>((nzc + i - 1) / i) * static_cast<wide>(nlines);
  const wide want = std::max(fill, static_cast<wide>(nzc) + 2 * static_cast<wide>(nrc));
  constexpr int64_t cap = std::numeric_limits<int64_t>::max();
  return want > static_cast<wide>(cap) ? cap : static_cast<int64_t>(want);
}

// Growth of the result's val, then idx, to len; a length beyond the index width is refused as
// kvl_realloc refuses a request it cannot give.
template <class V, class I>
int32_t grow(int64_t len, Array1<I>& idx, Array1<V>& val) {
  int32_t info = 0;
  kvl_realloc(static_cast<I>(len), val, info);
  if (info == 0) kvl_realloc(static_cast<I>(len), idx, info);
  return info;
}
template <class T, class I>
int32_t refuse(int64_t len) {
  kvl_err_scope es(realloc_names::rk1<T, I>.view());
  return es.fail(kvl_err_alloc_request_, {.a_err = type_traits<T>::kind_text, .e_err = {len}});
}

}  // namespace

template <class V, class I>
int32_t gustavson(const csr_view<V, I>& a, const csr_view<V, I>& b, Array1<I>& cptr, Array1<I>& cidx,
                  Array1<V>& cval) {
  constexpr int64_t top = std::numeric_limits<I>::max();
  const int64_t ma = a.nlines;
  const auto isz = static_cast<I>(std::max<int64_t>({a.nlines, a.nidx, b.nlines, b.nidx, 0}));
  Array1<V> row;
  Array1<I> idxs, irow;
  int32_t info = 0;
  kvl_realloc(isz, row, info);
  if (info == 0) kvl_realloc(isz, idxs, info);
  if (info == 0) kvl_realloc(isz, irow, info);
  if (info != 0) return info;
  std::fill(row.begin(), row.end(), V{});
  std::fill(irow.begin(), irow.end(), I(0));

  const I *aptr = a.ptr, *aidx = a.idx, *bptr = b.ptr, *bidx = b.idx;
  const V *aval = a.val, *bval = b.val;
  V* acc = row.data();
  I *list = idxs.data(), *mark = irow.data(), *ptr = cptr.data();
  I* out_idx = cidx.data();
  V* out_val = cval.data();
  int64_t nze = std::min(cidx.size(), cval.size());
  int64_t nzc = 1;
  for (int64_t i = 1; i <= ma; ++i) {
    ptr[i - 1] = static_cast<I>(nzc);
    int64_t nrc = 0;
    const int64_t kend = static_cast<int64_t>(aptr[i]) - 1;
    for (int64_t k = static_cast<int64_t>(aptr[i - 1]) - 1; k < kend; ++k) {
      const I irw = aidx[k];
      const V cfb = aval[k];
      const int64_t jend = static_cast<int64_t>(bptr[irw]) - 1;
      for (int64_t j = static_cast<int64_t>(bptr[irw - 1]) - 1; j < jend; ++j) {
        const I icl = bidx[j];
        if (mark[icl - 1] < i) {
          list[nrc++] = icl;
          mark[icl - 1] = static_cast<I>(i);
        }
        acc[icl - 1] = mul(bval[j], cfb) + acc[icl - 1];
      }
    }
    if (nrc == 0) continue;
    if (nzc + nrc > nze) {
      // The pointer after this line must stay within the index width.
      const int64_t want = grown(ma, i, nzc, nrc);
      if (nrc > top - nzc) return refuse<V, I>(want);
      const int64_t len = std::min(want, top);
      info = grow(len, cidx, cval);
      if (info != 0) return info;
      nze = len;
      out_idx = cidx.data();
      out_val = cval.data();
    }
    sort_up(static_cast<I>(nrc), list);
    for (int64_t p = 0; p < nrc; ++p) {
      const I icl = list[p];
      out_idx[nzc - 1] = icl;
      out_val[nzc - 1] = acc[icl - 1];
      acc[icl - 1] = V{};
      ++nzc;
    }
  }
  ptr[ma] = static_cast<I>(nzc);
  return 0;
}

#define KVL_LINE_SPMM_INSTANTIATE(L, V)                                                                       \
  template int32_t gustavson<V, int32_t>(const csr_view<V, int32_t>&, const csr_view<V, int32_t>&,            \
                                         Array1<int32_t>&, Array1<int32_t>&, Array1<V>&);                     \
  template int32_t gustavson<V, int64_t>(const csr_view<V, int64_t>&, const csr_view<V, int64_t>&,            \
                                         Array1<int64_t>&, Array1<int64_t>&, Array1<V>&);
KVL_FOR_EACH_VALUE_TYPE(KVL_LINE_SPMM_INSTANTIATE)
#undef KVL_LINE_SPMM_INSTANTIATE

}  // namespace kvl::line_spmm

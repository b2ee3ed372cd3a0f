// Update of stored values in compressed storage (the rows of CSR, the columns of CSC: the lines
// of a kvl::csr_view), on plain arrays: each triplet (line, index, value) adds its value to, or
// writes it over, the value stored at that index of that line. Nothing else changes: a triplet
// whose line lies outside 1..nlines, or whose index its line does not store, is dropped.
//
// The index is searched in its line's stretch of idx (increasing within the line) by the
// find-any search of kvl_mbsrch / kvl_ebsrch: linear up to 5 entries, bisection above; of equal
// indices any one is found. The line's count keeps the full index width.
#pragma once

#include <complex>
#include <cstdint>

#include "korvel/base/serial/kvl_csr_view.hpp"

namespace kvl::line_update {

// Triplets k = 0..nz-1 in order (line[k], idx[k], val[k]) into the entries of v, whose values
// are `out` (v.val's storage, written here). add: stored + value; else the value (the last of
// several for one entry wins). A view that is not ok stores nothing. Returns 0 when every
// triplet found its entry, else 3 when some index was not stored (a view that is not ok stores
// none), else 2 (some line outside 1..nlines).
template <class V, class I>
int32_t apply(int64_t nz, const I* line, const I* idx, const V* val, const csr_view<V, I>& v, V* out, bool add);

#define KVL_LINE_UPDATE_EXTERN(V)                                                                                 \
  extern template int32_t apply<V, int32_t>(int64_t, const int32_t*, const int32_t*, const V*,                     \
                                         const csr_view<V, int32_t>&, V*, bool);                                \
  extern template int32_t apply<V, int64_t>(int64_t, const int64_t*, const int64_t*, const V*,                     \
                                         const csr_view<V, int64_t>&, V*, bool);
KVL_LINE_UPDATE_EXTERN(float)
KVL_LINE_UPDATE_EXTERN(double)
KVL_LINE_UPDATE_EXTERN(std::complex<float>)
KVL_LINE_UPDATE_EXTERN(std::complex<double>)
#undef KVL_LINE_UPDATE_EXTERN

}  // namespace kvl::line_update

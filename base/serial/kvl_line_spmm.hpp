// The sparse-times-sparse worker over compressed storage (Gustavson's row-by-row product), on
// the arrays of the operands and of the result, both index widths. Lines are rows in CSR and
// columns in CSC; the caller names the roles:
//   outer  the factor whose lines are the result's lines (CSR: A; CSC: B); the index of an
//          entry names a line of inner, its value is the weight w;
//   inner  the factor whose lines are scaled and added (CSR: B; CSC: A); the index of an
//          entry is the result index, its value v.
// Line l of the result is, for each entry (e, w) of outer's line l in storage order and each
// entry (j, v) of inner's line e in storage order, acc(j) = v w + acc(j) (the plain complex
// product, no conjugation), then every index touched, once, in increasing order, with its sum
// (sums that cancel stay as explicit zeros). Work arrays (the accumulator, the touched list,
// the marker holding the last line that touched an index), max(outer.nlines, outer.nidx,
// inner.nlines, inner.nidx) long, and every growth go through kvl_realloc; the touched indices
// of a line are sorted by kvi_mqsr_up (kvi_eqsr_up in 8 bytes).
//   ptr  outer.nlines + 1 slots: ptr(l) set as line l starts, ptr(nlines + 1) at the end.
//   idx, val  the result's entries from position 1; nze = the shorter length is the capacity.
//        A line that would not fit (nzc + nrc > nze, nzc the next free position, nrc the line's
//        count) grows val, then idx, to max(nlines * ceil(nzc / l), nzc + 2 nrc) (formed in 64
//        bits and more, capped at the index width's largest value), contents kept.
// Returns 0, or 4025 when a work array or a growth cannot be had (kvl_realloc's record; a
// result whose pointers would pass the index width's largest value is refused the same way,
// never wrapped); ptr then holds only the lines completed. The factors are trusted as the
// products trust them: their views ok, each index within the extent it addresses.
#pragma once

#include <cstdint>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/serial/kvl_csr_view.hpp"

namespace kvl::line_spmm {

template <class V, class I>
int32_t gustavson(const csr_view<V, I>& outer, const csr_view<V, I>& inner, Array1<I>& ptr, Array1<I>& idx,
                  Array1<V>& val);

}  // namespace kvl::line_spmm

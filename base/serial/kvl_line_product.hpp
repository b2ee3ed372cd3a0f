// The passes of the products over compressed storage, on plain arrays: entries grouped by
// lines (the rows of CSR, the columns of CSC) and read through kvl::csr_view, once per call,
// in storage order. The caller gives the roles of the lines in op(A):
//   gather   the lines are the rows of op(A) (CSR "N"; CSC "T" and "C"): y(l) is written from
//            t = sum over line l, from zero, one product and one addition at a time, of
//            val x(idx); m = nlines.
//   scatter  the lines are the columns of op(A) (CSR "T" and "C"; CSC "N"): each entry adds
//            its product into y(idx); n = nlines.
// conj conjugates val in the complex members (CSR "C" conjugates a scatter, CSC "C" a gather);
// the real members ignore it. m and n are the rows and columns of op(A): y(1:m) is written,
// x(1:n) read. The case is chosen once per call:
//   alpha 0  y(1:m) = 0 without reading y when beta is 0, else beta y (beta 1 too); nothing
//            else, no unit term.
//   gather   y(l) = t, -t, alpha t (beta 0: y not read); y + t, y - t, y + alpha t (beta 1);
//            t - y, -y - t, alpha t - y (beta -1); beta y + t, beta y - t, beta y + alpha t.
//   scatter  y(1:m) first: 0 without reading (beta 0), as it is (1), -y (-1), beta y; then per
//            entry y(idx) + val x(l), y(idx) - val x(l) (alpha 1, -1), y(idx) + (alpha val) x(l).
//   unit     y(i) + alpha x(i) for i = 1..min(m, n), after either pass.
// Stored entries are trusted: the view's pointers non-decreasing, each index within the
// operand it addresses (x for a gather, y for a scatter). Nothing is read when the view is not
// ok. The block forms work on nc columns of column-major blocks (leading dimensions ldx,
// ldy), each column as the vector form would, every entry serving all nc columns before the
// next is read; a walk carries a line's nc values (the sums of a gather, x(l, :) of a scatter)
// in locals for 1 to 4, 8 and 16 columns, else in acc (nc values). Internal to the kernels'
// sources.
#pragma once

#include <cstdint>

#include "korvel/base/serial/kvl_csr_view.hpp"

namespace kvl::line_product {

enum class walk : uint8_t { gather, scatter };

// op(A) as a pass sees it: its m rows and n columns, the walk over the lines, conjugation, the
// implicit unit diagonal.
struct roles {
  walk w;
  bool conj;
  int64_t m, n;
  bool unit;
};

template <class V>
void mv(const csr_view<V, int32_t>& a, const roles& r, V alpha, const V* x, V beta, V* y);
template <class V>
void mm(const csr_view<V, int32_t>& a, const roles& r, int64_t nc, V alpha, const V* x, int64_t ldx, V beta, V* y,
        int64_t ldy, V* acc);

// y(l) = y(l) + t, y(l) - t or y(l) + alpha t (alpha 1, -1, other; alpha 0 returns at once),
// t the gather sum of line l, for the lines listed in lines[0:nlist) in that order; a listed
// line outside 1..nlines is passed over. Every other y stays.
template <class V>
void add_listed(const csr_view<V, int32_t>& a, const int32_t* lines, int64_t nlist, V alpha, const V* x, V* y);

}  // namespace kvl::line_product

// Triangular solves over compressed storage, on plain arrays: z with op(T) z = x written into
// y, for a triangle of order n whose lines 1..n a kvl::csr_view holds (the rows of CSR, the
// columns of CSC). The roles are parameters, so either storage runs the same sweeps:
//
//   substitute  line by line with dot products: acc from zero over the line's usable
//               positions in increasing l, acc = acc + val(l) y(idx(l)); then
//               y(i) = (x(i) - acc) / d(i), or x(i) - acc when unit.
//   eliminate   y = x first; then line by line: y(i) = y(i) / d(i) unless unit; t = y(i),
//               read once; y(idx(l)) = y(idx(l)) - val(l) t over the usable positions in
//               increasing l.
//   below       index j is usable in line i when 1 <= j < i; otherwise (above) when
//               i < j <= n (one unsigned compare). substitute visits the lines upwards when
//               below and downwards when above, eliminate the other way. A stored index that
//               breaks the rule (the pivot's own, one of the other triangle, one past n) is
//               passed over, so y is read only where final and touched only in 1..n.
//   unit        the pivot is 1 and not looked for (a stored index i is passed over).
//   conj        every value taken conjugated, the pivot too (complex members; s and d ignore
//               it).
// The pivot d(i) of a non-unit line is its stored entry with index i: the position where
// ordered storage keeps it (the last of the line when below, the first when above) is tried
// first, and the line is scanned only when that position holds another index; a line without
// one is solved as if a zero were stored (inf/NaN, no report). Products are kvl::mul,
// quotients kvl::divide, sums one at a time; the block form computes every column with the
// operations and order of the vector form, so both agree bit for bit.
//
// CSR (lines = rows): "N" substitutes, "T" eliminates, "C" eliminates conjugated; below =
// lower. CSC (lines = columns) exchanges the roles: "N" eliminates, "T" substitutes, "C"
// substitutes conjugated; below = upper (roles_by_rows, roles_by_columns).
//
// The view must be ok; lines past its nlines (up to n) are empty. Pointers and indices are
// trusted, the rule alone decides what is read. x holds rows 1..n, y receives rows 1..n; they never overlap.
#pragma once

#include <cstdint>

#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/serial/kvl_csr_view.hpp"

namespace kvl::line_solve {

enum class sweep : uint8_t { substitute, eliminate };

struct roles {
  sweep how = sweep::substitute;
  bool below = true;
  bool unit = false;
  bool conj = false;
};

// The roles of a solve with letter op ('T', 'C', anything else plain; upper-cased) on a
// triangle flagged lower or upper and unit or not, stored by rows or by columns.
inline roles roles_by_rows(char op, bool lower, bool unit) {
  const bool tra = op == 'T', ctra = op == 'C';
  return {tra || ctra ? sweep::eliminate : sweep::substitute, lower, unit, ctra};
}
inline roles roles_by_columns(char op, bool lower, bool unit) {
  const bool tra = op == 'T', ctra = op == 'C';
  return {tra || ctra ? sweep::substitute : sweep::eliminate, !lower, unit, ctra};
}

// One right-hand side: x(1:n) into y(1:n).
template <class V>
void vector(const roles& r, const csr_view<V, int32_t>& t, int32_t n, const V* x, V* y);

// Columns 1..nc of the blocks (rows 1..n), all in one sweep. The work row of nc values is
// asked of kvl::alloc_fault and taken first (an empty one when nc <= 0); without it the
// result is 4010 and nothing is written, else 0.
template <class V>
int32_t block(const roles& r, const csr_view<V, int32_t>& t, int32_t n, int64_t nc, MatView<const V> x,
              MatView<V> y);

}  // namespace kvl::line_solve

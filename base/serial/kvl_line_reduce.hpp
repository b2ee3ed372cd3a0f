// The passes of the norms, sums, diagonal and scalings over compressed storage, on plain
// arrays of either index width: by line (each line's entries together) or by index (each
// entry's other index). Through a kvl::csr_view, so CSR (lines = rows) and CSC (lines =
// columns) share them with the roles exchanged: CSR's row sums, row scaling and diagonal are
// the passes by line, its column sums and column scaling the passes by index; CSC's the other
// way round. Every pass reads its lines' entries once, in storage order, without work arrays.
//
// The view must be ok; pointers and indices are trusted (the conversions build them). Sums add
// one entry at a time to the start value (a unit diagonal's 1, else 0); moduli are std::abs;
// products kvl::mul (val d). Maxima by kvl::coo_reduce::max_of (NaN passed over, all NaN gives
// NaN, none gives 0).
#pragma once

#include <cstdint>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/serial/kvl_csr_view.hpp"

namespace kvl::line_reduce {

template <class V>
using real_t = typename type_traits<V>::real_type;

// d(l - 1) = start plus the entries of line l (Abs: their moduli), l = 1..nlines.
template <bool Abs, class V, class I, class D>
void line_sums(csr_view<V, I> t, D start, D* d);
// The largest over lines 1..nlines of start plus the line's moduli; 0 without lines.
template <class V, class I>
real_t<V> line_norm(csr_view<V, I> t, real_t<V> start);
// d(0:n) = start, then d(idx - 1) += the entry (Abs: its modulus) for every entry in storage
// order; every index must lie in 1..n.
template <bool Abs, class V, class I, class D>
void index_sums(csr_view<V, I> t, D start, D* d, int64_t n);
// d(l - 1) for l = 1..k (k <= nlines): the last entry of line l stored with index l, 0 when
// there is none.
template <class V, class I>
void diagonal(csr_view<V, I> t, V* d, int64_t k);
// Every entry of line l times d(l - 1), in val (the view's values, writable), l = 1..nlines.
template <class V, class I>
void scale_lines(csr_view<V, I> t, V* val, const V* d);
// Every entry times d(idx - 1), in val.
template <class V, class I>
void scale_indices(csr_view<V, I> t, V* val, const V* d);
// val(0:nz) times s.
template <class V>
void scale_values(V* val, int64_t nz, V s);

}  // namespace kvl::line_reduce

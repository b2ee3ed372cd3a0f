// The passes of the COO row, pattern and triangle extraction over the stored entries, on plain
// arrays (positions from 0, index values 1-based). Internal to the COO extraction fronts.
//   row_stretch  the positions of ascending rows that lie in a row window (searched from a
//                guess, by doubling steps and bisection);
//   survey       the count and index range of the entries inside a window;
//   take         copies the entries inside a window, renumbered or shifted as written;
//   split        the triangles: the window's entries by diagonal offset into two outputs.
#pragma once

#include <cstdint>

namespace kvl::coo_extract {

// Entries as three arrays; val is null where only the pattern is read or written.
template <class V, class I>
struct entries {
  const I* ia;
  const I* ja;
  const V* val;
};
template <class V, class I>
struct sink {
  I* ia;
  I* ja;
  V* val;
};

// Rows imin..imax and columns jmin..jmax, both ends included.
template <class I>
struct window {
  I imin, imax, jmin, jmax;
};

// How an index is written: through iren (iren[index - 1]) when it is not null, else less a
// shift (rows: rshift, columns: cshift).
template <class I>
struct renumber {
  const I* iren;
  I rshift, cshift;
};

// Positions [first, last) of ia(0..n-1), non-decreasing, whose rows lie in imin..imax;
// first == last when none does.
struct stretch {
  int64_t first, last;
};
template <class I>
stretch row_stretch(const I* ia, int64_t n, I imin, I imax);

// The entries q = from..to-1 inside w: their number and the smallest and largest row or
// column index among them (lo > hi when there are none).
template <class I>
struct tally {
  int64_t count;
  I lo, hi;
};
template <class I>
tally<I> survey(const I* ia, const I* ja, int64_t from, int64_t to, const window<I>& w);

// Copies the entries q = from..to-1 inside w to out(taken..), written through r, as long as
// room allows (out holds `room` entries); returns the position of the first entry inside w
// that found no room, or `to`. Values are copied where out.val is not null. rows_inside: the
// rows of from..to-1 are known to lie in the window.
template <class V, class I>
int64_t take(const entries<V, I>& a, int64_t from, int64_t to, const window<I>& w, bool rows_inside,
             const renumber<I>& r, const sink<V, I>& out, int64_t room, int64_t& taken);

// The entries 0..n-1 inside w, by the offset d = ja - ia of the source's numbering: d <= diag
// (lower, the tril split) or d >= diag (upper) into main, the others into comp (dropped when
// comp.ia is null); indices shifted by (rshift, cshift) as written. Both outputs have room
// for n entries. Returns the two counts.
struct counts {
  int64_t main, comp;
};
template <class V, class I>
counts split(const entries<V, I>& a, int64_t n, const window<I>& w, int64_t diag, bool lower, I rshift, I cshift,
             const sink<V, I>& main, const sink<V, I>& comp);

}  // namespace kvl::coo_extract

// The passes of the row, pattern and triangle extraction over compressed storage, on plain
// arrays through kvl::csr_view: CSR reads its rows as lines, CSC its columns (`lines_are`
// says which). The window, the renumbering and the outputs are the ones of coo_extract, in the
// matrix's rows and columns whatever the lines are:
//   stored  the entries the window's lines store (an upper bound of what it yields);
//   survey  the count and index range of the entries inside a window;
//   take    copies the entries inside a window line by line, in storage order, renumbered or
//           shifted as written;
//   split   the triangles: the window's entries by diagonal offset into two outputs.
// Each pass visits lines max(lo, 1)..min(hi, nlines) of the window only, and positions
// within 0..nz of the view only: a line's stretch is clipped to what the lines before it left
// (pointers in between that decrease or pass nz read nothing twice and nothing beyond).
// Nothing is read through a view that is not ok.
#pragma once

#include <cstdint>

#include "korvel/base/serial/kvl_coo_extract.hpp"
#include "korvel/base/serial/kvl_csr_view.hpp"

namespace kvl::csr_extract {

// rows: line l is row l and idx holds columns (CSR); cols: line l is column l and idx holds
// rows (CSC).
enum class lines_are : uint8_t { rows, cols };

template <class V, class I>
int64_t stored(const csr_view<V, I>& a, const coo_extract::window<I>& w, lines_are lines);

template <class V, class I>
coo_extract::tally<I> survey(const csr_view<V, I>& a, const coo_extract::window<I>& w, lines_are lines);

// Copies the entries inside w to out(0..), row and column written through r, values where
// out.val is not null; never more than room entries (it stops there). Returns the number
// written. Lines go in increasing order, a line's entries in storage order; a stretch of
// whole lines inside w is copied array by array.
template <class V, class I>
int64_t take(const csr_view<V, I>& a, const coo_extract::window<I>& w, lines_are lines,
             const coo_extract::renumber<I>& r, const coo_extract::sink<V, I>& out, int64_t room);

// Where a take stopped: the first entry inside the window that found no room (its line, the
// line's start and its position), so that a take after the outputs grew goes on from there.
// A new cursor starts at the window's first line; done once the window is exhausted.
struct take_cursor {
  int64_t line = 0, start = 0, pos = 0;
  bool done = false;
};
// take from `at` on (out and room as above: out(0..) receives the next entries); at is moved
// to where it stopped.
template <class V, class I>
int64_t take(const csr_view<V, I>& a, const coo_extract::window<I>& w, lines_are lines,
             const coo_extract::renumber<I>& r, const coo_extract::sink<V, I>& out, int64_t room, take_cursor& at);

// The entries inside w by the offset d = column - row of the source's numbering, formed wider
// than I: d <= diag (lower, the tril split) or d >= diag (upper) into main, the others into
// comp (dropped when comp.ia is null); indices shifted by (rshift, cshift) as written. Each
// output has room for a.nz entries. Returns the two counts.
template <class V, class I>
coo_extract::counts split(const csr_view<V, I>& a, const coo_extract::window<I>& w, lines_are lines, I diag,
                          bool lower, I rshift, I cshift, const coo_extract::sink<V, I>& main,
                          const coo_extract::sink<V, I>& comp);

}  // namespace kvl::csr_extract

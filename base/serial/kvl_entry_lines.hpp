// The entry lines of the Matrix Market printers, on plain arrays (positions from 0, index values
// 1-based): row and column right-aligned in w columns, one blank between the fields, each value
// part in ES26.18, nothing after the last. Every storage format prints through these, so their
// lines agree byte for byte; a format hands its entries over as a source, in storage order:
//   coordinates<I>          entry q at row ia[q], column ja[q] (COO);
//   lines<I, RowLines>      compressed storage: the entries of line l at the 0-based positions
//                           ptr[l-1] - 1 .. ptr[l] - 2, idx[q] the other index of each; the
//                           lines are the rows (RowLines: CSR) or the columns (CSC).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kvl::entry_lines {

// How an index prints: without a vector as itself; with one (on), index k as v[k - 1] for
// 1 <= k <= n and as w asterisks otherwise (v is read nowhere else).
struct renumbering {
  bool on;
  const int64_t* v;
  int64_t n;
};

template <class I>
struct coordinates {
  const I* ia;
  const I* ja;
  int64_t n;
  // f(q, row, column) for q = 0..n-1.
  template <class F>
  void each(F&& f) const {
    for (int64_t q = 0; q < n; ++q) f(q, ia[q], ja[q]);
  }
};

template <class I, bool RowLines>
struct lines {
  const I* ptr;  // nlines + 1 pointers
  const I* idx;
  I nlines;
  int64_t nz;  // the positions that may be read
  // f(q, row, column) line by line; each line's positions clipped to those not visited yet and
  // to nz, so whatever the pointers in between hold, no position is visited twice or beyond nz.
  template <class F>
  void each(F&& f) const {
    int64_t q = 0;
    for (I l = 1; l <= nlines; ++l) {
      const int64_t end = std::clamp<int64_t>(static_cast<int64_t>(ptr[l]) - 1, q, nz);
      for (; q < end; ++q) {
        if constexpr (RowLines)
          f(q, l, idx[q]);
        else
          f(q, idx[q], l);
      }
    }
  }
};

// The index width of the lines: w when every printed index of the entries fits in w columns,
// else the wider of floor(log10f(g)) + 2 (g the largest printed magnitude) and the longest
// printed index.
template <class Source>
int index_width(const Source& src, const renumbering& rows, const renumbering& cols, int w);

// Appends the lines of the entries (entry q's value val[q]) to buf, handing buf to the unit
// whenever it holds a block (and what is left at the end).
template <class V, class Source>
void write_entries(int32_t unit, const Source& src, const V* val, const renumbering& rows, const renumbering& cols,
                   int w, std::string& buf);

// The size at which buf is handed to the unit.
inline constexpr std::size_t block = std::size_t{1} << 18;

}  // namespace kvl::entry_lines

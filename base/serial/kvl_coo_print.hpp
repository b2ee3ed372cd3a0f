// The entry lines of the COO Matrix Market printer, on plain arrays (positions from 0, index
// values 1-based): row and column right-aligned in w columns, one blank between the fields,
// each value part in ES26.18, nothing after the last. Internal to the COO printer.
#pragma once

#include <cstdint>
#include <string>

namespace kvl::coo_print {

// How an index prints: without a vector as itself; with one (on), index k as v[k - 1] for
// 1 <= k <= n and as w asterisks otherwise (v is read nowhere else).
struct renumbering {
  bool on;
  const int64_t* v;
  int64_t n;
};

// The index width of the lines: w when every printed index of entries 0..n-1 fits in w
// columns, else the wider of floor(log10f(g)) + 2 (g the largest printed magnitude) and the
// longest printed index.
template <class I>
int index_width(const I* ia, const I* ja, int64_t n, const renumbering& rows, const renumbering& cols, int w);

// Appends the lines of entries 0..n-1 to buf, handing buf to the unit whenever it holds a
// block (and what is left at the end).
template <class V, class I>
void write_entries(int32_t unit, const I* ia, const I* ja, const V* val, int64_t n, const renumbering& rows,
                   const renumbering& cols, int w, std::string& buf);

// The size at which buf is handed to the unit.
inline constexpr std::size_t block = std::size_t{1} << 18;

}  // namespace kvl::coo_print

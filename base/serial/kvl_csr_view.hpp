// A read-only view of compressed storage: entries grouped by lines (the rows of CSR, the
// columns of CSC), ptr the line pointers, idx the other index of each entry, val its value.
// The passes over compressed storage read through it; `make` checks the pointers in O(1).
#pragma once

#include <algorithm>
#include <cstdint>

namespace kvl {

// Lines 1..nlines; the entries of line l are at the 1-based positions ptr[l-1] .. ptr[l] - 1 of
// idx and val; nidx is the extent of the other dimension (indices 1..nidx). ok: ptr holds
// nlines + 1 pointers, ptr[0] = 1, and nz = ptr[nlines] - 1 lies within 0 .. the length of idx
// and of val. When not ok, nz is 0 and nothing may be read through the view. Pointers in
// between are not checked. Small enough to pass by value.
template <class V, class I>
struct csr_view {
  const I* ptr = nullptr;
  const I* idx = nullptr;
  const V* val = nullptr;
  I nlines = 0, nidx = 0;
  int64_t nz = 0;
  bool ok = false;

  // The view of arrays of the given lengths (an absent array has length 0).
  static csr_view make(const I* ptr, int64_t ptr_len, const I* idx, int64_t idx_len, const V* val, int64_t val_len,
                       I nlines, I nidx) {
    csr_view v{ptr, idx, val, nlines, nidx, 0, false};
    if (nlines < 0 || ptr_len < static_cast<int64_t>(nlines) + 1 || ptr[0] != 1) return v;
    const int64_t nz = static_cast<int64_t>(ptr[nlines]) - 1;
    if (nz < 0 || nz > std::min(idx_len, val_len)) return v;
    v.nz = nz;
    v.ok = true;
    return v;
  }
};

}  // namespace kvl

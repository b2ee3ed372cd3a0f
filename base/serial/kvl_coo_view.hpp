// A read-only view of a COO matrix's stored entries, on plain arrays of either index width.
// Internal to the COO kernels' sources.
#pragma once

#include <cstdint>

namespace kvl {

// Entries 1..nz as stored (1-based indices), with the matrix's shape in the index width;
// small enough to pass by value, so the passes keep the fields in registers.
template <class V, class I>
struct coo_view {
  const I* ia = nullptr;
  const I* ja = nullptr;
  const V* val = nullptr;
  int64_t nz = 0;
  I nrows = 0, ncols = 0;
};

}  // namespace kvl

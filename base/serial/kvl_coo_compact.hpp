// Compaction of COO triplets on plain arrays, either index width: the entries a test keeps
// moved to the front in their order. Internal to the container sources.
#pragma once

#include <cstdint>

namespace kvl::coo_compact {

// Keeps, in order, the entries 0..nz-1 (1-based indices) for which keep(i, j) holds, at
// positions 0..k-1; returns k. Every entry is written to the next free position and that
// position is taken only when it is kept, so the loop has no branch on the data.
template <class V, class I, class Keep>
I keep_if(int64_t nz, I* ia, I* ja, V* val, Keep keep) {
  int64_t k = 0;
  for (int64_t p = 0; p < nz; ++p) {
    const I i = ia[p], j = ja[p];
    const V v = val[p];
    ia[k] = i;
    ja[k] = j;
    val[k] = v;
    k += keep(i, j) ? 1 : 0;
  }
  return static_cast<I>(k);
}

// The entries off the diagonal.
struct off_diagonal {
  template <class I>
  bool operator()(I i, I j) const {
    return i != j;
  }
};

// The entries inside 1..nr x 1..nc.
template <class I>
struct inside {
  I nr, nc;
  bool operator()(I i, I j) const { return i >= 1 && i <= nr && j >= 1 && j <= nc; }
};

}  // namespace kvl::coo_compact

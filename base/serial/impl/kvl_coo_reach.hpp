// The entries of a COO object that its operations may walk: 1..min(nnz, the length of the
// shortest array), an absent array counting as length 0 (so nothing is read or written
// through it); never negative. And the count a COO output takes after a row fetch.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"

namespace kvl {

// The slots all three arrays have.
template <class V, class I>
inline I coo_slots(const coo_sparse_mat<V, I>& a) {
  return static_cast<I>(std::min({a.ia.size(), a.ja.size(), a.val.size()}));
}

template <class V, class I>
inline I coo_reach(const coo_sparse_mat<V, I>& a) {
  return std::max<I>(std::min<I>(a.nnz, coo_slots(a)), 0);
}

// The entry count of b after a row fetch (csgetrow) into its arrays behind its first nzin
// entries (nzin 0 without append): what the fetch says they hold, nzin + nz. The fetch may
// merge entries 1..nzin with the new ones and among themselves, so nz can be below the
// number it stored, and negative; the count is then the merged total, never the entries it
// stored. Never below 0, never above the arrays. Every caller that sets an output's count
// from a fetch takes it from here.
template <class V, class I>
inline I coo_fetched_count(const coo_sparse_mat<V, I>& b, I nzin, I nz) {
  using W = std::conditional_t<std::is_same_v<I, int32_t>, int64_t, __int128>;
  return static_cast<I>(std::clamp<W>(W(nzin) + W(nz), W(0), W(coo_slots(b))));
}

}  // namespace kvl

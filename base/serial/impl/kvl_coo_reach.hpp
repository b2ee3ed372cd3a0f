// The entries of a COO object that its operations may walk: 1..min(nnz, the length of the
// shortest array), an absent array counting as length 0 (so nothing is read or written
// through it); never negative.
#pragma once

#include <algorithm>
#include <cstdint>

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

}  // namespace kvl

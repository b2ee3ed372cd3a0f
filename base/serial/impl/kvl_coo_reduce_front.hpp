// What the COO norm, scaling and combination fronts share: the walked entries as plain arrays,
// the start value of a unit diagonal and the step that stores it. Internal to base/serial/impl/.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_coo_reach.hpp"
#include "korvel/base/serial/kvl_coo_reduce.hpp"

namespace kvl::coo_reduce {

// Entries 1..min(nnz, capacity) of a, with its shape (never negative).
template <class V, class I>
inline triplets<V, I> triplets_of(const coo_sparse_mat<V, I>& a) {
  return {a.ia.data(), a.ja.data(), a.val.data(), static_cast<int64_t>(coo_reach(a)), std::max<I>(a.get_nrows(), 0),
          std::max<I>(a.get_ncols(), 0)};
}

// 1 under the unit flag, else 0.
template <class T, class V, class I>
inline T start_of(const coo_sparse_mat<V, I>& a) {
  return a.is_unit() ? T(1) : T(0);
}

// Device data synchronised first (host-only here: the hooks do nothing).
template <class V, class I>
inline void synced(const coo_sparse_mat<V, I>& a) {
  if (a.is_dev()) const_cast<coo_sparse_mat<V, I>&>(a).sync();
}

// A scaling's first step: an implicit unit diagonal made explicit. False, with 4010
// "make_nonunit" pushed, when a still reports the flag afterwards.
template <class V, class I>
inline bool nonunit(coo_sparse_mat<V, I>& a, kvl_err_scope& scope, int32_t& info) {
  if (!a.is_unit()) return true;
  a.make_nonunit();
  if (!a.is_unit()) return true;
  info = scope.fail_from("make_nonunit");
  return false;
}

}  // namespace kvl::coo_reduce

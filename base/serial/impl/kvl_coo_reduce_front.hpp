// What the COO norm, scaling and combination fronts share: the walked entries as plain arrays,
// and from every format's fronts (kvl_mat_front.hpp) the start value of a unit diagonal, the
// host hook and the step that stores the diagonal. Internal to base/serial/impl/.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_coo_reach.hpp"
#include "korvel/base/serial/impl/kvl_mat_front.hpp"
#include "korvel/base/serial/kvl_coo_reduce.hpp"

namespace kvl::coo_reduce {

// Entries 1..min(nnz, capacity) of a, with its shape (never negative).
template <class V, class I>
inline triplets<V, I> triplets_of(const coo_sparse_mat<V, I>& a) {
  return {a.ia.data(), a.ja.data(), a.val.data(), static_cast<int64_t>(coo_reach(a)), std::max<I>(a.get_nrows(), 0),
          std::max<I>(a.get_ncols(), 0)};
}

using mat_front::nonunit;
using mat_front::start_of;
using mat_front::synced;

}  // namespace kvl::coo_reduce

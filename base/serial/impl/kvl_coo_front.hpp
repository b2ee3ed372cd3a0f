// What the COO product and solve fronts share: the checks every format's fronts share
// (kvl_mat_front.hpp) and the stored entries handed to the kernels. Internal to
// base/serial/impl/.
#pragma once

#include <algorithm>
#include <cstdint>

#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/serial/kvl_coo_dense.hpp"
#include "korvel/base/serial/impl/kvl_mat_front.hpp"

namespace kvl::coo_front {

using mat_front::assembled;
using mat_front::flagged;
using mat_front::letter;
using mat_front::long_enough;

// Entries 1..min(nnz, capacity), an absent array counting as empty, with the matrix's shape.
template <class V>
inline coo_dense::entries<V> entries_of(const coo_sparse_mat<V, int32_t>& a) {
  const int64_t cap = std::min({a.ia.size(), a.ja.size(), a.val.size()});
  const int64_t nz = std::clamp<int64_t>(a.get_nzeros(), 0, cap);
  return {a.ia.data(), a.ja.data(), a.val.data(), nz, a.get_nrows(), a.get_ncols()};
}

}  // namespace kvl::coo_front

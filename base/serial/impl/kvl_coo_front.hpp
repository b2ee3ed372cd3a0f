// What the COO product and solve fronts share: the operation letter, the host hook and the
// stored entries handed to the kernels. Internal to base/serial/impl/.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "korvel/base/modules/auxil/kvl_string.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/serial/kvl_coo_dense.hpp"

namespace kvl::coo_front {

// The letter upper-cased, "N" when absent.
inline char letter(std::optional<char> trans) {
  const char c = trans.value_or('N');
  return kvl_toupperc(std::string_view(&c, 1))[0];
}

// The one change a read-only operation makes: device data synchronised first.
template <class V>
inline void sync(const coo_sparse_mat<V, int32_t>& a) {
  if (a.is_dev()) const_cast<coo_sparse_mat<V, int32_t>&>(a).sync();
}

// Entries 1..min(nnz, capacity), an absent array counting as empty, with the matrix's shape.
template <class V>
inline coo_dense::entries<V> entries_of(const coo_sparse_mat<V, int32_t>& a) {
  const int64_t cap = std::min({a.ia.size(), a.ja.size(), a.val.size()});
  const int64_t nz = std::clamp<int64_t>(a.get_nzeros(), 0, cap);
  return {a.ia.data(), a.ja.data(), a.val.data(), nz, a.get_nrows(), a.get_ncols()};
}

}  // namespace kvl::coo_front

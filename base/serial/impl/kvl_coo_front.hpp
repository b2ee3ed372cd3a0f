// What the COO product and solve fronts share: the operation letter, the host hook and the
// stored entries handed to the kernels. Internal to base/serial/impl/.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "korvel/base/modules/auxil/kvl_string.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/serial/kvl_coo_dense.hpp"

namespace kvl::coo_front {

// The letter upper-cased, "N" when absent.
inline char letter(std::optional<char> trans) {
  const char c = trans.value_or('N');
  return kvl_toupperc(std::string_view(&c, 1))[0];
}

// 1121 unless a is assembled; then device data is synchronised (the one change a read-only
// operation makes). False after a failure, info set and the record pushed.
template <class V>
inline bool assembled(const coo_sparse_mat<V, int32_t>& a, kvl_err_scope& scope, int32_t& info) {
  if (!a.is_asb()) {
    info = scope.fail(kvl_err_invalid_mat_state_);
    return false;
  }
  if (a.is_dev()) const_cast<coo_sparse_mat<V, int32_t>&>(a).sync();
  return true;
}

// 1121 unless the flag holds (the solves: flagged triangular, sorted by rows).
inline bool flagged(bool flag, kvl_err_scope& scope, int32_t& info) {
  if (!flag) info = scope.fail(kvl_err_invalid_mat_state_);
  return flag;
}

// 36 with (3, lx, n) when x holds fewer than n values (rows), else (5, ly, m) when y holds
// fewer than m.
inline bool long_enough(int64_t lx, int64_t n, int64_t ly, int64_t m, kvl_err_scope& scope, int32_t& info) {
  if (lx < n) {
    info = scope.fail(kvl_err_input_asize_small_i_, {.l_err = {3, lx, n}});
    return false;
  }
  if (ly < m) {
    info = scope.fail(kvl_err_input_asize_small_i_, {.l_err = {5, ly, m}});
    return false;
  }
  return true;
}

// Entries 1..min(nnz, capacity), an absent array counting as empty, with the matrix's shape.
template <class V>
inline coo_dense::entries<V> entries_of(const coo_sparse_mat<V, int32_t>& a) {
  const int64_t cap = std::min({a.ia.size(), a.ja.size(), a.val.size()});
  const int64_t nz = std::clamp<int64_t>(a.get_nzeros(), 0, cap);
  return {a.ia.data(), a.ja.data(), a.val.data(), nz, a.get_nrows(), a.get_ncols()};
}

}  // namespace kvl::coo_front

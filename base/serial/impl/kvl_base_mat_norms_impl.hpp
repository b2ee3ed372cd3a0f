// Default norms, scaled sums, comparisons and scale-plus-identity of the value-typed sparse
// storage classes. Included by kvl_base_mat_impl.cpp, which instantiates them.
// Until built they report a missing override under their own routine names.
#pragma once

#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_base_mat.hpp"

namespace kvl {

template <sparse_value V, sparse_index I>
bool base_mat_common<V, I>::cmpval(V, real_type, int32_t& info) const {
  info = missing("cmpval");
  return false;
}

template <sparse_value V, sparse_index I>
bool base_mat_common<V, I>::cmpmat(const object&, real_type, int32_t& info) const {
  info = missing("cmpmat");
  return false;
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::scalpid(V, int32_t& info) {
  info = missing(names::scalpid);
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::spaxpby(V, V, const object&, int32_t& info) {
  info = missing("spaxpby");
}

template <sparse_value V, sparse_index I>
typename base_mat_common<V, I>::real_type base_mat_common<V, I>::spnmi() const {
  missing("csnmi");
  return real_type(0);
}

template <sparse_value V, sparse_index I>
typename base_mat_common<V, I>::real_type base_mat_common<V, I>::spnm1() const {
  missing("csnm1");
  return real_type(0);
}

}  // namespace kvl

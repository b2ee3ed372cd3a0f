// COO kernels that the value-typed defaults call by name on a temporary COO object (never
// through the virtual table): scale-plus-identity, the scaled sum of two matrices and the two
// comparisons. One template per kernel; kvl_?_coo_* and kvl_l?_coo_* are one-line wrappers.
#pragma once

#include <complex>
#include <cstdint>

#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"

namespace kvl {

// A = d A + I.
template <class V, sparse_index I>
void coo_scalplusidentity(V d, coo_sparse_mat<V, I>& a, int32_t& info);
// A = alpha A + beta B, the result normalised by rows.
template <class V, sparse_index I>
void coo_spaxpby(V alpha, coo_sparse_mat<V, I>& a, V beta, const base_mat<V, I>& b, int32_t& info);
// Every stored value within tol of val.
template <class V, sparse_index I>
bool coo_cmpval(const coo_sparse_mat<V, I>& a, V val, typename type_traits<V>::real_type tol, int32_t& info);
// A and B equal entry by entry within tol.
template <class V, sparse_index I>
bool coo_cmpmat(const coo_sparse_mat<V, I>& a, const base_mat<V, I>& b, typename type_traits<V>::real_type tol,
                int32_t& info);

}  // namespace kvl

#define KVL_COO_COMBINE_NAMES_W(P, V, I)                                                                      \
  inline void kvl_##P##_coo_scalplusidentity(V d, kvl::coo_sparse_mat<V, I>& a, int32_t& info) {              \
    kvl::coo_scalplusidentity<V, I>(d, a, info);                                                              \
  }                                                                                                           \
  inline void kvl_##P##_coo_spaxpby(V alpha, kvl::coo_sparse_mat<V, I>& a, V beta,                            \
                                    const kvl::base_mat<V, I>& b, int32_t& info) {                            \
    kvl::coo_spaxpby<V, I>(alpha, a, beta, b, info);                                                          \
  }                                                                                                           \
  inline bool kvl_##P##_coo_cmpval(const kvl::coo_sparse_mat<V, I>& a, V val,                                 \
                                   typename kvl::type_traits<V>::real_type tol, int32_t& info) {              \
    return kvl::coo_cmpval<V, I>(a, val, tol, info);                                                          \
  }                                                                                                           \
  inline bool kvl_##P##_coo_cmpmat(const kvl::coo_sparse_mat<V, I>& a, const kvl::base_mat<V, I>& b,          \
                                   typename kvl::type_traits<V>::real_type tol, int32_t& info) {              \
    return kvl::coo_cmpmat<V, I>(a, b, tol, info);                                                            \
  }
#define KVL_COO_COMBINE_NAMES(L, V) KVL_COO_COMBINE_NAMES_W(L, V, int32_t) KVL_COO_COMBINE_NAMES_W(l##L, V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_COO_COMBINE_NAMES)
#undef KVL_COO_COMBINE_NAMES
#undef KVL_COO_COMBINE_NAMES_W

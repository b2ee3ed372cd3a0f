// The per-member procedures of the CSR norms, sums, diagonal and scalings: kvl_?_csr_maxval,
// _csnmi (spnmi), _rowsum, _arwsum, _colsum, _aclsum, _get_diag, _scal (scalv), _scals, and
// their kvl_l?_csr_ twins. Each calls the CSR body itself, not the virtual table.
#pragma once

#include <complex>
#include <cstdint>
#include <optional>
#include <span>

#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"

#define KVL_CSR_NORMS_NAMES_W(P, V, I)                                                                       \
  inline typename kvl::type_traits<V>::real_type kvl_##P##_csr_maxval(const kvl::csr_sparse_mat<V, I>& a) {  \
    return a.kvl::csr_sparse_mat<V, I>::maxval();                                                            \
  }                                                                                                          \
  inline typename kvl::type_traits<V>::real_type kvl_##P##_csr_csnmi(const kvl::csr_sparse_mat<V, I>& a) {   \
    return a.kvl::csr_sparse_mat<V, I>::spnmi();                                                             \
  }                                                                                                          \
  inline void kvl_##P##_csr_rowsum(std::span<V> d, const kvl::csr_sparse_mat<V, I>& a) {                     \
    a.kvl::csr_sparse_mat<V, I>::rowsum(d);                                                                  \
  }                                                                                                          \
  inline void kvl_##P##_csr_arwsum(std::span<typename kvl::type_traits<V>::real_type> d,                     \
                                   const kvl::csr_sparse_mat<V, I>& a) {                                     \
    a.kvl::csr_sparse_mat<V, I>::arwsum(d);                                                                  \
  }                                                                                                          \
  inline void kvl_##P##_csr_colsum(std::span<V> d, const kvl::csr_sparse_mat<V, I>& a) {                     \
    a.kvl::csr_sparse_mat<V, I>::colsum(d);                                                                  \
  }                                                                                                          \
  inline void kvl_##P##_csr_aclsum(std::span<typename kvl::type_traits<V>::real_type> d,                     \
                                   const kvl::csr_sparse_mat<V, I>& a) {                                     \
    a.kvl::csr_sparse_mat<V, I>::aclsum(d);                                                                  \
  }                                                                                                          \
  inline void kvl_##P##_csr_get_diag(const kvl::csr_sparse_mat<V, I>& a, std::span<V> d, int32_t& info) {    \
    a.kvl::csr_sparse_mat<V, I>::get_diag(d, info);                                                          \
  }                                                                                                          \
  inline void kvl_##P##_csr_scal(std::span<const V> d, kvl::csr_sparse_mat<V, I>& a, int32_t& info,          \
                                 std::optional<char> side = {}) {                                            \
    a.kvl::csr_sparse_mat<V, I>::scalv(d, info, side);                                                       \
  }                                                                                                          \
  inline void kvl_##P##_csr_scals(V d, kvl::csr_sparse_mat<V, I>& a, int32_t& info) {                        \
    a.kvl::csr_sparse_mat<V, I>::scals(d, info);                                                             \
  }
#define KVL_CSR_NORMS_NAMES(L, V) KVL_CSR_NORMS_NAMES_W(L, V, int32_t) KVL_CSR_NORMS_NAMES_W(l##L, V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_CSR_NORMS_NAMES)
#undef KVL_CSR_NORMS_NAMES
#undef KVL_CSR_NORMS_NAMES_W

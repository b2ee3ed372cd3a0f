// The per-member procedures of the COO norms, sums, diagonal and scalings: kvl_?_coo_maxval,
// _csnmi (spnmi), _csnm1 (spnm1), _rowsum, _arwsum, _colsum, _aclsum, _get_diag, _scal (scalv),
// _scals, and their kvl_l?_coo_ twins. Each calls the COO body itself, not the virtual table.
// (kvl_?_coo_scalplusidentity, _spaxpby, _cmpval, _cmpmat: kvl_coo_combine.hpp.)
#pragma once

#include <complex>
#include <cstdint>
#include <optional>
#include <span>

#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"

// Generates ten global inline functions for one name prefix, value type and index width, each
// forwarding to a single member of the COO object passed in. The qualified call
// a.kvl::coo_sparse_mat<V, I>::f fixes the body at compile time, so an override in a class derived
// from the COO one is bypassed even when the object is of that class. Nothing is checked or
// converted on the way: spans, info and an empty side reach the member as given, so its rules on
// lengths and failures apply unchanged. Keep // comments out of the body, since the continued
// lines would become part of them.
#define KVL_COO_NORMS_NAMES_W(P, V, I)                                                                       \
  inline typename kvl::type_traits<V>::real_type kvl_##P##_coo_maxval(const kvl::coo_sparse_mat<V, I>& a) {                     \
    return a.kvl::coo_sparse_mat<V, I>::maxval();                                                            \
  }                                                                                                          \
  inline typename kvl::type_traits<V>::real_type kvl_##P##_coo_csnmi(const kvl::coo_sparse_mat<V, I>& a) {                      \
    return a.kvl::coo_sparse_mat<V, I>::spnmi();                                                             \
  }                                                                                                          \
  inline typename kvl::type_traits<V>::real_type kvl_##P##_coo_csnm1(const kvl::coo_sparse_mat<V, I>& a) {                      \
    return a.kvl::coo_sparse_mat<V, I>::spnm1();                                                             \
  }                                                                                                          \
  inline void kvl_##P##_coo_rowsum(std::span<V> d, const kvl::coo_sparse_mat<V, I>& a) {                     \
    a.kvl::coo_sparse_mat<V, I>::rowsum(d);                                                                  \
  }                                                                                                          \
  inline void kvl_##P##_coo_arwsum(std::span<typename kvl::type_traits<V>::real_type> d, const kvl::coo_sparse_mat<V, I>& a) {  \
    a.kvl::coo_sparse_mat<V, I>::arwsum(d);                                                                  \
  }                                                                                                          \
  inline void kvl_##P##_coo_colsum(std::span<V> d, const kvl::coo_sparse_mat<V, I>& a) {                     \
    a.kvl::coo_sparse_mat<V, I>::colsum(d);                                                                  \
  }                                                                                                          \
  inline void kvl_##P##_coo_aclsum(std::span<typename kvl::type_traits<V>::real_type> d, const kvl::coo_sparse_mat<V, I>& a) {  \
    a.kvl::coo_sparse_mat<V, I>::aclsum(d);                                                                  \
  }                                                                                                          \
  inline void kvl_##P##_coo_get_diag(const kvl::coo_sparse_mat<V, I>& a, std::span<V> d, int32_t& info) {    \
    a.kvl::coo_sparse_mat<V, I>::get_diag(d, info);                                                          \
  }                                                                                                          \
  inline void kvl_##P##_coo_scal(std::span<const V> d, kvl::coo_sparse_mat<V, I>& a, int32_t& info,          \
                                 std::optional<char> side = {}) {                                            \
    a.kvl::coo_sparse_mat<V, I>::scalv(d, info, side);                                                       \
  }                                                                                                          \
  inline void kvl_##P##_coo_scals(V d, kvl::coo_sparse_mat<V, I>& a, int32_t& info) {                        \
    a.kvl::coo_sparse_mat<V, I>::scals(d, info);                                                             \
  }
// The lower-case l is literal text and L the parameter, so l##L is pasted here, before the inner
// macro is expanded, and that one receives a finished prefix. With L = d and V = double, the first
// call yields kvl_d_coo_maxval on int32_t indices and the second kvl_ld_coo_maxval on int64_t
// indices.
#define KVL_COO_NORMS_NAMES(L, V) KVL_COO_NORMS_NAMES_W(L, V, int32_t) KVL_COO_NORMS_NAMES_W(l##L, V, int64_t)
// Expansion happens at this point, so both macros must still be defined here and the #undef lines
// must stay below. No semicolon is needed, because the result is a row of complete function
// definitions; being inline, they may appear in several translation units that include the header.
KVL_FOR_EACH_VALUE_TYPE(KVL_COO_NORMS_NAMES)
#undef KVL_COO_NORMS_NAMES
#undef KVL_COO_NORMS_NAMES_W

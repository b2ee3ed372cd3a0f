// The default bodies of the value-typed classes by name: kvl_?_base_<op> and kvl_l?_base_<op>
// run the base class's default on any matrix, not the override of its dynamic class (a
// format that overrides cp_to_fmt still converts through its cp_to_coo under
// kvl_d_base_cp_to_fmt). The conversions through a temporary COO, zero cleaning, cloning,
// unit-diagonal expansion, transposes, row-block extraction, clipping, vector insertion,
// triangles, the norms (csnmi: spnmi, csnm1: spnm1), the scaled sum, scale-plus-identity
// (scalplusidentity: scalpid) and the comparisons; the scaled solves and the vector forms of
// the 4-byte members (inner_vect_sv: in_vect_sv).
//
// Arguments in the order of the class operations' tables: the matrix where they put it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/modules/serial/kvl_base_mat.hpp"
#include "korvel/base/modules/serial/kvl_base_vect.hpp"

// The conversions with the other index width, X its letter (l: 8 bytes, i: 4 bytes).
#define KVL_BASE_MAT_PARTNER_NAMES(P, V, I, X)                                                             \
  inline void kvl_##P##_base_cp_to_##X##coo(const kvl::base_mat<V, I>& a,                                  \
                                            kvl::coo_sparse_mat<V, kvl::other_index_t<I>>& b, int32_t& info) { \
    a.kvl::base_mat_width<V, I>::cp_to_##X##coo(b, info);                                                  \
  }                                                                                                        \
  inline void kvl_##P##_base_cp_from_##X##coo(kvl::base_mat<V, I>& a,                                      \
                                              const kvl::coo_sparse_mat<V, kvl::other_index_t<I>>& b,      \
                                              int32_t& info) {                                             \
    a.kvl::base_mat_width<V, I>::cp_from_##X##coo(b, info);                                                \
  }                                                                                                        \
  inline void kvl_##P##_base_mv_to_##X##coo(kvl::base_mat<V, I>& a,                                        \
                                            kvl::coo_sparse_mat<V, kvl::other_index_t<I>>& b, int32_t& info) { \
    a.kvl::base_mat_width<V, I>::mv_to_##X##coo(b, info);                                                  \
  }                                                                                                        \
  inline void kvl_##P##_base_mv_from_##X##coo(kvl::base_mat<V, I>& a,                                      \
                                              kvl::coo_sparse_mat<V, kvl::other_index_t<I>>& b, int32_t& info) { \
    a.kvl::base_mat_width<V, I>::mv_from_##X##coo(b, info);                                                \
  }                                                                                                        \
  inline void kvl_##P##_base_cp_to_##X##fmt(const kvl::base_mat<V, I>& a,                                 \
                                            kvl::base_mat<V, kvl::other_index_t<I>>& b, int32_t& info) {   \
    a.kvl::base_mat_width<V, I>::cp_to_##X##fmt(b, info);                                                  \
  }                                                                                                        \
  inline void kvl_##P##_base_cp_from_##X##fmt(kvl::base_mat<V, I>& a,                                      \
                                              const kvl::base_mat<V, kvl::other_index_t<I>>& b, int32_t& info) { \
    a.kvl::base_mat_width<V, I>::cp_from_##X##fmt(b, info);                                                \
  }                                                                                                        \
  inline void kvl_##P##_base_mv_to_##X##fmt(kvl::base_mat<V, I>& a, kvl::base_mat<V, kvl::other_index_t<I>>& b, \
                                            int32_t& info) {                                               \
    a.kvl::base_mat_width<V, I>::mv_to_##X##fmt(b, info);                                                  \
  }                                                                                                        \
  inline void kvl_##P##_base_mv_from_##X##fmt(kvl::base_mat<V, I>& a,                                      \
                                              kvl::base_mat<V, kvl::other_index_t<I>>& b, int32_t& info) { \
    a.kvl::base_mat_width<V, I>::mv_from_##X##fmt(b, info);                                                \
  }

// The defaults of both widths.
#define KVL_BASE_MAT_COMMON_NAMES(P, V, I)                                                                 \
  inline void kvl_##P##_base_cp_to_fmt(const kvl::base_mat<V, I>& a, kvl::base_mat<V, I>& b, int32_t& info) { \
    a.kvl::base_mat_common<V, I>::cp_to_fmt(b, info);                                                      \
  }                                                                                                        \
  inline void kvl_##P##_base_cp_from_fmt(kvl::base_mat<V, I>& a, const kvl::base_mat<V, I>& b, int32_t& info) { \
    a.kvl::base_mat_common<V, I>::cp_from_fmt(b, info);                                                    \
  }                                                                                                        \
  inline void kvl_##P##_base_mv_to_fmt(kvl::base_mat<V, I>& a, kvl::base_mat<V, I>& b, int32_t& info) {    \
    a.kvl::base_mat_common<V, I>::mv_to_fmt(b, info);                                                      \
  }                                                                                                        \
  inline void kvl_##P##_base_mv_from_fmt(kvl::base_mat<V, I>& a, kvl::base_mat<V, I>& b, int32_t& info) {  \
    a.kvl::base_mat_common<V, I>::mv_from_fmt(b, info);                                                    \
  }                                                                                                        \
  inline void kvl_##P##_base_mv_to_coo(kvl::base_mat<V, I>& a, kvl::coo_sparse_mat<V, I>& b, int32_t& info) { \
    a.kvl::base_mat_common<V, I>::mv_to_coo(b, info);                                                      \
  }                                                                                                        \
  inline void kvl_##P##_base_mv_from_coo(kvl::base_mat<V, I>& a, kvl::coo_sparse_mat<V, I>& b, int32_t& info) { \
    a.kvl::base_mat_common<V, I>::mv_from_coo(b, info);                                                    \
  }                                                                                                        \
  inline void kvl_##P##_base_clean_zeros(kvl::base_mat<V, I>& a, int32_t& info) {                          \
    a.kvl::base_mat_common<V, I>::clean_zeros(info);                                                       \
  }                                                                                                        \
  inline void kvl_##P##_base_clone(const kvl::base_mat<V, I>& a, std::unique_ptr<kvl::base_mat<V, I>>& b,  \
                                   int32_t& info) {                                                        \
    a.kvl::base_mat_common<V, I>::clone(b, info);                                                          \
  }                                                                                                        \
  inline void kvl_##P##_base_make_nonunit(kvl::base_mat<V, I>& a) { a.kvl::base_mat_common<V, I>::make_nonunit(); } \
  inline void kvl_##P##_base_transp_1mat(kvl::base_mat<V, I>& a) { a.kvl::base_mat_common<V, I>::transp_1mat(); } \
  inline void kvl_##P##_base_transc_1mat(kvl::base_mat<V, I>& a) { a.kvl::base_mat_common<V, I>::transc_1mat(); } \
  inline void kvl_##P##_base_transp_2mat(const kvl::base_mat<V, I>& a, kvl::base_sparse_mat<I>& b) {       \
    a.kvl::base_mat_common<V, I>::transp_2mat(b);                                                          \
  }                                                                                                        \
  inline void kvl_##P##_base_transc_2mat(const kvl::base_mat<V, I>& a, kvl::base_sparse_mat<I>& b) {       \
    a.kvl::base_mat_common<V, I>::transc_2mat(b);                                                          \
  }                                                                                                        \
  inline void kvl_##P##_base_csgetblk(I imin, I imax, const kvl::base_mat<V, I>& a, kvl::coo_sparse_mat<V, I>& b, \
                                      int32_t& info, const kvl::row_opts<I>& opts = {}) {                  \
    a.kvl::base_mat_common<V, I>::csgetblk(imin, imax, b, info, opts);                                     \
  }                                                                                                        \
  inline void kvl_##P##_base_csclip(const kvl::base_mat<V, I>& a, kvl::coo_sparse_mat<V, I>& b, int32_t& info, \
                                    const kvl::clip_opts<I>& opts = {}) {                                  \
    a.kvl::base_mat_common<V, I>::csclip(b, info, opts);                                                   \
  }                                                                                                        \
  inline void kvl_##P##_base_csput_v(I nz, kvl::base_vect<I>& ia, kvl::base_vect<I>& ja, kvl::base_vect<V>& val, \
                                     kvl::base_mat<V, I>& a, I imin, I imax, I jmin, I jmax, int32_t& info) { \
    a.kvl::base_mat_common<V, I>::csput_v(nz, ia, ja, val, imin, imax, jmin, jmax, info);                  \
  }                                                                                                        \
  inline void kvl_##P##_base_tril(const kvl::base_mat<V, I>& a, kvl::coo_sparse_mat<V, I>& l, int32_t& info, \
                                  const kvl::tri_opts<I>& opts = {}, kvl::coo_sparse_mat<V, I>* u = nullptr) { \
    a.kvl::base_mat_common<V, I>::tril(l, info, opts, u);                                                  \
  }                                                                                                        \
  inline void kvl_##P##_base_triu(const kvl::base_mat<V, I>& a, kvl::coo_sparse_mat<V, I>& u, int32_t& info, \
                                  const kvl::tri_opts<I>& opts = {}, kvl::coo_sparse_mat<V, I>* l = nullptr) { \
    a.kvl::base_mat_common<V, I>::triu(u, info, opts, l);                                                  \
  }                                                                                                        \
  inline typename kvl::type_traits<V>::real_type kvl_##P##_base_csnmi(const kvl::base_mat<V, I>& a) {      \
    return a.kvl::base_mat_common<V, I>::spnmi();                                                          \
  }                                                                                                        \
  inline typename kvl::type_traits<V>::real_type kvl_##P##_base_csnm1(const kvl::base_mat<V, I>& a) {      \
    return a.kvl::base_mat_common<V, I>::spnm1();                                                          \
  }                                                                                                        \
  inline void kvl_##P##_base_scalplusidentity(V d, kvl::base_mat<V, I>& a, int32_t& info) {                \
    a.kvl::base_mat_common<V, I>::scalpid(d, info);                                                        \
  }                                                                                                        \
  inline void kvl_##P##_base_spaxpby(V alpha, kvl::base_mat<V, I>& a, V beta, const kvl::base_mat<V, I>& b, \
                                     int32_t& info) {                                                      \
    a.kvl::base_mat_common<V, I>::spaxpby(alpha, beta, b, info);                                           \
  }                                                                                                        \
  inline bool kvl_##P##_base_cmpval(const kvl::base_mat<V, I>& a, V val, typename kvl::type_traits<V>::real_type tol, \
                                    int32_t& info) {                                                       \
    return a.kvl::base_mat_common<V, I>::cmpval(val, tol, info);                                           \
  }                                                                                                        \
  inline bool kvl_##P##_base_cmpmat(const kvl::base_mat<V, I>& a, const kvl::base_mat<V, I>& b,            \
                                    typename kvl::type_traits<V>::real_type tol, int32_t& info) {          \
    return a.kvl::base_mat_common<V, I>::cmpmat(b, tol, info);                                             \
  }

// The scaled solves and the vector forms, 4-byte members only.
#define KVL_BASE_MAT_SOLVE_NAMES(L, V)                                                                     \
  inline void kvl_##L##_base_cssv(V alpha, const kvl::base_mat<V, int32_t>& a, std::span<const V> x, V beta, \
                                  std::span<V> y, int32_t& info, std::optional<char> trans = {},           \
                                  std::optional<char> scale = {}, std::optional<std::span<const V>> d = {}) { \
    a.kvl::base_mat_width<V, int32_t>::cssv(alpha, x, beta, y, info, trans, scale, d);                     \
  }                                                                                                        \
  inline void kvl_##L##_base_cssm(V alpha, const kvl::base_mat<V, int32_t>& a, kvl::MatView<const V> x, V beta, \
                                  kvl::MatView<V> y, int32_t& info, std::optional<char> trans = {},        \
                                  std::optional<char> scale = {}, std::optional<std::span<const V>> d = {}) { \
    a.kvl::base_mat_width<V, int32_t>::cssm(alpha, x, beta, y, info, trans, scale, d);                     \
  }                                                                                                        \
  inline void kvl_##L##_base_vect_cssv(V alpha, const kvl::base_mat<V, int32_t>& a, kvl::base_vect<V>& x, V beta, \
                                       kvl::base_vect<V>& y, int32_t& info, std::optional<char> trans = {}, \
                                       std::optional<char> scale = {}, kvl::base_vect<V>* d = nullptr) {   \
    a.kvl::base_mat_width<V, int32_t>::vect_cssv(alpha, x, beta, y, info, trans, scale, d);                \
  }                                                                                                        \
  inline void kvl_##L##_base_inner_vect_sv(V alpha, const kvl::base_mat<V, int32_t>& a, kvl::base_vect<V>& x, \
                                           V beta, kvl::base_vect<V>& y, int32_t& info,                    \
                                           std::optional<char> trans = {}) {                               \
    a.kvl::base_mat_width<V, int32_t>::in_vect_sv(alpha, x, beta, y, info, trans);                         \
  }                                                                                                        \
  inline void kvl_##L##_base_vect_mv(V alpha, const kvl::base_mat<V, int32_t>& a, kvl::base_vect<V>& x, V beta, \
                                     kvl::base_vect<V>& y, int32_t& info, std::optional<char> trans = {}) { \
    a.kvl::base_mat_width<V, int32_t>::vect_mv(alpha, x, beta, y, info, trans);                            \
  }

// Binds one value type to its 4-byte and 8-byte members. The prefix l##L is pasted here, before
// the inner macros are expanded, so L = d, V = double yields kvl_d_base_cp_to_fmt for int32_t and
// kvl_ld_base_cp_to_fmt for int64_t. The last argument of the partner names is the letter of the
// opposite width: kvl_d_base_cp_to_lcoo writes a COO with 8-byte indices, kvl_ld_base_cp_to_icoo
// one with 4-byte indices. Swapping the two letters would not compile, because each base_mat_width
// specialization declares only the conversions to its own partner. The solve names are expanded
// once, since the 8-byte specialization has no products or solves.
#define KVL_BASE_MAT_DEFAULT_NAMES(L, V)              \
  KVL_BASE_MAT_COMMON_NAMES(L, V, int32_t)            \
  KVL_BASE_MAT_COMMON_NAMES(l##L, V, int64_t)         \
  KVL_BASE_MAT_PARTNER_NAMES(L, V, int32_t, l)        \
  KVL_BASE_MAT_PARTNER_NAMES(l##L, V, int64_t, i)     \
  KVL_BASE_MAT_SOLVE_NAMES(L, V)
// The helper macros above are expanded only at this point, so they must all stay defined up to
// here and can be dropped right after. The results are ordinary inline functions, not templates:
// their bodies are compiled in every source file that includes this header, and a signature that
// no longer matches its class operation fails there even if nobody calls it. Each body names the
// class in its call, as in a.kvl::base_mat_common<V, I>::clone(b, info), which switches off
// virtual dispatch for that one call; operations that the default body itself calls unqualified on
// the object still reach the overrides of its dynamic class.
KVL_FOR_EACH_VALUE_TYPE(KVL_BASE_MAT_DEFAULT_NAMES)
#undef KVL_BASE_MAT_DEFAULT_NAMES
#undef KVL_BASE_MAT_SOLVE_NAMES
#undef KVL_BASE_MAT_COMMON_NAMES
#undef KVL_BASE_MAT_PARTNER_NAMES

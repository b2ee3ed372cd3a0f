// The per-member procedures of the sparse matrix containers' extraction, triangles, products,
// solves, norms, sums, diagonal, scalings and comparisons: one-line wrappers of the container's
// operations, with the arguments in the procedures' order (kvl_d_csgetrow(imin, imax, a, ...),
// kvl_d_csmv(alpha, a, x, ...), kvl_d_scal for scalv, kvl_d_csnmi for spnmi,
// kvl_d_scalplusidentity for scalpid, kvl_d_csmv_vect / kvl_d_cssv_vect for the vector forms).
// Included by kvl_spmat.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

// Procedures of both widths; P is the member's letters ("d", "ld").
#define KVL_SPMAT_OPS(P, V, I)                                                                                    \
  inline void kvl_##P##_csgetptn(I imin, I imax, const kvl::spmat<V, I>& a, I& nz, kvl::Array1<I>& ia,           \
                                 kvl::Array1<I>& ja, int32_t& info, const kvl::pattern_opts<I>& opts = {}) {      \
    a.csgetptn(imin, imax, nz, ia, ja, info, opts);                                                               \
  }                                                                                                               \
  inline void kvl_##P##_csgetrow(I imin, I imax, const kvl::spmat<V, I>& a, I& nz, kvl::Array1<I>& ia,           \
                                 kvl::Array1<I>& ja, kvl::Array1<V>& val, int32_t& info,                          \
                                 const kvl::row_opts<I>& opts = {}) {                                             \
    a.csgetrow(imin, imax, nz, ia, ja, val, info, opts);                                                          \
  }                                                                                                               \
  inline void kvl_##P##_csgetblk(I imin, I imax, const kvl::spmat<V, I>& a, kvl::spmat<V, I>& b, int32_t& info,  \
                                 const kvl::block_opts<I>& opts = {}) {                                           \
    a.csgetblk(imin, imax, b, info, opts);                                                                        \
  }                                                                                                               \
  inline void kvl_##P##_tril(const kvl::spmat<V, I>& a, kvl::spmat<V, I>& l, int32_t& info,                     \
                             const kvl::tri_opts<I>& opts = {}, kvl::spmat<V, I>* u = nullptr) {                  \
    a.tril(l, info, opts, u);                                                                                     \
  }                                                                                                               \
  inline void kvl_##P##_triu(const kvl::spmat<V, I>& a, kvl::spmat<V, I>& u, int32_t& info,                     \
                             const kvl::tri_opts<I>& opts = {}, kvl::spmat<V, I>* l = nullptr) {                  \
    a.triu(u, info, opts, l);                                                                                     \
  }                                                                                                               \
  inline kvl::type_traits<V>::real_type kvl_##P##_maxval(const kvl::spmat<V, I>& a) { return a.maxval(); }       \
  inline kvl::type_traits<V>::real_type kvl_##P##_csnmi(const kvl::spmat<V, I>& a) { return a.spnmi(); }         \
  inline kvl::type_traits<V>::real_type kvl_##P##_csnm1(const kvl::spmat<V, I>& a) { return a.spnm1(); }         \
  inline kvl::Array1<V> kvl_##P##_rowsum(const kvl::spmat<V, I>& a, int32_t& info) { return a.rowsum(info); }    \
  inline kvl::Array1<kvl::type_traits<V>::real_type> kvl_##P##_arwsum(const kvl::spmat<V, I>& a, int32_t& info) { \
    return a.arwsum(info);                                                                                        \
  }                                                                                                               \
  inline kvl::Array1<V> kvl_##P##_colsum(const kvl::spmat<V, I>& a, int32_t& info) { return a.colsum(info); }    \
  inline kvl::Array1<kvl::type_traits<V>::real_type> kvl_##P##_aclsum(const kvl::spmat<V, I>& a, int32_t& info) { \
    return a.aclsum(info);                                                                                        \
  }                                                                                                               \
  inline kvl::Array1<V> kvl_##P##_get_diag(const kvl::spmat<V, I>& a, int32_t& info) { return a.get_diag(info); } \
  inline void kvl_##P##_scal(std::span<const V> d, kvl::spmat<V, I>& a, int32_t& info,                          \
                             std::optional<char> side = {}) {                                                     \
    a.scalv(d, info, side);                                                                                       \
  }                                                                                                               \
  inline void kvl_##P##_scals(V d, kvl::spmat<V, I>& a, int32_t& info) { a.scals(d, info); }                    \
  inline void kvl_##P##_scalplusidentity(V d, kvl::spmat<V, I>& a, int32_t& info) { a.scalpid(d, info); }       \
  inline void kvl_##P##_spaxpby(V alpha, kvl::spmat<V, I>& a, V beta, const kvl::spmat<V, I>& b, int32_t& info) { \
    a.spaxpby(alpha, beta, b, info);                                                                              \
  }                                                                                                               \
  inline bool kvl_##P##_cmpval(const kvl::spmat<V, I>& a, V val, kvl::type_traits<V>::real_type tol,            \
                               int32_t& info) {                                                                   \
    return a.cmpval(val, tol, info);                                                                              \
  }                                                                                                               \
  inline bool kvl_##P##_cmpmat(const kvl::spmat<V, I>& a, const kvl::spmat<V, I>& b,                            \
                               kvl::type_traits<V>::real_type tol, int32_t& info) {                               \
    return a.cmpmat(b, tol, info);                                                                                \
  }

// The 4-byte procedures of their own: 8-byte index output, products and solves.
#define KVL_SPMAT_OPS_4(P, V)                                                                                     \
  inline void kvl_##P##_lcsgetptn(int32_t imin, int32_t imax, const kvl::spmat<V, int32_t>& a, int32_t& nz,      \
                                  kvl::Array1<int64_t>& ia, kvl::Array1<int64_t>& ja, int32_t& info,              \
                                  const kvl::pattern_opts<int32_t>& opts = {}) {                                  \
    a.lcsgetptn(imin, imax, nz, ia, ja, info, opts);                                                              \
  }                                                                                                               \
  inline void kvl_##P##_lcsgetrow(int32_t imin, int32_t imax, const kvl::spmat<V, int32_t>& a, int32_t& nz,      \
                                  kvl::Array1<int64_t>& ia, kvl::Array1<int64_t>& ja, kvl::Array1<V>& val,        \
                                  int32_t& info, const kvl::pattern_opts<int32_t>& opts = {}) {                   \
    a.lcsgetrow(imin, imax, nz, ia, ja, val, info, opts);                                                         \
  }                                                                                                               \
  inline void kvl_##P##_csmv(V alpha, const kvl::spmat<V, int32_t>& a, std::span<const V> x, V beta,             \
                             std::span<V> y, int32_t& info, std::optional<char> trans = {}) {                     \
    a.csmv(alpha, x, beta, y, info, trans);                                                                       \
  }                                                                                                               \
  inline void kvl_##P##_csmm(V alpha, const kvl::spmat<V, int32_t>& a, kvl::MatView<const V> x, V beta,          \
                             kvl::MatView<V> y, int32_t& info, std::optional<char> trans = {}) {                  \
    a.csmm(alpha, x, beta, y, info, trans);                                                                       \
  }                                                                                                               \
  inline void kvl_##P##_csmv_vect(V alpha, const kvl::spmat<V, int32_t>& a, kvl::vect<V>& x, V beta,             \
                                  kvl::vect<V>& y, int32_t& info, std::optional<char> trans = {}) {               \
    a.csmv_v(alpha, x, beta, y, info, trans);                                                                     \
  }                                                                                                               \
  inline void kvl_##P##_cssv(V alpha, const kvl::spmat<V, int32_t>& a, std::span<const V> x, V beta,             \
                             std::span<V> y, int32_t& info, std::optional<char> trans = {},                       \
                             std::optional<char> scale = {}, std::optional<std::span<const V>> d = {}) {          \
    a.cssv(alpha, x, beta, y, info, trans, scale, d);                                                             \
  }                                                                                                               \
  inline void kvl_##P##_cssm(V alpha, const kvl::spmat<V, int32_t>& a, kvl::MatView<const V> x, V beta,          \
                             kvl::MatView<V> y, int32_t& info, std::optional<char> trans = {},                    \
                             std::optional<char> scale = {}, std::optional<std::span<const V>> d = {}) {          \
    a.cssm(alpha, x, beta, y, info, trans, scale, d);                                                             \
  }                                                                                                               \
  inline void kvl_##P##_cssv_vect(V alpha, const kvl::spmat<V, int32_t>& a, kvl::vect<V>& x, V beta,             \
                                  kvl::vect<V>& y, int32_t& info, std::optional<char> trans = {},                 \
                                  std::optional<char> scale = {}, kvl::vect<V>* d = nullptr) {                    \
    a.cssv_v(alpha, x, beta, y, info, trans, scale, d);                                                           \
  }

// Chooses the widths each operation gets for one value type. With L = d, the shared set gives
// kvl_d_csgetrow on int32_t and kvl_ld_csgetrow on int64_t, but the products and solves come from
// the 4-byte set alone, so kvl_d_csmv is generated and kvl_ld_csmv is not. The 4-byte set also
// carries kvl_d_lcsgetrow, which writes ia and ja as int64_t while imin, imax and nz remain
// int32_t. A wrapper added to the shared set is compiled for both widths, so the container must
// offer that member with int64_t indices too; otherwise it belongs in the 4-byte set.
#define KVL_SPMAT_OPS_NAMES(L, V)  \
  KVL_SPMAT_OPS(L, V, int32_t)     \
  KVL_SPMAT_OPS_4(L, V)            \
  KVL_SPMAT_OPS(l##L, V, int64_t)
// Emits the wrappers for each value type the list macro supplies, with V already a concrete type.
// That is why kvl::type_traits<V>::real_type can be written without typename, even inside
// kvl::Array1<...>; turning these functions into templates would change that and would also stop
// callers' arrays from converting to the std::span parameters of csmv. Argument order matters when
// editing: kvl_d_spaxpby(alpha, a, beta, b, info) becomes a.spaxpby(alpha, beta, b, info), with a
// as the updated object, and tril takes l first with u as an optional pointer, while triu swaps
// the two. The undefs must come after this line, because the macros are looked up when it expands.
KVL_FOR_EACH_VALUE_TYPE(KVL_SPMAT_OPS_NAMES)
#undef KVL_SPMAT_OPS_NAMES
#undef KVL_SPMAT_OPS_4
#undef KVL_SPMAT_OPS

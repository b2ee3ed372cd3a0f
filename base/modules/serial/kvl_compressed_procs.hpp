// The per-member procedures that CSR and CSC (F: csr, csc) share by name: the triangular
// solves kvl_?_F_cssv (inner_cssv) and kvl_?_F_cssm (inner_cssm) of the 4-byte members, and
// the norms, sums, diagonal and scalings kvl_?_F_maxval, _<norm> (the format's own norm:
// CSR's csnmi, CSC's csnm1), _rowsum, _arwsum, _colsum, _aclsum, _get_diag, _scal (scalv),
// _scals of both widths. Each calls the format's body itself, not the virtual table.
#pragma once

#include <complex>
#include <cstdint>
#include <optional>
#include <span>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/infra/kvl_views.hpp"

// Defines one inline free function whose name is pasted together: L = d, F = csr and proc = cssv
// give kvl_d_csr_cssv. X and Y are the argument types, a span pair for one vector or a matrix view
// pair for several. The call names the F##_width base explicitly, so an override in a derived
// class is not taken. An omitted trans is passed on empty and the member decides what that means.
// The index type is fixed to int32_t, so members with another index type do not match.
#define KVL_COMPRESSED_SOLVE_PROC(L, V, F, proc, member, X, Y)                                                \
  inline void kvl_##L##_##F##_##proc(V alpha, const kvl::F##_sparse_mat<V, int32_t>& a, X x, V beta, Y y,     \
                                     int32_t& info, std::optional<char> trans = {}) {                        \
    a.kvl::F##_width<V, int32_t>::member(alpha, x, beta, y, info, trans);                                     \
  }
// Expands to both solves for one value type; L and V must be given as a matching pair, since the
// macro does not check that the letter fits the type. Both results go to y, with info filled in by
// the member.
#define KVL_COMPRESSED_SOLVE_PROCS(L, V, F)                                                                   \
  KVL_COMPRESSED_SOLVE_PROC(L, V, F, cssv, inner_cssv, std::span<const V>, std::span<V>)                     \
  KVL_COMPRESSED_SOLVE_PROC(L, V, F, cssm, inner_cssm, kvl::MatView<const V>, kvl::MatView<V>)

// P is pasted into the names and has to tell apart the combinations of V and I. norm is the suffix
// of the free function and norm_member the method behind it, which lets each format supply its own
// norm: P = d, F = csc and norm = csnm1 define kvl_d_csc_csnm1. Results built from absolute values
// use the real type, so for complex V the spans of arwsum and aclsum differ from those of rowsum
// and colsum. scal and scals take the matrix non-const because they change it, and scal forwards
// to scalv. The output span comes first in the sums but after the matrix in get_diag.
#define KVL_COMPRESSED_REDUCE_PROCS(P, V, I, F, norm, norm_member)                                           \
  inline typename kvl::type_traits<V>::real_type kvl_##P##_##F##_maxval(const kvl::F##_sparse_mat<V, I>& a) { \
    return a.kvl::F##_sparse_mat<V, I>::maxval();                                                            \
  }                                                                                                          \
  inline typename kvl::type_traits<V>::real_type kvl_##P##_##F##_##norm(const kvl::F##_sparse_mat<V, I>& a) { \
    return a.kvl::F##_sparse_mat<V, I>::norm_member();                                                       \
  }                                                                                                          \
  inline void kvl_##P##_##F##_rowsum(std::span<V> d, const kvl::F##_sparse_mat<V, I>& a) {                    \
    a.kvl::F##_sparse_mat<V, I>::rowsum(d);                                                                  \
  }                                                                                                          \
  inline void kvl_##P##_##F##_arwsum(std::span<typename kvl::type_traits<V>::real_type> d,                    \
                                     const kvl::F##_sparse_mat<V, I>& a) {                                   \
    a.kvl::F##_sparse_mat<V, I>::arwsum(d);                                                                  \
  }                                                                                                          \
  inline void kvl_##P##_##F##_colsum(std::span<V> d, const kvl::F##_sparse_mat<V, I>& a) {                    \
    a.kvl::F##_sparse_mat<V, I>::colsum(d);                                                                  \
  }                                                                                                          \
  inline void kvl_##P##_##F##_aclsum(std::span<typename kvl::type_traits<V>::real_type> d,                    \
                                     const kvl::F##_sparse_mat<V, I>& a) {                                   \
    a.kvl::F##_sparse_mat<V, I>::aclsum(d);                                                                  \
  }                                                                                                          \
  inline void kvl_##P##_##F##_get_diag(const kvl::F##_sparse_mat<V, I>& a, std::span<V> d, int32_t& info) {   \
    a.kvl::F##_sparse_mat<V, I>::get_diag(d, info);                                                          \
  }                                                                                                          \
  inline void kvl_##P##_##F##_scal(std::span<const V> d, kvl::F##_sparse_mat<V, I>& a, int32_t& info,         \
                                   std::optional<char> side = {}) {                                          \
    a.kvl::F##_sparse_mat<V, I>::scalv(d, info, side);                                                       \
  }                                                                                                          \
  inline void kvl_##P##_##F##_scals(V d, kvl::F##_sparse_mat<V, I>& a, int32_t& info) {                       \
    a.kvl::F##_sparse_mat<V, I>::scals(d, info);                                                             \
  }

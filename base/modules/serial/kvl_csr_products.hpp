// CSR products as per-member procedures: the 4-byte products kvl_?_csr_csmv, kvl_?_csr_csmm,
// kvl_?_ecsr_csmv (the class bodies themselves, not a virtual call) with their kernels on plain
// arrays (kvl_?_csr_csmv_inner, kvl_?_csr_csmm_inner, kvl_?_ecsr_csmv_inner), and the
// sparse-times-sparse products kvl_{s,d,c,z,ls,ld,lc,lz}csrspspmm.
#pragma once

#include <complex>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"

namespace kvl {

// C = A B into c, a new CSR object of ma x nb whose rows hold their columns in increasing
// order, each once (explicit zeros kept), capacity as grown (2 (nnz(A) + nnz(B)) at first):
// assembled, host-resident, every other flag false. Records under "kvl_csrspspmm": 1119 when
// the inner sizes differ (after the line " Mismatch in SPSPMM: " ma na mb nb on kvl_err_unit),
// 1121 when a factor's pointers do not describe its arrays, 4010 "allocate_mnnz" when c gets
// no room; a work array or a growth that cannot be had returns 4025 with kvl_realloc's record
// only, and no handler call. c is reset at entry, and is null after any failure; c may be a
// or b (the product is built apart and moved in).
template <class V, sparse_index I>
void csr_spspmm(const csr_sparse_mat<V, I>& a, const csr_sparse_mat<V, I>& b, csr_sparse_mat<V, I>& c,
                int32_t& info);

#define KVL_CSR_SPSPMM_EXTERN(L, V)                                                                                \
  extern template void csr_spspmm<V, int32_t>(const csr_sparse_mat<V, int32_t>&, const csr_sparse_mat<V, int32_t>&, \
                                              csr_sparse_mat<V, int32_t>&, int32_t&);                              \
  extern template void csr_spspmm<V, int64_t>(const csr_sparse_mat<V, int64_t>&, const csr_sparse_mat<V, int64_t>&, \
                                              csr_sparse_mat<V, int64_t>&, int32_t&);
KVL_FOR_EACH_VALUE_TYPE(KVL_CSR_SPSPMM_EXTERN)
#undef KVL_CSR_SPSPMM_EXTERN

}  // namespace kvl

// The products of the 4-byte members. The kernels read the arrays as the products do (irp with
// m + 1 pointers for "N", n + 1 for "T" and "C"; x(1:n), y(1:m); blocks of nc columns with
// leading dimensions ldx, ldy; acc nc values) and do nothing when these do not hold.
#define KVL_CSR_PRODUCT_NAMES(L, V)                                                                                 \
  inline void kvl_##L##_csr_csmv(V alpha, const kvl::csr_sparse_mat<V, int32_t>& a, std::span<const V> x, V beta,   \
                                 std::span<V> y, int32_t& info, std::optional<char> trans = {}) {                   \
    a.kvl::csr_width<V, int32_t>::csmv(alpha, x, beta, y, info, trans);                                              \
  }                                                                                                                 \
  inline void kvl_##L##_csr_csmm(V alpha, const kvl::csr_sparse_mat<V, int32_t>& a, kvl::MatView<const V> x, V beta, \
                                 kvl::MatView<V> y, int32_t& info, std::optional<char> trans = {}) {                \
    a.kvl::csr_width<V, int32_t>::csmm(alpha, x, beta, y, info, trans);                                              \
  }                                                                                                                 \
  inline void kvl_##L##_ecsr_csmv(V alpha, const kvl::ecsr_sparse_mat<V>& a, std::span<const V> x, V beta,          \
                                  std::span<V> y, int32_t& info, std::optional<char> trans = {}) {                  \
    a.kvl::ecsr_sparse_mat<V>::csmv(alpha, x, beta, y, info, trans);                                                 \
  }                                                                                                                 \
  void kvl_##L##_csr_csmv_inner(int32_t m, int32_t n, V alpha, std::span<const int32_t> irp,                         \
                                std::span<const int32_t> ja, std::span<const V> val, bool is_unit,                   \
                                std::span<const V> x, V beta, std::span<V> y, bool tra, bool ctra);                  \
  void kvl_##L##_csr_csmm_inner(int32_t m, int32_t n, int32_t nc, V alpha, std::span<const int32_t> irp,             \
                                std::span<const int32_t> ja, std::span<const V> val, bool is_unit,                   \
                                std::span<const V> x, int32_t ldx, V beta, std::span<V> y, int32_t ldy, bool tra,    \
                                bool ctra, std::span<V> acc);                                                        \
  void kvl_##L##_ecsr_csmv_inner(int32_t m, int32_t n, V alpha, std::span<const int32_t> irp,                        \
                                 std::span<const int32_t> ja, std::span<const V> val, int32_t nnerws,                \
                                 std::span<const int32_t> nerwp, std::span<const V> x, std::span<V> y);
KVL_FOR_EACH_VALUE_TYPE(KVL_CSR_PRODUCT_NAMES)
#undef KVL_CSR_PRODUCT_NAMES

// The sparse products: c exactly of the CSR class (an ECSR object does not bind to it).
#define KVL_CSR_SPSPMM_NAME(P, V, I)                                                                     \
  template <std::same_as<kvl::csr_sparse_mat<V, I>> C>                                                  \
  inline void kvl_##P##csrspspmm(const kvl::csr_sparse_mat<V, I>& a, const kvl::csr_sparse_mat<V, I>& b, \
                                 C& c, int32_t& info) {                                                  \
    kvl::csr_spspmm<V, I>(a, b, c, info);                                                                \
  }
#define KVL_CSR_SPSPMM_NAMES(L, V)          \
  KVL_CSR_SPSPMM_NAME(L, V, int32_t)        \
  KVL_CSR_SPSPMM_NAME(l##L, V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_CSR_SPSPMM_NAMES)
#undef KVL_CSR_SPSPMM_NAMES
#undef KVL_CSR_SPSPMM_NAME

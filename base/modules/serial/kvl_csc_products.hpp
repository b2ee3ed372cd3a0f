// CSC products as per-member procedures: the 4-byte products kvl_?_csc_csmv, kvl_?_csc_csmm
// (the class bodies themselves, not a virtual call) and the sparse-times-sparse products
// kvl_{s,d,c,z,ls,ld,lc,lz}cscspspmm.
#pragma once

#include <complex>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"

namespace kvl {

// C = A B into c, a new CSC object of ma x nb whose columns hold their rows in increasing
// order, each once (explicit zeros kept), capacity as grown (2 (nnz(A) + nnz(B)) at first):
// assembled, host-resident, every other flag false. Column j of C sums, for each entry
// (k, B(k, j)) of B's column j in storage order, column k of A scaled by it. Records under
// "kvl_cscspspmm": 1119 when the inner sizes differ (after the line " Mismatch in SPSPMM: "
// ma na mb nb on kvl_err_unit), 1121 when a factor's pointers do not describe its arrays,
// 4010 "allocate_mnnz" when c gets no room; a work array or a growth that cannot be had
// returns 4025 with kvl_realloc's record only, and no handler call. c is reset at entry, and
// is null after any failure; c may be a or b (the product is built apart and moved in). The
// same routine as kvl::csr_spspmm, with the factors' roles exchanged.
template <class V, sparse_index I>
void csc_spspmm(const csc_sparse_mat<V, I>& a, const csc_sparse_mat<V, I>& b, csc_sparse_mat<V, I>& c,
                int32_t& info);

#define KVL_CSC_SPSPMM_EXTERN(L, V)                                                                                \
  extern template void csc_spspmm<V, int32_t>(const csc_sparse_mat<V, int32_t>&, const csc_sparse_mat<V, int32_t>&, \
                                              csc_sparse_mat<V, int32_t>&, int32_t&);                              \
  extern template void csc_spspmm<V, int64_t>(const csc_sparse_mat<V, int64_t>&, const csc_sparse_mat<V, int64_t>&, \
                                              csc_sparse_mat<V, int64_t>&, int32_t&);
KVL_FOR_EACH_VALUE_TYPE(KVL_CSC_SPSPMM_EXTERN)
#undef KVL_CSC_SPSPMM_EXTERN

}  // namespace kvl

// The products of the 4-byte members.
#define KVL_CSC_PRODUCT_NAMES(L, V)                                                                                 \
  inline void kvl_##L##_csc_csmv(V alpha, const kvl::csc_sparse_mat<V, int32_t>& a, std::span<const V> x, V beta,   \
                                 std::span<V> y, int32_t& info, std::optional<char> trans = {}) {                   \
    a.kvl::csc_width<V, int32_t>::csmv(alpha, x, beta, y, info, trans);                                              \
  }                                                                                                                 \
  inline void kvl_##L##_csc_csmm(V alpha, const kvl::csc_sparse_mat<V, int32_t>& a, kvl::MatView<const V> x, V beta, \
                                 kvl::MatView<V> y, int32_t& info, std::optional<char> trans = {}) {                \
    a.kvl::csc_width<V, int32_t>::csmm(alpha, x, beta, y, info, trans);                                              \
  }
KVL_FOR_EACH_VALUE_TYPE(KVL_CSC_PRODUCT_NAMES)
#undef KVL_CSC_PRODUCT_NAMES

// The sparse products: c exactly of the CSC class.
#define KVL_CSC_SPSPMM_NAME(P, V, I)                                                                     \
  template <std::same_as<kvl::csc_sparse_mat<V, I>> C>                                                  \
  inline void kvl_##P##cscspspmm(const kvl::csc_sparse_mat<V, I>& a, const kvl::csc_sparse_mat<V, I>& b, \
                                 C& c, int32_t& info) {                                                  \
    kvl::csc_spspmm<V, I>(a, b, c, info);                                                                \
  }
#define KVL_CSC_SPSPMM_NAMES(L, V)   \
  KVL_CSC_SPSPMM_NAME(L, V, int32_t) \
  KVL_CSC_SPSPMM_NAME(l##L, V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_CSC_SPSPMM_NAMES)
#undef KVL_CSC_SPSPMM_NAMES
#undef KVL_CSC_SPSPMM_NAME

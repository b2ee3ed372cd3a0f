// COO copies and moves by name: the per-member procedures of the COO transfers (the COO bodies
// themselves, not a virtual call), the copies from the COO class of the other index width that
// the base defaults call on their temporaries, and the two entry points without a status.
//
// Copy (cp): the target gets the source's header (across widths all but `symmetric`), sort
// status, count and entries in arrays of exactly max(nnz, 1) slots; a target not sorted by rows
// is then normalised (fix). Move (mv): the three arrays are handed over, the source is freed
// before the normalisation. Source and target one object: only the normalisation runs.
// Narrowing to 4 bytes refuses rows, columns, count or an index beyond the 4-byte range with
// 301 (integers 8, 4); a bad index leaves the target freed. An array that the reallocation
// leaves short is 4000 with the target freed and no entry written.
#pragma once

#include <complex>
#include <cstdint>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"

namespace kvl {

// a becomes a copy of b, indices changed to a's width; failures under "from_coo".
template <class V, sparse_index I>
void cp_coo_from_other(coo_sparse_mat<V, I>& a, const coo_sparse_mat<V, other_index_t<I>>& b, int32_t& info);

// a's own cp_from_coo / mv_from_coo with b; a failure is pushed under "cp_from" / "mv_from".
template <class V, sparse_index I>
void coo_cp_from(coo_sparse_mat<V, I>& a, const coo_sparse_mat<V, I>& b);
template <class V, sparse_index I>
void coo_mv_from(coo_sparse_mat<V, I>& a, coo_sparse_mat<V, I>& b);

#define KVL_COO_COPY_EXTERN(L, V)                                                                                    \
  extern template void cp_coo_from_other<V, int32_t>(coo_sparse_mat<V, int32_t>&, const coo_sparse_mat<V, int64_t>&, \
                                                     int32_t&);                                                      \
  extern template void cp_coo_from_other<V, int64_t>(coo_sparse_mat<V, int64_t>&, const coo_sparse_mat<V, int32_t>&, \
                                                     int32_t&);                                                      \
  extern template void coo_cp_from<V, int32_t>(coo_sparse_mat<V, int32_t>&, const coo_sparse_mat<V, int32_t>&);      \
  extern template void coo_cp_from<V, int64_t>(coo_sparse_mat<V, int64_t>&, const coo_sparse_mat<V, int64_t>&);      \
  extern template void coo_mv_from<V, int32_t>(coo_sparse_mat<V, int32_t>&, coo_sparse_mat<V, int32_t>&);            \
  extern template void coo_mv_from<V, int64_t>(coo_sparse_mat<V, int64_t>&, coo_sparse_mat<V, int64_t>&);
KVL_FOR_EACH_VALUE_TYPE(KVL_COO_COPY_EXTERN)
#undef KVL_COO_COPY_EXTERN

}  // namespace kvl

// One member's names, P its prefix ("d", "ld"), I its index width.
#define KVL_COO_COPY_MEMBER(P, V, I)                                                                                 \
  inline void kvl_##P##_cp_coo_to_coo(const kvl::coo_sparse_mat<V, I>& a, kvl::coo_sparse_mat<V, I>& b,              \
                                      int32_t& info) {                                                               \
    a.kvl::coo_sparse_mat<V, I>::cp_to_coo(b, info);                                                                 \
  }                                                                                                                  \
  inline void kvl_##P##_cp_coo_from_coo(kvl::coo_sparse_mat<V, I>& a, const kvl::coo_sparse_mat<V, I>& b,            \
                                        int32_t& info) {                                                             \
    a.kvl::coo_sparse_mat<V, I>::cp_from_coo(b, info);                                                               \
  }                                                                                                                  \
  inline void kvl_##P##_mv_coo_to_coo(kvl::coo_sparse_mat<V, I>& a, kvl::coo_sparse_mat<V, I>& b, int32_t& info) {   \
    a.kvl::coo_sparse_mat<V, I>::mv_to_coo(b, info);                                                                 \
  }                                                                                                                  \
  inline void kvl_##P##_mv_coo_from_coo(kvl::coo_sparse_mat<V, I>& a, kvl::coo_sparse_mat<V, I>& b, int32_t& info) { \
    a.kvl::coo_sparse_mat<V, I>::mv_from_coo(b, info);                                                               \
  }                                                                                                                  \
  inline void kvl_##P##_cp_coo_to_fmt(const kvl::coo_sparse_mat<V, I>& a, kvl::base_mat<V, I>& b, int32_t& info) {   \
    a.kvl::coo_sparse_mat<V, I>::cp_to_fmt(b, info);                                                                 \
  }                                                                                                                  \
  inline void kvl_##P##_cp_coo_from_fmt(kvl::coo_sparse_mat<V, I>& a, const kvl::base_mat<V, I>& b, int32_t& info) { \
    a.kvl::coo_sparse_mat<V, I>::cp_from_fmt(b, info);                                                               \
  }                                                                                                                  \
  inline void kvl_##P##_mv_coo_to_fmt(kvl::coo_sparse_mat<V, I>& a, kvl::base_mat<V, I>& b, int32_t& info) {         \
    a.kvl::coo_sparse_mat<V, I>::mv_to_fmt(b, info);                                                                 \
  }                                                                                                                  \
  inline void kvl_##P##_mv_coo_from_fmt(kvl::coo_sparse_mat<V, I>& a, kvl::base_mat<V, I>& b, int32_t& info) {       \
    a.kvl::coo_sparse_mat<V, I>::mv_from_fmt(b, info);                                                               \
  }                                                                                                                  \
  inline void kvl_##P##_coo_cp_from(kvl::coo_sparse_mat<V, I>& a, const kvl::coo_sparse_mat<V, I>& b) {              \
    kvl::coo_cp_from<V, I>(a, b);                                                                                    \
  }                                                                                                                  \
  inline void kvl_##P##_coo_mv_from(kvl::coo_sparse_mat<V, I>& a, kvl::coo_sparse_mat<V, I>& b) {                    \
    kvl::coo_mv_from<V, I>(a, b);                                                                                    \
  }

// The per-member names; the width copies are kvl_?_cp_coo_to_lcoo, kvl_?_cp_coo_from_lcoo
// (4 bytes) and kvl_l?_cp_coo_to_icoo, kvl_l?_cp_coo_from_icoo (8 bytes).
#define KVL_COO_COPY_NAMES(L, V)                                                                                       \
  KVL_COO_COPY_MEMBER(L, V, int32_t)                                                                                   \
  KVL_COO_COPY_MEMBER(l##L, V, int64_t)                                                                                \
  inline void kvl_##L##_cp_coo_to_lcoo(const kvl::coo_sparse_mat<V, int32_t>& a, kvl::coo_sparse_mat<V, int64_t>& b,   \
                                       int32_t& info) {                                                                \
    a.kvl::coo_width<V, int32_t>::cp_to_lcoo(b, info);                                                                 \
  }                                                                                                                    \
  inline void kvl_##L##_cp_coo_from_lcoo(kvl::coo_sparse_mat<V, int32_t>& a, const kvl::coo_sparse_mat<V, int64_t>& b, \
                                         int32_t& info) {                                                              \
    kvl::cp_coo_from_other<V, int32_t>(a, b, info);                                                                    \
  }                                                                                                                    \
  inline void kvl_l##L##_cp_coo_to_icoo(const kvl::coo_sparse_mat<V, int64_t>& a, kvl::coo_sparse_mat<V, int32_t>& b,  \
                                        int32_t& info) {                                                               \
    a.kvl::coo_width<V, int64_t>::cp_to_icoo(b, info);                                                                 \
  }                                                                                                                    \
  inline void kvl_l##L##_cp_coo_from_icoo(kvl::coo_sparse_mat<V, int64_t>& a,                                          \
                                          const kvl::coo_sparse_mat<V, int32_t>& b, int32_t& info) {                   \
    kvl::cp_coo_from_other<V, int64_t>(a, b, info);                                                                    \
  }
KVL_FOR_EACH_VALUE_TYPE(KVL_COO_COPY_NAMES)
#undef KVL_COO_COPY_NAMES
#undef KVL_COO_COPY_MEMBER

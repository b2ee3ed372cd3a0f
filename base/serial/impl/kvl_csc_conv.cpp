// CSC conversions: to and from COO, to and from every other format, through the steps shared
// with CSR (kvl_compressed_conv.hpp) with the columns as lines.
//
// From COO: b normalised by columns (its fix), then its columns scanned into icp, which is
// obtained before anything changes hands; the row indices and values are then taken in place,
// each column's rows increasing; entries outside the matrix are dropped. cp_from_coo copies
// b's entries as they are (no row normalisation: both sorts are stable and merge in input
// order, so sorting once by columns gives the same matrix) and moves the copy in.
#include <complex>
#include <cstdint>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_compressed_conv.hpp"

namespace kvl {

using compressed::csc_layout;

// ---- With COO ----
template <class V, sparse_index I>
void csc_sparse_mat<V, I>::cp_from_coo(const coo& b, int32_t& info) {
  info = 0;
  if (b.is_dev()) const_cast<coo&>(b).sync();
  coo tmp;
  info = compressed::copy_entries(b, tmp);
  if (info == 0) this->mv_from_coo(tmp, info);
}

template <class V, sparse_index I>
void csc_sparse_mat<V, I>::mv_from_coo(coo& b, int32_t& info) {
  info = 0;
  b.fix(info, kvl_col_major_);
  if (info != 0) return;
  const compressed::took t = compressed::take_lines<csc_layout>(*this, b, info);
  info = compressed::settled(t, info);
}

template <class V, sparse_index I>
void csc_sparse_mat<V, I>::cp_to_coo(coo& b, int32_t& info) const {
  compressed::copy_to_coo<csc_layout>(*this, b, info);
}

template <class V, sparse_index I>
void csc_sparse_mat<V, I>::mv_to_coo(coo& b, int32_t& info) {
  compressed::move_to_coo<csc_layout>(*this, b, info);
}

// ---- With every format ----
template <class V, sparse_index I>
void csc_sparse_mat<V, I>::cp_to_fmt(object& b, int32_t& info) const {
  compressed::roads<csc_layout, csc_sparse_mat>::cp_to(*this, b, info);
}

template <class V, sparse_index I>
void csc_sparse_mat<V, I>::cp_from_fmt(const object& b, int32_t& info) {
  compressed::roads<csc_layout, csc_sparse_mat>::cp_from(*this, b, info);
}

template <class V, sparse_index I>
void csc_sparse_mat<V, I>::mv_to_fmt(object& b, int32_t& info) {
  compressed::roads<csc_layout, csc_sparse_mat>::mv_to(*this, b, info);
}

template <class V, sparse_index I>
void csc_sparse_mat<V, I>::mv_from_fmt(object& b, int32_t& info) {
  compressed::roads<csc_layout, csc_sparse_mat>::mv_from(*this, b, info);
}

#define KVL_CSC_CONV_MEMBERS(V, I)                                                         \
  template void csc_sparse_mat<V, I>::cp_from_coo(const coo_sparse_mat<V, I>&, int32_t&); \
  template void csc_sparse_mat<V, I>::mv_from_coo(coo_sparse_mat<V, I>&, int32_t&);       \
  template void csc_sparse_mat<V, I>::cp_to_coo(coo_sparse_mat<V, I>&, int32_t&) const;   \
  template void csc_sparse_mat<V, I>::mv_to_coo(coo_sparse_mat<V, I>&, int32_t&);         \
  template void csc_sparse_mat<V, I>::cp_to_fmt(base_mat<V, I>&, int32_t&) const;         \
  template void csc_sparse_mat<V, I>::cp_from_fmt(const base_mat<V, I>&, int32_t&);       \
  template void csc_sparse_mat<V, I>::mv_to_fmt(base_mat<V, I>&, int32_t&);               \
  template void csc_sparse_mat<V, I>::mv_from_fmt(base_mat<V, I>&, int32_t&);
#define KVL_CSC_CONV_INSTANTIATE(L, V) \
  KVL_CSC_CONV_MEMBERS(V, int32_t)     \
  KVL_CSC_CONV_MEMBERS(V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_CSC_CONV_INSTANTIATE)
#undef KVL_CSC_CONV_INSTANTIATE
#undef KVL_CSC_CONV_MEMBERS

}  // namespace kvl

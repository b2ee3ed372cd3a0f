// CSR conversions: to and from COO, to and from every other format, through the steps shared
// with CSC (kvl_compressed_conv.hpp) with the rows as lines.
//
// From COO: a COO sorted by rows keeps its entries where they are (its column order, repeats
// and state pass); one whose rows are found out of order is normalised as an unsorted one;
// any other is normalised (fix) first; entries outside the matrix are dropped. The row
// pointers are obtained before anything changes hands.
#include <complex>
#include <cstdint>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_compressed_conv.hpp"

namespace kvl {

using compressed::csr_layout;
using compressed::took;

// ---- With COO ----
template <class V, sparse_index I>
void csr_sparse_mat<V, I>::cp_from_coo(const coo& b, int32_t& info) {
  info = 0;
  if (b.is_dev()) const_cast<coo&>(b).sync();
  if (b.is_by_rows()) {
    const took t = compressed::copy_lines<csr_layout>(*this, b, info);
    if (t == took::failed) csr_sparse_mat::free();  // the CSR release: an ECSR target keeps its list
    if (t != took::out_of_order) return;
  }
  // A normalised copy: b is not sorted by rows, or says so wrongly.
  coo tmp;
  tmp.coo::cp_from_coo(b, info);
  if (info == 0 && b.is_by_rows()) {
    tmp.coo::set_sort_status(kvl_unsorted_);
    tmp.coo::fix(info);
  }
  if (info != 0) return;
  const took t = compressed::take_lines<csr_layout>(*this, tmp, info);
  info = compressed::settled(t, info);
  if (info != 0) csr_sparse_mat::free();  // the CSR release: an ECSR target keeps its list
}

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::mv_from_coo(coo& b, int32_t& info) {
  info = 0;
  if (b.is_dev()) b.sync();
  if (!b.is_by_rows()) {
    b.fix(info);
    if (info != 0) return;
  }
  took t = compressed::take_lines<csr_layout>(*this, b, info);
  if (t == took::out_of_order) {
    b.set_sort_status(kvl_unsorted_);
    b.fix(info);
    if (info != 0) return;
    t = compressed::take_lines<csr_layout>(*this, b, info);
  }
  info = compressed::settled(t, info);
}

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::cp_to_coo(coo& b, int32_t& info) const {
  compressed::copy_to_coo<csr_layout>(*this, b, info);
}

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::mv_to_coo(coo& b, int32_t& info) {
  compressed::move_to_coo<csr_layout>(*this, b, info);
}

// ---- With every format ----
template <class V, sparse_index I>
void csr_sparse_mat<V, I>::cp_to_fmt(object& b, int32_t& info) const {
  compressed::roads<csr_layout, csr_sparse_mat>::cp_to(*this, b, info);
}

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::cp_from_fmt(const object& b, int32_t& info) {
  compressed::roads<csr_layout, csr_sparse_mat>::cp_from(*this, b, info);
}

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::mv_to_fmt(object& b, int32_t& info) {
  compressed::roads<csr_layout, csr_sparse_mat>::mv_to(*this, b, info);
}

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::mv_from_fmt(object& b, int32_t& info) {
  compressed::roads<csr_layout, csr_sparse_mat>::mv_from(*this, b, info);
}

#define KVL_CSR_CONV_MEMBERS(V, I)                                                         \
  template void csr_sparse_mat<V, I>::cp_from_coo(const coo_sparse_mat<V, I>&, int32_t&); \
  template void csr_sparse_mat<V, I>::mv_from_coo(coo_sparse_mat<V, I>&, int32_t&);       \
  template void csr_sparse_mat<V, I>::cp_to_coo(coo_sparse_mat<V, I>&, int32_t&) const;   \
  template void csr_sparse_mat<V, I>::mv_to_coo(coo_sparse_mat<V, I>&, int32_t&);         \
  template void csr_sparse_mat<V, I>::cp_to_fmt(base_mat<V, I>&, int32_t&) const;         \
  template void csr_sparse_mat<V, I>::cp_from_fmt(const base_mat<V, I>&, int32_t&);       \
  template void csr_sparse_mat<V, I>::mv_to_fmt(base_mat<V, I>&, int32_t&);               \
  template void csr_sparse_mat<V, I>::mv_from_fmt(base_mat<V, I>&, int32_t&);
#define KVL_CSR_CONV_INSTANTIATE(L, V) \
  KVL_CSR_CONV_MEMBERS(V, int32_t)     \
  KVL_CSR_CONV_MEMBERS(V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_CSR_CONV_INSTANTIATE)
#undef KVL_CSR_CONV_INSTANTIATE
#undef KVL_CSR_CONV_MEMBERS

}  // namespace kvl

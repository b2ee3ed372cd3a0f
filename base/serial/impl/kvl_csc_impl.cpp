// CSC storage classes: the small operations, capacity and storage management (the steps shared
// with CSR, the columns as lines), and the classes' instantiation (the conversions are
// instantiated in kvl_csc_conv.cpp).
#include <complex>
#include <cstdint>
#include <memory>
#include <optional>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_compressed_layout.hpp"
#include "korvel/base/serial/impl/kvl_compressed_storage.hpp"
#include "korvel/base/serial/impl/kvl_format_storage.hpp"

namespace kvl {

using compressed::csc_layout;

// ---- Small operations ----
template <class V, sparse_index I>
I csc_sparse_mat<V, I>::get_nzeros() const {
  return compressed::nzeros<csc_layout>(*this);
}

template <class V, sparse_index I>
I csc_sparse_mat<V, I>::get_nz_col(I idx) const {
  return compressed::nz_line<csc_layout>(*this, idx);
}

template <class V, sparse_index I>
I csc_sparse_mat<V, I>::get_size() const {
  return compressed::capacity<csc_layout>(*this);
}

template <class V, sparse_index I>
int64_t csc_sparse_mat<V, I>::sizeof_() const {
  return compressed::bytes<csc_layout>(*this);
}

template <class V, sparse_index I>
void csc_sparse_mat<V, I>::free() {
  compressed::release<csc_layout>(*this);
}

// ---- Capacity and storage management ----
template <class V, sparse_index I>
void csc_sparse_mat<V, I>::allocate_mnnz(I m, I n, std::optional<I> nz) {
  compressed::allocate<csc_layout>(*this, m, n, nz);
}

template <class V, sparse_index I>
void csc_sparse_mat<V, I>::reallocate_nz(I nz) {
  compressed::reallocate<csc_layout>(*this, nz, names::reallocate_nz);
}

template <class V, sparse_index I>
void csc_sparse_mat<V, I>::trim() {
  compressed::trim_arrays<csc_layout>(*this);
}

template <class V, sparse_index I>
void csc_sparse_mat<V, I>::reinit(std::optional<bool> clear) {
  format_storage::reopen(*this, val, clear);
}

// A new plain CSC object, whatever this object's dynamic class.
template <class V, sparse_index I>
void csc_sparse_mat<V, I>::mold(std::unique_ptr<base_mat<V, I>>& b, int32_t& info) const {
  format_storage::mold_into(this->sparse_format<csc_sparse_mat, csc_width<V, I>>::make_empty(), b, info, "csc_mold");
}

#define KVL_CSC_INSTANTIATE(L, V)            \
  template class csc_width<V, int32_t>;      \
  template class csc_width<V, int64_t>;      \
  template class csc_sparse_mat<V, int32_t>; \
  template class csc_sparse_mat<V, int64_t>;
KVL_FOR_EACH_VALUE_TYPE(KVL_CSC_INSTANTIATE)
#undef KVL_CSC_INSTANTIATE

}  // namespace kvl

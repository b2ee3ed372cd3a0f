// CSR and ECSR storage classes: the small operations, capacity and storage management, and the
// classes' instantiation (the conversions are instantiated in kvl_csr_conv.cpp).
#include <complex>
#include <cstdint>
#include <memory>
#include <optional>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_compressed_layout.hpp"
#include "korvel/base/serial/impl/kvl_compressed_storage.hpp"
#include "korvel/base/serial/impl/kvl_format_storage.hpp"

namespace kvl {

// ---- Small operations (the rows are the lines) ----
using compressed::csr_layout;

// These members bind the row layout to storage routines written for compressed formats in general,
// so a change in behaviour usually belongs in those routines. Size queries, release, allocation,
// reallocation and trimming take csr_layout as a template argument, while reinit and mold go
// through helpers that are not tied to a layout. The ECSR class adds a row list, which its own
// free drops before the CSR arrays.
template <class V, sparse_index I>
I csr_sparse_mat<V, I>::get_nzeros() const {
  return compressed::nzeros<csr_layout>(*this);
}

template <class V, sparse_index I>
I csr_sparse_mat<V, I>::get_nz_row(I idx) const {
  // The row index is passed on as given; no range check is made at this level.
  return compressed::nz_line<csr_layout>(*this, idx);
}

template <class V, sparse_index I>
I csr_sparse_mat<V, I>::get_size() const {
  return compressed::capacity<csr_layout>(*this);
}

template <class V, sparse_index I>
int64_t csr_sparse_mat<V, I>::sizeof_() const {
  return compressed::bytes<csr_layout>(*this);
}

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::free() {
  compressed::release<csr_layout>(*this);
}

template <class V>
void ecsr_sparse_mat<V>::free() {
  nerwp.deallocate();
  // The count is cleared along with the array so that the two agree: a later product then sees an
  // empty list.
  nnerws = 0;
  // The qualified name calls the CSR release directly. An unqualified call would find this same
  // function again and recurse without end.
  csr_sparse_mat<V, int32_t>::free();
}

// ---- Capacity and storage management ----
template <class V, sparse_index I>
void csr_sparse_mat<V, I>::allocate_mnnz(I m, I n, std::optional<I> nz) {
  compressed::allocate<csr_layout>(*this, m, n, nz);
}

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::reallocate_nz(I nz) {
  compressed::reallocate<csr_layout>(*this, nz, names::reallocate_nz);
}

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::trim() {
  compressed::trim_arrays<csr_layout>(*this);
}

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::reinit(std::optional<bool> clear) {
  format_storage::reopen(*this, val, clear);
}

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::mold(std::unique_ptr<base_mat<V, I>>& b, int32_t& info) const {
  // The qualified call fixes the kind of the new object to the one this class names, whatever the
  // dynamic type of the object being molded.
  format_storage::mold_into(this->sparse_format<csr_sparse_mat, csr_width<V, I>>::make_empty(), b, info, "csr_mold");
}

// Instantiating a whole class covers the members whose definitions are visible here, so those
// defined in other source files need their own instantiations there. ECSR has a single line
// because it takes no index type.
#define KVL_CSR_INSTANTIATE(L, V)            \
  template class csr_width<V, int32_t>;      \
  template class csr_width<V, int64_t>;      \
  template class csr_sparse_mat<V, int32_t>; \
  template class csr_sparse_mat<V, int64_t>; \
  template class ecsr_sparse_mat<V>;
KVL_FOR_EACH_VALUE_TYPE(KVL_CSR_INSTANTIATE)
#undef KVL_CSR_INSTANTIATE

}  // namespace kvl

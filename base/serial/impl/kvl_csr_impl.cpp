// CSR and ECSR storage classes: the small operations, capacity and storage management, and the
// classes' instantiation (the conversions are instantiated in kvl_csr_conv.cpp).
#include <algorithm>
#include <complex>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_coo_storage.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_csr_arrays.hpp"
#include "korvel/base/serial/impl/kvl_format_storage.hpp"

namespace kvl {

// ---- Small operations ----
template <class V, sparse_index I>
I csr_sparse_mat<V, I>::get_nzeros() const {
  const I m = this->m;
  if (m < 0 || irp.size() < static_cast<int64_t>(m) + 1) return 0;
  return irp[m] - 1;
}

template <class V, sparse_index I>
I csr_sparse_mat<V, I>::get_nz_row(I idx) const {
  const I m = this->m;
  if (idx < 1 || idx > m || irp.size() < static_cast<int64_t>(m) + 1) return 0;
  return irp[idx] - irp[idx - 1];
}

template <class V, sparse_index I>
I csr_sparse_mat<V, I>::get_size() const {
  if (!ja.allocated() && !val.allocated()) return -1;
  if (!ja.allocated()) return static_cast<I>(val.size());
  if (!val.allocated()) return static_cast<I>(ja.size());
  return static_cast<I>(std::min(ja.size(), val.size()));
}

template <class V, sparse_index I>
int64_t csr_sparse_mat<V, I>::sizeof_() const {
  const int64_t isz = std::is_same_v<I, int32_t> ? kvl_sizeof_ip : kvl_sizeof_lp;
  using R = typename type_traits<V>::real_type;
  const int64_t vsz = (std::is_same_v<R, float> ? kvl_sizeof_sp : kvl_sizeof_dp) * (type_traits<V>::is_complex ? 2 : 1);
  return 2 * isz + isz * (irp.size() + ja.size()) + vsz * val.size();
}

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::free() {
  irp.deallocate();
  ja.deallocate();
  val.deallocate();
  this->set_null();
  set_rows(0);
  set_cols(0);
}

template <class V>
void ecsr_sparse_mat<V>::free() {
  nerwp.deallocate();
  nnerws = 0;
  csr_sparse_mat<V, int32_t>::free();
}

// ---- Capacity and storage management ----
template <class V, sparse_index I>
void csr_sparse_mat<V, I>::allocate_mnnz(I m, I n, std::optional<I> nz) {
  kvl_err_scope es("allocate_mnz");
  if (m < 0 || n < 0) {
    es.fail(kvl_err_iarg_neg_, {.i_err = {m < 0 ? 1 : 2, 0}});
    return;
  }
  const I cap = coo_capacity<I>(m, n, nz);
  int32_t info = csr_arrays::resize<I>(irp, static_cast<int64_t>(m) + 1);
  if (info == 0) info = csr_arrays::resize<I>(ja, cap);
  if (info == 0) info = csr_arrays::resize<I>(val, cap);
  if (info != 0) {
    es.mark_failed();  // the header as it was; the reallocation's record stands
    return;
  }
  std::fill(irp.begin(), irp.end(), I(0));
  set_rows(m);
  set_cols(n);
  this->set_bld();
  this->set_triangle(false);
  this->set_unit(false);
  this->set_dupl(kvl_dupl_def_);
  this->set_host();
}

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::reallocate_nz(I nz) {
  kvl_err_scope es(names::reallocate_nz);
  // Never below what irp counts: cut ja and val would be read past by every later walk.
  const I cap = std::max<I>({nz, I(1), get_nzeros()});
  int32_t info = csr_arrays::resize<I>(ja, cap);
  if (info == 0) info = csr_arrays::resize<I>(val, cap);
  if (info == 0) info = csr_arrays::resize_ptrs<I>(irp, static_cast<int64_t>(std::max<I>(this->m, 0)) + 1);
  if (info != 0) es.fail(kvl_err_alloc_dealloc_);
}

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::trim() {
  kvl_err_scope es("trim");
  const I m = this->get_nrows();
  const I nz = std::max<I>(get_nzeros(), 1);
  int32_t info = csr_arrays::resize_ptrs<I>(irp, static_cast<int64_t>(std::max<I>(m, 1)) + 1);
  if (info == 0) info = csr_arrays::resize<I>(ja, nz);
  if (info == 0) info = csr_arrays::resize<I>(val, nz);
  if (info != 0) es.mark_failed();
}

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::reinit(std::optional<bool> clear) {
  format_storage::reopen(*this, val, clear);
}

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::mold(std::unique_ptr<base_mat<V, I>>& b, int32_t& info) const {
  format_storage::mold_into(this->sparse_format<csr_sparse_mat, csr_width<V, I>>::make_empty(), b, info, "csr_mold");
}

#define KVL_CSR_INSTANTIATE(L, V)            \
  template class csr_width<V, int32_t>;      \
  template class csr_width<V, int64_t>;      \
  template class csr_sparse_mat<V, int32_t>; \
  template class csr_sparse_mat<V, int64_t>; \
  template class ecsr_sparse_mat<V>;
KVL_FOR_EACH_VALUE_TYPE(KVL_CSR_INSTANTIATE)
#undef KVL_CSR_INSTANTIATE

}  // namespace kvl

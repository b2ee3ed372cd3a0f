// ECSR: the list of non-empty rows, mold, and the conversions into the class, each the CSR
// conversion on this object (the CSR bodies by qualified name: nothing they call on the target
// re-enters this class) followed by cmp_nerwp through the virtual table.
#include <algorithm>
#include <complex>
#include <cstdint>
#include <memory>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_csr_arrays.hpp"
#include "korvel/base/serial/impl/kvl_csr_reach.hpp"
#include "korvel/base/serial/impl/kvl_format_storage.hpp"
#include "korvel/base/serial/kvl_line_ptrs.hpp"

namespace kvl {

namespace {

// convert() (the CSR conversion, its code in info), then a's list when it succeeded.
template <class V, class F>
void listed(ecsr_sparse_mat<V>& a, int32_t& info, F convert) {
  info = 0;
  convert();
  if (info == 0) a.cmp_nerwp(info);
}

}  // namespace

template <class V>
void ecsr_sparse_mat<V>::cmp_nerwp(int32_t& info) {
  const int32_t m = std::max(this->get_nrows(), 0);
  // Room for every row first; without it nothing is scanned and no list is left.
  info = csr_arrays::resize<int32_t>(nerwp, m);
  if (info != 0) {
    nerwp.deallocate();
    nnerws = 0;
    return;
  }
  const csr_view<V, int32_t> v = csr_rows(*this);
  const int32_t k = v.ok ? line_ptrs::nonempty<int32_t>(v.nlines, v.ptr, nerwp.data()) : 0;
  info = csr_arrays::resize<int32_t>(nerwp, k);
  nnerws = k;
}

template <class V>
void ecsr_sparse_mat<V>::mold(std::unique_ptr<object>& b, int32_t& info) const {
  format_storage::mold_into(this->sparse_format<ecsr_sparse_mat, csr>::make_empty(), b, info, "ecsr_mold");
}

template <class V>
void ecsr_sparse_mat<V>::cp_from_coo(const coo& b, int32_t& info) {
  listed(*this, info, [&] { csr::cp_from_coo(b, info); });
}

template <class V>
void ecsr_sparse_mat<V>::mv_from_coo(coo& b, int32_t& info) {
  listed(*this, info, [&] { csr::mv_from_coo(b, info); });
}

template <class V>
void ecsr_sparse_mat<V>::cp_from_fmt(const object& b, int32_t& info) {
  listed(*this, info, [&] { csr::cp_from_fmt(b, info); });
}

template <class V>
void ecsr_sparse_mat<V>::mv_from_fmt(object& b, int32_t& info) {
  listed(*this, info, [&] { csr::mv_from_fmt(b, info); });
}

#define KVL_ECSR_INSTANTIATE(L, V)                                                               \
  template void ecsr_sparse_mat<V>::cmp_nerwp(int32_t&);                                        \
  template void ecsr_sparse_mat<V>::mold(std::unique_ptr<base_mat<V, int32_t>>&, int32_t&) const; \
  template void ecsr_sparse_mat<V>::cp_from_coo(const coo_sparse_mat<V, int32_t>&, int32_t&);    \
  template void ecsr_sparse_mat<V>::mv_from_coo(coo_sparse_mat<V, int32_t>&, int32_t&);          \
  template void ecsr_sparse_mat<V>::cp_from_fmt(const base_mat<V, int32_t>&, int32_t&);          \
  template void ecsr_sparse_mat<V>::mv_from_fmt(base_mat<V, int32_t>&, int32_t&);
KVL_FOR_EACH_VALUE_TYPE(KVL_ECSR_INSTANTIATE)
#undef KVL_ECSR_INSTANTIATE

}  // namespace kvl

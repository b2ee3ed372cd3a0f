// CSR largest modulus, infinity norm, row and column sums and diagonal: the fronts around the
// passes of kvl_line_reduce.hpp, the rows as lines and the columns as indices. Pointers that do
// not describe the arrays are 1121 under the operation's name (result 0, d untouched); a short
// d is 36 (1, size, m or n) for the sums, 35 (2, size) for the diagonal.
#include <algorithm>
#include <complex>
#include <cstdint>
#include <span>
#include <string_view>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_csr_reach.hpp"
#include "korvel/base/serial/impl/kvl_mat_front.hpp"
#include "korvel/base/serial/kvl_coo_reduce.hpp"
#include "korvel/base/serial/kvl_line_reduce.hpp"

namespace kvl {

namespace {

// t = the stored entries of a, after its host hook; false, with 1121 pushed under `name`,
// when its pointers do not describe its arrays. (The scopes open only on a failure: nothing
// else runs under them.)
template <class V, class I>
bool viewed(const csr_sparse_mat<V, I>& a, csr_view<V, I>& t, std::string_view name) {
  mat_front::synced(a);
  t = csr_rows(a);
  if (t.ok) return true;
  kvl_err_scope scope(name);
  scope.fail(kvl_err_invalid_mat_state_);
  return false;
}

// One of the four sums into d: by rows (lines) or by columns (indices), d holding at least m
// or n elements.
template <bool Abs, bool ByColumns, class V, class I, class D>
void sums(const csr_sparse_mat<V, I>& a, std::span<D> d, std::string_view name) {
  csr_view<V, I> t;
  if (!viewed(a, t, name)) return;
  const int64_t need = ByColumns ? a.get_ncols() : a.get_nrows();
  const auto len = static_cast<int64_t>(d.size());
  if (len < need) {
    kvl_err_scope scope(name);
    scope.fail(kvl_err_input_asize_small_i_, {.l_err = {1, len, need}});
    return;
  }
  const D start = mat_front::start_of<D>(a);
  if constexpr (ByColumns) {
    line_reduce::index_sums<Abs>(t, start, d.data(), len);
  } else {
    line_reduce::line_sums<Abs>(t, start, d.data());
  }
}

}  // namespace

template <class V, sparse_index I>
typename csr_sparse_mat<V, I>::real_type csr_sparse_mat<V, I>::maxval() const {
  csr_view<V, I> t;
  if (!viewed(*this, t, "maxval")) return real_type(0);
  return coo_reduce::max_modulus(t.val, t.nz, this->is_unit());
}

template <class V, sparse_index I>
typename csr_sparse_mat<V, I>::real_type csr_sparse_mat<V, I>::spnmi() const {
  csr_view<V, I> t;
  if (!viewed(*this, t, "csnmi")) return real_type(0);
  return line_reduce::line_norm(t, mat_front::start_of<real_type>(*this));
}

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::rowsum(std::span<V> d) const {
  sums<false, false>(*this, d, "rowsum");
}
template <class V, sparse_index I>
void csr_sparse_mat<V, I>::arwsum(std::span<real_type> d) const {
  sums<true, false>(*this, d, "arwsum");
}
template <class V, sparse_index I>
void csr_sparse_mat<V, I>::colsum(std::span<V> d) const {
  sums<false, true>(*this, d, "colsum");
}
template <class V, sparse_index I>
void csr_sparse_mat<V, I>::aclsum(std::span<real_type> d) const {
  sums<true, true>(*this, d, "aclsum");
}

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::get_diag(std::span<V> d, int32_t& info) const {
  info = 0;
  csr_view<V, I> t;
  if (!viewed(*this, t, "get_diag")) {
    info = kvl_err_invalid_mat_state_;
    return;
  }
  const int64_t k = std::max<int64_t>(std::min<int64_t>(this->get_nrows(), this->get_ncols()), 0);
  const auto len = static_cast<int64_t>(d.size());
  if (len < k) {
    kvl_err_scope scope("get_diag");
    info = scope.fail(kvl_err_input_asize_invalid_i_, {.l_err = {2, len}});
    return;
  }
  if (this->is_unit()) {
    std::fill_n(d.data(), k, V(1));
  } else {
    line_reduce::diagonal(t, d.data(), k);
  }
  std::fill(d.begin() + k, d.end(), V{});
}

#define KVL_CSR_NORMS_MEMBERS(V, I)                                                                          \
  template csr_sparse_mat<V, I>::real_type csr_sparse_mat<V, I>::maxval() const;                             \
  template csr_sparse_mat<V, I>::real_type csr_sparse_mat<V, I>::spnmi() const;                              \
  template void csr_sparse_mat<V, I>::rowsum(std::span<V>) const;                                            \
  template void csr_sparse_mat<V, I>::arwsum(std::span<csr_sparse_mat<V, I>::real_type>) const;              \
  template void csr_sparse_mat<V, I>::colsum(std::span<V>) const;                                            \
  template void csr_sparse_mat<V, I>::aclsum(std::span<csr_sparse_mat<V, I>::real_type>) const;              \
  template void csr_sparse_mat<V, I>::get_diag(std::span<V>, int32_t&) const;
#define KVL_CSR_NORMS_INST(L, V) KVL_CSR_NORMS_MEMBERS(V, int32_t) KVL_CSR_NORMS_MEMBERS(V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_CSR_NORMS_INST)
#undef KVL_CSR_NORMS_INST
#undef KVL_CSR_NORMS_MEMBERS

}  // namespace kvl

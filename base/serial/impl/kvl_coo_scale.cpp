// COO diagonal and scalings: the fronts around the passes of kvl_coo_reduce.hpp. A unit
// diagonal is stored first (make_nonunit); when the matrix still reports it afterwards the
// scaling fails with 4010 "make_nonunit", values unchanged. A short d is 35 (2, size).
#include <algorithm>
#include <complex>
#include <string_view>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_coo_reduce_front.hpp"
#include "korvel/base/serial/impl/kvl_mat_front.hpp"
#include "korvel/base/serial/kvl_coo_reduce.hpp"

namespace kvl {

namespace {

// Every walked value times d, plus one on the stored diagonal when PlusId.
template <bool PlusId, class V, class I>
void scale_all(coo_sparse_mat<V, I>& a, V d, int32_t& info, const char* name) {
  kvl_err_scope scope(std::string_view{name});
  info = 0;
  // Comes before the diagonal is stored, so that the new entries join current host data.
  coo_reduce::synced(a);
  // Must precede the lines below: storing the diagonal can change the count and the arrays, so a
  // count or pointer taken earlier would be stale.
  if (!coo_reduce::nonunit(a, scope, info)) return;
  const int64_t nz = coo_reach(a);
  // The length of the diagonal: 3 for a 3 by 5 matrix, 0 for an empty one.
  const int64_t mnm = std::max<int64_t>(std::min<int64_t>(a.get_nrows(), a.get_ncols()), 0);
  // With d = 2, a diagonal value 3 becomes 6, or 7 with PlusId.
  coo_reduce::scale_all<PlusId>(a.ia.data(), a.ja.data(), a.val.data(), nz, mnm, d);
  // The host arrays now hold the newest values.
  a.set_host();
}

}  // namespace

template <class V, sparse_index I>
void coo_sparse_mat<V, I>::get_diag(std::span<V> d, int32_t& info) const {
  kvl_err_scope scope("get_diag");
  info = 0;
  coo_reduce::synced(*this);
  const int64_t mnm = std::max<int64_t>(std::min<int64_t>(this->get_nrows(), this->get_ncols()), 0);
  const auto len = static_cast<int64_t>(d.size());
  // Refused before d is written: a 3 by 5 matrix needs 3 elements, so d of length 2 fails with 2,
  // 2.
  if (len < mnm) {
    info = scope.fail(kvl_err_input_asize_invalid_i_, {.l_err = {2, len}});
    return;
  }
  // The ones of a unit diagonal are not stored, so they are written directly, and only to the
  // first mnm elements.
  if (this->is_unit()) {
    std::fill_n(d.data(), mnm, V(1));
  } else {
    coo_reduce::diagonal(coo_reduce::triplets_of(*this), d.data(), mnm);
  }
}

// Scales each row, or each column as side selects, by its own element of d.
template <class V, sparse_index I>
void coo_sparse_mat<V, I>::scalv(std::span<const V> d, int32_t& info, std::optional<char> side) {
  kvl_err_scope scope("scal");
  info = 0;
  coo_reduce::synced(*this);
  if (!coo_reduce::nonunit(*this, scope, info)) return;
  const bool cols = mat_front::by_columns(side);
  const auto len = static_cast<int64_t>(d.size());
  // Tested after the diagonal has been stored, so a refusal leaves the values unscaled but a
  // formerly implicit diagonal now explicit.
  if (len < (cols ? this->get_ncols() : this->get_nrows())) {
    info = scope.fail(kvl_err_input_asize_invalid_i_, {.l_err = {2, len}});
    return;
  }
  // Taken only now, so that the count covers diagonal entries just stored.
  const auto t = coo_reduce::triplets_of(*this);
  coo_reduce::scale_lines(ia.data(), ja.data(), val.data(), t.nz, t.nrows, t.ncols, cols, d.data());
  this->set_host();
}

template <class V, sparse_index I>
void coo_sparse_mat<V, I>::scals(V d, int32_t& info) {
  scale_all<false>(*this, d, info, "scals");
}

template <class V, sparse_index I>
void coo_sparse_mat<V, I>::scalpid(V d, int32_t& info) {
  scale_all<true>(*this, d, info, "scalpid");
}

#define KVL_COO_SCALE_MEMBERS(V, I)                                                                          \
  template void coo_sparse_mat<V, I>::get_diag(std::span<V>, int32_t&) const;                                \
  template void coo_sparse_mat<V, I>::scalv(std::span<const V>, int32_t&, std::optional<char>);              \
  template void coo_sparse_mat<V, I>::scals(V, int32_t&);                                                    \
  template void coo_sparse_mat<V, I>::scalpid(V, int32_t&);
#define KVL_COO_SCALE_INST(L, V) KVL_COO_SCALE_MEMBERS(V, int32_t) KVL_COO_SCALE_MEMBERS(V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_COO_SCALE_INST)
#undef KVL_COO_SCALE_INST
#undef KVL_COO_SCALE_MEMBERS

}  // namespace kvl

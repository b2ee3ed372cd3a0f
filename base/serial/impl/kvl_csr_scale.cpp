// CSR scalings: the fronts around the passes of kvl_line_reduce.hpp, rows by line, columns by
// index. A unit diagonal is stored first (make_nonunit); when the matrix still reports it the
// scaling fails with 4010 "make_nonunit". Pointers that do not describe the arrays are 1121, a
// short d 35 (2, size); values unchanged after any failure.
#include <complex>
#include <cstdint>
#include <optional>
#include <span>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_csr_reach.hpp"
#include "korvel/base/serial/impl/kvl_mat_front.hpp"
#include "korvel/base/serial/kvl_line_reduce.hpp"

namespace kvl {

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::scalv(std::span<const V> d, int32_t& info, std::optional<char> side) {
  kvl_err_scope scope("scal");
  info = 0;
  mat_front::synced(*this);
  if (!mat_front::nonunit(*this, scope, info)) return;
  const auto t = csr_rows(*this);
  if (!mat_front::flagged(t.ok, scope, info)) return;
  const bool cols = mat_front::by_columns(side);
  const auto len = static_cast<int64_t>(d.size());
  if (len < (cols ? this->get_ncols() : this->get_nrows())) {
    info = scope.fail(kvl_err_input_asize_invalid_i_, {.l_err = {2, len}});
    return;
  }
  if (cols) {
    line_reduce::scale_indices(t, val.data(), d.data());
  } else {
    line_reduce::scale_lines(t, val.data(), d.data());
  }
  this->set_host();
}

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::scals(V d, int32_t& info) {
  kvl_err_scope scope("scals");
  info = 0;
  mat_front::synced(*this);
  if (!mat_front::nonunit(*this, scope, info)) return;
  const auto t = csr_rows(*this);
  if (!mat_front::flagged(t.ok, scope, info)) return;
  line_reduce::scale_values(val.data(), t.nz, d);
  this->set_host();
}

#define KVL_CSR_SCALE_MEMBERS(V, I)                                                                          \
  template void csr_sparse_mat<V, I>::scalv(std::span<const V>, int32_t&, std::optional<char>);              \
  template void csr_sparse_mat<V, I>::scals(V, int32_t&);
#define KVL_CSR_SCALE_INST(L, V) KVL_CSR_SCALE_MEMBERS(V, int32_t) KVL_CSR_SCALE_MEMBERS(V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_CSR_SCALE_INST)
#undef KVL_CSR_SCALE_INST
#undef KVL_CSR_SCALE_MEMBERS

}  // namespace kvl

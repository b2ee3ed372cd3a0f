// CSC triangular solves inner_cssv and inner_cssm of the 4-byte members: the shared front of
// kvl_line_solve_front.hpp with the columns as lines (CSR's sweeps, roles exchanged).
#include <complex>
#include <cstdint>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_csc_reach.hpp"
#include "korvel/base/serial/impl/kvl_line_solve_front.hpp"
#include "korvel/base/serial/kvl_line_solve.hpp"

namespace kvl {

// Both solves follow one path: open an error scope, reach the full matrix from its width-specific
// base, take the column view, and hand everything to a shared solve front. The roles_by_columns
// argument tells that front that the lines are columns. The vector form works on spans and the
// block form on matrix views, and results and errors come back through y and info.
template <class V>
void csc_width<V, int32_t>::inner_cssv(V alpha, std::span<const V> x, V beta, std::span<V> y, int32_t& info,
                                       std::optional<char> trans) const {
  // The scope is opened first because the front needs it as an argument, and it lasts until the
  // member returns, so it covers the whole solve.
  kvl_err_scope scope(csc_names<V, int32_t>::cssv.buf);
  // This downcast is valid only when the object really is a csc_sparse_mat; calling the member on
  // a bare csc_width would be undefined behaviour.
  const auto& a = static_cast<const csc_sparse_mat<V, int32_t>&>(*this);
  line_solve_front::vector(a, csc_cols(a), line_solve::roles_by_columns, alpha, x, beta, y, info, trans, scope);
}

template <class V>
void csc_width<V, int32_t>::inner_cssm(V alpha, MatView<const V> x, V beta, MatView<V> y, int32_t& info,
                                       std::optional<char> trans) const {
  kvl_err_scope scope(csc_names<V, int32_t>::cssm.buf);
  const auto& a = static_cast<const csc_sparse_mat<V, int32_t>&>(*this);
  line_solve_front::block(a, csc_cols(a), line_solve::roles_by_columns, alpha, x, beta, y, info, trans, scope,
                          "inner_cscsm");
}

// Only the 4-byte width appears because the members defined above belong to csc_width<V, int32_t>.
#define KVL_CSC_SV_INSTANTIATE(L, V)                                                                         \
  template void csc_width<V, int32_t>::inner_cssv(V, std::span<const V>, V, std::span<V>, int32_t&,          \
                                                  std::optional<char>) const;                               \
  template void csc_width<V, int32_t>::inner_cssm(V, MatView<const V>, V, MatView<V>, int32_t&,              \
                                                  std::optional<char>) const;
KVL_FOR_EACH_VALUE_TYPE(KVL_CSC_SV_INSTANTIATE)
#undef KVL_CSC_SV_INSTANTIATE

}  // namespace kvl

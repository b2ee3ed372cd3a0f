// Default bodies of the value-typed sparse storage classes.
//
// The operations a format must provide report a missing override here; the defaults that work
// through other operations are in the included headers, one per area, and are instantiated
// with the classes below.
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_base_mat.hpp"
#include "korvel/base/serial/impl/kvl_base_mat_conv_impl.hpp"
#include "korvel/base/serial/impl/kvl_base_mat_extract_impl.hpp"
#include "korvel/base/serial/impl/kvl_base_mat_norms_impl.hpp"
#include "korvel/base/serial/impl/kvl_base_mat_reshape_impl.hpp"
#include "korvel/base/serial/impl/kvl_base_mat_solve_impl.hpp"

namespace kvl {

// ---- Missing overrides: status 700, nothing else touched ----
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::arwsum(std::span<real_type>) const {
  // With no info argument, a caller has to watch the error records: spnmi compares kvl_get_numerr
  // before and after this call, and on a change fails naming arwsum and returns 0.
  missing("arwsum");
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::aclsum(std::span<real_type>) const {
  missing("aclsum");
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::rowsum(std::span<V>) const {
  missing("rowsum");
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::colsum(std::span<V>) const {
  missing("colsum");
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::mold(holder&, int32_t& info) const {
  info = missing("base_mold");
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::cp_to_coo(coo&, int32_t& info) const {
  // The transposes into another object reset their target before calling this, so with this body
  // the target ends empty. cmpval and cmpmat return false.
  info = missing("to_coo");
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::cp_from_coo(const coo&, int32_t& info) {
  info = missing("from_coo");
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::csgetrow(I, I, I&, Array1<I>&, Array1<I>&, Array1<V>&, int32_t& info,
                                     const row_opts<I>&) const {
  // The entry count and the arrays are not written, so a caller must test info before reading
  // them.
  info = missing("csget");
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::csput_a(I, std::span<const I>, std::span<const I>, std::span<const V>, I, I, I, I,
                                    int32_t& info) {
  info = missing("csput");
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::get_diag(std::span<V>, int32_t& info) const {
  info = missing("get_diag");
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::scals(V, int32_t& info) {
  info = missing(names::scals);
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::scalv(std::span<const V>, int32_t& info, std::optional<char>) {
  info = missing(names::scalv);
}
template <sparse_value V, sparse_index I>
typename base_mat_common<V, I>::real_type base_mat_common<V, I>::maxval() const {
  missing("maxval");
  // A zero result alone does not tell a missing override from a true maximum of zero; only the
  // error record does.
  return real_type(0);
}

template <sparse_value V>
void base_mat_width<V, int32_t>::csmv(V, std::span<const V>, V, std::span<V>, int32_t& info,
                                      std::optional<char>) const {
  // The this-> is required: missing comes from a base that depends on V, so an unqualified call
  // would not find it. vect_mv ends up here too and passes info on as it stands.
  info = this->missing(mat_names<V, int32_t>::csmv);
}
template <sparse_value V>
void base_mat_width<V, int32_t>::csmm(V, MatView<const V>, V, MatView<V>, int32_t& info, std::optional<char>) const {
  info = this->missing(mat_names<V, int32_t>::csmm);
}
template <sparse_value V>
void base_mat_width<V, int32_t>::inner_cssv(V, std::span<const V>, V, std::span<V>, int32_t& info,
                                            std::optional<char>) const {
  // The default cssv, vect_cssv and in_vect_sv all lead to this call, so a format that overrides
  // inner_cssv gets them working as well. Without an override, each of those callers adds its own
  // record naming inner_spsm.
  info = this->missing(mat_names<V, int32_t>::inner_cssv);
}
template <sparse_value V>
void base_mat_width<V, int32_t>::inner_cssm(V, MatView<const V>, V, MatView<V>, int32_t& info,
                                            std::optional<char>) const {
  // When cssm scales from the left it passes a temporary as y. A failure here leaves that
  // temporary unwritten, which is why cssm tests info before scaling it, and the caller's y keeps
  // its values.
  info = this->missing(mat_names<V, int32_t>::inner_cssm);
}
// An explicit class instantiation emits only the members whose definitions are already visible, so
// this must stay below the bodies above and the included impl headers.
#define KVL_BASE_MAT_INST(V)                   \
  template class base_mat_common<V, int32_t>; \
  template class base_mat_common<V, int64_t>; \
  template class base_mat_width<V, int32_t>;  \
  template class base_mat_width<V, int64_t>;  \
  template class base_mat<V, int32_t>;        \
  template class base_mat<V, int64_t>;
// Each line covers one value type with both index widths. A further value type needs its own line
// here, or its uses elsewhere will not link.
KVL_BASE_MAT_INST(float)
KVL_BASE_MAT_INST(double)
KVL_BASE_MAT_INST(std::complex<float>)
KVL_BASE_MAT_INST(std::complex<double>)
#undef KVL_BASE_MAT_INST

}  // namespace kvl

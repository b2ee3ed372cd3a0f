// Default bodies of the value-typed sparse storage classes.
//
// The operations a format must provide report a missing override. The defaults that work
// through a temporary COO report the same way, under their own routine names, until the COO
// storage they stand on exists; clone is built on the factory.
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_base_mat.hpp"

namespace kvl {

// ---- Missing overrides: status 700, nothing else touched ----
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::arwsum(std::span<real_type>) const {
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
  info = missing("to_coo");
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::cp_from_coo(const coo&, int32_t& info) {
  info = missing("from_coo");
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::csgetrow(I, I, I&, Array1<I>&, Array1<I>&, Array1<V>&, int32_t& info,
                                     const row_opts<I>&) const {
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
  return real_type(0);
}

// ---- Defaults through a temporary COO: reported until the COO storage exists ----
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::transc_2mat(header&) const {
  missing(names::transc);
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::transc_1mat() {
  missing(names::transc);
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::transp_1mat() {
  missing(names::transp);
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::transp_2mat(header&) const {
  missing(names::transp);
}
template <sparse_value V, sparse_index I>
bool base_mat_common<V, I>::cmpval(V, real_type, int32_t& info) const {
  info = missing("cmpval");
  return false;
}
template <sparse_value V, sparse_index I>
bool base_mat_common<V, I>::cmpmat(const object&, real_type, int32_t& info) const {
  info = missing("cmpmat");
  return false;
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::mv_to_coo(coo&, int32_t& info) {
  info = missing("to_coo");
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::mv_from_coo(coo&, int32_t& info) {
  info = missing("from_coo");
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::cp_to_fmt(object&, int32_t& info) const {
  info = missing("to_fmt");
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::cp_from_fmt(const object&, int32_t& info) {
  info = missing("from_fmt");
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::mv_to_fmt(object&, int32_t& info) {
  info = missing("to_fmt");
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::mv_from_fmt(object&, int32_t& info) {
  info = missing("from_fmt");
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::csgetblk(I, I, coo&, int32_t& info, const row_opts<I>&) const {
  info = missing("csgetblk");
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::csclip(coo&, int32_t& info, const clip_opts<I>&) const {
  info = missing("csclip");
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::csput_v(I, base_vect<I>&, base_vect<I>&, base_vect<V>&, I, I, I, I, int32_t& info) {
  info = missing("csput_v");
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::tril(coo&, int32_t& info, const tri_opts<I>&, coo*) const {
  info = missing("tril");
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::triu(coo&, int32_t& info, const tri_opts<I>&, coo*) const {
  info = missing("triu");
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::clean_zeros(int32_t& info) {
  info = missing("clean_zeros");
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::make_nonunit() {
  missing("make_nonunit");
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::scalpid(V, int32_t& info) {
  info = missing(names::scalpid);
}
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::spaxpby(V, V, const object&, int32_t& info) {
  info = missing("spaxpby");
}
template <sparse_value V, sparse_index I>
typename base_mat_common<V, I>::real_type base_mat_common<V, I>::spnmi() const {
  missing("csnmi");
  return real_type(0);
}
template <sparse_value V, sparse_index I>
typename base_mat_common<V, I>::real_type base_mat_common<V, I>::spnm1() const {
  missing("csnm1");
  return real_type(0);
}

// ---- clone: a new object of this dynamic class, filled by its own cp_from_fmt ----
// The old object of b is released only after the copy, so b may hold this object.
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::clone(holder& b, int32_t& info) const {
  info = 0;
  holder nb = make_empty();
  if (!nb) {
    info = kvl_err_alloc_dealloc_;
    if (b) b->free();
    b.reset();  // nothing of this object is used after this point
    return;
  }
  nb->cp_from_fmt(static_cast<const object&>(*this), info);
  if (b) b->free();
  b = std::move(nb);
}

// ---- 4-byte partner conversions, products and solves ----
template <sparse_value V>
void base_mat_width<V, int32_t>::cp_to_lcoo(other_coo&, int32_t& info) const {
  info = this->missing("to_lcoo");
}
template <sparse_value V>
void base_mat_width<V, int32_t>::cp_from_lcoo(const other_coo&, int32_t& info) {
  info = this->missing("from_coo");
}
template <sparse_value V>
void base_mat_width<V, int32_t>::mv_to_lcoo(other_coo&, int32_t& info) {
  info = this->missing("to_lcoo");
}
template <sparse_value V>
void base_mat_width<V, int32_t>::mv_from_lcoo(other_coo&, int32_t& info) {
  info = this->missing("from_lcoo");
}
template <sparse_value V>
void base_mat_width<V, int32_t>::cp_to_lfmt(other&, int32_t& info) const {
  info = this->missing("to_lfmt");
}
template <sparse_value V>
void base_mat_width<V, int32_t>::cp_from_lfmt(const other&, int32_t& info) {
  info = this->missing("from_lfmt");
}
template <sparse_value V>
void base_mat_width<V, int32_t>::mv_to_lfmt(other&, int32_t& info) {
  info = this->missing("to_lfmt");
}
template <sparse_value V>
void base_mat_width<V, int32_t>::mv_from_lfmt(other&, int32_t& info) {
  info = this->missing("from_lfmt");
}
template <sparse_value V>
void base_mat_width<V, int32_t>::csmv(V, std::span<const V>, V, std::span<V>, int32_t& info,
                                      std::optional<char>) const {
  info = this->missing(mat_names<V, int32_t>::csmv);
}
template <sparse_value V>
void base_mat_width<V, int32_t>::csmm(V, MatView<const V>, V, MatView<V>, int32_t& info, std::optional<char>) const {
  info = this->missing(mat_names<V, int32_t>::csmm);
}
template <sparse_value V>
void base_mat_width<V, int32_t>::inner_cssv(V, std::span<const V>, V, std::span<V>, int32_t& info,
                                            std::optional<char>) const {
  info = this->missing(mat_names<V, int32_t>::inner_cssv);
}
template <sparse_value V>
void base_mat_width<V, int32_t>::inner_cssm(V, MatView<const V>, V, MatView<V>, int32_t& info,
                                            std::optional<char>) const {
  info = this->missing(mat_names<V, int32_t>::inner_cssm);
}
template <sparse_value V>
void base_mat_width<V, int32_t>::cssv(V, std::span<const V>, V, std::span<V>, int32_t& info, std::optional<char>,
                                      std::optional<char>, std::optional<std::span<const V>>) const {
  info = this->missing(mat_names<V, int32_t>::cssv);
}
template <sparse_value V>
void base_mat_width<V, int32_t>::cssm(V, MatView<const V>, V, MatView<V>, int32_t& info, std::optional<char>,
                                      std::optional<char>, std::optional<std::span<const V>>) const {
  info = this->missing(mat_names<V, int32_t>::cssm);
}
template <sparse_value V>
void base_mat_width<V, int32_t>::in_vect_sv(V, base_vect<V>&, V, base_vect<V>&, int32_t& info,
                                            std::optional<char>) const {
  info = this->missing(mat_names<V, int32_t>::in_vect_sv);
}
template <sparse_value V>
void base_mat_width<V, int32_t>::vect_mv(V, base_vect<V>&, V, base_vect<V>&, int32_t& info,
                                         std::optional<char>) const {
  info = this->missing("vect_mv");
}
template <sparse_value V>
void base_mat_width<V, int32_t>::vect_cssv(V, base_vect<V>&, V, base_vect<V>&, int32_t& info, std::optional<char>,
                                           std::optional<char>, base_vect<V>*) const {
  info = this->missing("vect_cssv");
}

// ---- 8-byte partner conversions ----
template <sparse_value V>
void base_mat_width<V, int64_t>::cp_to_icoo(other_coo&, int32_t& info) const {
  info = this->missing("to_coo");
}
template <sparse_value V>
void base_mat_width<V, int64_t>::cp_from_icoo(const other_coo&, int32_t& info) {
  info = this->missing("from_icoo");
}
template <sparse_value V>
void base_mat_width<V, int64_t>::mv_to_icoo(other_coo&, int32_t& info) {
  info = this->missing("to_icoo");
}
template <sparse_value V>
void base_mat_width<V, int64_t>::mv_from_icoo(other_coo&, int32_t& info) {
  info = this->missing("from_icoo");
}
template <sparse_value V>
void base_mat_width<V, int64_t>::cp_to_ifmt(other&, int32_t& info) const {
  info = this->missing("to_ifmt");
}
template <sparse_value V>
void base_mat_width<V, int64_t>::cp_from_ifmt(const other&, int32_t& info) {
  info = this->missing("from_ifmt");
}
template <sparse_value V>
void base_mat_width<V, int64_t>::mv_to_ifmt(other&, int32_t& info) {
  info = this->missing("to_ifmt");
}
template <sparse_value V>
void base_mat_width<V, int64_t>::mv_from_ifmt(other&, int32_t& info) {
  info = this->missing("from_ifmt");
}

#define KVL_BASE_MAT_INST(V)                   \
  template class base_mat_common<V, int32_t>; \
  template class base_mat_common<V, int64_t>; \
  template class base_mat_width<V, int32_t>;  \
  template class base_mat_width<V, int64_t>;  \
  template class base_mat<V, int32_t>;        \
  template class base_mat<V, int64_t>;
KVL_BASE_MAT_INST(float)
KVL_BASE_MAT_INST(double)
KVL_BASE_MAT_INST(std::complex<float>)
KVL_BASE_MAT_INST(std::complex<double>)
#undef KVL_BASE_MAT_INST

}  // namespace kvl

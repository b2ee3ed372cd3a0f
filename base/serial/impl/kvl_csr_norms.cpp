// CSR largest modulus, infinity norm, row and column sums and diagonal: the shared fronts of
// kvl_line_reduce_front.hpp with the rows as lines and the columns as indices.
#include <complex>
#include <cstdint>
#include <span>

#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_csr_reach.hpp"
#include "korvel/base/serial/impl/kvl_line_reduce_front.hpp"
#include "korvel/base/serial/impl/kvl_mat_front.hpp"
#include "korvel/base/serial/kvl_line_reduce.hpp"

namespace kvl {

namespace {

namespace front = line_reduce_front;
using front::along;

// Row-wise storage is reduced here to norms, sums and the diagonal by passing the matrix and a
// view builder to shared fronts. rows_of is that builder: a thin wrapper whose template arguments
// can be fixed, so it can be handed over as a plain function. Sums along lines give one result per
// row, and sums along indices give one per column. Only spnmi handles the view itself, because it
// calls the line norm directly.
template <class V, class I>
csr_view<V, I> rows_of(const csr_sparse_mat<V, I>& a) {
  return csr_rows(a);
}

}  // namespace

template <class V, sparse_index I>
typename csr_sparse_mat<V, I>::real_type csr_sparse_mat<V, I>::maxval() const {
  return front::maxval(*this, rows_of<V, I>);
}

template <class V, sparse_index I>
typename csr_sparse_mat<V, I>::real_type csr_sparse_mat<V, I>::spnmi() const {
  csr_view<V, I> t;
  // A false return means there is no view to reduce, so the norm is zero and t must not be read.
  if (!front::viewed(*this, rows_of<V, I>, t, "csnmi")) return real_type(0);
  // The infinity norm is the largest row sum of moduli, which is the line norm when rows are
  // lines. Rows holding (2, -5) and (4) have sums 7 and 4, so the result is 7.
  return line_reduce::line_norm(t, mat_front::start_of<real_type>(*this));
}

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::rowsum(std::span<V> d) const {
  // The false argument selects plain sums, in which entries of opposite sign cancel: a row holding
  // 2 and -5 gives -3, where arwsum gives 7.
  front::sums<false>(*this, rows_of<V, I>, along::lines, d, this->get_nrows(), "rowsum");
}
template <class V, sparse_index I>
void csr_sparse_mat<V, I>::arwsum(std::span<real_type> d) const {
  front::sums<true>(*this, rows_of<V, I>, along::lines, d, this->get_nrows(), "arwsum");
}
template <class V, sparse_index I>
void csr_sparse_mat<V, I>::colsum(std::span<V> d) const {
  // Column sums cut across the storage order, so entries from different rows add into the same
  // element of d, whose length is tied to get_ncols.
  front::sums<false>(*this, rows_of<V, I>, along::indices, d, this->get_ncols(), "colsum");
}
template <class V, sparse_index I>
void csr_sparse_mat<V, I>::aclsum(std::span<real_type> d) const {
  // The true argument selects sums of moduli, which is why d holds real_type even when V is
  // complex.
  front::sums<true>(*this, rows_of<V, I>, along::indices, d, this->get_ncols(), "aclsum");
}

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::get_diag(std::span<V> d, int32_t& info) const {
  front::get_diag(*this, rows_of<V, I>, d, info);
}

// The return and span types are written through the class because real_type depends on V; the
// signatures must match the definitions above exactly.
#define KVL_CSR_NORMS_MEMBERS(V, I)                                                                          \
  template csr_sparse_mat<V, I>::real_type csr_sparse_mat<V, I>::maxval() const;                             \
  template csr_sparse_mat<V, I>::real_type csr_sparse_mat<V, I>::spnmi() const;                              \
  template void csr_sparse_mat<V, I>::rowsum(std::span<V>) const;                                            \
  template void csr_sparse_mat<V, I>::arwsum(std::span<csr_sparse_mat<V, I>::real_type>) const;              \
  template void csr_sparse_mat<V, I>::colsum(std::span<V>) const;                                            \
  template void csr_sparse_mat<V, I>::aclsum(std::span<csr_sparse_mat<V, I>::real_type>) const;              \
  template void csr_sparse_mat<V, I>::get_diag(std::span<V>, int32_t&) const;
// L is accepted only because the value-type list passes two arguments; the expansion uses V alone,
// once for each index width.
#define KVL_CSR_NORMS_INST(L, V) KVL_CSR_NORMS_MEMBERS(V, int32_t) KVL_CSR_NORMS_MEMBERS(V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_CSR_NORMS_INST)
#undef KVL_CSR_NORMS_INST
#undef KVL_CSR_NORMS_MEMBERS

}  // namespace kvl

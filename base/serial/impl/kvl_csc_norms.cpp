// CSC largest modulus, 1-norm, column and row sums and diagonal: the shared fronts of
// kvl_line_reduce_front.hpp with the columns as lines and the rows as indices.
#include <complex>
#include <cstdint>
#include <span>

#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_csc_reach.hpp"
#include "korvel/base/serial/impl/kvl_line_reduce_front.hpp"
#include "korvel/base/serial/impl/kvl_mat_front.hpp"
#include "korvel/base/serial/kvl_line_reduce.hpp"

namespace kvl {

namespace {

namespace front = line_reduce_front;
using front::along;

}  // namespace

// The reductions here hold no loop over the entries: the members give the matrix and csc_cols, the
// function that builds the column view, to a front that does the work. What differs between them
// is the direction of the sum, the length named for the result, and whether values or moduli are
// added. spnm1 takes two steps instead, first obtaining the view and then reducing it. The macros
// at the end generate the definitions for both index widths.
template <class V, sparse_index I>
typename csc_sparse_mat<V, I>::real_type csc_sparse_mat<V, I>::maxval() const {
  return front::maxval(*this, csc_cols<V, I>);
}

template <class V, sparse_index I>
typename csc_sparse_mat<V, I>::real_type csc_sparse_mat<V, I>::spnm1() const {
  csr_view<V, I> t;
  // The view t is read only after viewed has returned true; otherwise the norm is zero and t stays
  // unused.
  if (!front::viewed(*this, csc_cols<V, I>, t, "csnm1")) return real_type(0);
  // The 1-norm is the largest column sum of moduli, so with columns as lines it is the line norm.
  // Columns holding (1, -3) and (2) have sums 4 and 2, which gives 4.
  return line_reduce::line_norm(t, mat_front::start_of<real_type>(*this));
}

template <class V, sparse_index I>
void csc_sparse_mat<V, I>::colsum(std::span<V> d) const {
  // The direction and the length belong together: along::lines yields one sum per column, hence
  // get_ncols. Changing one without the other would size d for the wrong dimension.
  front::sums<false>(*this, csc_cols<V, I>, along::lines, d, this->get_ncols(), "colsum");
}
template <class V, sparse_index I>
void csc_sparse_mat<V, I>::aclsum(std::span<real_type> d) const {
  front::sums<true>(*this, csc_cols<V, I>, along::lines, d, this->get_ncols(), "aclsum");
}
template <class V, sparse_index I>
void csc_sparse_mat<V, I>::rowsum(std::span<V> d) const {
  // A row's entries are scattered over the columns, so this sum is gathered by row index and d is
  // measured against get_nrows.
  front::sums<false>(*this, csc_cols<V, I>, along::indices, d, this->get_nrows(), "rowsum");
}
template <class V, sparse_index I>
void csc_sparse_mat<V, I>::arwsum(std::span<real_type> d) const {
  front::sums<true>(*this, csc_cols<V, I>, along::indices, d, this->get_nrows(), "arwsum");
}

template <class V, sparse_index I>
void csc_sparse_mat<V, I>::get_diag(std::span<V> d, int32_t& info) const {
  front::get_diag(*this, csc_cols<V, I>, d, info);
}

// The member bodies live in this source file, so other translation units can link only to the
// instantiations listed here. A new member needs its own line.
#define KVL_CSC_NORMS_MEMBERS(V, I)                                                                          \
  template csc_sparse_mat<V, I>::real_type csc_sparse_mat<V, I>::maxval() const;                             \
  template csc_sparse_mat<V, I>::real_type csc_sparse_mat<V, I>::spnm1() const;                              \
  template void csc_sparse_mat<V, I>::colsum(std::span<V>) const;                                            \
  template void csc_sparse_mat<V, I>::aclsum(std::span<csc_sparse_mat<V, I>::real_type>) const;              \
  template void csc_sparse_mat<V, I>::rowsum(std::span<V>) const;                                            \
  template void csc_sparse_mat<V, I>::arwsum(std::span<csc_sparse_mat<V, I>::real_type>) const;              \
  template void csc_sparse_mat<V, I>::get_diag(std::span<V>, int32_t&) const;
#define KVL_CSC_NORMS_INST(L, V) KVL_CSC_NORMS_MEMBERS(V, int32_t) KVL_CSC_NORMS_MEMBERS(V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_CSC_NORMS_INST)
#undef KVL_CSC_NORMS_INST
#undef KVL_CSC_NORMS_MEMBERS

}  // namespace kvl

// CSC scalings: the shared fronts of kvl_line_reduce_front.hpp, the rows as indices.
#include <complex>
#include <cstdint>
#include <optional>
#include <span>

#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_csc_reach.hpp"
#include "korvel/base/serial/impl/kvl_line_reduce_front.hpp"

namespace kvl {

namespace {

// Both scalings change stored values and leave the pattern alone, so they need two things from the
// matrix: the column view to find the entries, and a writable pointer to the values. csc_cols
// takes a const matrix and supplies the first, while values_of takes a mutable one and supplies
// the second. The fronts receive both as functions and call them on the matrix.
template <class V, class I>
V* values_of(csc_sparse_mat<V, I>& a) {
  return a.val.data();
}

}  // namespace

template <class V, sparse_index I>
void csc_sparse_mat<V, I>::scalv(std::span<const V> d, int32_t& info, std::optional<char> side) {
  // The template arguments of csc_cols and values_of are spelled out because a bare function
  // template name gives the front's parameter no single type to deduce.
  line_reduce_front::scalv(*this, csc_cols<V, I>, values_of<V, I>, line_reduce_front::along::indices, d, info,
                           side);
}

template <class V, sparse_index I>
void csc_sparse_mat<V, I>::scals(V d, int32_t& info) {
  line_reduce_front::scals(*this, csc_cols<V, I>, values_of<V, I>, d, info);
}

#define KVL_CSC_SCALE_MEMBERS(V, I)                                                                          \
  template void csc_sparse_mat<V, I>::scalv(std::span<const V>, int32_t&, std::optional<char>);              \
  template void csc_sparse_mat<V, I>::scals(V, int32_t&);
#define KVL_CSC_SCALE_INST(L, V) KVL_CSC_SCALE_MEMBERS(V, int32_t) KVL_CSC_SCALE_MEMBERS(V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_CSC_SCALE_INST)
#undef KVL_CSC_SCALE_INST
#undef KVL_CSC_SCALE_MEMBERS

}  // namespace kvl

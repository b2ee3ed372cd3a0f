// CSR scalings: the shared fronts of kvl_line_reduce_front.hpp, the rows as lines.
#include <complex>
#include <cstdint>
#include <optional>
#include <span>

#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_csr_reach.hpp"
#include "korvel/base/serial/impl/kvl_line_reduce_front.hpp"

namespace kvl {

namespace {

// Both scalings delegate to line_reduce_front, giving it the matrix and two accessors: a read view
// of the rows and a pointer to the writable values. Because functions are passed rather than
// pointers, the front can fetch the arrays at the point where it needs them. Failures come back
// through info.
template <class V, class I>
csr_view<V, I> rows_of(const csr_sparse_mat<V, I>& a) {
  return csr_rows(a);
}
template <class V, class I>
V* values_of(csr_sparse_mat<V, I>& a) {
  return a.val.data();
}

}  // namespace

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::scalv(std::span<const V> d, int32_t& info, std::optional<char> side) {
  line_reduce_front::scalv(*this, rows_of<V, I>, values_of<V, I>, line_reduce_front::along::lines, d, info, side);
}

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::scals(V d, int32_t& info) {
  line_reduce_front::scals(*this, rows_of<V, I>, values_of<V, I>, d, info);
}

#define KVL_CSR_SCALE_MEMBERS(V, I)                                                                          \
  template void csr_sparse_mat<V, I>::scalv(std::span<const V>, int32_t&, std::optional<char>);              \
  template void csr_sparse_mat<V, I>::scals(V, int32_t&);
// Every value type is instantiated for both index widths, which lets the member definitions stay
// in this source file.
#define KVL_CSR_SCALE_INST(L, V) KVL_CSR_SCALE_MEMBERS(V, int32_t) KVL_CSR_SCALE_MEMBERS(V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_CSR_SCALE_INST)
#undef KVL_CSR_SCALE_INST
#undef KVL_CSR_SCALE_MEMBERS

}  // namespace kvl

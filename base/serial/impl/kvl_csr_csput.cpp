// CSR update-state insertion: the compressed-storage front (kvl_line_csput.hpp) with the rows as
// lines, so each triplet's column is searched in its row's stretch of ja.
#include <complex>
#include <cstdint>
#include <span>
#include <utility>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_csr_reach.hpp"
#include "korvel/base/serial/impl/kvl_line_csput.hpp"

namespace kvl {

// Coordinate triplets are put into rows that already exist, with the search and update left to a
// shared front. csput_a is the member entry and reports through info, whereas csr_srch_upd is a
// free function that returns its status directly. Both supply a callable yielding the row view
// together with a writable pointer to the values. The four unnamed index arguments of csput_a take
// no part in the work.
template <class V, sparse_index I>
void csr_sparse_mat<V, I>::csput_a(I nz, std::span<const I> ia, std::span<const I> ja, std::span<const V> val, I, I,
                                   I, I, int32_t& info) {
  line_csput::put<true>(*this, {names::csput_a, names::srch_upd}, nz, ia, ja, val, info,
                        [this] { return std::pair{csr_rows(*this), this->val.data()}; });
}

template <class V, sparse_index I>
int32_t csr_srch_upd(csr_sparse_mat<V, I>& a, I nz, std::span<const I> ia, std::span<const I> ja,
                     std::span<const V> val) {
  // The view and value pointer are built when the callable runs, not when it is passed, so they
  // describe the arrays as they stand at that moment. The captured reference must therefore
  // outlive the call, which it does here.
  return line_csput::search_spans<true>(a, csr_names<V, I>::srch_upd, nz, ia, ja, val,
                                        [&a] { return std::pair{csr_rows(a), a.val.data()}; });
}

// csr_srch_upd is not a class member, so it needs an instantiation of its own beside that of
// csput_a.
#define KVL_CSR_CSPUT_W(V, I)                                                                                 \
  template void csr_sparse_mat<V, I>::csput_a(I, std::span<const I>, std::span<const I>, std::span<const V>, I, \
                                              I, I, I, int32_t&);                                             \
  template int32_t csr_srch_upd(csr_sparse_mat<V, I>&, I, std::span<const I>, std::span<const I>,               \
                                std::span<const V>);
#define KVL_CSR_CSPUT_INSTANTIATE(L, V) \
  KVL_CSR_CSPUT_W(V, int32_t)           \
  KVL_CSR_CSPUT_W(V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_CSR_CSPUT_INSTANTIATE)
#undef KVL_CSR_CSPUT_INSTANTIATE
#undef KVL_CSR_CSPUT_W

}  // namespace kvl

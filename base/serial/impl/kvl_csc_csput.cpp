// CSC update-state insertion: the compressed-storage front (kvl_line_csput.hpp) with the columns
// as lines, so each triplet's row is searched in its column's stretch of ia.
#include <complex>
#include <cstdint>
#include <span>
#include <utility>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_csc_reach.hpp"
#include "korvel/base/serial/impl/kvl_line_csput.hpp"

namespace kvl {

// Updates values already stored in a CSC matrix from a list of triplets, and offers the search
// alone as a free function. Both entry points hand the triplets to the shared line front, together
// with a callable that yields the column view and the value array to write. The four unnamed index
// parameters of csput_a are not read.
template <class V, sparse_index I>
void csc_sparse_mat<V, I>::csput_a(I nz, std::span<const I> ia, std::span<const I> ja, std::span<const V> val, I, I,
                                   I, I, int32_t& info) {
  // The callable delays taking the view and pointer until the front asks for them. Inside it,
  // this->val is the matrix's array; a bare val would name the incoming triplet values.
  line_csput::put<false, true>(*this, {names::csput_a, names::srch_upd}, nz, ia, ja, val, info,
                               [this] { return std::pair{csc_cols(*this), this->val.data()}; });
}

template <class V, sparse_index I>
int32_t csc_srch_upd(csc_sparse_mat<V, I>& a, I nz, std::span<const I> ia, std::span<const I> ja,
                     std::span<const V> val) {
  // The search's int32_t result goes back to the caller as it is, since there is no info argument
  // here.
  return line_csput::search_spans<false>(a, csc_names<V, I>::srch_upd, nz, ia, ja, val,
                                         [&a] { return std::pair{csc_cols(a), a.val.data()}; });
}

#define KVL_CSC_CSPUT_W(V, I)                                                                                 \
  template void csc_sparse_mat<V, I>::csput_a(I, std::span<const I>, std::span<const I>, std::span<const V>, I, \
                                              I, I, I, int32_t&);                                             \
  template int32_t csc_srch_upd(csc_sparse_mat<V, I>&, I, std::span<const I>, std::span<const I>,               \
                                std::span<const V>);
// Both index widths are instantiated, so the 8-byte matrices use this same insertion code.
#define KVL_CSC_CSPUT_INSTANTIATE(L, V) \
  KVL_CSC_CSPUT_W(V, int32_t)           \
  KVL_CSC_CSPUT_W(V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_CSC_CSPUT_INSTANTIATE)
#undef KVL_CSC_CSPUT_INSTANTIATE
#undef KVL_CSC_CSPUT_W

}  // namespace kvl

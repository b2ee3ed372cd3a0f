// The sparse matrix containers of the eight members: life cycle, insertion, conversions,
// header queries and setters, extraction and triangles, products, solves, norms, sums,
// scalings and comparisons (bodies in the kvl_spmat_*_impl.hpp headers), instantiated here.
#include <complex>
#include <cstdint>

// The life-cycle header first: the others use its helpers.
#include "korvel/base/serial/impl/kvl_spmat_life_impl.hpp"
// clang-format off
#include "korvel/base/serial/impl/kvl_spmat_conv_impl.hpp"
#include "korvel/base/serial/impl/kvl_spmat_header_impl.hpp"
#include "korvel/base/serial/impl/kvl_spmat_extract_impl.hpp"
#include "korvel/base/serial/impl/kvl_spmat_measure_impl.hpp"
// clang-format on
// Clipping, transposes, index-width transfers, split and merge.
#include "korvel/base/serial/impl/kvl_spmat_clip_impl.hpp"
#include "korvel/base/serial/impl/kvl_spmat_split_impl.hpp"
#include "korvel/base/serial/impl/kvl_spmat_width_impl.hpp"

namespace kvl {

#define KVL_SPMAT_INSTANTIATE(L, V)            \
  template class spmat_common<V, int32_t>;   \
  template class spmat_common<V, int64_t>;   \
  template class spmat_width<V, int32_t>;    \
  template class spmat_width<V, int64_t>;    \
  template class spmat<V, int32_t>;          \
  template class spmat<V, int64_t>;
KVL_FOR_EACH_VALUE_TYPE(KVL_SPMAT_INSTANTIATE)
#undef KVL_SPMAT_INSTANTIATE

}  // namespace kvl

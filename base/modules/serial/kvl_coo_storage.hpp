// COO capacity rules and the plain routines of storage management and insertion:
//   coo_capacity           the capacity allocate_mnnz gives (max(nz, 1), else max(7m, 7n, 1));
//   coo_growth_request     the length csput_a asks for when the entries do not fit;
//   coo_clean_negidx_inner compaction of the triplets whose row and column are both above 0;
//   coo_csput_a            the COO insertion called statically (kvl_?_coo_csput_a).
// The class operations are declared with the class (kvl_coo_sparse_mat.hpp).
#pragma once

#include <algorithm>
#include <complex>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <type_traits>

#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"

namespace kvl {

// max(nz, 1) when nz is given, else max(7m, 7n, 1) formed in 64 bits and capped at the largest
// count of the width.
template <sparse_index I>
constexpr I coo_capacity(I m, I n, std::optional<I> nz = {}) {
  if (nz) return std::max<I>(*nz, 1);
  constexpr int64_t top = std::numeric_limits<I>::max();
  const auto seven = [](int64_t x) { return x > top / 7 ? top : 7 * x; };
  return static_cast<I>(std::max({seven(m), seven(n), int64_t(1)}));
}

// The length csput_a asks for when `size` slots hold fewer than `needed` entries:
// max(needed, g), g = 1.5f * float(size) truncated toward zero; g counts only inside the range
// of the width (4 bytes: up to 2147483647, 8 bytes: the 64-bit range).
template <sparse_index I>
constexpr int64_t coo_growth_request(int64_t size, int64_t needed) {
  const float g = static_cast<float>(size) * 1.5f;
  constexpr float top = std::is_same_v<I, int32_t> ? 2147483648.0f : 9223372036854775808.0f;
  if (g < top && g > -top) return std::max<int64_t>(needed, static_cast<int64_t>(g));
  return needed;
}

// Keeps, in order, the entries 1..nzin (no further than the shortest view) whose row and
// column index are both above 0; nzout is their number; info is always 0.
template <class V, sparse_index I>
void coo_clean_negidx_inner(I nzin, const StridedView<I>& ia, const StridedView<I>& ja, const StridedView<V>& val,
                            I& nzout, int32_t& info);

// The COO insertion of a, bound statically (a caller that holds the COO class itself).
template <class V, sparse_index I>
inline void coo_csput_a(I nz, std::span<const I> ia, std::span<const I> ja, std::span<const V> val,
                        coo_sparse_mat<V, I>& a, I imin, I imax, I jmin, I jmax, int32_t& info) {
  a.coo_sparse_mat<V, I>::csput_a(nz, ia, ja, val, imin, imax, jmin, jmax, info);
}

#define KVL_COO_STORAGE_EXTERN(V)                                                                               \
  extern template void coo_clean_negidx_inner<V, int32_t>(int32_t, const StridedView<int32_t>&,                \
                                                          const StridedView<int32_t>&, const StridedView<V>&, \
                                                          int32_t&, int32_t&);                                 \
  extern template void coo_clean_negidx_inner<V, int64_t>(int64_t, const StridedView<int64_t>&,                \
                                                          const StridedView<int64_t>&, const StridedView<V>&, \
                                                          int64_t&, int32_t&);
KVL_COO_STORAGE_EXTERN(float)
KVL_COO_STORAGE_EXTERN(double)
KVL_COO_STORAGE_EXTERN(std::complex<float>)
KVL_COO_STORAGE_EXTERN(std::complex<double>)
#undef KVL_COO_STORAGE_EXTERN

}  // namespace kvl

// The per-member routines kvl_?_coo_csput_a, kvl_?_coo_clean_negidx_inner and their l? twins.
#define KVL_COO_STORAGE_NAMES_W(P, V, I)                                                                     \
  inline void kvl_##P##_coo_csput_a(I nz, std::span<const I> ia, std::span<const I> ja,                     \
                                    std::span<const V> val, kvl::coo_sparse_mat<V, I>& a, I imin, I imax,   \
                                    I jmin, I jmax, int32_t& info) {                                        \
    kvl::coo_csput_a<V, I>(nz, ia, ja, val, a, imin, imax, jmin, jmax, info);                               \
  }                                                                                                         \
  inline void kvl_##P##_coo_clean_negidx_inner(I nzin, const kvl::StridedView<I>& ia,                       \
                                               const kvl::StridedView<I>& ja, const kvl::StridedView<V>& val, \
                                               I& nzout, int32_t& info) {                                   \
    kvl::coo_clean_negidx_inner<V, I>(nzin, ia, ja, val, nzout, info);                                      \
  }
#define KVL_COO_STORAGE_NAMES(L, V)           \
  KVL_COO_STORAGE_NAMES_W(L, V, int32_t)      \
  KVL_COO_STORAGE_NAMES_W(l##L, V, int64_t)
KVL_COO_STORAGE_NAMES(s, float)
KVL_COO_STORAGE_NAMES(d, double)
KVL_COO_STORAGE_NAMES(c, std::complex<float>)
KVL_COO_STORAGE_NAMES(z, std::complex<double>)
#undef KVL_COO_STORAGE_NAMES
#undef KVL_COO_STORAGE_NAMES_W

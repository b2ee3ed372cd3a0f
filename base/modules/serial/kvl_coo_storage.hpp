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
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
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

// The per-member routines of the COO class's own operations: the accessors (get_nzeros, free,
// get_size, is_by_cols, is_by_rows, is_sorted, sizeof, the transposes, get_fmt and the sort
// status), storage management (allocate_mnnz, reallocate_nz, ensure_size, trim, reinit, mold,
// clean_zeros, clean_negidx, get_nz_row) and insertion (csput_a, clean_negidx_inner), with their
// l? twins and the count setters of each width. Each runs the COO body, not the virtual table;
// the matrix comes first, but allocate_mnnz takes (m, n, a, nz) and csput_a its triplets first.
#define KVL_COO_STORAGE_QUERY(P, V, I, R, op, body) \
  inline R kvl_##P##_coo_##op(const kvl::coo_sparse_mat<V, I>& a) { return a.kvl::coo_sparse_mat<V, I>::body(); }
#define KVL_COO_STORAGE_STEP(P, V, I, op) \
  inline void kvl_##P##_coo_##op(kvl::coo_sparse_mat<V, I>& a) { a.kvl::coo_sparse_mat<V, I>::op(); }
#define KVL_COO_STORAGE_STATUS(P, V, I, op) \
  inline void kvl_##P##_coo_##op(kvl::coo_sparse_mat<V, I>& a, int32_t& info) { a.kvl::coo_sparse_mat<V, I>::op(info); }
#define KVL_COO_STORAGE_NAMES_W(P, V, I)                                                                     \
  KVL_COO_STORAGE_QUERY(P, V, I, I, get_nzeros, get_nzeros)                                                  \
  KVL_COO_STORAGE_STEP(P, V, I, free)                                                                         \
  KVL_COO_STORAGE_QUERY(P, V, I, I, get_size, get_size)                                                      \
  KVL_COO_STORAGE_QUERY(P, V, I, bool, is_by_cols, is_by_cols)                                               \
  KVL_COO_STORAGE_QUERY(P, V, I, bool, is_by_rows, is_by_rows)                                               \
  KVL_COO_STORAGE_QUERY(P, V, I, bool, is_sorted, is_sorted)                                                 \
  KVL_COO_STORAGE_QUERY(P, V, I, int64_t, sizeof, sizeof_)                                                   \
  KVL_COO_STORAGE_STEP(P, V, I, transc_1mat)                                                                  \
  KVL_COO_STORAGE_STEP(P, V, I, transp_1mat)                                                                  \
  KVL_COO_STORAGE_QUERY(P, V, I, std::string_view, get_fmt, get_fmt)                                         \
  KVL_COO_STORAGE_QUERY(P, V, I, int32_t, get_sort_status, get_sort_status)                                  \
  KVL_COO_STORAGE_STEP(P, V, I, set_by_rows)                                                                  \
  KVL_COO_STORAGE_STEP(P, V, I, set_by_cols)                                                                  \
  inline void kvl_##P##_coo_set_sort_status(kvl::coo_sparse_mat<V, I>& a, int32_t ist) {                    \
    a.kvl::coo_sparse_mat<V, I>::set_sort_status(ist);                                                       \
  }                                                                                                         \
  inline void kvl_##P##_coo_allocate_mnnz(I m, I n, kvl::coo_sparse_mat<V, I>& a, std::optional<I> nz = {}) { \
    a.kvl::coo_sparse_mat<V, I>::allocate_mnnz(m, n, nz);                                                    \
  }                                                                                                         \
  inline void kvl_##P##_coo_reallocate_nz(kvl::coo_sparse_mat<V, I>& a, I nz) {                              \
    a.kvl::coo_sparse_mat<V, I>::reallocate_nz(nz);                                                          \
  }                                                                                                         \
  inline void kvl_##P##_coo_ensure_size(kvl::coo_sparse_mat<V, I>& a, I nz) {                                \
    a.kvl::coo_sparse_mat<V, I>::ensure_size(nz);                                                            \
  }                                                                                                         \
  KVL_COO_STORAGE_STEP(P, V, I, trim)                                                                         \
  inline void kvl_##P##_coo_reinit(kvl::coo_sparse_mat<V, I>& a, std::optional<bool> clear = {}) {           \
    a.kvl::coo_sparse_mat<V, I>::reinit(clear);                                                              \
  }                                                                                                         \
  inline void kvl_##P##_coo_mold(const kvl::coo_sparse_mat<V, I>& a, std::unique_ptr<kvl::base_mat<V, I>>& b, \
                                 int32_t& info) {                                                           \
    a.kvl::coo_sparse_mat<V, I>::mold(b, info);                                                              \
  }                                                                                                         \
  KVL_COO_STORAGE_STATUS(P, V, I, clean_zeros)                                                                \
  KVL_COO_STORAGE_STATUS(P, V, I, clean_negidx)                                                               \
  inline I kvl_##P##_coo_get_nz_row(const kvl::coo_sparse_mat<V, I>& a, I idx) {                             \
    return a.kvl::coo_sparse_mat<V, I>::get_nz_row(idx);                                                     \
  }                                                                                                         \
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
#define KVL_COO_STORAGE_NAMES(L, V)                                                                          \
  KVL_COO_STORAGE_NAMES_W(L, V, int32_t)                                                                     \
  KVL_COO_STORAGE_NAMES_W(l##L, V, int64_t)                                                                  \
  inline void kvl_##L##_coo_set_nzeros(kvl::coo_sparse_mat<V, int32_t>& a, int32_t nz) { a.set_nzeros(nz); }  \
  inline void kvl_l##L##_coo_iset_nzeros(kvl::coo_sparse_mat<V, int64_t>& a, int32_t nz) { a.iset_nzeros(nz); } \
  inline void kvl_l##L##_coo_lset_nzeros(kvl::coo_sparse_mat<V, int64_t>& a, int64_t nz) { a.lset_nzeros(nz); }
KVL_FOR_EACH_VALUE_TYPE(KVL_COO_STORAGE_NAMES)
#undef KVL_COO_STORAGE_NAMES
#undef KVL_COO_STORAGE_NAMES_W
#undef KVL_COO_STORAGE_STATUS
#undef KVL_COO_STORAGE_STEP
#undef KVL_COO_STORAGE_QUERY

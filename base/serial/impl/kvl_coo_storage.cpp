// COO capacity and storage management: allocation, exact and geometric resizing, trimming,
// reopening for updates, mold, removal of stored zeros and of entries with indices below 1,
// and the entry count of one row.
#include <algorithm>
#include <complex>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_coo_storage.hpp"
#include "korvel/base/serial/impl/kvl_coo_reach.hpp"
#include "korvel/base/serial/impl/kvl_format_storage.hpp"

namespace kvl {

namespace {

// The three arrays reallocated to exactly c elements, ia, ja, val in turn; the first failure
// ends it (its record stands) and is returned.
template <class V, class I>
int32_t realloc_all(coo_sparse_mat<V, I>& a, I c) {
  int32_t info = 0;
  // A failure part way leaves the arrays with different lengths, for instance ia new and ja and
  // val old. Walks bounded by coo_reach stay within them, since it takes the shortest.
  kvl_realloc(c, a.ia, info);
  if (info == 0) kvl_realloc(c, a.ja, info);
  if (info == 0) kvl_realloc(c, a.val, info);
  return info;
}

// Moves the entries whose value is not zero, or which lie on the diagonal, to the front in
// order; returns their number.
template <class V, class I>
I keep_nonzeros(I nz, I* ia, I* ja, V* val) {
  // k never passes i, so a write lands on a slot already read and the move can be done in place.
  I k = 0;
  for (I i = 0; i < nz; ++i) {
    // A zero on the diagonal is kept: from (1,1,0), (1,2,0), (2,2,5) the first and third remain
    // and 2 is returned.
    if (is_zero(val[i]) && ia[i] != ja[i]) continue;
    ia[k] = ia[i], ja[k] = ja[i], val[k] = val[i];
    ++k;
  }
  return k;
}

}  // namespace

// Packs the entries whose two indices are at least 1 to the front, in their old order. It writes
// through the views it reads; from (0,3), (2,1), (4,-1) only (2,1) remains and nzout is 1.
template <class V, sparse_index I>
void coo_clean_negidx_inner(I nzin, const StridedView<I>& ia, const StridedView<I>& ja, const StridedView<V>& val,
                            I& nzout, int32_t& info) {
  info = 0;
  // Bounded by the shortest view; a negative nzin runs no step and gives nzout 0.
  const int64_t n = std::min({static_cast<int64_t>(nzin), ia.n, ja.n, val.n});
  I k = 0;
  for (int64_t i = 0; i < n; ++i) {
    if (ia[i] <= 0 || ja[i] <= 0) continue;
    ia[k] = ia[i], ja[k] = ja[i], val[k] = val[i];
    ++k;
  }
  nzout = k;
}

template <class V, sparse_index I>
void coo_sparse_mat<V, I>::allocate_mnnz(I m, I n, std::optional<I> nz) {
  kvl_err_scope es("allocate_mnz");
  if (m < 0 || n < 0) {
    // With both sizes negative the first is the one reported.
    es.fail(kvl_err_iarg_neg_, {.i_err = {m < 0 ? 1 : 2, 0}});
    return;
  }
  // The shape and the state are set only after all three arrays are there, so a failure leaves the
  // old ones in the header, though some arrays may already have been resized.
  if (realloc_all(*this, coo_capacity<I>(m, n, nz)) != 0) {
    es.mark_failed();
    return;
  }
  set_rows(m);
  set_cols(n);
  // The call provides capacity only; no entry exists yet.
  set_count(0);
  this->set_bld();
  this->set_triangle(false);
  this->set_unit(false);
  this->set_dupl(kvl_dupl_def_);
  this->set_sorted(true);
  this->set_host();
  // Entries appended from here are in no known order, whatever the object held before.
  sort_status = kvl_unsorted_;
}

// Sets the capacity exactly, and to at least 1. The count is not adjusted when nz falls below it;
// coo_reach then limits the walks to what is left.
template <class V, sparse_index I>
void coo_sparse_mat<V, I>::reallocate_nz(I nz) {
  kvl_err_scope es(names::reallocate_nz);
  if (realloc_all(*this, std::max<I>(nz, 1)) != 0) es.fail(kvl_err_alloc_dealloc_);
}

// Asks for at least nz slots in each array in turn. The first failure stops the sequence, so the
// arrays may differ in length afterwards.
template <class V, sparse_index I>
void coo_sparse_mat<V, I>::ensure_size(I nz) {
  kvl_err_scope es(names::ensure_size);
  const I c = std::max<I>(nz, 1);
  int32_t info = 0;
  kvl_ensure_size(c, ia, info);
  if (info == 0) kvl_ensure_size(c, ja, info);
  if (info == 0) kvl_ensure_size(c, val, info);
  if (info != 0) es.fail(kvl_err_alloc_dealloc_);
}

template <class V, sparse_index I>
void coo_sparse_mat<V, I>::trim() {
  kvl_err_scope es("trim");
  // Must come first, since the reallocation works on the host arrays.
  if (this->is_dev()) this->sync();
  // Cuts the capacity to the count: 5 entries in arrays of 20 leave 5 slots, and an empty matrix
  // keeps 1.
  if (realloc_all(*this, std::max<I>(get_nzeros(), 1)) != 0) es.mark_failed();
}

template <class V, sparse_index I>
void coo_sparse_mat<V, I>::reinit(std::optional<bool> clear) {
  format_storage::reopen(*this, val, clear);
}

// The qualified call picks the make_empty of this base directly, so an override in a derived class
// is not used.
template <class V, sparse_index I>
void coo_sparse_mat<V, I>::mold(std::unique_ptr<base_mat<V, I>>& b, int32_t& info) const {
  format_storage::mold_into(this->sparse_format<coo_sparse_mat, coo_width<V, I>>::make_empty(), b, info, "coo_mold");
}

// Drops the stored zeros off the diagonal, then trims the arrays to the count.
template <class V, sparse_index I>
void coo_sparse_mat<V, I>::clean_zeros(int32_t& info) {
  info = 0;
  const I k = keep_nonzeros<V, I>(coo_reach(*this), ia.data(), ja.data(), val.data());
  set_count(k);
  // Only the 4-byte class is normalised here, which can lower the count again and may set info;
  // the 8-byte entries keep their order. The trim follows even when fix fails.
  if constexpr (std::is_same_v<I, int32_t>) fix(info);
  trim();
}

// Source and target are the same arrays. Unlike clean_zeros, it neither normalises nor trims, so
// the capacity stays.
template <class V, sparse_index I>
void coo_sparse_mat<V, I>::clean_negidx(int32_t& info) {
  const I nz = coo_reach(*this);
  I nzout = 0;
  coo_clean_negidx_inner<V, I>(nz, StridedView<I>(ia.data(), nz), StridedView<I>(ja.data(), nz),
                               StridedView<V>(val.data(), nz), nzout, info);
  if (info != 0) return;
  set_count(nzout);
}

template <class V, sparse_index I>
I coo_sparse_mat<V, I>::get_nz_row(I idx) const {
  // sync is not const, hence the cast: a const query may still refresh the host arrays.
  if (this->is_dev()) const_cast<coo_sparse_mat*>(this)->sync();
  const I nz = coo_reach(*this);
  // Returns before any pointer is used, which covers absent arrays as well.
  if (nz <= 0) return 0;
  const I* first = ia.data();
  const I* last = first + nz;
  // Row order makes ia ascending, so two binary searches bound the row: in 1 1 2 4 4, row 4 gives
  // 2 and row 3 gives 0. In any other order every walked entry has to be compared.
  if (is_by_rows()) {
    const auto run = std::equal_range(first, last, idx);
    return static_cast<I>(run.second - run.first);
  }
  return static_cast<I>(std::count(first, last, idx));
}

#define KVL_COO_STORAGE_MEMBERS(V, I)                                                       \
  template void coo_sparse_mat<V, I>::allocate_mnnz(I, I, std::optional<I>);                \
  template void coo_sparse_mat<V, I>::reallocate_nz(I);                                     \
  template void coo_sparse_mat<V, I>::ensure_size(I);                                       \
  template void coo_sparse_mat<V, I>::trim();                                               \
  template void coo_sparse_mat<V, I>::reinit(std::optional<bool>);                          \
  template void coo_sparse_mat<V, I>::mold(std::unique_ptr<base_mat<V, I>>&, int32_t&) const; \
  template void coo_sparse_mat<V, I>::clean_zeros(int32_t&);                                \
  template void coo_sparse_mat<V, I>::clean_negidx(int32_t&);                               \
  template I coo_sparse_mat<V, I>::get_nz_row(I) const;
// The free function coo_clean_negidx_inner is no class member, so it needs its own instantiation
// for each index width.
#define KVL_COO_STORAGE_INSTANTIATE(L, V)                                                                           \
  KVL_COO_STORAGE_MEMBERS(V, int32_t)                                                                            \
  KVL_COO_STORAGE_MEMBERS(V, int64_t)                                                                            \
  template void coo_clean_negidx_inner<V, int32_t>(int32_t, const StridedView<int32_t>&,                        \
                                                   const StridedView<int32_t>&, const StridedView<V>&, int32_t&, \
                                                   int32_t&);                                                    \
  template void coo_clean_negidx_inner<V, int64_t>(int64_t, const StridedView<int64_t>&,                        \
                                                   const StridedView<int64_t>&, const StridedView<V>&, int64_t&, \
                                                   int32_t&);
KVL_FOR_EACH_VALUE_TYPE(KVL_COO_STORAGE_INSTANTIATE)
#undef KVL_COO_STORAGE_INSTANTIATE
#undef KVL_COO_STORAGE_MEMBERS

}  // namespace kvl

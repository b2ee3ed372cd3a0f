// COO largest modulus, norms and row and column sums: the fronts around the passes of
// kvl_coo_reduce.hpp. The norms report a work array that cannot be had as 4000 under "csnmi"
// or "csnm1" and give 0; the sums refuse a short d with 36 (1, size, required), d untouched.
#include <complex>
#include <limits>
#include <memory>
#include <new>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_coo_reduce_front.hpp"
#include "korvel/base/serial/kvl_coo_reduce.hpp"

namespace kvl {

namespace {

// The norm over rows or columns with a work array of n reals.
template <class V, class I>
typename type_traits<V>::real_type work_norm(const coo_sparse_mat<V, I>& a, bool bycols, const char* name) {
  using R = typename type_traits<V>::real_type;
  const auto t = coo_reduce::triplets_of(a);
  // At least 1, so a matrix without lines still gets an array and is not taken for a failed
  // allocation.
  const int64_t n = std::max<int64_t>(bycols ? t.ncols : t.nrows, 1);
  std::unique_ptr<R[]> w;
  // The size is tested before the cast and the allocation, and the nothrow form returns null, so
  // every way of not getting the array ends in the one test below.
  if (!alloc_fault::take_failure() && static_cast<uint64_t>(n) <= std::numeric_limits<std::size_t>::max() / sizeof(R))
    w.reset(new (std::nothrow) R[static_cast<std::size_t>(n)]);
  if (!w) {
    // The scope is opened only on failure. The norms have no info argument, so this record is what
    // tells a failed norm from a true 0.
    kvl_err_scope scope(std::string_view{name});
    scope.fail(kvl_err_alloc_dealloc_);
    return R(0);
  }
  // The start value lets a unit diagonal count in each line although it is not stored.
  return coo_reduce::line_norm(t, bycols, coo_reduce::start_of<R>(a), w.get());
}

// One of the four sums into d, which must hold `need` elements.
template <bool Abs, class V, class I, class D>
void line_sums(const coo_sparse_mat<V, I>& a, bool bycols, std::span<D> d, const char* name) {
  kvl_err_scope scope(std::string_view{name});
  // Synced before the array pointers are taken, so the sums read current host data.
  coo_reduce::synced(a);
  const auto t = coo_reduce::triplets_of(a);
  const int64_t need = bycols ? a.get_ncols() : a.get_nrows();
  const auto len = static_cast<int64_t>(d.size());
  // For a 3 by 5 matrix, d of length 4 is enough for the row sums but fails for the column sums
  // with 1, 4, 5.
  if (len < need) {
    scope.fail(kvl_err_input_asize_small_i_, {.l_err = {1, len, need}});
    return;
  }
  // Gets the full length of d, not just need, so a longer d is handed over whole.
  coo_reduce::line_sums<Abs>(t, bycols, coo_reduce::start_of<D>(a), d.data(), len);
}

}  // namespace

// Looks at values alone. No indices are passed on, so entries that share a position are weighed
// one by one and not summed first.
template <class V, sparse_index I>
typename coo_sparse_mat<V, I>::real_type coo_sparse_mat<V, I>::maxval() const {
  coo_reduce::synced(*this);
  // Without values the result is just the start value, which stands for a unit diagonal if there
  // is one.
  if (!val.allocated()) return coo_reduce::start_of<real_type>(*this);
  // Bounded by the value array only, unlike the walks that use coo_reach: nnz = 12 with 10 values
  // gives 10, and a negative nnz gives 0.
  const int64_t n = std::clamp<int64_t>(nnz, 0, val.size());
  return coo_reduce::max_modulus(val.data(), n, this->is_unit());
}

// Largest row sum of moduli. Entries in row order form one run per row, so that path is given no
// work array; in any other order work_norm needs one real per row.
template <class V, sparse_index I>
typename coo_sparse_mat<V, I>::real_type coo_sparse_mat<V, I>::spnmi() const {
  coo_reduce::synced(*this);
  if (is_by_rows()) return coo_reduce::runs_norm(coo_reduce::triplets_of(*this), coo_reduce::start_of<real_type>(*this));
  return work_norm(*this, false, "csnmi");
}

// Largest column sum of moduli. It takes the work array whatever the order of the entries, so
// unlike spnmi on row-ordered data it can always meet the allocation failure.
template <class V, sparse_index I>
typename coo_sparse_mat<V, I>::real_type coo_sparse_mat<V, I>::spnm1() const {
  coo_reduce::synced(*this);
  return work_norm(*this, true, "csnm1");
}

// In this and the three sums below, the template flag chooses moduli over plain values and the
// bool chooses columns over rows.
template <class V, sparse_index I>
void coo_sparse_mat<V, I>::rowsum(std::span<V> d) const {
  line_sums<false>(*this, false, d, "rowsum");
}
// Moduli are real, so d has the real type even for a complex matrix.
template <class V, sparse_index I>
void coo_sparse_mat<V, I>::arwsum(std::span<real_type> d) const {
  line_sums<true>(*this, false, d, "arwsum");
}
template <class V, sparse_index I>
void coo_sparse_mat<V, I>::colsum(std::span<V> d) const {
  line_sums<false>(*this, true, d, "colsum");
}
template <class V, sparse_index I>
void coo_sparse_mat<V, I>::aclsum(std::span<real_type> d) const {
  line_sums<true>(*this, true, d, "aclsum");
}

// Single members are named because a program may hold only one explicit instantiation of the class
// itself, and kvl_coo_impl.cpp has it.
#define KVL_COO_NORMS_MEMBERS(V, I)                                                                          \
  template coo_sparse_mat<V, I>::real_type coo_sparse_mat<V, I>::maxval() const;                             \
  template coo_sparse_mat<V, I>::real_type coo_sparse_mat<V, I>::spnmi() const;                              \
  template coo_sparse_mat<V, I>::real_type coo_sparse_mat<V, I>::spnm1() const;                              \
  template void coo_sparse_mat<V, I>::rowsum(std::span<V>) const;                                            \
  template void coo_sparse_mat<V, I>::arwsum(std::span<coo_sparse_mat<V, I>::real_type>) const;              \
  template void coo_sparse_mat<V, I>::colsum(std::span<V>) const;                                            \
  template void coo_sparse_mat<V, I>::aclsum(std::span<coo_sparse_mat<V, I>::real_type>) const;
#define KVL_COO_NORMS_INST(L, V) KVL_COO_NORMS_MEMBERS(V, int32_t) KVL_COO_NORMS_MEMBERS(V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_COO_NORMS_INST)
#undef KVL_COO_NORMS_INST
#undef KVL_COO_NORMS_MEMBERS

}  // namespace kvl

// COO insertion (csput_a): the build state appends the triplets inside the caller's window,
// growing the arrays by half their length when they are short; the update state adds to or
// overwrites the values of stored entries, found by row run and column, on row-sorted storage.
//
// The arguments are checked inline; the error idiom is taken only on a failure or a growth (a
// save and restore around a silent success would change nothing). Storage is host-only: the
// build path leaves out the device hooks, which do nothing here (the update path keeps them).
#include <algorithm>
#include <complex>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_coo_storage.hpp"
#include "korvel/base/serial/impl/kvl_coo_reach.hpp"
#include "korvel/base/serial/impl/kvl_update_trace.hpp"

namespace kvl {

namespace {

template <class V, class I>
constexpr mat_name<V, I> srch_upd_name{"?_coo_srch_upd"};

// Appends the triplets inside the window behind dia/dja/dval (room for nz of them); returns
// how many. Every triplet is written to the next free slot, which is kept only when the
// triplet is inside; a long batch wholly inside is found by one vectorised pass and copied as
// blocks.
template <class V, class I>
I append_window(I nz, const I* ia, const I* ja, const V* val, I imin, I imax, I jmin, I jmax, I* dia, I* dja,
                V* dval) {
  using U = std::make_unsigned_t<I>;
  const bool open = imin <= imax && jmin <= jmax;
  const U ilo = static_cast<U>(imin), ispan = static_cast<U>(imax) - ilo;
  const U jlo = static_cast<U>(jmin), jspan = static_cast<U>(jmax) - jlo;
  if (open && nz >= 32) {
    U out = 0;
    for (I i = 0; i < nz; ++i)
      out |= static_cast<U>(static_cast<U>(ia[i]) - ilo > ispan) | static_cast<U>(static_cast<U>(ja[i]) - jlo > jspan);
    if (out == 0) {
      std::copy_n(ia, nz, dia);
      std::copy_n(ja, nz, dja);
      std::copy_n(val, nz, dval);
      return nz;
    }
  }
  if (!open) return 0;
  I k = 0;
  for (I i = 0; i < nz; ++i) {
    const I r = ia[i], c = ja[i];
    dia[k] = r, dja[k] = c, dval[k] = val[i];
    k += (static_cast<U>(r) - ilo <= ispan) & (static_cast<U>(c) - jlo <= jspan);
  }
  return k;
}

// The argument failure (10 for nz < 0, else 35 with the number of the short array).
template <class V, class I>
[[gnu::noinline, gnu::cold]] int32_t refuse(I nz, std::size_t lia, std::size_t lja) {
  kvl_err_scope es(coo_names<V, I>::csput_a_impl);
  if (nz < 0) return es.fail(kvl_err_iarg_neg_, {.i_err = {1}});
  const auto n = static_cast<std::size_t>(nz);
  return es.fail(kvl_err_input_asize_invalid_i_, {.i_err = {n > lia ? 2 : n > lja ? 3 : 4}});
}

template <class V, class I>
[[gnu::noinline, gnu::cold]] int32_t refuse_state() {
  kvl_err_scope es(coo_names<V, I>::csput_a_impl);
  return es.fail(kvl_err_invalid_mat_state_);
}

// Grows a so that `needed` entries fit: request max(needed, 1.5 x slots). On a shortfall
// (also when needed is beyond the width) the 4000 record, with the " point" lines of the
// 4-byte members around it on unit 0; returns the code.
template <class V, class I>
[[gnu::noinline]] int32_t grow(coo_sparse_mat<V, I>& a, I nz, int64_t needed, bool beyond) {
  const std::string_view name = coo_names<V, I>::csput_a_impl;
  kvl_err_scope es(name);
  if (!beyond) a.reallocate_nz(static_cast<I>(coo_growth_request<I>(coo_slots(a), needed)));
  const I size = coo_slots(a);
  if (!beyond && size >= needed) return 0;
  const int32_t info = kvl_err_alloc_dealloc_;
  std::string padded(name);
  padded.resize(RoutineName::length, ' ');
  if constexpr (std::is_same_v<I, int32_t>)
    io::write_line(0, (fmt::FreeLine() << padded << " point 1:" << info << size << a.nnz
                                       << nz << needed)
                          .str());
  es.fail(info);
  if constexpr (std::is_same_v<I, int32_t>)
    io::write_line(0, (fmt::FreeLine() << padded << " point 2:" << info).str());
  return info;
}

// The update state: each triplet whose row is in 1..m and whose (row, column) is stored adds
// to (policy 0) or overwrites (1, 2) the stored value. The run of a row comes from a bisection
// over the row indices and is kept while the rows repeat.
template <class V, class I>
[[gnu::noinline]] int32_t update(coo_sparse_mat<V, I>& a, I nz, const I* ia, const I* ja, const V* val) {
  const std::string_view name = coo_names<V, I>::csput_a_impl;
  if (a.is_dev()) a.sync();
  const int32_t dupl = a.get_dupl();
  if (!a.is_by_rows()) {
    kvl_err_scope es(name);
    return es.fail(kvl_err_internal_error_);
  }
  if (!update_trace::policy_known(srch_upd_name<V, I>, dupl)) {
    kvl_err_scope es(name);
    return es.fail(kvl_err_internal_error_);
  }
  const bool add = dupl == kvl_dupl_add_;
  const I nnz = coo_reach(a), nrows = a.get_nrows();
  const I* rows = a.ia.data();
  const I* cols = a.ja.data();
  V* vals = a.val.data();
  bool discarded = false, have_row = false;
  I last = 0, i1 = 0, i2 = 0;  // the run of row `last`: positions i1..i2-1
  for (I i = 0; i < nz; ++i) {
    const I ir = ia[i], ic = ja[i];
    if (ir < 1 || ir > nrows) {
      discarded = true;
      continue;
    }
    if (!have_row || ir != last) {
      const auto run = std::equal_range(rows, rows + nnz, ir);
      i1 = static_cast<I>(run.first - rows), i2 = static_cast<I>(run.second - rows);
      last = ir, have_row = true;
    }
    const I* q = std::find(cols + i1, cols + i2, ic);
    if (q == cols + i2) {
      discarded = true;
      continue;
    }
    V& dst = vals[q - cols];
    dst = add ? dst + val[i] : val[i];
  }
  if (discarded) update_trace::discarded(name);
  a.set_host();
  return 0;
}

}  // namespace

template <class V, sparse_index I>
void coo_sparse_mat<V, I>::csput_a(I nz, std::span<const I> ia_in, std::span<const I> ja_in,
                                   std::span<const V> val_in, I imin, I imax, I jmin, I jmax, int32_t& info) {
  info = 0;
  const auto n = static_cast<std::size_t>(nz);
  if (nz < 0 || n > ia_in.size() || n > ja_in.size() || n > val_in.size()) [[unlikely]] {
    info = refuse<V, I>(nz, ia_in.size(), ja_in.size());
    return;
  }
  if (nz == 0) return;
  if (this->state != kvl_spmat_bld_) [[unlikely]] {
    if (this->is_upd())
      info = update<V, I>(*this, nz, ia_in.data(), ja_in.data(), val_in.data());
    else
      info = refuse_state<V, I>();
    return;
  }
  const I start = std::max<I>(nnz, 0);
  int64_t needed = 0;
  bool beyond = false;
  if constexpr (std::is_same_v<I, int32_t>) {
    needed = static_cast<int64_t>(start) + nz;
    beyond = needed > std::numeric_limits<int32_t>::max();
  } else {
    beyond = __builtin_add_overflow(start, nz, &needed);
  }
  if (beyond || needed > coo_slots(*this)) [[unlikely]] {
    if ((info = grow(*this, nz, needed, beyond)) != 0) return;
  }
  const I k = append_window(nz, ia_in.data(), ja_in.data(), val_in.data(), imin, imax, jmin, jmax, ia.data() + start,
                            ja.data() + start, val.data() + start);
  if (k > 0) sort_status = kvl_unsorted_;
  nnz = start + k;
  this->sorted = false;  // the header's set_sorted(false)
}

#define KVL_COO_CSPUT_INSTANTIATE_W(V, I)                                                                    \
  template void coo_sparse_mat<V, I>::csput_a(I, std::span<const I>, std::span<const I>, std::span<const V>, I, I, \
                                              I, I, int32_t&);
#define KVL_COO_CSPUT_INSTANTIATE(L, V)          \
  KVL_COO_CSPUT_INSTANTIATE_W(V, int32_t)     \
  KVL_COO_CSPUT_INSTANTIATE_W(V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_COO_CSPUT_INSTANTIATE)
#undef KVL_COO_CSPUT_INSTANTIATE
#undef KVL_COO_CSPUT_INSTANTIATE_W

}  // namespace kvl

// Default row-block extraction, clipping, vector insertion and triangles of the value-typed
// sparse storage classes. Included by kvl_base_mat_impl.cpp, which instantiates them.
//
// The extractions reach the source only through its row access csgetrow, one call for the
// whole window, straight into the COO output's arrays. tril and triu then move the entries of
// the other part to the second output and compact the main one in place, renumber, and
// normalise each output once. A source that is one of the outputs is read through a copy.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/serial/kvl_base_mat.hpp"
#include "korvel/base/modules/serial/kvl_base_vect.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_coo_reach.hpp"

namespace kvl {

namespace extract_detail {

// Index arithmetic that cannot wrap: window bounds plus offsets, column minus row.
template <class I>
using wide_t = std::conditional_t<std::is_same_v<I, int32_t>, int64_t, __int128>;

template <class I>
constexpr I top = std::numeric_limits<I>::max();

// hi - lo + 1, 0 when hi < lo, capped at the width.
template <class I>
I window_size(I lo, I hi) {
  const wide_t<I> s = wide_t<I>(hi) - wide_t<I>(lo) + 1;
  return s <= 0 ? I(0) : s >= wide_t<I>(top<I>) ? top<I> : I(s);
}

// An output size: the window's own when renumbered, else its upper bound; never below 0.
template <class I>
I output_size(bool rescale, I lo, I hi) {
  return rescale ? window_size(lo, hi) : std::max<I>(hi, 0);
}

// Every field of the COO part of b at its default, the arrays released.
template <class V, class I>
void reset(coo_sparse_mat<V, I>& b) {
  static_cast<coo_sparse_mat<V, I>&>(b) = coo_sparse_mat<V, I>();
}

// Whether allocate_mnnz left b in build state with its three arrays.
template <class V, class I>
bool allocated(const coo_sparse_mat<V, I>& b) {
  return b.is_bld() && coo_slots(b) >= 1;
}

// A copy of src's header, count, order and entries in dst (arrays of exactly the count); the
// reallocation's status (its record pushed) on failure.
template <class V, class I>
int32_t copy_of(const coo_sparse_mat<V, I>& src, coo_sparse_mat<V, I>& dst) {
  int32_t info = 0;
  const I nz = coo_reach(src);
  const I len = std::max<I>(nz, 1);
  kvl_realloc(len, dst.ia, info);
  if (info == 0) kvl_realloc(len, dst.ja, info);
  if (info == 0) kvl_realloc(len, dst.val, info);
  if (info != 0) return info;
  std::copy_n(src.ia.data(), nz, dst.ia.data());
  std::copy_n(src.ja.data(), nz, dst.ja.data());
  std::copy_n(src.val.data(), nz, dst.val.data());
  static_cast<base_sparse_mat<I>&>(dst) = static_cast<const base_sparse_mat<I>&>(src);
  dst.nnz = nz;
  dst.sort_status = src.sort_status;
  return 0;
}

// The source to read: `self`, or, when self is one of the outputs (a COO object), a copy of
// it in a new object of its own class, kept in `keep`. False when the copy cannot be made.
template <class V, class I>
bool unaliased_source(const base_mat_common<V, I>& self, coo_sparse_mat<V, I>* out1, coo_sparse_mat<V, I>* out2,
                      std::unique_ptr<base_mat<V, I>>& keep, const base_mat_common<V, I>*& src, kvl_err_scope& es,
                      int32_t& info) {
  src = &self;
  coo_sparse_mat<V, I>* alias = nullptr;
  for (auto* o : {out1, out2})
    if (o != nullptr && static_cast<const base_mat_common<V, I>*>(o) == &self) alias = o;
  if (alias == nullptr) return true;
  keep = alias->make_empty();
  auto* copy = dynamic_cast<coo_sparse_mat<V, I>*>(keep.get());
  if (copy == nullptr) {
    info = es.fail(kvl_err_alloc_dealloc_);
    return false;
  }
  info = copy_of(*alias, *copy);
  if (info != 0) {
    es.mark_failed();
    return false;
  }
  src = copy;
  return true;
}

// Allocation of an output of mb x nb for nz entries; 4010 "allocate_mnnz" when it did not
// leave the output with storage.
template <class V, class I>
bool allocate_output(coo_sparse_mat<V, I>& b, I mb, I nb, std::optional<I> nz, kvl_err_scope& es, int32_t& info) {
  b.allocate_mnnz(mb, nb, nz);
  if (allocated(b)) return true;
  info = es.fail_from("allocate_mnnz");
  return false;
}

// The triangle operations: `lower` for tril (main output on j - i <= diag), else triu
// (main output on j - i >= diag).
template <class I>
struct tri_window {
  I diag, imin, imax, jmin, jmax;
  bool rscale, cscale;
  bool lower;
  // Whether the main output takes an entry of source row i, column j.
  bool main_takes(I i, I j) const {
    const wide_t<I> d = wide_t<I>(j) - wide_t<I>(i);
    return lower ? d <= wide_t<I>(diag) : d >= wide_t<I>(diag);
  }
  // The columns the main output can take from rows imin..imax within jmin..jmax; the whole
  // range when that part is empty (the test then takes nothing).
  std::pair<I, I> main_columns() const {
    wide_t<I> lo = jmin, hi = jmax;
    if (lower)
      hi = std::min<wide_t<I>>(hi, wide_t<I>(imax) + diag);
    else
      lo = std::max<wide_t<I>>(lo, wide_t<I>(imin) + diag);
    if (lo > hi) return {jmin, jmax};
    return {I(lo), I(hi)};
  }
  // The flag conditions: the boundary at or on the right side of the diagonal, the window
  // starting on the diagonal, and rows and columns shifted alike.
  bool flags_main() const { return (lower ? diag <= 0 : diag >= 0) && on_diagonal(); }
  bool flags_second() const { return (lower ? diag >= -1 : diag <= 1) && on_diagonal(); }
  bool on_diagonal() const { return imin == jmin && (rscale == cscale || imin == 1); }
};

// Sets triangle and the side on an output holding the lower (or upper) part.
template <class V, class I>
void flag_triangle(coo_sparse_mat<V, I>& b, bool lower_part) {
  b.set_triangle(true);
  b.set_lower(lower_part);
}

template <class V, class I>
void extract_triangle(const base_mat_common<V, I>& self, coo_sparse_mat<V, I>& main, coo_sparse_mat<V, I>* second,
                      int32_t& info, const tri_opts<I>& opts, bool lower, std::string_view routine) {
  if (second == &main) second = nullptr;  // one object cannot take both parts
  kvl_err_scope es(routine);
  info = 0;
  std::unique_ptr<base_mat<V, I>> copy;
  const base_mat_common<V, I>* src = nullptr;
  if (!unaliased_source<V, I>(self, &main, second, copy, src, es, info)) return;
  reset(main);
  if (second != nullptr) reset(*second);

  tri_window<I> w{};
  w.lower = lower;
  w.diag = opts.diag.value_or(0);
  w.imin = opts.imin.value_or(1);
  w.imax = opts.imax ? *opts.imax : src->get_nrows();
  w.jmin = opts.jmin.value_or(1);
  w.jmax = opts.jmax ? *opts.jmax : src->get_ncols();
  w.rscale = opts.rscale.value_or(true);
  w.cscale = opts.cscale.value_or(true);
  const I mb = output_size(w.rscale, w.imin, w.imax);
  const I nb = output_size(w.cscale, w.jmin, w.jmax);
  const I nz = src->get_nzeros();

  if (!allocate_output(main, mb, nb, std::optional<I>(nz), es, info)) return;
  if (second != nullptr && !allocate_output(*second, mb, nb, std::optional<I>(nz), es, info)) return;

  // One fetch of the window into the main output; alone, only the columns it can take.
  row_opts<I> ro{};
  if (second != nullptr) {
    ro.jmin = w.jmin, ro.jmax = w.jmax;
  } else {
    const auto [lo, hi] = w.main_columns();
    ro.jmin = lo, ro.jmax = hi;
  }
  I nzout = 0;
  src->csgetrow(w.imin, w.imax, nzout, main.ia, main.ja, main.val, info, ro);
  if (info != 0) {
    es.mark_failed();
    return;
  }
  const I nf = coo_fetched_count(main, I(0), nzout);
  if (second != nullptr && coo_slots(*second) < nf) {
    second->ensure_size(nf);
    if (coo_slots(*second) < nf) {
      info = kvl_err_alloc_dealloc_;
      es.mark_failed();
      return;
    }
  }

  // Partition, renumbering as the entries move: the main part compacted in place.
  const I roff = w.rscale ? I(w.imin - 1) : I(0);
  const I coff = w.cscale ? I(w.jmin - 1) : I(0);
  I* ia = main.ia.data();
  I* ja = main.ja.data();
  V* va = main.val.data();
  I nm = 0, ns = 0;
  if (second != nullptr) {
    I* sia = second->ia.data();
    I* sja = second->ja.data();
    V* sva = second->val.data();
    for (I k = 0; k < nf; ++k) {
      const I i = ia[k], j = ja[k];
      const V v = va[k];
      const bool t = w.main_takes(i, j);
      ia[nm] = i - roff, ja[nm] = j - coff, va[nm] = v;
      sia[ns] = i - roff, sja[ns] = j - coff, sva[ns] = v;
      nm += I(t), ns += I(!t);
    }
  } else {
    for (I k = 0; k < nf; ++k) {
      const I i = ia[k], j = ja[k];
      const V v = va[k];
      ia[nm] = i - roff, ja[nm] = j - coff, va[nm] = v;
      nm += I(w.main_takes(i, j));
    }
  }

  // tril stores the lower part's count first, triu the upper part's.
  main.set_count(nm);
  if (second != nullptr) {
    second->set_count(ns);
    second->fix(info);
    if (info != 0) {
      es.mark_failed();
      return;
    }
    if (w.flags_second()) flag_triangle(*second, !lower);
  }
  main.fix(info);
  if (w.flags_main()) flag_triangle(main, lower);
  if (info != 0) es.mark_failed();
}

}  // namespace extract_detail

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::csgetblk(I imin, I imax, coo& b, int32_t& info, const row_opts<I>& opts) const {
  using namespace extract_detail;
  static constexpr mat_name<V, I> routine{"?_base_csgetblk"}, warning{"?_csgetblk: "};
  kvl_err_scope es(routine);
  info = 0;
  holder copy;
  const base_mat_common* src = nullptr;
  if (!unaliased_source<V, I>(*this, &b, nullptr, copy, src, es, info)) return;

  const bool append = opts.append.value_or(false);
  const bool rscale = opts.rscale.value_or(false);
  const bool cscale = opts.cscale.value_or(false);
  const I jmin = opts.jmin.value_or(1);
  const I jmax = opts.jmax ? *opts.jmax : src->get_ncols();
  const I nzin = append ? std::clamp<I>(b.get_nzeros(), 0, coo_slots(b)) : I(0);
  if (append && (rscale || cscale)) {
    const std::string text = std::string(std::string_view(warning)) + "WARNING: dubious input: append_ and rscale_|cscale_";
    kvl::io::write_line(kvl_err_unit, (kvl::fmt::FreeLine() << text).str());
  }
  b.set_rows(rscale ? window_size(imin, imax) : std::max<I>({std::min<I>(imax, src->get_nrows()), b.get_nrows(), 0}));
  b.set_cols(cscale ? window_size(jmin, jmax) : std::max<I>({std::min<I>(jmax, src->get_ncols()), b.get_ncols(), 0}));

  row_opts<I> ro = opts;
  ro.append = append;
  ro.nzin = nzin;
  I nz = 0;
  src->csgetrow(imin, imax, nz, b.ia, b.ja, b.val, info, ro);
  if (info == 0) {
    b.set_count(coo_fetched_count(b, nzin, nz));
    b.fix(info);
  }
  if (info != 0) es.mark_failed();
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::csclip(coo& b, int32_t& info, const clip_opts<I>& opts) const {
  using namespace extract_detail;
  static constexpr mat_name<V, I> routine{"?_base_csclip"};
  kvl_err_scope es(routine);
  info = 0;
  holder copy;
  const base_mat_common* src = nullptr;
  if (!unaliased_source<V, I>(*this, &b, nullptr, copy, src, es, info)) return;
  reset(b);

  const I imin = opts.imin.value_or(1);
  const I imax = opts.imax ? *opts.imax : src->get_nrows();
  const I jmin = opts.jmin.value_or(1);
  const I jmax = opts.jmax ? *opts.jmax : src->get_ncols();
  const bool rscale = opts.rscale.value_or(true);
  const bool cscale = opts.cscale.value_or(true);
  const I nr = rscale ? window_size(imin, imax) : std::max<I>(src->get_nrows(), 0);
  const I nc = cscale ? window_size(jmin, jmax) : std::max<I>(src->get_ncols(), 0);
  if (!allocate_output(b, nr, nc, std::optional<I>(), es, info)) return;

  row_opts<I> ro{};
  ro.jmin = jmin, ro.jmax = jmax;
  ro.append = false, ro.nzin = I(0);
  ro.rscale = rscale, ro.cscale = cscale;
  I nz = 0;
  src->csgetrow(imin, imax, nz, b.ia, b.ja, b.val, info, ro);
  if (info == 0) {
    b.set_count(coo_fetched_count(b, I(0), nz));
    b.fix(info);
  }
  if (info != 0) es.mark_failed();
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::csput_v(I nz, base_vect<I>& ia, base_vect<I>& ja, base_vect<V>& val, I imin, I imax,
                                    I jmin, I jmax, int32_t& info) {
  kvl_err_scope es("csput_v");
  info = 0;
  if (!val.v.allocated() || !ia.v.allocated() || !ja.v.allocated()) {
    info = es.fail(kvl_err_invalid_mat_state_);
    return;
  }
  if (this->is_dev()) this->sync();
  if (val.is_dev()) val.sync();
  if (ia.is_dev()) ia.sync();
  if (ja.is_dev()) ja.sync();
  const auto whole = [](const auto& x) { return std::span(x.v.data(), static_cast<std::size_t>(x.v.size())); };
  this->csput_a(nz, whole(ia), whole(ja), whole(val), imin, imax, jmin, jmax, info);
  if (info != 0) es.fail(info);
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::tril(coo& l, int32_t& info, const tri_opts<I>& opts, coo* u) const {
  static constexpr mat_name<V, I> routine{"?_base_tril"};
  extract_detail::extract_triangle<V, I>(*this, l, u, info, opts, true, routine);
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::triu(coo& u, int32_t& info, const tri_opts<I>& opts, coo* l) const {
  static constexpr mat_name<V, I> routine{"?_base_triu"};
  extract_detail::extract_triangle<V, I>(*this, u, l, info, opts, false, routine);
}

}  // namespace kvl

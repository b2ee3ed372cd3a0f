// The sparse matrix containers' extraction: rows and patterns (csgetptn, csgetrow, and the
// 8-byte output forms lcsgetptn, lcsgetrow of the 4-byte containers), blocks of rows
// (csgetblk) and triangles (tril, triu). Included by kvl_spmat_impl.cpp after
// kvl_spmat_life_impl.hpp.
//
// The storage object selects the entries; the container checks that it holds a matrix, builds
// the COO objects that receive a block or the triangles, and installs them. A source that an
// operation releases before reading it (b with append, an output of the triangles) is read
// through a copy of its storage in its own class.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_spmat.hpp"
#include "korvel/base/serial/impl/kvl_coo_give_back.hpp"
#include "korvel/base/serial/impl/kvl_spmat_frame.hpp"
#include "korvel/base/serial/kvl_index_width.hpp"

namespace kvl {

namespace spmat_detail {

// An exact copy of obj in its class (4000 under f's name when it cannot be had).
template <class V, class I>
bool copied(frame& f, const base_mat<V, I>& obj, std::unique_ptr<base_mat<V, I>>& out, int32_t& info) {
  out = obj.make_copy();
  if (!out) info = f.fail(kvl_err_alloc_dealloc_);
  return static_cast<bool>(out);
}

// A new empty COO object (4000 under f's name when it cannot be had).
template <class V, class I>
bool new_coo(frame& f, std::unique_ptr<base_mat<V, I>>& out, int32_t& info) {
  out = coo_sparse_mat<V, I>().make_empty();
  if (!out) info = f.fail(kvl_err_alloc_dealloc_);
  return static_cast<bool>(out);
}

// c's storage replaced by obj (the old one released).
template <class C, class H>
void install(C& c, H& obj) {
  release(c.a);
  c.a = std::move(obj);
}

// b's matrix back after its block extraction failed: the copy kept of it, else the COO object
// it moved into, at the shape and count of the move, moved back into b's own object (b takes
// the COO object itself when that move leaves the entries there).
template <class C, class H, class I>
void restore(C& b, H& moved, H& kept, I m, I n, I nz) {
  if (kept) {
    install(b, kept);
    return;
  }
  auto& acoo = static_cast<coo_sparse_mat<typename C::value_type, I>&>(*moved);
  acoo.set_rows(m);
  acoo.set_cols(n);
  acoo.set_count(nz);
  int32_t st = 0;
  b.a->mv_from_coo(acoo, st);
  if (st != 0 && (acoo.ia.allocated() || acoo.ja.allocated() || acoo.val.allocated())) install(b, moved);
}

// The 4-byte stand-ins of the caller's 8-byte index arrays, kept per thread between calls (as
// get_neigh's work arrays; released when they have grown beyond keep_len entries).
struct narrow_work {
  static constexpr int64_t keep_len = int64_t{1} << 14;
  Array1<int32_t> ia, ja;
};
inline narrow_work& narrow_temps() {
  thread_local narrow_work w;
  return w;
}

// fetch(lia, lja), a 4-byte extraction, run for 8-byte arrays ia and ja under routine `name`.
// With append, ia(1:nzin) and ja(1:nzin) go in narrowed (301 when one does not fit: nothing is
// called or changed; positions the caller's arrays lack go in as 0); afterwards the first
// max(nzin, nzin + nz) positions come back widened with their sign.
template <class Fetch>
void through_narrow(std::string_view name, const pattern_opts<int32_t>& o, const int32_t& nz, Array1<int64_t>& ia,
                    Array1<int64_t>& ja, int32_t& info, Fetch&& fetch) {
  narrow_work& w = narrow_temps();
  struct trimmed {
    narrow_work& w;
    ~trimmed() {
      if (w.ia.size() > narrow_work::keep_len) w.ia = Array1<int32_t>();
      if (w.ja.size() > narrow_work::keep_len) w.ja = Array1<int32_t>();
    }
  } trim{w};
  frame f(mode::read, name);
  info = 0;
  const int32_t nzin = o.append.value_or(false) ? std::max<int32_t>(o.nzin.value_or(0), 0) : 0;
  const std::pair<const Array1<int64_t>*, Array1<int32_t>*> pairs[2] = {{&ia, &w.ia}, {&ja, &w.ja}};
  for (const auto& [wide, narrow] : pairs) {
    if (nzin == 0) break;
    int32_t st = 0;
    kvl_ensure_size(nzin, *narrow, st);
    if (st != 0) {
      info = st;
      f.failed_by(st);
      return;
    }
    const int64_t given = std::min<int64_t>(nzin, wide->size());
    if (!narrow_indices(wide->data(), given, narrow->data())) {
      info = f.fail(kvl_err_bad_int_cnv_, {.i_err = {8, 4}});
      return;
    }
    std::fill(narrow->data() + given, narrow->data() + nzin, 0);
  }
  fetch(w.ia, w.ja);  // the container's own operation: its records and handler
  if (info != 0) return;
  const int64_t back = std::min({std::max<int64_t>(nzin, int64_t{nzin} + nz), w.ia.size(), w.ja.size()});
  if (back <= 0) return;
  int32_t st = 0;
  kvl_ensure_size(back, ia, st);
  if (st == 0) kvl_ensure_size(back, ja, st);
  if (st != 0) {
    info = st;
    f.failed_by(st);
    return;
  }
  widen_indices(w.ia.data(), back, ia.data());
  widen_indices(w.ja.data(), back, ja.data());
}

// tril (lower) or triu of a into main and, when asked for, the other part into other.
template <class C, class I>
void triangles(const C& a, C& main, C* other, int32_t& info, const tri_opts<I>& opts, bool lower,
               const char (&name)[5]) {
  using V = typename C::value_type;
  using object = base_mat<V, I>;
  using coo = coo_sparse_mat<V, I>;
  info = 0;
  frame f(mode::save, name);
  if (!f.check<state::not_null>(a, &info)) return;
  // An output that is the source is emptied before the parts are taken: read a copy.
  std::unique_ptr<object> copy;
  const object* src = a.a.get();
  if (&main == &a || other == &a) {
    if (!copied(f, *a.a, copy, info)) return;
    src = copy.get();
  }
  std::unique_ptr<object> mcoo = coo().make_empty(), ocoo;
  main.free();
  if (other) {
    if (mcoo) ocoo = coo().make_empty();
    other->free();
  }
  if (!mcoo || (other && !ocoo)) {
    info = f.fail(kvl_err_alloc_dealloc_);
    return;
  }
  coo* oc = other ? &static_cast<coo&>(*ocoo) : nullptr;
  if (lower)
    src->tril(static_cast<coo&>(*mcoo), info, opts, oc);
  else
    src->triu(static_cast<coo&>(*mcoo), info, opts, oc);
  if (f.failed_by(info)) return;
  if (other) {
    install(*other, ocoo);
    other->cscnv_ip(info, std::nullopt, src, std::nullopt);
    if (f.failed_by(info)) return;
  }
  install(main, mcoo);
  main.cscnv_ip(info, std::nullopt, src, std::nullopt);
  f.failed_by(info);
}

}  // namespace spmat_detail

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::csgetptn(I imin, I imax, I& nz, Array1<I>& ia, Array1<I>& ja, int32_t& info,
                                  const pattern_opts<I>& opts) const {
  using namespace spmat_detail;
  info = 0;
  frame f(mode::save, "csget");
  if (!f.check<state::not_null>(*this, &info)) return;
  a->csgetptn(imin, imax, nz, ia, ja, info, opts);
  f.failed_by(info);
}

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::csgetrow(I imin, I imax, I& nz, Array1<I>& ia, Array1<I>& ja, Array1<V>& val,
                                  int32_t& info, const row_opts<I>& opts) const {
  using namespace spmat_detail;
  info = 0;
  frame f(mode::save, "csget");
  if (!f.check<state::not_null>(*this, &info)) return;
  a->csgetrow(imin, imax, nz, ia, ja, val, info, opts);
  f.failed_by(info);
}

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::csgetblk(I imin, I imax, container& b, int32_t& info, const block_opts<I>& opts) const {
  using namespace spmat_detail;
  info = 0;
  frame f(mode::save, "csget");
  if (!f.check<state::not_null>(*this, &info)) return;
  // With append b's matrix moves into the COO object first. This matrix is then read through
  // a copy when it is b's; under policy 2 a refused merge may leave the moved entries
  // reordered, so b's matrix is kept as it was.
  const bool moving = opts.append.value_or(false) && b.a;
  holder copy, kept;
  const object* src = a.get();
  if (moving && &b == &self()) {
    if (!copied(f, *a, copy, info)) return;
    src = copy.get();
  }
  if (moving && b.a->get_dupl() == kvl_dupl_err_ && !copy && !copied(f, *b.a, kept, info)) return;
  holder made;
  if (!new_coo(f, made, info)) return;
  coo& acoo = static_cast<coo&>(*made);
  I m = 0, n = 0, nz = 0;  // what the move brought
  if (moving) {
    int32_t st = 0;
    b.a->mv_to_coo(acoo, st);
    if (st != 0) {
      coo_give_back(*b.a, acoo);
      info = kvl_err_alloc_dealloc_;  // the mover's code replaced
      f.failed_by(info);
      return;
    }
    m = acoo.get_nrows(), n = acoo.get_ncols(), nz = acoo.get_nzeros();
  }
  row_opts<I> ro{};
  ro.jmin = opts.jmin, ro.jmax = opts.jmax, ro.iren = opts.iren, ro.append = opts.append;
  ro.rscale = opts.rscale, ro.cscale = opts.cscale;
  src->csgetblk(imin, imax, acoo, info, ro);
  if (info != 0) {
    if (moving) restore(b, made, kept ? kept : copy, m, n, nz);
    f.failed_by(info);
    return;
  }
  install(b, made);
}

template <sparse_value V>
void spmat_width<V, int32_t>::lcsgetptn(int32_t imin, int32_t imax, int32_t& nz, Array1<int64_t>& ia,
                                        Array1<int64_t>& ja, int32_t& info,
                                        const pattern_opts<int32_t>& opts) const {
  spmat_detail::through_narrow("lcsgetptn", opts, nz, ia, ja, info, [&](Array1<int32_t>& lia, Array1<int32_t>& lja) {
    this->csgetptn(imin, imax, nz, lia, lja, info, opts);
  });
}

template <sparse_value V>
void spmat_width<V, int32_t>::lcsgetrow(int32_t imin, int32_t imax, int32_t& nz, Array1<int64_t>& ia,
                                        Array1<int64_t>& ja, Array1<V>& val, int32_t& info,
                                        const pattern_opts<int32_t>& opts) const {
  row_opts<int32_t> ro{};  // no chksz: the arrays grow
  ro.jmin = opts.jmin, ro.jmax = opts.jmax, ro.iren = opts.iren, ro.append = opts.append, ro.nzin = opts.nzin;
  ro.rscale = opts.rscale, ro.cscale = opts.cscale;
  spmat_detail::through_narrow("lcsgetrow", opts, nz, ia, ja, info, [&](Array1<int32_t>& lia, Array1<int32_t>& lja) {
    this->csgetrow(imin, imax, nz, lia, lja, val, info, ro);
  });
}

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::tril(container& l, int32_t& info, const tri_opts<I>& opts, container* u) const {
  spmat_detail::triangles(self(), l, u, info, opts, true, "tril");
}

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::triu(container& u, int32_t& info, const tri_opts<I>& opts, container* l) const {
  spmat_detail::triangles(self(), u, l, info, opts, false, "triu");
}

}  // namespace kvl

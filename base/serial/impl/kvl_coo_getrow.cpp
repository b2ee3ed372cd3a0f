// COO row and pattern extraction (csgetrow, csgetptn). The front resolves and checks the
// options; the worker finds the window's entries (bisection on row-sorted storage, one scan
// otherwise), checks what it will write, grows the caller's arrays, copies the entries
// renumbered or shifted as they are written, and csgetrow then merges the arrays' entries
// 1..nzin+nz where they may be out of order (after a renumbering, from unsorted storage).
#include <algorithm>
#include <complex>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_coo_reach.hpp"
#include "korvel/base/serial/kvl_coo_extract.hpp"

namespace kvl {

namespace {

bool tracing() { return kvl_get_debug_level() >= kvl_debug_serial_; }

// One free-form line on the debug unit: the worker's name directly followed by the text, then
// the integers.
void line(std::string_view who, std::string_view text, std::initializer_list<int64_t> ints = {}) {
  std::string item(who);
  item.append(text);
  fmt::FreeLine l;
  l << item;
  for (const int64_t v : ints) l << v;
  io::write_line(kvl_get_debug_unit(), l.str());
}

constexpr std::string_view no_rows = "Warning : did not find any rows. Is this an error?";

// The resolved request of one extraction.
template <class I>
struct request {
  coo_extract::window<I> w;
  I off;                // entries 1..off of the arrays are the caller's
  bool grow;            // grow the arrays (chksz)
  const I* iren;        // null: no renumbering
  int64_t niren;
  I rshift, cshift;
  int32_t at_iren;      // argument positions named by the records
  std::string_view who;  // the worker's name in its lines
};

// The caller's arrays: ia, ja, and val when the values are extracted.
template <class V, class I>
struct outputs {
  Array1<I>& ia;
  Array1<I>& ja;
  Array1<V>* val;

  // The entries the arrays hold.
  int64_t capacity() const { return std::min({ia.size(), ja.size(), val ? val->size() : ia.size()}); }
  coo_extract::sink<V, I> at(I off) {
    return {ia.data() + off, ja.data() + off, val ? val->data() + off : nullptr};
  }
  // Grows ia, ja, val in turn to len (within the width); the first failure (its records
  // pushed) is returned.
  int32_t ensure(I len) {
    int32_t info = 0;
    kvl_ensure_size(len, ia, info);
    if (info == 0) kvl_ensure_size(len, ja, info);
    if (info == 0 && val) kvl_ensure_size(len, *val, info);
    return info;
  }
};

// The scan path's first length: the rounded-up mean row length times the window's rows, in
// 64 bits and no more than the n stored entries.
template <class I>
int64_t estimate(int64_t nza, I nrows, I imin, I imax, int64_t n) {
  const int64_t nrd = std::max<int64_t>(1, nrows);
  const int64_t per_row = nza > 0 ? (nza + nrd - 1) / nrd : 0;
  const uint64_t rows = static_cast<uint64_t>(imax) - static_cast<uint64_t>(imin) + 1;  // imin >= 0
  if (per_row == 0 || n == 0) return 0;
  if (rows > static_cast<uint64_t>(n / per_row)) return n;
  return std::min<int64_t>(n, per_row * static_cast<int64_t>(rows));
}

// The merge of csgetrow: entries 1..total sorted by rows and added where they share a
// position, the bounds covering every index among them.
template <class V, class I>
int32_t merge(const coo_sparse_mat<V, I>& a, outputs<V, I>& out, int64_t total, I& merged) {
  const I* ia = out.ia.data();
  const I* ja = out.ja.data();
  const I nr = std::max(a.get_nrows(), *std::max_element(ia, ia + total));
  const I nc = std::max(a.get_ncols(), *std::max_element(ja, ja + total));
  // The whole arrays: the worker reads their first `total` entries and traces their lengths.
  const auto len = [](const auto& a) { return static_cast<std::size_t>(a.size()); };
  int32_t info = 0;
  fix_coo_inner<V, I>(nr, nc, static_cast<I>(total), kvl_dupl_add_, std::span<I>(out.ia.data(), len(out.ia)),
                      std::span<I>(out.ja.data(), len(out.ja)), std::span<V>(out.val->data(), len(*out.val)), merged,
                      info);
  return info;
}

// The worker: the entries of rows imin..imax inside the window into the caller's arrays.
template <class V, class I>
void extract(kvl_err_scope& es, const coo_sparse_mat<V, I>& a, I imin, I imax, const request<I>& rq, I& nz,
             outputs<V, I> out, int32_t& info) {
  const int64_t nza = a.get_nzeros();
  if (imin < 0) {  // info 2 without a record
    info = 2;
    es.mark_failed();
    return;
  }
  const int64_t n = coo_reach(a);
  const bool sorted = a.is_by_rows();
  int64_t from = 0, to = n, room = 0;
  if (sorted) {
    if (tracing()) line(rq.who, ": srtdcoo ");
    const coo_extract::stretch s = coo_extract::row_stretch(a.ia.data(), n, imin, imax);
    if (s.first == s.last) {
      std::string first(no_rows);
      first.push_back(' ');
      line(rq.who, first, {int64_t{imax} + 1, imax, imin});
      line(rq.who, no_rows);
      if (tracing()) line(rq.who, ": ip jp", {-1, -1, nza});
      return;
    }
    if (tracing()) line(rq.who, ": ip jp", {s.first + 1, s.last, nza});
    from = s.first, to = s.last, room = s.last - s.first;
  } else {
    if (tracing()) line(rq.who, ": unsorted ");
    room = estimate(nza, a.get_nrows(), imin, imax, n);
  }

  // What would be written is checked before anything is: iren's coverage, and the arrays'
  // lengths when they are not to grow.
  const bool fixed = out.val && !rq.grow;
  if (rq.iren || fixed) {
    const coo_extract::tally<I> t = coo_extract::survey(a.ia.data(), a.ja.data(), from, to, rq.w);
    if (rq.iren && t.count > 0 && (t.lo < 1 || t.hi > rq.niren)) {
      info = es.fail(kvl_err_input_asize_small_i_, {.l_err = {rq.at_iren, rq.niren, t.lo < 1 ? t.lo : t.hi}});
      return;
    }
    if (fixed) {
      const int64_t len = int64_t{rq.off} + t.count;
      const int64_t sizes[3] = {out.ia.size(), out.ja.size(), out.val->size()};
      for (int32_t k = 0; k < 3; ++k)
        if (sizes[k] < len) {
          info = es.fail(kvl_err_input_asize_small_i_, {.l_err = {5 + k, sizes[k], len}});
          return;
        }
    }
  }
  const auto grow = [&](int64_t len) {
    if (len > std::numeric_limits<I>::max()) {  // positions the width cannot count
      info = es.fail_from("kvl_ensure_size");
      return false;
    }
    info = out.ensure(static_cast<I>(len));
    if (info != 0) es.mark_failed();
    return info == 0;
  };
  if (rq.grow && !grow(int64_t{rq.off} + room)) return;

  const coo_extract::entries<V, I> src{a.ia.data(), a.ja.data(), out.val ? a.val.data() : nullptr};
  const coo_extract::renumber<I> r{rq.iren, rq.rshift, rq.cshift};
  int64_t k = 0;
  for (int64_t q = from;;) {
    // Never past the arrays' ends (without growth the estimate may exceed them).
    const int64_t fits = std::min(room, out.capacity() - rq.off);
    q = coo_extract::take(src, q, to, rq.w, sorted, r, out.at(rq.off), fits, k);
    if (q == to) break;
    room = std::min(room + k + 1, n);  // the (k + 1)-th entry found no room
    if (rq.grow && !grow(int64_t{rq.off} + room)) return;
  }

  if (out.val && (rq.iren || !sorted)) {
    const int64_t total = int64_t{rq.off} + k;
    if (total >= 2) {
      I merged = 0;
      info = merge(a, out, total, merged);
      if (info != 0) {
        es.mark_failed();
        return;
      }
      nz = static_cast<I>(merged - rq.off);
      return;
    }
  }
  nz = static_cast<I>(k);
}

// The front of both operations. at_nzin: the position of nzin in the argument list (that of
// iren is two less).
template <class V, class I, class Opts>
void front(const coo_sparse_mat<V, I>& a, I imin, I imax, I& nz, outputs<V, I> out, int32_t& info, const Opts& o,
           bool grow, int32_t at_nzin, std::string_view who) {
  kvl_err_scope es("csget");
  if (a.is_dev()) const_cast<coo_sparse_mat<V, I>&>(a).sync();
  nz = 0;
  info = 0;
  const I jmin = o.jmin.value_or(1), jmax = o.jmax.value_or(a.get_ncols());
  if (imax < imin || jmax < jmin) return;
  const bool append = o.append.value_or(false);
  const I off = append && o.nzin ? *o.nzin : 0;
  const bool rscale = o.rscale.value_or(false), cscale = o.cscale.value_or(false);
  const I* iren = o.iren ? o.iren->data() : nullptr;  // an array without storage is no renumbering
  if (iren && (rscale || cscale)) {
    info = es.fail(kvl_err_many_optional_arg_, {.a_err = "iren (rscale.or.cscale)"});
    return;
  }
  if (off < 0) {
    info = es.fail(kvl_err_iarg_neg_, {.l_err = {at_nzin, off}});
    return;
  }
  const request<I> rq{{imin, imax, jmin, jmax},
                      off,
                      grow,
                      iren,
                      iren ? static_cast<int64_t>(o.iren->size()) : 0,
                      rscale ? static_cast<I>(imin - 1) : I{0},
                      cscale ? static_cast<I>(jmin - 1) : I{0},
                      at_nzin - 2,
                      who};
  extract(es, a, imin, imax, rq, nz, out, info);
}

}  // namespace

template <class V, sparse_index I>
void coo_sparse_mat<V, I>::csgetrow(I imin, I imax, I& nz, Array1<I>& ia, Array1<I>& ja, Array1<V>& val,
                                    int32_t& info, const row_opts<I>& opts) const {
  constexpr bool wide = std::is_same_v<I, int64_t>;
  bool grow = true;
  if constexpr (!wide) grow = opts.chksz.value_or(true);
  front<V, I>(*this, imin, imax, nz, {ia, ja, &val}, info, opts, grow, 13, wide ? "lcoo_getrow" : "coo_getrow");
}

template <class V, sparse_index I>
void coo_sparse_mat<V, I>::csgetptn(I imin, I imax, I& nz, Array1<I>& ia, Array1<I>& ja, int32_t& info,
                                    const pattern_opts<I>& opts) {
  front<V, I>(*this, imin, imax, nz, {ia, ja, nullptr}, info, opts, true, 12, "coo_getptn");
}

#define KVL_COO_GETROW_MEMBERS(V, I)                                                                       \
  template void coo_sparse_mat<V, I>::csgetrow(I, I, I&, Array1<I>&, Array1<I>&, Array1<V>&, int32_t&,    \
                                               const row_opts<I>&) const;                                 \
  template void coo_sparse_mat<V, I>::csgetptn(I, I, I&, Array1<I>&, Array1<I>&, int32_t&,                \
                                               const pattern_opts<I>&);
#define KVL_COO_GETROW_INSTANTIATE(L, V) \
  KVL_COO_GETROW_MEMBERS(V, int32_t)     \
  KVL_COO_GETROW_MEMBERS(V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_COO_GETROW_INSTANTIATE)
#undef KVL_COO_GETROW_INSTANTIATE
#undef KVL_COO_GETROW_MEMBERS

}  // namespace kvl

// COO row and pattern extraction (csgetrow, csgetptn). The shared front (kvl_extract_front.hpp)
// resolves and checks the options; the worker finds the window's entries (bisection on row-sorted storage, one scan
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
#include "korvel/base/serial/impl/kvl_extract_front.hpp"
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

template <class I>
using request = extract_front::request<I>;
template <class V, class I>
using outputs = extract_front::outputs<V, I>;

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
int32_t merge(const coo_sparse_mat<V, I>& a, const outputs<V, I>& out, int64_t total, I& merged) {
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
void extract(kvl_err_scope& es, const coo_sparse_mat<V, I>& a, const request<I>& rq, std::string_view who, I& nz,
             const outputs<V, I>& out, int32_t& info) {
  const I imin = rq.w.imin, imax = rq.w.imax;
  const int64_t nza = a.get_nzeros();
  const int64_t n = coo_reach(a);
  const bool sorted = a.is_by_rows();
  int64_t from = 0, to = n, room = 0;
  if (sorted) {
    if (tracing()) line(who, ": srtdcoo ");
    const coo_extract::stretch s = coo_extract::row_stretch(a.ia.data(), n, imin, imax);
    if (s.first == s.last) {
      std::string first(no_rows);
      first.push_back(' ');
      line(who, first, {int64_t{imax} + 1, imax, imin});
      line(who, no_rows);
      if (tracing()) line(who, ": ip jp", {-1, -1, nza});
      return;
    }
    if (tracing()) line(who, ": ip jp", {s.first + 1, s.last, nza});
    from = s.first, to = s.last, room = s.last - s.first;
  } else {
    if (tracing()) line(who, ": unsorted ");
    room = estimate(nza, a.get_nrows(), imin, imax, n);
  }

  // What would be written is checked before anything is: iren's coverage, and the arrays'
  // lengths when they are not to grow.
  if (!extract_front::checks(
          es, rq, out, to - from,
          [&] { return coo_extract::survey(a.ia.data(), a.ja.data(), from, to, rq.w); }, info))
    return;
  const auto grow = [&](int64_t len) { return extract_front::grow(es, out, rq.off, len, info); };
  if (rq.grow && !grow(room)) return;

  const coo_extract::entries<V, I> src{a.ia.data(), a.ja.data(), out.val ? a.val.data() : nullptr};
  const coo_extract::renumber<I> r = rq.renumbering();
  int64_t k = 0;
  for (int64_t q = from;;) {
    // Never past the arrays' ends (without growth the estimate may exceed them).
    const int64_t fits = std::min(room, out.capacity() - rq.off);
    q = coo_extract::take(src, q, to, rq.w, sorted, r, out.at(rq.off), fits, k);
    if (q == to) break;
    room = std::min(room + k + 1, n);  // the (k + 1)-th entry found no room
    if (rq.grow && !grow(room)) return;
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

// The shared front, then the worker. at_nzin: the position of nzin in the argument list.
template <class V, class I, class Opts>
void front(const coo_sparse_mat<V, I>& a, I imin, I imax, I& nz, const outputs<V, I>& out, int32_t& info,
           const Opts& o, bool grow, int32_t at_nzin, std::string_view who) {
  extract_front::run(a, imin, imax, nz, out, info, o, grow, at_nzin,
                     [&](kvl_err_scope& es, const request<I>& rq) { extract(es, a, rq, who, nz, out, info); });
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

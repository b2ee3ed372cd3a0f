// CSC row and pattern extraction (csgetrow, csgetptn) and the 8-byte members' block extraction
// into COO (csc_getblk). The shared front (kvl_extract_front.hpp) resolves and checks the
// options; the worker scans the columns max(1, jmin_)..min(jmax_, ncols) through the matrix's
// view (csr_extract with the columns as lines), keeps the entries whose rows lie in
// imin..imax, and writes them column by column in storage order, shifted or renumbered as
// written; nothing is sorted or merged. The arrays are grown once to nzin_ + an estimate (the
// smallest of the window's rows times the entries per row, the scanned columns times the
// entries per column, and the entries those columns store), then, when it falls short, by a
// quarter of the position that found no room at a time.
#include <algorithm>
#include <complex>
#include <cstdint>
#include <limits>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_coo_reach.hpp"
#include "korvel/base/serial/impl/kvl_csc_reach.hpp"
#include "korvel/base/serial/impl/kvl_extract_front.hpp"
#include "korvel/base/serial/kvl_csr_extract.hpp"

namespace kvl {

namespace {

using csr_extract::lines_are;

// min(E1, E2, E3), at least 0, formed without overflow: E1 the rows imin..min(imax, nr) times
// the entries per row rounded up, E2 the columns c1..cl times the entries per column rounded
// up, E3 the entries columns c1..cl store.
template <class I>
int64_t estimate(I imin, I imax, I nr, I nc, int64_t nzt, int64_t c1, int64_t cl, int64_t e3) {
  using W = __int128;
  const W rows = W(std::max<I>(nr, 1)), cols = W(std::max<I>(nc, 1));
  const W e1 = (W(std::min(imax, nr)) - W(imin) + 1) * ((W(nzt) + rows - 1) / rows);
  const W e2 = (W(cl) - W(c1) + 1) * ((W(nzt) + cols - 1) / cols);
  return static_cast<int64_t>(std::max<W>(0, std::min({e1, e2, W(e3)})));
}

// The growth asked for when position k finds no room: int(1.25 k) + 1, the product in single
// precision; the width's largest count where that passes it but k does not.
template <class I>
int64_t in_scan_request(int64_t k) {
  constexpr int64_t top = std::numeric_limits<I>::max();
  const float grown = 1.25f * static_cast<float>(k);
  const int64_t req = grown >= 9.0e18f ? std::numeric_limits<int64_t>::max() - 1 : static_cast<int64_t>(grown);
  return std::min(req + 1, std::max(k, top));
}

template <class V, class I, class Opts>
void front(const csc_sparse_mat<V, I>& a, I imin, I imax, I& nz, const extract_front::outputs<V, I>& out,
           int32_t& info, const Opts& o, int32_t at_nzin) {
  extract_front::run(a, imin, imax, nz, out, info, o, true, at_nzin,
                     [&](kvl_err_scope& es, const extract_front::request<I>& rq) {
                       const csr_view<V, I> v = csc_cols(a);
                       if (!v.ok) return;  // no columns to scan
                       const int64_t stored = csr_extract::stored(v, rq.w, lines_are::cols);
                       if (!extract_front::checks(
                               es, rq, out, stored, [&] { return csr_extract::survey(v, rq.w, lines_are::cols); },
                               info))
                         return;
                       const int64_t c1 = std::max<int64_t>(rq.w.jmin, 1);
                       const int64_t cl = std::min<int64_t>(rq.w.jmax, v.nlines);
                       const int64_t est =
                           estimate<I>(imin, imax, a.get_nrows(), v.nlines, v.nz, c1, cl, stored);
                       if (!extract_front::grow(es, out, rq.off, est, info)) return;
                       csr_extract::take_cursor at;
                       int64_t k = 0;  // entries written
                       for (;;) {
                         const I pos = static_cast<I>(rq.off + k);
                         k += csr_extract::take(v, rq.w, lines_are::cols, rq.renumbering(), out.at(pos),
                                                out.capacity() - pos, at);
                         if (at.done) break;
                         // Position off + k + 1 found no room.
                         if (!extract_front::grow(es, out, I{0}, in_scan_request<I>(rq.off + k + 1), info)) break;
                       }
                       nz = static_cast<I>(k);
                     });
}

}  // namespace

template <class V, sparse_index I>
void csc_sparse_mat<V, I>::csgetrow(I imin, I imax, I& nz, Array1<I>& ia, Array1<I>& ja, Array1<V>& val,
                                    int32_t& info, const row_opts<I>& opts) const {
  front<V, I>(*this, imin, imax, nz, {ia, ja, &val}, info, opts, 13);  // chksz is not read
}

template <class V, sparse_index I>
void csc_sparse_mat<V, I>::csgetptn(I imin, I imax, I& nz, Array1<I>& ia, Array1<I>& ja, int32_t& info,
                                    const pattern_opts<I>& opts) {
  front<V, I>(*this, imin, imax, nz, {ia, ja, nullptr}, info, opts, 12);
}

template <class V>
void csc_getblk(int64_t imin, int64_t imax, const csc_sparse_mat<V, int64_t>& a, coo_sparse_mat<V, int64_t>& b,
                int32_t& info, const row_opts<int64_t>& opts) {
  kvl_err_scope es(csc_names<V, int64_t>::csgetblk);
  info = 0;
  const bool append = opts.append.value_or(false);
  const int64_t nzin = append ? std::clamp<int64_t>(b.get_nzeros(), 0, coo_slots(b)) : 0;
  row_opts<int64_t> ro = opts;
  ro.append = append;
  ro.nzin = nzin;
  int64_t nz = 0;
  static_cast<const base_mat<V, int64_t>&>(a).csgetrow(imin, imax, nz, b.ia, b.ja, b.val, info, ro);
  if (info == 0) {
    b.set_count(coo_fetched_count(b, nzin, nz));
    b.fix(info);
  }
  if (info != 0) es.mark_failed();
}

#define KVL_CSC_GETROW_MEMBERS(V, I)                                                                       \
  template void csc_sparse_mat<V, I>::csgetrow(I, I, I&, Array1<I>&, Array1<I>&, Array1<V>&, int32_t&,    \
                                               const row_opts<I>&) const;                                 \
  template void csc_sparse_mat<V, I>::csgetptn(I, I, I&, Array1<I>&, Array1<I>&, int32_t&,                \
                                               const pattern_opts<I>&);
#define KVL_CSC_GETROW_INSTANTIATE(L, V)                                                                       \
  KVL_CSC_GETROW_MEMBERS(V, int32_t)                                                                           \
  KVL_CSC_GETROW_MEMBERS(V, int64_t)                                                                           \
  template void csc_getblk<V>(int64_t, int64_t, const csc_sparse_mat<V, int64_t>&, coo_sparse_mat<V, int64_t>&, \
                              int32_t&, const row_opts<int64_t>&);
KVL_FOR_EACH_VALUE_TYPE(KVL_CSC_GETROW_INSTANTIATE)
#undef KVL_CSC_GETROW_INSTANTIATE
#undef KVL_CSC_GETROW_MEMBERS

}  // namespace kvl

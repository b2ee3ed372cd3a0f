// CSR row and pattern extraction (csgetrow, csgetptn). The shared front (kvl_extract_front.hpp)
// resolves and checks the options; the worker reads the rows max(imin, 1)..min(imax, nrows)
// through the matrix's view, makes the refusals that come before any write, grows the caller's
// arrays once to nzin_ + the entries those rows store, and copies the window's entries row by
// row in storage order (csr_extract::take), shifted or renumbered as written. Nothing is
// sorted or merged.
#include <complex>
#include <cstdint>
#include <type_traits>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_csr_reach.hpp"
#include "korvel/base/serial/impl/kvl_extract_front.hpp"
#include "korvel/base/serial/kvl_csr_extract.hpp"

namespace kvl {

namespace {

template <class V, class I, class Opts>
void front(const csr_sparse_mat<V, I>& a, I imin, I imax, I& nz, const extract_front::outputs<V, I>& out,
           int32_t& info, const Opts& o, bool grow, int32_t at_nzin) {
  using csr_extract::lines_are;
  extract_front::run(a, imin, imax, nz, out, info, o, grow, at_nzin,
                     [&](kvl_err_scope& es, const extract_front::request<I>& rq) {
                       const csr_view<V, I> v = csr_rows(a);
                       if (!v.ok) return;  // no rows to give
                       const int64_t bound = csr_extract::stored(v, rq.w, lines_are::rows);
                       if (!extract_front::checks(
                               es, rq, out, bound, [&] { return csr_extract::survey(v, rq.w, lines_are::rows); },
                               info))
                         return;
                       if (rq.grow && !extract_front::grow(es, out, rq.off, bound, info)) return;
                       nz = static_cast<I>(csr_extract::take(v, rq.w, lines_are::rows, rq.renumbering(),
                                                             out.at(rq.off), out.capacity() - rq.off));
                     });
}

}  // namespace

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::csgetrow(I imin, I imax, I& nz, Array1<I>& ia, Array1<I>& ja, Array1<V>& val,
                                    int32_t& info, const row_opts<I>& opts) const {
  bool grow = true;
  if constexpr (std::is_same_v<I, int32_t>) grow = opts.chksz.value_or(true);
  front<V, I>(*this, imin, imax, nz, {ia, ja, &val}, info, opts, grow, 13);
}

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::csgetptn(I imin, I imax, I& nz, Array1<I>& ia, Array1<I>& ja, int32_t& info,
                                    const pattern_opts<I>& opts) {
  front<V, I>(*this, imin, imax, nz, {ia, ja, nullptr}, info, opts, true, 12);
}

#define KVL_CSR_GETROW_MEMBERS(V, I)                                                                       \
  template void csr_sparse_mat<V, I>::csgetrow(I, I, I&, Array1<I>&, Array1<I>&, Array1<V>&, int32_t&,    \
                                               const row_opts<I>&) const;                                 \
  template void csr_sparse_mat<V, I>::csgetptn(I, I, I&, Array1<I>&, Array1<I>&, int32_t&,                \
                                               const pattern_opts<I>&);
#define KVL_CSR_GETROW_INSTANTIATE(L, V) \
  KVL_CSR_GETROW_MEMBERS(V, int32_t)     \
  KVL_CSR_GETROW_MEMBERS(V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_CSR_GETROW_INSTANTIATE)
#undef KVL_CSR_GETROW_INSTANTIATE
#undef KVL_CSR_GETROW_MEMBERS

}  // namespace kvl

// CSR triangles (tril, triu): one pass over the window's rows through the matrix's view splits
// their entries by j - i into the two outputs, shifted as written (csr_extract::split), inside
// the shared frame (kvl_tri_frame.hpp: reset, shapes, allocation with room for every stored
// entry, normalisation with the complement first, flags). The source is read without sync and
// its flags are not consulted.
#include <complex>
#include <cstdint>

#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_csr_reach.hpp"
#include "korvel/base/serial/impl/kvl_tri_frame.hpp"
#include "korvel/base/serial/kvl_csr_extract.hpp"

namespace kvl {

namespace {

template <class V, class I>
void triangles(const csr_sparse_mat<V, I>& a, bool lower, coo_sparse_mat<V, I>& main, coo_sparse_mat<V, I>* comp,
               int32_t& info, const tri_opts<I>& o, std::string_view name) {
  const csr_view<V, I> v = csr_rows(a);
  tri_frame::run<V, I>(lower, a.get_nrows(), a.get_ncols(), static_cast<I>(v.nz), main, comp, info, o, name,
                       [&](const tri_frame::split_request<V, I>& r) {
                         return csr_extract::split(v, r.w, csr_extract::lines_are::rows, r.diag, r.lower, r.rshift,
                                                   r.cshift, r.main, r.comp);
                       });
}

}  // namespace

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::tril(coo& l, int32_t& info, const tri_opts<I>& opts, coo* u) const {
  triangles<V, I>(*this, true, l, u, info, opts, names::tril);
}

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::triu(coo& u, int32_t& info, const tri_opts<I>& opts, coo* l) const {
  triangles<V, I>(*this, false, u, l, info, opts, names::triu);
}

#define KVL_CSR_TRI_MEMBERS(V, I)                                                                                  \
  template void csr_sparse_mat<V, I>::tril(coo_sparse_mat<V, I>&, int32_t&, const tri_opts<I>&,                   \
                                           coo_sparse_mat<V, I>*) const;                                          \
  template void csr_sparse_mat<V, I>::triu(coo_sparse_mat<V, I>&, int32_t&, const tri_opts<I>&,                   \
                                           coo_sparse_mat<V, I>*) const;
#define KVL_CSR_TRI_INSTANTIATE(L, V) \
  KVL_CSR_TRI_MEMBERS(V, int32_t)     \
  KVL_CSR_TRI_MEMBERS(V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_CSR_TRI_INSTANTIATE)
#undef KVL_CSR_TRI_INSTANTIATE
#undef KVL_CSR_TRI_MEMBERS

}  // namespace kvl

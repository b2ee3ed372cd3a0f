// COO triangles (tril, triu) of the 4-byte members: one pass splits the window's entries by
// their diagonal offset into the two outputs, shifted as they are written, inside the shared
// frame (kvl_tri_frame.hpp: reset, shapes, allocation, normalisation, complement first, and
// flags). The 8-byte members keep the generic triangles of their base class.
#include <complex>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_coo_reach.hpp"
#include "korvel/base/serial/impl/kvl_tri_frame.hpp"
#include "korvel/base/serial/kvl_coo_extract.hpp"

namespace kvl {

namespace {

template <class V>
struct tri_names {
  static constexpr mat_name<V, int32_t> tril{"?_coo_tril"}, triu{"?_coo_triu"};
};

// The split of the window's entries, shifted as written; then the shared frame's steps. A
// source that is one of the outputs is taken over before the frame resets them.
template <class V>
void triangles(const coo_sparse_mat<V, int32_t>& a, bool lower, coo_sparse_mat<V, int32_t>& main,
               coo_sparse_mat<V, int32_t>* comp, int32_t& info, const tri_opts<int32_t>& o, std::string_view name) {
  using coo = coo_sparse_mat<V, int32_t>;
  coo held;
  const coo* src = &a;
  if (&main == &a || comp == &a) {
    held = std::move(const_cast<coo&>(a));
    src = &held;
  }
  const int32_t nz = coo_reach(*src);
  tri_frame::run<V, int32_t>(lower, src->get_nrows(), src->get_ncols(), nz, main, comp, info, o, name,
                             [&](const tri_frame::split_request<V, int32_t>& r) {
                               return coo_extract::split<V, int32_t>({src->ia.data(), src->ja.data(), src->val.data()},
                                                                     nz, r.w, r.diag, r.lower, r.rshift, r.cshift,
                                                                     r.main, r.comp);
                             });
}

}  // namespace

template <class V, sparse_index I>
void coo_sparse_mat<V, I>::tril(coo_sparse_mat& l, int32_t& info, const tri_opts<I>& opts,
                                coo_sparse_mat* u) const {
  if constexpr (std::is_same_v<I, int64_t>) {
    this->base_mat_common<V, I>::tril(l, info, opts, u);
  } else {
    triangles<V>(*this, true, l, u, info, opts, tri_names<V>::tril);
  }
}

template <class V, sparse_index I>
void coo_sparse_mat<V, I>::triu(coo_sparse_mat& u, int32_t& info, const tri_opts<I>& opts,
                                coo_sparse_mat* l) const {
  if constexpr (std::is_same_v<I, int64_t>) {
    this->base_mat_common<V, I>::triu(u, info, opts, l);
  } else {
    triangles<V>(*this, false, u, l, info, opts, tri_names<V>::triu);
  }
}

#define KVL_COO_TRI_MEMBERS(V, I)                                                                              \
  template void coo_sparse_mat<V, I>::tril(coo_sparse_mat<V, I>&, int32_t&, const tri_opts<I>&,               \
                                           coo_sparse_mat<V, I>*) const;                                      \
  template void coo_sparse_mat<V, I>::triu(coo_sparse_mat<V, I>&, int32_t&, const tri_opts<I>&,               \
                                           coo_sparse_mat<V, I>*) const;
#define KVL_COO_TRI_INSTANTIATE(L, V) \
  KVL_COO_TRI_MEMBERS(V, int32_t)     \
  KVL_COO_TRI_MEMBERS(V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_COO_TRI_INSTANTIATE)
#undef KVL_COO_TRI_INSTANTIATE
#undef KVL_COO_TRI_MEMBERS

}  // namespace kvl

// COO triangles (tril, triu) of the 4-byte members: one pass splits the window's entries by
// their diagonal offset into the two outputs, shifted as they are written, then each output is
// normalised (the complement first) and flagged where the split makes it a triangle. The
// 8-byte members keep the generic triangles of their base class.
#include <algorithm>
#include <complex>
#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_coo_reach.hpp"
#include "korvel/base/serial/kvl_coo_extract.hpp"

namespace kvl {

namespace {

template <class V>
struct tri_names {
  static constexpr mat_name<V, int32_t> tril{"?_coo_tril"}, triu{"?_coo_triu"};
};

// A shape max(0, n), within the width.
int32_t shape(int64_t n) {
  return static_cast<int32_t>(std::clamp<int64_t>(n, 0, std::numeric_limits<int32_t>::max()));
}

template <class V>
coo_extract::sink<V, int32_t> sink_of(coo_sparse_mat<V, int32_t>* c) {
  if (!c) return {nullptr, nullptr, nullptr};
  return {c->ia.data(), c->ja.data(), c->val.data()};
}

// The split into main (lower: offsets <= diag, else >= diag) and comp (the window's others).
template <class V>
void triangles(const coo_sparse_mat<V, int32_t>& a, bool lower, coo_sparse_mat<V, int32_t>& main,
               coo_sparse_mat<V, int32_t>* comp, int32_t& info, const tri_opts<int32_t>& o, std::string_view name) {
  using coo = coo_sparse_mat<V, int32_t>;
  // The outputs are reset; a source that is one of them is taken over first.
  coo held;
  const coo* src = &a;
  if (&main == &a || comp == &a) {
    held = std::move(const_cast<coo&>(a));
    src = &held;
  }
  main = coo();
  if (comp) *comp = coo();

  kvl_err_scope es(name);
  info = 0;
  const int32_t diag = o.diag.value_or(0);
  const int32_t imin = o.imin.value_or(1), imax = o.imax.value_or(src->get_nrows());
  const int32_t jmin = o.jmin.value_or(1), jmax = o.jmax.value_or(src->get_ncols());
  const bool rscale = o.rscale.value_or(true), cscale = o.cscale.value_or(true);
  const int32_t mo = shape(rscale ? int64_t{imax} - imin + 1 : imax);
  const int32_t no = shape(cscale ? int64_t{jmax} - jmin + 1 : jmax);
  const int32_t nz = coo_reach(*src);

  for (coo* c : {&main, comp}) {
    if (!c) continue;
    c->allocate_mnnz(mo, no, nz);
    if (coo_slots(*c) < std::max(nz, 1)) {
      info = es.fail_from("allocate_mnnz");
      return;
    }
  }
  const coo_extract::counts k = coo_extract::split<V, int32_t>(
      {src->ia.data(), src->ja.data(), src->val.data()}, nz, {imin, imax, jmin, jmax}, diag, lower,
      rscale ? imin - 1 : 0, cscale ? jmin - 1 : 0, sink_of(&main), sink_of(comp));
  main.set_nzeros(static_cast<int32_t>(k.main));
  if (comp) comp->set_nzeros(static_cast<int32_t>(k.comp));

  // A triangle flag needs the window to start on the diagonal in the output's numbering too.
  const bool aligned = imin == jmin && (rscale == cscale || imin == 1);
  // Normalised by rows; flagged lower or upper when the offsets it holds allow.
  const auto finish = [&](coo& c, bool low, bool triangular) {
    c.fix(info);
    if (info != 0) {
      es.mark_failed();
      return false;
    }
    if (aligned && triangular) {
      c.set_triangle(true);
      c.set_lower(low);
    }
    return true;
  };
  // Offsets: tril main <= diag, its complement >= diag + 1; triu main >= diag, its complement
  // <= diag - 1.
  const int64_t top = lower ? int64_t{diag} : int64_t{diag} - 1;  // the lower output's largest offset
  if (comp && !finish(*comp, !lower, lower ? top >= -1 : top <= 0)) return;
  finish(main, lower, lower ? top <= 0 : top >= -1);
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

// The COO extraction passes: each chooses its loop once (values or not, renumbered or
// shifted, complement or not), so the loops carry no per-entry choice but the window tests.
#include "korvel/base/serial/kvl_coo_extract.hpp"

#include <algorithm>
#include <complex>
#include <limits>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"

namespace kvl::coo_extract {

namespace {

template <class I>
inline bool inside(const window<I>& w, I i, I j) {
  return w.imin <= i && i <= w.imax && w.jmin <= j && j <= w.jmax;
}

template <bool Values, bool Mapped, class V, class I>
int64_t take_loop(const entries<V, I>& a, int64_t from, int64_t to, const window<I>& w, const renumber<I>& r,
                  const sink<V, I>& out, int64_t room, int64_t& taken) {
  int64_t k = taken;
  for (int64_t q = from; q < to; ++q) {
    const I i = a.ia[q], j = a.ja[q];
    if (!inside(w, i, j)) continue;
    if (k >= room) {
      taken = k;
      return q;
    }
    if constexpr (Mapped) {
      out.ia[k] = r.iren[i - 1], out.ja[k] = r.iren[j - 1];
    } else {
      out.ia[k] = i - r.rshift, out.ja[k] = j - r.cshift;
    }
    if constexpr (Values) out.val[k] = a.val[q];
    ++k;
  }
  taken = k;
  return to;
}

template <bool Comp, class V, class I, class Main>
counts split_loop(const entries<V, I>& a, int64_t n, const window<I>& w, I rshift, I cshift, const sink<V, I>& main,
                  const sink<V, I>& comp, Main to_main) {
  int64_t km = 0, kc = 0;
  for (int64_t q = 0; q < n; ++q) {
    const I i = a.ia[q], j = a.ja[q];
    if (!inside(w, i, j)) continue;
    if (to_main(int64_t{j} - int64_t{i})) {
      main.ia[km] = i - rshift, main.ja[km] = j - cshift, main.val[km] = a.val[q];
      ++km;
    } else if constexpr (Comp) {
      comp.ia[kc] = i - rshift, comp.ja[kc] = j - cshift, comp.val[kc] = a.val[q];
      ++kc;
    }
  }
  return {km, kc};
}

}  // namespace

template <class I>
stretch row_stretch(const I* ia, int64_t n, I imin, I imax) {
  const I* lo = std::lower_bound(ia, ia + n, imin);
  const I* hi = std::upper_bound(lo, ia + n, imax);
  return {lo - ia, std::max(lo, hi) - ia};
}

template <class I>
tally<I> survey(const I* ia, const I* ja, int64_t from, int64_t to, const window<I>& w) {
  tally<I> t{0, std::numeric_limits<I>::max(), std::numeric_limits<I>::min()};
  for (int64_t q = from; q < to; ++q) {
    const I i = ia[q], j = ja[q];
    if (!inside(w, i, j)) continue;
    ++t.count;
    t.lo = std::min({t.lo, i, j});
    t.hi = std::max({t.hi, i, j});
  }
  return t;
}

template <class V, class I>
int64_t take(const entries<V, I>& a, int64_t from, int64_t to, const window<I>& w, const renumber<I>& r,
             const sink<V, I>& out, int64_t room, int64_t& taken) {
  if (out.val) {
    if (r.iren) return take_loop<true, true>(a, from, to, w, r, out, room, taken);
    return take_loop<true, false>(a, from, to, w, r, out, room, taken);
  }
  if (r.iren) return take_loop<false, true>(a, from, to, w, r, out, room, taken);
  return take_loop<false, false>(a, from, to, w, r, out, room, taken);
}

template <class V, class I>
counts split(const entries<V, I>& a, int64_t n, const window<I>& w, int64_t diag, bool lower, I rshift, I cshift,
             const sink<V, I>& main, const sink<V, I>& comp) {
  const auto below = [diag](int64_t d) { return d <= diag; };
  const auto above = [diag](int64_t d) { return d >= diag; };
  if (comp.ia)
    return lower ? split_loop<true>(a, n, w, rshift, cshift, main, comp, below)
                 : split_loop<true>(a, n, w, rshift, cshift, main, comp, above);
  return lower ? split_loop<false>(a, n, w, rshift, cshift, main, comp, below)
               : split_loop<false>(a, n, w, rshift, cshift, main, comp, above);
}

#define KVL_COO_EXTRACT_INDEX(I)                                                \
  template stretch row_stretch<I>(const I*, int64_t, I, I);                     \
  template tally<I> survey<I>(const I*, const I*, int64_t, int64_t, const window<I>&);
KVL_COO_EXTRACT_INDEX(int32_t)
KVL_COO_EXTRACT_INDEX(int64_t)
#undef KVL_COO_EXTRACT_INDEX

#define KVL_COO_EXTRACT_WIDTH(V, I)                                                                            \
  template int64_t take<V, I>(const entries<V, I>&, int64_t, int64_t, const window<I>&, const renumber<I>&,   \
                              const sink<V, I>&, int64_t, int64_t&);                                          \
  template counts split<V, I>(const entries<V, I>&, int64_t, const window<I>&, int64_t, bool, I, I,           \
                              const sink<V, I>&, const sink<V, I>&);
#define KVL_COO_EXTRACT_INSTANTIATE(L, V) \
  KVL_COO_EXTRACT_WIDTH(V, int32_t)       \
  KVL_COO_EXTRACT_WIDTH(V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_COO_EXTRACT_INSTANTIATE)
#undef KVL_COO_EXTRACT_INSTANTIATE
#undef KVL_COO_EXTRACT_WIDTH

}  // namespace kvl::coo_extract

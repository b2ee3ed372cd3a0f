// The COO extraction passes: each chooses its loop once (values or not, renumbered or
// shifted, complement or not), so the loops carry no per-entry choice but the window tests.
#include "korvel/base/serial/kvl_coo_extract.hpp"

#include <algorithm>
#include <complex>
#include <limits>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/serial/kvl_kernel_util.hpp"
#include "korvel/base/serial/kvl_window_copy.hpp"
#include "korvel/base/serial/sort/kvl_search.hpp"

namespace kvl::coo_extract {

namespace {

template <class I>
inline bool inside(const window<I>& w, I i, I j) {
  return w.imin <= i && i <= w.imax && w.jmin <= j && j <= w.jmax;
}

// All of s(0..n-1) inside lo..hi (one pass without branches).
template <class I>
inline bool all_within(const I* s, int64_t n, I lo, I hi) {
  int out = 0;
  for (int64_t t = 0; t < n; ++t) out |= (s[t] < lo) | (s[t] > hi);
  return out == 0;
}

using window_copy::copy_within;

// o(0..n-1) = s(0..n-1) - shift; a copy without a shift. The shift is a local, so the stores
// cannot change it.
template <class I>
inline void shifted(I* __restrict o, const I* __restrict s, int64_t n, I shift) {
  if (shift == 0) {
    std::copy(s, s + n, o);
    return;
  }
  for (int64_t t = 0; t < n; ++t) o[t] = s[t] - shift;
}

// Entries are taken in chunks: a chunk wholly inside the window, with room for it, is copied
// array by array (its columns while they are tested); any other goes entry by entry.
constexpr int64_t chunk = 8192;

template <bool Values, bool Mapped, class V, class I>
int64_t take_loop(const entries<V, I>& a, int64_t from, int64_t to, const window<I>& w, bool rows_inside,
                  const renumber<I>& r, const sink<V, I>& out, int64_t room, int64_t& taken) {
  int64_t k = taken;
  for (int64_t q = from; q < to;) {
    const int64_t n = std::min(chunk, to - q);
    // A column outside the window sends the chunk, partly copied, entry by entry.
    if (room - k >= n && (rows_inside || all_within(a.ia + q, n, w.imin, w.imax)) &&
        copy_within(out.ja + k, a.ja + q, n, w.jmin, w.jmax, r.cshift)) {
      I* oi = out.ia + k;
      shifted(oi, a.ia + q, n, r.rshift);
      if constexpr (Mapped) {
        I* oj = out.ja + k;
        for (int64_t t = 0; t < n; ++t) oi[t] = r.iren[oi[t] - 1], oj[t] = r.iren[oj[t] - 1];
      }
      if constexpr (Values) std::copy(a.val + q, a.val + q + n, out.val + k);
      k += n, q += n;
      continue;
    }
    for (const int64_t end = q + n; q < end; ++q) {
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
  if (n < 1) return {0, 0};
  int64_t first = 0;
  if (ia[n - 1] < imin) {
    first = n;
  } else if (ia[0] < imin) {
    // The first row not below imin, searched from where evenly spread rows would put it:
    // doubling steps until ia[lo] < imin <= ia[hi], then bisection between them, so the
    // probes of a matrix with rows of like lengths stay on a few cache lines.
    const double f = (static_cast<double>(imin) - ia[0]) / (static_cast<double>(ia[n - 1]) - ia[0]);
    const int64_t g = std::clamp<int64_t>(static_cast<int64_t>(f * static_cast<double>(n - 1)), 0, n - 1);
    int64_t lo = g, hi = g, step = 1;
    if (ia[g] < imin) {
      while (lo + step < n && ia[lo + step] < imin) lo += step, step *= 2;
      hi = std::min(n - 1, lo + step);
    } else {
      while (hi - step >= 0 && ia[hi - step] >= imin) hi -= step, step *= 2;
      lo = std::max<int64_t>(0, hi - step);
    }
    first = lo + 1 + count_leading<false>(imin, hi - lo, ia + lo + 1, UnitStride{});
  }
  // The end by doubling steps from the first position, then bisection.
  int64_t lo = first, step = 1;
  while (lo + step < n && ia[lo + step] <= imax) lo += step, step *= 2;
  const int64_t last = std::upper_bound(ia + lo, ia + std::min(n, lo + step), imax) - ia;
  return {first, std::max(first, last)};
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
int64_t take(const entries<V, I>& a, int64_t from, int64_t to, const window<I>& w, bool rows_inside,
             const renumber<I>& r, const sink<V, I>& out, int64_t room, int64_t& taken) {
  int64_t q = to;
  // Only copies and integer compares: every set gives the same result.
  dispatched<kernel_isa::avx512>([&] {
    if (out.val) {
      q = r.iren ? take_loop<true, true>(a, from, to, w, rows_inside, r, out, room, taken)
                 : take_loop<true, false>(a, from, to, w, rows_inside, r, out, room, taken);
    } else {
      q = r.iren ? take_loop<false, true>(a, from, to, w, rows_inside, r, out, room, taken)
                 : take_loop<false, false>(a, from, to, w, rows_inside, r, out, room, taken);
    }
  });
  return q;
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
  template int64_t take<V, I>(const entries<V, I>&, int64_t, int64_t, const window<I>&, bool,                \
                              const renumber<I>&, const sink<V, I>&, int64_t, int64_t&);                      \
  template counts split<V, I>(const entries<V, I>&, int64_t, const window<I>&, int64_t, bool, I, I,           \
                              const sink<V, I>&, const sink<V, I>&);
#define KVL_COO_EXTRACT_INSTANTIATE(L, V) \
  KVL_COO_EXTRACT_WIDTH(V, int32_t)       \
  KVL_COO_EXTRACT_WIDTH(V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_COO_EXTRACT_INSTANTIATE)
#undef KVL_COO_EXTRACT_INSTANTIATE
#undef KVL_COO_EXTRACT_WIDTH

}  // namespace kvl::coo_extract

// The extraction passes over compressed storage: each chooses its loop once (values or not,
// renumbered or shifted, rows or columns as lines, complement or not), so the loops carry no
// per-entry choice but the window tests.
#include "korvel/base/serial/kvl_csr_extract.hpp"

#include <algorithm>
#include <complex>
#include <limits>
#include <type_traits>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/serial/kvl_kernel_util.hpp"
#include "korvel/base/serial/kvl_window_copy.hpp"

namespace kvl::csr_extract {

namespace {

using coo_extract::counts;
using coo_extract::renumber;
using coo_extract::sink;
using coo_extract::tally;
using coo_extract::window;

template <class I>
using wide_t = std::conditional_t<std::is_same_v<I, int32_t>, int64_t, __int128>;

// The window in the lines' terms: lines l0..l1, indices x0..x1.
template <class I>
struct line_window {
  I l0, l1, x0, x1;
};
template <class I>
line_window<I> by_lines(const window<I>& w, lines_are lines) {
  if (lines == lines_are::rows) return {w.imin, w.imax, w.jmin, w.jmax};
  return {w.jmin, w.jmax, w.imin, w.imax};
}

// The lines first..last of the window that the view holds, the positions begin..end they
// span (none: first > last, begin = end), and whether their pointers are sound: never
// decreasing from a first one of at least 1 to a last one within the entries, so that every
// line's stretch lies inside begin..end as the pointers give it.
template <class I>
struct reach {
  int64_t first, last;
  int64_t begin, end;
  bool sound;
};
// Whether p(0..n-1) never decreases (one pass without branches).
template <class I>
inline bool nondecreasing(const I* p, int64_t n) {
  int bad = 0;
  for (int64_t t = 1; t < n; ++t) bad |= p[t] < p[t - 1];
  return bad == 0;
}
template <class V, class I>
reach<I> lines_of(const csr_view<V, I>& a, I l0, I l1) {
  const int64_t first = std::max<int64_t>(l0, 1), last = std::min<int64_t>(l1, a.nlines);
  if (!a.ok || first > last) return {1, 0, 0, 0, true};
  const int64_t p0 = static_cast<int64_t>(a.ptr[first - 1]) - 1, p1 = static_cast<int64_t>(a.ptr[last]) - 1;
  const int64_t b = std::clamp<int64_t>(p0, 0, a.nz);
  const int64_t e = std::clamp<int64_t>(p1, b, a.nz);
  const bool sound = p0 == b && p1 == e && nondecreasing(a.ptr + first - 1, last - first + 2);
  return {first, last, b, e, sound};
}

// The end of line l, which starts at `start`, within the reach: as the pointer gives it when
// the pointers are sound (lines then do not wait on each other), else clipped to start..end.
template <bool Sound, class I>
inline int64_t line_end(const I* ptr, int64_t l, int64_t start, const reach<I>& r) {
  if constexpr (Sound) return static_cast<int64_t>(ptr[l]) - 1;
  return std::clamp<int64_t>(static_cast<int64_t>(ptr[l]) - 1, start, r.end);
}

// f(l, s, e) for each line l of the reach and its positions s..e-1.
template <bool Sound, class I, class F>
inline void lines_loop(const I* ptr, const reach<I>& r, F&& f) {
  int64_t s = r.begin;
  for (int64_t l = r.first; l <= r.last; ++l) {
    const int64_t e = line_end<Sound>(ptr, l, s, r);
    f(static_cast<I>(l), s, e);
    s = e;
  }
}
// The same, with the loop that the reach's pointers allow.
template <class I, class F>
inline void each_line(const I* ptr, const reach<I>& r, F&& f) {
  if (r.sound) {
    lines_loop<true>(ptr, r, f);
  } else {
    lines_loop<false>(ptr, r, f);
  }
}

using window_copy::copy_within;

// [o, e) = v, e <= end. A short run is written as one block of `wide` values when that stays
// below end: the slots past e belong to the lines after it, which write them next.
template <class I>
inline void fill_short(I* o, I* e, I* end, I v) {
  constexpr int64_t wide = 32 / sizeof(I);
  if (e - o <= wide && end - o >= wide) {
    for (int64_t t = 0; t < wide; ++t) o[t] = v;
    return;
  }
  std::fill(o, e, v);
}

// Positions go in chunks: a chunk whose indices all lie in the window, with room for it, is
// copied array by array (the indices while they are tested) and its lines filled line by line;
// any other goes entry by entry.
constexpr int64_t chunk = 8192;

template <bool Values, bool Mapped, bool Sound, class V, class I>
int64_t take_loop(const csr_view<V, I>& a, const reach<I>& rc, const line_window<I>& lw, const I* iren, I lshift,
                  I xshift, I* __restrict oline, I* __restrict oidx, V* __restrict oval, int64_t room,
                  take_cursor& at) {
  const I* ptr = a.ptr;
  const auto line_value = [&](int64_t l) { return Mapped ? iren[l - 1] : static_cast<I>(static_cast<I>(l) - lshift); };
  int64_t k = 0;
  // Line l holds positions lstart..lend-1.
  const bool fresh = at.line == 0;
  int64_t l = fresh ? rc.first : at.line, lstart = fresh ? rc.begin : at.start;
  int64_t lend = line_end<Sound>(ptr, l, lstart, rc);
  const auto next_line = [&] {
    ++l;
    lstart = lend;
    lend = line_end<Sound>(ptr, l, lend, rc);
  };
  at.done = false;
  for (int64_t q = fresh ? rc.begin : at.pos; q < rc.end;) {
    const int64_t n = std::min(chunk, rc.end - q);
    const int64_t stop = q + n;
    if (room - k >= n && copy_within(oidx + k, a.idx + q, n, lw.x0, lw.x1, Mapped ? I{0} : xshift)) {
      I* const base = oline + k - q;  // base[p]: the output slot of position p
      I* const bstop = base + stop;
      // The line holding q (it may have begun in the chunk before), the lines that end inside
      // the chunk, then the one that ends at or past its end.
      while (lend <= q) next_line();
      if (lend < stop) {
        fill_short(base + q, base + lend, bstop, line_value(l));
        next_line();
        for (; lend < stop; next_line())
          if (lend > lstart) fill_short(base + lstart, base + lend, bstop, line_value(l));
      }
      fill_short(base + std::max(lstart, q), bstop, bstop, line_value(l));
      if constexpr (Mapped)
        for (int64_t t = k; t < k + n; ++t) oidx[t] = iren[oidx[t] - 1];
      if constexpr (Values) std::copy(a.val + q, a.val + stop, oval + k);
      k += n, q = stop;
      continue;
    }
    for (; q < stop; ++q) {
      while (lend <= q) next_line();
      const I x = a.idx[q];
      if (x < lw.x0 || x > lw.x1) continue;
      if (k >= room) {
        at = {l, lstart, q, false};
        return k;
      }
      oline[k] = line_value(l);
      oidx[k] = Mapped ? iren[x - 1] : static_cast<I>(x - xshift);
      if constexpr (Values) oval[k] = a.val[q];
      ++k;
    }
  }
  at.done = true;
  return k;
}

template <bool Values, bool Mapped, class V, class I>
int64_t take_lines(const csr_view<V, I>& a, const reach<I>& rc, const line_window<I>& lw, const I* iren, I lshift,
                   I xshift, I* oline, I* oidx, V* oval, int64_t room, take_cursor& at) {
  if (rc.sound) return take_loop<Values, Mapped, true>(a, rc, lw, iren, lshift, xshift, oline, oidx, oval, room, at);
  return take_loop<Values, Mapped, false>(a, rc, lw, iren, lshift, xshift, oline, oidx, oval, room, at);
}

// Each entry is written to both outputs' next slots (main only without Comp) and counted
// where it belongs, so the loop has no branch on the split: a slot is only ever ahead of what
// the entries seen so far filled, within the room of a.nz entries.
template <bool Comp, bool Lower, bool Rows, class V, class I>
counts split_loop(const csr_view<V, I>& a, const reach<I>& rc, const line_window<I>& lw, I diag, I rshift, I cshift,
                  const sink<V, I>& main, const sink<V, I>& comp) {
  using W = wide_t<I>;
  int64_t km = 0, kc = 0;
  const I* __restrict idx = a.idx;
  const V* __restrict val = a.val;
  I* __restrict mi = main.ia;
  I* __restrict mj = main.ja;
  V* __restrict mv = main.val;
  I* __restrict ci = comp.ia;
  I* __restrict cj = comp.ja;
  V* __restrict cv = comp.val;
  each_line(a.ptr, rc, [&](I l, int64_t s, int64_t e) {
    for (int64_t q = s; q < e; ++q) {
      const I x = idx[q];
      const I i = Rows ? l : x, j = Rows ? x : l;
      const W d = W(j) - W(i);
      const bool in = lw.x0 <= x && x <= lw.x1;
      const bool t = Lower ? d <= W(diag) : d >= W(diag);
      const I oi = static_cast<I>(i - rshift), oj = static_cast<I>(j - cshift);
      const V v = val[q];
      mi[km] = oi, mj[km] = oj, mv[km] = v;
      km += int64_t(in & t);
      if constexpr (Comp) {
        ci[kc] = oi, cj[kc] = oj, cv[kc] = v;
        kc += int64_t(in & !t);
      }
    }
  });
  return {km, kc};
}

template <bool Comp, class V, class I>
counts split_sides(const csr_view<V, I>& a, const reach<I>& rc, const line_window<I>& lw, lines_are lines, I diag,
                   bool lower, I rshift, I cshift, const sink<V, I>& main, const sink<V, I>& comp) {
  const bool rows = lines == lines_are::rows;
  if (lower)
    return rows ? split_loop<Comp, true, true>(a, rc, lw, diag, rshift, cshift, main, comp)
                : split_loop<Comp, true, false>(a, rc, lw, diag, rshift, cshift, main, comp);
  return rows ? split_loop<Comp, false, true>(a, rc, lw, diag, rshift, cshift, main, comp)
              : split_loop<Comp, false, false>(a, rc, lw, diag, rshift, cshift, main, comp);
}

}  // namespace

template <class V, class I>
int64_t stored(const csr_view<V, I>& a, const window<I>& w, lines_are lines) {
  const line_window<I> lw = by_lines(w, lines);
  const reach<I> rc = lines_of(a, lw.l0, lw.l1);
  return rc.end - rc.begin;
}

template <class V, class I>
tally<I> survey(const csr_view<V, I>& a, const window<I>& w, lines_are lines) {
  const line_window<I> lw = by_lines(w, lines);
  const reach<I> rc = lines_of(a, lw.l0, lw.l1);
  tally<I> t{0, std::numeric_limits<I>::max(), std::numeric_limits<I>::min()};
  each_line(a.ptr, rc, [&](I l, int64_t s, int64_t e) {
    int64_t n = 0;
    I lo = std::numeric_limits<I>::max(), hi = std::numeric_limits<I>::min();
    for (int64_t q = s; q < e; ++q) {
      const I x = a.idx[q];
      const bool in = lw.x0 <= x && x <= lw.x1;
      n += in;
      if (in) lo = std::min(lo, x), hi = std::max(hi, x);
    }
    if (n == 0) return;
    t.count += n;
    t.lo = std::min({t.lo, lo, l});
    t.hi = std::max({t.hi, hi, l});
  });
  return t;
}

template <class V, class I>
int64_t take(const csr_view<V, I>& a, const window<I>& w, lines_are lines, const renumber<I>& r, const sink<V, I>& out,
             int64_t room) {
  if (room <= 0) return 0;
  take_cursor at;
  return take(a, w, lines, r, out, room, at);
}

template <class V, class I>
int64_t take(const csr_view<V, I>& a, const window<I>& w, lines_are lines, const renumber<I>& r, const sink<V, I>& out,
             int64_t room, take_cursor& at) {
  const line_window<I> lw = by_lines(w, lines);
  const reach<I> rc = lines_of(a, lw.l0, lw.l1);
  if (rc.begin == rc.end || at.done) {
    at.done = true;
    return 0;
  }
  const bool rows = lines == lines_are::rows;
  I* oline = rows ? out.ia : out.ja;
  I* oidx = rows ? out.ja : out.ia;
  const I lshift = rows ? r.rshift : r.cshift, xshift = rows ? r.cshift : r.rshift;
  int64_t k = 0;
  // Only copies and integer compares: every set gives the same result.
  dispatched<kernel_isa::avx512>([&] {
    if (out.val) {
      k = r.iren ? take_lines<true, true>(a, rc, lw, r.iren, lshift, xshift, oline, oidx, out.val, room, at)
                 : take_lines<true, false>(a, rc, lw, r.iren, lshift, xshift, oline, oidx, out.val, room, at);
    } else {
      k = r.iren ? take_lines<false, true>(a, rc, lw, r.iren, lshift, xshift, oline, oidx, out.val, room, at)
                 : take_lines<false, false>(a, rc, lw, r.iren, lshift, xshift, oline, oidx, out.val, room, at);
    }
  });
  return k;
}

template <class V, class I>
counts split(const csr_view<V, I>& a, const window<I>& w, lines_are lines, I diag, bool lower, I rshift, I cshift,
             const sink<V, I>& main, const sink<V, I>& comp) {
  const line_window<I> lw = by_lines(w, lines);
  const reach<I> rc = lines_of(a, lw.l0, lw.l1);
  if (rc.begin == rc.end) return {0, 0};
  if (comp.ia) return split_sides<true>(a, rc, lw, lines, diag, lower, rshift, cshift, main, comp);
  return split_sides<false>(a, rc, lw, lines, diag, lower, rshift, cshift, main, comp);
}

#define KVL_CSR_EXTRACT_WIDTH(V, I)                                                                                \
  template int64_t stored<V, I>(const csr_view<V, I>&, const window<I>&, lines_are);                             \
  template tally<I> survey<V, I>(const csr_view<V, I>&, const window<I>&, lines_are);                            \
  template int64_t take<V, I>(const csr_view<V, I>&, const window<I>&, lines_are, const renumber<I>&,             \
                              const sink<V, I>&, int64_t);                                                        \
  template int64_t take<V, I>(const csr_view<V, I>&, const window<I>&, lines_are, const renumber<I>&,             \
                              const sink<V, I>&, int64_t, take_cursor&);                                          \
  template counts split<V, I>(const csr_view<V, I>&, const window<I>&, lines_are, I, bool, I, I, const sink<V, I>&, \
                              const sink<V, I>&);
#define KVL_CSR_EXTRACT_INSTANTIATE(L, V) \
  KVL_CSR_EXTRACT_WIDTH(V, int32_t)       \
  KVL_CSR_EXTRACT_WIDTH(V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_CSR_EXTRACT_INSTANTIATE)
#undef KVL_CSR_EXTRACT_INSTANTIATE
#undef KVL_CSR_EXTRACT_WIDTH

}  // namespace kvl::csr_extract

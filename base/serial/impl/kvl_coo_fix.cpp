// The COO normalisation kernel: stable sort by (key, second index), then one forward merge.
#include "korvel/base/modules/serial/kvl_coo_fix.hpp"

#include <algorithm>
#include <complex>
#include <cstdlib>
#include <limits>
#include <type_traits>

#include <sys/mman.h>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/auxil/kvl_ip_reord.hpp"
#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/serial/sort/kvl_msort.hpp"
#include "korvel/base/serial/sort/kvl_msort_radix.hpp"

namespace kvl::coo_fix {

namespace {

path g_forced = path::automatic;

// Uninitialised storage of n elements, or none (asks kvl::alloc_fault first). Large ones are
// aligned to 2 MiB and asked for huge pages: their first touch is most of a fresh buffer's cost.
constexpr std::size_t huge_page = std::size_t(1) << 21;
template <class T>
struct buffer {
  T* p = nullptr;
  explicit buffer(int64_t n) {
    if (alloc_fault::take_failure()) return;
    const std::size_t bytes = sizeof(T) * static_cast<std::size_t>(std::max<int64_t>(n, 1));
    if (bytes < 2 * huge_page) {
      p = static_cast<T*>(std::malloc(bytes));
      return;
    }
    const std::size_t whole = (bytes + huge_page - 1) & ~(huge_page - 1);
    p = static_cast<T*>(std::aligned_alloc(huge_page, whole));
#ifdef MADV_HUGEPAGE
    if (p) madvise(p, whole, MADV_HUGEPAGE);
#endif
  }
  buffer(const buffer&) = delete;
  buffer& operator=(const buffer&) = delete;
  ~buffer() { std::free(p); }
  explicit operator bool() const { return p != nullptr; }
};

inline void link_order(int32_t n, const int32_t* k, int32_t* l, int32_t& iret) { kvi_m_msort_up(n, k, l, iret); }
inline void link_order(int32_t n, const int64_t* k, int64_t* l, int32_t& iret) { kvi_e_msort_up(n, k, l, iret); }

#define KVL_FIX_REORDER(v, X)                                                                               \
  inline void reorder(int32_t n, X* x, int32_t* a, int32_t* b, int32_t* l) { kvl_ip_reord_##v##1m2(n, x, a, b, l); } \
  inline void reorder(int32_t n, X* x, int64_t* a, int64_t* b, int64_t* l) { kvl_ip_reord_##v##1e2(n, x, a, b, l); } \
  inline void reorder(int32_t n, X* x, int32_t* a, int32_t* l) { kvl_ip_reord_##v##1m1(n, x, a, l); }              \
  inline void reorder(int32_t n, X* x, int64_t* a, int64_t* l) { kvl_ip_reord_##v##1e1(n, x, a, l); }
KVL_FIX_REORDER(s, float)
KVL_FIX_REORDER(d, double)
KVL_FIX_REORDER(c, std::complex<float>)
KVL_FIX_REORDER(z, std::complex<double>)
#undef KVL_FIX_REORDER

// Short runs are sorted by insertion; longer ones by the link order, applied in place.
constexpr int64_t insertion_max = 16;

// Sorts one run of equal keys by the second index, stably (key is constant over it; null
// when the run has no key array). iaux: n + 2 links.
template <class V, class I>
void sort_run(I n, I* key, I* sec, V* val, I* iaux) {
  if (n < 2) return;
  if (n <= insertion_max) {
    for (I i = 1; i < n; ++i) {
      const I s = sec[i];
      if (s >= sec[i - 1]) continue;
      const V v = val[i];
      I j = i;
      for (; j > 0 && sec[j - 1] > s; --j) sec[j] = sec[j - 1], val[j] = val[j - 1];
      sec[j] = s, val[j] = v;
    }
    return;
  }
  int32_t iret = 0;
  link_order(static_cast<int32_t>(n), sec, iaux, iret);
  if (iret == 0) {
    if (key)
      reorder(static_cast<int32_t>(n), val, key, sec, iaux);
    else
      reorder(static_cast<int32_t>(n), val, sec, iaux);
  }
}

template <class V>
inline void combine(V& into, const V& v, int32_t dupl) {
  if (dupl == kvl_dupl_add_)
    into = into + v;
  else
    into = v;
}

// Runs up to this length are placed by rank (no data-dependent branches), longer ones by sort_run.
constexpr int64_t rank_max = 16;

// The place of each of s[0..n) in the stable order: the entries below it and the equal ones
// before it, without data-dependent branches.
template <int N, class S>
inline void ranks_of(const S* s, int32_t* at) {
  S x[N];
  for (int i = 0; i < N; ++i) x[i] = s[i];
  for (int i = 0; i < N; ++i) {
    int32_t c = 0;
    for (int j = 0; j < N; ++j) c += (x[j] < x[i]) | ((x[j] == x[i]) & (j < i));
    at[i] = c;
  }
}
// Runs up to 8 entries, the most common, with their length known to the compiler (the loops
// unrolled whole); longer ones in loops.
template <class I, class S>
[[gnu::always_inline]] inline void ranks(I n, const S* s, int32_t* at) {
  switch (n) {
    case 1: at[0] = 0; return;
    case 2: return ranks_of<2>(s, at);
    case 3: return ranks_of<3>(s, at);
    case 4: return ranks_of<4>(s, at);
    case 5: return ranks_of<5>(s, at);
    case 6: return ranks_of<6>(s, at);
    case 7: return ranks_of<7>(s, at);
    case 8: return ranks_of<8>(s, at);
    default: break;
  }
  for (I i = 0; i < n; ++i) {
    const S x = s[i];
    int32_t c = 0;
    for (I j = 0; j < n; ++j) c += (s[j] < x) | ((s[j] == x) & (j < i));
    at[i] = c;
  }
}

// The output of the normalisation: entries appended at the cursor k of (key, sec, val) (k never
// passes the entries still to be read), each merged into the last one when it has its position.
template <class V, class I>
struct appender {
  I* key;
  I* sec;
  V* val;
  int32_t dupl;
  I k = 0;
  void operator()(I kk, I ss, const V& vv) {
    if (k > 0 && kk == key[k - 1] && ss == sec[k - 1]) {
      combine(val[k - 1], vv, dupl);
    } else {
      key[k] = kk, sec[k] = ss, val[k] = vv;
      ++k;
    }
  }
  // A whole run of key q, its entries s[0..n), v[0..n) (n <= rank_max) in input order, those
  // with a second index `kept` sorted stably by it and appended. The run is read before
  // anything is written, so it may lie at or after the cursor; no earlier entry has key q.
  template <class S, class Kept>
  void run(I q, I n, const S* s, const V* v, Kept kept) {
    S ts[rank_max];
    V tv[rank_max];
    int32_t at[rank_max];
    ranks(n, s, at);
    for (I i = 0; i < n; ++i) ts[at[i]] = s[i], tv[at[i]] = v[i];
    bool first = true;
    for (I j = 0; j < n; ++j) {
      if (!kept(ts[j])) continue;
      if (!first && ts[j] == sec[k - 1]) {
        combine(val[k - 1], tv[j], dupl);
      } else {
        // The key is mostly in place already (a run read where it is written): not stored
        // again, so its line stays clean.
        if (key[k] != q) key[k] = q;
        sec[k] = ts[j], val[k] = tv[j];
        ++k;
        first = false;
      }
    }
  }
};

// The entries partitioned by blocks of keys; a block is counted by key while in cache. Keys
// lie in 1..nk <= nz < 2^31 on this path, so they travel in 4 bytes; second indices travel as
// S, 4 bytes too where every one fits (16 bytes an entry with 8-byte values, both widths).
template <class V, class S>
struct triplet {
  int32_t key;
  S sec;
  V val;
};
constexpr int64_t block_entries = 8192, max_blocks = 1024;

// Keys per block as a shift: blocks of about block_entries entries, at most max_blocks.
inline int block_shift(int64_t nk, int64_t nz) {
  const int64_t want = std::clamp<int64_t>(nz / block_entries, 1, max_blocks);
  int s = 0;
  while (((nk - 1) >> s) + 1 > want) ++s;
  return s;
}

// Sorts every run of equal keys in key(0..n-1) by its second indices.
template <class V, class I>
void sort_runs(I n, I* key, I* sec, V* val, I* iaux) {
  for (I i = 0; i < n;) {
    I j = i + 1;
    while (j < n && key[j] == key[i]) ++j;
    sort_run<V, I>(j - i, key + i, sec + i, val + i, iaux);
    i = j;
  }
}

// The counts path, second indices carried as S: two stable levels, the kept entries
// partitioned by blocks of keys into one buffer, then per block counted by key into a work
// block in cache, each run sorted and merged from there. False when the buffers cannot be had.
template <class S, class V, class I, class Kept>
bool by_counts(I nk, I nz, int32_t dupl, bool all_kept, Kept kept, I* key, I* sec, V* val, I* iaux,
               appender<V, I>& append, outcome& r) {
  const int shift = block_shift(nk, nz);
  const I nb = nk > 0 ? static_cast<I>(((int64_t(nk) - 1) >> shift) + 1) : I(0);
  I start[max_blocks + 1] = {};
  for (I i = 0; i < nz; ++i)
    if (all_kept || kept(key[i], sec[i])) ++start[((key[i] - 1) >> shift) + 1];
  I longest = 0;
  for (I b = 1; b <= nb; ++b) longest = std::max(longest, start[b]), start[b] += start[b - 1];
  buffer<triplet<V, S>> tb(nb > 0 ? start[nb] : 0);
  buffer<S> links(int64_t(longest) + 2);  // link order of a long run; scratch of the policy-2 check
  buffer<S> ws(longest);                   // the work block
  buffer<V> wv(longest);
  if (!(tb && links && ws && wv)) return false;
  r.taken = path::counts;
  triplet<V, S>* t = tb.p;
  {
    I cursor[max_blocks];
    std::copy(start, start + std::max<I>(nb, 1), cursor);
    for (I i = 0; i < nz; ++i)
      if (all_kept || kept(key[i], sec[i])) {
        const I kk = key[i];
        t[cursor[(kk - 1) >> shift]++] = {static_cast<int32_t>(kk), static_cast<S>(sec[i]), val[i]};
      }
  }
  const auto first_key = [&](I b) { return static_cast<I>((int64_t(b) << shift) + 1); };
  const auto last_key = [&](I b) { return static_cast<I>(std::min<int64_t>(nk, (int64_t(b) + 1) << shift)); };
  // iaux[q] gets the place of key q's run in the work block, then its end.
  const auto count_block = [&](I b) {
    const I lo = first_key(b), hi = last_key(b);
    std::fill(iaux + lo, iaux + hi + 1, I(0));
    for (I i = start[b]; i < start[b + 1]; ++i) ++iaux[t[i].key];
    I m = 0;
    for (I q = lo; q <= hi; ++q) {
      const I c = iaux[q];
      iaux[q] = m, m += c;
    }
  };
  if (dupl == kvl_dupl_err_) {  // every block checked before anything is written
    S* s = links.p;
    for (I b = 0; b < nb; ++b) {
      count_block(b);
      for (I i = start[b]; i < start[b + 1]; ++i) s[iaux[t[i].key]++] = t[i].sec;
      I rs = 0;
      for (I q = first_key(b); q <= last_key(b); rs = iaux[q++]) {
        std::sort(s + rs, s + iaux[q]);
        if (std::adjacent_find(s + rs, s + iaux[q]) != s + iaux[q]) {
          r.info = kvl_err_duplicate_coo;
          return true;
        }
      }
    }
  }
  const auto any_sec = [](S) { return true; };
  for (I b = 0; b < nb; ++b) {
    count_block(b);
    for (I i = start[b]; i < start[b + 1]; ++i) {
      const I q = iaux[t[i].key]++;
      ws.p[q] = t[i].sec, wv.p[q] = t[i].val;
    }
    I rs = 0;
    for (I q = first_key(b); q <= last_key(b); rs = iaux[q++]) {
      const I n = iaux[q] - rs;
      if (n <= rank_max) {
        append.run(q, n, ws.p + rs, wv.p + rs, any_sec);
      } else {
        sort_run<V, S>(static_cast<S>(n), nullptr, ws.p + rs, wv.p + rs, links.p);
        for (I j = rs; j < rs + n; ++j) append(q, ws.p[j], wv.p[j]);
      }
    }
  }
  return true;
}

}  // namespace

void force_path(path p) { g_forced = p; }
path forced_path() { return g_forced; }

template <class V, class I>
outcome normalise(I nk, I ns, I nz, int32_t dupl, I* key, I* sec, V* val, I* iaux, I& nzout, path force) {
  constexpr bool drops = std::is_same_v<I, int32_t>;  // 4-byte indices drop entries outside
  outcome r;
  if (dupl != kvl_dupl_add_ && dupl != kvl_dupl_ovwrt_ && dupl != kvl_dupl_err_) {
    r.info = -7;
    return r;
  }
  const auto kept = [&](I k, I s) { return !drops || (k >= 1 && k <= nk && s >= 1 && s <= ns); };

  // One read pass, without branches: order of the keys, normal form, range of the keys.
  // Flags are counted as integers, so the loop vectorises.
  bool keys_up = true, normal = true, keys_in = true, all_kept = true, narrow_sec = true;
  if (nz > 0) {
    using U = std::make_unsigned_t<I>;  // 1..b as one unsigned test (b >= 1, checked apart)
    const auto in = [nk](I k) { return static_cast<U>(k - 1) < static_cast<U>(nk); };
    const auto in_s = [ns](I s) { return static_cast<U>(s - 1) < static_cast<U>(ns); };
    // Second indices outside 4 bytes (8-byte indices only).
    const auto wide = [](I s) { return !drops && s != static_cast<I>(static_cast<int32_t>(s)); };
    int64_t out_k = !in(key[0]), out_s = drops && !in_s(sec[0]), down = 0, unord = 0, wide_s = wide(sec[0]);
    for (I i = 1; i < nz; ++i) {
      const I k = key[i], s = sec[i], pk = key[i - 1], ps = sec[i - 1];
      out_k += !in(k);
      if constexpr (drops) out_s += !in_s(s);
      if constexpr (!drops) wide_s += wide(s);
      down += k < pk;
      unord += (k < pk) | ((k == pk) & (s <= ps));
    }
    narrow_sec = wide_s == 0;
    if (nk < 1) out_k = 1;
    if constexpr (drops) if (ns < 1) out_s = 1;
    keys_in = out_k == 0, keys_up = down == 0, normal = unord == 0;
    all_kept = !drops || (keys_in && out_s == 0);
  }
  normal = normal && all_kept;
  r.merge_like = !keys_in || nk > nz;
  const bool counts_ok = nk >= 0 && nk <= nz && (drops || keys_in);

  path p = path::automatic;
  switch (force) {
    case path::normal: p = normal ? path::normal : path::automatic; break;
    case path::runs: p = keys_up ? path::runs : path::automatic; break;
    case path::counts: p = counts_ok ? path::counts : path::automatic; break;
    default: p = force;
  }
  if (p == path::automatic)
    p = normal ? path::normal : keys_up ? path::runs : counts_ok ? path::counts : path::radix;
  if (p == path::normal) {
    r.taken = p;
    nzout = nz;
    return r;
  }
  // The link kernels count in 4 bytes.
  if (nz > std::numeric_limits<int32_t>::max()) {
    r.info = kvl_err_alloc_dealloc_;
    return r;
  }

  appender<V, I> append{key, sec, val, dupl};
  if (p == path::counts) {
    const bool done = narrow_sec ? by_counts<int32_t>(nk, nz, dupl, all_kept, kept, key, sec, val, iaux, append, r)
                                 : by_counts<I>(nk, nz, dupl, all_kept, kept, key, sec, val, iaux, append, r);
    if (done) {
      if (r.info == 0) nzout = append.k;
      return r;
    }
    p = path::inplace;
  }

  if (p == path::radix) {
    buffer<I> kb(int64_t(nz) + 2), sb(nz);
    buffer<V> vb(nz);
    msort::RadixWork<I> rw{int64_t(nz)};
    if (kb && sb && vb && rw) {
      r.taken = p;
      // The stable radix order of the keys, gathered out of place.
      I m = 0;
      const auto sc = msort::scan_keys<KeyOrder::up, I>(nz, key);
      if (sc.in_order) {
        for (I i = 0; i < nz; ++i)
          if (all_kept || kept(key[i], sec[i])) kb.p[m] = key[i], sb.p[m] = sec[i], vb.p[m] = val[i], ++m;
      } else {
        msort::radix_order<KeyOrder::up, I>(nz, key, sc, rw, [&](const auto& e) {
          for (I q = 0; q < nz; ++q) {
            const I i = static_cast<I>(e.pos(q)) - 1;
            if (all_kept || kept(key[i], sec[i])) kb.p[m] = e.key(q), sb.p[m] = sec[i], vb.p[m] = val[i], ++m;
          }
        });
      }
      sort_runs<V, I>(m, kb.p, sb.p, vb.p, iaux);
      if (dupl == kvl_dupl_err_)
        for (I j = 1; j < m; ++j)
          if (kb.p[j] == kb.p[j - 1] && sb.p[j] == sb.p[j - 1]) {
            r.info = kvl_err_duplicate_coo;
            return r;
          }
      for (I j = 0; j < m; ++j) append(kb.p[j], sb.p[j], vb.p[j]);
      nzout = append.k;
      return r;
    }
    p = path::inplace;
  }

  r.taken = p;
  if (p == path::runs && dupl != kvl_dupl_err_) {
    // Each run of one key sorted and merged as it is met, straight to the output.
    const auto sec_in = [ns](I s) { return !drops || (s >= 1 && s <= ns); };
    for (I i = 0; i < nz;) {
      const I q = key[i];
      I j = i + 1;
      while (j < nz && key[j] == q) ++j;
      if (drops && (q < 1 || q > nk)) {
        i = j;
        continue;
      }
      if (j - i <= rank_max) {
        append.run(q, j - i, sec + i, val + i, sec_in);
      } else {
        sort_run<V, I>(j - i, key + i, sec + i, val + i, iaux);
        for (I e = i; e < j; ++e)
          if (sec_in(sec[e])) append(q, sec[e], val[e]);
      }
      i = j;
    }
    nzout = append.k;
    return r;
  }
  if (p == path::inplace) {
    int32_t iret = 0;
    link_order(static_cast<int32_t>(nz), key, iaux, iret);
    if (iret == 0) reorder(static_cast<int32_t>(nz), val, key, sec, iaux);
  }
  sort_runs<V, I>(nz, key, sec, val, iaux);
  if (dupl == kvl_dupl_err_) {
    I pk = 0, ps = 0;
    bool have = false;
    for (I i = 0; i < nz; ++i) {
      if (!kept(key[i], sec[i])) continue;
      if (have && key[i] == pk && sec[i] == ps) {
        r.info = kvl_err_duplicate_coo;
        return r;
      }
      pk = key[i], ps = sec[i], have = true;
    }
  }
  for (I i = 0; i < nz; ++i)
    if (kept(key[i], sec[i])) append(key[i], sec[i], val[i]);
  nzout = append.k;
  return r;
}

#define KVL_FIX_INSTANTIATE(L, V)                                                                              \
  template outcome normalise<V, int32_t>(int32_t, int32_t, int32_t, int32_t, int32_t*, int32_t*, V*, int32_t*, \
                                         int32_t&, path);                                                   \
  template outcome normalise<V, int64_t>(int64_t, int64_t, int64_t, int32_t, int64_t*, int64_t*, V*, int64_t*, \
                                         int64_t&, path);
KVL_FOR_EACH_VALUE_TYPE(KVL_FIX_INSTANTIATE)
#undef KVL_FIX_INSTANTIATE

}  // namespace kvl::coo_fix

#include "korvel/base/modules/desc/kvl_hash_map.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/desc/kvl_gen_block_map.hpp"
#include "korvel/base/modules/desc/kvl_map_forms.hpp"
#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/base/modules/penv/kvl_reduce.hpp"

using kvl::maps::in_range;
using kvl::maps::write_line;

namespace {

// The smallest power of two above n, within 65536..4194304.
int64_t bucket_count(int64_t n) {
  int64_t s = 65536;
  while (s < 4194304 && n >= s) s *= 2;
  return s;
}

// Look-ups run this many entries ahead with prefetches: the bucket bounds of entry i + 2d,
// then the first row of entry i + d's bucket (and its hash-table slot).
constexpr int64_t ahead = 16;

// The bucket look-up: the local index of global g when it is at most nrm, else -1.
class Buckets {
 public:
  explicit Buckets(const kvl_hash_map& m)
      : hv_(m.hashv.allocated() ? m.hashv.data() : nullptr),
        g_(m.glb_lc.data()),
        l_(m.glb_lc.data() + (m.glb_lc.allocated() ? m.glb_lc.extent(1) : 0)),
        mask_(m.hashvmask) {}
  int64_t find(int64_t g, int64_t nrm) const {
    if (hv_ == nullptr || g < 1) return -1;
    const int64_t b = g & mask_;
    int64_t lo = hv_[b], hi = int64_t{hv_[b + 1]} - 1;
    while (lo <= hi) {
      const int64_t mid = (lo + hi) / 2;
      const int64_t v = g_[mid - 1];
      if (v == g) {
        const int64_t l = l_[mid - 1];
        return l <= nrm ? l : -1;
      }
      if (g < v) {
        hi = mid - 1;
      } else {
        lo = mid + 1;
      }
    }
    return -1;
  }
  bool present() const { return hv_ != nullptr; }
  void prefetch_bounds(int64_t g) const { kvl::hash::prefetch(hv_ + (g & mask_)); }
  void prefetch_rows(int64_t g) const {
    const int64_t r = hv_[g & mask_];
    kvl::hash::prefetch(g_ + r - 1);
    kvl::hash::prefetch(l_ + r - 1);
  }

 private:
  const int32_t* hv_;
  const int64_t* g_;
  const int64_t* l_;
  int64_t mask_;
};

// The prefetches for the look-ups of in[i + ahead] and in[i + 2 ahead], with the hash-table
// slot of the nearer one when the table is searched too.
inline void look_ahead(const Buckets& bk, const kvl_hash_type* h, const int64_t* in, int64_t i, int64_t n) {
  if (i + 2 * ahead < n) bk.prefetch_bounds(in[i + 2 * ahead]);
  if (i + ahead < n) {
    const int64_t g = in[i + ahead];
    bk.prefetch_rows(g);
    if (h != nullptr) kvl::hash::prefetch_slots(*h, g);
  }
}

// Sorts rows lo..hi-1 (0-based) of the two columns by the global index; false when the
// workspace of a long bucket cannot be had.
bool sort_bucket(int64_t* g, int64_t* l, int64_t lo, int64_t hi) {
  const int64_t len = hi - lo;
  if (len <= 32) {
    for (int64_t i = lo + 1; i < hi; ++i) {
      const int64_t kg = g[i], kl = l[i];
      int64_t j = i;
      for (; j > lo && g[j - 1] > kg; --j) {
        g[j] = g[j - 1];
        l[j] = l[j - 1];
      }
      g[j] = kg;
      l[j] = kl;
    }
    return true;
  }
  if (kvl::alloc_fault::take_failure()) return false;
  std::unique_ptr<std::pair<int64_t, int64_t>[]> w(new (std::nothrow) std::pair<int64_t, int64_t>[len]);
  if (!w) return false;
  for (int64_t i = 0; i < len; ++i) w[i] = {g[lo + i], l[lo + i]};
  std::sort(w.get(), w.get() + len);
  for (int64_t i = 0; i < len; ++i) {
    g[lo + i] = w[i].first;
    l[lo + i] = w[i].second;
  }
  return true;
}

// Sorts bucket b (rows hv[b]..hv[b+1]-1) and looks for a global index (>= 1) given twice:
// 0, -1 for a repeat, -4 when the workspace cannot be had.
int32_t settle_bucket(const int32_t* hv, int64_t* g, int64_t* lo, int64_t b) {
  const int64_t first = int64_t{hv[b]} - 1, last = int64_t{hv[b + 1]} - 1;
  if (last - first < 2) return 0;
  if (!sort_bucket(g, lo, first, last)) return -4;
  for (int64_t r = first + 1; r < last; ++r) {
    if (g[r] == g[r - 1] && g[r] >= 1) return -1;
  }
  return 0;
}

// The length p of the run lg[0], lg[0]+1, ..., lg[0]+p-1 (lg[0] >= 1) that starts the list,
// when it covers at least half of it; else 0.
int64_t leading_run(const int64_t* lg, int64_t n) {
  if (n == 0 || lg[0] < 1) return 0;
  const auto g0 = static_cast<uint64_t>(lg[0]);
  int64_t p = 1;
  while (p < n) {
    // Blocks compared without branches; the first that differs is walked.
    const int64_t e = std::min<int64_t>(n, p + 64);
    uint64_t diff = 0;
    for (int64_t i = p; i < e; ++i) diff |= static_cast<uint64_t>(lg[i]) ^ (g0 + static_cast<uint64_t>(i));
    if (diff != 0) {
      while (static_cast<uint64_t>(lg[p]) == g0 + static_cast<uint64_t>(p)) ++p;
      break;
    }
    p = e;
  }
  return 2 * p >= n ? p : 0;
}

// The buckets of local indices 1..n with globals lg[0..n): rows (global g[], local lo[])
// grouped by bucket (g AND nb-1) in bucket order, each bucket sorted by global index (equal
// globals in local order); hv[b] is the first row (1-based) of bucket b, hv[nb] = n + 1.
// A leading run of consecutive globals (owned indices in one block) is placed in closed form:
// its share of bucket b is the globals g0 + d, g0 + d + nb, ... with d = (b - g0) AND nb-1,
// already in order, so only the buckets that the other entries reach are sorted. Returns 0,
// -1 for a global index given twice, -4 when a long bucket's workspace cannot be had.
int32_t build_buckets(const int64_t* lg, int64_t n, int64_t nb, int32_t* hv, int64_t* g, int64_t* lo) {
  const int64_t mask = nb - 1;
  const int64_t p = leading_run(lg, n);
  const int64_t g0 = p > 0 ? lg[0] : 0;
  const int64_t b0 = g0 & mask, q = p / nb, r = p % nb;
  // Counts of the other entries at hv[b + 1]; then hv[b + 1] becomes the cursor of bucket b,
  // past its run rows, and ends as the first row of bucket b + 1.
  std::fill_n(hv, nb + 1, 0);
  for (int64_t l = p; l < n; ++l) hv[(lg[l] & mask) + 1] += 1;
  hv[0] = 1;
  int64_t s = 1;
  for (int64_t b = 0; b < nb; ++b) {
    const int64_t d = (b - b0) & mask;
    const int64_t own = q + (d < r ? 1 : 0);
    for (int64_t t = 0; t < own; ++t) {
      const int64_t j = d + t * nb;
      g[s - 1 + t] = g0 + j;
      lo[s - 1 + t] = j + 1;
    }
    const int64_t others = hv[b + 1];
    hv[b + 1] = static_cast<int32_t>(s + own);
    s += own + others;
  }
  for (int64_t l = p; l < n; ++l) {
    const int64_t row = int64_t{hv[(lg[l] & mask) + 1]++} - 1;
    g[row] = lg[l];
    lo[row] = l + 1;
  }
  if (p == n) return 0;
  // Buckets in ascending order, as a sweep over all of them would meet them.
  const int64_t words = (nb + 63) / 64;
  std::unique_ptr<uint64_t[]> marks;
  if ((n - p) * 16 <= nb) marks.reset(new (std::nothrow) uint64_t[words]());
  if (!marks) {
    for (int64_t b = 0; b < nb; ++b) {
      if (const int32_t st = settle_bucket(hv, g, lo, b); st != 0) return st;
    }
    return 0;
  }
  for (int64_t l = p; l < n; ++l) {
    const int64_t b = lg[l] & mask;
    marks[b >> 6] |= uint64_t{1} << (b & 63);
  }
  for (int64_t w = 0; w < words; ++w) {
    for (uint64_t bits = marks[w]; bits != 0; bits &= bits - 1) {
      const int64_t b = w * 64 + __builtin_ctzll(bits);
      if (const int32_t st = settle_bucket(hv, g, lo, b); st != 0) return st;
    }
  }
  return 0;
}

void invalid_state(int32_t state) {
  write_line(kvl::io::stderr_unit, kvl::fmt::FreeLine() << "Hash status: invalid " << state);
}

}  // namespace

// ---- Buckets ----

void kvl_hash_map::bld_g2l_map(int32_t& info) {
  info = 0;
  const kvl_ctxt_type c = ctxt;
  int32_t iam = -1, np = -1;
  if (!kvl::maps::usable_context(c, iam, np, "Invalid ctxt:")) {
    info = -1;
    return;
  }
  const int64_t n = std::max<int32_t>(get_lc(), 0);
  const int64_t nb = bucket_count(n);
  kvl_err_scope es("hash_bld_g2l_map");  // the resizes record their own failures
  // A block whose shape changes is taken new, since it is written whole, and replaces the old
  // one only when both could be had: a failure leaves the old buckets as they were. (Resizing
  // the old block would move its huge pages, which costs more than new ones.)
  kvl::Array2<int64_t> rows;
  kvl::Array1<int32_t> bounds;
  const bool keep_rows = glb_lc.allocated() && glb_lc.extent(1) == n && glb_lc.extent(2) == 2 &&
                         glb_lc.lbound_read(1) == 1 && glb_lc.lbound_read(2) == 1;
  const bool keep_bounds = hashv.allocated() && hashv.extent(1) == nb + 1 && hashv.lbound_read(1) == 0;
  if (!keep_rows && kvi_realloc_rk2<int64_t>(kvl::realloc_names::rk2<int64_t, int64_t, int64_t>.view(), n, 2, rows,
                                             nullptr, 1, 1, kvl::first_fill::whole) != 0) {
    info = -4;
    return;
  }
  if (!keep_bounds && kvi_realloc_rk1<int32_t>(kvl::realloc_names::rk1<int32_t, int64_t>.view(), nb + 1, bounds,
                                               nullptr, 0, kvl::first_fill::whole) != 0) {
    info = -4;
    return;
  }
  if (!keep_rows) glb_lc = std::move(rows);
  if (!keep_bounds) hashv = std::move(bounds);
  hashvsize = nb;
  hashvmask = nb - 1;
  int64_t* g = glb_lc.data();
  info = build_buckets(loc_to_glob.data(), n, nb, hashv.data(), g, g + n);
}

// ---- Creation ----

void kvl_hash_map::init_common(const kvl_ctxt_type& c, int64_t ntot, std::span<const int64_t> vl, int32_t& info) {
  info = 0;
  int32_t iam = -1, np = -1;
  if (!kvl::maps::usable_context(c, iam, np, "Invalid ctxt:")) {
    info = -1;
    return;
  }
  const auto nl = static_cast<int32_t>(vl.size());
  global_rows = global_cols = ntot;
  local_rows = local_cols = nl;
  ctxt = c;
  state = kvl_map_state_build_;
  mpic = kvl_m_get_mpi_comm(c);
  // Room for halo indices: int(1.5 nl), formed in single precision.
  const auto cap = static_cast<int64_t>(1.5f * static_cast<float>(nl));
  int32_t rc = 0;
  {
    kvl_err_scope es("hash_init");  // the resize records its own failure
    // A new block gets huge pages: the owned indices are written next.
    rc = kvi_realloc_rk1<int64_t>(kvl::realloc_names::rk1<int64_t, int64_t>.view(), cap, loc_to_glob, nullptr, 1,
                                  kvl::first_fill::whole);
  }
  if (rc != 0) {
    info = -2;
    return;
  }
  kvl_hash_init_n(nl, hash, rc);
  if (rc != 0) {
    write_line(kvl::io::stderr_unit, kvl::fmt::FreeLine() << "from Hash_Init inside init_vlu" << rc);
    info = -3;
    return;
  }
  std::copy(vl.begin(), vl.end(), loc_to_glob.begin());
  bld_g2l_map(info);
  if (info != 0) return;
  set_state(kvl_map_state_build_);
}

void kvl_hash_map::init_vl(const kvl_ctxt_type& c, std::span<const int64_t> vl, int32_t& info) {
  info = 0;
  int32_t iam = -1, np = -1;
  if (!kvl::maps::usable_context(c, iam, np, "Invalid ctxt")) {
    info = -1;
    return;
  }
  // The map is built before the collectives, so that every process returns together; the
  // buckets find repeated entries.
  bool built = false;
  auto local = [&](int64_t mloc) {
    int32_t rc = 0;
    init_common(c, mloc, vl, rc);
    built = true;
    return rc;
  };
  int64_t m = 0, total = 0;
  if (!kvl::maps::agreed_owned_lists(c, vl, m, total, info, local)) {
    if (built) free();
    return;
  }
  if (m != total && iam == 0) {
    write_line(kvl_err_unit, kvl::fmt::FreeLine() << "hash_map_init_vl"
                                                  << " Warning: we got to hash_init_vl but there is a mismatch");
    write_line(kvl_err_unit, kvl::fmt::FreeLine() << "hash_map_init_vl"
                                                  << "        : in the global sizes!" << m << total);
  }
  global_rows = global_cols = m;
}

void kvl_hash_map::hash_map_init(const kvl_ctxt_type& c, std::span<const int32_t> vg, int32_t& info) {
  info = 0;
  int32_t iam = -1, np = -1;
  if (!kvl::maps::usable_context(c, iam, np, "Invalid ctxt:")) {
    info = -1;
    return;
  }
  int64_t nl = 0;
  for (const int32_t p : vg) {
    if (p < 0 || p >= np) {
      info = 580;
      return;
    }
    nl += p == iam ? 1 : 0;
  }
  kvl::Array1<int64_t> vl;
  if (nl > std::numeric_limits<int32_t>::max() || kvl::alloc_fault::take_failure() || !vl.allocate(nl)) {
    info = -2;
    return;
  }
  int64_t k = 0;
  for (std::size_t g = 0; g < vg.size(); ++g) {
    if (vg[g] == iam) vl[k++] = static_cast<int64_t>(g + 1);
  }
  init_common(c, static_cast<int64_t>(vg.size()), std::span<const int64_t>(vl.data(), vl.size()), info);
}

// ---- Object life ----

std::unique_ptr<kvl_indx_map> kvl_hash_map::mold() const { return kvl::maps::fresh_map<kvl_hash_map>(); }

void kvl_hash_map::clone(std::unique_ptr<kvl_indx_map>& outmap, int32_t& info) const {
  clone_as(outmap, info, "hash_clone");
}

int32_t kvl_hash_map::copy_own_fields(kvl_indx_map& out) const {
  auto& o = static_cast<kvl_hash_map&>(out);
  o.hashvsize = hashvsize;
  o.hashvmask = hashvmask;
  int32_t info = 0;
  kvl_ab_cpy(loc_to_glob, o.loc_to_glob, info);
  if (info == 0) kvl_ab_cpy(hashv, o.hashv, info);
  if (info == 0) kvl_ab_cpy(glb_lc, o.glb_lc, info);
  if (info == 0) hashcopy(hash, o.hash, info);
  return info;
}

void kvl_hash_map::free() {
  hashv.deallocate();
  glb_lc.deallocate();
  loc_to_glob.deallocate();
  hashvsize = hashvmask = 0;
  int32_t info = 0;
  hashfree(hash, info);
  kvl_indx_map::free();
}

int64_t kvl_hash_map::sizeof_() const {
  const int64_t buckets = kvl_sizeof_ip * (hashv.allocated() ? hashv.size() + 2 : 2);
  return kvl_indx_map::sizeof_() + buckets + kvl_sizeof_lp * (glb_lc.size() + loc_to_glob.size()) +
         kvl_sizeof_hash_type(hash);
}

// ---- Assembly and back to build ----

void kvl_hash_map::asb(int32_t& info) {
  info = 0;
  bld_g2l_map(info);
  if (info != 0) {
    write_line(kvl::io::stderr_unit, kvl::fmt::FreeLine() << "Error from bld_g2l_map" << info);
    return;
  }
  hashfree(hash, info);
  if (info != 0) {
    write_line(kvl::io::stderr_unit, kvl::fmt::FreeLine() << "Error from hash free" << info);
    return;
  }
  set_state(kvl_map_state_assembled_);
}

void kvl_hash_map::reinit(int32_t& info) {
  kvl_err_scope es("hash_reinit");
  info = 0;
  const kvl_ctxt_type c = ctxt;
  const int32_t nr = std::max(get_lr(), 0), nc = std::max(get_lc(), 0);
  const int64_t ntot = get_gr();
  kvl::Array1<int64_t> irow;
  kvl::Array1<int32_t> lidx;
  if (kvl::alloc_fault::take_failure() || !irow.allocate(nc) || !lidx.allocate(nc)) {
    info = es.fail(kvl_err_from_subroutine_);
    return;
  }
  for (int32_t j = 0; j < nc; ++j) {
    irow[j] = j + 1;
    lidx[j] = j + 1;
  }
  int32_t first = 0, rc = 0;
  ll2gv1(std::span<int64_t>(irow.data(), nc), rc);
  first = rc;
  const kvl::Array1<int32_t> adj = get_p_adjcncy();
  kvl::Array1<int32_t> owners;
  get_halo_owner(owners, rc);
  if (first == 0) first = rc;

  free();
  init_common(c, ntot, std::span<const int64_t>(irow.data(), nr), rc);
  if (first == 0) first = rc;
  if (rc == 0 && nc > nr) {
    lg2lv1_ins(std::span<int64_t>(irow.data() + nr, nc - nr), rc, {},
               std::span<const int32_t>(lidx.data() + nr, nc - nr));
    if (first == 0) first = rc;
  }
  if (adj.allocated()) set_p_adjcncy(std::span<const int32_t>(adj.data(), adj.size()));
  if (owners.allocated()) {
    set_halo_owner(std::span<const int32_t>(owners.data(), owners.size()), rc);
    if (first == 0) first = rc;
  }
  if (first != 0) info = es.fail(kvl_err_from_subroutine_);
}

// ---- Conversions ----

template <class Out>
void kvl_hash_map::g2l(const int64_t* in, Out* out, int64_t n, const bool* mask, bool owned) {
  const int64_t nrow = local_rows, nrm = owned ? nrow : local_cols, mglob = global_rows;
  const Buckets bk(*this);
  if (is_asb()) {
    for (int64_t i = 0; i < n; ++i) {
      if (bk.present()) look_ahead(bk, nullptr, in, i, n);
      if (mask == nullptr || mask[i]) out[i] = static_cast<Out>(bk.find(in[i], nrm));
    }
    return;
  }
  int64_t nsrch = 0, nacc = 0;
  for (int64_t i = 0; i < n; ++i) {
    if (bk.present()) look_ahead(bk, &hash, in, i, n);
    if (mask != nullptr && !mask[i]) continue;
    const int64_t g = in[i];
    int64_t l = -1;
    if (in_range(g, mglob)) {
      l = bk.find(g, nrm);
      if (l < 0) kvl::hash::search_counted<int64_t>(hash, g, l, nsrch, nacc);
      if (owned && l > nrow) l = -1;
    }
    out[i] = static_cast<Out>(l);
  }
  hash.nsrch += nsrch;
  hash.nacc += nacc;
}

// Insertion of entries 1..n in order; a failure of the table or of the growth of loc_to_glob
// ends it through the parallel handler (`ended`) with the code it returns.
template <class Out>
int32_t kvl_hash_map::g2l_ins(const int64_t* in, Out* out, int64_t n, const bool* mask, const int32_t* lidx,
                              int32_t& ended) {
  ended = 0;
  const kvl_ctxt_type c = ctxt;
  kvl_err_scope es("hash_g2lv1_ins", c);
  if (!is_bld()) {
    std::fill_n(out, n, Out{-1});
    return -1;
  }
  const int64_t mglob = global_rows, nrow = local_rows;
  const Buckets bk(*this);
  for (int64_t i = 0; i < n; ++i) {
    if (bk.present()) look_ahead(bk, &hash, in, i, n);
    const int64_t g = in[i];
    if ((mask != nullptr && !mask[i]) || !in_range(g, mglob)) {
      out[i] = -1;
      continue;
    }
    const int64_t ncol = local_cols;
    int64_t l = bk.find(g, ncol);
    if (l >= 0) {
      out[i] = static_cast<Out>(l);
      continue;
    }
    const int64_t nxt = lidx != nullptr ? int64_t{lidx[i]} : ncol + 1;
    // A halo index cannot take an owned number, nor a number another index holds.
    if (lidx != nullptr && (nxt <= nrow || (nxt <= ncol && loc_to_glob(nxt) != -1 && loc_to_glob(nxt) != g))) {
      l = -1;
      if (nxt > nrow) kvl::hash::search<int64_t>(hash, g, l);
      out[i] = static_cast<Out>(l);
      continue;
    }
    const int32_t st = kvl::hash::search_ins<int64_t>(hash, g, l, nxt);
    if (st < 0) {
      ended = 1;
      es.fail(kvl_err_from_subroutine_ai_, {.a_err = "SearchInsKeyVal", .i_err = {st}});
      return st;
    }
    if (l == nxt) {
      const int64_t nlc = lidx != nullptr ? std::max(ncol, nxt) : nxt;
      int32_t rc = 0;
      kvl_ensure_size(nlc, loc_to_glob, rc, int64_t{-1}, int64_t{kvl_laddsz});
      if (rc != 0) {
        const int problem = lidx != nullptr ? (mask != nullptr ? 5 : 6) : (mask != nullptr ? 7 : 8);
        write_line(kvl::io::stderr_unit, kvl::fmt::FreeLine() << ("Problem " + std::to_string(problem) + ":") << rc << l
                                                              << loc_to_glob.size());
        ended = 1;
        es.fail(kvl_err_from_subroutine_ai_, {.a_err = "kvl_ensure_size", .i_err = {static_cast<int32_t>(l)}});
        return static_cast<int32_t>(l);
      }
      // Numbers skipped by an lidx hold no index.
      for (int64_t j = ncol + 1; j < nxt; ++j) loc_to_glob(j) = -1;
      loc_to_glob(nxt) = g;
      set_lcl(nlc);
    }
    out[i] = static_cast<Out>(l);
  }
  return 0;
}

std::span<const int64_t> kvl_hash_map::owned_globals() const {
  if (local_rows <= 0 || loc_to_glob.size() < local_rows) return {};
  return {loc_to_glob.data(), static_cast<std::size_t>(local_rows)};
}

int32_t kvl_hash_map::l2g(int64_t* idx, int64_t n, const bool* mask, bool owned) const {
  return kvl::maps::l2g_table(loc_to_glob.data(), owned ? local_rows : local_cols, idx, n, mask);
}

void kvl_hash_map::lg2lv1(std::span<int64_t> idx, int32_t& info, kvl_mask_v mask, bool owned) {
  info = 0;
  if (!kvl::maps::long_enough(mask, static_cast<int64_t>(idx.size()))) {
    info = -1;
    return;
  }
  if (!is_valid()) {
    invalid_state(state);
    std::fill(idx.begin(), idx.end(), -1);
    info = -1;
    return;
  }
  g2l(idx.data(), idx.data(), static_cast<int64_t>(idx.size()), kvl::maps::flags(mask), owned);
}

// The mask covers all of idxin; the first min(sizes) entries convert, with no -3.
void kvl_hash_map::lg2lv2(std::span<const int64_t> idxin, std::span<int32_t> idxout, int32_t& info, kvl_mask_v mask,
                          bool owned) {
  kvl::maps::g2l_v2_whole_mask(
      *this, idxin, idxout, info, mask, [&] { invalid_state(state); },
      [&](const int64_t* in, int32_t* out, int64_t n, const bool* mk) { g2l(in, out, n, mk, owned); });
}

void kvl_hash_map::lg2lv1_ins(std::span<int64_t> idx, int32_t& info, kvl_mask_v mask, kvl_lidx_v lidx) {
  info = 0;
  const auto n = static_cast<int64_t>(idx.size());
  if (!kvl::maps::long_enough(mask, n) || !kvl::maps::long_enough(lidx, n)) {
    info = -1;
    return;
  }
  int32_t ended = 0;
  info = g2l_ins(idx.data(), idx.data(), n, kvl::maps::flags(mask), kvl::maps::positions(lidx), ended);
}

// The first n = min(sizes) entries of idxin are copied into idxout (4 bytes) and converted
// there as lg2lv1_ins converts them: a mask or lidx shorter than n converts nothing (-1, the
// copy stays). An idxin longer than idxout then gives the line and -3, unless the insertion
// ended through its failure exit (its code and record stand).
void kvl_hash_map::lg2lv2_ins(std::span<const int64_t> idxin, std::span<int32_t> idxout, int32_t& info, kvl_mask_v mask,
                              kvl_lidx_v lidx) {
  info = 0;
  const auto n = static_cast<int64_t>(std::min(idxin.size(), idxout.size()));
  std::transform(idxin.begin(), idxin.begin() + n, idxout.begin(), [](int64_t g) { return static_cast<int32_t>(g); });
  int32_t ended = 0;
  if (!kvl::maps::long_enough(mask, n) || !kvl::maps::long_enough(lidx, n)) {
    info = -1;
  } else {
    info = g2l_ins(idxin.data(), idxout.data(), n, kvl::maps::flags(mask), kvl::maps::positions(lidx), ended);
  }
  if (ended == 0 && idxin.size() > idxout.size()) {
    write_line(kvl::io::stderr_unit, kvl::fmt::FreeLine() << "g2lv2_ins err -3");
    info = -3;
  }
}

void kvl_hash_map::ll2gv1(std::span<int64_t> idx, int32_t& info, kvl_mask_v mask, bool owned) {
  kvl::maps::l2g_v1(idx, info, mask,
                    [&](int64_t*, int64_t* out, int64_t n, const bool* mk) { return l2g(out, n, mk, owned); });
}

void kvl_hash_map::ll2gv2(std::span<const int32_t> idxin, std::span<int64_t> idxout, int32_t& info, kvl_mask_v mask,
                          bool owned) {
  kvl::maps::l2g_copy_v2(
      idxin, idxout, info, mask,
      [&](int64_t*, int64_t* out, int64_t n, const bool* mk) { return l2g(out, n, mk, owned); },
      [] { write_line(kvl::io::stderr_unit, kvl::fmt::FreeLine() << "l2gv2 err -3"); });
}

#include "korvel/base/modules/desc/kvl_gen_block_map.hpp"

#include <algorithm>
#include <new>
#include <type_traits>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/desc/kvl_map_forms.hpp"
#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/base/modules/penv/kvl_reduce.hpp"
#include "korvel/base/serial/sort/kvl_msort.hpp"

namespace kvl::maps {

template <class T>
int32_t gen_block_search(T key, int32_t n, const T* v) {
  int32_t r = 0;
  if (n <= 8) {
    while (r < n && v[r] <= key) ++r;
  } else {
    int32_t lo = 1, hi = n;
    bool found = false;
    while (lo <= hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      if (v[mid - 1] == key) {
        r = mid;
        found = true;
        break;
      }
      if (key < v[mid - 1]) {
        hi = mid - 1;
      } else {
        lo = mid + 1;
      }
    }
    if (!found) r = hi;
  }
  while (r < n && v[r] <= key) ++r;
  return r;
}

template int32_t gen_block_search<int32_t>(int32_t, int32_t, const int32_t*);
template int32_t gen_block_search<int64_t>(int64_t, int32_t, const int64_t*);

}  // namespace kvl::maps

using kvl::maps::write_line;

// ---- Creation ----

void kvl_gen_block_map::gen_block_map_init(const kvl_ctxt_type& c, int32_t nl, int32_t& info) {
  info = 0;
  int32_t iam = -1, np = -1;
  if (!kvl::maps::usable_context(c, iam, np, "Invalid ctxt")) {
    info = -1;
    return;
  }
  kvl::Array1<int64_t> w;
  if (kvl::alloc_fault::take_failure() || !w.allocate({0}, {int64_t{np} + 1})) {
    // Every process needs this list for the sum below.
    write_line(kvl::io::stderr_unit, kvl::fmt::FreeLine() << "Error: memory allocation failure in gen_block_map_init");
    kvl_abort_mpik(c);
    info = -2;
    return;
  }
  std::fill(w.begin(), w.end(), 0);
  // A negative count on any process rides in the spare entry of the one sum.
  if (nl < 0) {
    w(np) = 1;
  } else {
    w(iam) = nl;
  }
  kvl_esumv(c, w);
  if (w(np) != 0) {
    info = -1;
    return;
  }
  for (int32_t p = np; p >= 1; --p) w(p) = w(p - 1);
  w(0) = 0;
  for (int32_t p = 1; p <= np; ++p) w(p) += w(p - 1);

  global_rows = global_cols = w(np);
  local_rows = local_cols = nl;
  ctxt = c;
  state = kvl_map_state_build_;
  mpic = kvl_m_get_mpi_comm(c);
  min_glob_row = w(iam) + 1;
  max_glob_row = w(iam + 1);
  vnl = std::move(w);
  {
    kvl_err_scope es("block_map_init");  // the resize records its own failure
    kvl_realloc(nl, loc_to_glob, info);
  }
  if (info != 0) {
    info = -2;
    return;
  }
  // The halo table comes with the first halo index (halo_room), sized by the halo.
  hash = kvl_hash_type{};
  set_state(kvl_map_state_build_);
}

std::unique_ptr<kvl_indx_map> kvl_gen_block_map::mold() const { return kvl::maps::fresh_map<kvl_gen_block_map>(); }

void kvl_gen_block_map::clone(std::unique_ptr<kvl_indx_map>& outmap, int32_t& info) const {
  clone_as(outmap, info, "block_clone");
}

int32_t kvl_gen_block_map::copy_own_fields(kvl_indx_map& out) const {
  auto& o = static_cast<kvl_gen_block_map&>(out);
  o.min_glob_row = min_glob_row;
  o.max_glob_row = max_glob_row;
  int32_t info = 0;
  kvl_ab_cpy(loc_to_glob, o.loc_to_glob, info);
  if (info == 0) kvl_ab_cpy(vnl, o.vnl, info);
  if (info == 0) kvl_ab_cpy(srt_g2l, o.srt_g2l, info);
  if (info == 0) hashcopy(hash, o.hash, info);
  return info;
}

void kvl_gen_block_map::free() {
  loc_to_glob.deallocate();
  srt_g2l.deallocate();
  int32_t info = 0;
  hashfree(hash, info);
  kvl_indx_map::free();
}

int64_t kvl_gen_block_map::sizeof_() const {
  return kvl_indx_map::sizeof_() + 2 * kvl_sizeof_lp +
         kvl_sizeof_lp * (loc_to_glob.size() + srt_g2l.size() + vnl.size()) + kvl_sizeof_hash_type(hash);
}

// ---- Assembly and back to build ----

void kvl_gen_block_map::asb(int32_t& info) {
  kvl_err_scope es("block_asb");
  info = 0;
  const int64_t nhal = std::max<int64_t>(0, static_cast<int64_t>(local_cols) - local_rows);
  kvl_realloc(nhal, loc_to_glob, info);
  if (info == 0) kvl_realloc(nhal, int64_t{2}, srt_g2l, info);
  if (info != 0) {
    es.mark_failed();
    return;
  }
  {
    const int64_t* from = loc_to_glob.data();
    int64_t* to = srt_g2l.data();
    for (int64_t j = 0; j < nhal; ++j) {
      to[j] = from[j];
      to[nhal + j] = j + 1;
    }
  }
  if (nhal > 1) {
    kvl::StridedView<int64_t> ix(srt_g2l.data() + nhal, nhal);
    if (!kvl::merge_sort_driver<int64_t>(kvl::StridedView<int64_t>(srt_g2l.data(), nhal), &ix, kvl_sort_up_,
                                         kvl_sort_ovw_idx_)) {
      info = es.fail_from("kvl_emsort");
      return;
    }
  }
  hashfree(hash, info);
  set_state(kvl_map_state_assembled_);
}

void kvl_gen_block_map::reinit(int32_t& info) {
  kvl_err_scope es("block_reinit");
  info = 0;
  int32_t first = 0;  // the first failure of the steps below
  const int32_t nr = get_lr(), nc = get_lc();
  kvl::Array1<int32_t> lidx;
  kvl::Array1<int64_t> gidx;
  if (nr < nc) {
    // The halo positions that hold a global index (positions skipped by an lidx hold none).
    const int64_t top = std::min<int64_t>(static_cast<int64_t>(nc) - nr, loc_to_glob.size());
    int64_t k = 0;
    for (int64_t j = 1; j <= top; ++j) k += loc_to_glob(j) >= 1 ? 1 : 0;
    if (!lidx.allocate(k) || !gidx.allocate(k)) {
      info = es.fail(kvl_err_alloc_dealloc_);
      return;
    }
    k = 0;
    for (int64_t j = 1; j <= top; ++j) {
      if (loc_to_glob(j) < 1) continue;
      lidx[k] = static_cast<int32_t>(nr + j);
      gidx[k++] = nr + j;
    }
    ll2gv1(gidx, info);
    if (info != 0) {
      write_line(kvl::io::stderr_unit, kvl::fmt::FreeLine() << "From l2gip" << info);
      first = info;
    }
  }
  // A table for the halo kept, at most half full; without a halo it comes with the first index.
  if (nr < nc) {
    kvl_hash_init_ln(2 * gidx.size(), hash, info);
  } else {
    hashfree(hash, info);
  }
  if (info != 0) {
    write_line(kvl::io::stderr_unit, kvl::fmt::FreeLine() << "From hash_init" << info);
    if (first == 0) first = info;
  }
  set_state(kvl_map_state_build_);
  if (nr < nc) {
    lg2lv1_ins(gidx, info, {}, std::span<const int32_t>(lidx.data(), lidx.size()));
    if (first == 0) first = info;
  }
  if (first != 0) info = es.fail(kvl_err_from_subroutine_);
}

// The halo table is taken at the first halo index and doubled before it is half full, so
// that probe sequences stay short and its size follows the halo, not the owned rows. A halo
// without a table (released by asb) takes no insertion.
int32_t kvl_gen_block_map::halo_room() { return kvl::hash::halo_room(hash, local_cols <= local_rows); }

// ---- Owners ----

void kvl_gen_block_map::fnd_owner(std::span<const int64_t> idx, kvl::Array1<int32_t>& iprc, int32_t& info,
                                  kvl::Array1<int32_t>* adj) {
  int32_t iam = -1, np = -1;
  rank_np(iam, np);
  if (!kvl::maps::new_owner_list(iprc, static_cast<int64_t>(idx.size()))) {
    info = 5014;
    return;
  }
  info = 0;
  const auto nv = static_cast<int32_t>(std::min<int64_t>(int64_t{np} + 1, vnl.size()));
  const int64_t* v = vnl.data();
  // Runs of indices of one owner are common: the range of the last answer is tried first
  // (ranks that own nothing have an empty range and are never answered).
  int32_t last = -1;
  for (std::size_t i = 0; i < idx.size(); ++i) {
    const int64_t g = idx[i];
    if (last < 0 || last + 1 >= nv || !(v[last] < g && g <= v[last + 1]))
      last = kvl::maps::gen_block_search<int64_t>(g - 1, nv, v) - 1;
    iprc[static_cast<int64_t>(i)] = last;
  }
  if (adj != nullptr) kvl::maps::distinct_owners(iprc, *adj);
}

// ---- Conversions ----

namespace {

// Position (0-based) of key in the ascending keys g(0..n-1), or -1: a bisection without
// branches on the keys.
int64_t sorted_position(const int64_t* g, int64_t n, int64_t key) {
  if (n <= 0) return -1;
  const int64_t* base = g;
  int64_t len = n;
  while (len > 1) {
    const int64_t half = len / 2;
    base = base[half - 1] < key ? base + half : base;
    len -= half;
  }
  return *base == key ? base - g : -1;
}

// Converts n entries in blocks: each block is first converted as if every entry were in
// range, the OR of the signed distances to the range ends telling whether one was not;
// such a block is then mended entry by entry. In place (in == out), an entry's input is
// recovered from its converted value (the arithmetic wraps). dist(x) is negative when x is
// out of range, fast(x) its conversion when it is not, orig(y) the input whose fast conversion
// is y, slow(x) the conversion of the rest.
// After a block that had to be mended, the next one goes entry by entry at once (a list of
// halo indices would otherwise be converted twice), until a block is found all in range.
template <class In, class Out, class Dist, class Fast, class Orig, class Slow>
void blocked(const In* in, Out* out, int64_t n, Dist dist, Fast fast, Orig orig, Slow slow) {
  constexpr int64_t block = 1024;
  const bool inplace = static_cast<const void*>(in) == static_cast<const void*>(out);
  bool mixed = false;
  for (int64_t s = 0; s < n; s += block) {
    const int64_t e = std::min(n, s + block);
    int64_t acc = 0;
    if (mixed) {
      for (int64_t i = s; i < e; ++i) {
        const int64_t x = inplace ? static_cast<int64_t>(out[i]) : static_cast<int64_t>(in[i]);
        const int64_t d = dist(x);
        acc |= d;
        out[i] = static_cast<Out>(d >= 0 ? fast(x) : slow(x));
      }
      mixed = acc < 0;
      continue;
    }
    if constexpr (std::is_same_v<In, Out>) {
      if (inplace) {
        // One pointer, so that the loop is seen to read and write each entry in place.
        for (int64_t i = s; i < e; ++i) {
          const int64_t x = out[i];
          acc |= dist(x);
          out[i] = static_cast<Out>(fast(x));
        }
      }
    }
    if (!inplace) {
      for (int64_t i = s; i < e; ++i) {
        const int64_t x = in[i];
        acc |= dist(x);
        out[i] = static_cast<Out>(fast(x));
      }
    }
    if (acc >= 0) continue;
    mixed = true;
    for (int64_t i = s; i < e; ++i) {
      const int64_t x = inplace ? orig(static_cast<int64_t>(out[i])) : static_cast<int64_t>(in[i]);
      if (dist(x) < 0) out[i] = static_cast<Out>(slow(x));
    }
  }
}

}  // namespace

template <class In, class Out>
void kvl_gen_block_map::g2l(const In* in, Out* out, int64_t n, const bool* mask, bool owned) {
  const int64_t lo = min_glob_row;
  const int64_t hi = lo + std::max<int64_t>(local_rows, 0) - 1;
  const int64_t lr = local_rows;
  const bool assembled = is_asb();
  const int64_t nh = srt_g2l.allocated() ? srt_g2l.extent(1) : 0;
  const int64_t* g = srt_g2l.data();
  int64_t nsrch = 0, nacc = 0;
  // Owned: one comparison pair and one subtraction.
  auto dist = [lo, hi](int64_t ip) { return (ip - lo) | (hi - ip); };
  auto fast = [lo](int64_t ip) { return ip - lo + 1; };
  auto orig = [lo](int64_t y) { return y + lo - 1; };
  auto slow = [&](int64_t ip) -> int64_t {
    if (owned || ip < 1 || ip > global_rows) return -1;
    if (assembled) {
      const int64_t k = sorted_position(g, nh, ip);
      return k < 0 ? -1 : lr + g[nh + k];
    }
    int64_t val = -1;
    kvl::hash::search_counted<int64_t>(hash, ip, val, nsrch, nacc);
    return val > 0 ? lr + val : -1;
  };
  if (mask != nullptr) {
    for (int64_t i = 0; i < n; ++i) {
      if (!mask[i]) continue;
      const int64_t ip = in[i];
      out[i] = static_cast<Out>(dist(ip) >= 0 ? fast(ip) : slow(ip));
    }
  } else {
    blocked(in, out, n, dist, fast, orig, slow);
  }
  hash.nsrch += nsrch;
  hash.nacc += nacc;
}

template <class Out>
int32_t kvl_gen_block_map::g2l_ins(const int64_t* in, Out* out, int64_t n, const bool* mask, const int32_t* lidx,
                                   bool six) {
  int32_t info = 0;
  const int64_t lo = min_glob_row;
  const uint64_t nown = local_rows > 0 ? static_cast<uint64_t>(local_rows) : 0;
  for (int64_t i = 0; i < n; ++i) {
    if (mask != nullptr && !mask[i]) continue;
    const int64_t ip = in[i];
    const uint64_t d = static_cast<uint64_t>(ip) - static_cast<uint64_t>(lo);
    if (d < nown) {
      out[i] = static_cast<Out>(d + 1);
      continue;
    }
    if (ip < 1 || ip > global_rows) {
      out[i] = -1;
      info = -1;
      continue;
    }
    const int64_t count = static_cast<int64_t>(local_cols) - local_rows;
    int64_t nxt = count + 1;
    if (lidx != nullptr) {
      if (lidx[i] <= local_rows) return -5;
      nxt = static_cast<int64_t>(lidx[i]) - local_rows;
    }
    int64_t lip = -1;
    if (lidx != nullptr && nxt <= count && nxt <= loc_to_glob.size() && loc_to_glob(nxt) != -1 &&
        loc_to_glob(nxt) != ip) {
      // The position holds another index: only an index already in the halo goes on.
      kvl::hash::search<int64_t>(hash, ip, lip);
      if (lip < 1) return -5;
    } else {
      int32_t st = halo_room();
      if (st == hashok) st = kvl::hash::search_ins<int64_t>(hash, ip, lip, nxt);
      if (st < 0) {
        if (!six) return -5;
        write_line(kvl::io::stderr_unit, kvl::fmt::FreeLine() << "From has_search_ins:" << st << ip << lip << nxt
                                                              << min_glob_row << max_glob_row);
        return -6;
      }
    }
    if (lip == nxt) {
      if (nxt > loc_to_glob.size()) {
        int32_t rc = 0;
        {
          kvl_err_scope es("block_g2l_ins");  // the growth records its own failure
          kvl_ensure_size(nxt, loc_to_glob, rc, {}, int64_t{kvl_laddsz});
        }
        if (rc != 0) return -4;
      }
      for (int64_t j = count + 1; j < nxt; ++j) loc_to_glob(j) = -1;
      local_cols = lidx != nullptr ? std::max(local_cols, lidx[i]) : static_cast<int32_t>(local_rows + nxt);
      loc_to_glob(nxt) = ip;
    }
    info = 0;
    out[i] = static_cast<Out>(local_rows + lip);
  }
  return info;
}

template <class In>
int32_t kvl_gen_block_map::l2g(const In* in, int64_t* out, int64_t n, const bool* mask, bool owned) const {
  int32_t info = 0;
  const int64_t lo = min_glob_row, lr = std::max<int64_t>(local_rows, 0);
  const int64_t top = std::min<int64_t>(local_cols, lr + loc_to_glob.size());
  const int64_t* halo = loc_to_glob.data();  // halo[li - lr - 1]: the global of halo index li
  auto dist = [lr](int64_t li) { return (li - 1) | (lr - li); };
  auto fast = [lo](int64_t li) { return lo + li - 1; };
  auto orig = [lo](int64_t y) { return y - lo + 1; };
  auto slow = [&](int64_t li) -> int64_t {
    const int64_t g = (!owned && lr < li && li <= top) ? halo[li - lr - 1] : -1;
    if (g >= 1) return g;
    info = -1;
    return -1;
  };
  if (mask != nullptr) {
    for (int64_t i = 0; i < n; ++i) {
      if (!mask[i]) continue;
      const int64_t li = in[i];
      out[i] = dist(li) >= 0 ? fast(li) : slow(li);
    }
  } else {
    blocked(in, out, n, dist, fast, orig, slow);
  }
  return info;
}

void kvl_gen_block_map::lg2lv1(std::span<int64_t> idx, int32_t& info, kvl_mask_v mask, bool owned) {
  kvl::maps::g2l_v1(*this, idx, info, mask, [&](const int64_t* in, int64_t* out, int64_t n, const bool* mk) {
    g2l(in, out, n, mk, owned);
    return 0;
  });
}

void kvl_gen_block_map::lg2lv2(std::span<const int64_t> idxin, std::span<int32_t> idxout, int32_t& info,
                               kvl_mask_v mask, bool owned) {
  kvl::maps::g2l_v2(*this, idxin, idxout, info, mask, [&](const int64_t* in, int32_t* out, int64_t n, const bool* mk) {
    g2l(in, out, n, mk, owned);
    return 0;
  });
}

void kvl_gen_block_map::lg2lv1_ins(std::span<int64_t> idx, int32_t& info, kvl_mask_v mask, kvl_lidx_v lidx) {
  kvl::maps::g2l_ins_v1(*this, idx, info, mask, lidx, [&](auto... a) { return g2l_ins(a...); });
}

void kvl_gen_block_map::lg2lv2_ins(std::span<const int64_t> idxin, std::span<int32_t> idxout, int32_t& info,
                                   kvl_mask_v mask, kvl_lidx_v lidx) {
  kvl::maps::g2l_ins_v2(*this, idxin, idxout, info, mask, lidx, [&](auto... a) { return g2l_ins(a...); });
}

void kvl_gen_block_map::ll2gv1(std::span<int64_t> idx, int32_t& info, kvl_mask_v mask, bool owned) {
  kvl::maps::l2g_v1(idx, info, mask,
                    [&](auto in, auto out, int64_t n, const bool* mk) { return l2g(in, out, n, mk, owned); });
}

void kvl_gen_block_map::ll2gv2(std::span<const int32_t> idxin, std::span<int64_t> idxout, int32_t& info,
                               kvl_mask_v mask, bool owned) {
  kvl::maps::l2g_v2(idxin, idxout, info, mask,
                    [&](auto in, auto out, int64_t n, const bool* mk) { return l2g(in, out, n, mk, owned); });
}

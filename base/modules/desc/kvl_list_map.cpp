/*
 * Keeps one process's numbering as two tables that mirror each other: loc_to_glob over the local
 * indices and glob_to_loc over the whole global space, where -1 marks an index not held. Creation
 * enters the owned indices, insertion adds halo indices while the map is in a build or update
 * state, and assembly trims loc_to_glob to the numbers in use. Conversion to a local index is one
 * table read. The public list forms deal with masks and lengths, then pass raw pointers to the
 * private kernels g2l, g2l_ins and l2g.
 */
#include "korvel/base/modules/desc/kvl_list_map.hpp"

#include <algorithm>
#include <limits>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/desc/kvl_gen_block_map.hpp"
#include "korvel/base/modules/desc/kvl_map_forms.hpp"
#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/base/modules/penv/kvl_reduce.hpp"

using kvl::maps::in_range;

// ---- Creation ----

void kvl_list_map::init_vl(const kvl_ctxt_type& c, std::span<const int64_t> vl, int32_t& info) {
  info = 0;
  int32_t iam = -1, np = -1;
  if (!kvl::maps::usable_context(c, iam, np, "Invalid ctxt:")) {
    info = -1;
    return;
  }
  // The local checks come before the collectives, so that every process returns together:
  // the tables must be new, the entries distinct. The table of local numbers is built here
  // over this list's own largest entry.
  const auto nl = static_cast<int64_t>(vl.size());
  kvl::Array1<int32_t> g2l;
  // Needs entries in 1..mloc, since they index the table directly. For vl = 5, 2 and mloc = 5 the
  // table becomes -1, 2, -1, -1, 1; a place already filled means a repeated index and gives -1,
  // against -2 for existing tables or no memory.
  auto local = [&](int64_t mloc) -> int32_t {
    if (loc_to_glob.allocated() || glob_to_loc.allocated()) return -2;
    if (kvl::alloc_fault::take_failure() || !g2l.allocate(nl > 0 ? mloc : 0)) return -2;
    std::fill(g2l.begin(), g2l.end(), -1);
    for (int64_t i = 0; i < nl; ++i) {
      int32_t& slot = g2l[vl[i] - 1];
      if (slot != -1) return -1;
      slot = static_cast<int32_t>(i + 1);
    }
    return 0;
  };
  int64_t m = 0, total = 0;
  if (!kvl::maps::agreed_owned_lists(c, vl, m, total, info, local)) return;
  if (m != total) {
    kvl::maps::write_line(kvl_err_unit, kvl::fmt::FreeLine() << "Size mismatch" << m << total);
  }

  // The tables over the whole space.
  kvl::Array1<int64_t> l2g;
  int32_t rc = 0;
  if (m >= 0) {
    kvl_err_scope es("list_init_vl");  // the resize records its own failure
    // The table goes from its local size to m, and -1 is the mark that g2l and g2l_ins read as not
    // held here.
    kvl_realloc(m, g2l, rc, int32_t{-1});
  }
  // loc_to_glob gets m places rather than nl, enough for appended halo indices, which are distinct
  // and so cannot bring the total above m.
  if (m < 0 || rc != 0 || kvl::alloc_fault::take_failure() || !l2g.allocate(m)) {
    info = -2;
    return;
  }
  std::copy_n(vl.begin(), nl, l2g.begin());

  // No failure return follows, so an unsuccessful creation leaves the map's fields as they were.
  global_rows = global_cols = m;
  ctxt = c;
  state = kvl_map_state_build_;
  mpic = kvl_m_get_mpi_comm(c);
  loc_to_glob = std::move(l2g);
  glob_to_loc = std::move(g2l);
  local_rows = local_cols = static_cast<int32_t>(nl);
  set_state(kvl_map_state_build_);
}

// ---- Object life ----

std::unique_ptr<kvl_indx_map> kvl_list_map::mold() const { return kvl::maps::fresh_map<kvl_list_map>(); }

void kvl_list_map::clone(std::unique_ptr<kvl_indx_map>& outmap, int32_t& info) const {
  clone_as(outmap, info, "list_clone");
}

int32_t kvl_list_map::copy_own_fields(kvl_indx_map& out) const {
  auto& o = static_cast<kvl_list_map&>(out);
  o.pnt_h = pnt_h;
  int32_t info = 0;
  kvl_ab_cpy(loc_to_glob, o.loc_to_glob, info);
  if (info == 0) kvl_ab_cpy(glob_to_loc, o.glob_to_loc, info);
  return info;
}

void kvl_list_map::free() {
  // init_vl refuses a map with either table allocated, so both must go before the map can be
  // created again.
  loc_to_glob.deallocate();
  glob_to_loc.deallocate();
  kvl_indx_map::free();
}

int64_t kvl_list_map::sizeof_() const {
  // The 8-byte entries of loc_to_glob count at the 4-byte size.
  return kvl_indx_map::sizeof_() + kvl_sizeof_ip * (loc_to_glob.size() + glob_to_loc.size());
}

void kvl_list_map::asb(int32_t& info) {
  info = 0;
  {
    kvl_err_scope es("list_asb");  // the resize records its own failure
    // Places past local_cols are dropped; glob_to_loc keeps its full length, so lookups by global
    // index are unaffected.
    kvl_realloc(int64_t{local_cols}, loc_to_glob, info);
  }
  set_state(kvl_map_state_assembled_);
}

void kvl_list_map::reinit(int32_t& info) {
  info = 0;
  // Both tables are kept, so insertion can resume; g2l_ins grows the trimmed loc_to_glob as
  // needed.
  set_state(kvl_map_state_build_);
}

// ---- Conversions ----

template <class Out>
void kvl_list_map::g2l(const int64_t* in, Out* out, int64_t n, const bool* mask, bool owned) const {
  const int32_t* t = glob_to_loc.data();
  const int64_t gr = global_rows;
  // One comparison serves both modes: with local_rows 3, local index 4 becomes -1 when owned is
  // set, and otherwise the limit is never exceeded.
  const int32_t top = owned ? local_rows : std::numeric_limits<int32_t>::max();
  for (int64_t i = 0; i < n; ++i) {
    if (mask != nullptr && !mask[i]) continue;
    const int64_t ip = in[i];
    int32_t lip = -1;
    if (in_range(ip, gr)) {
      lip = t[ip - 1];
      if (lip > top) lip = -1;
    }
    out[i] = static_cast<Out>(lip);
  }
}

template <class Out>
int32_t kvl_list_map::g2l_ins(const int64_t* in, Out* out, int64_t n, const bool* mask, const int32_t* lidx) {
  const int64_t gr = global_rows;
  for (int64_t i = 0; i < n; ++i) {
    if (mask != nullptr && !mask[i]) continue;
    const int64_t ip = in[i];
    if (!in_range(ip, gr)) {
      out[i] = -1;
      continue;
    }
    // Looked up afresh for each entry, so an index repeated within the list finds the number its
    // first occurrence received, whatever lidx asks.
    const int32_t lip = glob_to_loc(ip);
    if (lip >= 0) {
      out[i] = static_cast<Out>(lip);
      continue;
    }
    const int64_t lc = local_cols;
    const int64_t nxt = lidx != nullptr ? int64_t{lidx[i]} : lc + 1;
    // Written before the checks: on -4 this entry holds the refused number, later ones are
    // untouched and earlier insertions stay.
    out[i] = static_cast<Out>(nxt);
    // A requested number must be a halo number that no other index holds.
    if (lidx != nullptr && (nxt <= local_rows || (nxt <= lc && loc_to_glob(nxt) != -1))) return -4;
    if (nxt > std::numeric_limits<int32_t>::max()) return -4;
    int32_t rc = 0;
    {
      kvl_err_scope es("list_g2l_ins");  // the growth records its own failure
      kvl_ensure_size(nxt, loc_to_glob, rc, {}, int64_t{kvl_laddsz});
    }
    if (rc != 0) return -4;
    // Numbers skipped by an lidx hold no index.
    for (int64_t j = lc + 1; j < nxt; ++j) loc_to_glob(j) = -1;
    // With local_cols 5 and a requested 8, places 6 and 7 get -1 and local_cols becomes 8. A later
    // request for 6 passes, and max keeps local_cols at 8.
    local_cols = static_cast<int32_t>(std::max(lc, nxt));
    loc_to_glob(nxt) = ip;
    glob_to_loc(ip) = static_cast<int32_t>(nxt);
  }
  return 0;
}

int32_t kvl_list_map::l2g(int64_t* idx, int64_t n, const bool* mask, bool owned) const {
  return kvl::maps::l2g_table(loc_to_glob.data(), owned ? local_rows : local_cols, idx, n, mask);
}

void kvl_list_map::lg2lv1(std::span<int64_t> idx, int32_t& info, kvl_mask_v mask, bool owned) {
  kvl::maps::g2l_v1(*this, idx, info, mask, [&](const int64_t* in, int64_t* out, int64_t n, const bool* mk) {
    g2l(in, out, n, mk, owned);
    return 0;
  });
}

void kvl_list_map::lg2lv2(std::span<const int64_t> idxin, std::span<int32_t> idxout, int32_t& info, kvl_mask_v mask,
                          bool owned) {
  kvl::maps::g2l_v2_whole_mask(
      *this, idxin, idxout, info, mask, [] {},
      [&](const int64_t* in, int32_t* out, int64_t n, const bool* mk) { g2l(in, out, n, mk, owned); });
}

void kvl_list_map::lg2lv1_ins(std::span<int64_t> idx, int32_t& info, kvl_mask_v mask, kvl_lidx_v lidx) {
  kvl::maps::g2l_ins_v1(*this, idx, info, mask, lidx,
                        [&](const int64_t* in, int64_t* out, int64_t n, const bool* mk, const int32_t* li, bool) {
                          return g2l_ins(in, out, n, mk, li);
                        });
}

// mask and lidx cover all of idxin; a refused state sets all of idxout; no -3.
void kvl_list_map::lg2lv2_ins(std::span<const int64_t> idxin, std::span<int32_t> idxout, int32_t& info, kvl_mask_v mask,
                              kvl_lidx_v lidx) {
  info = 0;
  const auto nin = static_cast<int64_t>(idxin.size());
  if (!kvl::maps::long_enough(mask, nin) || !kvl::maps::long_enough(lidx, nin)) {
    info = -1;
    return;
  }
  // is_valid also accepts the assembled state, so is_asb has to be excluded: insertion runs only
  // in the build and update states.
  if (!is_valid() || is_asb()) {
    std::fill(idxout.begin(), idxout.end(), -1);
    info = -1;
    return;
  }
  const auto n = static_cast<int64_t>(std::min(idxin.size(), idxout.size()));
  info = g2l_ins(idxin.data(), idxout.data(), n, kvl::maps::flags(mask), kvl::maps::positions(lidx));
}

void kvl_list_map::ll2gv1(std::span<int64_t> idx, int32_t& info, kvl_mask_v mask, bool owned) {
  kvl::maps::l2g_v1(idx, info, mask,
                    [&](int64_t*, int64_t* out, int64_t n, const bool* mk) { return l2g(out, n, mk, owned); });
}

void kvl_list_map::ll2gv2(std::span<const int32_t> idxin, std::span<int64_t> idxout, int32_t& info, kvl_mask_v mask,
                          bool owned) {
  // l2g converts in place, so idxout must already hold the local numbers when the lambda runs.
  kvl::maps::l2g_copy_v2(
      idxin, idxout, info, mask,
      [&](int64_t*, int64_t* out, int64_t n, const bool* mk) { return l2g(out, n, mk, owned); }, [] {});
}

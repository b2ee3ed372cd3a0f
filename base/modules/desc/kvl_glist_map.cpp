/*
 * Numbers the rows of a map from a full owner list: one scan gives this process's indices local
 * numbers from 1 upwards in global order and records every owner. The local and global lists are
 * inherited, so copying, freeing and sizing call the list map's version and add only the owner
 * array. Owner queries then read that array directly.
 */
#include "korvel/base/modules/desc/kvl_glist_map.hpp"

#include <algorithm>
#include <limits>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/desc/kvl_map_forms.hpp"
#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"

void kvl_glist_map::glist_map_init(const kvl_ctxt_type& c, std::span<const int32_t> vg, int32_t& info) {
  info = 0;
  int32_t iam = -1, np = -1;
  if (!kvl::maps::usable_context(c, iam, np, "Invalid ctxt")) {
    info = -1;
    return;
  }
  const auto n = static_cast<int64_t>(vg.size());
  // Local numbers are 4-byte.
  if (n > std::numeric_limits<int32_t>::max()) {
    info = -1;
    return;
  }
  if (loc_to_glob.allocated() || glob_to_loc.allocated() || vgp.allocated()) {
    info = -2;
    return;
  }
  // Built in locals and moved in after the scan, so a failed allocation leaves the map's fields as
  // they were.
  kvl::Array1<int64_t> l2g;
  kvl::Array1<int32_t> g2l, own;
  auto get = [n](auto& a) { return !kvl::alloc_fault::take_failure() && a.allocate(n); };
  if (!get(l2g) || !get(g2l) || !get(own)) {
    info = -2;
    return;
  }
  global_rows = global_cols = n;
  ctxt = c;
  state = kvl_map_state_build_;
  mpic = kvl_m_get_mpi_comm(c);

  int32_t nl = 0;
  int64_t g = 0;
  for (; g < n; ++g) {
    const int32_t p = vg[g];
    if (p < 0 || p >= np) {
      info = 580;
      break;
    }
    own[g] = p;
    if (p == iam) {
      g2l[g] = ++nl;
      l2g[nl - 1] = g + 1;
    } else {
      // With np = 4, an index of process 2 gets -(4 + 2) - 1 = -7; these codes stay below -1, the
      // mark of an entry not scanned.
      g2l[g] = -(np + p) - 1;
    }
  }
  // After a full scan g is n and both fills are empty. After a bad owner the map is still
  // installed, with the nl indices numbered so far.
  std::fill(own.begin() + g, own.end(), -1);
  std::fill(g2l.begin() + g, g2l.end(), -1);
  loc_to_glob = std::move(l2g);
  glob_to_loc = std::move(g2l);
  vgp = std::move(own);
  set_lri(nl);
  set_lci(nl);
}

std::unique_ptr<kvl_indx_map> kvl_glist_map::mold() const { return kvl::maps::fresh_map<kvl_glist_map>(); }

void kvl_glist_map::clone(std::unique_ptr<kvl_indx_map>& outmap, int32_t& info) const {
  clone_as(outmap, info, "glist_clone");
}

int32_t kvl_glist_map::copy_own_fields(kvl_indx_map& out) const {
  int32_t info = kvl_list_map::copy_own_fields(out);
  if (info == 0) kvl_ab_cpy(vgp, static_cast<kvl_glist_map&>(out).vgp, info);
  return info;
}

void kvl_glist_map::free() {
  vgp.deallocate();
  kvl_list_map::free();
}

int64_t kvl_glist_map::sizeof_() const { return kvl_list_map::sizeof_() + kvl_sizeof_ip * vgp.size(); }

void kvl_glist_map::fnd_owner(std::span<const int64_t> idx, kvl::Array1<int32_t>& iprc, int32_t& info,
                              kvl::Array1<int32_t>* adj) {
  if (!kvl::maps::new_owner_list(iprc, static_cast<int64_t>(idx.size()))) {
    kvl::maps::owner_list_line();
    info = 5014;
    return;
  }
  info = 0;
  const uint64_t nv = static_cast<uint64_t>(vgp.size());
  for (std::size_t i = 0; i < idx.size(); ++i) {
    const int64_t g = idx[i];
    // The unsigned subtraction makes one comparison cover both ends: g = 0 wraps to the largest
    // value and fails, as do negative indices, while g = nv gives nv - 1 and passes.
    iprc[static_cast<int64_t>(i)] = static_cast<uint64_t>(g) - 1u < nv ? vgp[g - 1] : -1;
  }
  if (adj != nullptr) kvl::maps::distinct_owners(iprc, *adj);
}

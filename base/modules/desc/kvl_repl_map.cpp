/*
 * Answers index conversions for a map in which each process holds the whole index space, so a
 * conversion only checks the range and keeps the number. The initialiser sets equal local and
 * global sizes and the build state; asb and reinit then switch the state, which decides whether
 * insertions are accepted. The conversion methods hand one shared kernel to the form templates,
 * which check mask lengths, state and output size before or after it runs.
 */
#include "korvel/base/modules/desc/kvl_repl_map.hpp"

#include <algorithm>
#include <limits>
#include <new>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/desc/kvl_map_forms.hpp"
#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"

namespace {

// x where 1 <= x <= bound, else -1; entries whose mask flag is false are left alone.
template <class In, class Out>
int32_t bounded_identity(const In* in, Out* out, int64_t n, const bool* mask, int64_t bound) {
  // The unsigned comparison tests both ends at once: with bound 5, x = 5 gives 4 < 5 and is kept,
  // x = 6 gives 5 and fails, and x = 0 wraps to 2^64-1 and fails. A bound of 0 or less rejects
  // every x.
  const uint64_t b = bound > 0 ? static_cast<uint64_t>(bound) : 0;
  for (int64_t i = 0; i < n; ++i) {
    if (mask != nullptr && !mask[i]) continue;
    // Read before the write, because the in-place forms pass the same array as in and out.
    const int64_t x = in[i];
    out[i] = static_cast<uint64_t>(x) - 1u < b ? static_cast<Out>(x) : Out{-1};
  }
  // An out-of-range entry shows only as -1 in the output, not in info.
  return 0;
}

}  // namespace

// Both refusals return before a field is written, so a failed call leaves the map as it was.
void kvl_repl_map::repl_map_init(const kvl_ctxt_type& c, int64_t nl, int32_t& info) {
  info = 0;
  int32_t iam = -1, np = -1;
  if (!kvl::maps::usable_context(c, iam, np, "Invalid ctxt:")) {
    info = -1;
    return;
  }
  // The local sizes are 4-byte: a size they cannot hold is refused.
  if (nl < 0 || nl > std::numeric_limits<int32_t>::max()) {
    info = -1;
    return;
  }
  global_rows = global_cols = nl;
  local_rows = local_cols = static_cast<int32_t>(nl);
  ctxt = c;
  state = kvl_map_state_build_;
  mpic = kvl_m_get_mpi_comm(c);
  set_state(kvl_map_state_build_);
}

std::unique_ptr<kvl_indx_map> kvl_repl_map::mold() const { return kvl::maps::fresh_map<kvl_repl_map>(); }

void kvl_repl_map::clone(std::unique_ptr<kvl_indx_map>& outmap, int32_t& info) const {
  clone_as(outmap, info, "repl_clone");
}

void kvl_repl_map::asb(int32_t& info) {
  info = 0;
  set_state(kvl_map_state_assembled_);
}

void kvl_repl_map::reinit(int32_t& info) {
  info = 0;
  set_state(kvl_map_state_build_);
}

void kvl_repl_map::fnd_owner(std::span<const int64_t> idx, kvl::Array1<int32_t>& iprc, int32_t& info,
                             kvl::Array1<int32_t>* adj) {
  int32_t iam = -1, np = -1;
  rank_np(iam, np);
  // iprc must arrive unallocated; otherwise this fails with 5014 and adj is left untouched.
  if (!kvl::maps::new_owner_list(iprc, static_cast<int64_t>(idx.size()))) {
    kvl::maps::owner_list_line();
    info = 5014;
    return;
  }
  info = 0;
  std::fill(iprc.begin(), iprc.end(), iam);
  // The calling process is the sole owner listed, even when idx is empty.
  if (adj != nullptr) {
    adj->deallocate();
    if (adj->allocate(1)) (*adj)[0] = iam;
  }
}

// owned and lidx change nothing here: every index is owned and none is inserted.

void kvl_repl_map::lg2lv1(std::span<int64_t> idx, int32_t& info, kvl_mask_v mask, bool) {
  kvl::maps::g2l_v1(*this, idx, info, mask, [&](auto in, auto out, int64_t n, const bool* mk) {
    return bounded_identity(in, out, n, mk, global_rows);
  });
}

void kvl_repl_map::lg2lv2(std::span<const int64_t> idxin, std::span<int32_t> idxout, int32_t& info, kvl_mask_v mask,
                          bool) {
  // With global_rows = 5, idxin {3, 9} and room for one output, 3 is stored and info becomes -3.
  kvl::maps::g2l_v2(*this, idxin, idxout, info, mask, [&](auto in, auto out, int64_t n, const bool* mk) {
    return bounded_identity(in, out, n, mk, global_rows);
  });
}

void kvl_repl_map::lg2lv1_ins(std::span<int64_t> idx, int32_t& info, kvl_mask_v mask, kvl_lidx_v lidx) {
  // The kernel drops the lidx values, but a lidx shorter than the entries still gives -1.
  kvl::maps::g2l_ins_v1(*this, idx, info, mask, lidx, [&](auto in, auto out, int64_t n, const bool* mk, auto...) {
    return bounded_identity(in, out, n, mk, global_rows);
  });
}

void kvl_repl_map::lg2lv2_ins(std::span<const int64_t> idxin, std::span<int32_t> idxout, int32_t& info, kvl_mask_v mask,
                              kvl_lidx_v lidx) {
  kvl::maps::g2l_ins_v2(*this, idxin, idxout, info, mask, lidx,
                        [&](auto in, auto out, int64_t n, const bool* mk, auto...) {
                          return bounded_identity(in, out, n, mk, global_rows);
                        });
}

void kvl_repl_map::ll2gv1(std::span<int64_t> idx, int32_t& info, kvl_mask_v mask, bool) {
  // Bounded by local_rows, and unlike the global-to-local forms it runs without a state check.
  kvl::maps::l2g_v1(idx, info, mask, [&](auto in, auto out, int64_t n, const bool* mk) {
    return bounded_identity(in, out, n, mk, local_rows);
  });
}

void kvl_repl_map::ll2gv2(std::span<const int32_t> idxin, std::span<int64_t> idxout, int32_t& info, kvl_mask_v mask,
                          bool) {
  kvl::maps::l2g_v2(idxin, idxout, info, mask, [&](auto in, auto out, int64_t n, const bool* mk) {
    return bounded_identity(in, out, n, mk, local_rows);
  });
}

// The part of the conversion contract that the block and replicated maps share for their six
// list forms: the lengths of mask and lidx, the refused states, and the -3 of an output
// shorter than its input. A class gives the kernel that converts the entries; the kernel
// returns the info of the entries (0 when they change none).
//   g2l / l2g kernels:  int32_t(const In* in, Out* out, int64_t n, const bool* mask)
//   insertion kernels:  int32_t(const int64_t* in, Out* out, int64_t n, const bool* mask,
//                               const int32_t* lidx, bool lidx_without_mask)
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/desc/kvl_indx_map.hpp"
#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/penv/kvl_reduce.hpp"
#include "korvel/base/serial/sort/kvl_msort.hpp"

namespace kvl::maps {

// A free-form diagnostic line, flushed.
inline void write_line(int32_t unit, const kvl::fmt::FreeLine& line) {
  kvl::io::write_line(unit, line.str());
  kvl::io::flush(unit);
}

// Rank and process count of ctxt; false, with the line `invalid` on the error unit, when the
// context has no usable process count.
bool usable_context(const kvl_ctxt_type& ctxt, int32_t& iam, int32_t& np, std::string_view invalid);

// The insertion codes that end an operation before its -3.
inline bool ended_early(int32_t info) { return info == -4 || info == -5 || info == -6; }

inline const bool* flags(const kvl_mask_v& mask) { return mask ? mask->data() : nullptr; }
inline const int32_t* positions(const kvl_lidx_v& lidx) { return lidx ? lidx->data() : nullptr; }

// A new owner list of n entries for fnd_owner; false when iprc comes allocated or cannot be had.
inline bool new_owner_list(kvl::Array1<int32_t>& iprc, int64_t n) {
  return !iprc.allocated() && !kvl::alloc_fault::take_failure() && iprc.allocate(n);
}
// The line of an owner list that could not be had.
inline void owner_list_line() {
  write_line(kvl::io::stderr_unit, kvl::fmt::FreeLine() << "Memory allocation failure in repl_map_fnd-owner");
}
// adj becomes the distinct values of iprc, ascending.
inline void distinct_owners(const kvl::Array1<int32_t>& iprc, kvl::Array1<int32_t>& adj) {
  kvl::Array1<int32_t> a = iprc;
  int32_t nout = 0;
  kvl_mmsort_u(kvl::StridedView<int32_t>(a.data(), a.size()), nout);
  adj.deallocate();
  if (adj.allocate(nout)) std::copy_n(a.begin(), nout, adj.begin());
}

// Whether x lies in 1..n.
inline bool in_range(int64_t x, int64_t n) {
  return static_cast<uint64_t>(x) - 1u < static_cast<uint64_t>(std::max<int64_t>(n, 0));
}

// Local to global through the table t of local indices 1..top (the others give -1), in place;
// entries whose flag is false are left alone.
inline int32_t l2g_table(const int64_t* t, int64_t top, int64_t* idx, int64_t n, const bool* mask) {
  for (int64_t i = 0; i < n; ++i) {
    if (mask != nullptr && !mask[i]) continue;
    const int64_t li = idx[i];
    idx[i] = in_range(li, top) ? t[li - 1] : -1;
  }
  return 0;
}

// Global to local into idxout as the list-based maps do it: the mask covers all of idxin, the
// first n = min(sizes) entries convert and a shorter output gives no -3; no valid state runs
// `invalid` (a diagnostic) and sets those n entries to -1.
template <class Kernel, class Invalid>
void g2l_v2_whole_mask(const kvl_indx_map& m, std::span<const int64_t> idxin, std::span<int32_t> idxout, int32_t& info,
                       const kvl_mask_v& mask, Invalid&& invalid, Kernel&& k) {
  info = 0;
  const auto n = static_cast<int64_t>(std::min(idxin.size(), idxout.size()));
  if (!long_enough(mask, static_cast<int64_t>(idxin.size()))) {
    info = -1;
    return;
  }
  if (!m.is_valid()) {
    invalid();
    std::fill_n(idxout.begin(), n, -1);
    info = -1;
    return;
  }
  k(idxin.data(), idxout.data(), n, flags(mask));
}

// The agreement of the initialisers from owned lists (collective over c). The list's own
// checks (at most 2^31-1 entries, each at least 1) and then local(m), with m the list's largest
// entry, give this process's code; the sum of the list lengths carries the verdict, so that
// every process returns together. False, with info the process's own code or -1, when any
// process failed; else total is the summed length and m the largest entry of all lists.
template <class Local>
bool agreed_owned_lists(const kvl_ctxt_type& c, std::span<const int64_t> vl, int64_t& m, int64_t& total, int32_t& info,
                        Local&& local) {
  const auto nl = static_cast<int64_t>(vl.size());
  m = std::numeric_limits<int64_t>::min();
  for (const int64_t v : vl) m = std::max(m, v);
  int32_t own = -1;
  if (nl <= std::numeric_limits<int32_t>::max() && std::none_of(vl.begin(), vl.end(), [](int64_t v) { return v < 1; }))
    own = local(m);
  int64_t sums[2] = {nl, own != 0 ? 1 : 0};
  kvl_esumv(c, kvl::StridedView<int64_t>(sums, 2));
  if (sums[1] != 0) {
    info = own != 0 ? own : -1;
    return false;
  }
  total = sums[0];
  kvl_emaxs(c, m);
  return true;
}

// Global to local in place: mask of size(idx); no valid state sets every entry to -1.
template <class Kernel>
void g2l_v1(const kvl_indx_map& m, std::span<int64_t> idx, int32_t& info, const kvl_mask_v& mask, Kernel&& k) {
  info = 0;
  const auto n = static_cast<int64_t>(idx.size());
  if (!long_enough(mask, n)) {
    info = -1;
    return;
  }
  if (!m.is_valid()) {
    std::fill(idx.begin(), idx.end(), -1);
    info = -1;
    return;
  }
  info = k(idx.data(), idx.data(), n, flags(mask));
}

// Global to local into idxout: n = min of the sizes; no valid state sets the first n to -1.
template <class Kernel>
void g2l_v2(const kvl_indx_map& m, std::span<const int64_t> idxin, std::span<int32_t> idxout, int32_t& info,
            const kvl_mask_v& mask, Kernel&& k) {
  info = 0;
  const auto n = static_cast<int64_t>(std::min(idxin.size(), idxout.size()));
  if (!long_enough(mask, n)) {
    info = -1;
    return;
  }
  if (!m.is_valid()) {
    std::fill_n(idxout.begin(), n, -1);
    info = -1;
  } else {
    info = k(idxin.data(), idxout.data(), n, flags(mask));
  }
  if (idxout.size() < idxin.size()) info = -3;
}

// Insertion in place: accepted in the build and update states; otherwise all of idx is -1.
template <class Kernel>
void g2l_ins_v1(const kvl_indx_map& m, std::span<int64_t> idx, int32_t& info, const kvl_mask_v& mask,
                const kvl_lidx_v& lidx, Kernel&& k) {
  info = 0;
  const auto n = static_cast<int64_t>(idx.size());
  if (!long_enough(mask, n) || !long_enough(lidx, n)) {
    info = -1;
    return;
  }
  if (!m.is_valid() || m.is_asb()) {
    std::fill(idx.begin(), idx.end(), -1);
    info = -1;
    return;
  }
  info = k(idx.data(), idx.data(), n, flags(mask), positions(lidx), false);
}

// Insertion into idxout: a refused state sets all of idxout to -1; -3 unless ended early.
template <class Kernel>
void g2l_ins_v2(const kvl_indx_map& m, std::span<const int64_t> idxin, std::span<int32_t> idxout, int32_t& info,
                const kvl_mask_v& mask, const kvl_lidx_v& lidx, Kernel&& k) {
  info = 0;
  const auto n = static_cast<int64_t>(std::min(idxin.size(), idxout.size()));
  if (!long_enough(mask, n) || !long_enough(lidx, n)) {
    info = -1;
    return;
  }
  if (!m.is_valid() || m.is_asb()) {
    std::fill(idxout.begin(), idxout.end(), -1);
    info = -1;
  } else {
    info = k(idxin.data(), idxout.data(), n, flags(mask), positions(lidx), lidx.has_value() && !mask.has_value());
    if (ended_early(info)) return;
  }
  if (idxout.size() < idxin.size()) info = -3;
}

// Local to global in place; no state is checked.
template <class Kernel>
void l2g_v1(std::span<int64_t> idx, int32_t& info, const kvl_mask_v& mask, Kernel&& k) {
  info = 0;
  const auto n = static_cast<int64_t>(idx.size());
  if (!long_enough(mask, n)) {
    info = -1;
    return;
  }
  info = k(idx.data(), idx.data(), n, flags(mask));
}

// Local to global into idxout; a mask too short gives no -3.
template <class Kernel>
void l2g_v2(std::span<const int32_t> idxin, std::span<int64_t> idxout, int32_t& info, const kvl_mask_v& mask,
            Kernel&& k) {
  info = 0;
  const auto n = static_cast<int64_t>(std::min(idxin.size(), idxout.size()));
  if (!long_enough(mask, n)) {
    info = -1;
    return;
  }
  info = k(idxin.data(), idxout.data(), n, flags(mask));
  if (idxout.size() < idxin.size()) info = -3;
}

// Local to global into idxout, as the list-based maps do it: idxin(1:n) is first copied into
// idxout (widened), then idxout(1:n) is converted in place under the mask (at least n flags,
// else -1 with the copy left); -3 follows when idxout is shorter, after `on_short` (a
// diagnostic) has run.
template <class Kernel, class OnShort>
void l2g_copy_v2(std::span<const int32_t> idxin, std::span<int64_t> idxout, int32_t& info, const kvl_mask_v& mask,
                 Kernel&& k, OnShort&& on_short) {
  const auto n = static_cast<int64_t>(std::min(idxin.size(), idxout.size()));
  std::copy_n(idxin.begin(), n, idxout.begin());
  l2g_v1(idxout.first(static_cast<std::size_t>(n)), info, mask, k);
  if (info == 0 && idxout.size() < idxin.size()) {
    on_short();
    info = -3;
  }
}

}  // namespace kvl::maps

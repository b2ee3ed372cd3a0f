// Descriptor creation in build state from a partition function, an owner vector, a replicated
// space or lists of owned indices. Each routine resets desc, checks that every process passed
// the same sizes (process 0's large-size threshold is adopted everywhere), chooses and
// initialises the index map and builds the temporary overlap list and overlap elements; the
// halo lists are left to kvl_cdall. Collective over ctxt: a process that fails keeps through
// the remaining collective steps and every process fails (the others with 4010 "on another
// process"). A failed creation leaves desc a new record, so it never looks usable.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "korvel/base/modules/desc/kvl_desc.hpp"
#include "korvel/base/modules/desc/kvl_indx_map.hpp"
#include "korvel/base/modules/kvl_const.hpp"

// m global rows (n is checked and compared only); parts names the owners of each index, called
// once per index on every process. One process: REPL; otherwise HASH keeping parts. Overlap
// records come from the indices with several owners. lprm gets one entry, 0. Records under
// "kvl_cdall"; an empty parts is 581.
void kvl_cdals(int64_t m, int64_t n, const kvl_parts_fn& parts, const kvl_ctxt_type& ctxt, kvl_desc_type& desc,
               int32_t& info);
// v(i) - flag is the owner of index i (flag 0, the default, or 1). One process: REPL; a large
// space on more than two processes: HASH (tempvg set); otherwise GLIST. No overlap.
void kvl_cdalv(std::span<const int32_t> v, const kvl_ctxt_type& ctxt, kvl_desc_type& desc, int32_t& info,
               std::optional<int32_t> flag = {});
// Every process holds all m indices: REPL.
void kvl_cdrep(int64_t m, const kvl_ctxt_type& ctxt, kvl_desc_type& desc, int32_t& info);

struct kvl_cd_inloc_args {
  std::optional<bool> globalcheck{};  // check the lists against each other and find overlap
  std::optional<std::span<const int32_t>> idx{};  // order of the kept entries when repeats are dropped
  std::optional<bool> usehash{};  // HASH even for a space that is not large
};

// v holds the global indices this process holds, in local order; the space is 1..max of all
// lists. Unless the space is large and globalcheck is not set, every index of 1..m must be
// listed somewhere (552) and lie in range (551). With globalcheck, repeats are dropped and an
// index listed by several processes gets an overlap record naming them in ascending order.
// One process: REPL; usehash or a large space: HASH; otherwise LIST.
void kvl_cd_inloc(std::span<const int64_t> v, const kvl_ctxt_type& ctxt, kvl_desc_type& desc, int32_t& info,
                  const kvl_cd_inloc_args& args = {});

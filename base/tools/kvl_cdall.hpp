// Descriptor allocation. The distribution is given by exactly one optional input, chosen by
// precedence parts > repl > vg > vl > nl; the others are ignored. With nl alone the map is
// replicated on one process and a block map on several. Collective over ctxt.
//
//   kvl_cdall(ctxt, desc, info, {.nl = 1000});
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "korvel/base/modules/desc/kvl_desc.hpp"
#include "korvel/base/modules/desc/kvl_indx_map.hpp"
#include "korvel/base/modules/kvl_const.hpp"

struct kvl_cdall_args {
  std::optional<int64_t> mg{};
  std::optional<int64_t> ng{};
  kvl_parts_fn parts{};  // empty: absent
  std::optional<std::span<const int32_t>> vg{};
  std::optional<std::span<const int64_t>> vl{};
  std::optional<int32_t> flag{};
  std::optional<int32_t> nl{};
  std::optional<bool> repl{};
  std::optional<bool> globalcheck{};
  std::optional<std::span<const int32_t>> lidx{};
  std::optional<bool> usehash{};
};

// desc is reset first. Without any input the map is a null-state map on ctxt and info 0.
void kvl_cdall(const kvl_ctxt_type& ctxt, kvl_desc_type& desc, int32_t& info, const kvl_cdall_args& args = {});
// Build state (3100); an assembled descriptor is reinitialised first. 1122 without a map.
void kvl_cd_set_bld(kvl_desc_type& desc, int32_t& info);
// Overlap-build state (3399) when the map class can add rows; otherwise 1122, state 3100.
void kvl_cd_set_ovl_bld(kvl_desc_type& desc, int32_t& info);

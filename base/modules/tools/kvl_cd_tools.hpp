// Descriptor tools: whether global indices are local (owned or halo) or owned on this
// process. The queries convert with action 'I'.
#pragma once

#include <cstdint>
#include <span>

#include "korvel/base/modules/desc/kvl_desc.hpp"

// res(i) tells whether idx(i) has a local number here (owned or halo), for the first
// min(size(res), size(idx)) entries; the rest of res is false. info is the conversion's
// (5014 when the work list cannot be had).
void kvl_local_index_v(std::span<bool> res, std::span<const int64_t> idx, const kvl_desc_type& desc, int32_t& info);
bool kvl_local_index(int64_t idx, const kvl_desc_type& desc, int32_t& info);
// The same for owned indices only.
void kvl_owned_index_v(std::span<bool> res, std::span<const int64_t> idx, const kvl_desc_type& desc, int32_t& info);
bool kvl_owned_index(int64_t idx, const kvl_desc_type& desc, int32_t& info);
// True only when the conversion succeeds with a local index above 0.
bool kvl_is_local(int64_t idx, const kvl_desc_type& desc);
bool kvl_is_owned(int64_t idx, const kvl_desc_type& desc);

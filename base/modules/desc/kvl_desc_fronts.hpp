// Global/local index conversion through a descriptor, with a choice of what to do when a
// conversion fails. The conversions, their -1 results and their codes are the map's.
//
// Action letter iact (case-insensitive, default 'I'):
//   'I', 'E'  ignore failures;
//   'W'       write "Error <info:5> in subroutine glob_to_loc" (or loc_to_glob) to the error unit;
//   'A'       push 4010 naming the map operation, with the map's info and the first failing
//             position (1-based), and leave through the error handler; info is 4010.
//   other     as 'I', except that local to global then keeps the map's non-zero info.
// Global to local fails when an entry comes back negative or info is not 0 (info keeps the
// map's value under every letter but 'A'); local to global fails on a non-zero info only,
// and 'W', 'I' and 'E' then set info to 0. An error pending on entry leaves everything
// untouched. The two-argument forms convert the whole of x into y: a y shorter than x gives
// the map's -3.
#pragma once

#include <cstdint>
#include <span>

#include "korvel/base/modules/desc/kvl_desc.hpp"

void kvl_glob_to_loc2v(std::span<const int64_t> x, std::span<int32_t> y, const kvl_desc_type& desc_a, int32_t& info,
                       char iact = 'I', bool owned = false);
void kvl_glob_to_loc1v(std::span<int64_t> x, const kvl_desc_type& desc_a, int32_t& info, char iact = 'I',
                       bool owned = false);
void kvl_glob_to_loc2s(int64_t x, int32_t& y, const kvl_desc_type& desc_a, int32_t& info, char iact = 'I',
                       bool owned = false);
void kvl_glob_to_loc1s(int64_t& x, const kvl_desc_type& desc_a, int32_t& info, char iact = 'I', bool owned = false);

void kvl_loc_to_glob2v(std::span<const int32_t> x, std::span<int64_t> y, const kvl_desc_type& desc_a, int32_t& info,
                       char iact = 'I');
void kvl_loc_to_glob1v(std::span<int64_t> x, const kvl_desc_type& desc_a, int32_t& info, char iact = 'I');
void kvl_loc_to_glob2s(int32_t x, int64_t& y, const kvl_desc_type& desc_a, int32_t& info, char iact = 'I');
void kvl_loc_to_glob1s(int64_t& x, const kvl_desc_type& desc_a, int32_t& info, char iact = 'I');

// Argument checks of distributed operands: does a block given by its size, first global index
// and storage size fit the descriptor? Local; they push one record and take the serial error
// exit on failure. Optional results are pointers, written only on success.
#pragma once

#include <cstdint>

#include "korvel/base/modules/desc/kvl_desc.hpp"

// A block of a distributed vector (or of columns of a local array); iix = ix, jjx = jx.
void kvl_chkvect(int64_t m, int64_t n, int32_t lldx, int64_t ix, int64_t jx, const kvl_desc_type& desc_dec,
                 int32_t& info, int32_t* iix = nullptr, int32_t* jjx = nullptr, bool check_halo = false);
// A global (undistributed) array with leading dimension lldx.
void kvl_chkglobvect(int64_t m, int64_t n, int32_t lldx, int64_t ix, int64_t jx, const kvl_desc_type& desc_dec,
                     int32_t& info);
// A block of a distributed matrix; iia and jja are written only when both are given.
void kvl_chkmat(int64_t m, int64_t n, int64_t ia, int64_t ja, const kvl_desc_type& desc_dec, int32_t& info,
                int32_t* iia = nullptr, int32_t* jja = nullptr);

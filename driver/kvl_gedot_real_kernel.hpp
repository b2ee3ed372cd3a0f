// One test of the dot-product program, run by every process of ctxt together: process 0 reads
// the x and y files in single and double precision, the vectors are scattered over a block
// distribution of n / np rows per process, and the dot product is taken in both precisions,
// as the global sum (global true) or as this process's part summed over the processes.
// A failing step writes its message on kvl_out_unit and skips to the release; the results
// are written only once the products are taken.
#pragma once

#include <cstdint>

#include "korvel/base/modules/infra/kvl_text.hpp"
#include "korvel/base/modules/kvl_const.hpp"

void kvl_gedot_real_kernel(const kvl::FixedText<64>& x_file, const kvl::FixedText<64>& y_file, int32_t n,
                           const kvl_ctxt_type& ctxt, bool global, float& s_res, double& d_res);

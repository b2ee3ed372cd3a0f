// The context of the multi-process map tests: created once for the program (MPI is already
// running) and ended without closing the environment, which the test main finalises.
#pragma once

#include <cstdint>

#include "korvel/base/modules/kvl_const.hpp"

const kvl_ctxt_type& maps_ctxt();
int32_t maps_rank();
int32_t maps_np();

// The context shared by the collective tests: created once for the program by
// kvl_init_mpik (MPI is already running) and ended without closing the environment, since
// the test main still reduces the results and finalises MPI itself.
#pragma once

#include <cstdint>

#include "korvel/base/modules/kvl_const.hpp"

const kvl_ctxt_type& coll_ctxt();
int32_t coll_rank();
int32_t coll_np();

// The context that the main of the multi-process test program builds with kvl_init_mpik.
#pragma once

#include <string>

#include "korvel/base/modules/kvl_const.hpp"

const kvl_ctxt_type& penv_world();
int penv_rank();
int penv_size();

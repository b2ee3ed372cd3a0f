// KORVEL: the whole public interface.
#pragma once

#include "base/modules/auxil/kvl_string.hpp"
#include "base/modules/kvl_const.hpp"
#include "base/modules/kvl_error.hpp"
#include "base/modules/kvl_realloc.hpp"
#include "base/modules/penv/kvl_msg_queue.hpp"
#include "base/modules/penv/kvl_p2p.hpp"
#include "base/modules/penv/kvl_penv_mod.hpp"
#include "base/serial/kvl_axpby.hpp"
#include "base/serial/kvl_exscan.hpp"
#include "base/serial/kvl_gelp.hpp"
#include "base/serial/kvl_gth.hpp"
#include "base/serial/kvl_sct.hpp"
#include "base/serial/kvl_upd.hpp"
#include "base/serial/sort/kvl_isort.hpp"
#include "base/serial/sort/kvl_qsort.hpp"
#include "base/serial/sort/kvl_search.hpp"

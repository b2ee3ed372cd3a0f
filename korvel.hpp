// KORVEL: the whole public interface.
#pragma once

#include "base/modules/kvl_const.hpp"
#include "base/modules/kvl_error.hpp"
#include "base/modules/penv/kvl_msg_queue.hpp"
#include "base/modules/penv/kvl_p2p.hpp"
#include "base/modules/penv/kvl_penv_mod.hpp"

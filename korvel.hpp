// KORVEL: the whole public interface.
#pragma once

#include "base/modules/kvl_const.hpp"
#include "base/modules/kvl_error.hpp"
#include "base/modules/kvl_timers.hpp"
#include "base/modules/penv/kvl_bcast.hpp"
#include "base/modules/penv/kvl_reduce.hpp"
#include "base/modules/penv/kvl_scan.hpp"

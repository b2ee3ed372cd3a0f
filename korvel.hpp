// KORVEL: the whole public interface.
#pragma once

#include "base/modules/auxil/kvl_string.hpp"
#include "base/modules/kvl_const.hpp"
#include "base/modules/kvl_error.hpp"
#include "base/modules/kvl_realloc.hpp"

// KORVEL: the whole public interface.
#pragma once

#include "base/modules/kvl_const.hpp"
#include "base/modules/kvl_error.hpp"
#include "base/serial/kvl_axpby.hpp"

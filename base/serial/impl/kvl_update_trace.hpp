// The debug lines of the update-state insertion (csput_a), shared by every format: at debug level
// kvl_debug_serial_ or more, one free-form line on the debug unit, the routine's name and its
// text forming one item.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/kvl_error.hpp"

namespace kvl::update_trace {

inline bool on() { return kvl_get_debug_level() >= kvl_debug_serial_; }

// Whether dupl is a policy the update knows (add, overwrite, error); if not, the line
// "<search>: Duplicate handling: " and the policy.
inline bool policy_known(std::string_view search, int32_t dupl) {
  if (dupl == kvl_dupl_add_ || dupl == kvl_dupl_ovwrt_ || dupl == kvl_dupl_err_) return true;
  if (on())
    io::write_line(kvl_get_debug_unit(),
                   (fmt::FreeLine() << std::string(search) + ": Duplicate handling: " << dupl).str());
  return false;
}

// The line "<name>: Discarded entries not  belonging to us." (two blanks).
inline void discarded(std::string_view name) {
  if (on())
    io::write_line(kvl_get_debug_unit(),
                   (fmt::FreeLine() << std::string(name) + ": Discarded entries not  belonging to us.").str());
}

}  // namespace kvl::update_trace

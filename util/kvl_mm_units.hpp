// The unit of a Matrix Market routine and its message lines; internal to util/.
//
// A file name "-" (trailing blanks not counted) is the standard unit: 5 for a reader, 6 for a
// writer, not opened here. Another name is opened on the unit given, or on 99. Without a name
// the unit given (or the standard one) is used as the caller connected it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/util/kvl_mmio.hpp"

namespace kvl::mm::units {

inline constexpr int32_t default_file_unit = 99;

struct Unit {
  int32_t number = 0;
  int32_t standard = 0;
  bool open_here = false;
  std::string_view name{};  // the file to open when open_here
  // Closed after an outcome that closes the caller's unit unless it is the standard unit; one
  // opened here after every return.
  bool closes(bool closing_outcome) const { return open_here || (closing_outcome && number != standard); }
};

inline std::string_view trim_right(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

inline Unit choose(const unit_args& u, bool reader) {
  Unit unit;
  unit.standard = reader ? io::stdin_unit : io::stdout_unit;
  if (!u.filename) {
    unit.number = u.iunit.value_or(unit.standard);
  } else if (const std::string_view name = trim_right(*u.filename); name == "-") {
    unit.number = unit.standard;
  } else {
    unit.number = u.iunit.value_or(default_file_unit);
    unit.open_here = true;
    unit.name = name;
  }
  return unit;
}

// One free-form line on kvl_err_unit, flushed.
inline void say(const fmt::FreeLine& line) {
  io::write_line(kvl_err_unit, line.str());
  io::flush(kvl_err_unit);
}

}  // namespace kvl::mm::units

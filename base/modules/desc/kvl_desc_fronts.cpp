// Conversion fronts: the map's conversion inside the error policy of an action letter.
#include "korvel/base/modules/desc/kvl_desc_fronts.hpp"

#include <algorithm>
#include <string>

#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"

namespace {

enum class action { ignore, warn, report, other };

action action_of(char iact) {
  switch (iact) {
    case 'I':
    case 'i':
    case 'E':
    case 'e':
      return action::ignore;
    case 'W':
    case 'w':
      return action::warn;
    case 'A':
    case 'a':
      return action::report;
    default:
      return action::other;
  }
}

void warn_line(int32_t info, std::string_view routine) {
  const std::string line = "Error " + kvl::fmt::edit_I(info, 5) + " in subroutine " + std::string(routine);
  kvl::io::write_line(kvl_err_unit, line);
  kvl::io::flush(kvl_err_unit);
}

// The first negative entry among the n converted (1-based), else n+1 when the output was
// shorter than the input, else 0.
template <class T>
int64_t first_failing(std::span<const T> out, std::size_t n, std::size_t nin) {
  // The sign bits first, in one vectorisable pass; the position only when one is set.
  T any = 0;
  for (std::size_t i = 0; i < n; ++i) any |= out[i];
  if (any < 0) {
    const auto it = std::find_if(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n), [](T v) { return v < 0; });
    return (it - out.begin()) + 1;
  }
  return n < nin ? static_cast<int64_t>(n) + 1 : 0;
}

// One conversion: `convert` runs the map operation `op`; `scan` gives its first failing
// position, asked only where the letter needs it (so I and E make no pass of their own).
template <class Convert, class Scan>
struct conversion {
  std::string_view op;
  Convert convert;
  Scan scan;
};
template <class Convert, class Scan>
conversion(std::string_view, Convert, Scan) -> conversion<Convert, Scan>;

// Global to local under the record "glob_to_loc" and the parallel handler.
template <class C>
void glob_to_loc(const kvl_desc_type& d, int32_t& info, char iact, C&& c) {
  if (kvl_get_errstatus() != 0) return;
  const kvl_ctxt_type ctxt = d.get_context();
  kvl_err_scope es("glob_to_loc", ctxt);
  info = 0;
  if (!kvl_is_ok_desc(d)) {
    info = es.fail(kvl_err_invalid_cd_state_);
    return;
  }
  c.convert(*d.indxmap);
  const action a = action_of(iact);
  if (a != action::report && a != action::warn) return;
  const int64_t first_bad = c.scan();
  if (first_bad == 0 && info == 0) return;
  if (a == action::report) {
    info = es.fail(kvl_err_from_subroutine_, {.a_err = c.op, .l_err = {info, first_bad}});
  } else {
    warn_line(info, "glob_to_loc");
  }
}

// Local to global under the record `name` and the serial handler.
template <class C>
void loc_to_glob(const kvl_desc_type& d, int32_t& info, char iact, std::string_view name, C&& c) {
  if (kvl_get_errstatus() != 0) return;
  kvl_err_scope es(name);
  info = 0;
  if (!kvl_is_valid_desc(d)) {
    info = es.fail(kvl_err_invalid_cd_state_);
    return;
  }
  c.convert(*d.indxmap);
  if (info == 0) return;
  switch (action_of(iact)) {
    case action::report:
      info = es.fail(kvl_err_from_subroutine_, {.a_err = c.op, .l_err = {info, c.scan()}});
      break;
    case action::warn:
      warn_line(info, "loc_to_glob");
      info = 0;
      break;
    case action::ignore:
      info = 0;
      break;
    case action::other:
      break;
  }
}

}  // namespace

void kvl_glob_to_loc2v(std::span<const int64_t> x, std::span<int32_t> y, const kvl_desc_type& desc_a, int32_t& info,
                       char iact, bool owned) {
  glob_to_loc(desc_a, info, iact,
              conversion{"lg2lv2", [&](kvl_indx_map& m) { m.lg2lv2(x, y, info, {}, owned); },
                         [&] { return first_failing<int32_t>(y, std::min(x.size(), y.size()), x.size()); }});
}

void kvl_glob_to_loc1v(std::span<int64_t> x, const kvl_desc_type& desc_a, int32_t& info, char iact, bool owned) {
  glob_to_loc(desc_a, info, iact,
              conversion{"lg2lv1", [&](kvl_indx_map& m) { m.lg2lv1(x, info, {}, owned); },
                         [&] { return first_failing<int64_t>(x, x.size(), x.size()); }});
}

void kvl_glob_to_loc2s(int64_t x, int32_t& y, const kvl_desc_type& desc_a, int32_t& info, char iact, bool owned) {
  kvl_glob_to_loc2v(std::span<const int64_t>(&x, 1), std::span<int32_t>(&y, 1), desc_a, info, iact, owned);
}

void kvl_glob_to_loc1s(int64_t& x, const kvl_desc_type& desc_a, int32_t& info, char iact, bool owned) {
  kvl_glob_to_loc1v(std::span<int64_t>(&x, 1), desc_a, info, iact, owned);
}

void kvl_loc_to_glob2v(std::span<const int32_t> x, std::span<int64_t> y, const kvl_desc_type& desc_a, int32_t& info,
                       char iact) {
  loc_to_glob(desc_a, info, iact, "kvl_loc_to_glob2",
              conversion{"ll2gv2", [&](kvl_indx_map& m) { m.ll2gv2(x, y, info); },
                         [&] { return first_failing<int64_t>(y, std::min(x.size(), y.size()), x.size()); }});
}

void kvl_loc_to_glob1v(std::span<int64_t> x, const kvl_desc_type& desc_a, int32_t& info, char iact) {
  loc_to_glob(desc_a, info, iact, "kvl_loc_to_glob",
              conversion{"ll2gv1", [&](kvl_indx_map& m) { m.ll2gv1(x, info); },
                         [&] { return first_failing<int64_t>(x, x.size(), x.size()); }});
}

void kvl_loc_to_glob2s(int32_t x, int64_t& y, const kvl_desc_type& desc_a, int32_t& info, char iact) {
  kvl_loc_to_glob2v(std::span<const int32_t>(&x, 1), std::span<int64_t>(&y, 1), desc_a, info, iact);
}

void kvl_loc_to_glob1s(int64_t& x, const kvl_desc_type& desc_a, int32_t& info, char iact) {
  kvl_loc_to_glob1v(std::span<int64_t>(&x, 1), desc_a, info, iact);
}

// The progress bar on standard output and the time-stamped log line of a test.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>

#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/driver/kvl_test_utils.hpp"

namespace {

constexpr int32_t bar_cells = 40;
// A drawn line takes 115 columns: "Progress: ", the bar padded to this width, a space, three
// digits and the percent sign. The 120 blanks written after the last test must cover all of it, so
// a wider buffer needs more blanks there.
constexpr std::size_t bar_buffer = 100;
constexpr std::size_t tag_column = 110;

// Truncation toward zero of a single-precision value; NaN counts as 0 and values beyond the
// 4-byte range are clipped to it.
int32_t truncate_to_int(float v) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it, so it is
  // caught first. As a float the upper limit rounds to 2147483648, so what passes it fits in 4
  // bytes.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

void write_log_line(const kvl_test_info& info, std::string_view tag) {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  std::string line("[");
  // tm_year counts from 1900 and tm_mon from 0, hence the two offsets.
  kvl::fmt::append_I(line, t.tm_year + 1900, 4, 4);
  line.push_back('-');
  kvl::fmt::append_I(line, t.tm_mon + 1, 2, 2);
  line.push_back('-');
  kvl::fmt::append_I(line, t.tm_mday, 2, 2);
  line.push_back(' ');
  kvl::fmt::append_I(line, t.tm_hour, 2, 2);
  line.push_back(':');
  kvl::fmt::append_I(line, t.tm_min, 2, 2);
  line.push_back(':');
  kvl::fmt::append_I(line, t.tm_sec, 2, 2);
  line.append("] Generation ").append(info.kernel_name.trimmed()).append(" single precision ");
  kvl::fmt::append_I(line, info.current_test, 0);
  line.push_back('/');
  kvl::fmt::append_I(line, info.total_tests, 0);
  // The tag starts at column 110 (the text before it is at most 106 characters).
  line.resize(std::max(line.size(), tag_column - 1), ' ');
  line.append(tag);
  kvl::io::write_line(info.log_unit, line);
  kvl::io::flush(info.log_unit);
}

}  // namespace

void kvl_test_progress_bar(const kvl_test_info& info) {
  constexpr int32_t out = kvl::io::stdout_unit;
  const float fraction = static_cast<float>(info.current_test) / static_cast<float>(info.total_tests);
  const int32_t percent = truncate_to_int(100.0f * fraction);
  // Computed from the truncated percentage: test 5 of 32 gives 15 percent and 15 * 40 / 100 = 6
  // cells. The clamp keeps bar_cells - filled from going negative, which would turn into a huge
  // length in the append below.
  const int32_t filled =
      std::clamp(truncate_to_int((static_cast<float>(percent) * static_cast<float>(bar_cells)) / 100.0f), 0, bar_cells);

  std::string bar("[");
  bar.append(static_cast<std::size_t>(filled), '#').append(static_cast<std::size_t>(bar_cells - filled), '-');
  bar.push_back(']');
  bar.resize(bar_buffer, ' ');
  std::string seg("\rProgress: ");
  seg.append(bar).push_back(' ');
  kvl::fmt::append_I(seg, percent, 3);
  seg.push_back('%');
  kvl::io::write(out, seg);
  kvl::io::flush(out);

  // This relies on current_test still being the number of the test under check, so the caller
  // raises it only afterwards.
  if (info.current_test == info.total_tests) {
    kvl::io::write(out, "\r" + std::string(120, ' ') + "\n");
    kvl::io::flush(out);
  }
}

void kvl_test_log_passed(const kvl_test_info& info) { write_log_line(info, "[OK]"); }
void kvl_test_log_failed(const kvl_test_info& info) { write_log_line(info, "[FAIL]"); }

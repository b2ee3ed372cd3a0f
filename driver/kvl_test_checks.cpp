// The pass rules of the test program: the single/double comparison after normalisation and
// the exact global/local comparison.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/driver/kvl_test_utils.hpp"

namespace {

template <class T>
void shift_decimal(T& x) {
  const T a = std::abs(x);
  if (!std::isfinite(a)) {
    x = a;
    return;
  }
  if (a < static_cast<T>(2147483648.0)) {
    char digits[16];
    const int32_t ipart = static_cast<int32_t>(a);
    const auto len = std::to_chars(digits, digits + sizeof digits, ipart).ptr - digits;
    float p = 1.0f;
    for (std::ptrdiff_t k = 0; k < len; ++k) p *= 10.0f;
    x = a / static_cast<T>(p);
    return;
  }
  // Beyond the 4-byte integer range: the digits of the integer part, scaled in double.
  const double ipart = std::trunc(static_cast<double>(a));
  int len = static_cast<int>(std::floor(std::log10(ipart))) + 1;
  while (std::pow(10.0, len) <= ipart) ++len;
  while (std::pow(10.0, len - 1) > ipart) --len;
  x = static_cast<T>(static_cast<double>(a) / std::pow(10.0, len));
}

void value_line(int32_t unit, std::string_view label, double v) {
  std::string s(label);
  kvl::fmt::append_F(s, v, 20, 10);
  kvl::io::write_line(unit, s);
  kvl::io::flush(unit);
}

// A threshold type that no rule knows ends the run from process 0 alone.
[[noreturn]] void invalid_threshold(kvl_test_info& info) {
  std::string msg("Error: Invalid threshold type: ");
  kvl::fmt::append_I(msg, info.threshold_type, 0);
  kvl::io::write_line(info.log_unit, msg);
  kvl::io::flush(info.log_unit);
  kvl::io::write_line(kvl::io::stdout_unit, "");
  kvl::io::flush(kvl::io::stdout_unit);
  int32_t iam = -1, np = -1;
  kvl_info_mpik(info.ctxt, iam, np);
  if (np > 1) {
    // The other processes wait in the run's next collective: the whole job ends.
    kvl::testrun::write_summary(info);
    kvl_abort_mpik(info.ctxt);
  }
  kvl_test_exit(info);
  std::exit(1);
}

}  // namespace

void shift_decimal_single(float& x) { shift_decimal(x); }
void shift_decimal_double(double& x) { shift_decimal(x); }

bool kvl_test_validate(float& s, double& d, kvl_test_info& info, int32_t n, double& delta) {
  shift_decimal_single(s);
  shift_decimal_double(d);
  delta = std::abs(d - static_cast<double>(s));
  switch (info.threshold_type) {
    case kvl_test_threshold_value_:
      return info.threshold > delta;
    case kvl_test_threshold_gamma_: {
      const double gamma = kvl::testrun::gamma_bound(n);
      info.threshold = gamma;
      double rel = delta / static_cast<double>(s);
      // Two zero results agree; a zero beside a value that is not a number does not.
      if (s == 0.0f && delta == 0.0) rel = 0.0;
      return gamma > rel;
    }
    default:
      invalid_threshold(info);
  }
}

void kvl_test_single_double_check(float& s, double& d, kvl_test_info& info, int32_t n) {
  kvl_test_progress_bar(info);
  double delta = 0.0;
  if (kvl_test_validate(s, d, info, n, delta)) {
    kvl_test_log_passed(info);
    ++info.passed_tests;
    return;
  }
  kvl_test_log_failed(info);
  value_line(kvl_out_unit, "Single precision result:  ", s);
  value_line(kvl_out_unit, "Double precision result:  ", d);
  value_line(kvl_out_unit, "Computed delta:           ", delta);
  value_line(kvl_out_unit, "Threshold used:           ", info.threshold);
  ++info.failed_tests;
}

void kvl_test_check_global_local(float global_s, float local_s, kvl_test_info& info) {
  kvl_test_progress_bar(info);
  if (global_s == local_s) {
    kvl_test_log_passed(info);
    ++info.passed_tests;
    return;
  }
  kvl_test_log_failed(info);
  value_line(info.log_unit, "Global single precision result: ", global_s);
  value_line(info.log_unit, "Local single precision result:  ", local_s);
  ++info.failed_tests;
}

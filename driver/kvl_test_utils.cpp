// Start-up and shut-down of a test run: log file, banner and summary.
#include "korvel/driver/kvl_test_utils.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/base/modules/penv/kvl_reduce.hpp"

namespace {

std::string with_int(std::string_view label, int64_t v) {
  std::string s(label);
  kvl::fmt::append_I(s, v, 0);
  return s;
}

// Ends a run that failed at start-up: the shut-down, then exit status 1.
[[noreturn]] void end_failed_run(kvl_test_info& info) {
  kvl_test_exit(info);
  std::exit(1);
}

}  // namespace

namespace kvl::testrun {

// For n = 100000, nu is 0.00596 and the bound about 0.0059957. It is meaningful only while n *
// unit_roundoff stays below 1, that is for n under about 16.7 million; above that the denominator,
// and with it the bound, turns negative.
double gamma_bound(int32_t n) {
  const double nu = static_cast<double>(n) * unit_roundoff;
  return nu / (1.0 - nu);
}

bool write_banner(int32_t unit, const kvl_test_info& info, int32_t np) {
  const auto line = [unit](std::string_view s) { kvl::io::write_line(unit, s); };
  line(std::string("Welcome to KORVEL version: ").append(kvl_version_string_));
  line("This is the kvl_gedot_test sample program");
  line(with_int("Number of processes used in this computation: ", np));
  line("");
  if (info.kernel_name == "default") {
    line("Warning: Kernel name is not set. Using default kernel name 'default'.");
  } else {
    line(std::string("Kernel name set to: ").append(info.kernel_name.trimmed()));
  }
  if (info.matrix_distribution == -1) {
    line("Matrix distribution set to default (block row distribution).");
  } else {
    line(with_int("Matrix distribution set to: ", info.matrix_distribution));
  }
  std::string t;
  switch (info.threshold_type) {
    case kvl_test_threshold_default_:
      t = "Threshold type is set to default.  using single precision IEEE unit roundoff as threshould ";
      kvl::fmt::append_F(t, unit_roundoff, 20, 10);
      break;
    case kvl_test_threshold_value_:
      t = "Threshold type is set to VALUE, so absolute error will be checked  using threshold: ";
      kvl::fmt::append_F(t, info.threshold, 20, 10);
      break;
    case kvl_test_threshold_gamma_:
      // No number is printed here because the bound depends on the vector length, which the banner
      // does not know; kvl_test_validate computes it at each check and stores it in the record.
      t = "Threshold type is set to GAMMA, so relative error will be checked";
      break;
    default:
      line(with_int("Error: Invalid threshold type: ", info.threshold_type));
      return false;
  }
  line(t);
  line("");
  return true;
}

void write_summary(kvl_test_info& info) {
  constexpr int32_t out = kvl::io::stdout_unit;
  kvl::io::write_line(out, "[INFO]    Tests completed successfully!");
  kvl::io::write_line(out, with_int("          Passed: ", info.passed_tests));
  kvl::io::write_line(out, with_int("          Failed: ", info.failed_tests));
  kvl::io::write_line(out, with_int("          Total:  ", info.total_tests));
  kvl::io::write_line(out, std::string("[INFO]    Check ")
                               .append(info.kernel_name.trimmed())
                               .append("_test.log for a full description"));
  kvl::io::flush(out);
  kvl::fmt::FreeLine blank;
  blank << "";
  kvl::io::write_line(info.log_unit, blank.str());
  if (info.log_unit == kvl::io::stderr_unit) {
    kvl::io::flush(info.log_unit);
  } else if (const int32_t status = kvl::io::close_unit(info.log_unit); status != 0) {
    std::string msg("[ERROR]    Error closing log file for kernel ");
    msg.append(info.kernel_name.full()).append(" I/O Status Code ");
    kvl::fmt::append_I(msg, status, 0);
    kvl::io::write_line(out, msg);
    kvl::io::write_line(out, "");
  }
  kvl::io::flush(out);
}

}  // namespace kvl::testrun

void kvl_test_init(kvl_test_info& info) {
  kvl_init_mpik(info.ctxt);
  int32_t np = -1;
  kvl_info_mpik(info.ctxt, info.iam, np);

  constexpr int32_t out = kvl::io::stdout_unit;
  // Tested before a log is opened, so this path closes the environment directly instead of going
  // through kvl_test_exit, which would also write a summary.
  if (info.kernel_name == "unknown") {
    kvl::io::write_line(out, "Error: Kernel name is not set. Please set the kernel name before running the test.");
    kvl::io::flush(out);
    kvl_exit_mpik(info.ctxt);
    std::exit(1);
  }

  const std::string file = std::string(info.kernel_name.trimmed()) + "_test.log";
  const int32_t unit = kvl::io::free_unit();
  // Having no free unit is turned into an error code, so one status covers both ways to fail.
  // Every process opens the same file name: with several of them, replacing the file would discard
  // what another had already written, hence the append.
  const int32_t status =
      unit < 0 ? EMFILE
               : kvl::io::open_unit(unit, file, np == 1 ? kvl::io::OpenStatus::replace : kvl::io::OpenStatus::append,
                                    kvl::io::Access::write);
  // All processes take the failure path together when any of them could not open its log.
  int32_t failed = status != 0 ? 1 : 0;
  // The maximum spreads one failure to all: flags 0, 1, 0 become 1 on each process. Every process
  // must reach this call, so nothing may leave the function between the open and here.
  kvl_mmaxs(info.ctxt, failed);
  if (failed != 0) {
    if (status != 0) {
      kvl::io::write_line(out, std::string("Error opening log file for kernel ").append(info.kernel_name.full()));
      kvl::io::write_line(out, with_int("I/O Status Code:", status));
      kvl::io::write_line(out, "Please check if the file is accessible and writable.");
      kvl::io::flush(out);
    } else {
      // This process did open its log, but another did not. The unit is not in the record yet, so
      // the shut-down would not close it.
      kvl::io::close_unit(unit);
    }
    end_failed_run(info);
  }

  // Stored only once every process has its log; on the failure path above, log_unit keeps the
  // caller's value and the summary does not write to a unit that is closed or was never opened.
  info.log_unit = unit;
  const bool banner_ok = kvl::testrun::write_banner(unit, info, np);
  // Flushed before the result is tested, because only process 0 closes its log in the shut-down
  // and the others would otherwise exit with the error message still buffered.
  kvl::io::flush(unit);
  if (!banner_ok) end_failed_run(info);
}

void kvl_test_exit(kvl_test_info& info) {
  // iam must come from kvl_test_init: a fresh record holds 0, with which every process would write
  // a summary. The summary goes out before the environment is closed.
  if (info.iam == 0) kvl::testrun::write_summary(info);
  kvl_exit_mpik(info.ctxt);
}

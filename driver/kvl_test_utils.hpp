// Utilities of the dot-product test program: the run record, the start-up and shut-down of
// a run (log file, banner, summary), the pass rules with the progress bar and the log lines,
// and the generation of the input vector files.
#pragma once

#include <cstdint>

#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/infra/kvl_text.hpp"
#include "korvel/base/modules/kvl_const.hpp"

// Threshold types of the run record.
inline constexpr int32_t kvl_test_threshold_default_ = -1;
inline constexpr int32_t kvl_test_threshold_value_ = 1;  // absolute error below `threshold`
inline constexpr int32_t kvl_test_threshold_gamma_ = 2;  // relative error below gamma(n)

// The run record. Copies are independent values (each its own copy of the context handle).
struct kvl_test_info {
  int32_t current_test = 1;
  int32_t total_tests = 1;
  int32_t passed_tests = 0;
  int32_t failed_tests = 0;
  int32_t log_unit = kvl::io::stdout_unit;
  kvl::FixedText<32> kernel_name{"default"};
  int32_t threshold_type = kvl_test_threshold_default_;
  double threshold = 0.0;
  kvl_ctxt_type ctxt{};
  int32_t iam = 0;
  int32_t matrix_distribution = -1;  // -1: the default block row distribution
};

// Start-up, on every process: the parallel environment into `ctxt` (with `iam`), the log
// "<kernel_name>_test.log" (replaced with one process, appended to by several) on a unit of
// its own in `log_unit`, and the banner. The failure paths (kernel name "unknown", a log
// that some process cannot open, an invalid threshold type) end every process with exit
// status 1 after the environment is closed.
void kvl_test_init(kvl_test_info& info);
// Shut-down: process 0 writes the summary on standard output, a single blank into the log
// and closes it (the standard units are only flushed); every process ends the environment.
void kvl_test_exit(kvl_test_info& info);

// The pass rules, on process 0. Each draws the progress bar, writes an "[OK]" or "[FAIL]"
// line into the log and counts the check. A failed single/double check adds four value lines
// on kvl_out_unit, a failed global/local check two value lines in the log. `s` and `d` are
// left normalised.
void kvl_test_single_double_check(float& s, double& d, kvl_test_info& info, int32_t n);
void kvl_test_check_global_local(float global_s, float local_s, kvl_test_info& info);
// Normalises `s` and `d` and compares them by the record's threshold type; gives back the
// absolute difference in `delta`. An invalid threshold type ends the run: the message into
// the log, an empty line and the summary, then exit status 1 with one process, and the
// whole job aborted with several.
bool kvl_test_validate(float& s, double& d, kvl_test_info& info, int32_t n, double& delta);

// x = |x| / 10^L, L the number of decimal digits of the integer part of |x| (1 below 1).
// 10^L is formed in single precision; the division is in the precision of x. A value that
// is not finite keeps its magnitude (NaN stays NaN).
void shift_decimal_single(float& x);
void shift_decimal_double(double& x);

// The progress bar of `current_test` out of `total_tests` on standard output, redrawn in
// place; the last test erases it and ends the line.
void kvl_test_progress_bar(const kvl_test_info& info);
// One time-stamped line for the current test into `log_unit`, tag at column 110.
void kvl_test_log_passed(const kvl_test_info& info);
void kvl_test_log_failed(const kvl_test_info& info);

// Writes "vectors/x1.mtx" .. "vectors/x4.mtx" and "vectors/y1.mtx" .. "vectors/y4.mtx" of n
// entries each (positive, negative, centred and null vectors), making the folder when it is
// missing. The random sequence is the same in every run and every build.
void kvl_test_generate_input_vectors(int32_t n);

namespace kvl::testrun {

inline constexpr double unit_roundoff = 5.96e-8;

// The relative bound n*u / (1 - n*u) in double precision.
double gamma_bound(int32_t n);

// The banner lines for a run on `np` processes. Returns false after writing the message of
// an invalid threshold type (the banner then ends there).
bool write_banner(int32_t unit, const kvl_test_info& info, int32_t np);
// Process 0's part of the shut-down: the summary, the blank log line and the close.
void write_summary(kvl_test_info& info);

}  // namespace kvl::testrun

// Pass rules: normalisation, the single/double rule by threshold type with its failure
// lines and the unit each goes to, and the exact global/local comparison.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "korvel/driver/kvl_test_utils.hpp"
#include "tests/driver/driver_test_support.hpp"

namespace {

using kvl_drv_test::lines_of;
using kvl_drv_test::read_file;

// A NaN compares unequal even to itself, so a result that should be one is tested with std::isnan
// or by its printed text, not with EXPECT_EQ.
constexpr float fnan = std::numeric_limits<float>::quiet_NaN();
constexpr double dnan = std::numeric_limits<double>::quiet_NaN();
constexpr double dinf = std::numeric_limits<double>::infinity();

// shift_decimal_single works in place: it drops the sign and divides by 10^L, where L is the
// number of digits before the decimal point and at least 1. So 123.4 has L = 3 and becomes 0.1234,
// 10 has L = 2 and becomes 0.1, and 0.5 still has L = 1 and becomes 0.05. Zero stays zero.
TEST(ShiftDecimal, SinglePrecision) {
  struct Case {
    float x, expected;
  };
  // 10^L is formed in single precision and the division is single precision.
  const Case cases[] = {
      {123.4f, 123.4f / 1000.0f}, {0.5f, 0.5f / 10.0f},    {-7.0f, 0.7f},
      {0.0f, 0.0f},               {-0.0f, 0.0f},           {9.999f, 9.999f / 10.0f},
      {10.0f, 0.1f},              {99.99f, 99.99f / 100.0f}, {1.0e9f, 0.1f},
      {2147483520.0f, 2147483520.0f / 1.0e10f},  // largest float below 2^31: ten digits
      {3.0e9f, 0.3f},             {-1.0e20f, 0.1f},
  };
  for (const Case& c : cases) {
    float x = c.x;
    shift_decimal_single(x);
    // Exact equality is wanted: a power or quotient formed in double precision could differ in the
    // last bit.
    EXPECT_EQ(x, c.expected) << "x = " << c.x;
    // Needed besides the comparison above, because -0.0f == 0.0f would let a kept sign through.
    EXPECT_FALSE(std::signbit(x)) << "x = " << c.x;
  }
  float x = fnan;
  shift_decimal_single(x);
  EXPECT_TRUE(std::isnan(x));
  // An infinity has no digits to count; it must stay infinite and still lose its sign.
  x = -std::numeric_limits<float>::infinity();
  shift_decimal_single(x);
  EXPECT_EQ(x, std::numeric_limits<float>::infinity());
}

TEST(ShiftDecimal, DoublePrecision) {
  struct Case {
    double x, expected;
  };
  // Several expected values are decimal literals rather than quotients, so they can differ from
  // the computed result in the last bits. EXPECT_DOUBLE_EQ below allows for that with its
  // tolerance of 4 ULPs.
  const Case cases[] = {
      {123.4, 123.4 / 1000.0},  {0.5, 0.05},          {-7.0, 0.7},
      {0.0, 0.0},               {25.300001, 0.25300001}, {10.001, 10.001 / 100.0},
      {0.999999999, 0.0999999999}, {2147483647.0, 2147483647.0 / 1.0e10}, {1.0e15, 0.1},
      {-5.0e100, 0.5},
  };
  for (const Case& c : cases) {
    double x = c.x;
    shift_decimal_double(x);
    EXPECT_DOUBLE_EQ(x, c.expected) << "x = " << c.x;
  }
  // A double just below 10^k still has k digits: the power is not rounded up.
  double x = 99.99999999999999;
  // Two digits give a result just below 1. Counting three would give about 0.09999 and miss the
  // lower limit; counting one would give about 9.99 and miss the upper limit.
  shift_decimal_double(x);
  EXPECT_LT(x, 1.0);
  EXPECT_GE(x, 0.1);
  x = dnan;
  shift_decimal_double(x);
  EXPECT_TRUE(std::isnan(x));
  x = -dinf;
  shift_decimal_double(x);
  EXPECT_EQ(x, dinf);
}

// The bound depends on the vector length n alone and is zero for n = 0. The value for 100000 is
// the one the PassRules tests expect in the record and, rounded to ten decimals, in the failure
// lines.
TEST(GammaBound, ValueForTheTestLength) {
  EXPECT_EQ(kvl::testrun::gamma_bound(100000), 0.0059957345780853885);
  EXPECT_EQ(kvl::testrun::gamma_bound(0), 0.0);
}

// A record whose log and output unit are two different files of a scratch folder.
class CheckUnits {
 public:
  // The second free_unit call comes after the log is open, so the log's number is already taken
  // and the two units differ. EXPECT is used because a constructor cannot contain the ASSERT
  // macros, which return from the function.
  explicit CheckUnits(const std::string& name) : dir_(kvl_drv_test::fresh_dir(name)) {
    log_unit_ = kvl::io::free_unit();
    EXPECT_EQ(kvl::io::open_unit(log_unit_, (dir_ / "log").string(), kvl::io::OpenStatus::replace), 0);
    out_unit_ = kvl::io::free_unit();
    EXPECT_EQ(kvl::io::open_unit(out_unit_, (dir_ / "out").string(), kvl::io::OpenStatus::replace), 0);
    // kvl_out_unit is a global that the checks write through. The old value is kept so that the
    // destructor can put it back for the tests that follow.
    saved_out_ = kvl_out_unit;
    kvl_out_unit = out_unit_;
    info.kernel_name = "kvl_gedot";
    info.total_tests = 32;
    info.current_test = 7;
    info.log_unit = log_unit_;
  }
  // The units may have been closed by finish() already, so close_unit can be called more than once
  // for the same number; its result is ignored here.
  ~CheckUnits() {
    kvl_out_unit = saved_out_;
    kvl::io::close_unit(log_unit_);
    kvl::io::close_unit(out_unit_);
  }
  // Closes both units; the lines written to each.
  std::vector<std::string> log_lines() {
    // Closing comes first so that buffered lines reach the file before it is read. Both units are
    // closed whichever file is asked for, so the code under test must have done its last write by
    // then.
    finish();
    return lines_of(read_file(dir_ / "log"));
  }
  std::vector<std::string> out_lines() {
    finish();
    return lines_of(read_file(dir_ / "out"));
  }

  kvl_test_info info;

 private:
  void finish() {
    kvl::io::close_unit(log_unit_);
    kvl::io::close_unit(out_unit_);
  }
  kvl_drv_test::fs::path dir_;
  int32_t log_unit_ = -1, out_unit_ = -1, saved_out_ = 6;
};

// The tag of a log line: what starts at column 110.
std::string tag_of(const std::string& line) { return line.size() >= 110 ? line.substr(109) : ""; }

// One call of the single/double check. For type 2 the threshold given here is only a starting
// value that the check replaces by the bound for n; for type 1 it is the absolute bound itself.
struct SingleDoubleCase {
  const char* what;
  int32_t type;
  double threshold;
  float s;
  double d;
  bool pass;
  std::vector<std::string> out_lines;  // on kvl_out_unit after the [FAIL] line
};

TEST(PassRules, SingleDouble) {
  const std::string thr_gamma = "Threshold used:                   0.0059957346";
  // Both values are normalised before they are compared. Thus 9.999 and 10.001 become 0.9999 and
  // 0.10001 and fail with a delta near 0.9, while 0.5 and 0.75 become 0.05 and 0.075, whose delta
  // of 0.025 meets the bound 0.5 and misses 0.01. The comparison is strict: a delta of 0 fails
  // against a bound of 0 but passes under type 2, where the bound is positive. A NaN on either
  // side makes the comparison false, hence a failure.
  const SingleDoubleCase cases[] = {
      {"same decade", 2, 0.0, 25.3f, 25.300001, true, {}},
      {"opposite signs, equal magnitude", 2, 0.0, -25.3f, 25.300001, true, {}},
      {"either side of a power of ten",
       2,
       0.0,
       9.999f,
       10.001,
       false,
       {"Single precision result:          0.9998999834", "Double precision result:          0.1000100000",
        "Computed delta:                   0.8998899834", thr_gamma}},
      {"both zero", 2, 0.0, 0.0f, 0.0, true, {}},
      {"zero single, non-zero double",
       2,
       0.0,
       0.0f,
       1.0,
       false,
       {"Single precision result:          0.0000000000", "Double precision result:          0.1000000000",
        "Computed delta:                   0.1000000000", thr_gamma}},
      {"single not a number",
       2,
       0.0,
       fnan,
       0.5,
       false,
       {"Single precision result:                   NaN", "Double precision result:          0.0500000000",
        "Computed delta:                            NaN", thr_gamma}},
      {"zero single, double not a number",
       2,
       0.0,
       0.0f,
       dnan,
       false,
       {"Single precision result:          0.0000000000", "Double precision result:                   NaN",
        "Computed delta:                            NaN", thr_gamma}},
      {"absolute bound met", 1, 0.5, 0.5f, 0.75, true, {}},
      {"absolute bound missed",
       1,
       0.01,
       0.5f,
       0.75,
       false,
       {"Single precision result:          0.0500000007", "Double precision result:          0.0750000000",
        "Computed delta:                   0.0249999993", "Threshold used:                   0.0100000000"}},
      {"absolute bound is strict",
       1,
       0.0,
       0.0f,
       0.0,
       false,
       {"Single precision result:          0.0000000000", "Double precision result:          0.0000000000",
        "Computed delta:                   0.0000000000", "Threshold used:                   0.0000000000"}},
      {"absolute bound, not a number",
       1,
       0.5,
       0.5f,
       dnan,
       false,
       {"Single precision result:          0.0500000007", "Double precision result:                   NaN",
        "Computed delta:                            NaN", "Threshold used:                   0.5000000000"}},
  };
  for (const SingleDoubleCase& c : cases) {
    SCOPED_TRACE(c.what);
    CheckUnits run("single_double");
    kvl_test_info& info = run.info;
    info.threshold_type = c.type;
    info.threshold = c.threshold;
    // Unequal, non-zero starting counts show that the check adds one to the right counter and
    // leaves the other alone, instead of setting them.
    info.passed_tests = 4;
    info.failed_tests = 2;
    float s = c.s;
    double d = c.d;
    const std::string bar = kvl_drv_test::stdout_of([&] { kvl_test_single_double_check(s, d, info, 100000); });
    const std::vector<std::string> log = run.log_lines(), out = run.out_lines();
    // The carriage return and "Progress: " make eleven characters. Only this start is compared;
    // the exact bar has its own tests.
    EXPECT_EQ(bar.substr(0, 11), "\rProgress: ");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(tag_of(log[0]), c.pass ? "[OK]" : "[FAIL]");
    EXPECT_EQ(out, c.out_lines);
    EXPECT_EQ(info.passed_tests, c.pass ? 5 : 4);
    EXPECT_EQ(info.failed_tests, c.pass ? 2 : 3);
    // The check does not advance the test number; that is left to its caller.
    EXPECT_EQ(info.current_test, 7);
    // Under type 2 the bound is stored in the record, so afterwards info.threshold holds what was
    // really applied.
    EXPECT_EQ(info.threshold, c.type == 2 ? 0.0059957345780853885 : c.threshold);
  }
}

TEST(PassRules, ValidateLeavesNormalisedValuesAndDelta) {
  kvl_test_info info;
  info.threshold_type = 2;
  float s = 25.3f;
  double d = 25.300001;
  // No magnitude can be negative, so a delta that was never written would show.
  double delta = -1.0;
  EXPECT_TRUE(kvl_test_validate(s, d, info, 100000, delta));
  EXPECT_EQ(s, 25.3f / 100.0f);
  EXPECT_DOUBLE_EQ(d, 0.25300001);
  // The single value is widened first and the difference taken in double precision, after
  // normalisation.
  EXPECT_EQ(delta, std::abs(d - static_cast<double>(s)));
  // The bound follows n.
  s = 1.5f;
  // The pair normalises to 0.15 and 0.15015, a delta of about 0.00015. That lies under the bound
  // for n = 100000, about 0.006, but not under the one for n = 100.
  d = 1.5 * (1.0 + 1.0e-3);
  EXPECT_FALSE(kvl_test_validate(s, d, info, 100, delta));
  EXPECT_EQ(info.threshold, kvl::testrun::gamma_bound(100));
  // The values must be set again because the call above left them normalised. A second pass would
  // divide 0.15 by 10 once more and shrink the delta.
  s = 1.5f;
  d = 1.5 * (1.0 + 1.0e-3);
  EXPECT_TRUE(kvl_test_validate(s, d, info, 100000, delta));
}

TEST(PassRules, GlobalLocalIsExact) {
  struct Case {
    const char* what;
    float global, local;
    bool pass;
    std::vector<std::string> log_lines;  // in the log after the [FAIL] line
  };
  // The rule is plain floating-point equality: zeros of either sign are equal, one unit in the
  // last place is a failure, and a NaN does not even match itself. The values are printed as they
  // are, 1.0 and not the normalised 0.1.
  const Case cases[] = {
      {"equal", 1.0f, 1.0f, true, {}},
      {"zeros of either sign", 0.0f, -0.0f, true, {}},
      {"last bit",
       1.0f,
       std::nextafter(1.0f, 2.0f),
       false,
       {"Global single precision result:         1.0000000000", "Local single precision result:          1.0000001192"}},
      {"not a number",
       fnan,
       fnan,
       false,
       {"Global single precision result:                  NaN", "Local single precision result:                   NaN"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CheckUnits run("global_local");
    kvl_test_info& info = run.info;
    info.current_test = 8;
    kvl_drv_test::stdout_of([&] { kvl_test_check_global_local(c.global, c.local, info); });
    const std::vector<std::string> log = run.log_lines(), out = run.out_lines();
    // ASSERT, because the next lines use log[0] and begin() + 1, which an empty log does not have.
    ASSERT_EQ(log.size(), 1 + c.log_lines.size());
    EXPECT_EQ(tag_of(log[0]), c.pass ? "[OK]" : "[FAIL]");
    EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end()), c.log_lines);
    // Unlike the single/double check, which sends its details to kvl_out_unit, this one puts them
    // in the log and leaves that unit empty.
    EXPECT_TRUE(out.empty());
    // The record is new for each case and its counters start at zero, so these are the increments
    // of one call.
    EXPECT_EQ(info.passed_tests, c.pass ? 1 : 0);
    EXPECT_EQ(info.failed_tests, c.pass ? 0 : 1);
  }
}

}  // namespace

// Reporting of a run: the progress bar, the time-stamped log lines, the banner variants and
// the summary with the close of the log.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "korvel/driver/kvl_test_utils.hpp"
#include "tests/driver/driver_test_support.hpp"

namespace {

using kvl_drv_test::lines_of;
using kvl_drv_test::read_file;
using kvl_drv_test::stdout_of;

using kvl_drv_test::bar_segment;
// What the bar writes after its segment when the current test equals the total, so that the
// finished bar does not stay on the line.
const std::string& erase = kvl_drv_test::bar_erase;

TEST(ProgressBar, ThirtyTwoTests) {
  kvl_test_info info;
  info.total_tests = 32;
  for (int t = 1; t <= 32; ++t) {
    info.current_test = t;
    const std::string out = stdout_of([&] { kvl_test_progress_bar(info); });
    // The table holds the percentage and the number of filled cells for each test; it is indexed
    // from 0 while tests count from 1.
    std::string want = bar_segment(kvl_drv_test::bar_of_32[t - 1][0], kvl_drv_test::bar_of_32[t - 1][1]);
    if (t == 32) want += erase;
    EXPECT_EQ(out, want) << "test " << t;
    // The segment has a fixed width, so each one covers the one before it: 12 characters up to and
    // including the opening bracket, 40 cells, the closing bracket, 58 blanks and a 5-character
    // percentage make 116. The erase part adds 122.
    EXPECT_EQ(out.size(), t == 32 ? 116u + 122u : 116u);
  }
}

TEST(ProgressBar, OtherCounts) {
  struct Case {
    int32_t current, total;
    std::string out;
  };
  // The percentage is truncated first and the cells are derived from it: 1 of 3 gives 33, then 33
  // * 40 / 100 = 13.2, so 13 cells. Only the cells are limited to 0..40; 7 of 4 still prints 175
  // and -2 of 4 prints -50. The erase part needs current == total, so going past the total does
  // not trigger it.
  const Case cases[] = {
      {1, 3, bar_segment(33, 13)},          // 100 * (1/3) in single precision truncates to 33
      {2, 3, bar_segment(66, 26)},          // 66 * 40 / 100 = 26.4
      {3, 3, bar_segment(100, 40) + erase},
      {1, 1, bar_segment(100, 40) + erase},
      {0, 5, bar_segment(0, 0)},
      {7, 4, bar_segment(175, 40)},         // beyond the total: the cells stay within the bar
      {-2, 4, bar_segment(-50, 0)},
  };
  for (const Case& c : cases) {
    kvl_test_info info;
    info.current_test = c.current;
    info.total_tests = c.total;
    EXPECT_EQ(stdout_of([&] { kvl_test_progress_bar(info); }), c.out) << c.current << "/" << c.total;
  }
}

TEST(LogLine, LayoutAndTimeStamp) {
  struct Case {
    bool passed;
    std::string kernel;
    int32_t current, total;
    std::string body, tag;
  };
  const std::string long_name(32, 'k');
  // Trailing blanks of the kernel name are dropped and inner ones kept. The last case is a very
  // long line: 22 characters of time stamp and 83 of body end at column 105, which still leaves
  // four blanks before the tag at column 110.
  const Case cases[] = {
      {true, "kvl_gedot", 7, 32, "Generation kvl_gedot single precision 7/32", "[OK]"},
      {false, "kvl_gedot", 32, 32, "Generation kvl_gedot single precision 32/32", "[FAIL]"},
      {true, "a b  ", 1, 1, "Generation a b single precision 1/1", "[OK]"},
      {false, long_name, -2147483647, 2147483647,
       "Generation " + long_name + " single precision -2147483647/2147483647", "[FAIL]"},
  };
  const auto dir = kvl_drv_test::fresh_dir("log_line");
  // The stamp has a fixed width of 22 characters including the blank after the bracket, which is
  // why the line is cut at 22 below.
  const std::regex stamp(R"(^\[(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})\] $)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const int32_t unit = kvl::io::free_unit();
    ASSERT_EQ(kvl::io::open_unit(unit, (dir / "log").string(), kvl::io::OpenStatus::replace), 0);
    kvl_test_info info;
    info.log_unit = unit;
    info.kernel_name = c.kernel;
    info.current_test = c.current;
    info.total_tests = c.total;
    // The stamp has whole seconds, as std::time does, so taking the clock on both sides of the
    // call gives limits that hold even if the second changes in between.
    const std::time_t before = std::time(nullptr);
    if (c.passed) {
      kvl_test_log_passed(info);
    } else {
      kvl_test_log_failed(info);
    }
    const std::time_t after = std::time(nullptr);
    // Flushed by the writer: readable before the unit is closed.
    const std::vector<std::string> lines = lines_of(read_file(dir / "log"));
    kvl::io::close_unit(unit);
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines[0];
    // The length is exact: 109 columns, then the tag, with no trailing blanks. It also guarantees
    // that the substr calls below stay in range.
    ASSERT_EQ(line.size(), 109 + c.tag.size());
    EXPECT_EQ(line.substr(109), c.tag);
    std::smatch m;
    // Kept in a named string because the matches in m refer to its characters and are read further
    // down.
    const std::string head = line.substr(0, 22);
    ASSERT_TRUE(std::regex_match(head, m, stamp)) << line;
    EXPECT_EQ(line.substr(22, c.body.size()), c.body);
    // The first non-blank after the body must be the tag itself, so nothing but padding stands
    // between them.
    EXPECT_EQ(line.find_first_not_of(' ', 22 + c.body.size()), 109u);
    std::tm t{};
    // std::tm counts years from 1900 and months from 0.
    t.tm_year = std::stoi(m[1]) - 1900;
    t.tm_mon = std::stoi(m[2]) - 1;
    t.tm_mday = std::stoi(m[3]);
    t.tm_hour = std::stoi(m[4]);
    t.tm_min = std::stoi(m[5]);
    t.tm_sec = std::stoi(m[6]);
    // A negative value lets mktime work out whether daylight saving time applies; a fixed 0 could
    // put the result an hour off in summer. The stamp is read as local time.
    t.tm_isdst = -1;
    const std::time_t at = std::mktime(&t);
    EXPECT_LE(before, at);
    EXPECT_LE(at, after);
  }
}

// The banner of a GAMMA run of "kvl_gedot" on np processes, with line 5 to 7 replaced.
std::vector<std::string> banner(int np, const std::string& kernel_line, const std::string& distribution_line,
                                const std::string& threshold_line) {
  // The empty last entry is part of an accepted banner only. With an invalid threshold type the
  // banner stops at its error line, so those cases spell out their lines instead of using this
  // helper.
  return {"Welcome to KORVEL version: 3.9.0",
          "This is the kvl_gedot_test sample program",
          "Number of processes used in this computation: " + std::to_string(np),
          "",
          kernel_line,
          distribution_line,
          threshold_line,
          ""};
}

TEST(Banner, Variants) {
  const std::string kernel = "Kernel name set to: kvl_gedot";
  const std::string block = "Matrix distribution set to default (block row distribution).";
  const std::string gamma = "Threshold type is set to GAMMA, so relative error will be checked";
  struct Case {
    const char* what;
    std::string kernel_name;
    int32_t distribution, type;
    double threshold;
    int32_t np;
    bool ok;
    std::vector<std::string> lines;
  };
  // The value -1 selects the default for the distribution and the threshold type; another
  // distribution number is printed as it is, even a negative one. Thresholds go into a field of 20
  // characters with ten decimals: 0.5 gets eight leading blanks, while 1.0e12 would need 24
  // characters and the field is filled with asterisks. The default threshold is 2^-24, about
  // 5.96e-8, hence 0.0000000596.
  const Case cases[] = {
      {"the test program's settings", "kvl_gedot", -1, 2, 0.0, 1, true, banner(1, kernel, block, gamma)},
      {"four processes", "kvl_gedot", -1, 2, 0.0, 4, true, banner(4, kernel, block, gamma)},
      {"default threshold", "kvl_gedot", -1, -1, 0.0, 1, true,
       banner(1, kernel, block,
              "Threshold type is set to default.  using single precision IEEE unit roundoff as threshould "
              "        0.0000000596")},
      {"VALUE 0.5", "kvl_gedot", -1, 1, 0.5, 1, true,
       banner(1, kernel, block,
              "Threshold type is set to VALUE, so absolute error will be checked  using threshold: "
              "        0.5000000000")},
      {"VALUE too wide for the field", "kvl_gedot", -1, 1, 1.0e12, 1, true,
       banner(1, kernel, block,
              "Threshold type is set to VALUE, so absolute error will be checked  using threshold: " +
                  std::string(20, '*'))},
      {"kernel name default", "default", -1, 2, 0.0, 1, true,
       banner(1, "Warning: Kernel name is not set. Using default kernel name 'default'.", block, gamma)},
      {"kernel name with trailing blanks", "my kernel   ", -1, 2, 0.0, 1, true,
       banner(1, "Kernel name set to: my kernel", block, gamma)},
      {"distribution 3", "kvl_gedot", 3, 2, 0.0, 1, true,
       banner(1, kernel, "Matrix distribution set to: 3", gamma)},
      {"distribution -7", "kvl_gedot", -7, 2, 0.0, 2, true,
       banner(2, kernel, "Matrix distribution set to: -7", gamma)},
      {"invalid threshold type", "kvl_gedot", -1, 7, 0.0, 1, false,
       {"Welcome to KORVEL version: 3.9.0", "This is the kvl_gedot_test sample program",
        "Number of processes used in this computation: 1", "", kernel, block, "Error: Invalid threshold type: 7"}},
      {"threshold type 0", "kvl_gedot", -1, 0, 0.0, 1, false,
       {"Welcome to KORVEL version: 3.9.0", "This is the kvl_gedot_test sample program",
        "Number of processes used in this computation: 1", "", kernel, block, "Error: Invalid threshold type: 0"}},
  };
  const auto dir = kvl_drv_test::fresh_dir("banner");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t unit = kvl::io::free_unit();
    // The same path serves all cases; opening with replace drops the banner of the case before.
    ASSERT_EQ(kvl::io::open_unit(unit, (dir / "log").string(), kvl::io::OpenStatus::replace), 0);
    kvl_test_info info;
    info.kernel_name = c.kernel_name;
    info.matrix_distribution = c.distribution;
    info.threshold_type = c.type;
    info.threshold = c.threshold;
    // The result tells the caller whether the threshold type was accepted. The lines up to the
    // error are written in both cases.
    EXPECT_EQ(kvl::testrun::write_banner(unit, info, c.np), c.ok);
    kvl::io::close_unit(unit);
    EXPECT_EQ(lines_of(read_file(dir / "log")), c.lines);
  }
}

using kvl_drv_test::summary_lines;

TEST(Summary, CountsAndLogClose) {
  const auto dir = kvl_drv_test::fresh_dir("summary");
  const int32_t unit = kvl::io::free_unit();
  ASSERT_EQ(kvl::io::open_unit(unit, (dir / "log").string(), kvl::io::OpenStatus::replace), 0);
  // A line already in the log shows that the summary adds to the file and does not start it
  // afresh.
  kvl::io::write_line(unit, "earlier");
  kvl_test_info info;
  info.kernel_name = "kvl_gedot";
  info.log_unit = unit;
  info.passed_tests = 3;
  info.failed_tests = 29;
  info.total_tests = 32;
  // The outcome is in the counts: the first line is the same whatever they are.
  EXPECT_EQ(lines_of(stdout_of([&] { kvl::testrun::write_summary(info); })), summary_lines("kvl_gedot", 3, 29, 32));
  // write_summary closes the log unit it finds in the record, so the caller must not write to or
  // close it afterwards.
  EXPECT_FALSE(kvl::io::is_open(unit));
  // The summary text goes to standard output; the log only gets a line holding a single blank.
  EXPECT_EQ(read_file(dir / "log"), "earlier\n \n");
}

TEST(Summary, StandardUnitsStayOpen) {
  // log_unit is left at its default here, which is what sends the log's last line to standard
  // output.
  kvl_test_info info;
  info.kernel_name = "k";
  info.total_tests = 32;
  // A run that ended before its log opened: the blank line goes to standard output.
  std::vector<std::string> want = summary_lines("k", 0, 0, 32);
  want.push_back(" ");
  EXPECT_EQ(lines_of(stdout_of([&] { kvl::testrun::write_summary(info); })), want);
  // The summary closes an ordinary log unit but must leave a standard stream open, since the rest
  // of the program still prints there. The C stream behind the unit is checked as well.
  EXPECT_TRUE(kvl::io::is_open(kvl::io::stdout_unit));
  std::fputs("", stdout);
  EXPECT_FALSE(std::ferror(stdout));

  info.log_unit = kvl::io::stderr_unit;
  std::string err;
  // The two captures are nested so that each stream is collected on its own: the summary must be
  // in the outer one and the blank line in the inner one.
  const std::string out = stdout_of([&] {
    ::testing::internal::CaptureStderr();
    kvl::testrun::write_summary(info);
    err = ::testing::internal::GetCapturedStderr();
  });
  EXPECT_EQ(lines_of(out), summary_lines("k", 0, 0, 32));
  EXPECT_EQ(err, " \n");
}

TEST(Summary, CloseFailure) {
  // Writes to /dev/full fail when the close flushes them.
  const int32_t unit = kvl::io::free_unit();
  // The device exists already, hence the status old, and it is opened for writing only. The open
  // succeeds, so the failure can only show up later.
  ASSERT_EQ(kvl::io::open_unit(unit, "/dev/full", kvl::io::OpenStatus::old, kvl::io::Access::write), 0);
  kvl_test_info info;
  info.kernel_name = "kvl_gedot";
  info.log_unit = unit;
  info.total_tests = 32;
  info.passed_tests = 32;
  std::vector<std::string> want = summary_lines("kvl_gedot", 32, 0, 32);
  // The kernel name is padded to 32 characters: "kvl_gedot" has 9, so 23 blanks follow. Code 28 is
  // ENOSPC on Linux, the error that /dev/full gives for a write.
  want.push_back("[ERROR]    Error closing log file for kernel kvl_gedot" + std::string(23, ' ') +
                 " I/O Status Code 28");
  want.push_back("");
  EXPECT_EQ(lines_of(stdout_of([&] { kvl::testrun::write_summary(info); })), want);
  // The unit counts as closed even though closing it reported an error.
  EXPECT_FALSE(kvl::io::is_open(unit));
}

}  // namespace

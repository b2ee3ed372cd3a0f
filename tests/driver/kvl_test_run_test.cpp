// Start-up and shut-down of whole runs under mpiexec: the log on one and several processes,
// and every start-up failure path with its output, its files and its exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/driver/driver_test_support.hpp"

namespace {

namespace fs = kvl_drv_test::fs;
using kvl_drv_test::lines_of;
using kvl_drv_test::read_file;
using kvl_drv_test::text_of;
using kvl_drv_test::write_file;

// Put into the log before a run, this text shows afterwards whether the run replaced the file,
// appended to it or left it alone.
const std::string earlier = "earlier run\n";

kvl_drv_test::JobResult run_case(const fs::path& dir, int np, const std::string& what) {
  // The job runs with dir as its folder, where the tests then look for its log. The last argument
  // picks the behaviour of the test program.
  return kvl_drv_test::run_job(dir, {KVL_MPIEXEC, "-n", std::to_string(np), KVL_RUN_CASES, what});
}

std::vector<std::string> banner_head(int np, const std::string& kernel) {
  // The head stops before the threshold line, so that the failure cases can end it with their own
  // error line and without the empty line of a complete banner.
  return {"Welcome to KORVEL version: 3.9.0",
          "This is the kvl_gedot_test sample program",
          "Number of processes used in this computation: " + std::to_string(np),
          "",
          "Kernel name set to: " + kernel,
          "Matrix distribution set to default (block row distribution)."};
}
std::string banner(int np, const std::string& kernel, const std::string& threshold_line) {
  std::vector<std::string> b = banner_head(np, kernel);
  b.push_back(threshold_line);
  b.push_back("");
  return text_of(b);
}
const std::string gamma_line = "Threshold type is set to GAMMA, so relative error will be checked";

std::vector<std::string> summary(const std::string& kernel, int passed, int failed) {
  // The total is fixed at 32, even for a run that stopped before its first test and reports 0
  // passed and 0 failed.
  return kvl_drv_test::summary_lines(kernel, passed, failed, 32);
}

std::vector<std::string> open_failure(const std::string& kernel, int code) {
  // The name is padded to 32 characters. It must not be longer, as the unsigned subtraction would
  // wrap round to a huge count.
  return {"Error opening log file for kernel " + kernel + std::string(32 - kernel.size(), ' '),
          "I/O Status Code:" + std::to_string(code), "Please check if the file is accessible and writable."};
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Counts matches that do not overlap, since the search goes on behind each match. The part must
// not be empty: the position would then never advance and the loop would not end.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The output of several processes: their lines in any order. mpiexec may also cut one
// process's line where another's lands, so then every expected line of two or more characters
// must still be found whole, and nothing else may be there.
void expect_lines_any_order(const std::string& out, const std::vector<std::string>& want) {
  // The usual case: all lines arrived whole and only their order differs. Sorting keeps
  // duplicates, so a message expected from two processes must be there twice.
  if (sorted(lines_of(out)) == sorted(want)) return;
  std::size_t bytes = 0;
  for (const auto& l : want) {
    bytes += l.size() + 1;
    // A blank or empty line would be found inside other text, so searching for it proves nothing.
    // The byte and newline totals below account for it.
    if (l.size() < 2) continue;
    const auto times = static_cast<std::size_t>(std::count(want.begin(), want.end(), l));
    // At least, not exactly, because a line may also occur as part of a longer one. Surplus output
    // is caught by the total length.
    EXPECT_GE(occurrences(out, l), times) << l << "\n" << out;
  }
  EXPECT_EQ(out.size(), bytes) << out;
  EXPECT_EQ(static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')), want.size()) << out;
}

TEST(TestRun, OneProcessReplacesTheLog) {
  const fs::path dir = kvl_drv_test::fresh_dir("run_np1");
  write_file(dir / "drv_test.log", earlier + earlier);
  const auto r = run_case(dir, 1, "run");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, text_of(summary("drv", 30, 2)));
  EXPECT_EQ(r.err, "");
  // A single process starts the log afresh, so both earlier lines are gone. After the banner comes
  // only the one-blank line that the summary writes on closing.
  EXPECT_EQ(read_file(dir / "drv_test.log"), banner(1, "drv", gamma_line) + " \n");
  EXPECT_FALSE(fs::exists(dir / "vectors"));
}

TEST(TestRun, SeveralProcessesAppendOneBannerEach) {
  for (int np : {2, 3}) {
    const fs::path dir = kvl_drv_test::fresh_dir("run_np" + std::to_string(np));
    write_file(dir / "drv_test.log", earlier);
    const auto r = run_case(dir, np, "run");
    EXPECT_EQ(r.status, 0) << np;
    EXPECT_EQ(r.out, text_of(summary("drv", 30, 2))) << np;
    // With several processes the existing log is kept and each process adds its own complete
    // banner. The summary on standard output and the closing blank line still come once, not once
    // per process.
    std::string want = earlier;
    for (int p = 0; p < np; ++p) want += banner(np, "drv", gamma_line);
    EXPECT_EQ(read_file(dir / "drv_test.log"), want + " \n") << np;
  }
}

TEST(TestRun, StartupFailures) {
  struct Case {
    const char* what;
    int np;
    const char* program_case;
    bool log_exists;  // "drv_test.log" holds an earlier run
    std::vector<std::string> out;   // standard output, in any order between processes
    std::string log;                // "drv_test.log" afterwards; empty: no such file
  };
  std::vector<std::string> no_log_np2;
  for (int p = 0; p < 2; ++p) {
    // With more than one process the log has to exist already, so both fail and both report it.
    // One summary follows, and its blank line goes to standard output because no log is open.
    for (const auto& l : open_failure("drv", 2)) no_log_np2.push_back(l);  // ENOENT
  }
  for (const auto& l : summary("drv", 0, 0)) no_log_np2.push_back(l);
  no_log_np2.push_back(" ");

  // Only one process fails here, and it reports the kernel name "drv_r1". The failure still stops
  // the whole run: the log that the other process could open gets no banner and keeps its earlier
  // text.
  std::vector<std::string> split = open_failure("drv_r1", 2);
  for (const auto& l : summary("drv", 0, 0)) split.push_back(l);
  split.push_back(" ");

  std::vector<std::string> threshold7 = banner_head(1, "drv");
  threshold7.push_back("Error: Invalid threshold type: 7");
  // Each process writes its banner as far as the error, so the log of two processes holds this
  // block twice but the closing blank line once.
  std::vector<std::string> threshold7_np2 = banner_head(2, "drv");
  threshold7_np2.push_back("Error: Invalid threshold type: 7");

  const std::string unknown = "Error: Kernel name is not set. Please set the kernel name before running the test.";
  // An unknown kernel name ends the run before a log is touched and without a summary, whereas an
  // invalid threshold type is found when the log is already open and is reported there.
  const Case cases[] = {
      {"several processes and no log", 2, "run", false, no_log_np2, ""},
      {"processes disagree on the open", 2, "split", true, split, earlier},
      {"kernel name unknown", 1, "unknown", false, {unknown}, ""},
      {"kernel name unknown, two processes", 2, "unknown", true, {unknown, unknown}, earlier},
      {"invalid threshold type", 1, "threshold7", false, summary("drv", 0, 0), text_of(threshold7) + " \n"},
      {"invalid threshold type, two processes", 2, "threshold7", true, summary("drv", 0, 0),
       earlier + text_of(threshold7_np2) + text_of(threshold7_np2) + " \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The program case and the process count together are different for each entry, so no case
    // sees the files of another.
    const fs::path dir = kvl_drv_test::fresh_dir(std::string("fail_") + c.program_case + std::to_string(c.np));
    if (c.log_exists) write_file(dir / "drv_test.log", earlier);
    const auto r = run_case(dir, c.np, c.program_case);
    // A process left waiting for one that has already given up would show here as a timeout.
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    expect_lines_any_order(r.out, c.out);
    EXPECT_EQ(r.err, "");
    // An empty expected log stands for a file that must not exist, so a file that was created and
    // left empty fails as well.
    EXPECT_EQ(fs::exists(dir / "drv_test.log"), !c.log.empty());
    if (!c.log.empty()) {
      EXPECT_EQ(read_file(dir / "drv_test.log"), c.log);
    }
    EXPECT_FALSE(fs::exists(dir / "drv_r1_test.log"));
    EXPECT_FALSE(fs::exists(dir / "unknown_test.log"));
  }
}

TEST(TestRun, UnopenableLogOnOneProcess) {
  const fs::path dir = kvl_drv_test::fresh_dir("log_is_folder");
  // A folder in the log's place cannot be opened for writing whatever the user's permissions, so
  // the test does not depend on who runs it.
  fs::create_directory(dir / "drv_test.log");
  const auto r = run_case(dir, 1, "run");
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> want = open_failure("drv", 21);  // EISDIR
  for (const auto& l : summary("drv", 0, 0)) want.push_back(l);
  want.push_back(" ");
  EXPECT_EQ(r.out, text_of(want));
  EXPECT_TRUE(fs::is_directory(dir / "drv_test.log"));
}

TEST(TestRun, InvalidThresholdMetByACheck) {
  // Type -1 is accepted by the banner, which prints a default threshold, but rejected by the check
  // itself. The run therefore starts normally and ends at its first check.
  const std::string default_line =
      "Threshold type is set to default.  using single precision IEEE unit roundoff as threshould "
      "        0.0000000596";
  // Test 1 of 32 is 3.125 %, cut to 3, and 3 * 40 / 100 = 1.2 gives one filled cell.
  const std::string bar = "\rProgress: [#" + std::string(39, '-') + "]" + std::string(58, ' ') + "   3%";
  // One process: the message in the log, an empty line and the summary, exit status 1.
  {
    const fs::path dir = kvl_drv_test::fresh_dir("check_default_np1");
    const auto r = run_case(dir, 1, "check_default");
    EXPECT_EQ(r.status, 1);
    // The bar has no line end of its own, so the newline here finishes its line before the summary
    // starts.
    EXPECT_EQ(r.out, bar + "\n" + text_of(summary("drv", 0, 0)));
    EXPECT_EQ(read_file(dir / "drv_test.log"),
              banner(1, "drv", default_line) + "Error: Invalid threshold type: -1\n \n");
  }
  // Two processes: the same report, then the whole job is aborted (the other process waits
  // in a barrier).
  {
    const fs::path dir = kvl_drv_test::fresh_dir("check_default_np2");
    write_file(dir / "drv_test.log", earlier);
    const auto r = run_case(dir, 2, "check_default");
    EXPECT_FALSE(r.timed_out);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.status, 3);
    // Searched for rather than compared as a whole, because mpiexec may add its own notice about
    // the aborted job.
    EXPECT_NE(r.out.find(bar + "\n" + text_of(summary("drv", 0, 0))), std::string::npos) << r.out;
    // Both processes have written their banners, but the error and the closing blank line come
    // from one process only.
    EXPECT_EQ(read_file(dir / "drv_test.log"), earlier + banner(2, "drv", default_line) +
                                                   banner(2, "drv", default_line) +
                                                   "Error: Invalid threshold type: -1\n \n");
  }
}

}  // namespace

// Whole runs of the test program under mpiexec: process 0's standard output byte for byte,
// the log of one process and the log several append to, the vector files the same in every
// run and for every process count, and the failure paths that need the whole program.
#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <string>
#include <vector>

#include "tests/driver/driver_test_support.hpp"

namespace {

namespace fs = kvl_drv_test::fs;
using kvl_drv_test::lines_of;
using kvl_drv_test::read_file;
using kvl_drv_test::text_of;

const std::string log_name = "kvl_gedot_test.log";
const std::string start_line = "[INFO]    Starting test excecution ...\n";
const char* const vector_names[] = {"x1", "x2", "x3", "x4", "y1", "y2", "y3", "y4"};

kvl_drv_test::JobResult run_program(const fs::path& dir, int np) {
  return kvl_drv_test::run_job(dir, {KVL_MPIEXEC, "-n", std::to_string(np), KVL_GEDOT_TEST},
                               std::chrono::seconds(150));
}

std::string expected_stdout() {
  std::string s = start_line;
  for (const auto& cells : kvl_drv_test::bar_of_32) s += kvl_drv_test::bar_segment(cells[0], cells[1]);
  s += kvl_drv_test::bar_erase;
  return s + text_of(kvl_drv_test::summary_lines("kvl_gedot", 32, 0, 32));
}

std::string banner(int np) {
  return text_of({"Welcome to KORVEL version: 3.9.0", "This is the kvl_gedot_test sample program",
                  "Number of processes used in this computation: " + std::to_string(np), "",
                  "Kernel name set to: kvl_gedot", "Matrix distribution set to default (block row distribution).",
                  "Threshold type is set to GAMMA, so relative error will be checked", ""});
}

// The 32 test lines: numbered 1/32 to 32/32 in order, the tag "[OK]" from column 110, time
// stamps that never go back.
void expect_test_lines(const std::vector<std::string>& lines) {
  ASSERT_EQ(lines.size(), 32u);
  const std::regex body(R"(^\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)\] Generation kvl_gedot single precision (\d+)/32 *$)");
  std::string previous;
  for (int t = 1; t <= 32; ++t) {
    const std::string& line = lines[t - 1];
    ASSERT_EQ(line.size(), 113u) << line;
    EXPECT_EQ(line.substr(109), "[OK]") << line;
    const std::string head = line.substr(0, 109);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(head, m, body)) << line;
    EXPECT_EQ(m[2], std::to_string(t));
    EXPECT_GE(m[1].str(), previous);
    previous = m[1];
  }
}

std::vector<std::string> vector_files(const fs::path& dir) {
  std::vector<std::string> files;
  for (const char* name : vector_names) files.push_back(read_file(dir / "vectors" / (std::string(name) + ".mtx")));
  return files;
}

// One folder, one process first, then 2, 3 and 4 appending to the log the run before left.
TEST(GedotRun, OneToFourProcesses) {
  const fs::path dir = kvl_drv_test::fresh_dir("gedot_runs");
  std::string earlier_log;
  std::vector<std::string> first_vectors;
  for (int np : {1, 2, 3, 4}) {
    SCOPED_TRACE("np " + std::to_string(np));
    const auto r = run_program(dir, np);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, expected_stdout());

    const std::string log = read_file(dir / log_name);
    ASSERT_EQ(log.compare(0, earlier_log.size(), earlier_log), 0) << "the earlier log is not kept";
    std::vector<std::string> added = lines_of(log.substr(earlier_log.size()));
    const std::size_t banners = 8 * static_cast<std::size_t>(np);
    ASSERT_EQ(added.size(), banners + 33) << log;
    std::string all_banners;
    for (int p = 0; p < np; ++p) all_banners += banner(np);
    EXPECT_EQ(text_of({added.begin(), added.begin() + banners}), all_banners);
    expect_test_lines({added.begin() + banners, added.end() - 1});
    EXPECT_EQ(added.back(), " ");
    earlier_log = log;

    const std::vector<std::string> files = vector_files(dir);
    if (first_vectors.empty()) {
      first_vectors = files;
      for (const auto& f : files) EXPECT_EQ(lines_of(f).size(), 100004u);
    } else {
      for (int f = 0; f < 8; ++f) EXPECT_TRUE(files[f] == first_vectors[f]) << vector_names[f];
    }
  }
}

// A regular file named "vectors": every writer reports its file, the first test finds no
// vectors and the job is aborted, on one process and on two.
TEST(GedotRun, VectorsFolderThatCannotBeMade) {
  for (int np : {1, 2}) {
    SCOPED_TRACE("np " + std::to_string(np));
    const fs::path dir = kvl_drv_test::fresh_dir("gedot_vectors_file_np" + std::to_string(np));
    kvl_drv_test::write_file(dir / "vectors", "a file\n");
    if (np > 1) kvl_drv_test::write_file(dir / log_name, "");
    const auto r = run_program(dir, np);
    EXPECT_FALSE(r.timed_out);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, start_line);
    const std::vector<std::string> err = lines_of(r.err);
    ASSERT_GT(err.size(), 12u) << r.err;
    for (int k = 0; k < 8; ++k) EXPECT_EQ(err[k], " mm_vet_write: could not open file 99 for output");
    for (int k = 8; k < 12; ++k) EXPECT_EQ(err[k], " mm_vet_read: could not open file 99 for input");
    std::string banners;
    for (int p = 0; p < np; ++p) banners += banner(np);
    EXPECT_EQ(read_file(dir / log_name), banners);
    EXPECT_EQ(read_file(dir / "vectors"), "a file\n");
  }
}

// Several processes and no log: the run ends at its start, before any vector file.
TEST(GedotRun, SeveralProcessesWithoutALog) {
  const fs::path dir = kvl_drv_test::fresh_dir("gedot_no_log");
  const auto r = run_program(dir, 2);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1);
  // Both processes write to standard output, so the launcher may interleave their lines.
  for (const std::string& line : kvl_drv_test::summary_lines("kvl_gedot", 0, 0, 32))
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  EXPECT_EQ(r.out.find("Starting test"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir / log_name));
  EXPECT_FALSE(fs::exists(dir / "vectors"));
}

}  // namespace

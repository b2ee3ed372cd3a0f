// The input vector files: layout, the relations between the eight files, the sequence they
// share, repeatability, and folders that exist or cannot be made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/driver/kvl_test_utils.hpp"
#include "korvel/util/kvl_mmio.hpp"
#include "tests/driver/driver_test_support.hpp"

namespace {

namespace fs = kvl_drv_test::fs;
using kvl_drv_test::lines_of;
using kvl_drv_test::read_file;

// Runs f with `dir` as the working folder.
template <class F>
void in_dir(const fs::path& dir, F&& f) {
  // The working folder belongs to the whole process and is put back only after f returns. The
  // generator writes to "vectors" below it, so each test gets its files in its own folder.
  const fs::path back = fs::current_path();
  fs::current_path(dir);
  std::forward<F>(f)();
  fs::current_path(back);
}

// The order matters: f % 4 gives the kind of vector (positive, negative, centred, null), and the
// first four names belong to x, the last four to y.
const char* const names[] = {"x1", "x2", "x3", "x4", "y1", "y2", "y3", "y4"};

std::vector<double> read_values(const fs::path& file) {
  kvl::Array1<double> b;
  // Starts as a non-zero value, so a reader that never sets it is not taken for a success.
  int32_t info = -9;
  mm_dvet_read(b, info, {.filename = file.string()});
  EXPECT_EQ(info, 0) << file;
  return std::vector<double>(b.data(), b.data() + b.size());
}

TEST(InputVectors, LayoutOfTheTestLength) {
  const fs::path dir = kvl_drv_test::fresh_dir("vectors_layout");
  in_dir(dir, [] { kvl_test_generate_input_vectors(100000); });
  const char* const headers[] = {"% Positive vector", "% Negative vector", "% Random vector", "% Null vector"};
  for (int f = 0; f < 8; ++f) {
    SCOPED_TRACE(names[f]);
    const std::vector<std::string> lines = lines_of(read_file(dir / "vectors" / (std::string(names[f]) + ".mtx")));
    // Four lines of header, comments and sizes, then one line per entry: 4 + 100000.
    ASSERT_EQ(lines.size(), 100004u);
    EXPECT_EQ(lines[0], "%%MatrixMarket matrix array real general");
    EXPECT_EQ(lines[1], headers[f % 4]);
    EXPECT_EQ(lines[2], "% ");
    std::istringstream size_line(lines[3]);
    int64_t rows = -1, cols = -1;
    size_line >> rows >> cols;
    EXPECT_EQ(rows, 100000);
    EXPECT_EQ(cols, 1);
    // Nothing but white space may follow the two sizes. The stream is at its end either right
    // after the second number or after skipping trailing blanks.
    EXPECT_TRUE(size_line.eof() || (size_line >> std::ws).eof());
    // The first entry of the sequence is the same in every build.
    if (f == 0) {
      EXPECT_EQ(lines[4], "  7.868209548678019027E-01");
    }
    if (f % 4 == 3) {
      EXPECT_EQ(lines[4], "  0.000000000000000000E+00");
    }
    std::size_t bad = 0;
    // Each entry has 26 characters: two leading ones, a digit, the point, 18 decimals and a
    // 4-character exponent. Bad lines are counted so that a wrong format gives one message instead
    // of up to 100000.
    for (std::size_t i = 4; i < lines.size(); ++i) bad += lines[i].size() != 26;
    EXPECT_EQ(bad, 0u);
  }
}

TEST(InputVectors, RelationsBetweenTheFiles) {
  const fs::path dir = kvl_drv_test::fresh_dir("vectors_relations");
  in_dir(dir, [] { kvl_test_generate_input_vectors(5000); });
  std::vector<std::vector<double>> v;
  for (const char* name : names) v.push_back(read_values(dir / "vectors" / (std::string(name) + ".mtx")));
  // The loop below uses the length of the positive vector to index the other three, so equal sizes
  // must be certain first.
  for (const auto& values : v) ASSERT_EQ(values.size(), 5000u);
  for (int s = 0; s < 2; ++s) {  // x, then y
    const auto &pos = v[4 * s], &neg = v[4 * s + 1], &cen = v[4 * s + 2], &nul = v[4 * s + 3];
    std::size_t faults = 0;
    // The relations can be tested for exact equality because the files carry 19 significant
    // digits, and 17 are enough to restore a double. A positive entry of 0.25 must come with -0.25
    // and -0.25, the second being 0.25 - 0.5. The sign test keeps -0.0 out of the null vector.
    for (std::size_t i = 0; i < pos.size(); ++i) {
      faults += !(pos[i] >= 0.0 && pos[i] < 1.0);
      faults += neg[i] != -pos[i];
      faults += cen[i] != pos[i] - 0.5;
      faults += nul[i] != 0.0 || std::signbit(nul[i]);
    }
    EXPECT_EQ(faults, 0u) << names[4 * s];
  }
  EXPECT_NE(v[0], v[4]);
}

TEST(InputVectors, OneSequenceRepeatedInEveryRun) {
  const fs::path a = kvl_drv_test::fresh_dir("vectors_run_a"), b = kvl_drv_test::fresh_dir("vectors_run_b");
  in_dir(a, [] { kvl_test_generate_input_vectors(3000); });
  in_dir(b, [] { kvl_test_generate_input_vectors(6000); });
  // y takes the numbers after those of x: with n = 3000, x and y are the two halves of the
  // x of n = 6000.
  const std::vector<double> x_short = read_values(a / "vectors" / "x1.mtx");
  const std::vector<double> y_short = read_values(a / "vectors" / "y1.mtx");
  const std::vector<double> x_long = read_values(b / "vectors" / "x1.mtx");
  ASSERT_EQ(x_long.size(), 6000u);
  EXPECT_EQ(x_short, std::vector<double>(x_long.begin(), x_long.begin() + 3000));
  EXPECT_EQ(y_short, std::vector<double>(x_long.begin() + 3000, x_long.end()));

  // A second run over the same folder: the files are rewritten byte for byte and whatever
  // else the folder holds stays.
  std::vector<std::string> first;
  // Taken before the files are tampered with, as the reference for the second run.
  for (const char* name : names) first.push_back(read_file(a / "vectors" / (std::string(name) + ".mtx")));
  kvl_drv_test::write_file(a / "vectors" / "keep.txt", "mine\n");
  // A spoilt file shows that existing files are really rewritten and not skipped.
  kvl_drv_test::write_file(a / "vectors" / "x2.mtx", "spoilt\n");
  in_dir(a, [] { kvl_test_generate_input_vectors(3000); });
  for (int f = 0; f < 8; ++f) {
    EXPECT_EQ(read_file(a / "vectors" / (std::string(names[f]) + ".mtx")), first[f]) << names[f];
  }
  EXPECT_EQ(read_file(a / "vectors" / "keep.txt"), "mine\n");
}

TEST(InputVectors, FolderThatCannotBeMade) {
  const fs::path dir = kvl_drv_test::fresh_dir("vectors_is_file");
  kvl_drv_test::write_file(dir / "vectors", "a file\n");
  std::string err;
  in_dir(dir, [&] {
    ::testing::internal::CaptureStderr();
    // The call returns normally although no file can be opened; each of the eight files gives one
    // message on standard error.
    kvl_test_generate_input_vectors(10);
    err = ::testing::internal::GetCapturedStderr();
  });
  const std::vector<std::string> lines = lines_of(err);
  ASSERT_EQ(lines.size(), 8u) << err;
  for (const auto& l : lines) EXPECT_EQ(l, " mm_vet_write: could not open file 99 for output");
  EXPECT_EQ(read_file(dir / "vectors"), "a file\n");
}

TEST(InputVectors, NoEntries) {
  const fs::path dir = kvl_drv_test::fresh_dir("vectors_empty");
  in_dir(dir, [] { kvl_test_generate_input_vectors(0); });
  // With n = 0 the eight files are still written and must be valid: read_values also expects the
  // reader to report success.
  for (const char* name : names) EXPECT_TRUE(read_values(dir / "vectors" / (std::string(name) + ".mtx")).empty());
}

TEST(InputVectorsDeathTest, ArraysThatCannotBeHad) {
  const fs::path dir = kvl_drv_test::fresh_dir("vectors_no_memory");
  for (int64_t ok : {0, 1}) {
    // EXPECT_EXIT runs the statement in a child process, so neither the armed fault nor the
    // changed working folder reaches the tests that follow. The 800 bytes are 100 entries of 8
    // bytes, and both armed values must give the same message and exit status.
    EXPECT_EXIT(in_dir(dir,
                       [ok] {
                         kvl::alloc_fault::arm(ok);
                         kvl_test_generate_input_vectors(100);
                       }),
                ::testing::ExitedWithCode(1), "Error allocating 800 bytes")
        << ok;
  }
  // The generator stops before it writes its first file, so a failed run leaves no partial x1.mtx
  // behind.
  EXPECT_FALSE(fs::exists(dir / "vectors" / "x1.mtx"));
}

}  // namespace

/*
 * Exercises a table of numbered file units through real files in a temporary folder. A typical
 * test opens a unit with a status and an access mode, writes or reads lines, closes it, and then
 * compares the file's bytes read back through a separate stream. Closing or flushing has to come
 * before that comparison, since written text may still be buffered. Writes to units that cannot
 * take output are checked by capturing stderr. The table outlives a single test, so the fixture
 * closes the units afterwards.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "korvel/base/modules/infra/kvl_io.hpp"

namespace {

namespace fs = std::filesystem;
namespace io = kvl::io;
using io::Access;
using io::OpenStatus;

// A fresh folder per test; units opened by a test are closed at its end.
class UnitTable : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "kvl_io_XXXXXX").string();
    // mkdtemp replaces the XXXXXX in templ itself, so the real folder name can be read from templ
    // afterwards.
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    // Closes units without asking whether they are open, which works because closing an
    // unconnected unit returns 0. A unit left open would change what free_unit finds in the next
    // test.
    for (int32_t u = 1; u <= io::max_unit; ++u)
      if (u != io::stdin_unit && u != io::stdout_unit) io::close_unit(u);
    fs::remove_all(dir_);
  }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  static std::string contents(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The temporary stream is destroyed at the end of the statement, so the text is in the file
  // before the test opens it.
  static void put(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  fs::path dir_;
};

TEST_F(UnitTable, ReplaceCreatesAndTruncates) {
  const std::string f = path("a.txt");
  ASSERT_EQ(io::open_unit(20, f, OpenStatus::replace, Access::write), 0);
  io::write_line(20, "first run, a long line");
  ASSERT_EQ(io::close_unit(20), 0);
  // The second text is shorter than the first, so any missing truncation would leave a tail of the
  // old line.
  ASSERT_EQ(io::open_unit(20, f, OpenStatus::replace, Access::write), 0);
  io::write_line(20, "second");
  ASSERT_EQ(io::close_unit(20), 0);
  EXPECT_EQ(contents(f), "second\n");
}

TEST_F(UnitTable, OldAndAppendNeedAnExistingFile) {
  const std::string missing = path("missing.log");
  EXPECT_EQ(io::open_unit(20, missing, OpenStatus::old), ENOENT);
  EXPECT_EQ(io::open_unit(21, missing, OpenStatus::append, Access::write), ENOENT);
  EXPECT_FALSE(io::is_open(20));
  EXPECT_FALSE(io::is_open(21));
  EXPECT_FALSE(fs::exists(missing));
  // A folder is refused even for reading, and replace creates a file but not the folders leading
  // to it.
  EXPECT_EQ(io::open_unit(22, dir_.string(), OpenStatus::old, Access::read), EISDIR);
  EXPECT_EQ(io::open_unit(23, path("no/such/folder.txt"), OpenStatus::replace), ENOENT);
}

TEST_F(UnitTable, AppendWritesAtTheEndFromEveryWriter) {
  const std::string f = path("run.log");
  put(f, "banner\n");
  // Two units share one file. Each flush fixes the order between their buffers, and "three" must
  // land after "two" although unit 30 last wrote before it.
  ASSERT_EQ(io::open_unit(30, f, OpenStatus::append, Access::write), 0);
  ASSERT_EQ(io::open_unit(31, f, OpenStatus::append, Access::write), 0);
  io::write_line(30, "one");
  io::flush(30);
  io::write_line(31, "two");
  io::flush(31);
  io::write_line(30, "three");
  io::close_unit(30);
  io::close_unit(31);
  EXPECT_EQ(contents(f), "banner\none\ntwo\nthree\n");
}

TEST_F(UnitTable, WritingAnExistingFileFromItsStartLeavesOnlyTheNewText) {
  // A printer opens without a status: the old, longer content must not survive.
  const std::string f = path("mat.mtx");
  put(f, "a much longer old content\nthat spans lines\n");
  ASSERT_EQ(io::open_unit(7, f, OpenStatus::unknown, Access::write), 0);
  io::write_line(7, "new");
  io::close_unit(7);
  EXPECT_EQ(contents(f), "new\n");
  // Opening and closing without a write keeps the file.
  ASSERT_EQ(io::open_unit(7, f, OpenStatus::old, Access::readwrite), 0);
  io::close_unit(7);
  EXPECT_EQ(contents(f), "new\n");
  // Unknown creates a missing file.
  ASSERT_EQ(io::open_unit(8, path("fresh.txt"), OpenStatus::unknown, Access::write), 0);
  // write adds no line end, unlike write_line, so the file holds just "x".
  io::write(8, "x");
  io::close_unit(8);
  EXPECT_EQ(contents(path("fresh.txt")), "x");
}

TEST_F(UnitTable, WriteAfterReadEndsTheFileThere) {
  const std::string f = path("rw.txt");
  put(f, "keep\nold1\nold2\n");
  ASSERT_EQ(io::open_unit(12, f, OpenStatus::old, Access::readwrite), 0);
  std::string line;
  ASSERT_EQ(io::read_line(12, line), 0);
  EXPECT_EQ(line, "keep");
  // Reading "keep" leaves the position at the start of "old1". The write goes there and drops the
  // rest, so "old2" disappears too.
  io::write_line(12, "new");
  io::close_unit(12);
  EXPECT_EQ(contents(f), "keep\nnew\n");
}

TEST_F(UnitTable, ReadLineRecordsAndEndOfFile) {
  const std::string f = path("in.txt");
  // Three records: one ended by CR LF, whose CR must not reach the caller, an empty one, and one
  // without a line end, which still counts as a successful read.
  put(f, "%%MatrixMarket matrix array real general\r\n\nlast without newline");
  ASSERT_EQ(io::open_unit(15, f, OpenStatus::old, Access::read), 0);
  std::string line;
  std::vector<std::string> got;
  while (io::read_line(15, line) == 0) got.push_back(line);
  EXPECT_EQ(got, (std::vector<std::string>{"%%MatrixMarket matrix array real general", "", "last without newline"}));
  // The loop has already met the end of the file; asking again still gives -1 and an empty line.
  EXPECT_EQ(io::read_line(15, line), -1);
  EXPECT_TRUE(line.empty());
  // A unit that is not open for reading gives a positive status.
  EXPECT_GT(io::read_line(16, line), 0);
  ASSERT_EQ(io::open_unit(16, path("out.txt"), OpenStatus::replace, Access::write), 0);
  EXPECT_GT(io::read_line(16, line), 0);
  EXPECT_GT(io::read_line(io::stdout_unit, line), 0);
}

TEST_F(UnitTable, FreeUnitSkipsConnectedUnits) {
  EXPECT_EQ(io::free_unit(7), 7);
  ASSERT_EQ(io::open_unit(7, path("u7"), OpenStatus::replace), 0);
  ASSERT_EQ(io::open_unit(8, path("u8"), OpenStatus::replace), 0);
  // The search goes upwards from the given number: 7 and 8 are taken, so 9 is the answer.
  EXPECT_EQ(io::free_unit(7), 9);
  EXPECT_EQ(io::free_unit(5, 6), -1);  // standard units are always connected
  // 100 is past the last unit, 99, so the range to search is empty.
  EXPECT_EQ(io::free_unit(100), -1);
  io::close_unit(7);
  EXPECT_EQ(io::free_unit(7), 7);
  // All of 7..99 connected: no free unit.
  for (int32_t u = 9; u <= io::max_unit; ++u) ASSERT_EQ(io::open_unit(u, path("all"), OpenStatus::unknown), 0);
  // Units 8 to 99 are now connected and 7 is still closed from above, so a search from 8 finds
  // nothing while one from 7 succeeds at once.
  EXPECT_EQ(io::free_unit(8), -1);
  EXPECT_EQ(io::free_unit(7), 7);
}

TEST_F(UnitTable, StandardAndOutOfRangeUnitsCannotBeOpened) {
  for (int32_t u : {io::stderr_unit, io::stdin_unit, io::stdout_unit, -1, io::max_unit + 1})
    EXPECT_EQ(io::open_unit(u, path("x"), OpenStatus::replace), EINVAL) << u;
  // The number is refused before the file is touched, so replace has created nothing.
  EXPECT_FALSE(fs::exists(path("x")));
  EXPECT_TRUE(io::is_open(io::stdin_unit));
  // Closing standard output reports success but leaves it connected.
  EXPECT_EQ(io::close_unit(io::stdout_unit), 0);
  EXPECT_TRUE(io::is_open(io::stdout_unit));
}

TEST_F(UnitTable, UnknownUnitWritesToStandardErrorAndCreatesNoFile) {
  const fs::path cwd = fs::current_path();
  // Counting the folder's entries before and after catches a stray file under whatever name it
  // might be created.
  std::vector<fs::path> before(fs::directory_iterator(cwd), fs::directory_iterator{});
  ::testing::internal::CaptureStderr();
  io::write_line(42, "to nowhere");
  // Standard input cannot take output either, so this text joins the first on stderr, without a
  // line end.
  io::write(io::stdin_unit, "to input");
  io::flush(42);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "to nowhere\nto input");
  std::vector<fs::path> after(fs::directory_iterator(cwd), fs::directory_iterator{});
  EXPECT_EQ(after.size(), before.size());
  EXPECT_FALSE(fs::exists(cwd / "fort.42"));
  EXPECT_FALSE(io::is_open(42));
}

TEST_F(UnitTable, InputOnlyUnitWritesGoToStandardError) {
  const std::string f = path("ro.txt");
  put(f, "data\n");
  ASSERT_EQ(io::open_unit(25, f, OpenStatus::old, Access::read), 0);
  ::testing::internal::CaptureStderr();
  // The unit is open, but for reading, so the line goes to stderr and the file keeps its content.
  io::write_line(25, "diagnostic");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "diagnostic\n");
  io::close_unit(25);
  EXPECT_EQ(contents(f), "data\n");
}

TEST_F(UnitTable, ReopeningAConnectedUnitClosesItFirst) {
  const std::string a = path("a"), b = path("b");
  ASSERT_EQ(io::open_unit(40, a, OpenStatus::replace, Access::write), 0);
  io::write_line(40, "to a");
  ASSERT_EQ(io::open_unit(40, b, OpenStatus::replace, Access::write), 0);
  EXPECT_EQ(contents(a), "to a\n");  // flushed and closed by the reopen
  io::write_line(40, "to b");
  ASSERT_EQ(io::close_unit(40), 0);
  EXPECT_FALSE(io::is_open(40));
  EXPECT_EQ(contents(b), "to b\n");
  EXPECT_EQ(io::close_unit(40), 0);  // closing a closed unit is harmless
  // A failed reopen leaves the unit closed.
  ASSERT_EQ(io::open_unit(40, a, OpenStatus::append, Access::write), 0);
  // The old connection is closed before the new file is tried. After the failure unit 40 has
  // neither file, so the next line goes to stderr and "a" stays as it was.
  EXPECT_EQ(io::open_unit(40, path("missing"), OpenStatus::old), ENOENT);
  EXPECT_FALSE(io::is_open(40));
  ::testing::internal::CaptureStderr();
  io::write_line(40, "stray");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "stray\n");
  EXPECT_EQ(contents(a), "to a\n");
}

}  // namespace

// Reading Matrix Market coordinate files with the four readers: one table of files with the
// status, the line on the error unit and the matrix each reader gives; the container is empty
// after every failure and the reader's unit free again.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/util/mm_mat_test_support.hpp"

namespace {

using mm_mat_test::Entries;
using mm_mat_test::Member;

// Both headers end their line, so a case appends its comments, size line and entries directly
// after them.
const std::string gen = "%%MatrixMarket matrix coordinate real general\n";
const std::string sym = "%%MatrixMarket matrix coordinate real symmetric\n";

// One file of the table with what the readers make of it. Rows are filled by position, so a new
// field belongs at the end, or every row after it shifts meaning. The shape and entries are
// compared just for readers that are expected to give status 0.
struct Case {
  const char* what;
  std::string text;
  int32_t code = 0;                      // the status of the 8-byte-value, 4-byte-index reader
  // Counts entries from 1, not lines of the file; 0 stands for the size line. In "an index with a
  // point" the bad entry is on the fourth line of the text but is number 2.
  int64_t entry = 0;                     // the entry number of a 905 line
  int64_t nr = 0, nc = 0;                // the shape read (status 0)
  Entries entries{};                     // the entries read, in storage order (status 0)
  // An empty optional means the status in code holds here too. A row that needs only wide_code
  // passes {} in this place, as "sizes and indices beyond 4 bytes" does.
  std::optional<int32_t> single_code{};  // the 4-byte-value readers' status, where it differs
  std::optional<int32_t> wide_code{};    // the 8-byte-index readers' status, where it differs
};

// Gives the whole text expected on the error unit for a status; entry matters for 905 alone. A
// status without a case yields "?" rather than an empty string, so that it cannot pass as silence.
std::string line_of(int32_t code, int64_t entry) {
  switch (code) {
    case 0:
      return "";
    case 902:
      return " READ_MATRIX: Unexpected end of file\n";
    case 904:
      return " read_matrix: matrix type not yet supported\n";
    case 905:
      return " READ_MATRIX: Error at line " + std::to_string(entry) + "\n";
    case 909:
      return " READ_MATRIX: input file type not yet supported\n";
    case 993:
      return " READ_MATRIX: Memory allocation failure\n";
  }
  return "?";
}

// clang-format off
const std::vector<Case>& cases() {
  // Entries are listed by row, then column, with indices from 1, the order in which they are
  // compared. A symmetric file gives each entry off the diagonal twice: "2 1 5.0" becomes (1,2)
  // and (2,1). Equal positions add up, so 1.5 at (1,2) and 2.0 at (2,1) give 3.5 at both. Pattern
  // entries count as 1, so a position given twice holds 2. With 1500000000 symmetric entries
  // announced, mirroring may need 3000000000 places, more than a 4-byte index can count: 993
  // there, while the 8-byte readers reach the early end, 902.
  static const std::vector<Case> all = {
      {"symmetric, one triangle", sym + "% c\n2 2 2\n2 1 5.0\n1 1 3.0\n", 0, 0, 2, 2,
       {{1, 1, 3}, {1, 2, 5}, {2, 1, 5}}},
      {"pattern symmetric", "%%MatrixMarket matrix coordinate pattern symmetric\n% c\n2 2 2\n2 1\n1 1\n", 0, 0, 2, 2,
       {{1, 1, 1}, {1, 2, 1}, {2, 1, 1}}, 904},
      {"pattern general, one position twice, trailing words",
       "%%MatrixMarket matrix coordinate pattern general\n2 3 3\n1 3\n2 1\n1 3 9.5 x\n", 0, 0, 2, 3,
       {{1, 3, 2}, {2, 1, 1}}, 904},
      {"words in any case, any first word", "whatever MATRIX Coordinate REAL General\n1 1 1\n1 1 -4\n", 0, 0, 1, 1,
       {{1, 1, -4}}},
      {"header words going on into the next line",
       "%%MatrixMarket matrix\ncoordinate, real general tail\n1 1 1\n1 1 2\n", 0, 0, 1, 1, {{1, 1, 2}}},
      {"both triangles: doubled", sym + "2 2 2\n1 2 1.5\n2 1 2.0\n", 0, 0, 2, 2, {{1, 2, 3.5}, {2, 1, 3.5}}},
      {"two lines at one position: their sum", gen + "2 2 3\n2 2 1\n1 1 4\n2 2 0.5\n", 0, 0, 2, 2,
       {{1, 1, 4}, {2, 2, 1.5}}},
      {"no entries", gen + "% none\n3 4 0\n1 1 1\n", 0, 0, 3, 4, {}},
      {"an entry over lines, blank lines passed", gen + "2 2 2\n1\n\n 2\n  7.5 tail\n2 1 -1\n", 0, 0, 2, 2,
       {{1, 2, 7.5}, {2, 1, -1}}},
      {"each entry from a new line", gen + "2 2 2\n1 1 1.0 2 2 2.0\n2 1 3\n", 0, 0, 2, 2, {{1, 1, 1}, {2, 1, 3}}},
      {"D exponents and signs", gen + "2 2 2\n1 1 2.5D+00\n+2 +2 -1.25d1\n", 0, 0, 2, 2, {{1, 1, 2.5}, {2, 2, -12.5}}},
      {"the writer's three-digit exponent", gen + "1 1 1\n 1  1   1.000000000000000025-300\n", 0, 0, 1, 1,
       {{1, 1, 1.000000000000000025e-300}}},
      {"commas, tabs, CR line ends, no end at the last line",
       "%%MatrixMarket matrix coordinate real general\r\n%\r\n2\t2,2\r\n1,2 ,\t3\r\n2 , 1 -1", 0, 0, 2, 2,
       {{1, 2, 3}, {2, 1, -1}}},
      {"a long comment, lines after the last entry not read",
       gen + "%" + std::string(3000, 'c') + "\n1 1 1\n1 1 1 more words\nnot an entry\n", 0, 0, 1, 1, {{1, 1, 1}}},
      {"sizes and indices beyond 4 bytes", gen + "3000000000 2 1\n2999999999 2 4\n", 905, 0, 3000000000, 2,
       {{2999999999, 2, 4}}, {}, 0},
      {"symmetric, a mirror inside a wide matrix", sym + "2 3 2\n2 1 1\n2 2 2\n", 0, 0, 2, 3,
       {{1, 2, 1}, {2, 1, 1}, {2, 2, 2}}},
      // Files read no further.
      {"an array file", "%%MatrixMarket matrix array real general\n2 1\n1\n2\n", 909},
      {"a vector object", "%%MatrixMarket vector coordinate real general\n1 1 1\n1 1 1\n", 909},
      {"complex", "%%MatrixMarket matrix coordinate complex general\n1 1 1\n1 1 1 0\n", 904},
      {"integer", "%%MatrixMarket matrix coordinate integer general\n1 1 1\n1 1 1\n", 904},
      {"skew-symmetric", "%%MatrixMarket matrix coordinate real skew-symmetric\n2 2 1\n2 1 1\n", 904},
      {"hermitian", "%%MatrixMarket matrix coordinate real hermitian\n2 2 1\n2 1 1\n", 904},
      {"a longer symmetry word", "%%MatrixMarket matrix coordinate real generalised\n1 1 1\n1 1 1\n", 904},
      // Ends before the data.
      {"a header cut after three words", "%%MatrixMarket matrix coordinate\n", 902},
      {"an empty file", "", 902},
      {"no size line", gen + "% only a comment\n", 902},
      {"fewer entry lines than announced", gen + "2 2 3\n1 1 1\n2 2 2\n", 902},
      {"an entry cut", gen + "2 2 2\n1 1 1\n2 2\n", 902},
      {"two billion announced, one given", gen + "2 2 2000000000\n1 1 1\n", 902},
      {"symmetric, two billion announced", sym + "2 2 1500000000\n1 1 1\n", 993, 0, 0, 0, {}, {}, 902},
      // Size lines.
      {"two sizes", gen + "2 2\n1 1 1\n", 905, 0},
      {"a negative size", gen + "-1 2 1\n1 1 1\n", 905, 0},
      {"a size that is not an integer", gen + "2 2 1.0\n1 1 1\n", 905, 0},
      {"a blank size line", gen + "\n2 2 1\n1 1 1\n", 905, 0},
      {"a comment after a blank", gen + " % not a comment\n2 2 1\n1 1 1\n", 905, 0},
      {"a null size", gen + "2,,2 1\n1 1 1\n", 905, 0},
      {"rows beyond 8 bytes", gen + "9223372036854775808 1 1\n1 1 1\n", 905, 0},
      // Entries.
      {"a word for an index", gen + "2 2 1\n1 x 2.0\n", 905, 1},
      {"an index with a point", gen + "2 2 2\n1 1 1\n1.0 1 1\n", 905, 2},
      {"an index with an exponent", gen + "2 2 1\n1e0 1 1\n", 905, 1},
      {"an index beyond 4 bytes", gen + "2 2 1\n1 2147483648 1\n", 905, 1},
      {"a value that is not a real", gen + "2 2 1\n1 1 1.0.0\n", 905, 1},
      {"a repeat count", gen + "2 2 1\n1 1 3*1.0\n", 905, 1},
      {"a null value", gen + "2 2 1\n1,,1 2.0\n", 905, 1},
      {"a null first item", gen + "2 2 1\n,1 1 2.0\n", 905, 1},
      {"a slash", gen + "2 2 1\n1 1 /\n", 905, 1},
      {"a NUL", gen + "2 2 1\n1 1" + std::string(1, '\0') + " 2.0\n", 905, 1},
      {"a row outside", gen + "2 2 2\n1 1 1\n3 1 1\n", 905, 2},
      {"a column outside", gen + "2 2 2\n1 1 1\n1 3 1\n", 905, 2},
      {"index 0", gen + "2 2 3\n1 1 1\n2 2 1\n0 1 1\n", 905, 3},
      {"a negative index", gen + "2 2 1\n-1 1 1\n", 905, 1},
      {"symmetric, a mirror outside", sym + "2 3 1\n1 3 1\n", 905, 1},
      {"the first fault counts", gen + "2 2 3\n1 1 1\n2 5 1\n1 x 1\n", 905, 2},
      {"a fault before an early end", gen + "2 2 3\n1 1 1\n2 5 1\n", 905, 2},
  };
  return all;
}
// clang-format on

class MatRead : public mm_mat_test::MatFiles {};

TEST_F(MatRead, FilesAndOutcomes) {
  int n = 0;
  for (const Case& c : cases()) {
    // Written once per row and shared by the four readers; the running number gives each row its
    // own file.
    const std::string p = put("f" + std::to_string(n++) + ".mtx", c.text);
    for (Member m : mm_mat_test::members) {
      SCOPED_TRACE(std::string(c.what) + ", reader " + mm_mat_test::name_of(m));
      int32_t want = c.code;
      // The index width is looked at after the value size, so wide_code would win for a reader to
      // which both apply. No row sets both.
      if (mm_mat_test::single(m) && c.single_code) want = *c.single_code;
      if (!mm_mat_test::narrow(m) && c.wide_code) want = *c.wide_code;
      const mm_mat_test::Outcome o = mm_mat_test::read(m, {.filename = p});
      EXPECT_EQ(o.info, want);
      EXPECT_EQ(o.err, line_of(want, c.entry));
      // 99 is the unit a reader takes when it is given a name and no unit.
      EXPECT_FALSE(kvl::io::is_open(99));
      // A failure is reported by status and text alone and must leave no record on the error
      // stack.
      EXPECT_EQ(kvl_get_numerr(), 0);
      // Decided by want and not by c.code, since one row can succeed with one reader and fail with
      // another. The continue goes on to the next reader of the same file.
      if (want != 0) {
        EXPECT_TRUE(o.empty);
        continue;
      }
      EXPECT_EQ(o.fmt, "COO  ");
      EXPECT_TRUE(o.assembled);
      EXPECT_TRUE(o.by_rows);
      EXPECT_EQ(o.nrows, c.nr);
      EXPECT_EQ(o.ncols, c.nc);
      Entries e = c.entries;
      // The table holds doubles; held turns each into what this reader's value type can store, so
      // the comparison below can be exact. It works on a copy because the row serves the other
      // readers too.
      for (auto& x : e) x.v = mm_mat_test::held(m, x.v);
      EXPECT_EQ(o.entries, e) << mm_mat_test::show(o.entries);
    }
  }
}

// A file that cannot be opened: 901 and its line, nothing left open.
TEST_F(MatRead, MissingFile) {
  const std::string p = path("missing.mtx"), folder = dir_.string();
  // A name alone, a name with the caller's unit, and a folder, which exists but cannot be read as
  // a file.
  for (const kvl::mm::unit_args& u : {kvl::mm::unit_args{.filename = p}, kvl::mm::unit_args{.iunit = 12, .filename = p},
                                      kvl::mm::unit_args{.filename = folder}}) {
    for (Member m : mm_mat_test::members) {
      const mm_mat_test::Outcome o = mm_mat_test::read(m, u);
      EXPECT_EQ(o.info, 901);
      EXPECT_EQ(o.err, " read_matrix: could not open file " + std::string(*u.filename) + " for input\n");
      EXPECT_TRUE(o.empty);
      // Without a unit from the caller the one to check is 99; in the second case it is 12.
      EXPECT_FALSE(kvl::io::is_open(u.iunit.value_or(99)));
    }
  }
}

// Units: "-" (or none) reads standard input and leaves it open, standing after the lines
// read; the caller's unit is closed after a success or a type not taken, left open after
// another failure (standing after the text read), and a unit not open for reading is 901.
TEST_F(MatRead, Units) {
  // One entry is announced, so "tail" lies just past what the reader may consume and shows where
  // it stopped.
  const std::string good = gen + "2 2 1\n2 1 7\ntail\n";
  // Keeps the real standard input, which the rounds below replace on descriptor 0, so that it can
  // be put back for the tests that follow.
  const int saved = ::dup(0);
  for (const kvl::mm::unit_args& u : {kvl::mm::unit_args{.filename = "-"}, kvl::mm::unit_args{},
                                      kvl::mm::unit_args{.iunit = 30, .filename = "-  "}}) {
    ::dup2(::open(put("in.mtx", good).c_str(), O_RDONLY), 0);
    // Each round reads to the end of its file, and the end-of-file flag of stdin outlives the
    // change of descriptor 0. Without clearing it the next round could meet an end at once.
    std::clearerr(stdin);
    const mm_mat_test::Outcome o = mm_mat_test::read(Member::ld, u);
    EXPECT_EQ(o.info, 0);
    EXPECT_EQ(o.entries, (Entries{{2, 1, 7}}));
    std::string line;
    EXPECT_EQ(kvl::io::read_line(kvl::io::stdin_unit, line), 0);
    EXPECT_EQ(line, "tail");
    // The end of the file, and not an error for a closed unit, is what -1 stands for here: "tail"
    // was the last line.
    EXPECT_EQ(kvl::io::read_line(kvl::io::stdin_unit, line), -1);
  }
  ::dup2(saved, 0);
  ::close(saved);
  std::clearerr(stdin);

  // Hides the outer Case within this test; closed tells whether the reader gives the caller's unit
  // back closed.
  struct Case {
    std::string text;
    int32_t code;
    bool closed;
    const char* next;  // the text read next on a unit left open (none: its end)
  };
  // In the 905 row the reader has taken the index 1 and stops before the word x, so the rest of
  // that line, "x 1", comes next. The 909 row stops after the header line, and the 902 row has
  // used up the text.
  const Case cases[] = {
      {good, 0, true, ""},
      {"%%MatrixMarket matrix coordinate complex general\n1 1 1\n1 1 1 0\n", 904, true, ""},
      {gen + "2 2 2\n1 1 1\n1 x 1\nnext\n", 905, false, "x 1"},
      {"%%MatrixMarket matrix array real general\nnext\n", 909, false, "next"},
      {gen + "2 2 3\n1 1 1\n", 902, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_EQ(kvl::io::open_unit(12, put("u.mtx", c.text), kvl::io::OpenStatus::old, kvl::io::Access::read), 0);
    const mm_mat_test::Outcome o = mm_mat_test::read(Member::s, {.iunit = 12});
    EXPECT_EQ(o.info, c.code);
    EXPECT_EQ(kvl::io::is_open(12), !c.closed);
    std::string line;
    if (!c.closed) {
      EXPECT_EQ(kvl::io::read_line(12, line), c.next ? 0 : -1);
      EXPECT_EQ(line, c.next ? c.next : "");
    }
    // Frees unit 12 for the next row, whose open_unit needs it again.
    kvl::io::close_unit(12);
  }

  ASSERT_EQ(kvl::io::open_unit(12, path("w.mtx"), kvl::io::OpenStatus::replace, kvl::io::Access::write), 0);
  // Unit 12 is open, but for writing; 13 has not been opened here. Both give the same status, and
  // the line names the unit number since there is no file name.
  for (int32_t unit : {12, 13}) {
    const mm_mat_test::Outcome o = mm_mat_test::read(Member::d, {.iunit = unit});
    EXPECT_EQ(o.info, 901);
    EXPECT_EQ(o.err, " read_matrix: could not open file " + std::to_string(unit) + " for input\n");
    EXPECT_TRUE(o.empty);
  }
  EXPECT_TRUE(kvl::io::is_open(12));
}

// Through a pipe (no length known) the room grows with the entries as they come: a matrix far
// past the first room reads whole, mirrored; a size line no memory could hold ends at the end
// of the data.
TEST_F(MatRead, EntriesOfAPipeOfUnknownLength) {
  std::signal(SIGPIPE, SIG_IGN);  // a reader that stops early must not end the program
  const int saved = ::dup(0);
  // Puts the read end of a new pipe on descriptor 0 and feeds it from a thread. A pipe buffers
  // only a limited amount, so writing the whole text here, before the reader runs, would block for
  // good. The detached thread owns a copy of the text because it may outlive the argument. It
  // closes its end when done, which is how the reader sees the end of the data.
  auto through_pipe = [](const std::string& text) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::dup2(fds[0], 0);
    ::close(fds[0]);
    std::clearerr(stdin);
    std::thread([fd = fds[1], text] {
      for (std::size_t at = 0; at < text.size();) {
        // A write may take only part of the text, so the loop goes on from where the last one
        // ended.
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        // With SIGPIPE ignored, writing after the read end is gone returns -1, and the thread ends
        // here.
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      ::close(fd);
    }).detach();
  };
  // Entry k sits in row k and column (7k mod n) + 1: k = 1 gives column 8, k = n gives column 1.
  // As 7 shares no factor with 150000, every column occurs once.
  constexpr int n = 150000;
  std::string body;
  for (int k = 1; k <= n; ++k)
    body += std::to_string(k) + " " + std::to_string((k * 7) % n + 1) + " " + std::to_string(k) + ".5\n";
  for (const bool symmetric : {false, true}) {
    through_pipe((symmetric ? sym : gen) + std::to_string(n) + " " + std::to_string(n) + " " + std::to_string(n) +
                 "\n" + body);
    const mm_mat_test::Outcome o = mm_mat_test::read(Member::d, {.filename = "-"});
    EXPECT_EQ(o.info, 0);
    int64_t want = n;
    // Each entry off the diagonal adds its mirror. With this n, none lies on the diagonal and no
    // mirror falls on another entry, so nothing is summed and the count is 300000. Another n or
    // factor could break that.
    if (symmetric)
      for (int k = 1; k <= n; ++k) want += (k * 7) % n + 1 != k;
    // Must stop the test on a mismatch, as back() below needs a list that is not empty.
    ASSERT_EQ(static_cast<int64_t>(o.entries.size()), want);
    EXPECT_EQ(o.entries.back().i, n);
  }
  through_pipe(gen + "2 2 2000000000\n1 1 1\n2 2 2\n");
  // Status 902 and not 993 shows that the announced count was not reserved up front.
  EXPECT_EQ(mm_mat_test::read(Member::ld, {.filename = "-"}).info, 902);
  ::dup2(saved, 0);
  ::close(saved);
  std::clearerr(stdin);
}

// Memory that cannot be had (the object, then each of its three arrays): 993 and its line,
// the container empty; the arrays' own records are theirs.
TEST_F(MatRead, AllocationFailuresGive993) {
  const std::string p = put("a.mtx", gen + "2 2 2\n1 1 1\n2 2 2\n");
  // The armed fault lets k allocations pass and fails the next: 0 hits the object, 1 to 3 its
  // arrays in turn.
  for (int64_t k : {0, 1, 2, 3}) {
    SCOPED_TRACE(k);
    kvl_dspmat_type a;
    int32_t info = -1;
    const std::string err = kvl_test::stderr_of([&] {
      // Armed only around the reader, so that the allocations of the test itself are not the ones
      // to fail.
      kvl::alloc_fault::arm(k);
      dmm_mat_read(a, info, {.filename = p});
      kvl::alloc_fault::disarm();
    });
    EXPECT_EQ(info, 993);
    EXPECT_EQ(err, line_of(993, 0));
    EXPECT_FALSE(a.a);
    EXPECT_FALSE(kvl::io::is_open(99));
    // Drops the records that the failed arrays left, so that they reach neither the next round nor
    // a test expecting an error count of 0.
    kvl_clean_errstack();
  }
}

}  // namespace

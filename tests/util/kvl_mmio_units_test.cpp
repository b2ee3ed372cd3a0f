// Units of the Matrix Market array routines: which unit a call uses, its open failures, and
// which units are left open (and where) after each outcome.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/util/mmio_test_support.hpp"

namespace {

using mmio_test::header_line;
using mmio_test::vector_file;
namespace io = kvl::io;

class Units : public mmio_test::MmFiles {};

TEST_F(Units, OpenFailuresNameTheUnit) {
  const std::string missing = path("missing.mtx");
  const std::string folder = dir_.string();
  const std::string no_dir = path("no/such/dir.mtx");
  struct Case {
    const char* what;
    bool reader;
    kvl::mm::unit_args u;
    const char* message;
  };
  const Case cases[] = {
      {"missing file on 99", true, {.filename = missing}, "mm_vet_read: could not open file 99 for input"},
      {"missing file on 42", true, {.iunit = 42, .filename = missing}, "mm_vet_read: could not open file 42 for input"},
      {"a folder", true, {.filename = folder}, "mm_vet_read: could not open file 99 for input"},
      {"caller's unit not connected", true, {.iunit = 33}, "mm_vet_read: could not open file 33 for input"},
      {"writer into a missing folder", false, {.filename = no_dir}, "mm_vet_write: could not open file 99 for output"},
      {"writer on a folder, unit 17", false, {.iunit = 17, .filename = folder},
       "mm_vet_write: could not open file 17 for output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t info = 0;
    kvl::Array1<double> b;
    const std::string err = kvl_test::stderr_of([&] {
      if (c.reader) {
        mm_dvet_read(b, info, c.u);
      } else {
        mm_dvet1_write(b, "h", info, c.u);
      }
    });
    EXPECT_EQ(info, -1);
    EXPECT_EQ(err, std::string(" ") + c.message + "\n");
    EXPECT_FALSE(b.allocated());
    EXPECT_FALSE(io::is_open(c.u.iunit.value_or(99)));
  }
  EXPECT_FALSE(std::filesystem::exists(no_dir));
}

// A unit the caller connected and named without a file: closed after a successful read or
// write, kept open after a failed read, standing after the text that was read.
TEST_F(Units, CallersUnit) {
  const std::string good = put("g.mtx", vector_file({"1", "2"}) + "after\n");
  ASSERT_EQ(io::open_unit(30, good, io::OpenStatus::old, io::Access::read), 0);
  kvl::Array1<double> d;
  int32_t info = 1;
  mm_dvet_read(d, info, {.iunit = 30});
  EXPECT_EQ(info, 0);
  EXPECT_EQ(d.size(), 2);
  EXPECT_FALSE(io::is_open(30));

  const std::string coord = put("c.mtx", "%%MatrixMarket matrix coordinate real general\nnext line\n");
  ASSERT_EQ(io::open_unit(30, coord, io::OpenStatus::old, io::Access::read), 0);
  kvl_test::stderr_of([&] { mm_dvet_read(d, info, {.iunit = 30}); });
  EXPECT_EQ(info, -3);
  ASSERT_TRUE(io::is_open(30));
  std::string line;
  EXPECT_EQ(io::read_line(30, line), 0);
  EXPECT_EQ(line, "next line");

  const std::string cut = put("t.mtx", header_line + "4 1\n1\n");
  ASSERT_EQ(io::open_unit(30, cut, io::OpenStatus::old, io::Access::read), 0);
  kvl::Array2<double> b;
  const std::string err = kvl_test::stderr_of([&] { mm_dvet2_read(b, info, {.iunit = 30}); });
  EXPECT_EQ(info, -2);
  EXPECT_NE(err.find("end of file 30 during input"), std::string::npos) << err;
  EXPECT_TRUE(io::is_open(30));

  const std::string out = path("w.mtx");
  const double w[2] = {1, 2};
  ASSERT_EQ(io::open_unit(31, out, io::OpenStatus::replace, io::Access::write), 0);
  mm_dvet1_write(kvl::StridedView<const double>(w, 2), "mine", info, {.iunit = 31});
  EXPECT_EQ(info, 0);
  EXPECT_FALSE(io::is_open(31));
  EXPECT_EQ(contents(out), header_line + "% mine\n% \n 2 1\n  1.000000000000000000E+00\n  2.000000000000000000E+00\n");
}

// A named file on a unit the caller uses elsewhere replaces that connection; trailing blanks of
// the name are not part of it.
TEST_F(Units, NamedFileOnAConnectedUnit) {
  const std::string other = put("other.txt", "other\n");
  const std::string p = put("v.mtx", vector_file({"5"}));
  ASSERT_EQ(io::open_unit(99, other, io::OpenStatus::old, io::Access::read), 0);
  kvl::Array1<float> s;
  int32_t info = 1;
  mm_svet_read(s, info, {.filename = p + "   "});
  EXPECT_EQ(info, 0);
  ASSERT_EQ(s.size(), 1);
  EXPECT_EQ(s[0], 5.0f);
  EXPECT_FALSE(io::is_open(99));
}

// Standard input from a file and from a pipe: the reader takes the lines of the vector and no
// more, and leaves the unit open for the next reader.
class StandardInput : public mmio_test::MmFiles {
 protected:
  void SetUp() override {
    MmFiles::SetUp();
    saved_ = ::dup(0);
  }
  void TearDown() override {
    ::dup2(saved_, 0);
    ::close(saved_);
    std::clearerr(stdin);
    MmFiles::TearDown();
  }
  void stdin_from(int fd) {
    ::dup2(fd, 0);
    ::close(fd);
    std::clearerr(stdin);
  }
  void check_read(const kvl::mm::unit_args& u) {
    kvl::Array1<double> d;
    int32_t info = 1;
    mm_dvet_read(d, info, u);
    EXPECT_EQ(info, 0);
    ASSERT_EQ(d.size(), 2);
    EXPECT_EQ(d[1], -2.5);
    std::string line;
    EXPECT_EQ(io::read_line(io::stdin_unit, line), 0);
    EXPECT_EQ(line, "tail");
    EXPECT_EQ(io::read_line(io::stdin_unit, line), -1);
  }
  int saved_ = -1;
  const std::string text_ = vector_file({"1", "-2.5  7"}) + "tail\n";
};

TEST_F(StandardInput, FromAFile) {
  const std::string p = put("in.mtx", text_);
  for (const kvl::mm::unit_args& u : {kvl::mm::unit_args{.filename = "-"}, kvl::mm::unit_args{},
                                      kvl::mm::unit_args{.iunit = 5}, kvl::mm::unit_args{.iunit = 44, .filename = "-"}}) {
    stdin_from(::open(p.c_str(), O_RDONLY));
    check_read(u);
  }
}

TEST_F(StandardInput, FromAPipe) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], text_.data(), text_.size()), static_cast<ssize_t>(text_.size()));
  ::close(fds[1]);
  stdin_from(fds[0]);
  check_read({.filename = "-"});
}

// Through a pipe (no length known) a reader takes the values as they come, its array growing
// with them: a vector and a block past the first step read whole, and a size line no memory
// could hold ends early at the end of the data instead of failing to allocate.
TEST_F(StandardInput, ValuesOfAPipeOfUnknownLength) {
  auto through_pipe = [this](const std::string& text) {
    std::signal(SIGPIPE, SIG_IGN);  // a reader that stops early must not end the program
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    stdin_from(fds[0]);
    std::thread([fd = fds[1], text] {
      for (std::size_t at = 0; at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      ::close(fd);
    }).detach();
  };
  constexpr int n = 200000;
  std::string vec = header_line + std::to_string(n) + " 1\n";
  for (int i = 0; i < n; ++i) vec += std::to_string(i) + ".5\n";
  through_pipe(vec);
  kvl::Array1<double> d;
  int32_t info = 1;
  mm_dvet_read(d, info, {.filename = "-"});
  EXPECT_EQ(info, 0);
  ASSERT_EQ(d.size(), n);
  EXPECT_EQ(d[0], 0.5);
  EXPECT_EQ(d[n - 1], n - 0.5);

  // 400 x 500 values, seven to a line.
  std::string blk = header_line + "400 500\n";
  for (int i = 0; i < 400 * 500; ++i) blk += std::to_string(i) + (i % 7 == 6 ? "\n" : " ");
  through_pipe(blk + "\n");
  kvl::Array2<float> b;
  mm_svet2_read(b, info, {.filename = "-"});
  EXPECT_EQ(info, 0);
  ASSERT_EQ(b.extent(1), 400);
  ASSERT_EQ(b.extent(2), 500);
  EXPECT_EQ(b(1, 1), 0.0f);
  EXPECT_EQ(b(400, 1), 399.0f);
  EXPECT_EQ(b(1, 500), 199600.0f);
  EXPECT_EQ(b(400, 500), 199999.0f);

  through_pipe(header_line + "2147483647 2147483647\n1\n");
  kvl::Array2<double> big;
  const std::string err = kvl_test::stderr_of([&] { mm_dvet2_read(big, info, {.filename = "-"}); });
  EXPECT_EQ(info, -2);
  EXPECT_NE(err.find("unexpected end of file 5 during input"), std::string::npos) << err;
  EXPECT_FALSE(big.allocated());
}

TEST_F(Units, StandardOutput) {
  kvl::Array1<double> b;
  ASSERT_TRUE(b.allocate(1));
  b[0] = 0.25;
  const std::string want = header_line + "% to stdout\n% \n 1 1\n  2.500000000000000000E-01\n";
  for (const kvl::mm::unit_args& u : {kvl::mm::unit_args{.filename = "-"}, kvl::mm::unit_args{},
                                      kvl::mm::unit_args{.iunit = 6, .filename = "-"}}) {
    int32_t info = 1;
    ::testing::internal::CaptureStdout();
    mm_dvet1_write(b, "to stdout", info, u);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), want);
    EXPECT_EQ(info, 0);
  }
}

}  // namespace

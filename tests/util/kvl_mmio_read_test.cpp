// Readers of Matrix Market array files: header and size-line cases, value notations, early
// ends, allocation failures, and the state each outcome leaves the array and the unit in.
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "tests/util/mmio_test_support.hpp"

namespace {

using mmio_test::header_line;
using mmio_test::vector_file;
using Expect = std::optional<std::vector<double>>;  // nullopt: the array stays absent

constexpr const char* not_supported = "read_rhs: input file type not yet supported";
constexpr const char* early_end = "mmv_vet_read: unexpected end of file 99 during input";
constexpr const char* no_memory = "mm_vet_read: memory allocation failure";

struct FileCase {
  const char* what;
  std::string text;
  int32_t info;
  Expect values;
  const char* message;  // nullptr: nothing on the error unit
};

class VectorRead : public mmio_test::MmFiles {
 protected:
  // Reads `text` with both readers and checks status, array and message.
  void check(const FileCase& c) {
    SCOPED_TRACE(c.what);
    const std::string p = put("v.mtx", c.text);
    kvl::Array1<double> d;
    kvl::Array1<float> s;
    d.allocate(3);  // released on entry whatever it held
    int32_t info = 7;
    const std::string err = kvl_test::stderr_of([&] { mm_dvet_read(d, info, {.filename = p}); });
    EXPECT_EQ(info, c.info);
    if (c.message) {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    } else {
      EXPECT_EQ(err, "");
    }
    int32_t sinfo = 7;
    kvl_test::stderr_of([&] { mm_svet_read(s, sinfo, {.filename = p}); });
    EXPECT_EQ(sinfo, c.info);
    ASSERT_EQ(d.allocated(), c.values.has_value());
    ASSERT_EQ(s.allocated(), c.values.has_value());
    if (c.values) {
      ASSERT_EQ(d.size(), static_cast<int64_t>(c.values->size()));
      for (std::size_t i = 0; i < c.values->size(); ++i) {
        EXPECT_EQ(d[i], (*c.values)[i]) << i;
        EXPECT_EQ(s[i], static_cast<float>((*c.values)[i])) << i;
      }
    }
    // A unit the reader opened is free again after every outcome.
    EXPECT_FALSE(kvl::io::is_open(99));
  }
};

TEST_F(VectorRead, HeaderWords) {
  const std::string body = "% c\n2 1\n1.5\n-2\n";
  const std::vector<FileCase> cases = {
      {"type and symmetry in any case", "%%MatrixMarket matrix array REAL GENERAL\n" + body, 0,
       std::vector<double>{1.5, -2}, nullptr},
      {"object in upper case", "%%MatrixMarket MATRIX array real general\n" + body, -3, std::nullopt, not_supported},
      {"coordinate format", "%%MatrixMarket matrix coordinate real general\n" + body, -3, std::nullopt, not_supported},
      {"object word cut to 10", "%%MatrixMarket matrixmatrix array real general\n" + body, -3, std::nullopt,
       not_supported},
      {"symmetric: accepted, not read", "%%MatrixMarket matrix array real symmetric\n" + body, 0, std::nullopt,
       nullptr},
      {"complex: accepted, not read", "%%MatrixMarket matrix array complex general\n" + body, 0, std::nullopt,
       nullptr},
      {"words run on to the next line", "%%MatrixMarket matrix\n  array, real general\n" + body, 0,
       std::vector<double>{1.5, -2}, nullptr},
      {"type word longer than 10", "%%MatrixMarket matrix array realrealrealreal general\n" + body, 0, std::nullopt,
       nullptr},
  };
  for (const auto& c : cases) check(c);
}

TEST_F(VectorRead, CommentsAndSizeLine) {
  const std::string long_comment = "%" + std::string(5000, 'x') + " 3 1\n";
  const std::vector<FileCase> cases = {
      {"five comment lines", header_line + "%\n% a\n%b\n%%\n% 9 9\n2 1\n1\n2\n", 0, std::vector<double>{1, 2}, nullptr},
      {"over-long comment line skipped whole", header_line + long_comment + "1 1\n4\n", 0, std::vector<double>{4},
       nullptr},
      {"size 0 1: empty, not absent", header_line + "0 1\n", 0, std::vector<double>{}, nullptr},
      {"commas, a plus sign and a column count past 1", header_line + " +2 , 7 extra\n1\n2\n", 0,
       std::vector<double>{1, 2}, nullptr},
      {"one integer", header_line + "2\n1\n2\n", -3, std::nullopt, not_supported},
      {"negative count", header_line + "-1 1\n", -3, std::nullopt, not_supported},
      {"not an integer", header_line + "2.0 1\n", -3, std::nullopt, not_supported},
      {"words", header_line + "rows cols\n", -3, std::nullopt, not_supported},
      {"blank line before the size", header_line + "\n2 1\n", -3, std::nullopt, not_supported},
      {"beyond four bytes", header_line + "2147483648 1\n", -3, std::nullopt, not_supported},
      {"bad size before an unread type", "%%MatrixMarket matrix array complex general\nx 1\n", -3, std::nullopt,
       not_supported},
      {"empty file", "", -2, std::nullopt, early_end},
      {"header of four words", "%%MatrixMarket matrix array real\n", -2, std::nullopt, early_end},
      {"end in the comments", header_line + "% only comments\n%\n", -2, std::nullopt, early_end},
  };
  for (const auto& c : cases) check(c);
}

TEST_F(VectorRead, ValueNotations) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<FileCase> cases = {
      {"exponent letters E, e, D, d",
       vector_file({"1.5E+02", "1.5e2", "-1.5D+02", "1.5d-2", "2.5D0"}), 0,
       std::vector<double>{150, 150, -150, 0.015, 2.5}, nullptr},
      {"three-digit exponents without a letter", vector_file({"1.000000000000000000-100", "-2.5+101", "4.9-324"}), 0,
       std::vector<double>{1e-100, -2.5e101, tiny}, nullptr},
      {"plain forms", vector_file({"3", "+4.0", ".5", "5.", "-0"}), 0, std::vector<double>{3, 4, 0.5, 5, -0.0},
       nullptr},
      {"out of range", vector_file({"1e-400", "-1e400", "1.0+400"}), 0, std::vector<double>{0, -inf, inf}, nullptr},
      {"infinities", vector_file({"Infinity", "-Inf", "+infinity"}), 0, std::vector<double>{inf, -inf, inf}, nullptr},
      {"first value of a line, blanks and commas around it", vector_file({"1 2 3", "  4,5", "6,", "\t7\r"}), 0,
       std::vector<double>{1, 4, 6, 7}, nullptr},
      {"blank lines between values", header_line + "3 1\n1\n\n   \n2\n\n3", 0, std::vector<double>{1, 2, 3}, nullptr},
  };
  for (const auto& c : cases) check(c);
}

// Texts that are not reals end the read as an early end would: status -2, and no array.
TEST_F(VectorRead, ValuesThatAreNotNumbers) {
  for (const char* bad : {"abc", "1.0e", "+-1", "1.0x", "1..0", "0x10", "3*1.0", "1.0d+", "-"}) {
    SCOPED_TRACE(bad);
    const std::string p = put("v.mtx", vector_file({"1", bad, "3"}));
    kvl::Array1<double> d;
    int32_t info = 0;
    const std::string err = kvl_test::stderr_of([&] { mm_dvet_read(d, info, {.filename = p}); });
    EXPECT_EQ(info, -2);
    EXPECT_NE(err.find(early_end), std::string::npos);
    EXPECT_FALSE(d.allocated());
  }
}

// A file ending after 10 of 20 values: -2, no partial array (with either reader), and the
// unit free for the next call.
TEST_F(VectorRead, TruncatedFileLeavesNoArray) {
  std::vector<std::string> texts;
  for (int i = 1; i <= 10; ++i) texts.push_back(std::to_string(i) + ".25");
  const std::string p = put("t.mtx", vector_file(texts, "20 1"));
  kvl::Array1<double> d;
  kvl::Array2<float> s;
  d.allocate(4);
  s.allocate(2, 2);
  int32_t info = 0, sinfo = 0;
  const std::string err = kvl_test::stderr_of([&] { mm_dvet_read(d, info, {.filename = p}); });
  EXPECT_EQ(info, -2);
  EXPECT_NE(err.find(early_end), std::string::npos) << err;
  EXPECT_FALSE(d.allocated());
  EXPECT_FALSE(kvl::io::is_open(99));

  kvl_test::stderr_of([&] { mm_svet2_read(s, sinfo, {.filename = p}); });
  EXPECT_EQ(sinfo, -2);
  EXPECT_FALSE(s.allocated());
  EXPECT_FALSE(kvl::io::is_open(99));
}

// A size line beyond what the rest of the file can hold (each value but the last takes a
// separator after it) ends early before anything is allocated: the armed allocation fault is
// still there afterwards. Exactly as many characters as the values need are read whole.
TEST_F(VectorRead, SizeLineBeyondTheFileFailsBeforeAllocating) {
  const struct {
    const char* what;
    std::string text;
    bool block;
  } cases[] = {
      {"10^8 x 10^6 vector", header_line + "100000000 1000000\n1\n2\n", false},
      {"largest block", header_line + "2147483647 2147483647\n1\n", true},
      {"one value short", header_line + "3 1\n1\n2", false},
      {"one value short, block", header_line + "2 2\n1 2 3\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string p = put("v.mtx", c.text);
    kvl::Array1<double> d;
    kvl::Array2<double> b;
    int32_t info = 0;
    kvl::alloc_fault::arm(0);
    const std::string err = kvl_test::stderr_of([&] {
      if (c.block) {
        mm_dvet2_read(b, info, {.filename = p});
      } else {
        mm_dvet_read(d, info, {.filename = p});
      }
    });
    EXPECT_TRUE(kvl::alloc_fault::take_failure());  // not consumed: nothing was allocated
    EXPECT_EQ(info, -2);
    EXPECT_NE(err.find(early_end), std::string::npos) << err;
    EXPECT_FALSE(d.allocated());
    EXPECT_FALSE(b.allocated());
    EXPECT_FALSE(kvl::io::is_open(99));
  }
  // Values of one character each, the last without a line end: just enough.
  const std::string p = put("v.mtx", header_line + "3 1\n1\n2\n3");
  kvl::Array1<double> d;
  int32_t info = 7;
  mm_dvet_read(d, info, {.filename = p});
  EXPECT_EQ(info, 0);
  ASSERT_EQ(d.size(), 3);
  EXPECT_EQ(d[2], 3.0);
}

TEST_F(VectorRead, AllocationFailure) {
  const std::string p = put("v.mtx", vector_file({"1", "2"}));
  kvl::Array1<double> d;
  int32_t info = 0;
  kvl::alloc_fault::arm(0);
  std::string err = kvl_test::stderr_of([&] { mm_dvet_read(d, info, {.filename = p}); });
  EXPECT_EQ(info, -3);
  EXPECT_NE(err.find(no_memory), std::string::npos) << err;
  EXPECT_FALSE(d.allocated());
  EXPECT_FALSE(kvl::io::is_open(99));

  kvl::Array2<float> s;
  kvl::alloc_fault::arm(0);
  err = kvl_test::stderr_of([&] { mm_svet2_read(s, info, {.iunit = 42, .filename = p}); });
  EXPECT_EQ(info, -3);
  EXPECT_NE(err.find(no_memory), std::string::npos) << err;
  EXPECT_FALSE(s.allocated());
  EXPECT_FALSE(kvl::io::is_open(42));
}

TEST_F(VectorRead, BlockReadsValuesAcrossLines) {
  // Column order, any spread over the lines, commas; a second block of text after the values is
  // not read.
  const std::string p = put("b.mtx", header_line + "% block\n3 2\n1 2\n\n3,4 ,5\n6 7 8\n9\n");
  kvl::Array2<double> d;
  int32_t info = 1;
  mm_dvet2_read(d, info, {.filename = p});
  ASSERT_EQ(info, 0);
  ASSERT_EQ(d.extent(1), 3);
  ASSERT_EQ(d.extent(2), 2);
  EXPECT_EQ(d(1, 1), 1);
  EXPECT_EQ(d(3, 1), 3);
  EXPECT_EQ(d(1, 2), 4);
  EXPECT_EQ(d(3, 2), 6);

  // Every value on one line, one of them longer than the read block.
  std::string line;
  for (int i = 0; i < 100000; ++i) line += std::to_string(i) + (i % 3 ? ", " : " ");
  line += std::string(600000, '0') + "1.5";
  const std::string q = put("one_line.mtx", header_line + "100001 1\n" + line);
  kvl::Array2<float> s;
  mm_svet2_read(s, info, {.filename = q});
  ASSERT_EQ(info, 0);
  ASSERT_EQ(s.size(), 100001);
  for (int i = 0; i < 100000; ++i) ASSERT_EQ(s[i], static_cast<float>(i)) << i;
  EXPECT_EQ(s[100000], 1.5f);
}

// The single-precision readers round each text once, directly to float: a text just above
// the midpoint of 1 and the next float, whose nearest double is the midpoint itself, gives
// the upper float (through double it would tie to 1).
TEST_F(VectorRead, SinglePrecisionRoundsTheTextOnce) {
  const std::string p = put("m.mtx", vector_file({"1.000000059604644776", "1.000000059604644775390625"}));
  kvl::Array1<float> s;
  int32_t info = 1;
  mm_svet_read(s, info, {.filename = p});
  ASSERT_EQ(info, 0);
  EXPECT_EQ(s[0], std::nextafter(1.0f, 2.0f));
  EXPECT_EQ(s[1], 1.0f);
  EXPECT_EQ(static_cast<float>(1.000000059604644776), 1.0f);  // the double road differs
}

}  // namespace

// The message table: for each code, the lines after the header, with the integers
// (11, -22, 33, 44, 55), the text "CS" and the routine "kvl_rtn" placed in them.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/kvl_error.hpp"

namespace {

// One expected report: the code to ask for and the text lines that must follow its header.
struct TableCase {
  int32_t code;
  std::vector<std::string> lines;  // after the header, trailing blanks removed
};

// Spacing and spelling are compared exactly, so a changed message must be changed here too. Codes
// of zero or less share one line. Ranges with a common message are tested at their ends, such as
// 1125 and 1999, 2233 and 2999, or 3113 and 3998. A code with no message of its own, such as 1000
// or 5005, gives three lines: the code with the routine, the five integers, and the text.
const TableCase kTableCases[] = {
    {0, {"error on calling perror. err_c must be greater than 0"}},
    {-7, {"error on calling perror. err_c must be greater than 0"}},
    {INT32_MIN, {"error on calling perror. err_c must be greater than 0"}},
    {2, {"pivot too small: 11 CS"}},
    {3, {"Invalid number of ovr:11"}},
    {5, {"Invalid input"}},
    {10, {"input argument n. 11 cannot be less than 0", "current value is -22"}},
    {20, {"input argument n. 11 cannot be greater than 0", "current value is -22"}},
    {30, {"input argument n. 11 has an invalid value", "current value is -22"}},
    {35, {"Size of input array argument n. 11 is invalid.", "Current value is -22"}},
    {36, {"Size of input array argument n. 11 is too small.", "Current value is -22 Should be at least 33"}},
    {40, {"input argument n. 11 has an invalid value", "current value is 33 in entry # -22"}},
    {50, {"input argument n. 11 must be equal or greater than input argument n. 33", "current values are -22 < 55"}},
    {60, {"input argument n. 11 must be greater than or equal to -22", "current value is 33 < -22"}},
    {70, {"input argument n. 11 in entry # -22 has an invalid value", "current value is CS"}},
    {71, {"Impossible error in ASB: nrow>ncol,", "Actual values are 11 > -22"}},
    {80, {"input argument ia2(1) is less than 0", "current value is 11"}},
    {90, {"indices in ia2 array are not in  increasing order"}},
    {91, {"indices in ia1 array are not in increasing order"}},
    {100, {"indices in ia1 array are not within problem dimension", "problem dimension is 11"}},
    {110, {"invalid combination of input arguments"}},
    {115, {"Invalid process identifier in input array argument n. 11.", "Current value is -22"}},
    {120, {"input argument n. 11 must be greater than input argument n. -22", "current values are 33 < 44"}},
    {123, {"there are duplicated entries in vl (input to cdall)"}},
    {130, {"there are duplicated elements in coo format", "and you have chosen kvl_dupl_err_"}},
    {134, {"Invalid input format CS"}},
    {135, {"Format CS  not yet supported here"}},
    {136, {"Format CS  is unknown"}},
    {140, {"indices in input array are not within problem dimension 11  -22"}},
    {150, {"indices in input array are not belonging to the calling process 11"}},
    {290, {"To call this routine you must first call kvl_geall on the same matrix"}},
    {295, {"To call this routine you must first call kvl_spall on the same matrix"}},
    {298, {"Something went wrong before this call to kvl_rtn, probably in cdins/spins"}},
    {300, {"Input argument n. 11 must be equal to entry n. 44 in array input argument n.33", "Current values are -22 != 55"}},
    {301, {"Bad integer conversion from 11to -22"}},
    {302, {"Size argument to MPI overflow."}},
    {400, {"MPI error:11"}},
    {550, {"Parameter n. 11 must be equal on all processes."}},
    {551, {"Entry n. 11 out of 33 should be between 1 and 44 but is -22"}},
    {552, {"Index lists are inconsistent: some indices are orphans"}},
    {570, {"partition function passed as input argument n. 11 returns number of processes", "greater than No of grid s processes on global point 44. Actual number of grid s", "processes is -22, number returned is 33"}},
    {575, {"partition function passed as input argument n. 11 returns number of processes", "less or equal to 0 on global point 33. Number returned is -22"}},
    {580, {"partition function passed as input argument n. 11 returns wrong processes identifier", "on global point 33. Current value returned is : -22"}},
    {581, {"One of the optional arguments  CS must be present"}},
    {582, {"Argument M is required when argument PARTS is specified"}},
    {584, {"The optional arguments  CS must be present together"}},
    {700, {"Base class method kvl_rtn called: the class for CS is missing an overriding implementation"}},
    {701, {"input argument n. 11 has a dynamic type not allowed here."}},
    {1119, {"Invalid combination of matrix sizes"}},
    {1120, {"This routine does not support rectangular matrices: 11 /= -22"}},
    {1121, {"Invalid state for sparse matrix"}},
    {1122, {"Invalid state for communication descriptor"}},
    {1123, {"Invalid combined state for A and DESC_A"}},
    {1124, {"Invalid state for vector"}},
    {1125, {"computational error. code: 1125"}},
    {1999, {"computational error. code: 1999"}},
    {2010, {"Parallel context error. Number of processes=-1"}},
    {2011, {"Initialization error: not enough processes available in the parallel environment"}},
    {2231, {"Invalid input state for matrix."}},
    {2232, {"Input state for matrix is not adequate for regeneration."}},
    {2233, {"resource error. code: 2233"}},
    {2999, {"resource error. code: 2999"}},
    {3000, {"sparse matrix representation CS  not yet implemented"}},
    {3009, {"sparse matrix representation CS  not yet implemented"}},
    {3010, {"Case lld not equal matrix_data[N_COL_] is not yet implemented."}},
    {3015, {"transpose option for sparse matrix representation CS  not implemented"}},
    {3020, {"Case trans = C is not yet implemented."}},
    {3021, {"Case trans /= N is not yet implemented."}},
    {3022, {"Only unit diagonal so far for triangular matrices."}},
    {3023, {"Cases DESCRA(1:1)=S  DESCRA(1:1)=T not yet implemented."}},
    {3024, {"Cases DESCRA(1:1)=G not yet implemented."}},
    {3030, {"Case ja /= ix or ia/=iy is not yet implemented."}},
    {3040, {"Case ix /= 1 or iy /= 1 is not yet implemented."}},
    {3050, {"Case ix /= iy is not yet implemented."}},
    {3060, {"Case ix /= 1 is not yet implemented."}},
    {3070, {"This operation is only implemented with no overlap."}},
    {3080, {"Decompostion type 11 not yet supported."}},
    {3090, {"Insert matrix mode not yet implemented."}},
    {3100, {"Error on index. Element has not been inserted", "local index is: 11 and global index is:-22"}},
    {3110, {"Before you call this routine, you must assembly sparse matrix"}},
    {3111, {"Before you call this routine, you must initialize the preconditioner"}},
    {3112, {"Before you call this routine, you must build the preconditioner"}},
    {3113, {"miscellaneus error. code: 3113"}},
    {3998, {"miscellaneus error. code: 3998"}},
    {3999, {"This method requires an external support library.", "Fix configure and rebuild the software."}},
    {4000, {"Allocation/deallocation error"}},
    {4001, {"Internal error: CS"}},
    {4010, {"Error from call to subroutine CS"}},
    {4011, {"Error from call to a subroutine"}},
    {4012, {"Error 11 from call to a subroutine"}},
    {4013, {"Error from call to subroutine CS 11"}},
    {4025, {"Error on allocation request for 11 items of type CS"}},
    {4110, {"Error 11 from call to an external package in subroutine CS"}},
    {5001, {"Invalid ISTOP: 11"}},
    {5002, {"Invalid IRST: 11"}},
    {5003, {"Invalid PREC: 11"}},
    {5004, {"Invalid PREC: CS"}},
    {1, {"unknown error (1) in subroutine kvl_rtn", "11  -22  33  44  55", "CS"}},
    {583, {"unknown error (583) in subroutine kvl_rtn", "11  -22  33  44  55", "CS"}},
    {2040, {"unknown error (2040) in subroutine kvl_rtn", "11  -22  33  44  55", "CS"}},
    {4, {"unknown error (4) in subroutine kvl_rtn", "11  -22  33  44  55", "CS"}},
    {3011, {"unknown error (3011) in subroutine kvl_rtn", "11  -22  33  44  55", "CS"}},
    {5005, {"unknown error (5005) in subroutine kvl_rtn", "11  -22  33  44  55", "CS"}},
    {1000, {"unknown error (1000) in subroutine kvl_rtn", "11  -22  33  44  55", "CS"}},
    {2147483647, {"unknown error (2147483647) in subroutine kvl_rtn", "11  -22  33  44  55", "CS"}},
    {2000, {"unknown error (2000) in subroutine kvl_rtn", "11  -22  33  44  55", "CS"}},
    {3012, {"unknown error (3012) in subroutine kvl_rtn", "11  -22  33  44  55", "CS"}},
};

// Five different values, one of them negative, so that an integer put in the wrong place or
// printed without its sign shows in the line. Code 50, for example, uses them in the order first,
// third, second, fifth: arguments 11 and 33, then -22 < 55.
const std::array<int64_t, 5> kInts{11, -22, 33, 44, 55};

// Collects a report as plain strings without the blank padding. Element 0 is the header and the
// message lines start at 1, which is why the tests below index with [1] and [2]. A null me leaves
// the process number out of the header.
std::vector<std::string> report(int32_t code, std::string_view routine, const std::array<int64_t, 5>& ints,
                                std::string_view text, const int32_t* me = nullptr) {
  // Handed over without being allocated; kvl_ach_errmsg gives it as many lines as the report has.
  kvl::Array1<kvl::MessageLine> msg;
  kvl_ach_errmsg(msg, code, routine, ints, text, me);
  std::vector<std::string> out;
  for (const kvl::MessageLine& l : msg) out.push_back(l.str());
  return out;
}

// The header is built from the code and checked on its own, then removed, so the table has to hold
// only the lines that differ between codes. The trace names the code when a row fails.
TEST(MessageTable, EveryCodeAndRange) {
  for (const TableCase& c : kTableCases) {
    SCOPED_TRACE("code " + std::to_string(c.code));
    std::vector<std::string> got = report(c.code, "kvl_rtn", kInts, "CS");
    // Stops the test before front() and erase(), which are undefined on an empty vector.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), "KORVEL Error (" + std::to_string(c.code) + ") in subroutine: kvl_rtn");
    got.erase(got.begin());
    EXPECT_EQ(got, c.lines);
  }
}

// Looks at the raw lines, since report() hides the padding: each is 132 characters wide and filled
// with blanks.
TEST(MessageTable, LinesAreBlankPaddedMessageLines) {
  kvl::Array1<kvl::MessageLine> msg;
  kvl_ach_errmsg(msg, 136, "kvl_rtn", kInts, "CS");
  // Indices start at 1, so msg(2) is the line after the header; the assertion keeps it from being
  // read when it does not exist.
  ASSERT_EQ(msg.size(), 2);
  EXPECT_EQ(msg(2).full().size(), 132u);
  // The message has 21 characters, so the 22nd shown here is the first blank of the padding.
  EXPECT_EQ(msg(2).full().substr(0, 22), "Format CS  is unknown ");
}

// Code 136 puts the text in a field of three characters with a blank on either side. "CS" becomes
// "CS " and so leaves two blanks before "is", "COOxyz" is cut to "COO", and an empty text leaves
// five blanks in a row. A leading blank counts as one of the three characters, as " C" shows.
TEST(MessageTable, FirstThreeCharactersOfTheText) {
  struct {
    const char* text;
    const char* line;
  } cases[] = {
      {"CS", "Format CS  is unknown"},
      {"COOxyz", "Format COO is unknown"},
      {"", "Format     is unknown"},
      {" C", "Format  C  is unknown"},
  };
  // The streamed text tells which case failed, as all of them share this one expectation.
  for (const auto& c : cases) EXPECT_EQ(report(136, "r", kInts, c.text)[1], c.line) << c.text;
}

// The process number is printed whenever the pointer is given, so process 0 appears as "Process:
// 0." and only a null pointer leaves the prefix out. Trailing blanks of the routine name are
// dropped in the header.
TEST(MessageTable, Header) {
  // Named variables, because the process number is passed by address.
  const int32_t three = 3, zero = 0;
  EXPECT_EQ(report(4010, "kvl_cdall", {}, "kvl_cdalv")[0], "KORVEL Error (4010) in subroutine: kvl_cdall");
  EXPECT_EQ(report(4010, "kvl_cdall", {}, "kvl_cdalv", &three)[0],
            "Process: 3.  KORVEL Error (4010) in subroutine: kvl_cdall");
  EXPECT_EQ(report(-7, "kvl_cdall           ", {}, "", &zero)[0],
            "Process: 0.  KORVEL Error (-7) in subroutine: kvl_cdall");
  // The routine name is a 20-character field; the text a 40-character one.
  EXPECT_EQ(report(4010, "abcdefghijklmnopqrstuvwxy", {}, "")[0],
            "KORVEL Error (4010) in subroutine: abcdefghijklmnopqrst");
  // Of the 45 characters given, 40 remain; the cut leaves no mark in the line.
  EXPECT_EQ(report(4010, "r", {}, std::string(45, 'x'))[1], "Error from call to subroutine " + std::string(40, 'x'));
}

// Integers are printed at their full 64-bit range with no padding, so the smallest one shows all
// its 19 digits and its sign. Where the message has no blank before the number, none is added:
// "MPI error:-5".
TEST(MessageTable, NegativeAndExtremeIntegers) {
  EXPECT_EQ(report(400, "r", {-5, 0, 0, 0, 0}, "")[1], "MPI error:-5");
  EXPECT_EQ(report(4025, "r", {INT64_MIN, 0, 0, 0, 0}, "real(kvl_dpk_)")[1],
            "Error on allocation request for -9223372036854775808 items of type real(kvl_dpk_)");
  // An unknown code prints all five integers even when they are zero. Index 2 is the line after
  // the one that names the code.
  EXPECT_EQ(report(1, "r", {0, 0, 0, 0, 0}, "")[2], "0  0  0  0  0");
}

// With the longest routine name and text the message has 18 + 20 + 23 + 40 + 40 = 141 characters,
// so the last nine are lost and the line ends in "imple". Shorter names and texts cannot make this
// message longer.
TEST(MessageTable, OverlongLineIsCutToOneMessageLine) {
  const std::vector<std::string> got = report(700, std::string(20, 'r'), kInts, std::string(40, 't'));
  // Two lines, header and message: the excess is dropped, not carried over to a third line.
  ASSERT_EQ(got.size(), 2u);
  const std::string full = "Base class method " + std::string(20, 'r') + " called: the class for " +
                           std::string(40, 't') + " is missing an overriding implementation";
  EXPECT_EQ(got[1], full.substr(0, 132));
}

// What the printers write: 1 + k lines, header first, no trailing blanks.
TEST(MessageTable, ErrmsgWritesTrimmedLines) {
  // For code 1 the text has a line of its own, which is written even when the text is empty; that
  // is why the expected output ends in two newlines. Code 0 ignores the text "x", because its
  // message has no place for it.
  struct {
    int32_t code;
    const char* text;
    std::string out;
  } cases[] = {
      {4010, "kvl_cdalv", "KORVEL Error (4010) in subroutine: kvl_cdall\nError from call to subroutine kvl_cdalv\n"},
      {1, "", "KORVEL Error (1) in subroutine: kvl_cdall\nunknown error (1) in subroutine kvl_cdall\n"
              "0  0  0  0  0\n\n"},
      {0, "x", "KORVEL Error (0) in subroutine: kvl_cdall\nerror on calling perror. err_c must be greater than 0\n"},
      {3999, "", "KORVEL Error (3999) in subroutine: kvl_cdall\nThis method requires an external support library.\n"
                 "Fix configure and rebuild the software.\n"},
  };
  for (const auto& c : cases) {
    // Capturing starts anew for each case, so each output is compared alone.
    testing::internal::CaptureStderr();
    // The name comes with its blank padding, as a record stores it, and must be printed without
    // it. The empty braces stand for five zeros, which code 1 prints.
    kvl_errmsg(kvl::io::stderr_unit, c.code, "kvl_cdall           ", {}, c.text);
    // Pushes out what is still buffered in stderr before the captured text is read back.
    std::fflush(stderr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.out) << c.code;
  }
}

}  // namespace

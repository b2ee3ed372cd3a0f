#include <gtest/gtest.h>

#include <string>

#include "korvel/base/modules/auxil/kvl_string.hpp"

namespace {

struct CaseCase {
  std::string in, upper, lower;
};

const CaseCase kCases[] = {
    {"", "", ""},
    {"cSr", "CSR", "csr"},
    {"CSR", "CSR", "csr"},
    {"COO", "COO", "coo"},
    {"MatrixMarket", "MATRIXMARKET", "matrixmarket"},
    {"Array", "ARRAY", "array"},
    {"azAZ", "AZAZ", "azaz"},
    // Digits, blank, underscore, punctuation and the six codes between Z and a stay.
    {"0 9_.,;[\\]^_`{|}~@", "0 9_.,;[\\]^_`{|}~@", "0 9_.,;[\\]^_`{|}~@"},
    // Trailing blanks are kept: ten characters in, ten out.
    {"coo       ", "COO       ", "coo       "},
    // Bytes of code 128 and above (UTF-8 of a-umlaut and e-acute, 0xFF) stay.
    {"\xC3\xA4\xC3\xA9\xFFx", "\xC3\xA4\xC3\xA9\xFFX", "\xC3\xA4\xC3\xA9\xFFx"},
    {std::string("a\0b", 3), std::string("A\0B", 3), std::string("a\0b", 3)},
};

TEST(StringCase, TableOfConversions) {
  for (const CaseCase& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(kvl_toupperc(c.in), c.upper);
    EXPECT_EQ(kvl_tolowerc(c.in), c.lower);
    std::string out(c.in.size(), '#');
    kvl_sub_toupperc(c.in, out);
    EXPECT_EQ(out, c.upper);
  }
}

TEST(StringCase, EveryByteMapsAsAsciiLetters) {
  for (int b = 0; b < 256; ++b) {
    const std::string in(1, static_cast<char>(b));
    const int up = (b >= 'a' && b <= 'z') ? b - 32 : b;
    const int low = (b >= 'A' && b <= 'Z') ? b + 32 : b;
    EXPECT_EQ(static_cast<unsigned char>(kvl_toupperc(in)[0]), up) << b;
    EXPECT_EQ(static_cast<unsigned char>(kvl_tolowerc(in)[0]), low) << b;
  }
}

TEST(StringCase, SubToUpperTouchesOnlyTheLeadingPositions) {
  std::string out = "##########";
  kvl_sub_toupperc("csr", out);
  EXPECT_EQ(out, "CSR#######");
  kvl_sub_toupperc("", out);
  EXPECT_EQ(out, "CSR#######");
  // A short output receives only what it holds, nothing past its end.
  std::string buf = "xy|guard";
  kvl_sub_toupperc("abcd", std::span<char>(buf.data(), 2));
  EXPECT_EQ(buf, "AB|guard");
}

}  // namespace

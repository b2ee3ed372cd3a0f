#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <string>

#include "korvel/base/modules/infra/kvl_format.hpp"

namespace {

using kvl::fmt::edit_A;
using kvl::fmt::edit_ES;
using kvl::fmt::edit_F;
using kvl::fmt::edit_I;

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::nan("");

struct RealCase {
  double v;
  int w, d;
  const char* want;
};

void PrintTo(const RealCase& c, std::ostream* os) { *os << c.v << " w=" << c.w << " d=" << c.d; }

class ESCase : public ::testing::TestWithParam<RealCase> {};
TEST_P(ESCase, Field) {
  const RealCase& c = GetParam();
  EXPECT_EQ(edit_ES(c.v, c.w, c.d), c.want);
}
INSTANTIATE_TEST_SUITE_P(
    Table, ESCase,
    ::testing::Values(
        // The Matrix Market value field.
        RealCase{0.0, 26, 18, "  0.000000000000000000E+00"},
        RealCase{-0.0, 26, 18, " -0.000000000000000000E+00"},
        RealCase{0.5, 26, 18, "  5.000000000000000000E-01"},
        RealCase{-0.5, 26, 18, " -5.000000000000000000E-01"},
        RealCase{1e-300, 26, 18, "  1.000000000000000025-300"},
        RealCase{static_cast<double>(0.1f), 26, 18, "  1.000000014901161194E-01"},
        RealCase{std::numeric_limits<double>::denorm_min(), 26, 18, "  4.940656458412465442-324"},
        RealCase{std::numeric_limits<double>::max(), 26, 18, "  1.797693134862315708+308"},
        // Rounding carries into the exponent, also across the two/three digit boundary.
        RealCase{9.9996, 10, 3, " 1.000E+01"},
        RealCase{9.9994, 10, 3, " 9.999E+00"},
        RealCase{9.996e99, 9, 2, " 1.00+100"},
        RealCase{9.9996e-100, 9, 2, " 1.00E-99"},
        RealCase{1e-100, 9, 2, " 1.00-100"},
        RealCase{1e-310, 10, 3, " 1.000-310"},
        // No decimals: the point stays; exact halves go to the even digit.
        RealCase{2.5, 6, 0, "2.E+00"},
        RealCase{3.5, 6, 0, "4.E+00"},
        // Too narrow: one more than fits, with and without the sign.
        RealCase{-9.9996, 9, 3, "*********"},
        RealCase{1e-5, 7, 1, "1.0E-05"},
        RealCase{1e-5, 6, 1, "******"},
        RealCase{-1.5, 0, 2, "-1.50E+00"},
        RealCase{inf, 26, 18, "                  Infinity"},
        RealCase{-inf, 26, 18, "                 -Infinity"},
        RealCase{nan, 26, 18, "                       NaN"}));

class FCase : public ::testing::TestWithParam<RealCase> {};
TEST_P(FCase, Field) {
  const RealCase& c = GetParam();
  EXPECT_EQ(edit_F(c.v, c.w, c.d), c.want);
}
INSTANTIATE_TEST_SUITE_P(
    Table, FCase,
    ::testing::Values(
        RealCase{5.96e-8, 20, 10, "        0.0000000596"},
        RealCase{0.0059957345780853885, 20, 10, "        0.0059957346"},
        RealCase{static_cast<double>(0.253f), 20, 10, "        0.2529999912"},
        // The timer field: values that need more than ten columns.
        RealCase{1234567.891, 10, 2, "1234567.89"},
        RealCase{-123456.891, 10, 2, "-123456.89"},
        RealCase{-1234567.891, 10, 2, "**********"},
        RealCase{1e10, 10, 2, "**********"},
        RealCase{-std::numeric_limits<double>::max(), 10, 2, "**********"},
        // Rounding follows the binary value: 0.05 lies above the half, 0.35 below, 0.25 and
        // 0.125 are exact halves and go to the even digit.
        RealCase{0.05, 5, 1, "  0.1"},
        RealCase{0.35, 5, 1, "  0.3"},
        RealCase{0.25, 5, 1, "  0.2"},
        RealCase{-0.25, 5, 1, " -0.2"},
        RealCase{0.125, 6, 2, "  0.12"},
        RealCase{0.375, 6, 2, "  0.38"},
        RealCase{2.675, 6, 2, "  2.67"},
        // Negative zero, and a negative value that rounds to zero, keep their sign.
        RealCase{-0.0, 5, 1, " -0.0"},
        RealCase{-0.01, 5, 1, " -0.0"},
        RealCase{0.0, 5, 1, "  0.0"},
        // The zero before the point goes only when the field has no room for it.
        RealCase{0.5, 4, 2, "0.50"},
        RealCase{0.5, 3, 2, ".50"},
        RealCase{-0.5, 4, 2, "-.50"},
        RealCase{-0.5, 3, 2, "***"},
        RealCase{-0.001, 4, 2, "-.00"},
        RealCase{0.96, 3, 1, "1.0"},
        RealCase{0.94, 3, 1, "0.9"},
        RealCase{9.999, 5, 2, "10.00"},
        RealCase{9.999, 4, 2, "****"},
        RealCase{99.96, 4, 1, "****"},
        // No decimals: "N." with its digit, which cannot be dropped.
        RealCase{2.5, 5, 0, "   2."},
        RealCase{0.4, 5, 0, "   0."},
        RealCase{-0.4, 5, 0, "  -0."},
        RealCase{0.4, 2, 0, "0."},
        RealCase{0.4, 1, 0, "*"},
        // Minimal width.
        RealCase{-12.345, 0, 2, "-12.35"},
        RealCase{0.5, 0, 2, ".50"},
        RealCase{0.0, 0, 0, "0."},
        // Infinity in a narrowing field, NaN without a sign.
        RealCase{inf, 10, 2, "  Infinity"},
        RealCase{-inf, 10, 2, " -Infinity"},
        RealCase{inf, 8, 2, "Infinity"},
        RealCase{-inf, 9, 2, "-Infinity"},
        RealCase{-inf, 8, 2, "    -Inf"},
        RealCase{inf, 7, 2, "    Inf"},
        RealCase{-inf, 4, 2, "-Inf"},
        RealCase{-inf, 3, 2, "***"},
        RealCase{inf, 3, 2, "Inf"},
        RealCase{-inf, 0, 2, "-Inf"},
        RealCase{nan, 10, 2, "       NaN"},
        RealCase{-nan, 10, 2, "       NaN"},
        RealCase{nan, 2, 1, "**"}));

TEST(EditF, WideFieldsAndManyDecimals) {
  // The exact binary value of 0.1 to 30 places, and a value with 309 integer digits.
  EXPECT_EQ(edit_F(0.1, 32, 30), "0.100000000000000005551115123126");
  const std::string big = edit_F(std::numeric_limits<double>::max(), 0, 1);
  EXPECT_EQ(big.size(), 311u);
  EXPECT_EQ(big.substr(0, 6), "179769");
  EXPECT_EQ(big.substr(big.size() - 2), ".0");
  EXPECT_EQ(edit_ES(1.0, 0, 600).size(), 606u);
}

struct IntCase {
  int64_t v;
  int w, m;
  const char* want;
};

void PrintTo(const IntCase& c, std::ostream* os) { *os << c.v << " w=" << c.w << " m=" << c.m; }

class ICase : public ::testing::TestWithParam<IntCase> {};
TEST_P(ICase, Field) {
  const IntCase& c = GetParam();
  EXPECT_EQ(edit_I(c.v, c.w, c.m), c.want);
  if (c.m == 1) {
    EXPECT_EQ(edit_I(c.v, c.w), c.want);
  }
}
INSTANTIATE_TEST_SUITE_P(
    Table, ICase,
    ::testing::Values(
        IntCase{42, 5, 1, "   42"},
        IntCase{123456, 5, 1, "*****"},
        IntCase{-1234, 5, 1, "-1234"},
        IntCase{-12345, 5, 1, "*****"},
        IntCase{-42, 0, 1, "-42"},
        IntCase{0, 0, 1, "0"},
        IntCase{INT64_MIN, 20, 1, "-9223372036854775808"},
        IntCase{INT64_MIN, 19, 1, "*******************"},
        IntCase{INT64_MAX, 0, 1, "9223372036854775807"},
        // Zero-padded digits (the time stamp and the three-digit field width).
        IntCase{7, 5, 3, "  007"},
        IntCase{-7, 5, 3, " -007"},
        IntCase{-7, 4, 3, "-007"},
        IntCase{-7, 3, 3, "***"},
        IntCase{-7, 0, 3, "-007"},
        IntCase{2026, 2, 2, "**"},
        IntCase{2026, 4, 2, "2026"},
        IntCase{9, 2, 2, "09"},
        // With m = 0 a zero has no digit: the field is blank.
        IntCase{0, 5, 0, "     "},
        IntCase{0, 0, 0, " "},
        IntCase{3, 5, 0, "    3"}));

TEST(EditA, CutOnTheRightPaddedOnTheLeft) {
  EXPECT_EQ(edit_A("abcdef", 3), "abc");
  EXPECT_EQ(edit_A("abc", 8), "     abc");
  EXPECT_EQ(edit_A("abc", 3), "abc");
  EXPECT_EQ(edit_A("", 2), "  ");
  EXPECT_EQ(edit_A("abc"), "abc");
}

TEST(Append, BuildsOneLineFromFields) {
  // A Matrix Market entry line: row and column in W = 4 columns, then the value.
  std::string line;
  kvl::fmt::append_I(line, 12, 4);
  line.push_back(' ');
  kvl::fmt::append_I(line, 3, 4);
  line.push_back(' ');
  kvl::fmt::append_ES(line, -0.5, 26, 18);
  EXPECT_EQ(line, "  12    3  -5.000000000000000000E-01");
  // A timer line: the label is blank-padded to its 36 characters before A36 sees it.
  line.clear();
  std::string label = "Assembly:";
  label.resize(40, ' ');
  kvl::fmt::append_A(line, label, 36);
  line.append(" Sum: ");
  kvl::fmt::append_F(line, 1.5, 10, 2);
  EXPECT_EQ(line, "Assembly:" + std::string(27, ' ') + " Sum:       1.50");
}

TEST(FreeLine, BlankSeparatedMinimalItems) {
  using kvl::fmt::FreeLine;
  EXPECT_EQ((FreeLine() << "").str(), " ");
  EXPECT_EQ(FreeLine().str(), " ");
  EXPECT_EQ((FreeLine() << "Error: bad input sizes").str(), " Error: bad input sizes");
  EXPECT_EQ((FreeLine() << "l2gv2 err" << -3).str(), " l2gv2 err -3");
  EXPECT_EQ((FreeLine() << int64_t{10} << int16_t{1} << uint32_t{7}).str(), " 10 1 7");
  // Shortest forms that read back exactly.
  EXPECT_EQ((FreeLine() << 0.1 << 1e-300 << 0.1f << 100.0).str(), " 0.1 1e-300 0.1 100");
  EXPECT_EQ((FreeLine() << std::complex<double>(1.5, -2.0)).str(), " (1.5,-2)");
  EXPECT_EQ((FreeLine() << inf << -inf << nan).str(), " Infinity -Infinity NaN");
  // A character is text, a logical is T or F, not a number.
  EXPECT_EQ((FreeLine() << 'x' << true << false).str(), " x T F");
}

}  // namespace

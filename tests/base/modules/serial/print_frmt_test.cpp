// The Matrix Market entry descriptor of the eight members: index width from the sizes and the
// renumbering arrays, the value part by value type, 80 characters.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "korvel/base/modules/serial/kvl_base_mat.hpp"

namespace {

// Checks the 80-character format text that the get_print_frmt functions return for real and
// complex values with 4-byte and 8-byte indices. A table gives the sizes, up to three index arrays
// and the expected width; every row goes through the eight functions, and real_frmt or
// complex_frmt builds the text to compare with, filled with blanks by padded. After the table come
// the 8-byte extremes and two literal texts, which do not depend on those builders.
std::string padded(std::string s) {
  s.resize(80, ' ');
  return s;
}
std::string real_frmt(const char* w) {
  return padded(std::string("(2(i") + w + ",1x),es26.18,1x,2(i" + w + ",1x))");
}
std::string complex_frmt(const char* w) {
  return padded(std::string("(2(i") + w + ",1x),2(es26.18,1x),2(i" + w + ",1x))");
}

using Span = kvl::opt_index_span<int64_t>;

TEST(PrintFrmt, WidthFromSizesAndRenumbering) {
  const std::vector<int64_t> neg = {3, -120, 7, 1, 1, 1, 1, 1, 1, 1};
  const std::vector<int64_t> short_iv = {1, 2, 5000};
  const std::vector<int64_t> big = {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
  // The width is one more than the digits of the largest magnitude read, sizes below 1 counting as
  // 1: -120 has three digits and gives 004. The rows 9999999 and 999999999 expect two more than
  // their digits (009 and 011), so a plain digit count would fail there.
  const struct {
    const char* what;
    int64_t nr, nc;
    Span iv, ivr, ivc;
    const char* w;
  } cases[] = {
      {"100000 square", 100000, 100000, {}, {}, {}, "007"},
      {"0 x 0", 0, 0, {}, {}, {}, "002"},
      {"nmx 9", 9, 3, {}, {}, {}, "002"},
      {"nmx 10", 2, 10, {}, {}, {}, "003"},
      {"1000 square", 1000, 1000, {}, {}, {}, "005"},
      {"ivr with -120 on 10 rows", 10, 10, {}, neg, {}, "004"},
      {"ivc with -120 on 10 columns", 10, 10, {}, {}, neg, "004"},
      {"iv with -120", 10, 10, neg, {}, {}, "004"},
      {"ivr read over nr rows only", 1, 10, {}, neg, {}, "003"},
      {"99999", 99999, 1, {}, {}, {}, "006"},
      {"10000", 1, 10000, {}, {}, {}, "006"},
      {"9999999", 9999999, 1, {}, {}, {}, "009"},
      {"999999999 rounds up in single precision", 999999999, 1, {}, {}, {}, "011"},
      {"10^9", 1000000000, 1, {}, {}, {}, "011"},
      {"iv past nc: nr 3, nc 2, iv (1, 2, 5000)", 3, 2, short_iv, {}, {}, "002"},
      {"iv shorter than nc", 2, 10, short_iv, {}, {}, "005"},
      {"negative sizes count as 1", -50, -7, {}, {}, {}, "002"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The largest size in the table is 10^9, so the narrowed calls get the same numbers.
    const auto nr32 = static_cast<int32_t>(c.nr), nc32 = static_cast<int32_t>(c.nc);
    EXPECT_EQ(kvl_d_get_print_frmt(nr32, nc32, 0, c.iv, c.ivr, c.ivc), real_frmt(c.w));
    // The third argument varies over the calls (0, 12345, -1, 7) and must not change the width.
    EXPECT_EQ(kvl_s_get_print_frmt(nr32, nc32, 12345, c.iv, c.ivr, c.ivc), real_frmt(c.w));
    EXPECT_EQ(kvl_c_get_print_frmt(nr32, nc32, -1, c.iv, c.ivr, c.ivc), complex_frmt(c.w));
    EXPECT_EQ(kvl_z_get_print_frmt(nr32, nc32, 7, c.iv, c.ivr, c.ivc), complex_frmt(c.w));
    EXPECT_EQ(kvl_ld_get_print_frmt(c.nr, c.nc, 0, c.iv, c.ivr, c.ivc), real_frmt(c.w));
    EXPECT_EQ(kvl_ls_get_print_frmt(c.nr, c.nc, 0, c.iv, c.ivr, c.ivc), real_frmt(c.w));
    EXPECT_EQ(kvl_lc_get_print_frmt(c.nr, c.nc, 0, c.iv, c.ivr, c.ivc), complex_frmt(c.w));
    EXPECT_EQ(kvl_lz_get_print_frmt(c.nr, c.nc, 0, c.iv, c.ivr, c.ivc), complex_frmt(c.w));
  }
  // 8-byte extremes: the most negative value has the largest magnitude (no overflow).
  EXPECT_EQ(kvl_ld_get_print_frmt(std::numeric_limits<int64_t>::max(), 1, 0), real_frmt("020"));
  // A span of one element against nc = 2: reading has to stop at the end of the span.
  EXPECT_EQ(kvl_ld_get_print_frmt(2, 2, 0, std::span<const int64_t>(big.data() + 1, 1)), real_frmt("020"));
  EXPECT_EQ(kvl_lz_get_print_frmt(2, 2, 0, {}, big), complex_frmt("020"));
  // The examples' texts in full.
  EXPECT_EQ(kvl_d_get_print_frmt(100000, 100000, 0), "(2(i007,1x),es26.18,1x,2(i007,1x))" + std::string(46, ' '));
  // The text takes 37 characters; the 38th is the first blank of the filling.
  EXPECT_EQ(kvl_z_get_print_frmt(1000, 1000, 0).substr(0, 38), "(2(i005,1x),2(es26.18,1x),2(i005,1x)) ");
}

}  // namespace

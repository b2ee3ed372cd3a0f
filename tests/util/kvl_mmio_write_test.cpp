// Writers of Matrix Market array files: the layout of every line, and round trips through the
// readers.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <regex>

#include "tests/util/mmio_test_support.hpp"

namespace {

class VectorWrite : public mmio_test::MmFiles {};

TEST_F(VectorWrite, LinesOfAVectorFile) {
  const double inf = std::numeric_limits<double>::infinity();
  kvl::Array1<double> b;
  ASSERT_TRUE(b.allocate(8));
  // The values cover the layout cases: zero, both signs, two- and three-digit exponents, an
  // infinity and the smallest subnormal.
  const double v[8] = {0.0, 0.5, -0.5, 1e-100, -1.5e200, 123.456, inf, std::numeric_limits<double>::denorm_min()};
  std::copy(v, v + 8, b.begin());
  const std::string p = path("v.mtx");
  int32_t info = 1;
  // The header's trailing blanks must not reach the file, so the second line ends right after
  // "vector".
  mm_dvet1_write(b, "Positive vector   ", info, {.filename = p});
  ASSERT_EQ(info, 0);
  // Each value is right-justified in 26 columns. A three-digit exponent takes the place of the
  // letter E, so 1e-100 ends in "-100" and the width stays the same.
  EXPECT_EQ(contents(p),
            "%%MatrixMarket matrix array real general\n"
            "% Positive vector\n"
            "% \n"
            " 8 1\n"
            "  0.000000000000000000E+00\n"
            "  5.000000000000000000E-01\n"
            " -5.000000000000000000E-01\n"
            "  1.000000000000000020-100\n"
            " -1.499999999999999955+200\n"
            "  1.234560000000000031E+02\n"
            "                  Infinity\n"
            "  4.940656458412465442-324\n");
  EXPECT_FALSE(kvl::io::is_open(99));
}

TEST_F(VectorWrite, SinglePrecisionValuesAreWrittenExactly) {
  const float v[3] = {0.1f, -3.0f, 1e-40f};
  const std::string p = path("s.mtx");
  int32_t info = 1;
  mm_svet1_write(kvl::StridedView<const float>(v, 3), "", info, {.iunit = 12, .filename = p});
  ASSERT_EQ(info, 0);
  const auto lines = lines_of(p);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[1], "% ");
  // The float is widened to double before printing, which is exact, so the digits show the value
  // 0.1f really holds. The subnormal 1e-40f likewise prints as 9.999946...E-41.
  EXPECT_EQ(lines[4], "  1.000000014901161194E-01");
  EXPECT_EQ(lines[5], " -3.000000000000000000E+00");
  EXPECT_EQ(lines[6], "  9.999946101114759582E-41");
  EXPECT_FALSE(kvl::io::is_open(12));
}

// 10^5 values of every magnitude (three-digit exponents, subnormals, both signs, zero) come
// back exactly through the double reader; the single reader gives from_chars into float of
// each written text.
TEST_F(VectorWrite, RoundTripOfManyValues) {
  constexpr int n = 100000;
  std::mt19937_64 gen(2024);
  std::uniform_int_distribution<uint64_t> bits;
  kvl::Array1<double> b;
  ASSERT_TRUE(b.allocate(n));
  for (int i = 0; i < n; ++i) {
    double x;
    do {
      const uint64_t u = bits(gen);
      // Random bit patterns spread the exponents over the whole range of double, where a uniform
      // draw of values would cluster near the top. Patterns that are NaN or infinite are drawn
      // again.
      std::memcpy(&x, &u, sizeof x);
    } while (!std::isfinite(x));
    // Indices 0, 50, 100 hold +0.0 and 25, 75, 125 hold -0.0, so the two extremes stored next at 1
    // and 2 overwrite neither kind.
    b[i] = i % 50 == 0 ? 0.0 : (i % 50 == 25 ? -0.0 : x);
  }
  b[1] = std::numeric_limits<double>::denorm_min();
  b[2] = -std::numeric_limits<double>::max();
  const std::string p = path("big.mtx");
  int32_t info = 1;
  mm_dvet1_write(b, "Random vector", info, {.filename = p});
  ASSERT_EQ(info, 0);

  kvl::Array1<double> d;
  mm_dvet_read(d, info, {.filename = p});
  ASSERT_EQ(info, 0);
  ASSERT_EQ(d.size(), n);
  // Bytes are compared because == would accept 0.0 for -0.0. The 19 significant digits written are
  // more than the 17 that identify any double.
  for (int i = 0; i < n; ++i) ASSERT_EQ(std::memcmp(&d[i], &b[i], sizeof(double)), 0) << i;

  kvl::Array1<float> s;
  mm_svet_read(s, info, {.filename = p});
  ASSERT_EQ(info, 0);
  ASSERT_EQ(s.size(), n);
  const std::regex layout(R"(^ {1,2}-?[0-9]\.[0-9]{18}(E[+-][0-9]{2}|[+-][0-9]{3})$)");
  const auto lines = lines_of(p);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(n) + 4);
  for (int i = 0; i < n; ++i) {
    // Four lines come before the values: banner, header, the blank comment and the sizes.
    const std::string& t = lines[static_cast<std::size_t>(i) + 4];
    ASSERT_EQ(t.size(), 26u) << t;
    // The width is checked on every line, the pattern on the first 2000 only.
    if (i < 2000) {
      ASSERT_TRUE(std::regex_match(t, layout)) << t;
    }
    // from_chars takes the exponent with its letter.
    std::string e = t.substr(t.find_first_not_of(' '));
    // The last four characters are the sign and three digits, so "1.000000000000000020-100"
    // becomes "1.000000000000000020E-100".
    if (e.find('E') == std::string::npos) e.insert(e.size() - 4, "E");
    float want = 0;
    const auto r = std::from_chars(e.data(), e.data() + e.size(), want);
    // from_chars leaves its result untouched when out of range, so the expected value is built
    // here: 1e-100 gives 0, -1.5e200 gives -infinity, and the sign is kept for the byte
    // comparison.
    if (r.ec == std::errc::result_out_of_range)  // beyond float: zero or infinity
      want = std::copysign(std::abs(d[i]) < 1 ? 0.0f : std::numeric_limits<float>::infinity(), std::signbit(d[i]) ? -1.0f : 1.0f);
    ASSERT_EQ(std::memcmp(&s[i], &want, sizeof(float)), 0) << t;
  }
}

TEST_F(VectorWrite, BlockInColumnOrder) {
  kvl::Array2<double> b;
  ASSERT_TRUE(b.allocate(3, 2));
  // Each value spells its row and column: 31 is row 3, column 1. In the file 31 is therefore
  // followed by 12, the top of the second column.
  for (int64_t j = 1; j <= 2; ++j)
    for (int64_t i = 1; i <= 3; ++i) b(i, j) = static_cast<double>(10 * i + j);
  const std::string p = path("b.mtx");
  int32_t info = 1;
  mm_dvet2_write(b, "block", info, {.filename = p});
  ASSERT_EQ(info, 0);
  const auto lines = lines_of(p);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[3], " 3 2");
  EXPECT_EQ(lines[4], "  1.100000000000000000E+01");
  EXPECT_EQ(lines[6], "  3.100000000000000000E+01");
  EXPECT_EQ(lines[7], "  1.200000000000000000E+01");

  kvl::Array2<double> r;
  mm_dvet2_read(r, info, {.filename = p});
  ASSERT_EQ(info, 0);
  ASSERT_EQ(r.extent(1), 3);
  ASSERT_EQ(r.extent(2), 2);
  for (int64_t k = 0; k < 6; ++k) EXPECT_EQ(r[k], b[k]);

  // A block inside a larger one (leading dimension 4) writes its own rows only.
  float big[8] = {1, 2, 3, -1, 4, 5, 6, -1};
  kvl::Array2<float> back;
  // The -1 entries are the fourth row of the larger array. A writer that ignored the leading
  // dimension would put -1 after 3, and the values read back would not be 1 to 6.
  mm_svet2_write(kvl::MatView<const float>(big, 3, 2, 4), "", info, {.filename = p});
  ASSERT_EQ(info, 0);
  mm_svet2_read(back, info, {.filename = p});
  ASSERT_EQ(info, 0);
  ASSERT_EQ(back.size(), 6);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(back[k], static_cast<float>(k + 1));
}

// Writing or closing that fails is reported: a full device gives the system's error number,
// a message, and the unit is free again.
TEST_F(VectorWrite, FailedWritesAreReported) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  kvl::Array1<double> b;
  ASSERT_TRUE(b.allocate(100000));
  std::fill(b.begin(), b.end(), 1.0);
  // One value makes a file of 80 bytes, which a buffered stream may hold until it is closed;
  // 100000 values make about 2.7 MB, too much to be held back that way.
  for (int64_t n : {int64_t{1}, int64_t{100000}}) {
    int32_t info = 0;
    const std::string err = kvl_test::stderr_of(
        [&] { mm_dvet1_write(kvl::StridedView<const double>(b.data(), n), "x", info, {.filename = "/dev/full"}); });
    EXPECT_EQ(info, ENOSPC) << n;
    EXPECT_NE(err.find("mm_vet_write: write error on file 99 during output"), std::string::npos) << err;
    EXPECT_FALSE(kvl::io::is_open(99));
  }
}

}  // namespace

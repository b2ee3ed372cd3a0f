// CSC Matrix Market printing over the eight members, compared byte for byte: the header lines,
// the size line (the entries the pointers describe), columns in order and each column's
// entries in storage order, the renumbering vectors and the index width, what is printed where
// a number would not fit or a vector does not reach, and the COO printer's text for the same
// entries column by column.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"
#include "korvel/korvel.hpp"
#include "tests/base/modules/serial/compressed_access_support.hpp"
#include "tests/base/modules/serial/csc_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"
#include "tests/support/kvl_test_unit_text.hpp"

namespace {

using lines_test::span64;
using namespace std::string_view_literals;

using kvl_test::unit_text;

const std::string six = "  6.000000000000000000E+00";
const std::string one = "  1.000000000000000000E+00";
const std::string three = "  3.000000000000000000E+00";
const std::string zero = "  0.000000000000000000E+00";

template <class M>
struct CscPrint : lines_test::PrintTest<M> {
  using Mat = typename M::Mat;
  // 3 x 2 with (1,1) 6, (2,1) 1, (3,2) 3.
  static void sample(Mat& a) { csc_test::set_csc(a, 3, 2, {1, 3, 4}, {1, 2, 3}, {6, 1, 3}); }
};
TYPED_TEST_SUITE(CscPrint, csc_test::Members);

TYPED_TEST(CscPrint, HeaderSizeLineAndEntries) {
  using Mat = typename TestFixture::Mat;
  const auto v = [](const std::string& x) { return TestFixture::value(x); };
  const std::string b = TestFixture::banner();
  Mat a;
  TestFixture::sample(a);
  const std::string body =
      "%\n% COO\n 3 2 3\n 1  1 " + v(six) + "\n 2  1 " + v(one) + "\n 3  2 " + v(three) + "\n";
  Mat fresh;
  Mat freed;
  TestFixture::sample(freed);
  freed.free();
  Mat allocated;
  allocated.allocate_mnnz(4, 3);
  Mat nocols;
  csc_test::set_csc(nocols, 3, 0, {1}, {}, {});
  Mat noentries;
  csc_test::set_csc(noentries, 2, 2, {1, 1, 1}, {}, {});
  Mat gaps;  // an empty column prints nothing; rows in storage order; a stored zero prints
  csc_test::set_csc(gaps, 4, 3, {1, 1, 3, 4}, {4, 2, 1}, {0, 1, 6});
  TestFixture::expect_heads({
      {"no head", &a, {}, b + body},
      {"head", &a, "x", b + "% x\n" + body},
      {"empty head", &a, "", b + "% \n" + body},
      {"a newline in head", &a, "x\ny"sv, b + "% x y\n" + body},
      {"a new object", &fresh, {}, b + "%\n% COO\n 0 0 0\n"},
      {"a freed matrix", &freed, {}, b + "%\n% COO\n 0 0 0\n"},
      {"after allocate_mnnz", &allocated, {}, b + "%\n% COO\n 4 3 0\n"},
      {"no columns", &nocols, {}, b + "%\n% COO\n 3 0 0\n"},
      {"no entries", &noentries, {}, b + "%\n% COO\n 2 2 0\n"},
      {"an empty column, storage order, a stored zero", &gaps, {},
       b + "%\n% COO\n 4 3 3\n 4  2 " + v(zero) + "\n 2  2 " + v(one) + "\n 1  3 " + v(six) + "\n"},
  });
}

// The renumbering vectors: which acts, the width they all set, the size line left alone, and
// the asterisks of an index a vector does not reach (nothing read beyond the vector).
TYPED_TEST(CscPrint, Renumbering) {
  using Mat = typename TestFixture::Mat;
  const auto v = [](const std::string& x) { return TestFixture::value(x); };
  const std::string h = TestFixture::banner() + "%\n% COO\n";
  Mat a;
  TestFixture::sample(a);
  const std::vector<int64_t> iv = {7, 8, 9}, ivr = {1, 2, 12345}, ivc = {-40, 5}, big = {1, 2, 1000};
  const span64 IV(iv), IVR(ivr), IVC(ivc), EMPTY(std::span<const int64_t>(iv.data(), 0));
  const span64 IVR2(std::span<const int64_t>(ivr.data(), 2));
  Mat tall;  // 3 x 1 with (3,1) 1: the width service reads iv(1) alone, row 3 prints iv(3)
  csc_test::set_csc(tall, 3, 1, {1, 2}, {3}, {1});
  TestFixture::expect_renumbered({
      {"iv alone", &a, IV, {}, {},
       h + " 3 2 3\n 7  7 " + v(six) + "\n 8  7 " + v(one) + "\n 9  8 " + v(three) + "\n"},
      {"iv wins, ivr counts for W", &a, IV, IVR, {},
       h + " 3 2 3\n     7      7 " + v(six) + "\n     8      7 " + v(one) + "\n     9      8 " + v(three) + "\n"},
      {"ivc alone", &a, {}, {}, IVC,
       h + " 3 2 3\n  1 -40 " + v(six) + "\n  2 -40 " + v(one) + "\n  3   5 " + v(three) + "\n"},
      {"an empty iv", &a, EMPTY, {}, {},
       h + " 3 2 3\n** ** " + v(six) + "\n** ** " + v(one) + "\n** ** " + v(three) + "\n"},
      {"ivr short of row 3", &a, {}, IVR2, {},
       h + " 3 2 3\n 1  1 " + v(six) + "\n 2  1 " + v(one) + "\n**  2 " + v(three) + "\n"},
      {"iv with more rows than columns", &tall, span64(big), {}, {}, h + " 3 1 1\n 1000     1 " + v(one) + "\n"},
  });
}

// The CSC text is the COO printer's for the same entries in column order, every option alike
// (the CSR case transposed).
TYPED_TEST(CscPrint, SameTextAsCoo) { lines_test::same_text_as_coo<lines_test::cols, TypeParam>(); }

TEST(CscPrintValues, ScientificFieldsAndTheProcedures) {
  kvl_test::reset_error_state();
  const auto last_line = [](const std::string& s) {
    const std::size_t e = s.size() - 1, b = s.rfind('\n', e - 1) + 1;
    return s.substr(b, e - b);
  };
  kvl_d_csc_sparse_mat d;
  csc_test::set_csc(d, 1, 1, {1, 2}, {1}, {1e-300});
  const std::string dtext = unit_text([&](int32_t u) { kvl_d_csc_print(u, d); });
  EXPECT_EQ(last_line(dtext), " 1  1   1.000000000000000025-300");
  kvl_ld_csc_sparse_mat ld;
  csc_test::set_csc(ld, 1, 1, {1, 2}, {1}, {1e-300});
  EXPECT_EQ(unit_text([&](int32_t u) { kvl_ld_csc_print(u, ld); }), dtext);
  kvl_z_csc_sparse_mat z;
  csc_test::set_csc(z, 1, 1, {1, 2}, {1}, {0});
  z.val[0] = {1.5, -2.0};
  EXPECT_EQ(last_line(unit_text([&](int32_t u) { kvl_z_csc_print(u, z); })),
            " 1  1   1.500000000000000000E+00  -2.000000000000000000E+00");
  kvl_s_csc_sparse_mat s;
  csc_test::set_csc(s, 1, 1, {1, 2}, {1}, {0.1});
  EXPECT_EQ(last_line(unit_text([&](int32_t u) { kvl_s_csc_print(u, s); })), " 1  1   1.000000014901161194E-01");
  kvl_lc_csc_sparse_mat lc;
  csc_test::set_csc(lc, 1, 1, {1, 2}, {1}, {0});
  lc.val[0] = {0.1f, 4.0f};
  EXPECT_EQ(last_line(unit_text([&](int32_t u) { kvl_lc_csc_print(u, lc, {}, "c"); })),
            " 1  1   1.000000014901161194E-01   4.000000000000000000E+00");
  EXPECT_EQ(kvl_get_numerr(), 0);
}

}  // namespace

// CSR Matrix Market printing over the twelve classes (ECSR prints as CSR), compared byte for
// byte: the header lines, the size line (the entries the pointers describe), rows in order and
// each row's entries in storage order, the renumbering vectors and the index width, what is
// printed where a number would not fit or a vector does not reach; and the same text as the COO
// printer gives for the same entries, by rows and (the frame's column source) by columns.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_csr_reach.hpp"
#include "korvel/base/serial/impl/kvl_mm_print.hpp"
#include "tests/base/modules/serial/compressed_access_support.hpp"
#include "tests/base/modules/serial/csr_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"
#include "tests/support/kvl_test_unit_text.hpp"

namespace {

using lines_test::span64;
using namespace std::string_view_literals;

using kvl_test::unit_text;

const std::string four = "  4.000000000000000000E+00";
const std::string quarter = " -2.500000000000000000E-01";
const std::string one = "  1.000000000000000000E+00";
const std::string zero = "  0.000000000000000000E+00";

template <class M>
struct CsrPrint : lines_test::PrintTest<M> {
  using Mat = typename M::Mat;
  // 3 x 3 with (1,1) 4 and (3,2) -0.25; row 2 empty.
  static void sample(Mat& a) { csr_test::set_csr(a, 3, 3, {1, 2, 2, 3}, {1, 2}, {4, -0.25}); }
};
TYPED_TEST_SUITE(CsrPrint, csr_test::Classes);

TYPED_TEST(CsrPrint, HeaderSizeLineAndEntries) {
  using Mat = typename TestFixture::Mat;
  const auto v = [](const std::string& x) { return TestFixture::value(x); };
  const std::string b = TestFixture::banner();
  Mat a;
  TestFixture::sample(a);
  const std::string body = "%\n% COO\n 3 3 2\n 1  1 " + v(four) + "\n 3  2 " + v(quarter) + "\n";
  Mat fresh;
  Mat allocated;
  allocated.allocate_mnnz(2, 3);
  Mat zeros;  // a stored zero prints; the row order is the pointers', the column order the storage's
  csr_test::set_csr(zeros, 2, 4, {1, 3, 4}, {4, 2, 1}, {0, 1, 4});
  TestFixture::expect_heads({
      {"head", &a, "ab  ", b + "% ab  \n" + body},
      {"no head", &a, {}, b + body},
      {"empty head", &a, "", b + "% \n" + body},
      {"control characters of head", &a, "x\ny\tz\x7f!"sv, b + "% x y z !\n" + body},
      {"a new object", &fresh, {}, b + "%\n% COO\n 0 0 0\n"},
      {"after allocate_mnnz", &allocated, "h", b + "% h\n%\n% COO\n 2 3 0\n"},
      {"stored order and stored zeros", &zeros, {},
       b + "%\n% COO\n 2 4 3\n 1  4 " + v(zero) + "\n 1  2 " + v(one) + "\n 2  1 " + v(four) + "\n"},
  });
}

// The renumbering vectors: which acts, the width they all set, the size line left alone, and
// the asterisks of an index a vector does not reach (nothing read beyond the vector).
TYPED_TEST(CsrPrint, Renumbering) {
  using Mat = typename TestFixture::Mat;
  const auto v = [](const std::string& x) { return TestFixture::value(x); };
  const std::string h = TestFixture::banner() + "%\n% COO\n";
  Mat a;
  TestFixture::sample(a);
  const std::vector<int64_t> iv = {7, 8, 9}, ivr = {1, 2, 12345}, ivc = {-40, 5, 6}, big = {1, 2, 1000};
  const span64 IV(iv), IVR(ivr), IVC(ivc), EMPTY(std::span<const int64_t>(iv.data(), 0));
  // Views of the vectors' leading elements only.
  const span64 IVR2(std::span<const int64_t>(ivr.data(), 2));
  Mat tall;  // 3 x 1 with (3,1) 1: the service's width reads iv(1) alone
  csr_test::set_csr(tall, 3, 1, {1, 1, 1, 2}, {1}, {1});
  TestFixture::expect_renumbered({
      {"iv alone", &a, IV, {}, {}, h + " 3 3 2\n 7  7 " + v(four) + "\n 9  8 " + v(quarter) + "\n"},
      {"iv wins, ivr counts for W", &a, IV, IVR, {},
       h + " 3 3 2\n     7      7 " + v(four) + "\n     9      8 " + v(quarter) + "\n"},
      {"ivc alone", &a, {}, {}, IVC, h + " 3 3 2\n  1 -40 " + v(four) + "\n  3   5 " + v(quarter) + "\n"},
      {"ivr and ivc", &a, {}, IVR, IVC,
       h + " 3 3 2\n     1    -40 " + v(four) + "\n 12345      5 " + v(quarter) + "\n"},
      {"an empty iv", &a, EMPTY, {}, {}, h + " 3 3 2\n** ** " + v(four) + "\n** ** " + v(quarter) + "\n"},
      {"ivr short of row 3", &a, {}, IVR2, {}, h + " 3 3 2\n 1  1 " + v(four) + "\n**  2 " + v(quarter) + "\n"},
      {"a row label wider than W", &tall, span64(big), {}, {}, h + " 3 1 1\n 1000     1 " + v(one) + "\n"},
  });
}

// The CSR text is the COO printer's for the same entries in row order, every option alike.
TYPED_TEST(CsrPrint, SameTextAsCoo) { lines_test::same_text_as_coo<lines_test::rows, TypeParam>(); }

// Compressed storage by columns prints through the same frame: each line is a column, and the
// text is the COO printer's for the entries column by column.
TYPED_TEST(CsrPrint, ColumnsAsLinesPrintAsCoo) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  typename TestFixture::Mat t;  // the 3 x 12 matrix held by columns (12 lines of row indices)
  csr_test::set_csr(t, 12, 3, {1, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 5}, {2, 3, 1, 3}, {1, -2, 0.5, 8});
  typename TypeParam::coo c;
  csr_test::load_coo<V, I>(c, 3, 12, {{2, 1, 1}, {3, 3, -2}, {1, 12, 0.5}, {3, 12, 8}}, kvl_col_major_,
                           kvl_spmat_asb_);
  const std::vector<int64_t> ren = {5, 6, 700};
  for (const span64 r : {span64{}, span64(ren)}) {
    const std::string want = unit_text([&](int32_t u) { c.print(u, {}, "by columns", r, {}); });
    const std::string got = unit_text([&](int32_t u) {
      kvl::mm_print::print<V, I>(c, u, {}, "by columns", r, {}, [&t] {
        const auto v = kvl::csr_rows(t);
        return kvl::mm_print::entries<I, kvl::entry_lines::lines<I, false>, V>{
            static_cast<I>(v.nz), {v.ptr, v.idx, v.nlines, v.nz}, v.val};
      });
    });
    EXPECT_EQ(got, want);
  }
}

TEST(CsrPrintValues, ScientificFieldsAndTheProcedures) {
  kvl_test::reset_error_state();
  const auto last_line = [](const std::string& s) {
    const std::size_t e = s.size() - 1, b = s.rfind('\n', e - 1) + 1;
    return s.substr(b, e - b);
  };
  kvl_s_csr_sparse_mat s;
  csr_test::set_csr(s, 1, 1, {1, 2}, {1}, {0.1});
  EXPECT_EQ(last_line(unit_text([&](int32_t u) { kvl_s_csr_print(u, s); })), " 1  1   1.000000014901161194E-01");
  kvl_d_csr_sparse_mat d;
  csr_test::set_csr(d, 1, 1, {1, 2}, {1}, {1e100});
  const std::string dtext = unit_text([&](int32_t u) { kvl_d_csr_print(u, d); });
  EXPECT_EQ(last_line(dtext), " 1  1   1.000000000000000016+100");
  kvl_ld_csr_sparse_mat ld;
  csr_test::set_csr(ld, 1, 1, {1, 2}, {1}, {1e100});
  EXPECT_EQ(unit_text([&](int32_t u) { kvl_ld_csr_print(u, ld); }), dtext);
  kvl_z_csr_sparse_mat z;
  csr_test::set_csr(z, 1, 1, {1, 2}, {1}, {0});
  z.val[0] = {1.5, -2.0};
  EXPECT_EQ(last_line(unit_text([&](int32_t u) { kvl_z_csr_print(u, z); })),
            " 1  1   1.500000000000000000E+00  -2.000000000000000000E+00");
  kvl_c_csr_sparse_mat c;
  kvl_lc_csr_sparse_mat lc;
  csr_test::set_csr(c, 1, 1, {1, 2}, {1}, {0});
  csr_test::set_csr(lc, 1, 1, {1, 2}, {1}, {0});
  c.val[0] = lc.val[0] = {0.1f, 4.0f};
  const std::string ctext = unit_text([&](int32_t u) { kvl_c_csr_print(u, c, {}, "c"); });
  EXPECT_EQ(last_line(ctext), " 1  1   1.000000014901161194E-01   4.000000000000000000E+00");
  EXPECT_EQ(unit_text([&](int32_t u) { kvl_lc_csr_print(u, lc, {}, "c"); }), ctext);
  // The procedure is the CSR body, also on an ECSR object.
  kvl_c_ecsr_sparse_mat e;
  csr_test::set_csr(e, 1, 1, {1, 2}, {1}, {0});
  e.val[0] = c.val[0];
  EXPECT_EQ(unit_text([&](int32_t u) { kvl_c_csr_print(u, e, {}, "c"); }), ctext);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

}  // namespace

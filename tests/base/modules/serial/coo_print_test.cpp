// COO Matrix Market printing over the eight members, compared byte for byte: the header lines,
// the size line, the entry lines in stored order with their index width, the renumbering
// vectors, and what is printed where a number would not fit or a vector does not reach.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "tests/base/modules/serial/coo_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"
#include "tests/support/kvl_test_unit_text.hpp"

namespace {

using coo_test::Members;
using span64 = kvl::opt_index_span<int64_t>;

using kvl_test::unit_text;

const std::string quarter = " -2.500000000000000000E-01";
const std::string half = "  5.000000000000000000E-01";
const std::string one = "  1.000000000000000000E+00";
const std::string zero = "  0.000000000000000000E+00";

template <class M>
struct Print : kvl_test::ErrorStateTest {
  using V = typename M::value;
  using I = typename M::index;
  using Coo = typename M::coo;
  static constexpr bool complex = kvl::type_traits<V>::is_complex;
  static std::string banner() { return kvl_test::mm_banner(complex); }
  // The value part of an entry line for a value with no imaginary part.
  static std::string value(const std::string& re) { return complex ? re + " " + zero : re; }
  static std::string print(const Coo& a, span64 iv = {}, std::optional<std::string_view> head = {},
                           span64 ivr = {}, span64 ivc = {}) {
    return unit_text([&](int32_t unit) { a.print(unit, iv, head, ivr, ivc); });
  }
  static void load(Coo& a, I nr, I nc, const std::vector<coo_test::Triplet<V, I>>& t) {
    coo_test::load<V, I>(a, nr, nc, t);
  }
};
TYPED_TEST_SUITE(Print, Members);

TYPED_TEST(Print, HeaderSizeLineAndEntries) {
  using V = typename TestFixture::V;
  typename TestFixture::Coo a;
  TestFixture::load(a, 10, 3, {{10, 3, V(-0.25)}});
  const std::string body = "%\n% COO\n 10 3 1\n 10   3 " + TestFixture::value(quarter) + "\n";
  EXPECT_EQ(TestFixture::print(a), TestFixture::banner() + body);
  EXPECT_EQ(std::string(" 10   3 " + quarter).size(), 34u);

  struct Head {
    std::string_view text;
    std::string line;
  };
  using namespace std::string_view_literals;
  for (const Head& h : {Head{"ab  ", "% ab  "}, Head{"", "% "}, Head{"x\ny\tz\x7f\x01!"sv, "% x y z  !"},
                        Head{"caf\xc3\xa9", "% caf\xc3\xa9"}}) {
    SCOPED_TRACE(h.line);
    EXPECT_EQ(TestFixture::print(a, {}, h.text), TestFixture::banner() + h.line + "\n" + body);
  }
}

TYPED_TEST(Print, MatricesWithoutEntries) {
  typename TestFixture::Coo a;
  EXPECT_EQ(TestFixture::print(a), TestFixture::banner() + "%\n% COO\n 0 0 0\n");
  a.allocate_mnnz(3, 2);
  EXPECT_EQ(TestFixture::print(a, {}, "h"), TestFixture::banner() + "% h\n%\n% COO\n 3 2 0\n");
}

// Entries print as they are stored: in insertion order, duplicates and all, any state.
TYPED_TEST(Print, StoredOrder) {
  using V = typename TestFixture::V;
  typename TestFixture::Coo a;
  TestFixture::load(a, 3, 3, {{3, 1, V(0.5)}, {1, 1, V(1)}, {3, 1, V(-0.25)}});
  const auto v = [](const std::string& x) { return TestFixture::value(x); };
  const std::string lines = " 3  1 " + v(half) + "\n 1  1 " + v(one) + "\n 3  1 " + v(quarter) + "\n";
  EXPECT_EQ(TestFixture::print(a), TestFixture::banner() + "%\n% COO\n 3 3 3\n" + lines);
  // The count bounds the lines, whatever the arrays hold beyond it.
  a.nnz = 2;
  EXPECT_EQ(TestFixture::print(a),
            TestFixture::banner() + "%\n% COO\n 3 3 2\n" + lines.substr(0, lines.rfind(" 3  1")));
}

// The renumbering vectors: which acts, and the width W that all of them set.
TYPED_TEST(Print, Renumbering) {
  using V = typename TestFixture::V;
  typename TestFixture::Coo a;
  TestFixture::load(a, 2, 2, {{1, 2, V(0.5)}, {2, 1, V(-0.25)}});
  const std::vector<int64_t> iv = {7, 8}, ivr = {1, 123}, ivc = {-40, 5}, wide = {1, 99999999};
  const span64 IV(iv), IVR(ivr), IVC(ivc), WIDE(wide);
  const std::string h = TestFixture::banner() + "%\n% COO\n 2 2 2\n";
  const std::string a1 = TestFixture::value(half), a2 = TestFixture::value(quarter);
  struct Row {
    const char* what;
    span64 iv, ivr, ivc;
    std::string lines;
  };
  const std::vector<Row> rows = {
      {"iv alone", IV, {}, {}, " 7  8 " + a1 + "\n 8  7 " + a2 + "\n"},
      {"iv wins, ivr sets W", IV, IVR, {}, "   7    8 " + a1 + "\n   8    7 " + a2 + "\n"},
      {"iv wins, ivc sets W", IV, {}, IVC, "  7   8 " + a1 + "\n  8   7 " + a2 + "\n"},
      {"ivr alone", {}, IVR, {}, "   1    2 " + a1 + "\n 123    1 " + a2 + "\n"},
      {"ivc alone", {}, {}, IVC, "  1   5 " + a1 + "\n  2 -40 " + a2 + "\n"},
      {"ivr and ivc", {}, IVR, IVC, "   1    5 " + a1 + "\n 123  -40 " + a2 + "\n"},
      {"eight digits give W 10", {}, WIDE, {}, "         1          2 " + a1 + "\n  99999999          1 " + a2 + "\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(TestFixture::print(a, r.iv, {}, r.ivr, r.ivc), h + r.lines);
  }
}

// Where W would be too narrow for a printed number it widens by the same rule; an index that
// a renumbering vector does not reach prints W asterisks and reads nothing outside it.
TYPED_TEST(Print, NumbersWiderThanTheServicesWidth) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  const std::string one_v = TestFixture::value(one);
  {
    SCOPED_TRACE("iv with more rows than columns");
    typename TestFixture::Coo a;
    TestFixture::load(a, 5, 2, {{5, 1, V(1)}, {1, 2, V(1)}});
    const std::vector<int64_t> iv = {3, 4, 5, 6, 123456};
    EXPECT_EQ(TestFixture::print(a, span64(iv)), TestFixture::banner() + "%\n% COO\n 5 2 2\n 123456       3 " +
                                                     one_v + "\n      3       4 " + one_v + "\n");
  }
  {
    SCOPED_TRACE("indices the matrix does not hold");
    typename TestFixture::Coo a;
    TestFixture::load(a, 2, 2, {{1000, 1, V(1)}, {-12, 2, V(1)}});
    EXPECT_EQ(TestFixture::print(a), TestFixture::banner() + "%\n% COO\n 2 2 2\n 1000     1 " + one_v +
                                         "\n  -12     2 " + one_v + "\n");
  }
  {
    SCOPED_TRACE("vectors short of an index");
    typename TestFixture::Coo a;
    TestFixture::load(a, 3, 3, {{3, 2, V(1)}, {1, I(0), V(1)}, {1, 3, V(1)}});
    const std::vector<int64_t> ivr = {5}, ivc = {1, 2, 3};
    // Only the stretch the vector holds is read: views of its first element alone.
    EXPECT_EQ(TestFixture::print(a, {}, {}, span64(std::span<const int64_t>(ivr.data(), 1)),
                                 span64(std::span<const int64_t>(ivc.data(), 3))),
              TestFixture::banner() + "%\n% COO\n 3 3 3\n**  2 " + one_v + "\n 5 ** " + one_v + "\n 5  3 " +
                  one_v + "\n");
    EXPECT_EQ(TestFixture::print(a, span64(std::span<const int64_t>(ivc.data(), 0))),
              TestFixture::banner() + "%\n% COO\n 3 3 3\n** ** " + one_v + "\n** ** " + one_v + "\n** ** " +
                  one_v + "\n");
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TEST(PrintValues, ScientificFields) {
  const auto last_line = [](const std::string& s) {
    const std::size_t e = s.size() - 1, b = s.rfind('\n', e - 1) + 1;
    return s.substr(b, e - b);
  };
  kvl_s_coo_sparse_mat s;
  coo_test::load<float, int32_t>(s, 1, 1, {{1, 1, 0.1f}});
  EXPECT_EQ(last_line(unit_text([&](int32_t u) { s.print(u); })), " 1  1   1.000000014901161194E-01");
  kvl_ld_coo_sparse_mat d;
  coo_test::load<double, int64_t>(d, 1, 1, {{1, 1, 1e-300}});
  EXPECT_EQ(last_line(unit_text([&](int32_t u) { kvl_ld_coo_print(u, d); })), " 1  1   1.000000000000000025-300");
  d.val[0] = -1.5e123;
  EXPECT_EQ(last_line(unit_text([&](int32_t u) { d.print(u); })), " 1  1  -1.500000000000000040+123");
  kvl_z_coo_sparse_mat z;
  coo_test::load<std::complex<double>, int32_t>(z, 1, 1, {{1, 1, {1.5, -2.0}}});
  EXPECT_EQ(last_line(unit_text([&](int32_t u) { kvl_z_coo_print(u, z); })),
            " 1  1   1.500000000000000000E+00  -2.000000000000000000E+00");
  kvl_lc_coo_sparse_mat c;
  coo_test::load<std::complex<float>, int64_t>(c, 1, 1, {{1, 1, {0.1f, 4.0f}}});
  EXPECT_EQ(last_line(unit_text([&](int32_t u) { c.print(u); })),
            " 1  1   1.000000014901161194E-01   4.000000000000000000E+00");
}

}  // namespace

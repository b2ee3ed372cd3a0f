// What the CSR and CSC product tests share: matrices built line by line in either layout, the
// sweep of every letter and coefficient pair, the block form against column-by-column
// products, the refusals of csmv and csmm in order, and the sparse-times-sparse fixture with
// the bodies that check one rule for both layouts (L is lines_test::rows or cols).
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <complex>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_csc_products.hpp"
#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csr_products.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "tests/base/modules/serial/coo_kernel_test_support.hpp"
#include "tests/base/modules/serial/compressed_test_support.hpp"
#include "tests/base/modules/serial/csc_kernel_test_support.hpp"
#include "tests/base/modules/serial/csr_kernel_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace lines_test {

using coo_kernel_test::cplx;
using coo_kernel_test::expect_one_record;
using coo_kernel_test::val;
// Line l's entries (other index, value) in storage order.
using line_entries = csr_kernel_test::rows_t;

template <class L, class V, class I>
using compressed_of =
    std::conditional_t<std::is_same_v<L, rows>, kvl::csr_sparse_mat<V, I>, kvl::csc_sparse_mat<V, I>>;

// a = nr x nc with line l holding lines[l - 1] in the order given (repeats kept), sound.
template <class L, class M>
void build_lines(M& a, int64_t nr, int64_t nc, const line_entries& lines) {
  if constexpr (std::is_same_v<L, rows>) {
    csr_kernel_test::build(a, nr, nc, lines);
  } else {
    csc_kernel_test::columns(a, nr, nc, lines);
  }
}

// The lines of c, (other index, value) in storage order.
template <class L, class M>
auto lines_of(const M& c) {
  using V = typename M::value_type;
  std::vector<std::vector<std::pair<int64_t, V>>> out(L::lines(c));
  const auto &ptr = L::ptr(c), &idx = L::idx(c);
  for (int64_t l = 0; l < L::lines(c); ++l)
    for (int64_t k = ptr[l] - 1; k < ptr[l + 1] - 1; ++k) out[l].emplace_back(idx[k], c.val[k]);
  return out;
}

template <class L, class V>
::testing::AssertionResult same_lines(const std::vector<std::vector<std::pair<int64_t, V>>>& got,
                                      const std::vector<std::vector<std::pair<int64_t, V>>>& want) {
  const char* line = std::is_same_v<L, rows> ? "row" : "column";
  if (got.size() != want.size()) return ::testing::AssertionFailure() << line << "s " << got.size();
  for (std::size_t l = 0; l < got.size(); ++l) {
    if (got[l].size() != want[l].size())
      return ::testing::AssertionFailure() << line << " " << l + 1 << ": " << got[l].size() << " entries";
    for (std::size_t k = 0; k < got[l].size(); ++k)
      if (got[l][k].first != want[l][k].first || !csr_kernel_test::same(got[l][k].second, want[l][k].second))
        return ::testing::AssertionFailure() << line << " " << l + 1 << ", entry " << k + 1;
  }
  return ::testing::AssertionSuccess();
}

// ---- csmv and csmm of the 4-byte members ----

// The members' procedures by layout.
template <class L, class V>
struct product_procs;
#define KVL_TEST_PRODUCT_PROCS(P, V)                   \
  template <>                                          \
  struct product_procs<rows, V> {                      \
    static constexpr auto csmv = &kvl_##P##_csr_csmv;  \
    static constexpr auto csmm = &kvl_##P##_csr_csmm;  \
  };                                                   \
  template <>                                          \
  struct product_procs<cols, V> {                      \
    static constexpr auto csmv = &kvl_##P##_csc_csmv;  \
    static constexpr auto csmm = &kvl_##P##_csc_csmm;  \
  };
KVL_FOR_EACH_VALUE_TYPE(KVL_TEST_PRODUCT_PROCS)
#undef KVL_TEST_PRODUCT_PROCS

inline const double nan = std::numeric_limits<double>::quiet_NaN();
inline const std::vector<cplx> coefficients = {0, 1, -1, 2, nan, {0.3, -1.7}};

struct shape {
  int64_t nr, nc;
  uint32_t seed;
};

// The letter the product reads (absent: "N").
inline char upper(std::optional<char> t) { return t ? static_cast<char>(std::toupper(*t)) : 'N'; }

// Every letter (as passed; absent too) and every pair of coefficients on an nr x nc matrix of
// each shape, plain and with a unit diagonal: x and y exactly as long as needed (a sanitizer
// build sees any access beyond), the product bit for bit what want gives. S(shape, unit) holds
// the matrix: product(letter, alpha, x, beta, y, info), want(op, alpha, x, beta, y).
template <class V, class S>
void every_letter_and_coefficient(const std::vector<shape>& shapes, const std::vector<std::optional<char>>& letters) {
  for (const shape& s : shapes)
    for (bool unit : {false, true}) {
      S subject(s, unit);
      for (const auto& letter : letters) {
        const char op = upper(letter);
        const bool tr = op == 'T' || op == 'C';
        const int64_t m = tr ? s.nc : s.nr, n = tr ? s.nr : s.nc;
        const std::vector<V> x = csr_kernel_test::random_values<V>(n, s.seed + 10),
                             y0 = csr_kernel_test::random_values<V>(m, s.seed + 20);
        for (cplx ca : coefficients)
          for (cplx cb : coefficients) {
            SCOPED_TRACE(std::to_string(s.nr) + "x" + std::to_string(s.nc) + (unit ? " unit" : "") + " trans " +
                         (letter ? std::string(1, *letter) : "absent") + " alpha " + std::to_string(ca.real()) +
                         " beta " + std::to_string(cb.real()));
            const V alpha = val<V>(ca), beta = val<V>(cb);
            std::vector<V> y = y0, want = y0;
            int32_t info = -1;
            subject.product(letter, alpha, x, beta, y, info);
            ASSERT_EQ(info, 0);
            subject.want(op, alpha, x, beta, want);
            EXPECT_TRUE(csr_kernel_test::same(y, want));
          }
      }
    }
}

// The block form of widths 0 to 17 against the vector form column by column (P the member's
// procedures csmv and csmm), every letter, the given alphas, plain and unit: x with a leading
// dimension two beyond its rows, y one beyond with `extra` columns more than x, which stay.
template <class P, class M>
void block_widths_match_columns(M& a, const std::vector<cplx>& alphas, int64_t extra) {
  using V = typename M::value_type;
  for (bool unit : {false, true}) {
    a.set_unit(unit);
    for (char op : {'N', 'T', 'C'}) {
      const bool tr = op != 'N';
      const int64_t m = tr ? a.n : a.m, n = tr ? a.m : a.n, ldx = n + 2, ldy = m + 1;
      for (int64_t nc : {0, 1, 2, 3, 4, 5, 8, 16, 17})
        for (cplx ca : alphas)
          for (cplx cb : {cplx(0), cplx(1), cplx(-1), cplx(3, 1)}) {
            SCOPED_TRACE(std::string(1, op) + " width " + std::to_string(nc) + (unit ? " unit" : ""));
            const V alpha = val<V>(ca), beta = val<V>(cb);
            const std::vector<V> x = csr_kernel_test::random_values<V>(ldx * nc, 5),
                                 y0 = csr_kernel_test::random_values<V>(ldy * (nc + extra), 6);
            std::vector<V> y = y0;
            int32_t info = -1;
            P::csmm(alpha, a, kvl::MatView<const V>(x.data(), n, nc, ldx), beta,
                    kvl::MatView<V>(y.data(), m, nc + extra, ldy), info, op);
            ASSERT_EQ(info, 0);
            std::vector<V> want = y0;
            for (int64_t c = 0; c < nc; ++c) {
              const std::vector<V> xc(x.begin() + c * ldx, x.begin() + c * ldx + n);
              std::vector<V> yc(y0.begin() + c * ldy, y0.begin() + c * ldy + m);
              P::csmv(alpha, a, xc, beta, yc, info, op);
              std::copy(yc.begin(), yc.end(), want.begin() + c * ldy);
            }
            EXPECT_TRUE(csr_kernel_test::same(y, want));
          }
    }
  }
}

// On a 3 x 5 matrix: x or y too short for the letter gives 36 (position, length, need), x
// checked first, y untouched; x5 is the x of five entries.
template <class M, class V = typename M::value_type>
void short_operands_refused(const M& a, const std::string& mv, const std::string& mm, const std::vector<V>& x5) {
  std::vector<V> x2(2, val<V>(1)), x3(3, val<V>(1)), x4(4, val<V>(1)), y2(2, val<V>(7)), y4(4, val<V>(7));
  const std::vector<V> y2_0 = y2, y4_0 = y4;
  int32_t info = -1;
  a.csmv(val<V>(1), x2, V(0), y4, info, 'T');  // both short: x first
  EXPECT_EQ(info, 36);
  expect_one_record(36, mv, "", {3, 2, 3});
  a.csmv(val<V>(1), x3, V(0), y4, info, 't');
  expect_one_record(36, mv, "", {5, 4, 5});
  a.csmv(val<V>(1), x4, V(0), y2, info);  // "N": x needs 5, y 3
  expect_one_record(36, mv, "", {3, 4, 5});
  a.csmv(val<V>(1), x5, V(0), y2, info, 'X');
  expect_one_record(36, mv, "", {5, 2, 3});
  a.csmm(val<V>(1), kvl::MatView<const V>(x2.data(), 2, 1), V(0), kvl::MatView<V>(y4.data(), 4, 1), info, 'C');
  expect_one_record(36, mm, "", {3, 2, 3});
  a.csmm(val<V>(1), kvl::MatView<const V>(x3.data(), 3, 1), V(0), kvl::MatView<V>(y4.data(), 4, 1), info, 'C');
  expect_one_record(36, mm, "", {5, 4, 5});
  EXPECT_EQ(y4, y4_0);
  EXPECT_EQ(y2, y2_0);
}

// On a 3 x 5 matrix in the build and update states, and with pointers that do not describe
// its arrays: 1121 before anything is written (v5, five entries, is x and y's start).
template <class L, class M, class V = typename M::value_type>
void refused_states_and_pointers(M& a, const std::string& mv, const std::string& mm, const std::vector<V>& v5) {
  int32_t info = -1;
  for (bool update : {false, true}) {
    update ? a.set_upd() : a.set_bld();
    std::vector<V> y = v5;
    a.csmv(val<V>(1), v5, V(0), y, info);
    EXPECT_EQ(info, 1121);
    expect_one_record(1121, mv);
    a.csmm(val<V>(1), kvl::MatView<const V>(v5.data(), 5, 1), V(0), kvl::MatView<V>(y.data(), 5, 1), info);
    EXPECT_EQ(info, 1121);
    expect_one_record(1121, mm);
    EXPECT_EQ(y, v5);
  }
  a.set_asb();
  for (int cut : {0, 1, 2}) {
    M b = a;
    auto& ptr = L::ptr(b);
    if (cut == 0) ptr[0] = 2;
    if (cut == 1) ptr[L::lines(b)] = static_cast<int32_t>(L::idx(b).size()) + 2;  // beyond the capacity
    if (cut == 2) ptr.deallocate(), ptr.allocate(3), ptr[0] = 1, ptr[1] = 2, ptr[2] = 2;
    std::vector<V> y = v5;
    b.csmv(V(0), v5, V(0), y, info);
    EXPECT_EQ(info, 1121) << cut;
    expect_one_record(1121, mv);
    b.csmm(val<V>(1), kvl::MatView<const V>(v5.data(), 5, 1), V(0), kvl::MatView<V>(y.data(), 5, 1), info);
    expect_one_record(1121, mm);
    EXPECT_EQ(y, v5);
  }
}

// The block form's work row failing (after the checks, before the alpha test): 4010 with the
// allocation's text, y (starting as y5) untouched, the caller's action back.
template <class M, class V = typename M::value_type>
void work_row_failure(const M& a, const std::string& mm, const std::vector<V>& x5, const std::vector<V>& y5) {
  int32_t info = -1;
  for (cplx alpha : {cplx(1), cplx(0)}) {
    kvl::alloc_fault::arm(0);
    std::vector<V> y = y5;
    a.csmm(val<V>(alpha), kvl::MatView<const V>(x5.data(), 5, 1), V(0), kvl::MatView<V>(y.data(), 3, 1), info);
    EXPECT_EQ(info, 4010);
    expect_one_record(4010, mm, "allocate");
    EXPECT_EQ(y, y5);
  }
  EXPECT_EQ(coo_kernel_test::action(), kvl_act_ret_);
}

// A refusal under the print action (err: what it wrote): 1121, the action kept, the message
// and the procedure's name printed.
inline void expect_printed_refusal(const std::string& err, int32_t info, const std::string& name) {
  EXPECT_EQ(info, 1121);
  EXPECT_EQ(coo_kernel_test::action(), kvl_act_print_);
  EXPECT_NE(err.find("Invalid state for sparse matrix"), std::string::npos) << err;
  EXPECT_NE(err.find(name), std::string::npos) << err;
}

// ---- sparse times sparse over the eight members ----

// The members' procedures: csr and csc.
template <class V, class I>
struct spspmm_procs;
#define KVL_TEST_SPSPMM_PROCS(P, V, I)                                                                       \
  template <>                                                                                                \
  struct spspmm_procs<V, I> {                                                                                \
    static void csr(const kvl::csr_sparse_mat<V, I>& a, const kvl::csr_sparse_mat<V, I>& b,                 \
                    kvl::csr_sparse_mat<V, I>& c, int32_t& info) {                                           \
      kvl_##P##csrspspmm(a, b, c, info);                                                                     \
    }                                                                                                        \
    static void csc(const kvl::csc_sparse_mat<V, I>& a, const kvl::csc_sparse_mat<V, I>& b,                 \
                    kvl::csc_sparse_mat<V, I>& c, int32_t& info) {                                           \
      kvl_##P##cscspspmm(a, b, c, info);                                                                     \
    }                                                                                                        \
  };
#define KVL_TEST_SPSPMM_MEMBERS(P, V) KVL_TEST_SPSPMM_PROCS(P, V, int32_t) KVL_TEST_SPSPMM_PROCS(l##P, V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_TEST_SPSPMM_MEMBERS)
#undef KVL_TEST_SPSPMM_MEMBERS
#undef KVL_TEST_SPSPMM_PROCS

// M the member.
template <class L, class M>
struct SpspmmTest : kvl_test::ErrorStateTest {
  using V = typename M::value;
  using I = typename M::index;
  using Mat = compressed_of<L, V, I>;
  void TearDown() override {
    kvl::alloc_fault::disarm();
    kvl_test::ErrorStateTest::TearDown();
  }
  static void product(const Mat& a, const Mat& b, Mat& c, int32_t& info) {
    if constexpr (std::is_same_v<L, rows>) {
      spspmm_procs<V, I>::csr(a, b, c, info);
    } else {
      spspmm_procs<V, I>::csc(a, b, c, info);
    }
  }
  static void build(Mat& a, int64_t nr, int64_t nc, const line_entries& lines) { build_lines<L>(a, nr, nc, lines); }
  static std::string name() { return std::string("kvl_") + L::tag + "spspmm"; }
  // Null: no arrays, 0 x 0, every flag false.
  static void expect_null(const Mat& c) {
    EXPECT_FALSE(L::ptr(c).allocated() || L::idx(c).allocated() || c.val.allocated());
    EXPECT_EQ(c.state, kvl_spmat_null_);
    EXPECT_EQ(c.m, 0);
    EXPECT_EQ(c.n, 0);
    EXPECT_FALSE(c.symmetric || c.triangle || c.upper || c.unitd || c.sorted || c.repeatable_updates);
  }
  // Assembled, no flag, the default policy; sound (indices strictly increasing in every line).
  static void expect_result_flags(const Mat& c) {
    EXPECT_EQ(c.state, kvl_spmat_asb_);
    EXPECT_FALSE(c.symmetric || c.triangle || c.upper || c.unitd || c.sorted || c.repeatable_updates);
    EXPECT_EQ(c.duplicate, kvl_dupl_def_);
    EXPECT_EQ(L::fault(c), "");
  }

  // Products of m x k and k x n factors made by make(s, a, b): c of m x n with the result's
  // flags, check(a, b, c) for its entries.
  struct sizes {
    int64_t m, k, n;
    uint32_t seed;
  };
  static void random_products(const std::function<void(const sizes&, Mat&, Mat&)>& make,
                              const std::function<void(const Mat&, const Mat&, const Mat&)>& check) {
    for (const sizes& s : {sizes{6, 5, 7, 1}, sizes{9, 9, 9, 2}, sizes{3, 8, 2, 3}, sizes{1, 4, 12, 4}}) {
      Mat a, b, c;
      make(s, a, b);
      int32_t info = -1;
      product(a, b, c, info);
      ASSERT_EQ(info, 0);
      EXPECT_EQ(c.m, s.m);
      EXPECT_EQ(c.n, s.n);
      expect_result_flags(c);
      check(a, b, c);
    }
  }

  // a: 10 x 1 of ones, b: 1 x 10 of ones; A B is 10 x 10 of ones, 100 entries past the first
  // room of 40.
  static void ones_column_and_row(Mat& a, Mat& b) {
    line_entries one(10, {{1, 1}}), ten(1);
    for (int64_t l = 1; l <= 10; ++l) ten[0].emplace_back(l, 1);
    const bool by_rows = std::is_same_v<L, rows>;
    build(a, 10, 1, by_rows ? one : ten);
    build(b, 1, 10, by_rows ? ten : one);
  }
  // The room of the ones' product grows by the fill so far: 40 at first; lines 4, 8 and 10
  // grow it to 80, 91 and 111, indices and values alike.
  static void ones_product_grows() {
    Mat a, b, c;
    ones_column_and_row(a, b);
    int32_t info = -1;
    product(a, b, c, info);
    EXPECT_EQ(info, 0);
    std::vector<int64_t> ptrs;
    for (int64_t p = 1; p <= 101; p += 10) ptrs.push_back(p);
    EXPECT_EQ(csr_test::ints(L::ptr(c)), ptrs);
    EXPECT_EQ(c.get_size(), 111);
    EXPECT_EQ(c.get_nzeros(), 100);
    EXPECT_EQ(L::idx(c).size(), 111);
    EXPECT_EQ(c.val.size(), 111);
    expect_result_flags(c);
  }

  // Factors of am x an and bm x bn with an != bm: the line " Mismatch in SPSPMM:" and the four
  // sizes on stderr, then 1119 under the product's name, c null; under the print action the
  // line comes first, the handler's message after it.
  static void mismatch_line(int64_t am, int64_t an, int64_t bm, int64_t bn) {
    const bool by_rows = std::is_same_v<L, rows>;
    Mat a, b, c;
    build(a, am, an, line_entries(by_rows ? am : an));
    build(b, bm, bn, line_entries(by_rows ? bm : bn));
    build(c, 2, 2, {{{1, 1}}, {}});
    const std::string line = " Mismatch in SPSPMM:  " + std::to_string(am) + " " + std::to_string(an) + " " +
                             std::to_string(bm) + " " + std::to_string(bn) + "\n";
    int32_t info = -1;
    std::string err = kvl_test::stderr_of([&] { product(a, b, c, info); });
    EXPECT_EQ(err, line);
    EXPECT_EQ(info, 1119);
    kvl_test::expect_error_records({{1119, name(), ""}});
    expect_null(c);
    kvl_set_erraction(kvl_act_print_);
    err = kvl_test::stderr_of([&] { product(a, b, c, info); });
    EXPECT_EQ(err.find(line), 0u) << err;
    EXPECT_NE(err.find("Invalid combination of matrix sizes"), std::string::npos) << err;
    EXPECT_EQ(coo_kernel_test::action(), kvl_act_print_);
  }

  // c may be either factor or both; an old symmetric, sorted, triangular matrix in c leaves no
  // flag behind.
  static void result_may_be_a_factor() {
    Mat a, want;
    build(a, 5, 5, csr_kernel_test::random_rows(5, 5, 7));
    int32_t info = -1;
    product(a, a, want, info);
    ASSERT_EQ(info, 0);
    Mat b = a, s;
    product(a, b, b, info);  // into the second factor
    EXPECT_EQ(info, 0);
    EXPECT_TRUE(same_lines<L>(lines_of<L>(b), lines_of<L>(want)));
    product(a, a, a, info);  // into both
    EXPECT_TRUE(same_lines<L>(lines_of<L>(a), lines_of<L>(want)));
    expect_result_flags(a);
    build(s, 5, 5, {{{1, 1}}, {}, {}, {}, {}});
    s.set_symmetric(), s.set_triangle(), s.set_upper(), s.set_unit(), s.set_sorted(), s.set_repeatable_updates();
    s.set_dupl(kvl_dupl_ovwrt_);
    product(want, want, s, info);
    expect_result_flags(s);
  }

  // Every failure leaves c null: a factor whose pointers do not describe its arrays (1121),
  // and each allocation in order: c's pointers, indices and values (4010 "allocate_mnnz"
  // under the product's name, or printed under the print action), the accumulator, the list,
  // the marker, the growths of values and indices at line 4 (4025 with the size asked for,
  // the memory helper's record alone, nothing printed).
  static void failures_leave_c_null() {
    Mat a, b, c;
    ones_column_and_row(a, b);
    int32_t info = -1;
    for (int f = 0; f < 2; ++f) {
      Mat cut = f == 0 ? a : b;
      L::ptr(cut)[L::lines(cut)] = static_cast<I>(L::idx(cut).size() + 5);
      build(c, 1, 1, {{{1, 1}}});
      product(f == 0 ? cut : a, f == 0 ? b : cut, c, info);
      EXPECT_EQ(info, 1121);
      kvl_test::expect_error_records({{1121, name(), ""}});
      expect_null(c);
    }
    for (int32_t act : {kvl_act_ret_, kvl_act_print_}) {
      kvl_set_erraction(act);
      for (int64_t k = 0; k < 8; ++k) {
        SCOPED_TRACE("action " + std::to_string(act) + ", allocation " + std::to_string(k + 1));
        build(c, 1, 1, {{{1, 1}}});
        kvl::alloc_fault::arm(k);
        const std::string err = kvl_test::stderr_of([&] { product(a, b, c, info); });
        kvl::alloc_fault::disarm();
        expect_null(c);
        EXPECT_EQ(info, k < 3 ? 4010 : 4025);
        const auto recs = kvl_test::pop_error_records();
        if (k < 3 && act == kvl_act_print_) {
          EXPECT_NE(err.find("allocate_mnnz"), std::string::npos) << err;
          EXPECT_TRUE(recs.empty());
        } else if (k < 3) {
          ASSERT_FALSE(recs.empty());
          EXPECT_EQ(recs[0].code, 4010);
          EXPECT_EQ(recs[0].name, name());
          EXPECT_EQ(recs[0].text, "allocate_mnnz");
        } else {
          ASSERT_EQ(recs.size(), 1u);
          EXPECT_EQ(recs[0].code, 4025);
          EXPECT_EQ(recs[0].ints[0], k < 6 ? 10 : 80);
          EXPECT_EQ(err, "");
        }
        EXPECT_EQ(coo_kernel_test::action(), act);
      }
    }
  }
};

}  // namespace lines_test

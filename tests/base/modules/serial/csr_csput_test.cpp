// CSR update-state insertion over the eight members (and ECSR, which inherits it): values added
// or written over by policy, triplets outside the pattern dropped, short and long rows searched,
// the argument, state, sorted-flag and policy failures with their records and printed lines,
// the debug lines, and the same front with columns as lines.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_csr_reach.hpp"
#include "korvel/base/serial/impl/kvl_line_csput.hpp"
#include "tests/base/modules/serial/compressed_access_support.hpp"
#include "tests/base/modules/serial/csr_test_support.hpp"
#include "tests/support/kvl_test_compressed.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using csr_test::action;

template <class M>
struct CsrCsput : lines_test::CsputTest<lines_test::rows, M, CsrCsput<M>> {
  using V = typename M::value;
  using Mat = typename M::Mat;
  // 3 x 8: row 1 column 2 (1), row 2 columns 1, 3, 7 (2, 3, 7), row 3 empty; update state,
  // policy dupl.
  static void updatable(Mat& a, int32_t dupl) {
    csr_test::set_csr(a, 3, 8, {1, 2, 5, 5}, {2, 1, 3, 7}, {1, 2, 3, 7});
    a.reinit(false);
    a.set_dupl(dupl);
    ASSERT_TRUE(a.is_upd());
  }
  // Row 2's values (columns 1, 3, 7).
  static std::vector<V> line2(const Mat& a) { return {a.val[1], a.val[2], a.val[3]}; }
};
TYPED_TEST_SUITE(CsrCsput, csr_test::Csr);

TYPED_TEST(CsrCsput, PoliciesAddOrWriteOverStoredValuesAndDropTheRest) {
  using V = typename TestFixture::V;
  const std::vector<csr_test::PolicyCase<V>> cases = {
      {"a stored column", {{2, 3, V(5)}}, {V(2), V(8), V(7)}, {V(2), V(5), V(7)}},
      {"a column not stored, rows 0 and m + 1",
       {{2, 4, V(1)}, {0, 1, V(1)}, {4, 1, V(1)}, {2, 9, V(1)}, {2, 0, V(1)}},
       {V(2), V(3), V(7)},
       {V(2), V(3), V(7)}},
      {"one position twice", {{2, 7, V(1)}, {2, 7, V(2)}}, {V(2), V(3), V(10)}, {V(2), V(3), V(2)}},
      {"values before and after a dropped one stay", {{2, 1, V(1)}, {3, 1, V(5)}, {2, 7, V(-1)}},
       {V(3), V(3), V(6)},
       {V(1), V(3), V(-1)}},
  };
  TestFixture::policies(cases);
  if constexpr (kvl::type_traits<V>::is_complex) TestFixture::complex_values_add(2, 3, 2, V(4.5, 2));
}

// Rows of 3 entries (linear search) and of 9 (bisection): every stored column is found, the
// columns between them are not; an empty row and a matrix whose pointers describe nothing take
// no value.
TYPED_TEST(CsrCsput, ShortAndLongRowsAreSearched) {
  lines_test::lines_are_searched<lines_test::rows, TypeParam>(12, {{1, 2, 4, 5, 6, 8, 9, 11, 12}, {2, 5, 9}, {}});
}

// Under action 1 each failure prints its record; the matrix keeps its values (and its state).
TYPED_TEST(CsrCsput, FailuresPrintTheirRecordAndChangeNoValue) {
  using Mat = typename TestFixture::Mat;
  const std::string head = "KORVEL Error (";
  const std::string in = ") in subroutine: " + TestFixture::name() + "\n";
  struct Case {
    const char* what;
    std::function<int32_t(Mat&)> run;
    int32_t code;
    std::string lines;
  };
  const typename TestFixture::Calls call{2, 3};
  const std::vector<Case> cases = {
      {"nz 0", call.with(0, 3, 3, 3), 10, "input argument n. 1 cannot be less than 0\ncurrent value is 0\n"},
      {"nz -2", call.with(-2, 3, 3, 3), 10, "input argument n. 1 cannot be less than 0\ncurrent value is 0\n"},
      {"ia short", call.with(3, 2, 3, 3), 35, "Size of input array argument n. 2 is invalid.\nCurrent value is 0\n"},
      {"ja short", call.with(3, 3, 2, 3), 35, "Size of input array argument n. 3 is invalid.\nCurrent value is 0\n"},
      {"val short", call.with(3, 3, 3, 0), 35, "Size of input array argument n. 4 is invalid.\nCurrent value is 0\n"},
      {"build", call.state(kvl_spmat_bld_), 1121, "Invalid state for sparse matrix\n"},
      {"assembled", call.state(kvl_spmat_asb_), 1121, "Invalid state for sparse matrix\n"},
      {"null", call.state(kvl_spmat_null_), 1121, "Invalid state for sparse matrix\n"},
      {"not sorted", call.unsorted(), 4001, "Internal error:\n"},
      {"policy 3", call.policy(3), 4001, "Internal error:\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mat a;
    TestFixture::updatable(a, kvl_dupl_add_);
    const auto before = csr_test::entries(a);
    kvl_set_erraction(kvl_act_print_);
    int32_t info = -1;
    const std::string err = kvl_test::stderr_of([&] { info = c.run(a); });
    EXPECT_EQ(action(), kvl_act_print_);
    kvl_set_erraction(kvl_act_ret_);
    EXPECT_EQ(info, c.code);
    EXPECT_EQ(err, head + std::to_string(c.code) + in + c.lines);
    EXPECT_EQ(csr_test::entries(a), before);
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
  // The record itself: the position as the only integer, no text.
  Mat a;
  TestFixture::updatable(a, kvl_dupl_add_);
  EXPECT_EQ(call.with(3, 3, 3, 2)(a), 35);
  kvl_test::expect_error_records({{35, TestFixture::name(), "", {4, 0}}});
}

// At debug level 8: the policy line for an unknown policy (the search step's name), and the
// discard line once per call that dropped triplets; nothing below 8.
TYPED_TEST(CsrCsput, DebugLines) {
  using V = typename TestFixture::V;
  const std::string p = TypeParam::prefix();
  const std::string discard = " " + p + "_csr_csput_a: Discarded entries not  belonging to us.\n";
  const std::vector<csr_test::DebugCase<V>> cases = {
      {8, 0, {{2, 4, V(1)}, {9, 1, V(1)}, {2, 3, V(1)}, {1, 1, V(1)}}, 0, discard},
      {7, 0, {{2, 4, V(1)}}, 0, ""},
      {8, 1, {{2, 3, V(1)}, {1, 2, V(1)}}, 0, ""},
      {8, 3, {{2, 4, V(1)}}, 4001, " " + p + "_csr_srch_upd: Duplicate handling:  3\n"},
      {7, -1, {{2, 3, V(1)}}, 4001, ""},
  };
  TestFixture::debug_lines(cases);
}

// The search step on its own: its result code (the most telling drop wins), no record, values
// applied before a drop kept; the sorted flag and the policy refuse before any value changes.
TYPED_TEST(CsrCsput, SearchStepCodes) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  using Mat = typename TestFixture::Mat;
  TestFixture::search_step(
      [](Mat& a, I nz, const std::vector<I>& ia, const std::vector<I>& ja, const std::vector<V>& val) {
        return kvl::csr_srch_upd<V, I>(a, nz, ia, ja, val);
      },
      V(3));
}

// The front with the columns as lines (compressed storage by columns): a triplet (i, j) lands
// at index i of line j, here the entries of a CSR holding the transpose.
TYPED_TEST(CsrCsput, ColumnsAsLinesTakeTheTriplets) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  typename TestFixture::Mat t;  // A = [1 0 2; 0 0 3] by columns: column 1 (1,1), column 3 (1,1), (2,3)
  csr_test::set_csr(t, 3, 2, {1, 2, 2, 4}, {1, 1, 2}, {1, 2, 3});
  t.reinit(false);
  const std::vector<I> ia = {2, 1, 1, 3}, ja = {3, 1, 2, 1};
  const std::vector<V> val = {V(10), V(20), V(30), V(40)};
  int32_t info = -1;
  kvl::line_csput::put<false>(t, {"cols", "cols_srch"}, I(4), std::span<const I>(ia), std::span<const I>(ja),
                              std::span<const V>(val), info,
                              [&t] { return std::pair{kvl::csr_rows(t), t.val.data()}; });
  EXPECT_EQ(info, 0);
  EXPECT_EQ(csr_test::first(t.val, 3), (std::vector<V>{V(21), V(2), V(13)}));
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// ECSR inherits the operation; the procedures call the CSR body.
TEST(CsrCsputNames, EcsrAndTheProcedures) {
  kvl_test::reset_error_state();
  kvl_d_ecsr_sparse_mat e;
  csr_test::set_csr(e, 2, 2, {1, 2, 3}, {1, 2}, {1, 2});
  e.reinit(false);
  const std::vector<int32_t> ia = {2, 1}, ja = {2, 2};
  const std::vector<double> val = {5, 7};
  int32_t info = -1;
  e.csput_a(2, ia, ja, val, 1, 2, 1, 2, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(csr_test::first(e.val, 2), (std::vector<double>{1, 7}));
  kvl_d_csr_csput_a(2, ia, ja, val, e, 1, 2, 1, 2, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(csr_test::first(e.val, 2), (std::vector<double>{1, 12}));
  lines_test::lz_procedures<lines_test::rows, kvl_lz_csr_sparse_mat>(
      [](auto&&... x) { kvl_lz_csr_csput_a(x...); }, [](auto&&... x) { kvl_lz_csr_srch_upd(x...); });
}

}  // namespace

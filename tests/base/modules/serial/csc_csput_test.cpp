// CSC update-state insertion over the eight members: values added or written over by policy,
// triplets outside the pattern dropped, columns of five entries (scanned) and six (bisected),
// the argument, state, sorted-flag and policy failures with their records, and the debug lines.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"
#include "korvel/korvel.hpp"
#include "tests/base/modules/serial/compressed_access_support.hpp"
#include "tests/base/modules/serial/csc_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using csr_test::action;

template <class M>
struct CscCsput : lines_test::CsputTest<lines_test::cols, M, CscCsput<M>> {
  using V = typename M::value;
  using Mat = typename M::Mat;
  // 8 x 3: column 1 row 2 (1), column 2 rows 1, 3, 7 (2, 0, 7), column 3 empty; assembled
  // from COO, then opened for updates with policy dupl.
  static void updatable(Mat& a, int32_t dupl) {
    csc_test::csc_of(a, 8, 3, {{2, 1, 1}, {1, 2, 2}, {3, 2, 0}, {7, 2, 7}});
    a.reinit(false);
    a.set_dupl(dupl);
    ASSERT_TRUE(a.is_upd());
  }
  // Column 2's values (rows 1, 3, 7).
  static std::vector<V> line2(const Mat& a) { return {a.val[1], a.val[2], a.val[3]}; }
};
TYPED_TEST_SUITE(CscCsput, csc_test::Members);

TYPED_TEST(CscCsput, PoliciesAddOrWriteOverStoredValuesAndDropTheRest) {
  using V = typename TestFixture::V;
  const std::vector<csr_test::PolicyCase<V>> cases = {
      {"(1, 2) twice by 5", {{1, 2, V(5)}, {1, 2, V(5)}}, {V(12), V(0), V(7)}, {V(5), V(0), V(7)}},
      {"a stored zero", {{3, 2, V(4)}}, {V(2), V(4), V(7)}, {V(2), V(4), V(7)}},
      {"columns 0, -1, nc + 1, rows 0, m + 1, unstored rows and the empty column",
       {{1, 0, V(1)}, {1, -1, V(1)}, {1, 4, V(1)}, {0, 2, V(1)}, {9, 2, V(1)}, {2, 2, V(1)}, {8, 2, V(1)},
        {1, 3, V(1)}},
       {V(2), V(0), V(7)},
       {V(2), V(0), V(7)}},
      {"values before and after a dropped one stay", {{7, 2, V(1)}, {5, 2, V(5)}, {1, 2, V(-1)}},
       {V(1), V(0), V(8)},
       {V(-1), V(0), V(1)}},
  };
  TestFixture::policies(cases);
  if constexpr (kvl::type_traits<V>::is_complex) TestFixture::complex_values_add(7, 2, 3, V(8.5, 2));
}

// Columns of 5 entries (scanned) and of 6 (bisected): every stored row is found, the rows
// between them are not; a matrix whose pointers describe nothing takes no value.
TYPED_TEST(CscCsput, ShortAndLongColumnsAreSearched) {
  lines_test::lines_are_searched<lines_test::cols, TypeParam>(12, {{2, 4, 5, 9, 11}, {1, 3, 6, 8, 10, 12}});
}

// Each failure: its record (the argument's position and the value found), the values as they
// were; under action 1 the printed record.
TYPED_TEST(CscCsput, FailuresReportAndChangeNoValue) {
  using V = typename TestFixture::V;
  using Mat = typename TestFixture::Mat;
  struct Case {
    const char* what;
    std::function<int32_t(Mat&)> run;
    int32_t code;
    std::vector<int64_t> ints;
  };
  const typename TestFixture::Calls call{1, 2};
  const std::vector<Case> cases = {
      {"nz 0", call.with(0, 3, 3, 3), 10, {1, 0}},
      {"nz -2", call.with(-2, 3, 3, 3), 10, {1, -2}},
      {"nz 0 on a build matrix",
       [&](Mat& a) {
         a.set_state(kvl_spmat_bld_);
         return call.with(0, 3, 3, 3)(a);
       },
       10, {1, 0}},
      {"ia short", call.with(3, 2, 3, 3), 35, {2, 2}},
      {"ja short", call.with(3, 3, 1, 3), 35, {3, 1}},
      {"val short", call.with(3, 3, 3, 0), 35, {4, 0}},
      {"build", call.state(kvl_spmat_bld_), 1121, {}},
      {"assembled", call.state(kvl_spmat_asb_), 1121, {}},
      {"null", call.state(kvl_spmat_null_), 1121, {}},
      {"not sorted", call.unsorted(), 4001, {}},
      {"policy 7", call.policy(7), 4001, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mat a;
    TestFixture::updatable(a, kvl_dupl_add_);
    const auto before = csc_test::entries(a);
    EXPECT_EQ(c.run(a), c.code);
    kvl_test::expect_error_records({{c.code, TestFixture::name(), "", c.ints}});
    EXPECT_EQ(csc_test::entries(a), before);
  }
  // Fresh from allocate_mnnz (build state), and assembled without reinit.
  {
    Mat a;
    a.allocate_mnnz(3, 3);
    EXPECT_EQ(TestFixture::put(a, {{1, 1, V(1)}}), 1121);
    Mat b;
    csc_test::csc_of(b, 2, 2, {{1, 1, 1}});
    EXPECT_EQ(TestFixture::put(b, {{1, 1, V(1)}}), 1121);
    kvl_test::pop_error_records();
  }
  // The printed record under action 1.
  Mat a;
  TestFixture::updatable(a, kvl_dupl_add_);
  kvl_set_erraction(kvl_act_print_);
  int32_t info = -1;
  const std::string err = kvl_test::stderr_of([&] { info = call.with(3, 2, 3, 3)(a); });
  kvl_set_erraction(kvl_act_ret_);
  EXPECT_EQ(info, 35);
  EXPECT_EQ(err, "KORVEL Error (35) in subroutine: " + TestFixture::name() +
                     "\nSize of input array argument n. 2 is invalid.\nCurrent value is 2\n");
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// At debug level 8: the policy line for an unknown policy (the search step's name), and the
// discard line once per call that dropped triplets; nothing below 8.
TYPED_TEST(CscCsput, DebugLines) {
  using V = typename TestFixture::V;
  const std::string p = TypeParam::prefix();
  const std::string discard = " " + p + "_csc_csput_a: Discarded entries not  belonging to us.\n";
  const std::vector<csr_test::DebugCase<V>> cases = {
      {8, 0, {{4, 2, V(1)}, {1, 9, V(1)}, {2, 2, V(1)}}, 0, discard},
      {8, 0, {{4, 2, V(1)}, {1, 2, V(1)}, {1, 3, V(1)}}, 0, discard},
      {7, 0, {{4, 2, V(1)}}, 0, ""},
      {8, 1, {{1, 2, V(1)}, {2, 1, V(1)}}, 0, ""},
      {8, 7, {{1, 2, V(1)}}, 4001, " " + p + "_csc_srch_upd: Duplicate handling:  7\n"},
      {7, -1, {{1, 2, V(1)}}, 4001, ""},
  };
  TestFixture::debug_lines(cases);
}

// The search step on its own, the triplets' columns as lines.
TYPED_TEST(CscCsput, SearchStepCodes) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  using Mat = typename TestFixture::Mat;
  TestFixture::search_step(
      [](Mat& a, I nz, const std::vector<I>& ia, const std::vector<I>& ja, const std::vector<V>& val) {
        return kvl::csc_srch_upd<V, I>(a, nz, ia, ja, val);
      },
      V(0));
}

// The procedures call the CSC body.
TEST(CscCsputNames, TheProcedures) {
  kvl_test::reset_error_state();
  kvl_d_csc_sparse_mat d;
  csc_test::csc_of(d, 2, 2, {{1, 1, 1}, {2, 2, 2}});
  d.reinit(false);
  const std::vector<int32_t> ia = {2, 1}, ja = {2, 2};
  const std::vector<double> val = {5, 7};
  int32_t info = -1;
  kvl_d_csc_csput_a(2, ia, ja, val, d, 1, 2, 1, 2, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(csr_test::first(d.val, 2), (std::vector<double>{1, 7}));
  lines_test::lz_procedures<lines_test::cols, kvl_lz_csc_sparse_mat>(
      [](auto&&... x) { kvl_lz_csc_csput_a(x...); }, [](auto&&... x) { kvl_lz_csc_srch_upd(x...); });
}

}  // namespace

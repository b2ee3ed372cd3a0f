// CSC scalings scalv and scals, typed over the eight CSC members: the side letters, a short d,
// a unit diagonal stored first (also when d is short, and when it cannot be), zeros and spare
// capacity kept, and pointers that do not describe the arrays.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "tests/base/modules/serial/csc_pass_test_support.hpp"

namespace {

using namespace csr_pass_test;
using csc_pass_test::procs;

template <class M>
using CscScale = KernelTest<M>;
TYPED_TEST_SUITE(CscScale, csc_test::Members);

// (row, column, value) of the stored entries, column by column.
template <class V>
csc_test::Entries<V> listed(const std::vector<std::tuple<int64_t, int64_t, cplx>>& e) {
  csc_test::Entries<V> out;
  for (const auto& [i, j, v] : e) out.emplace_back(i, j, val<V>(v));
  return out;
}

TYPED_TEST(CscScale, SideLettersChooseRowsOrColumns) {
  using V = typename TestFixture::V;
  using P = procs<V, typename TestFixture::I>;
  using Mat = typename TestFixture::Mat;
  // 2x3: (1,1) 1, (2,2) 3, (1,3) 2.
  const std::vector<row> cols = {{{1, 1}}, {{2, 3}}, {{1, 2}}};
  const std::vector<V> d = vals<V>({2, 3, 5});
  const auto by_rows = listed<V>({{1, 1, 2}, {2, 2, 9}, {1, 3, 4}});
  const auto by_cols = listed<V>({{1, 1, 2}, {2, 2, 9}, {1, 3, 10}});
  const std::vector<std::pair<std::optional<char>, bool>> sides = {
      {std::nullopt, false}, {'L', false}, {'l', false}, {'R', true}, {'r', true}, {'X', true}};
  for (const auto& [side, by_columns] : sides) {
    SCOPED_TRACE(side ? std::string(1, *side) : std::string("absent"));
    Mat a;
    load(a, 2, 3, cols, 2, 9);
    int32_t info = -1;
    P::scal(d, a, info, side);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(csc_test::entries(a), by_columns ? by_cols : by_rows);
    EXPECT_EQ(values(a, 5)[3], val<V>(9));  // spare capacity untouched
    EXPECT_EQ(values(a, 5)[4], val<V>(9));
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
  for (char side : {'L', 'R'}) {
    SCOPED_TRACE(std::string("d of 1, side ") + side + ": 35 (2, 1), nothing scaled");
    Mat a;
    load(a, 2, 3, cols);
    const std::vector<V> d1 = vals<V>({2});
    int32_t info = 0;
    a.scalv(d1, info, side);
    EXPECT_EQ(info, 35);
    expect_one_record(35, "scal", "", {2, 1});
    EXPECT_EQ(csc_test::entries(a), listed<V>({{1, 1, 1}, {2, 2, 3}, {1, 3, 2}}));
    EXPECT_EQ(csr_test::action(), 0);
  }
}

TYPED_TEST(CscScale, ScalarAndZeros) {
  using V = typename TestFixture::V;
  using P = procs<V, typename TestFixture::I>;
  using Mat = typename TestFixture::Mat;
  Mat a;
  load(a, 2, 2, {{{1, {2, -1}}}, {{1, 4}, {2, -3}}}, 1, 7);
  int32_t info = -1;
  P::scals(val<V>({1, 1}), a, info);
  EXPECT_EQ(info, 0);
  // (2 - i)(1 + i) = 3 + i; the real members see 2 times 1. No value is conjugated.
  EXPECT_EQ(csc_test::entries(a), listed<V>({{1, 1, is_complex<V> ? cplx(3, 1) : cplx(2)},
                                             {1, 2, is_complex<V> ? cplx(4, 4) : cplx(4)},
                                             {2, 2, is_complex<V> ? cplx(-3, -3) : cplx(-3)}}));
  a.scals(V(0), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(csc_test::entries(a), listed<V>({{1, 1, 0}, {1, 2, 0}, {2, 2, 0}}));
  EXPECT_EQ(a.get_nzeros(), 3);
  EXPECT_EQ(values(a, 4)[3], val<V>(7));
}

// A unit diagonal is stored first, as entries of 1 that the scaling then treats like any
// other; a short d leaves them stored and unscaled; when they cannot be stored the matrix
// keeps its flag and its values.
TYPED_TEST(CscScale, UnitDiagonalIsStoredFirst) {
  using V = typename TestFixture::V;
  using P = procs<V, typename TestFixture::I>;
  using Mat = typename TestFixture::Mat;
  {
    SCOPED_TRACE("rows by (2, 3) on unit 2x2 with (2,1) 4");
    Mat a;
    load(a, 2, 2, {{{2, 4}}, {}});
    a.set_unit();
    int32_t info = -1;
    const std::vector<V> d = vals<V>({2, 3});
    P::scal(d, a, info, std::nullopt);
    EXPECT_EQ(info, 0);
    EXPECT_FALSE(a.is_unit());
    EXPECT_EQ(csc_test::entries(a), listed<V>({{1, 1, 2}, {2, 1, 12}, {2, 2, 3}}));
    EXPECT_EQ(kvl_test::csc_fault(a), "");
  }
  {
    SCOPED_TRACE("columns on unit 2x3 with d of 2: 35, the diagonal stored, flag cleared");
    Mat a;
    load(a, 2, 3, {{}, {}, {{1, 5}}});
    a.set_unit();
    int32_t info = 0;
    const std::vector<V> d = vals<V>({2, 3});
    a.scalv(d, info, 'R');
    EXPECT_EQ(info, 35);
    expect_one_record(35, "scal", "", {2, 2});
    EXPECT_FALSE(a.is_unit());
    EXPECT_EQ(csc_test::entries(a), listed<V>({{1, 1, 1}, {2, 2, 1}, {1, 3, 5}}));
  }
  {
    SCOPED_TRACE("scals 3 on a unit matrix");
    Mat a;
    load(a, 3, 3, {{{3, 5}}, {}, {{1, 2}}});
    a.set_unit();
    int32_t info = -1;
    P::scals(val<V>(3), a, info);
    EXPECT_EQ(info, 0);
    EXPECT_FALSE(a.is_unit());
    EXPECT_EQ(csc_test::entries(a), listed<V>({{1, 1, 3}, {3, 1, 15}, {2, 2, 3}, {1, 3, 6}, {3, 3, 3}}));
  }
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which == 0 ? "make_nonunit fails: scal" : "make_nonunit fails: scals");
    Mat a;
    load(a, 3, 3, {{{3, 5}}, {}, {{1, 2}}});
    a.set_unit();
    const auto before = csc_test::entries(a);
    int32_t info = 0;
    const std::vector<V> d = vals<V>({2, 3, 4});
    kvl::alloc_fault::arm(0);
    if (which == 0) {
      a.scalv(d, info);
    } else {
      a.scals(val<V>(5), info);
    }
    kvl::alloc_fault::disarm();
    EXPECT_EQ(info, 4010);
    const auto recs = kvl_test::pop_error_records();
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs[0].code, 4010);
    EXPECT_EQ(recs[0].name, which == 0 ? "scal" : "scals");
    EXPECT_EQ(recs[0].text, "make_nonunit");
    EXPECT_TRUE(a.is_unit());
    EXPECT_EQ(csc_test::entries(a), before);
    EXPECT_EQ(csr_test::action(), 0);
  }
}

TYPED_TEST(CscScale, PointersThatDoNotDescribeTheArraysAreRefused) {
  using V = typename TestFixture::V;
  using Mat = typename TestFixture::Mat;
  Mat a;
  a.allocate_mnnz(2, 2, 3);
  for (int64_t k = 0; k < 3; ++k) a.val[k] = val<V>(7);
  const std::vector<V> d = vals<V>({2, 3});
  int32_t info = 0;
  a.scalv(d, info, 'R');
  EXPECT_EQ(info, 1121);
  expect_one_record(1121, "scal");
  a.scals(val<V>(2), info);
  EXPECT_EQ(info, 1121);
  expect_one_record(1121, "scals");
  EXPECT_EQ(values(a, 3), std::vector<V>(3, val<V>(7)));
  EXPECT_EQ(csr_test::action(), 0);
}

}  // namespace

// The CSR and CSC scaling tests' shared bodies (L is lines_test::rows or cols, M the member):
// matrices given by their entries (row, column, value), expected entries listed as the layout
// stores them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "tests/base/modules/serial/compressed_pass_support.hpp"

namespace lines_test::pass {

// The side letters: absent, L and l scale the rows, any other the columns; the spare capacity
// untouched; a d too short for the side asked is 35 and scales nothing.
template <class L, class M>
void side_letters() {
  using V = typename M::value;
  using P = procs<L, V, typename M::index>;
  using Mat = typename M::Mat;
  // 2x3: (1,1) 1, (1,3) 2, (2,2) 3.
  const std::vector<entry> e = {{1, 1, 1}, {1, 3, 2}, {2, 2, 3}};
  const std::vector<V> d = vals<V>({2, 3, 5});
  const auto by_r = listed<L, V>({{1, 1, 2}, {1, 3, 4}, {2, 2, 9}});
  const auto by_c = listed<L, V>({{1, 1, 2}, {1, 3, 10}, {2, 2, 9}});
  const std::vector<std::pair<std::optional<char>, bool>> sides = {
      {std::nullopt, false}, {'L', false}, {'l', false}, {'R', true}, {'r', true}, {'X', true}, {' ', true}};
  for (const auto& [side, cols] : sides) {
    SCOPED_TRACE(side ? std::string(1, *side) : std::string("absent"));
    Mat a;
    load_entries<L>(a, 2, 3, e, 2, 9);
    int32_t info = -1;
    P::scal(d, a, info, side);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(L::entries(a), cols ? by_c : by_r);
    EXPECT_EQ(values(a, 5)[3], val<V>(9));  // spare capacity untouched
    EXPECT_EQ(values(a, 5)[4], val<V>(9));
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
  {
    SCOPED_TRACE("columns with d of 2: 35 (2, 2), values kept; rows need only 2");
    Mat a;
    load_entries<L>(a, 2, 3, e);
    const std::vector<V> d2 = vals<V>({2, 3});
    int32_t info = 0;
    a.scalv(d2, info, 'R');
    EXPECT_EQ(info, 35);
    expect_one_record(35, "scal", "", {2, 2});
    EXPECT_EQ(L::entries(a), (listed<L, V>(e)));
    a.scalv(d2, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(L::entries(a), by_r);
  }
  for (char side : {'L', 'R'}) {
    SCOPED_TRACE(std::string("d of 1, side ") + side + ": 35 (2, 1), nothing scaled");
    Mat a;
    load_entries<L>(a, 2, 3, e);
    const std::vector<V> d1 = vals<V>({2});
    int32_t info = 0;
    a.scalv(d1, info, side);
    EXPECT_EQ(info, 35);
    expect_one_record(35, "scal", "", {2, 1});
    EXPECT_EQ(L::entries(a), (listed<L, V>(e)));
    EXPECT_EQ(csr_test::action(), 0);
  }
}

// scals by 1 + i (no value conjugated), then zeros by scalv or scals: the entries kept as stored
// zeros, the spare slot untouched; a complex scalv of a 1x1.
template <class L, class M>
void scalar_zeros_and_complex_products() {
  using V = typename M::value;
  using P = procs<L, V, typename M::index>;
  using Mat = typename M::Mat;
  for (const bool by_scals : {false, true}) {
    SCOPED_TRACE(by_scals ? "zeros by scals" : "zeros by scalv");
    Mat a;
    load_entries<L>(a, 2, 2, {{1, 1, {2, -1}}, {1, 2, 4}, {2, 2, -3}}, 1, 7);
    int32_t info = -1;
    P::scals(val<V>({1, 1}), a, info);
    EXPECT_EQ(info, 0);
    // (2 - i)(1 + i) = 3 + i; the real members see 2 times 1.
    EXPECT_EQ(L::entries(a), (listed<L, V>({{1, 1, is_complex<V> ? cplx(3, 1) : cplx(2)},
                                            {1, 2, is_complex<V> ? cplx(4, 4) : cplx(4)},
                                            {2, 2, is_complex<V> ? cplx(-3, -3) : cplx(-3)}})));
    if (by_scals) {
      a.scals(V(0), info);
    } else {
      const std::vector<V> zeros(2, V(0));
      a.scalv(zeros, info, 'L');
    }
    EXPECT_EQ(info, 0);
    EXPECT_EQ(L::entries(a), (listed<L, V>({{1, 1, 0}, {1, 2, 0}, {2, 2, 0}})));
    EXPECT_EQ(a.get_nzeros(), 3);
    EXPECT_EQ(values(a, 4)[3], val<V>(7));
  }
  if constexpr (is_complex<V>) {
    Mat b;
    load_entries<L>(b, 1, 1, {{1, 1, {2, -1}}});
    const std::vector<V> f = vals<V>({{1, 1}});
    int32_t info = -1;
    b.scalv(f, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(b.val[0], val<V>({3, 1}));
  }
}

// A unit diagonal is stored first, as entries of 1 that the scaling then treats like any other;
// a short d leaves them stored and unscaled; when they cannot be stored the matrix keeps its flag
// and its values.
template <class L, class M>
void unit_diagonal_stored_first() {
  using V = typename M::value;
  using P = procs<L, V, typename M::index>;
  using Mat = typename M::Mat;
  const std::vector<entry> upper_lower = {{1, 3, 5}, {3, 1, 2}}, lower_upper = {{3, 1, 5}, {1, 3, 2}};
  struct unit_case {
    const char* name;
    int64_t nr, nc;
    std::vector<entry> e;
    bool scalar;                // scals by d[0], else scal
    std::optional<char> side;   // scal's
    bool proc;                  // through the procedure, else the member
    std::vector<cplx> d;
    int32_t code;               // 35: (2, size of d)
    std::vector<entry> want;
  };
  const std::vector<unit_case> cases = {
      {"rows by (2, 3, 4)", 3, 3, upper_lower, false, std::nullopt, true, {2, 3, 4}, 0,
       {{1, 1, 2}, {1, 3, 10}, {2, 2, 3}, {3, 1, 8}, {3, 3, 4}}},
      {"scals 5", 3, 3, upper_lower, true, std::nullopt, false, {5}, 0,
       {{1, 1, 5}, {1, 3, 25}, {2, 2, 5}, {3, 1, 10}, {3, 3, 5}}},
      {"a short d: the ones stored, unscaled, 35", 3, 3, upper_lower, false, std::nullopt, false, {2, 3}, 35,
       {{1, 1, 1}, {1, 3, 5}, {2, 2, 1}, {3, 1, 2}, {3, 3, 1}}},
      {"rows by (2, 3) on unit 2x2 with (2,1) 4", 2, 2, {{2, 1, 4}}, false, std::nullopt, true, {2, 3}, 0,
       {{1, 1, 2}, {2, 1, 12}, {2, 2, 3}}},
      {"columns on unit 2x3 with d of 2: 35, the diagonal stored, flag cleared", 2, 3, {{1, 3, 5}}, false, 'R',
       false, {2, 3}, 35, {{1, 1, 1}, {2, 2, 1}, {1, 3, 5}}},
      {"scals 3 on a unit matrix", 3, 3, lower_upper, true, std::nullopt, true, {3}, 0,
       {{1, 1, 3}, {3, 1, 15}, {2, 2, 3}, {1, 3, 6}, {3, 3, 3}}},
  };
  for (const unit_case& c : cases) {
    SCOPED_TRACE(c.name);
    Mat a;
    load_entries<L>(a, c.nr, c.nc, c.e);
    a.set_unit();
    int32_t info = -1;
    const std::vector<V> d = vals<V>(c.d);
    if (c.scalar) {
      c.proc ? P::scals(d[0], a, info) : a.scals(d[0], info);
    } else {
      c.proc ? P::scal(d, a, info, c.side) : a.scalv(d, info, c.side);
    }
    EXPECT_EQ(info, c.code);
    if (c.code != 0) {
      expect_one_record(c.code, "scal", "", {2, static_cast<int64_t>(d.size())});
    }
    EXPECT_FALSE(a.is_unit());
    EXPECT_EQ(L::entries(a), (listed<L, V>(c.want)));
    EXPECT_EQ(L::fault(a), "");
  }
  for (const auto& e : {upper_lower, lower_upper})
    for (int which = 0; which < 2; ++which) {
      SCOPED_TRACE(which == 0 ? "make_nonunit fails: scal" : "make_nonunit fails: scals");
      Mat a;
      load_entries<L>(a, 3, 3, e);
      a.set_unit();
      const auto before = L::entries(a);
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
      EXPECT_EQ(L::entries(a), before);
      EXPECT_EQ(csr_test::action(), 0);
    }
}

// Right after allocate_mnnz (pointers all 0) both scalings are 1121, the values kept.
template <class L, class M>
void scalings_refuse_broken_pointers() {
  using V = typename M::value;
  typename M::Mat a;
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

}  // namespace lines_test::pass

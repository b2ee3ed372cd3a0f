/*
 * Drives the dot-product functions of kvl::gedot with small operands whose sums are known and
 * compares results, info codes and error records. A test builds a descriptor, optionally writes
 * overlap rows into it, and hands the local parts to Forms::run, which passes them through each
 * function form and stores the outcomes by slot. Global results are checked against the local
 * results summed by the plain sum collective. The calls with a global sum are collective, so the
 * processes must go through the same cases in the same order. The error stack is popped after each
 * call so that a leftover record cannot disturb the next one.
 */
#include "korvel/base/korvel/kvl_gedot.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "korvel/base/modules/penv/kvl_reduce.hpp"
#include "korvel/base/tools/kvl_cdall.hpp"
#include "korvel/base/tools/kvl_cdasb.hpp"
#include "tests/base/modules/penv/coll/coll_env.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

namespace gd = kvl::gedot;

// Each process passes its own row count, so the sizes may differ between processes. The calls are
// collective: kvl_cdall sets up the map and kvl_cdasb must follow before the descriptor is used.
kvl_desc_type block(int32_t nl) {
  kvl_desc_type d;
  // Starting from -1 shows up a call that returns without setting info.
  int32_t info = -1;
  kvl_cdall(coll_ctxt(), d, info, {.nl = nl});
  EXPECT_EQ(info, 0);
  kvl_cdasb(d, info);
  EXPECT_EQ(info, 0);
  return d;
}

// Overlap rows (local index, holders) written into the descriptor by hand.
void set_overlap(kvl_desc_type& d, const std::vector<std::array<int32_t, 2>>& rows) {
  // A failed assertion here leaves this helper but not the test that called it. Tests call this
  // repeatedly on one descriptor, each time expecting the table to hold just the new rows.
  ASSERT_TRUE(d.ovrlap_elem.allocate(static_cast<int64_t>(rows.size()), 3));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The table counts rows and columns from 1 while the input vector counts from 0, hence i + 1.
    d.ovrlap_elem(i + 1, 1) = rows[i][0];
    d.ovrlap_elem(i + 1, 2) = rows[i][1];
    d.ovrlap_elem(i + 1, 3) = 0;
  }
}

template <class T>
kvl::vect<T> container(const std::vector<T>& v) {
  // Builds a vector container from plain local values, so that dot_vect sees the same numbers as
  // the array forms.
  kvl::vect<T> c;
  c.bld_x(kvl::StridedView<const T>(v.data(), static_cast<int64_t>(v.size())));
  return c;
}

template <class T>
kvl::MatView<const T> column(const std::vector<T>& v) {
  // Passes v's own pointer as a matrix of one column, so v must outlive the view.
  return {v.data(), static_cast<int64_t>(v.size()), 1};
}

// The members' results for one pair of local parts (mdots on two copies of the pair), each
// with its info.
template <class T>
struct Forms {
  // Five functions are called but there are six slots, since mdots yields two results. The order
  // of names must match the slot numbers used in run.
  static constexpr int count = 6;
  std::array<T, count> value{};
  std::array<int32_t, count> info{};
  std::array<std::vector<kvl_test::ErrorRecord>, count> records;  // popped after each call
  static constexpr std::array<const char*, count> names{"dot_vect", "dot", "dotv", "dotvs", "mdots(1)",
                                                        "mdots(2)"};

  // Unless global is false, the processes must call this together with the same setting, as each
  // form then joins a sum over them.
  static Forms run(const std::vector<T>& x, const std::vector<T>& y, const kvl_desc_type& d,
                   gd::opt_flag global) {
    Forms r;
    kvl::vect<T> xv = container(x), yv = container(y);
    r.value[0] = gd::dot_vect(xv, yv, d, r.info[0], global);
    r.records[0] = kvl_test::pop_error_records();
    r.value[1] = gd::dot(column(x), column(y), d, r.info[1], {}, {}, global);
    r.records[1] = kvl_test::pop_error_records();
    r.value[2] = gd::dotv(std::span<const T>(x), std::span<const T>(y), d, r.info[2], global);
    r.records[2] = kvl_test::pop_error_records();
    // dotvs and mdots write through an argument instead of returning the result. The preset -7
    // therefore survives a failed call and proves that the result was left alone.
    r.value[3] = T(-7);
    gd::dotvs(r.value[3], std::span<const T>(x), std::span<const T>(y), d, r.info[3], global);
    r.records[3] = kvl_test::pop_error_records();
    // Appending the vector to itself makes a column-major matrix with two equal columns: {1, 2, 3}
    // becomes {1, 2, 3, 1, 2, 3} with n = 3. Both results of mdots must then equal the single dot
    // product.
    std::vector<T> x2(x), y2(y);
    x2.insert(x2.end(), x.begin(), x.end());
    y2.insert(y2.end(), y.begin(), y.end());
    const auto n = static_cast<int64_t>(x.size());
    std::array<T, 2> res{T(-7), T(-7)};
    gd::mdots(std::span<T>(res), kvl::MatView<const T>(x2.data(), n, 2), kvl::MatView<const T>(y2.data(), n, 2), d,
              r.info[4], global);
    r.records[4] = kvl_test::pop_error_records();
    // One mdots call fills slots 4 and 5, and its records can be popped just once, so info and
    // records are copied to the second slot.
    r.info[5] = r.info[4];
    r.records[5] = r.records[4];
    r.value[4] = res[0];
    r.value[5] = res[1];
    return r;
  }
};

template <class T>
struct Gedot : kvl_test::ErrorStateTest {};
using RealTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Gedot, RealTypes);

// Sums v over the processes with the collective for its type; every process must call it. Taking v
// by value leaves the caller's local result unchanged, so it can be summed again for another form.
template <class T>
T sum_local(T v) {
  if constexpr (std::is_same_v<T, float>) {
    kvl_ssums(coll_ctxt(), v);
  } else {
    kvl_dsums(coll_ctxt(), v);
  }
  return v;
}

// Comparing the bit patterns is stricter than ==, which would accept 0 and -0 as equal.
template <class T>
auto bits(T v) {
  return std::bit_cast<std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>(v);
}

// Global index i of local entry k (0-based) on this process of a block map of nl rows each.
int64_t global_index(int32_t nl, int64_t k) { return int64_t{coll_rank()} * nl + k + 1; }

TYPED_TEST(Gedot, GlobalEqualsLocalPartsSummedOnEveryProcessCount) {
  using T = TypeParam;
  const int32_t np = coll_np(), me = coll_rank();
  // The table of local results has rows for 1 to 4 processes and is indexed by np - 1, so a larger
  // count would read past its end.
  ASSERT_LE(np, 4);
  // The division is exact for 1, 2 and 4 processes. With 3 each gets 33333 rows, so index 100000
  // is dropped and the expected totals need a column of their own.
  const int32_t nl = 100000 / np;  // 99999 entries at np 3
  const kvl_desc_type d = block(nl);
  struct Case {
    const char* name;
    T (*x)(int64_t);
    T (*y)(int64_t);
    double global;                       // by process count: the same at every count but np 3
    double global_np3;
    std::array<std::array<double, 4>, 4> local;  // [np - 1][rank]
    bool double_only;
  };
  // The second case repeats every 35 indices with a sum of 21 * 10 = 210. 100000 indices are 2857
  // periods, 599970, plus five more products 1 + 4 + 9 + 16 + 0 = 30, giving 600000. The last
  // product is 0, so the total is the same with 99999 indices. These sums are exact in float; the
  // third case exceeds 2^24, up to which float holds every integer, and so runs in double alone.
  const Case cases[] = {
      {"ones", [](int64_t) { return T(1); }, [](int64_t) { return T(1); }, 100000, 99999,
       {{{100000}, {50000, 50000}, {33333, 33333, 33333}, {25000, 25000, 25000, 25000}}}, false},
      {"mod 7 by mod 5", [](int64_t i) { return T(i % 7); }, [](int64_t i) { return T(i % 5); }, 600000, 600000,
       {{{600000}, {299999, 300001}, {199999, 199985, 200016}, {149987, 150012, 149981, 150020}}}, false},
      {"i by ones", [](int64_t i) { return T(i); }, [](int64_t) { return T(1); }, 5000050000.0, 4999950000.0,
       {}, true},
  };
  for (const Case& c : cases) {
    // The choice depends on the type alone, so the processes skip the same cases and their
    // collective calls still match.
    if (c.double_only && !std::is_same_v<T, double>) continue;
    SCOPED_TRACE(c.name);
    std::vector<T> x(nl), y(nl);
    for (int64_t k = 0; k < nl; ++k) {
      x[k] = c.x(global_index(nl, k));
      y[k] = c.y(global_index(nl, k));
    }
    // An absent flag must mean a global sum, so this run is later compared bit for bit with the
    // one that passes true.
    const Forms<T> global = Forms<T>::run(x, y, d, {});
    const Forms<T> explicit_global = Forms<T>::run(x, y, d, true);
    const Forms<T> local = Forms<T>::run(x, y, d, false);
    for (int f = 0; f < Forms<T>::count; ++f) {
      SCOPED_TRACE(Forms<T>::names[f]);
      EXPECT_EQ(global.info[f], 0);
      EXPECT_EQ(local.info[f], 0);
      EXPECT_TRUE(global.records[f].empty() && local.records[f].empty());
      EXPECT_EQ(global.value[f], T(np == 3 ? c.global_np3 : c.global));
      // The double-only case has no table of local values; its local results are checked through
      // their sum below.
      if (!c.double_only) {
        EXPECT_EQ(local.value[f], T(c.local[np - 1][me]));
      }
      // The same sum collective on the same local values: bitwise equal.
      EXPECT_EQ(bits(global.value[f]), bits(sum_local(local.value[f])));
      EXPECT_EQ(bits(explicit_global.value[f]), bits(global.value[f]));
    }
  }
}

TYPED_TEST(Gedot, ProcessOwningNoRowsContributesZero) {
  using T = TypeParam;
  if (coll_np() == 1) GTEST_SKIP() << "no global rows at all";
  // Process 0 owns nothing and the others 3 rows each, so a global row exists whenever there are
  // at least two processes.
  const int32_t nl = coll_rank() == 0 ? 0 : 3;
  const kvl_desc_type d = block(nl);
  // The process without rows still passes one entry in each operand. Its product would be 2 * 5 =
  // 10, so counting it by mistake would show.
  const std::vector<T> x(std::max(1, nl), T(2)), y(std::max(1, nl), T(5));
  const Forms<T> local = Forms<T>::run(x, y, d, false);
  const Forms<T> global = Forms<T>::run(x, y, d, {});
  for (int f = 0; f < Forms<T>::count; ++f) {
    SCOPED_TRACE(Forms<T>::names[f]);
    EXPECT_EQ(local.info[f], 0);
    EXPECT_EQ(local.value[f], T(10 * nl));
    // Each process with rows adds 3 * 10 = 30; three processes give 0 + 30 + 30 = 60.
    EXPECT_EQ(global.value[f], T(30 * (coll_np() - 1)));
  }
}

TYPED_TEST(Gedot, SecondColumnsWhenBothColumnNumbersAreTwo) {
  using T = TypeParam;
  const kvl_desc_type d = block(3);
  // First columns: 1*4 + 2*5 + 3*6 = 32. Second columns: 10 + 20 + 60 = 90. The different totals
  // reveal which column was read, and absent column numbers must act like 1 and 1.
  const std::vector<T> x{1, 2, 3, 10, 20, 30}, y{4, 5, 6, 1, 1, 2};
  const kvl::MatView<const T> xm(x.data(), 3, 2), ym(y.data(), 3, 2);
  int32_t info = -1;
  EXPECT_EQ(gd::dot(xm, ym, d, info, 2, 2, false), T(90));
  EXPECT_EQ(info, 0);
  EXPECT_EQ(gd::dot(xm, ym, d, info, {}, {}, false), T(32));
  EXPECT_EQ(gd::dot(xm, ym, d, info, 1, 1, false), T(32));
  EXPECT_EQ(gd::dot(xm, ym, d, info, 2, 2, {}), T(90 * coll_np()));
  EXPECT_EQ(info, 0);
}

// Local parts with overlap rows: ndm 1 leaves the product, ndm 2 takes half an element's
// product off, ndm 3 the single-precision 2/3 of it (widened in the double members).
TYPED_TEST(Gedot, OverlapRowsTakeOffTheOvercountedShare) {
  using T = TypeParam;
  kvl_desc_type d = block(4);
  const std::vector<T> x{1, 2, 3, 4}, y{1, 1, 1, 4};  // local product 22
  struct Case {
    std::vector<std::array<int32_t, 2>> rows;
    T expected;
  };
  // The double members must use the rounded float value of 2/3 as well, so the expected factor is
  // that float written out in decimal, not the closer double quotient.
  const T two_thirds = std::is_same_v<T, double> ? T(0.666666686534881591796875) : T(2.0f / 3.0f);
  static_assert(float(2.0 / 3.0) == 0.666666686534881591796875);
  // The second case takes half of 4 * 4 off: 22 - 8 = 14. The last takes off half of 2 and then
  // two thirds of 3. Its parentheses fix the order of the subtractions, because the comparison is
  // exact and rounding may depend on the order.
  const Case cases[] = {
      {{{1, 1}, {4, 1}}, T(22)},
      {{{4, 2}}, T(22) - T(16) * T(0.5)},
      {{{3, 3}}, T(22) - T(3) * two_thirds},
      {{{2, 2}, {3, 3}, {1, 1}}, (T(22) - T(2) * T(0.5)) - T(3) * two_thirds},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows.size() * 10 + c.rows[0][1]);
    // The descriptor is reused, so each case must replace the overlap rows of the one before.
    set_overlap(d, c.rows);
    const Forms<T> local = Forms<T>::run(x, y, d, false);
    const Forms<T> global = Forms<T>::run(x, y, d, {});
    for (int f = 0; f < Forms<T>::count; ++f) {
      SCOPED_TRACE(Forms<T>::names[f]);
      EXPECT_EQ(local.info[f], 0);
      EXPECT_EQ(local.value[f], c.expected);
      // The processes hold the same local values, so each expects the same local result, and the
      // sum of those is the global one.
      EXPECT_EQ(global.value[f], sum_local(c.expected));
    }
  }
  if constexpr (std::is_same_v<T, double>) {
    set_overlap(d, {{3, 3}});
    int32_t info = -1;
    EXPECT_EQ(gd::dotv(std::span<const T>(x), std::span<const T>(y), d, info, false),
              22.0 - 3.0 * 0.666666686534881591796875);
    // Makes sure the check above can tell the two factors apart: if both gave the same double, it
    // would pass with either.
    EXPECT_NE(22.0 - 3.0 * 0.666666686534881591796875, 22.0 - 3.0 * (2.0 / 3.0));
  }
}

// An element held by every process, ndm = np: the global sum counts it once.
TYPED_TEST(Gedot, SharedElementCountsOnceInTheSum) {
  using T = TypeParam;
  kvl_desc_type d = block(2);
  // Each process lists its first entry as held by np processes. With one process the row has ndm 1
  // and takes nothing off.
  set_overlap(d, {{1, coll_np()}});
  const std::vector<T> x{2, 1}, y{3, 1};
  const Forms<T> global = Forms<T>::run(x, y, d, {});
  // np local parts of 1 + 6 less (np-1)/np of 6 each, with f rounded in single precision.
  const T f = T(float(coll_np() - 1) / float(coll_np()));
  T part = T(7) - T(6) * f;
  for (int k = 0; k < Forms<T>::count; ++k) EXPECT_EQ(global.value[k], sum_local(part)) << Forms<T>::names[k];
  // With two processes f is 0.5, each part is 7 - 3 = 4 and the sum is 8 = 2 + 6. With three, f is
  // a rounded 2/3, so an exact whole number is not demanded.
  if (coll_np() <= 2) {
    EXPECT_EQ(global.value[0], T(coll_np() + 6));
  }
}

// Errors: the first failing test of the order 4001, 2010, 1124, 3050, 4010, 3040 (and the
// checks of column numbers, res and overlap rows) decides; results stay 0 or untouched.
struct ErrCase {
  std::string what;
  int32_t info;
  std::vector<std::pair<int32_t, std::string>> records;  // newest first: code, name or text
};

template <class T>
void expect_error(int32_t info, const ErrCase& c) {
  EXPECT_EQ(info, c.info);
  // Popping also empties the stack, so the next case starts without a pending error.
  const auto recs = kvl_test::pop_error_records();
  // The size is asserted first because the loop indexes both lists by the same counter.
  ASSERT_EQ(recs.size(), c.records.size());
  for (std::size_t i = 0; i < recs.size(); ++i) {
    EXPECT_EQ(recs[i].code, c.records[i].first);
    const std::string& s = c.records[i].second;
    // One string may match either field: a 4010 record can carry the callee's name as its text,
    // while the callee's own record carries it as its name.
    EXPECT_TRUE(recs[i].name == s || recs[i].text == s) << recs[i].name << " / " << recs[i].text;
  }
}

TYPED_TEST(Gedot, VectorFormsReportTheFirstFailingTestInOrder) {
  using T = TypeParam;
  const std::string name = std::string("kvl_") + kvl::type_traits<T>::letter + "dot_vect";
  const kvl_desc_type good = block(4), no_map;
  const std::vector<T> four(4, T(1)), three(3, T(1));
  struct Case {
    ErrCase e;
    bool pending;
    const kvl_desc_type* d;
    bool x_storage;
    const std::vector<T>* y;
  };
  // Cases carry the later faults along with their own: the pending case also lacks storage for x
  // and has a short y. Getting the earlier code therefore proves the order of the tests.
  const Case cases[] = {
      {{"pending", 4001, {{99, "before"}}}, true, &good, false, &three},
      {{"no context", 2010, {{2010, name}}}, false, &no_map, false, &three},
      {{"no storage", 1124, {{1124, name}}}, false, &good, false, &three},
      {{"y short", 4010, {{4010, "kvl_chkvect"}, {50, "kvl_chkvect"}}}, false, &good, true, &three},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.e.what);
    // The pushed record must be the only one afterwards, since a call that finds an error pending
    // adds none of its own.
    if (c.pending) kvl_errpush(99, "before");
    kvl::vect<T> x = c.x_storage ? container(four) : kvl::vect<T>(), y = container(*c.y);
    int32_t info = -1;
    EXPECT_EQ(gd::dot_vect(x, y, *c.d, info, {}), T(0));
    expect_error<T>(info, c.e);
  }
}

TYPED_TEST(Gedot, ArrayFormsReportTheFirstFailingTestInOrder) {
  using T = TypeParam;
  const char L = kvl::type_traits<T>::letter;
  const std::string dot = std::string("kvl_") + L + "dot", mdots = std::string("kvl_") + L + "mdots";
  kvl_desc_type good = block(4);
  const kvl_desc_type no_map;
  const std::vector<T> x(8, T(1)), y(6, T(1));  // x 4 x 2 (or 4 x 1), y 3 x 2: one row short
  const kvl::MatView<const T> x42(x.data(), 4, 2), x41(x.data(), 4, 1), y32(y.data(), 3, 2);
  struct Case {
    ErrCase e;
    std::function<int32_t(const kvl_desc_type&)> call;  // returns info
    const kvl_desc_type* d;
    bool pending = false;
  };
  // The mdots cases share this array, so one look after the loop shows whether a failing call
  // wrote to it.
  std::array<T, 2> res{T(-7), T(-7)};
  // As above, a case may hold later faults too: the one with jx alone also has a short y, yet must
  // give 3050. A column number of 99999 is refused by the vector check with 60, while column 2 of
  // a one-column operand passes that check and gives 36.
  const Case cases[] = {
      {{"pending", 4001, {{99, "before"}}},
       [&](const kvl_desc_type& d) { int32_t i = -1; gd::dot(x42, y32, d, i, 2, {}, {}); return i; }, &no_map, true},
      {{"no context", 2010, {{2010, dot}}},
       [&](const kvl_desc_type& d) { int32_t i = -1; gd::dot(x42, y32, d, i, 2, {}, {}); return i; }, &no_map},
      {{"jx alone", 3050, {{3050, dot}}},
       [&](const kvl_desc_type& d) { int32_t i = -1; gd::dot(x42, y32, d, i, 2, {}, {}); return i; }, &good},
      {{"y short", 4010, {{4010, "kvl_chkvect"}, {50, "kvl_chkvect"}}},
       [&](const kvl_desc_type& d) { int32_t i = -1; gd::dot(x42, y32, d, i, 2, 2, {}); return i; }, &good},
      {{"jx beyond global rows", 4010, {{4010, "kvl_chkvect"}, {60, "kvl_chkvect"}}},
       [&](const kvl_desc_type& d) { int32_t i = -1; gd::dot(x42, x42, d, i, 99999, 99999, {}); return i; }, &good},
      {{"x has one column", 36, {{36, dot}}},
       [&](const kvl_desc_type& d) { int32_t i = -1; gd::dot(x41, x42, d, i, 2, 2, {}); return i; }, &good},
      {{"y has one column", 36, {{36, dot}}},
       [&](const kvl_desc_type& d) { int32_t i = -1; gd::dot(x42, x41, d, i, 2, 2, {}); return i; }, &good},
      {{"dotv y short", 4010, {{4010, "kvl_chkvect"}, {50, "kvl_chkvect"}}},
       [&](const kvl_desc_type& d) {
         int32_t i = -1;
         gd::dotv(std::span<const T>(x).first(4), std::span<const T>(y).first(3), d, i, {});
         return i;
       }, &good},
      {{"mdots no context", 2010, {{2010, mdots}}},
       [&](const kvl_desc_type& d) { int32_t i = -1; gd::mdots(std::span<T>(res).first(1), x42, x42, d, i, {}); return i; },
       &no_map},
      {{"mdots y short before res", 4010, {{4010, "kvl_chkvect"}, {50, "kvl_chkvect"}}},
       [&](const kvl_desc_type& d) { int32_t i = -1; gd::mdots(std::span<T>(res).first(1), x42, y32, d, i, {}); return i; },
       &good},
      {{"mdots res short", 36, {{36, mdots}}},
       [&](const kvl_desc_type& d) { int32_t i = -1; gd::mdots(std::span<T>(res).first(1), x42, x42, d, i, {}); return i; },
       &good},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.e.what);
    if (c.pending) kvl_errpush(99, "before");
    // The call runs first and leaves its records on the stack, where expect_error then pops and
    // compares them.
    expect_error<T>(c.call(*c.d), c.e);
  }
  EXPECT_EQ(res[0], T(-7));  // untouched after every failure
  EXPECT_EQ(res[1], T(-7));

  // The integers of the two size records.
  int32_t info = -1;
  EXPECT_EQ(gd::dot(x42, x41, good, info, 2, 2, {}), T(0));
  auto r = kvl_test::pop_error_record();
  // The second and third integers are the size found and the size needed: y has 1 column where
  // column 2 is asked for. In the mdots record below, res has 1 entry for 2 columns.
  EXPECT_EQ(r.ints, (std::array<int64_t, 5>{2, 1, 2, 0, 0}));
  gd::mdots(std::span<T>(res).first(1), x42, x42, good, info, {});
  r = kvl_test::pop_error_record();
  EXPECT_EQ(r.ints, (std::array<int64_t, 5>{1, 1, 2, 0, 0}));
}

// Overlap rows naming no entry of both operands, or ndm below 1: 4001 "ovrlap_elem" before the
// sum, every member, res untouched; a process owning no rows makes no correction and no check.
TYPED_TEST(Gedot, OverlapRowsAreCheckedBeforeTheSum) {
  using T = TypeParam;
  kvl_desc_type d = block(3);
  const std::vector<T> x(3, T(1)), y(3, T(1));
  // With 3 rows, indices 0, -1 and 4 fall outside the operands. The third set starts with a valid
  // row, so a check that stopped after the first row would miss the ndm of 0 in the second.
  const std::vector<std::vector<std::array<int32_t, 2>>> bad{{{0, 2}}, {{4, 2}}, {{1, 2}, {2, 0}}, {{-1, 3}}};
  for (const auto& rows : bad) {
    SCOPED_TRACE(rows.back()[0] * 10 + rows.back()[1]);
    set_overlap(d, rows);
    const Forms<T> r = Forms<T>::run(x, y, d, {});
    for (int f = 0; f < Forms<T>::count; ++f) {
      SCOPED_TRACE(Forms<T>::names[f]);
      EXPECT_EQ(r.info[f], kvl_err_internal_error_);
      // The first three forms return 0 on failure; from slot 3 on the result is an argument, which
      // must keep its preset -7.
      EXPECT_EQ(r.value[f], f >= 3 ? T(-7) : T(0));
      ASSERT_EQ(r.records[f].size(), 1u);
      EXPECT_EQ(r.records[f][0].code, kvl_err_internal_error_);
      EXPECT_EQ(r.records[f][0].text, "ovrlap_elem");
    }
  }
  // Without owned rows there is no correction, hence nothing to check.
  if (coll_np() > 1) {
    kvl_desc_type none = block(coll_rank() == 0 ? 0 : 3);
    // This row is wrong twice, by its index 7 and its ndm 0, yet process 0 owns no rows and must
    // accept it.
    set_overlap(none, {{7, 0}});
    const std::vector<T> one(1, T(1));
    // The sum stays local because the outcome differs by process: process 0 succeeds while the
    // others report 4001.
    const Forms<T> r = Forms<T>::run(coll_rank() == 0 ? one : x, coll_rank() == 0 ? one : y, none, false);
    for (int f = 0; f < Forms<T>::count; ++f) EXPECT_EQ(r.info[f], coll_rank() == 0 ? 0 : 4001) << Forms<T>::names[f];
  }
}

}  // namespace

// COO normalisation over the eight members: the worked cases in both directions under the
// three policies, every kernel path against a reference on random inputs, entries outside
// the matrix, the failures (memory, direction, policy, repeated positions) and the lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_coo_fix.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "tests/base/modules/serial/coo_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using coo_test::Members;
using kvl::coo_fix::path;

// The fixture runs once for each entry of Members, and M supplies the scalar type, the index type
// and the matrix class. The tests change state that outlives a matrix (a forced kernel path, an
// armed allocation fault, the debug level), so TearDown puts it back, even when a failed ASSERT
// has left the test body early.
template <class M>
struct Fix : kvl_test::ErrorStateTest {
  using V = typename M::value;
  using I = typename M::index;
  using T = coo_test::Triplet<V, I>;
  using Coo = typename M::coo;
  void TearDown() override {
    kvl::coo_fix::force_path(path::automatic);
    kvl::alloc_fault::disarm();
    kvl_set_debug_level(0);
    kvl_test::ErrorStateTest::TearDown();
  }
  // fix on the triplets in an nr x nc matrix; returns info.
  static int32_t run(Coo& a, I nr, I nc, const std::vector<T>& t, int32_t dupl, int32_t dir = 1) {
    // The entries go in first, then the policy. info starts at -1, a value no test here expects
    // back from fix, so a call that never wrote it cannot pass for a success.
    coo_test::load<V, I>(a, nr, nc, t);
    a.set_dupl(dupl);
    int32_t info = -1;
    a.fix(info, dir);
    return info;
  }
};
TYPED_TEST_SUITE(Fix, Members);

// The reference: stable sort by (key, second), entries outside dropped (4 bytes), then a
// left-to-right merge.
template <class V, class I>
std::vector<coo_test::Triplet<V, I>> reference(std::vector<coo_test::Triplet<V, I>> t, I nr, I nc, int32_t dupl,
                                               int32_t dir) {
  // Entries outside 1..nr by 1..nc are dropped with 4-byte indices only. With 8-byte indices they
  // stay and take part in the sort and the merge like the rest.
  const bool drops = std::is_same_v<I, int32_t>;
  std::erase_if(t, [&](const auto& e) { return drops && (e.i < 1 || e.i > nr || e.j < 1 || e.j > nc); });
  // The sort has to be stable: entries at one position keep their input order, which decides both
  // the order of summation and which value counts as the last.
  std::stable_sort(t.begin(), t.end(), [dir](const auto& a, const auto& b) {
    return dir == 1 ? std::tie(a.i, a.j) < std::tie(b.i, b.j) : std::tie(a.j, a.i) < std::tie(b.j, b.i);
  });
  std::vector<coo_test::Triplet<V, I>> out;
  // Sorted entries at one position are neighbours, so comparing with the last kept entry finds
  // every repeat. Policy 0 adds and any other value overwrites: 2 then 5 at (2,1) gives 7 or 5.
  // The refusal of policy 2 is not modelled, so the result only describes runs that succeed.
  for (const auto& e : t) {
    if (!out.empty() && out.back().i == e.i && out.back().j == e.j)
      out.back().v = dupl == 0 ? out.back().v + e.v : e.v;
    else
      out.push_back(e);
  }
  return out;
}

TYPED_TEST(Fix, WorkedCasesInBothDirectionsUnderEachPolicy) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  using T = typename TestFixture::T;
  const V a(2), b(3), c(5), d(7);
  const std::vector<T> in = {{2, 1, a}, {1, 3, b}, {2, 1, c}, {1, 1, d}};
  // Three rows are fewer than the four entries and five are more. In the kernel test below, that
  // comparison separates counting from radix for keys out of order.
  for (I nr : {I(3), I(5)})
    for (int32_t dir : {1, 2})
      for (int32_t dupl : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "nr " << nr << " dir " << dir << " policy " << dupl);
        typename TestFixture::Coo m;
        const int32_t info = TestFixture::run(m, nr, 3, in, dupl, dir);
        // Under policy 2 the repeated (2,1) makes fix refuse. The matrix must stay in the build
        // state with all four entries and an unsorted status, though their order is not asserted,
        // so both sides are sorted by position before the comparison.
        if (dupl == 2) {
          EXPECT_EQ(info, 130);
          EXPECT_EQ(m.nnz, 4);
          EXPECT_EQ(m.get_sort_status(), 0);
          EXPECT_FALSE(m.sorted);
          EXPECT_TRUE(m.is_bld());
          auto got = coo_test::entries(m), want = in;
          const auto key = [](const T& x, const T& y) { return std::tie(x.i, x.j) < std::tie(y.i, y.j); };
          std::sort(got.begin(), got.end(), key), std::sort(want.begin(), want.end(), key);
          EXPECT_EQ(got, want);  // nothing merged or lost
          // Popping also empties the error stack. The later rounds of these loops expect
          // kvl_get_numerr() to be 0 and would fail on a record left behind.
          const auto recs = kvl_test::pop_error_records();
          ASSERT_EQ(recs.size(), 1u);
          EXPECT_EQ(recs[0].code, 130);
          EXPECT_EQ(recs[0].name, "kvl_fixcoo");
          continue;
        }
        ASSERT_EQ(info, 0);
        const V merged = dupl == 0 ? a + c : c;
        // Direction 1 orders by row and then column, direction 2 by column and then row. That is
        // why (2,1) comes before (1,3) in the second list: column 1 precedes column 3.
        const std::vector<T> want = dir == 1 ? std::vector<T>{{1, 1, d}, {1, 3, b}, {2, 1, merged}}
                                             : std::vector<T>{{1, 1, d}, {2, 1, merged}, {1, 3, b}};
        EXPECT_EQ(coo_test::entries(m), want);
        EXPECT_EQ(m.get_sort_status(), dir);
        EXPECT_TRUE(m.is_asb() && m.sorted);
        EXPECT_EQ(m.get_size(), 4);  // capacity kept
        EXPECT_EQ(kvl_get_numerr(), 0);
      }
}

TYPED_TEST(Fix, OnePositionMergesInInputOrder) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  using T = typename TestFixture::T;
  struct Case {
    std::vector<V> vals;
    int32_t dupl;
    V want;
  };
  std::vector<V> many;
  for (int k = 1; k <= 40; ++k) many.push_back(V(k));
  // In the first case 1e16 + 1 rounds back to 1e16, so adding from the left ends at 0, while
  // cancelling the large values first would give 1. The values 1..40 sum to 40 * 41 / 2 = 820, and
  // the last of them is 40.
  const std::vector<Case> cases = {
      {{V(1e16), V(1), V(-1e16)}, 0, V(0)},  // left to right, not 1
      {{V(2), V(-2)}, 0, V(0)},              // a zero sum stays an entry
      {many, 0, V(820)},
      {many, 1, V(40)},
  };
  for (const auto& c : cases) {
    std::vector<T> in;
    for (const V& v : c.vals) in.push_back({2, 2, v});
    typename TestFixture::Coo m;
    ASSERT_EQ(TestFixture::run(m, I(3), I(3), in, c.dupl), 0);
    EXPECT_EQ(coo_test::entries(m), (std::vector<T>{{2, 2, c.want}}));
  }
}

TYPED_TEST(Fix, EveryPathMatchesTheReferenceOnRandomInput) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  using T = typename TestFixture::T;
  // The fixed seed gives the same inputs on every run, so a failing combination can be reproduced
  // from its trace message.
  std::mt19937_64 g(17);
  // rows_sorted means sorted by the key of the direction under test: rows for direction 1, columns
  // for direction 2.
  struct Shape {
    I nr, nc;
    int64_t nz;
    bool rows_sorted;
  };
  // The shapes vary how entries compare with keys and positions. 300 entries on 3 x 4 share at
  // most 12 positions, so merging dominates, while 40 entries on 500 x 500 rarely meet. 1000 x 7
  // with 200 entries has more rows than entries but fewer columns, so the two directions differ.
  std::vector<Shape> shapes = {{3, 4, 300, false}, {40, 40, 500, false}, {1000, 7, 200, false},
                               {50, 1000, 300, true}, {6, 6, 90, true}, {500, 500, 40, false},
                               // several blocks of keys, runs longer than the rank placement
                               {3000, 3000, 20000, false}, {30, 20000, 20000, false},
                               {20, 1000, 2000, true}};
  // 8 bytes: second indices beyond 4 bytes
  if constexpr (sizeof(I) == 8) shapes.push_back({40, I(1) << 40, 500, false});
  // Each path is forced on every shape, including shapes it does not apply to. The kernel then
  // falls back to another path, and the result must still equal the reference.
  for (const auto& s : shapes)
    for (path p : {path::automatic, path::runs, path::counts, path::radix, path::inplace})
      for (int32_t dir : {1, 2})
        for (int32_t dupl : {0, 1}) {
          SCOPED_TRACE(testing::Message() << "nr " << s.nr << " nz " << s.nz << " path " << int(p) << " dir "
                                          << dir << " policy " << dupl);
          std::vector<T> in;
          for (int64_t k = 0; k < s.nz; ++k) {
            // Both indices lie inside the matrix, so nothing is dropped and the two index widths
            // share one expectation.
            const I i = I(1 + g() % s.nr), j = I(1 + g() % s.nc);
            // Most of these sevenths have no exact binary form, so a sum can depend on the order
            // of its terms. The exact comparison below therefore also checks that repeats are
            // added in input order.
            in.push_back({i, j, V(double(g() % 1000) / 7.0 - 50.0)});
          }
          // Sorting by the key alone leaves the second indices within each run in random order, so
          // the runs still need sorting.
          if (s.rows_sorted)
            std::stable_sort(in.begin(), in.end(),
                             [dir](const T& x, const T& y) { return dir == 1 ? x.i < y.i : x.j < y.j; });
          kvl::coo_fix::force_path(p);
          typename TestFixture::Coo m;
          ASSERT_EQ(TestFixture::run(m, s.nr, s.nc, in, dupl, dir), 0);
          EXPECT_EQ(coo_test::entries(m), (reference<V, I>(in, s.nr, s.nc, dupl, dir)));
        }
}

// Policy 2 on inputs of several blocks: a repeat in the last block refuses with the arrays as
// given (the in-place path reorders them); a repeat outside the matrix counts with 8 bytes only.
TYPED_TEST(Fix, RepeatInALaterBlock) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  using T = typename TestFixture::T;
  const bool wide = std::is_same_v<I, int64_t>;
  std::vector<T> in;
  // The three columns of a row never coincide: i % 7 + 1 differs from i for 1..7 and is at most 7
  // beyond that. All 24000 positions are thus distinct until a case adds its extra entry, and the
  // 8000 entries in column 8001 lie outside the matrix.
  for (I i = 1; i <= 8000; ++i)
    for (I j : {i, I(i % 7 + 1), I(8001)}) in.push_back({i, j, V(double(i) - double(j) / 8)});
  std::shuffle(in.begin(), in.end(), std::mt19937_64(3));
  struct Case {
    T extra;
    int32_t narrow, wide;
  };
  // (7998,7998) repeats a diagonal entry, so both widths refuse it. (7999,8001) repeats an entry
  // outside the matrix: 4-byte indices drop both copies and succeed, 8-byte indices keep them and
  // return 130.
  const std::vector<Case> cases = {{{7998, 7998, V(1)}, 130, 130}, {{7999, 8001, V(1)}, 0, 130}};
  for (path p : {path::automatic, path::counts, path::radix, path::inplace})
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "path " << int(p) << " extra row " << c.extra.i);
      kvl::coo_fix::force_path(p);
      auto rep = in;
      rep.push_back(c.extra);
      typename TestFixture::Coo m;
      const int32_t info = TestFixture::run(m, I(8000), I(8000), rep, 2);
      ASSERT_EQ(info, wide ? c.wide : c.narrow);
      if (info == 0) {
        // No repeat is left once the entries outside are dropped, so policy 0 in the reference
        // adds nothing and only sorts.
        EXPECT_EQ(coo_test::entries(m), (reference<V, I>(rep, 8000, 8000, 0, 1)));
        continue;
      }
      kvl_test::pop_error_records();
      auto got = coo_test::entries(m);
      // The other paths must return the entries in exactly the order given. For the in-place path
      // both sides are sorted stably, so the test still requires the two entries at the repeated
      // position to be in their input order.
      if (p == path::inplace) {
        const auto key = [](const T& x, const T& y) { return std::tie(x.i, x.j) < std::tie(y.i, y.j); };
        std::stable_sort(got.begin(), got.end(), key), std::stable_sort(rep.begin(), rep.end(), key);
      }
      EXPECT_EQ(got, rep);
    }
}

// The kernel's own choice, and what it leaves when forced where a path applies.
TEST(FixKernel, PathsAreChosenByTheInputAloneAndAgree) {
  struct Case {
    std::vector<int32_t> key, sec;
    int32_t nk;
    path force, want;
  };
  // With keys in order, the second indices decide: ascending within each key gives normal,
  // otherwise runs. With keys out of order, 3 keys for 4 entries give counts and 9 keys give
  // radix. A forced path that does not fit falls through to the next one that does.
  const std::vector<Case> cases = {
      {{1, 1, 2, 3}, {1, 2, 2, 1}, 3, path::automatic, path::normal},
      {{1, 1, 2, 3}, {2, 1, 2, 1}, 3, path::automatic, path::runs},
      {{3, 1, 2, 1}, {2, 1, 2, 1}, 3, path::automatic, path::counts},
      {{3, 1, 2, 1}, {2, 1, 2, 1}, 9, path::automatic, path::radix},
      {{3, 1, 2, 1}, {2, 1, 2, 1}, 3, path::runs, path::counts},   // keys out of order
      {{3, 1, 2, 1}, {2, 1, 2, 1}, 9, path::counts, path::radix},  // more keys than entries
      {{3, 1, 2, 1}, {2, 1, 2, 1}, 3, path::inplace, path::inplace},
  };
  for (const auto& c : cases) {
    // normalise works in place, so it gets copies. The originals in c are needed afterwards to
    // build the expected positions.
    auto key = c.key, sec = c.sec;
    std::vector<double> val = {1, 2, 3, 4};
    std::vector<int32_t> iaux(6);
    int32_t nzout = -1;
    const auto r = kvl::coo_fix::normalise<double, int32_t>(c.nk, 9, 4, 0, key.data(), sec.data(), val.data(),
                                                            iaux.data(), nzout, c.force);
    EXPECT_EQ(r.info, 0);
    EXPECT_EQ(int(r.taken), int(c.want));
    std::vector<std::tuple<int32_t, int32_t>> got;
    for (int k = 0; k < nzout; ++k) got.emplace_back(key[k], sec[k]);
    // Only positions are compared. Under policy 0 the result is the sorted set of distinct
    // positions: (3,2), (1,1), (2,2), (1,1) leaves three.
    std::vector<std::tuple<int32_t, int32_t>> want;
    for (std::size_t k = 0; k < 4; ++k) want.emplace_back(c.key[k], c.sec[k]);
    std::sort(want.begin(), want.end());
    want.erase(std::unique(want.begin(), want.end()), want.end());
    EXPECT_EQ(got, want) << int(c.want);
  }
}

TYPED_TEST(Fix, EntriesOutsideTheMatrix) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  using T = typename TestFixture::T;
  const bool wide = std::is_same_v<I, int64_t>;
  // hi - lo does not fit in I, so the cases using both ends cover keys whose spread cannot be
  // computed in the index type itself.
  constexpr I lo = std::numeric_limits<I>::min(), hi = std::numeric_limits<I>::max();
  struct Case {
    I nr, nc;
    std::vector<T> in;
    std::vector<T> narrow, wide;
  };
  const std::vector<Case> cases = {
      {3, 3, {{1, 1, V(1)}, {1, 5, V(2)}, {2, 2, V(3)}}, {{1, 1, V(1)}, {2, 2, V(3)}},
       {{1, 1, V(1)}, {1, 5, V(2)}, {2, 2, V(3)}}},
      {4, 3, {{1, 1, V(1)}, {1, 5, V(2)}, {2, 2, V(3)}}, {{1, 1, V(1)}, {2, 2, V(3)}},
       {{1, 1, V(1)}, {1, 5, V(2)}, {2, 2, V(3)}}},
      {2, 2, {{0, 1, V(1)}, {1, 1, V(2)}, {1, 2, V(3)}}, {{1, 1, V(2)}, {1, 2, V(3)}},
       {{0, 1, V(1)}, {1, 1, V(2)}, {1, 2, V(3)}}},
      {2, 2, {{3, 1, V(1)}, {0, 0, V(2)}, {1, -1, V(3)}}, {}, {{0, 0, V(2)}, {1, -1, V(3)}, {3, 1, V(1)}}},
      {-1, 0, {{1, 1, V(1)}, {0, 1, V(2)}}, {}, {{0, 1, V(2)}, {1, 1, V(1)}}},  // no rows at all
      // indices at the ends of the width: spread over all of it, or a few apart at its top
      {2, 2, {{hi, 1, V(1)}, {1, 1, V(2)}, {lo, 2, V(3)}, {hi, lo, V(4)}, {2, hi, V(5)}}, {{1, 1, V(2)}},
       {{lo, 2, V(3)}, {1, 1, V(2)}, {2, hi, V(5)}, {hi, lo, V(4)}, {hi, 1, V(1)}}},
      {2, 2, {{hi, 1, V(1)}, {I(hi - 1), 2, V(2)}, {hi, 0, V(3)}, {I(hi - 3), 1, V(4)}}, {},
       {{I(hi - 3), 1, V(4)}, {I(hi - 1), 2, V(2)}, {hi, 0, V(3)}, {hi, 1, V(1)}}},
  };
  for (path p : {path::automatic, path::runs, path::counts, path::radix, path::inplace})
    for (const auto& c : cases)
      for (int32_t dir : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "nr " << c.nr << " path " << int(p) << " dir " << dir);
        kvl::coo_fix::force_path(p);
        typename TestFixture::Coo m;
        // Dropping entries is not an error: info stays 0 even where the 4-byte result is empty.
        ASSERT_EQ(TestFixture::run(m, c.nr, c.nc, c.in, 0, dir), 0);
        auto want = wide ? c.wide : c.narrow;
        // The tables are written in row order. The reference reorders them by column, and its
        // filter removes nothing because the 4-byte lists already hold only entries inside.
        if (dir == 2) want = reference<V, I>(want, c.nr, c.nc, 0, 2);
        EXPECT_EQ(coo_test::entries(m), want);
      }
}

TYPED_TEST(Fix, ShortAndNormalInputs) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  using T = typename TestFixture::T;
  typename TestFixture::Coo m;
  m.set_dupl(9);  // not read below two entries
  int32_t info = -1;
  m.fix(info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(m.nnz, 0);
  EXPECT_TRUE(m.is_asb() && m.is_by_rows());
  typename TestFixture::Coo one;
  // A single entry returns before the policy, the direction and the bounds are looked at: policy 9
  // and direction 3 pass, and (0,5) survives in a 2 x 2 matrix even with 4-byte indices.
  EXPECT_EQ(TestFixture::run(one, I(2), I(2), {{0, 5, V(4)}}, 9, 3), 0);
  EXPECT_EQ(coo_test::entries(one), (std::vector<T>{{0, 5, V(4)}}));
  EXPECT_EQ(one.get_sort_status(), 3);  // stored unchecked
  EXPECT_FALSE(one.sorted);
  // This input is already in order without repeats, so policy 2 has nothing to refuse and the
  // entries come back as they went in.
  const std::vector<T> normal = {{1, 2, V(1)}, {2, 1, V(2)}, {2, 3, V(3)}, {3, 3, V(4)}};
  typename TestFixture::Coo n;
  EXPECT_EQ(TestFixture::run(n, I(3), I(3), normal, 2), 0);
  EXPECT_EQ(coo_test::entries(n), normal);
  // nnz beyond the capacity reads the capacity
  typename TestFixture::Coo c;
  coo_test::load<V, I>(c, 3, 3, {{2, 1, V(1)}, {1, 1, V(2)}});
  c.nnz = 5;
  c.fix(info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(coo_test::entries(c), (std::vector<T>{{1, 1, V(2)}, {2, 1, V(1)}}));
}

TYPED_TEST(Fix, FailuresLeaveTheObjectAsItWas) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  using T = typename TestFixture::T;
  // The input is out of order and repeats (2,1), so a sort or merge done before a failure would
  // show in the entries.
  const std::vector<T> in = {{2, 1, V(1)}, {1, 1, V(2)}, {2, 1, V(3)}};
  {  // a direction other than 1 and 2
    typename TestFixture::Coo m;
    std::string err = kvl_test::stderr_of([&] { EXPECT_EQ(TestFixture::run(m, I(2), I(2), in, 0, 3), 4001); });
    EXPECT_EQ(err, " kvl_fixcoo: unknown direction  3\n");
    EXPECT_EQ(coo_test::entries(m), in);
    EXPECT_TRUE(m.is_bld());
    const auto recs = kvl_test::pop_error_records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].code, 4001);
    EXPECT_EQ(recs[0].name, "kvl_fixcoo");
    EXPECT_EQ(recs[0].text, "");
  }
  {  // an unknown policy: the line, no record
    typename TestFixture::Coo m;
    std::string err = kvl_test::stderr_of([&] { EXPECT_EQ(TestFixture::run(m, I(2), I(2), in, 5), -7); });
    EXPECT_EQ(err, " Error in fix_coo: unsafe dupl 5\n");
    EXPECT_EQ(coo_test::entries(m), in);
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
  {  // no work array
    kvl::alloc_fault::arm(0);
    typename TestFixture::Coo m;
    EXPECT_EQ(TestFixture::run(m, I(2), I(2), in, 0), 4000);
    EXPECT_EQ(coo_test::entries(m), in);
    EXPECT_TRUE(m.is_bld());
    const auto recs = kvl_test::pop_error_records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].code, 4000);
    EXPECT_EQ(recs[0].name, "kvl_fixcoo");
  }
  {  // no buffers: the same result in place
    // Missing buffers cost no error: info is 0 and the repeated (2,1) still sums to 1 + 3 = 4.
    // Only the failure in the block above, without the work array, is reported.
    kvl::alloc_fault::arm(1);
    typename TestFixture::Coo m;
    EXPECT_EQ(TestFixture::run(m, I(2), I(2), in, 0), 0);
    EXPECT_EQ(coo_test::entries(m), (std::vector<T>{{1, 1, V(2)}, {2, 1, V(4)}}));
  }
}

TEST(FixLines, RepeatedPositionAtActionOnePrintsTheMessage) {
  // This is a plain TEST without the fixture, so it has to reset the shared error state itself,
  // before and after.
  kvl_test::reset_error_state();
  kvl_set_erract_print();
  kvl_d_coo_sparse_mat m;
  coo_test::load<double, int32_t>(m, 2, 2, {{1, 1, 1.0}, {1, 1, 2.0}});
  m.set_dupl(2);
  int32_t info = 0;
  const std::string err = kvl_test::stderr_of([&] { m.fix(info); });
  EXPECT_EQ(info, 130);
  // the printer ends the table's line at its last non-blank
  EXPECT_EQ(err,
            "KORVEL Error (130) in subroutine: kvl_fixcoo\n"
            "there are duplicated elements in coo format\n"
            "and you have chosen kvl_dupl_err_\n");
  // Under the print action the error is written out at once, so no record is left to pop.
  EXPECT_EQ(kvl_get_numerr(), 0);
  kvl_test::reset_error_state();
}

TEST(FixLines, DebugLevelEightTracesTheFrontAndTheWorker) {
  kvl_test::reset_error_state();
  kvl_set_debug_level(8);
  kvl_d_coo_sparse_mat m;
  // Two entries are loaded into arrays of length 4, which makes the length and the count
  // distinguishable in the trace.
  coo_test::load<double, int32_t>(m, 3, 3, {{2, 1, 1.0}, {1, 1, 2.0}}, 4);
  int32_t info = 0;
  // Both lines give the arrays' lengths, not the count; the worker still merges the count.
  std::string err = kvl_test::stderr_of([&] { m.fix(info); });
  EXPECT_EQ(err, " kvl_fixcoo: start  4 4\n kvl_fixcoo: start  4 4\n kvl_fixcoo: end second loop\n");
  EXPECT_EQ(m.get_nzeros(), 2);
  const int32_t i3[] = {3, 1, 3}, j3[] = {3, 2, 3};
  const double v3[] = {1.0, 2.0, 3.0};
  m.allocate_mnnz(3, 3, 8);
  m.csput_a(3, i3, j3, v3, 1, 3, 1, 3, info);
  ASSERT_EQ(info, 0);
  err = kvl_test::stderr_of([&] { m.fix(info); });
  EXPECT_EQ(err, " kvl_fixcoo: start  8 8\n kvl_fixcoo: start  8 8\n kvl_fixcoo: end second loop\n");
  EXPECT_EQ(coo_test::entries(m), (std::vector<coo_test::Triplet<double, int32_t>>{{1, 2, 2.0}, {3, 3, 4.0}}));
  // So does the merge of a row fetch, over the caller's arrays.
  kvl_d_coo_sparse_mat u;
  // Row 1 holds (1,1) twice, so the fetch returns one entry of 1 + 2 = 3. The start line appears
  // once here, not twice as under fix, and its lengths are those of the caller's arrays.
  coo_test::load<double, int32_t>(u, 3, 3, {{1, 1, 1.0}, {2, 2, 5.0}, {1, 1, 2.0}});
  kvl::Array1<int32_t> ia, ja;
  kvl::Array1<double> val;
  ia.allocate(6), ja.allocate(6), val.allocate(6);
  int32_t nz = 0;
  err = kvl_test::stderr_of([&] { u.csgetrow(1, 1, nz, ia, ja, val, info); });
  EXPECT_EQ(err, " coo_getrow: unsorted \n kvl_fixcoo: start  6 6\n kvl_fixcoo: end second loop\n");
  EXPECT_EQ(nz, 1);
  EXPECT_EQ(val[0], 3.0);
  // 8-byte column order closes only where the keys call for a merge
  kvl_ld_coo_sparse_mat l;
  coo_test::load<double, int64_t>(l, 3, 3, {{2, 1, 1.0}, {1, 2, 2.0}, {1, 1, 3.0}});
  err = kvl_test::stderr_of([&] { l.fix(info, 2); });
  EXPECT_EQ(err, " kvl_fixcoo: start  3 3\n kvl_fixcoo: start  3 3\n");
  // The only change from the call before is the fourth column, which makes more keys than the
  // three entries and brings the closing line back.
  coo_test::load<double, int64_t>(l, 3, 4, {{2, 1, 1.0}, {1, 2, 2.0}, {1, 1, 3.0}});
  err = kvl_test::stderr_of([&] { l.fix(info, 2); });
  EXPECT_EQ(err, " kvl_fixcoo: start  3 3\n kvl_fixcoo: start  3 3\n kvl_fixcoo: end second loop\n");
  kvl_set_debug_level(0);
  err = kvl_test::stderr_of([&] { m.fix(info); });
  EXPECT_EQ(err, "");
}

TEST(FixWorker, BelowTwoEntriesLeavesTheCountAlone) {
  std::vector<int64_t> ia = {3}, ja = {1};
  std::vector<double> val = {1};
  int64_t nzout = 42;
  int32_t info = -1;
  // With a single entry the worker sets info but not nzout, so a caller cannot take its count from
  // there.
  kvl_ld_fix_coo_inner(2, 2, 1, 0, ia, ja, val, nzout, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(nzout, 42);
  // Three entries come with a work array of five places. The two entries at (2,1) merge to 1 + 3 =
  // 4 and land after (1,1).
  std::vector<int32_t> i4 = {2, 1, 2}, j4 = {1, 1, 1}, aux(5);
  std::vector<float> v4 = {1, 2, 3};
  int32_t n4 = 0;
  kvl_s_fix_coo_inner_rowmajor(2, 2, 3, 0, i4, j4, v4, aux, n4, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(n4, 2);
  EXPECT_EQ(v4[1], 4.0f);
}

// This body runs in the child process of the death test. It needs two entries, since the policy is
// not read below that, and they are in order and distinct, so the refusal comes from the policy
// value alone.
void unknown_policy_at_abort() {
  kvl_set_erract_abort();
  kvl_d_coo_sparse_mat m;
  coo_test::load<double, int32_t>(m, 2, 2, {{1, 1, 1.0}, {2, 1, 2.0}});
  m.set_dupl(5);
  int32_t info = 0;
  m.fix(info);
}

TEST(FixDeathTest, UnknownPolicyStopsAtActionTwo) {
  // The threadsafe style starts the test binary afresh for the child instead of continuing from a
  // bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(unknown_policy_at_abort(), testing::ExitedWithCode(1), testing::ContainsRegex("unsafe dupl 5"));
}

}  // namespace

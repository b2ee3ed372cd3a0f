// COO diagonal and scalings, typed over the eight members: the diagonal of unit, rectangular
// and build-state matrices, the side letters, the unit diagonal stored before scaling (and a
// make_nonunit that fails), the size errors and entries outside the matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_coo_combine.hpp"
#include "korvel/base/modules/serial/kvl_coo_norms.hpp"
#include "tests/base/modules/serial/coo_reduce_test_support.hpp"

namespace {

using namespace coo_reduce_test;

// Checks the reading of a COO diagonal and the scalings that change stored values in place: by a
// vector along rows or columns, by a scalar, and by a scalar with the identity added. Expected
// values are hand-computed complex literals that lose their imaginary part for real members, so
// one table mostly serves both kinds. A unit-diagonal matrix first gets its ones stored by
// make_nonunit, and a scaling goes on only once the unit flag is clear.
template <class M>
using CooScale = ReduceTest<M>;
TYPED_TEST_SUITE(CooScale, coo_test::Members);

TYPED_TEST(CooScale, DiagonalOfUnitRectangularAndBuildStateMatrices) {
  using V = typename TestFixture::V;
  typename TestFixture::coo a;
  int32_t info = -1;
  // Unit: ones whatever is stored.
  make(a, 3, 3, {{2, 2, 5}, {1, 2, 4}}, kvl_unsorted_, true);
  std::vector<V> d(4, val<V>(9));
  a.get_diag(d, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(d, vals<V>({1, 1, 1, 9}));
  // 3x5: d(1..3), later ones kept; (2, 2) stored twice in the build state, the last wins;
  // (3, 3) missing gives 0; off-diagonal and outside entries ignored.
  make(a, 3, 5, {{2, 2, 5}, {1, 1, {1, 2}}, {4, 4, 8}, {2, 2, 7}, {1, 3, 6}, {0, 0, 3}});
  // The diagonal of a 3x5 matrix has min(3, 5) = 3 positions, so the last two of these five
  // elements stay 9. (4, 4) satisfies i = j but lies in no row of the matrix.
  d.assign(5, val<V>(9));
  a.get_diag(d, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(d, vals<V>({{1, 2}, 7, 0, 9, 9}));
  EXPECT_EQ(kvl_test::pop_error_records().size(), 0u);
  // A d of 2 for 3 diagonal positions.
  d.assign(2, val<V>(9));
  // Too short a d is refused as a whole, with neither element written. The record's integers are
  // the argument's place, counting the matrix as the first, and the length given.
  a.get_diag(d, info);
  EXPECT_EQ(info, 35);
  EXPECT_EQ(d, vals<V>({9, 9}));
  expect_one_record(35, "get_diag", "", {2, 2});
}

TYPED_TEST(CooScale, SideSelectsRowsOrColumns) {
  using V = typename TestFixture::V;
  struct side_case {
    std::optional<char> side;
    bool cols;
  };
  // An absent side means rows, as L does in either case, and a letter that is neither L nor R,
  // here X, means columns.
  for (const side_case& c : {side_case{{}, false}, side_case{'l', false}, side_case{'L', false},
                             side_case{'R', true}, side_case{'r', true}, side_case{'X', true}}) {
    SCOPED_TRACE(c.side ? std::string(1, *c.side) : std::string("absent"));
    typename TestFixture::coo a;
    make(a, 2, 3, {{1, 3, 1}, {2, 1, {1, 1}}, {1, 1, 2}});
    // Three elements are enough for the 2 rows as well as the 3 columns, so one d serves both
    // sides. For (2, 1), holding 1+i, rows give (1+i)*i = -1+i and columns (1+i)*2 = 2+2i.
    const std::vector<V> d = vals<V>({2, {0, 1}, 10});
    int32_t info = -1;
    a.scalv(d, info, c.side);
    EXPECT_EQ(info, 0);
    const auto want = c.cols ? triplets<V, typename TestFixture::I>({{1, 3, 10}, {2, 1, {2, 2}}, {1, 1, 4}})
                             : triplets<V, typename TestFixture::I>({{1, 3, 2}, {2, 1, {-1, 1}}, {1, 1, 4}});
    if constexpr (is_complex<V>) {
      EXPECT_EQ(coo_test::entries(a), want);
    } else {
      // Real members: the imaginary parts are dropped, so (2, 1) is 1 times 2 or times 0.
      EXPECT_EQ(coo_test::entries(a)[0], want[0]);
      // The table cannot serve here: by rows its -1 is the real part of a complex product, while
      // real arithmetic has 1 * 0 = 0.
      EXPECT_EQ(coo_test::entries(a)[1].v, val<V>(c.cols ? 2 : 0));
    }
  }
}

TYPED_TEST(CooScale, SizeErrorsLeaveValuesUnscaled) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  typename TestFixture::coo a;
  make(a, 2, 3, {{1, 3, 1}, {2, 1, 3}});
  const auto before = coo_test::entries(a);
  int32_t info = -1;
  a.scalv(std::vector<V>(2, val<V>(5)), info, 'R');
  EXPECT_EQ(info, 35);
  EXPECT_EQ(coo_test::entries(a), before);
  expect_one_record(35, "scal", "", {2, 2});
  a.scalv(std::vector<V>(1, val<V>(5)), info);
  EXPECT_EQ(info, 35);
  expect_one_record(35, "scal", "", {2, 1});
  // The unit diagonal is stored before the size test.
  typename TestFixture::coo u;
  make(u, 2, 3, {{1, 3, 1}}, kvl_unsorted_, true);
  // The length is refused after make_nonunit has run, so (1, 1) and (2, 2) are there as plain
  // ones, not multiplied by 5. An error of 35 therefore does not mean an unchanged matrix.
  u.scalv(std::vector<V>(2, val<V>(5)), info, 'R');
  EXPECT_EQ(info, 35);
  EXPECT_FALSE(u.is_unit());
  EXPECT_EQ(coo_test::entries(u), (triplets<V, I>({{1, 1, 1}, {1, 3, 1}, {2, 2, 1}})));
}

TYPED_TEST(CooScale, UnitDiagonalIsStoredThenScaled) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  int32_t info = -1;
  typename TestFixture::coo u;
  make(u, 2, 2, {{2, 1, 4}}, kvl_unsorted_, true);
  // Row 2 takes the factor 3: the stored 4 becomes 12 and the diagonal one becomes 3.
  u.scalv(vals<V>({2, 3}), info);
  EXPECT_EQ(info, 0);
  EXPECT_FALSE(u.is_unit());
  EXPECT_EQ(coo_test::entries(u), (triplets<V, I>({{1, 1, 2}, {2, 1, 12}, {2, 2, 3}})));
  make(u, 2, 3, {{1, 3, 5}}, kvl_unsorted_, true);
  u.scals(val<V>({0, 2}), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(coo_test::entries(u), (triplets<V, I>({{1, 1, {0, 2}}, {1, 3, {0, 10}}, {2, 2, {0, 2}}})));
  make(u, 3, 2, {{3, 1, 5}}, kvl_unsorted_, true);
  coo_scalplusidentity(val<V>(2), static_cast<kvl::coo_sparse_mat<V, I>&>(u), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(coo_test::entries(u), (triplets<V, I>({{1, 1, 3}, {2, 2, 3}, {3, 1, 10}})));
  EXPECT_EQ(kvl_test::pop_error_records().size(), 0u);
}

TYPED_TEST(CooScale, ScalarScalingKeepsEntries) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  typename TestFixture::coo a;
  int32_t info = -1;
  make(a, 2, 2, {{1, 2, 3}, {2, 2, 4}});
  // Scaling by zero leaves explicit zeros: entries are not dropped, so the count and the pattern
  // stay.
  a.scals(V(0), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(coo_test::entries(a), (triplets<V, I>({{1, 2, 0}, {2, 2, 0}})));
  // Complex products, nothing conjugated.
  make(a, 2, 2, {{1, 2, {1, 2}}});
  // (1+2i)(3-i) = 5+5i, whereas conjugating one factor would give 1-7i or 1+7i.
  a.scals(val<V>({3, -1}), info);
  EXPECT_EQ(coo_test::entries(a)[0].v, val<V>(is_complex<V> ? cplx(5, 5) : cplx(3, 0)));
}

TYPED_TEST(CooScale, ScalePlusIdentityOnStoredDiagonalOnly) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  struct pid_case {
    const char* name;
    int64_t nr, nc;
    std::vector<entry> e;
    double d;
    std::vector<entry> want;
  };
  // Expected values are d * v + 1 at stored diagonal positions and d * v elsewhere. An absent
  // diagonal entry is not created, (4, 4) in the 3x5 case gets no 1 because it is outside the
  // rows, and each copy of a doubled (2, 2) gets its own 1.
  const std::vector<pid_case> cases = {
      {"(2, 2) absent", 2, 2, {{1, 1, 3}, {1, 2, 5}}, 2, {{1, 1, 7}, {1, 2, 10}}},
      {"d 0", 2, 2, {{1, 2, 5}, {2, 2, 4}, {2, 1, 1}}, 0, {{1, 2, 0}, {2, 2, 1}, {2, 1, 0}}},
      {"3x5", 3, 5, {{1, 1, 1}, {3, 3, 1}, {4, 4, 1}, {2, 4, 1}, {3, 5, 1}}, 2, {{1, 1, 3}, {3, 3, 3}, {4, 4, 2}, {2, 4, 2}, {3, 5, 2}}},
      {"stored twice", 2, 2, {{2, 2, 1}, {2, 2, 1}}, 1, {{2, 2, 2}, {2, 2, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    typename TestFixture::coo a;
    make(a, c.nr, c.nc, c.e);
    int32_t info = -1;
    a.scalpid(val<V>(c.d), info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(coo_test::entries(a), (triplets<V, I>(c.want)));
  }
}

// Each scaling of a unit-diagonal matrix on the matrix it calls.
template <class A, class V>
void scale_by(const std::string& name, A& a, int32_t& info) {
  if (name == "scal") a.scalv(vals<V>({2, 2}), info);
  if (name == "scals") a.scals(val<V>(2), info);
  if (name == "scalpid") a.scalpid(val<V>(2), info);
}

TYPED_TEST(CooScale, FailedMakeNonunitLeavesValues) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  // A make_nonunit that gives the entries back with the flag still set.
  struct stuck : kvl::coo_sparse_mat<V, I> {
    void make_nonunit() override {}
  };
  for (std::string name : {"scal", "scals", "scalpid"}) {
    SCOPED_TRACE(name);
    kvl_test::reset_error_state();
    stuck a;
    make(a, 2, 2, {{1, 2, 3}}, kvl_unsorted_, true);
    int32_t info = -1;
    // With the flag still set after the expansion the scaling must stop: multiplying the stored 3
    // alone would leave the implicit ones unscaled.
    scale_by<stuck, V>(name, a, info);
    EXPECT_EQ(info, 4010);
    EXPECT_TRUE(a.is_unit());
    EXPECT_EQ(coo_test::entries(a), (triplets<V, I>({{1, 2, 3}})));
    expect_one_record(4010, name, "make_nonunit");
    // The expansion's own allocations failing in turn: reported while the flag stays.
    int64_t faults = 0;
    // Arming with n lets n allocations through and fails the next one. The failure moves one
    // allocation further each round until the expansion completes, seen by the cleared flag; 16
    // only bounds the loop.
    for (int64_t n = 0; n < 16; ++n) {
      typename TestFixture::coo b;
      make(b, 2, 2, {{1, 2, 3}, {2, 1, 4}}, kvl_unsorted_, true);
      kvl_test::reset_error_state();
      // Armed after make, so that building the matrix uses up none of the permitted allocations,
      // and disarmed before the checks, which allocate too.
      kvl::alloc_fault::arm(n);
      scale_by<typename TestFixture::coo, V>(name, b, info);
      kvl::alloc_fault::disarm();
      if (!b.is_unit()) {
        EXPECT_EQ(info, 0);
        break;
      }
      ++faults;
      EXPECT_EQ(info, 4010);
      // No entry is lost, whichever allocation failed.
      auto kept = coo_test::entries(b);
      // A failed expansion may leave the entries in another order; the two rows differ, so the row
      // alone is a sufficient key.
      std::sort(kept.begin(), kept.end(), [](const auto& x, const auto& y) { return x.i < y.i; });
      EXPECT_EQ(kept, (triplets<V, I>({{1, 2, 3}, {2, 1, 4}}))) << "fault " << n;
      EXPECT_EQ(b.m, 2) << "fault " << n;
      const auto r = newest_record();
      EXPECT_EQ(r.name, name);
      EXPECT_EQ(r.text, "make_nonunit");
    }
    EXPECT_GT(faults, 0);
  }
}

TYPED_TEST(CooScale, EntriesOutsideTheMatrixAreNotScaledByLines) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  typename TestFixture::coo a;
  make(a, 2, 2, {{3, 1, 1}, {1, 3, 1}, {0, 1, 1}, {2, 2, 1}});
  int32_t info = -1;
  // An entry takes part only if both indices are inside: (1, 3) keeps its 1 although row 1 has the
  // factor 5. Only (2, 2) changes, to 7 here and to 7 * 7 = 49 by columns below.
  a.scalv(vals<V>({5, 7}), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(coo_test::entries(a), (triplets<V, I>({{3, 1, 1}, {1, 3, 1}, {0, 1, 1}, {2, 2, 7}})));
  a.scalv(vals<V>({5, 7}), info, 'C');
  EXPECT_EQ(coo_test::entries(a), (triplets<V, I>({{3, 1, 1}, {1, 3, 1}, {0, 1, 1}, {2, 2, 49}})));
}

TYPED_TEST(CooScale, ProceduresCallTheCooBodies) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  struct other : kvl::coo_sparse_mat<V, I> {
    // The marker -7 would show in info if a procedure went through the virtual call; with 0 and 2
    // * 3 + 1 = 7 it is the body of the base class that ran.
    void scals(V, int32_t& info) override { info = -7; }
    void scalpid(V, int32_t& info) override { info = -7; }
  };
  other a;
  make(a, 2, 2, {{1, 1, 2}});
  int32_t info = -1;
  kvl::coo_sparse_mat<V, I>& c = a;
  coo_scalplusidentity(val<V>(3), c, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(a.val[0], val<V>(7));
  if constexpr (std::is_same_v<V, double> && std::is_same_v<I, int64_t>) {
    kvl_ld_coo_scals(2.0, c, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(a.val[0], 14.0);
    std::vector<double> d(2);
    kvl_ld_coo_get_diag(c, d, info);
    EXPECT_EQ(d, (std::vector<double>{14, 0}));
    kvl_ld_coo_scal(std::vector<double>{0.5, 1}, c, info, 'L');
    EXPECT_EQ(a.val[0], 7.0);
  }
}

}  // namespace

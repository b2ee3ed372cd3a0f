// Life cycle, assembly, row insertion, access, gathers, scatters and buffers of the six base
// multivector classes (typed over i l s d c z), with the failures the allocation fault hook
// drives.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "tests/base/modules/serial/base_multivect_test_support.hpp"

namespace {

using namespace mv_test;
using kvl_test::pop_error_record;
using kvl_test::pop_error_records;

// Typed over the value types, so each test below runs once per multivector class and its numbers
// are converted to that type by val and vals.
template <class T>
struct MultivectCore : BaseMultivectTest {};
TYPED_TEST_SUITE(MultivectCore, AllTypes);

// ---- Construction and assembly ----

TYPED_TEST(MultivectCore, AssemblyGivesExactlyTheAskedShapeWhenShort) {
  using T = TypeParam;
  // One row of the table: shape before the call, shape asked for, shape expected afterwards.
  struct Case {
    const char* what;
    int64_t m0, n0;  // -1: no v
    int32_t m, n;
    int64_t m1, n1;  // -1: no v afterwards
  };
  // The rule behind the rows: an object short of rows or of columns becomes exactly the asked
  // shape, otherwise nothing changes. So 5 x 10 asked for 6 x 3 is short of one row and loses
  // seven columns, while 5 x 5 asked for 3 x 3 keeps its size.
  const std::vector<Case> cases = {
      {"more rows, fewer columns: cut to 6 x 3", 5, 10, 6, 3, 6, 3},
      {"more rows, one column: 5 x 1", 3, 2, 5, 1, 5, 1},
      {"large enough: unchanged", 5, 5, 3, 3, 5, 5},
      {"equal rows, fewer columns asked: unchanged", 3, 2, 2, 2, 3, 2},
      {"more columns only", 2, 2, 2, 4, 2, 4},
      {"empty object, 0 x 0: v stays absent", -1, -1, 0, 0, -1, -1},
      {"empty object, 2 x 3", -1, -1, 2, 3, 2, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto x = c.m0 < 0 ? kvl::base_multivect<T>() : numbered<T>(c.m0, c.n0);
    int32_t info = -1;
    x.asb(c.m, c.n, info);
    EXPECT_EQ(info, 0);
    // An object without v has no bounds or extents to check, and asking for 0 x 0 must not
    // allocate one.
    if (c.m1 < 0) {
      EXPECT_FALSE(x.v.allocated());
      continue;
    }
    ASSERT_TRUE(x.v.allocated());
    EXPECT_EQ(x.get_nrows(), c.m1);
    EXPECT_EQ(x.get_ncols(), c.n1);
    // Reshaping must leave both dimensions starting at 1, since the element access used here
    // counts from 1.
    EXPECT_EQ(x.v.lbound(1), 1);
    EXPECT_EQ(x.v.lbound(2), 1);
    // An object that began without v has no earlier values to compare; the new entries are not
    // checked.
    if (c.m0 < 0) continue;
    // The common leading block keeps its values.
    for (int64_t j = 1; j <= std::min(c.n0, c.n1); ++j)
      for (int64_t i = 1; i <= std::min(c.m0, c.m1); ++i) EXPECT_EQ(x.v(i, j), val<T>(10.0 * i + j));
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(MultivectCore, BuildsAndAll) {
  using T = TypeParam;
  int32_t info = -1;
  kvl::base_multivect<T> a;
  // A 0 x 0 request here does allocate an array without entries, whereas asb and size_const leave
  // v absent for the same shape.
  a.all(0, 0, info);
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(a.v.allocated());
  a.all(3, 2, info);
  EXPECT_EQ(a.get_nrows(), 3);
  EXPECT_EQ(a.get_ncols(), 2);

  // bld_n gives exactly m x n, the leading block kept.
  auto x = numbered<T>(4, 3);
  x.bld_n(2, 5);
  ASSERT_EQ(x.get_nrows(), 2);
  ASSERT_EQ(x.get_ncols(), 5);
  // Entry (2,3) was numbered 10*2 + 3 = 23, so it shows that the old values stayed in their row
  // and column although the column length went from 4 to 2. Columns 4 and 5 are new and are not
  // checked.
  EXPECT_EQ(x.v(2, 3), val<T>(23));

  const block<T> b{{1, 2}, {3, 4}, {5, 6}};
  x.bld_x(b.view());
  EXPECT_EQ(columns_of(x), cols<T>({{1, 2}, {3, 4}, {5, 6}}));
  // A block that views the object's own values.
  x.bld_x(kvl::MatView<const T>(x.v.data() + 1, 1, 3, 2));
  // The values lie in memory as 1 2 3 4 5 6. The view starts at the second entry and takes one row
  // of three columns with a stride of 2, which gives 2, 4, 6. bld_x has to read them before it
  // gives up the old storage.
  EXPECT_EQ(columns_of(x), cols<T>({{2}, {4}, {6}}));
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(MultivectCore, ModuleConstructors) {
  using T = TypeParam;
  const block<T> b{{3, 1}, {2, 5}};
  const auto c = kvl::base_multivect<T>::constructor(b.view());
  EXPECT_EQ(columns_of(c), cols<T>({{3, 1}, {2, 5}}));
  const auto s = kvl::base_multivect<T>::size_const(4, 2);
  EXPECT_EQ(s.get_nrows(), 4);
  EXPECT_EQ(s.get_ncols(), 2);
  // Same rule as in the assembly: a 0 x 0 object is made without v.
  EXPECT_FALSE(kvl::base_multivect<T>::size_const(0, 0).v.allocated());
}

// ---- Insertion ----

TYPED_TEST(MultivectCore, InsertionByDuplicatePolicyAndChecks) {
  using T = TypeParam;
  // The target has three rows, so of the positions 0, -1, 4 and 3 only the last is valid, and it
  // takes the fourth row of the values.
  const std::vector<int32_t> twice = {2, 2}, outside = {0, -1, 4, 3}, one = {2};
  const block<T> v2{{7, 9}, {1, 2}}, v4{{1, 2, 3, 4}, {5, 6, 7, 8}}, wide{{1}, {2}, {3}};
  struct Case {
    const char* what;
    int32_t n;
    const std::vector<int32_t>* irl;
    const block<T>* val;
    int32_t dupl, info;
    // For a refused call this is the untouched target, so the same comparison also proves that the
    // checks come before any write.
    std::vector<std::vector<double>> want;  // columns of the 3 x 2 target
  };
  // With add, row 2 of the first column collects 7 + 9 = 16 and of the second 1 + 2 = 3. The rows
  // also fix the order of the checks: extents come before the policy (5 wins over 321), and the
  // policy comes before the count, since it is refused even for n = 0.
  const std::vector<Case> cases = {
      {"add accumulates both rows", 2, &twice, &v2, kvl_dupl_add_, 0, {{0, 16, 0}, {0, 3, 0}}},
      {"overwrite keeps the second row", 2, &twice, &v2, kvl_dupl_ovwrt_, 0, {{0, 9, 0}, {0, 2, 0}}},
      {"rows 0, negative and above skipped", 4, &outside, &v4, kvl_dupl_ovwrt_, 0, {{0, 0, 4}, {0, 0, 8}}},
      {"dupl 2 refused", 2, &twice, &v2, kvl_dupl_err_, 321, {{0, 0, 0}, {0, 0, 0}}},
      {"dupl 2 refused for n = 0", 0, &twice, &v2, kvl_dupl_err_, 321, {{0, 0, 0}, {0, 0, 0}}},
      {"too few rows of val", 3, &outside, &v2, kvl_dupl_add_, 5, {{0, 0, 0}, {0, 0, 0}}},
      {"too few positions", 3, &twice, &v4, kvl_dupl_add_, 5, {{0, 0, 0}, {0, 0, 0}}},
      {"more columns than v", 1, &one, &wide, kvl_dupl_add_, 5, {{0, 0, 0}, {0, 0, 0}}},
      {"a wider val beats a refused policy", 1, &one, &wide, kvl_dupl_err_, 5, {{0, 0, 0}, {0, 0, 0}}},
      {"n <= 0 inserts nothing", -2, &twice, &v2, kvl_dupl_add_, 0, {{0, 0, 0}, {0, 0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh 3 x 2 target of zeros for each case, so nothing inserted by an earlier case can add
    // up.
    auto x = built<T>({{0, 0, 0}, {0, 0, 0}});
    int32_t info = -1;
    x.ins(c.n, view(*c.irl), c.val->view(), c.dupl, info);
    EXPECT_EQ(info, c.info);
    columns<T> want;
    for (const auto& col : c.want) {
      std::vector<T> w;
      for (double d : col) w.push_back(val<T>(d));
      want.push_back(w);
    }
    EXPECT_EQ(columns_of(x), want);
    // Popped for successful cases too, which keeps a stray record from being blamed on the next
    // case.
    const auto recs = pop_error_records();
    if (c.info == 0) {
      EXPECT_TRUE(recs.empty());
    } else {
      ASSERT_EQ(recs.size(), 1u);
      EXPECT_EQ(recs[0].code, c.info);
      EXPECT_EQ(recs[0].name, "base_mlv_vect_ins");
    }
  }
}

TYPED_TEST(MultivectCore, InsertionStates) {
  using T = TypeParam;
  const std::vector<int32_t> irl = {1};
  const block<T> one{{5}};
  int32_t info = -1;
  kvl::base_multivect<T> empty;
  // n is 0, yet the missing v is still an error: the state of the object is checked before the
  // count is considered.
  empty.ins(0, view(irl), one.view(), kvl_dupl_add_, info);
  EXPECT_EQ(info, 1124);
  const auto r = pop_error_record();
  EXPECT_EQ(r.code, 1124);
  EXPECT_EQ(r.name, "base_mlv_vect_ins");

  // A pending error: nothing happens, nothing is pushed, info stays 0.
  auto x = built<T>({{1, 1}});
  // An error from some other routine is already on the stack when ins is called.
  kvl_errpush(4000, "elsewhere");
  x.ins(1, view(irl), one.view(), kvl_dupl_add_, info);
  // info still held 1124 from the call above, so 0 shows that ins sets it before it returns early.
  // A caller cannot tell from info alone that nothing was inserted.
  EXPECT_EQ(info, 0);
  EXPECT_EQ(columns_of(x), cols<T>({{1, 1}}));
  EXPECT_EQ(kvl_get_numerr(), 1);
}

TEST(BaseMultivectInsertion, IntegerAdditionWraps) {
  // This is a plain TEST without the fixture, so it has to clear the error state itself.
  kvl_test::reset_error_state();
  const std::vector<int32_t> irl = {1};
  int32_t info = -1;
  kvl::base_multivect<int32_t> i;
  // 2147483647 + 1 has to come out as -2147483648. Plain signed addition would be undefined
  // behaviour in C++, so the insertion must add in a way that wraps.
  std::vector<int32_t> a = {std::numeric_limits<int32_t>::max()}, one = {1};
  i.bld_x(kvl::MatView<const int32_t>(a.data(), 1, 1));
  i.ins(1, view(irl), kvl::MatView<const int32_t>(one.data(), 1, 1), kvl_dupl_add_, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(i.v(1, 1), std::numeric_limits<int32_t>::min());
  kvl::base_multivect<int64_t> l;
  std::vector<int64_t> b = {std::numeric_limits<int64_t>::max()}, lone = {1};
  l.bld_x(kvl::MatView<const int64_t>(b.data(), 1, 1));
  l.ins(1, view(irl), kvl::MatView<const int64_t>(lone.data(), 1, 1), kvl_dupl_add_, info);
  EXPECT_EQ(l.v(1, 1), std::numeric_limits<int64_t>::min());
}

// ---- Whole-block access and queries ----

TYPED_TEST(MultivectCore, SetVectCopiesTheCommonBlock) {
  using T = TypeParam;
  auto x = numbered<T>(4, 3);
  const block<T> small{{1, 2}, {3, 4}};
  x.set_vect(small.view());
  // The 2 x 2 block replaces the top left corner only; rows 3 and 4 and the whole third column
  // keep their numbers.
  EXPECT_EQ(columns_of(x), cols<T>({{1, 2, 31, 41}, {3, 4, 32, 42}, {13, 23, 33, 43}}));

  // A larger block fills only the overlap; the object does not grow.
  auto y = numbered<T>(2, 3);
  const block<T> big{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
  y.set_vect(big.view());
  EXPECT_EQ(columns_of(y), cols<T>({{1, 2}, {5, 6}, {9, 10}}));

  // Without v there is no overlap to fill, so the object takes the shape of the block instead.
  kvl::base_multivect<T> e;
  e.set_vect(small.view());
  EXPECT_EQ(columns_of(e), cols<T>({{1, 2}, {3, 4}}));
}

TYPED_TEST(MultivectCore, SetScalZeroAndGetVect) {
  using T = TypeParam;
  auto x = numbered<T>(2, 2);
  const auto copy = x.get_vect();
  ASSERT_TRUE(copy.allocated());
  EXPECT_EQ(copy.lbound(1), 1);
  EXPECT_EQ(columns_of(copy), columns_of(x));
  x.set_scal(val<T>(9));
  EXPECT_EQ(columns_of(x), cols<T>({{9, 9}, {9, 9}}));
  x.zero();
  EXPECT_EQ(columns_of(x), cols<T>({{0, 0}, {0, 0}}));

  // Filling an object without v neither allocates nor reports, and get_vect answers with an array
  // that is itself absent.
  kvl::base_multivect<T> empty;
  empty.set_scal(val<T>(1));
  empty.zero();
  EXPECT_FALSE(empty.v.allocated());
  EXPECT_FALSE(empty.get_vect().allocated());
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(MultivectCore, SizeofCountsFourBytesExceptForTheRealValues) {
  using T = TypeParam;
  // The two sizes are global to the process, so they are saved here and put back before the
  // checks, or later tests would see the values of this one.
  const int64_t dp = kvl_sizeof_dp, sp = kvl_sizeof_sp;
  // With both sizes at zero the real types report 0 bytes, which shows that the factor is read at
  // each call and not stored in the object.
  kvl_sizeof_dp = 0;
  kvl_sizeof_sp = 0;
  const auto x = numbered<T>(10, 3);
  const auto d100 = numbered<T>(100, 3);
  const auto l32 = numbered<T>(3, 2);
  const int64_t before = x.sizeof_();
  kvl_sizeof_dp = 8;
  kvl_sizeof_sp = 4;
  const int64_t after = x.sizeof_(), big = d100.sizeof_(), small = l32.sizeof_();
  kvl_sizeof_dp = dp;
  kvl_sizeof_sp = sp;
  const bool measured = std::is_same_v<T, double> || std::is_same_v<T, float>;
  // Only double and float use the globals. The other types, 8-byte integers and complex included,
  // count 4 per entry, so 10 x 3 gives 120 for them and 30 * 8 = 240 for double.
  const int64_t per_entry = std::is_same_v<T, double> ? 8 : 4;
  EXPECT_EQ(before, measured ? 0 : 120);
  EXPECT_EQ(after, 30 * per_entry);
  EXPECT_EQ(big, 300 * per_entry);  // 2400 for d
  EXPECT_EQ(small, 6 * per_entry);  // 24 for l
}

// ---- Failures through the allocation fault hook ----

TYPED_TEST(MultivectCore, AllocationFailures) {
  using T = TypeParam;
  // The name expected on the inner record, built for each value type in turn.
  const std::string rk2(kvl::lettered_name<T>("kvl_r_m_?_rk2").view());
  {
    SCOPED_TRACE("bld_x");
    auto x = built<T>({{1, 2}});
    kvl::alloc_fault::arm(0);
    x.bld_x(block<T>{{5, 6, 7}, {8, 9, 1}}.view());
    // The failing build must leave the old 2 x 1 values in place; the 3 x 2 block is not partly
    // stored.
    EXPECT_EQ(columns_of(x), cols<T>({{1, 2}}));
    const auto recs = pop_error_records();
    ASSERT_EQ(recs.size(), 2u);
    // Newest first: the outer routine's general 4000 lies on top of the 4025 of the allocation
    // that failed.
    EXPECT_EQ(recs[0].code, 4000);
    EXPECT_EQ(recs[0].name, "base_mlv_vect_bld");
    EXPECT_EQ(recs[1].code, 4025);
    EXPECT_EQ(recs[1].name, rk2);
  }
  // Both passes expect the same two records, because size_const reports its failure under the name
  // vect_asb too; having no status, it shows the failure by an absent v.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "asb" : "size_const");
    int32_t info = 0;
    kvl::alloc_fault::arm(0);
    if (pass == 0) {
      kvl::base_multivect<T> x;
      x.asb(5, 2, info);
      // info carries the code of the inner failure, although the record of vect_asb itself has
      // code 4000.
      EXPECT_EQ(info, 4025);
      EXPECT_FALSE(x.v.allocated());
    } else {
      EXPECT_FALSE(kvl::base_multivect<T>::size_const(5, 2).v.allocated());
    }
    const auto recs = pop_error_records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].code, 4000);
    EXPECT_EQ(recs[0].name, "vect_asb");
    EXPECT_EQ(recs[1].code, 4025);
    EXPECT_EQ(recs[1].ints[0], 10);  // 5 x 2 entries
  }
  {
    SCOPED_TRACE("bld_n: the assembly's retry succeeds");
    kvl::base_multivect<T> x;
    // Only one allocation is made to fail. The first attempt leaves its 4025 on the stack, then
    // the assembly allocates the 5 x 2 array, so a caller finds a usable object together with a
    // pending error.
    kvl::alloc_fault::arm(0);
    x.bld_n(5, 2);
    EXPECT_EQ(x.get_nrows(), 5);
    EXPECT_EQ(x.get_ncols(), 2);
    const auto recs = pop_error_records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].code, 4025);
  }
  {
    SCOPED_TRACE("get_vect");
    auto x = built<T>({{1, 2}});
    kvl::alloc_fault::arm(0);
    EXPECT_FALSE(x.get_vect().allocated());
    const auto recs = pop_error_records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].code, 4000);
    EXPECT_EQ(recs[0].name, "base_mlv_get_vect");
  }
  {
    SCOPED_TRACE("all with a negative extent");
    kvl::base_multivect<T> x;
    int32_t info = 0;
    // No fault is armed here: the negative extent alone is refused. The message names the extent,
    // -1, and not a product such as 2 * -1.
    x.all(2, -1, info);
    EXPECT_EQ(info, 4025);
    const std::string err = kvl_test::stderr_of([] { kvl_serror(); });
    EXPECT_NE(err.find("Error on allocation request for -1 items of type " +
                       std::string(kvl::type_traits<T>::kind_text)),
              std::string::npos)
        << err;
  }
}

// ---- Gathers, scatters and buffers ----

TYPED_TEST(MultivectCore, GathersPackColumnAfterColumn) {
  using T = TypeParam;
  auto xm = built<T>({{11, 21, 31}, {12, 22, 32}});
  const std::vector<int32_t> idx = {3, 1};
  std::vector<T> y(4);
  // Rows 3 and 1 are taken in the order of the index, first from column 1 (31, 11) and then from
  // column 2 (32, 12), so y needs n times the number of columns.
  xm.gthzv(2, view(idx), view(y));
  EXPECT_EQ(y, vals<T>({31, 11, 32, 12}));

  y = vals<T>({1, 2, 3, 4});
  // Each result is alpha times the gathered entry plus beta times the old y: 2*31 - 1 = 61, 2*11 -
  // 2 = 20, 2*32 - 3 = 61, 2*12 - 4 = 20.
  xm.gthab(2, view(idx), val<T>(2), val<T>(-1), view(y));
  EXPECT_EQ(y, vals<T>({61, 20, 61, 20}));

  // The block has one row more than is gathered; its -5 must survive, which proves that the
  // columns are placed by the block's own length and not by n.
  block<T> m{{0, 0, -5}, {0, 0, -5}};
  xm.gthzm(2, view(idx), m.mview());
  EXPECT_EQ(m.a, vals<T>({31, 11, -5, 32, 12, -5}));

  // The nines lie outside the three rows of the object and guard the ends: two positions starting
  // at the second use only rows 2 and 3.
  auto pos = bv_test::built<int32_t>({9, 2, 3, 9});
  std::vector<T> g(4);
  xm.gthzv_x(2, 2, pos, view(g));
  EXPECT_EQ(g, vals<T>({21, 31, 22, 32}));

  kvl::base_multivect<T> empty;
  y = vals<T>({1, 2, 3, 4});
  empty.gthzv(2, view(idx), view(y));
  empty.gthab(2, view(idx), val<T>(1), val<T>(1), view(y));
  // An object without v leaves the output alone and does not fill it with zeros.
  EXPECT_EQ(y, vals<T>({1, 2, 3, 4}));
}

TYPED_TEST(MultivectCore, ScattersAccumulateRepeatedRows) {
  using T = TypeParam;
  auto x = built<T>({{1, 2, 3}, {4, 5, 6}});
  const std::vector<int32_t> rep = {2, 2};
  const auto packed = vals<T>({10, 20, 30, 40});
  // Both packed rows go to row 2, with a factor of 1 on the old value at each write: 2 + 10 + 20 =
  // 32 and 5 + 30 + 40 = 75.
  x.sctb(2, view(rep), view(packed), val<T>(1));
  EXPECT_EQ(columns_of(x), cols<T>({{1, 32, 3}, {4, 75, 6}}));
  // The factor is applied at each write and not once in advance. With 0 the second write wipes out
  // the first and leaves 20 and 40; clearing the row beforehand would have given 30 and 70.
  x.sctb(2, view(rep), view(packed), val<T>(0));
  EXPECT_EQ(columns_of(x), cols<T>({{1, 20, 3}, {4, 40, 6}}));

  const block<T> r2{{7, 8}, {9, 1}};
  const std::vector<int32_t> two = {3, 1};
  // The first block row goes to row 3 (3 + 7 = 10, 6 + 9 = 15) and the second to row 1 (1 + 8 = 9,
  // 4 + 1 = 5).
  x.sctbr2(2, view(two), r2.view(), val<T>(1));
  EXPECT_EQ(columns_of(x), cols<T>({{9, 20, 10}, {5, 40, 15}}));

  // The 9 is no row of the object; starting at position 2 must skip it.
  auto pos = bv_test::built<int32_t>({9, 1});
  x.sctb_x(2, 1, pos, view(vals<T>({-1, -2})), val<T>(0));
  EXPECT_EQ(columns_of(x), cols<T>({{-1, 20, 10}, {-2, 40, 15}}));
}

TYPED_TEST(MultivectCore, BufferBlocksAtTwoOffsets) {
  using T = TypeParam;
  int32_t info = -1;
  auto x = numbered<T>(4, 2);
  auto idx = bv_test::built<int32_t>({1, 4, 2, 1});
  x.new_buffer(3, info);  // 3 rows of 2 columns
  ASSERT_EQ(info, 0);
  ASSERT_EQ(x.combuf.size(), 6);
  // The -1 marks slots that the gather must not touch: two rows of two columns fill slots 2 to 5,
  // so 1 and 6 have to keep it.
  for (int64_t k = 1; k <= 6; ++k) x.combuf(k) = val<T>(-1);
  // Rows idx(2..3) = (4, 2) of both columns, packed from combuf(2).
  x.gthzbuf(2, 2, 2, idx);
  EXPECT_EQ(std::vector<T>(x.combuf.begin(), x.combuf.end()), vals<T>({-1, 41, 21, 42, 22, -1}));

  // Scattered back over zeroed values, then gathered again.
  x.zero();
  x.sctb_buf(2, 2, 2, idx, val<T>(0));
  // Rows 4 and 2 return to their places from the buffer, and the rows not in the index stay at
  // zero.
  EXPECT_EQ(columns_of(x), cols<T>({{0, 21, 0, 41}, {0, 22, 0, 42}}));
  x.gthzbuf(2, 2, 2, idx);
  EXPECT_EQ(std::vector<T>(x.combuf.begin(), x.combuf.end()), vals<T>({-1, 41, 21, 42, 22, -1}));

  // Growing keeps the leading entries; adding columns later does not resize the buffer.
  x.new_buffer(4, info);
  EXPECT_EQ(x.combuf.size(), 8);
  EXPECT_EQ(x.combuf(2), val<T>(41));
  // Three columns of 4 rows would need 12 entries, but the buffer stays at 8. Code that adds
  // columns has to call new_buffer again before it exchanges data.
  x.asb(4, 3, info);
  EXPECT_EQ(x.combuf.size(), 8);
}

TYPED_TEST(MultivectCore, BufferWithoutValuesOrWithoutBuffer) {
  using T = TypeParam;
  int32_t info = -1;
  auto idx = bv_test::built<int32_t>({2, 1});
  {
    SCOPED_TRACE("no buffer");
    auto x = built<T>({{1, 2}});
    x.gthzbuf(1, 1, 2, idx);
    x.sctb_buf(1, 1, 2, idx, val<T>(0));
    EXPECT_EQ(columns_of(x), cols<T>({{1, 2}}));
    EXPECT_FALSE(x.combuf.allocated());
    const auto recs = pop_error_records();
    ASSERT_EQ(recs.size(), 2u);
    // The scatter was called last and is therefore popped first. Each call records its own error,
    // and neither creates a buffer.
    EXPECT_EQ(recs[0].name, "sctb_buf");
    EXPECT_EQ(recs[1].name, "gthzbuf");
    EXPECT_EQ(recs[0].code, 4000);
    EXPECT_EQ(recs[1].code, 4000);
  }
  {
    SCOPED_TRACE("free keeps the buffer and ids; a gather then writes nothing");
    auto x = built<T>({{1, 2}, {3, 4}});
    x.new_buffer(2, info);
    x.new_comid(3, info);
    // A marker in the buffer that the gather after free must leave as it is.
    x.combuf(1) = val<T>(-7);
    x.free(info);
    EXPECT_EQ(info, 0);
    EXPECT_FALSE(x.v.allocated());
    ASSERT_TRUE(x.combuf.allocated());
    EXPECT_TRUE(x.comid.allocated());
    // Missing values are not an error, in contrast to the missing buffer above: the gather returns
    // quietly and the error count stays at zero.
    x.gthzbuf(1, 1, 2, idx);
    EXPECT_EQ(x.combuf(1), val<T>(-7));
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
  {
    SCOPED_TRACE("new_buffer without v: an empty buffer that gathers nothing");
    kvl::base_multivect<T> x;
    // The size is rows times columns, and without v there are no columns: 5 * 0 = 0. The buffer is
    // still allocated, so the calls below do not take the path that reports a missing one.
    x.new_buffer(5, info);
    EXPECT_EQ(info, 0);
    ASSERT_TRUE(x.combuf.allocated());
    EXPECT_EQ(x.combuf.size(), 0);
    x.gthzbuf(1, 1, 2, idx);
    x.sctb_buf(1, 1, 2, idx, val<T>(1));
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
}

// ---- The host/device protocol seen by a derived class ----

TYPED_TEST(MultivectCore, HooksCalledByTheProtocol) {
  using T = TypeParam;
  // The counters run on through the whole test, so each expected number includes the calls before
  // it.
  counting_multivect<T> x;
  x.bld_x(block<T>{{1, 2, 3}}.view());
  bv_test::counting_vect<int32_t> idx;
  bv_test::build(idx, {1, 2});
  std::vector<T> y(2);
  x.gthzv_x(1, 2, idx, view(y));
  EXPECT_EQ(idx.syncs, 0);  // the index vector is not synchronised here
  // Two steps for one call, because gthzv_x synchronises and then hands over to gthzv, which does
  // so again.
  EXPECT_EQ(x.syncs, 2);    // gthzv_x, then gthzv
  int32_t info = -1;
  x.new_buffer(2, info);
  x.gthzbuf(1, 1, 2, idx);
  // Unlike gthzv_x, the buffer gather does synchronise the index vector, once, besides adding two
  // more to the object's own count.
  EXPECT_EQ(idx.syncs, 1);
  EXPECT_EQ(x.syncs, 4);
  EXPECT_EQ(x.set_hosts, 0);

  x.sctb_x(1, 2, idx, view(y), val<T>(1));
  EXPECT_EQ(x.syncs, 5);
  // A scatter changes the host values, so it also has to mark the host copy as the current one.
  EXPECT_EQ(x.set_hosts, 1);
  x.sctb_buf(1, 1, 2, idx, val<T>(1));
  EXPECT_EQ(idx.syncs, 2);
  EXPECT_EQ(x.syncs, 7);
  EXPECT_EQ(x.set_hosts, 3);  // sctb's and sctb_buf's own

  // get_vect synchronises whatever is_dev says; the other operations of the life cycle none.
  x.dev = false;
  (void)x.get_vect();
  EXPECT_EQ(x.syncs, 8);
  // Device data is reported again, so a synchronisation in the calls below would be counted. They
  // make none and do not mark the host copy either, so a derived class with device data has to see
  // to that itself.
  x.dev = true;
  x.zero();
  x.asb(5, 2, info);
  x.ins(0, view(std::vector<int32_t>{}), block<T>().view(), kvl_dupl_add_, info);
  x.set_vect(block<T>{{4}}.view());
  EXPECT_EQ(x.syncs, 8);
  EXPECT_EQ(x.set_hosts, 3);
}

}  // namespace

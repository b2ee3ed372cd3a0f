// Life cycle, assembly, insertion, access, gathers, scatters and buffers of the six base
// vector classes (typed over i l s d c z), with the failures the allocation fault hook drives.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "tests/base/modules/serial/base_vect_test_support.hpp"

namespace {

using namespace bv_test;
using kvl_test::pop_error_record;
using kvl_test::pop_error_records;

// Each typed test below runs once for every type in AllTypes and drives one object through its
// life: built or assembled, filled by set or insertion, read back by gathers and copies, then
// freed. Results are compared through the helpers built, val, vals and entries, so one list of
// small numbers serves all the types. Failures show up in two places, the info argument and a
// stack of error records that is read newest first. A test that provokes an error pops or resets
// those records, because a pending error turns a later insertion into a no-op.
template <class T>
struct CoreTest : BaseVectTest {};
TYPED_TEST_SUITE(CoreTest, AllTypes);

// A length of 0 has two outcomes: all and the bld forms give an allocated array of no entries,
// while the asb forms leave an absent array absent. Callers that test allocated() depend on the
// difference.
TYPED_TEST(CoreTest, AllocatedEmptyAndAbsentStatesDiffer) {
  using T = TypeParam;
  int32_t info = -1;
  kvl::base_vect<T> a;
  a.all(0, info);
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(a.v.allocated());
  EXPECT_EQ(a.get_nrows(), 0);
  EXPECT_TRUE(a.get_vect().allocated());

  kvl::base_vect<T> b;
  b.asb_m(0, info);
  EXPECT_EQ(info, 0);
  EXPECT_FALSE(b.v.allocated());
  b.asb_e(int64_t{0}, info);
  EXPECT_FALSE(b.v.allocated());
  EXPECT_FALSE(b.get_vect().allocated());

  kvl::base_vect<T> c;
  c.bld_mn(0);
  EXPECT_TRUE(c.v.allocated());
  kvl::base_vect<T> e;
  e.bld_en(int64_t{0});
  EXPECT_TRUE(e.v.allocated());
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// Assembly treats its length as a minimum: asking 5 entries for 3 or 2 leaves 5, and asking for 7
// grows the array with the old entries kept. Building takes its length literally, so bld_mn(3)
// cuts the 7 entries to the first 3.
TYPED_TEST(CoreTest, AssemblyNeverShortensBuildingDoes) {
  using T = TypeParam;
  int32_t info = -1;
  auto x = built<T>({1, 2, 3, 4, 5});
  x.asb_m(3, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(entries(x), vals<T>({1, 2, 3, 4, 5}));
  x.asb_e(int64_t{2}, info);
  EXPECT_EQ(x.get_nrows(), 5);
  x.asb_m(7, info);
  ASSERT_EQ(x.get_nrows(), 7);
  // Only the old fifth entry is checked after growth; what positions 6 and 7 hold is left open.
  EXPECT_EQ(entries(x)[4], val<T>(5));
  x.bld_mn(3);
  EXPECT_EQ(entries(x), vals<T>({1, 2, 3}));
  x.bld_en(int64_t{2});
  EXPECT_EQ(entries(x), vals<T>({1, 2}));
}

TYPED_TEST(CoreTest, SetVectClipsToTheRange) {
  using T = TypeParam;
  const auto eight = vals<T>({11, 12, 13, 14, 15, 16, 17, 18});
  struct Case {
    std::optional<int32_t> first, last;
    std::vector<double> want;
  };
  // Values are taken from the start of the source whatever the first position is: first 4 puts 11
  // and 12 in positions 4 and 5, and the rest falls off the end. A first position below 1 acts as
  // 1 without dropping leading values, and first 3 with last 2 is an empty range.
  const std::vector<Case> cases = {
      {{}, {}, {11, 12, 13, 14, 15}},   {4, {}, {0, 0, 0, 11, 12}}, {0, {}, {11, 12, 13, 14, 15}},
      {-3, {}, {11, 12, 13, 14, 15}},   {3, 2, {0, 0, 0, 0, 0}},    {2, 3, {0, 11, 12, 0, 0}},
  };
  for (const auto& c : cases) {
    auto x = built<T>({0, 0, 0, 0, 0});
    x.set_vect(view(eight), c.first, c.last);
    std::vector<T> want;
    for (double d : c.want) want.push_back(val<T>(d));
    EXPECT_EQ(entries(x), want) << "first " << c.first.value_or(-99) << " last " << c.last.value_or(-99);
  }
  // An absent vector has no length to clip to, so it takes all eight values.
  kvl::base_vect<T> empty;
  empty.set_vect(view(eight));
  EXPECT_EQ(entries(empty), eight);
}

TYPED_TEST(CoreTest, SetScalAndZero) {
  using T = TypeParam;
  auto x = built<T>({1, 2, 3, 4});
  // The range is clipped at both ends: 0 to 2 becomes 1 to 2 here, and 3 to 10 becomes 3 to 4 in
  // the next call. On an absent array neither set_scal nor zero allocates.
  x.set_scal(val<T>(9), 0, 2);
  EXPECT_EQ(entries(x), vals<T>({9, 9, 3, 4}));
  x.set_scal(val<T>(7), 3, 10);
  EXPECT_EQ(entries(x), vals<T>({9, 9, 7, 7}));
  x.zero();
  EXPECT_EQ(entries(x), vals<T>({0, 0, 0, 0}));
  kvl::base_vect<T> empty;
  empty.set_scal(val<T>(1));
  empty.zero();
  EXPECT_FALSE(empty.v.allocated());
}

TYPED_TEST(CoreTest, GetVectLengths) {
  using T = TypeParam;
  auto x = built<T>({1, 2, 3});
  struct Case {
    std::optional<int32_t> n;
    int64_t size;
  };
  // A missing or too large count gives the full 3 entries and a negative one counts as 0. Even
  // then the result is an allocated array starting at 1, which keeps it distinct from the absent
  // array of a failed copy.
  for (const Case c : {Case{{}, 3}, Case{10, 3}, Case{2, 2}, Case{0, 0}, Case{-4, 0}}) {
    const auto r = x.get_vect(c.n);
    ASSERT_TRUE(r.allocated());
    EXPECT_EQ(r.size(), c.size);
    EXPECT_EQ(r.lbound(), 1);
    for (int64_t k = 1; k <= r.size(); ++k) EXPECT_EQ(r(k), val<T>(static_cast<double>(k)));
  }
}

TYPED_TEST(CoreTest, SizeofCountsTheBytesOfTheEntries) {
  using T = TypeParam;
  // These sizes are globals shared by the whole process, so they are saved here and put back
  // before the checks.
  const int64_t dp = kvl_sizeof_dp, sp = kvl_sizeof_sp;
  kvl_sizeof_dp = 0;
  kvl_sizeof_sp = 0;
  kvl::base_vect<T> x;
  x.bld_mn(10);
  // With both sizes at zero the real and complex classes report 0 bytes, while the integer classes
  // still report theirs, which shows that only the former depend on the globals. With 8 and 4 set,
  // ten doubles give 80 bytes and ten double complex entries 160.
  const int64_t before = x.sizeof_();
  kvl_sizeof_dp = 8;
  kvl_sizeof_sp = 4;
  const int64_t after = x.sizeof_();
  kvl_sizeof_dp = dp;
  kvl_sizeof_sp = sp;
  const int64_t bytes = 10 * static_cast<int64_t>(sizeof(T));
  EXPECT_EQ(before, kvl::type_traits<T>::is_integer ? bytes : 0);
  EXPECT_EQ(after, bytes);
}

TYPED_TEST(CoreTest, ModuleConstructors) {
  using T = TypeParam;
  const auto a = vals<T>({3, 1, 2});
  const auto c = kvl::base_vect<T>::constructor(view(a));
  EXPECT_EQ(entries(c), a);
  EXPECT_EQ(kvl::base_vect<T>::size_const(4).get_nrows(), 4);
  // A size of 0 or less yields an absent array, as assembly does and unlike bld_mn(0).
  EXPECT_FALSE(kvl::base_vect<T>::size_const(0).v.allocated());
  EXPECT_FALSE(kvl::base_vect<T>::size_const(-2).v.allocated());
}

// ---- Insertion ----

TYPED_TEST(CoreTest, InsertionByDuplicatePolicy) {
  using T = TypeParam;
  // With five entries, only the last of the outside positions is in range, so position 3 receives
  // the fourth value. Skipping a position therefore has to skip its value too.
  const std::vector<int32_t> twice = {2, 2}, outside = {0, -1, 6, 3};
  const auto v79 = vals<T>({7, 9}), v4 = vals<T>({1, 2, 3, 4});
  struct Case {
    const char* what;
    int32_t n;
    const std::vector<int32_t>* irl;
    const std::vector<T>* val;
    int32_t dupl, info;
    std::vector<double> want;
  };
  // For positions 2 and 2 with values 7 and 9, overwriting leaves 9 and adding gives 16. The
  // policy is judged before the count, so a refused policy fails even for n = 0. A count longer
  // than either array gives 5 before anything is written, not after a partial insertion.
  const std::vector<Case> cases = {
      {"overwrite, last wins", 2, &twice, &v79, kvl_dupl_ovwrt_, 0, {0, 9, 0, 0, 0}},
      {"add accumulates", 2, &twice, &v79, kvl_dupl_add_, 0, {0, 16, 0, 0, 0}},
      {"dupl 2 refused", 2, &twice, &v79, kvl_dupl_err_, 321, {0, 0, 0, 0, 0}},
      {"dupl 2 refused for n = 0", 0, &twice, &v79, kvl_dupl_err_, 321, {0, 0, 0, 0, 0}},
      {"other dupl refused", 1, &twice, &v79, 7, 321, {0, 0, 0, 0, 0}},
      {"outside positions skipped", 4, &outside, &v4, kvl_dupl_ovwrt_, 0, {0, 0, 4, 0, 0}},
      {"n beyond the values", 3, &twice, &v79, kvl_dupl_add_, 5, {0, 0, 0, 0, 0}},
      {"n beyond the positions", 3, &twice, &v4, kvl_dupl_add_, 5, {0, 0, 0, 0, 0}},
      {"n <= 0 inserts nothing", -1, &twice, &v79, kvl_dupl_add_, 0, {0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto x = built<T>({0, 0, 0, 0, 0});
    int32_t info = -1;
    x.ins_a(c.n, view(*c.irl), view(*c.val), c.dupl, info);
    EXPECT_EQ(info, c.info);
    std::vector<T> want;
    for (double d : c.want) want.push_back(val<T>(d));
    EXPECT_EQ(entries(x), want);
    const auto recs = pop_error_records();
    if (c.info == 0) {
      EXPECT_TRUE(recs.empty());
    } else {
      ASSERT_EQ(recs.size(), 1u);
      EXPECT_EQ(recs[0].code, c.info);
      EXPECT_EQ(recs[0].name, "base_vect_ins");
    }
  }
}

TYPED_TEST(CoreTest, InsertionStatesAndTheVectorForm) {
  using T = TypeParam;
  const std::vector<int32_t> irl = {1};
  const auto one = vals<T>({5});
  int32_t info = -1;
  kvl::base_vect<T> empty;
  // Insertion does not allocate: an absent array is refused with its own code, 1124.
  empty.ins_a(1, view(irl), view(one), kvl_dupl_add_, info);
  EXPECT_EQ(info, 1124);
  EXPECT_EQ(pop_error_record().name, "base_vect_ins");

  // A pending error: nothing happens and info stays 0.
  auto x = built<T>({1, 1});
  kvl_errpush(4000, "elsewhere");
  x.ins_a(1, view(irl), view(one), kvl_dupl_add_, info);
  EXPECT_EQ(info, 0);
  // The operands are built while the error is pending and still receive their entries, as the sum
  // 1 + 7 + 9 = 17 further down shows. Only the insertions are held back.
  auto idx = built<int32_t>({2, 2});
  auto vv = built<T>({7, 9});
  x.ins_v(2, idx, vv, kvl_dupl_add_, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(entries(x), vals<T>({1, 1}));
  EXPECT_EQ(kvl_get_numerr(), 1);
  // Without this the next ins_v would also do nothing and report 0.
  kvl_clean_errstack();

  x.ins_v(2, idx, vv, kvl_dupl_add_, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(entries(x), vals<T>({1, 17}));
  x.ins_v(2, idx, vv, kvl_dupl_err_, info);
  EXPECT_EQ(info, 321);
  const auto recs = pop_error_records();
  ASSERT_EQ(recs.size(), 2u);  // once by ins_a, once by ins_v
  for (const auto& r : recs) {
    EXPECT_EQ(r.code, 321);
    EXPECT_EQ(r.name, "base_vect_ins");
  }
}

TEST(BaseVectInsertion, IntegerAdditionWraps) {
  // A plain TEST does not go through the typed suite's fixture, so it clears the error state
  // itself.
  kvl_test::reset_error_state();
  const std::vector<int32_t> irl = {1};
  int32_t info = -1;
  kvl::base_vect<int32_t> i;
  const std::vector<int32_t> ione = {1};
  // The source vector is a temporary that dies at the end of this statement, so bld_x has to copy
  // the value for the later reads to hold.
  i.bld_x(view(std::vector<int32_t>{2147483647}));
  i.ins_a(1, view(irl), view(ione), kvl_dupl_add_, info);
  EXPECT_EQ(info, 0);
  // 2147483647 + 1 comes out as -2147483648. Signed overflow is undefined in C++, so the addition
  // must not be a bare signed +; the 64-bit case below follows the same rule.
  EXPECT_EQ(i.v(1), std::numeric_limits<int32_t>::min());
  kvl::base_vect<int64_t> l;
  const std::vector<int64_t> lone = {1};
  l.bld_x(view(std::vector<int64_t>{std::numeric_limits<int64_t>::max()}));
  l.ins_a(1, view(irl), view(lone), kvl_dupl_add_, info);
  EXPECT_EQ(l.v(1), std::numeric_limits<int64_t>::min());
}

TEST(BaseVectInsertion, RefusedPolicyPrintsTheDefaultEntry) {
  kvl_test::reset_error_state();
  auto x = built<double>({0, 0});
  const std::vector<int32_t> irl = {1};
  const std::vector<double> one = {1};
  int32_t info = -1;
  x.ins_a(1, view(irl), view(one), kvl_dupl_err_, info);
  ASSERT_EQ(info, 321);
  // No specific message exists for 321, so the handler falls back to its general text and prints
  // the record's five integers, all zero here.
  const std::string err = kvl_test::stderr_of([] { kvl_ser_error_handler(kvl_act_print_); });
  EXPECT_EQ(err,
            "KORVEL Error (321) in subroutine: base_vect_ins\n"
            "unknown error (321) in subroutine base_vect_ins\n"
            "0  0  0  0  0\n"
            "\n");
  kvl_test::reset_error_state();
}

// ---- Failures through the allocation fault hook ----

TYPED_TEST(CoreTest, BuildFailureLeavesTheEntries) {
  using T = TypeParam;
  auto x = built<T>({1, 2});
  const auto four = vals<T>({5, 6, 7, 8});
  // Armed only once x and its source exist, so the failure falls on the allocation inside bld_x
  // and not on the set-up.
  kvl::alloc_fault::arm(0);
  x.bld_x(view(four));
  EXPECT_EQ(entries(x), vals<T>({1, 2}));
  const auto recs = pop_error_records();
  ASSERT_EQ(recs.size(), 2u);
  // The newest record comes first: 4000 from the method that gave up, then 4025 from the
  // reallocation layer below it, whose name depends on T.
  EXPECT_EQ(recs[0].code, 4000);
  EXPECT_EQ(recs[0].name, "base_vect_bld");
  EXPECT_EQ(recs[1].code, 4025);
  EXPECT_EQ(recs[1].name, std::string(kvl::lettered_name<T>("kvl_r_m_?_rk1").view()));
}

TYPED_TEST(CoreTest, AssemblyFailureReportsBothRecords) {
  using T = TypeParam;
  // Both passes expect the same two records under vect_asb, so size_const reports failures as
  // asb_m does. It has no info argument, which leaves the absent array and the records as its only
  // signs of failure.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "asb_m" : "size_const");
    int32_t info = 0;
    kvl::alloc_fault::arm(0);
    if (pass == 0) {
      kvl::base_vect<T> x;
      x.asb_m(5, info);
      // info carries the lower layer's 4025, although the newest record says 4000.
      EXPECT_EQ(info, 4025);
      EXPECT_FALSE(x.v.allocated());
    } else {
      EXPECT_FALSE(kvl::base_vect<T>::size_const(5).v.allocated());
    }
    const auto recs = pop_error_records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].code, 4000);
    EXPECT_EQ(recs[0].name, "vect_asb");
    EXPECT_EQ(recs[1].code, 4025);
    // The first integer of the allocation record is the number of items asked for.
    EXPECT_EQ(recs[1].ints[0], 5);
  }
}

TYPED_TEST(CoreTest, GetVectFailureGivesNoArray) {
  using T = TypeParam;
  auto x = built<T>({1, 2});
  kvl::alloc_fault::arm(0);
  // get_vect has no info argument either; a caller sees an absent array and must look at the error
  // records for the reason.
  EXPECT_FALSE(x.get_vect().allocated());
  const auto recs = pop_error_records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].code, 4000);
  EXPECT_EQ(recs[0].name, "base_get_vect");
}

TYPED_TEST(CoreTest, NegativeLengthInAll) {
  using T = TypeParam;
  kvl::base_vect<T> x;
  int32_t info = 0;
  x.all(-1, info);
  EXPECT_EQ(info, 4025);
  // The message text is searched for the count and the type's kind name instead of being compared
  // whole, so the surrounding output may vary.
  const std::string err = kvl_test::stderr_of([] { kvl_serror(); });
  EXPECT_NE(err.find("Error on allocation request for -1 items of type " +
                     std::string(kvl::type_traits<T>::kind_text)),
            std::string::npos)
      << err;
}

// A storage class whose buffer release fails.
template <class T>
struct failing_release : kvl::base_vect<T> {
  // free reaches this override through virtual dispatch and has to pass its code on.
  void free_buffer(int32_t& info) override { info = 4000; }
};

TYPED_TEST(CoreTest, FreeReportsAFailedRelease) {
  using T = TypeParam;
  failing_release<T> x;
  // build fills an object declared by the test, so the derived class and its override stay in
  // place.
  build(x, {1});
  int32_t info = 0;
  x.free(info);
  EXPECT_EQ(info, 4000);
  // The entries are released even though the buffer's release failed; the error is reported in
  // addition, not instead.
  EXPECT_FALSE(x.v.allocated());
  const auto recs = pop_error_records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].name, "vect_free");
}

// ---- Gathers, scatters and buffers ----

TYPED_TEST(CoreTest, GathersAndScatters) {
  using T = TypeParam;
  auto x = built<T>({10, 20, 30});
  const std::vector<int32_t> idx = {3, 1, 3};
  std::vector<T> y(3);
  x.gthzv(3, view(idx), view(y));
  EXPECT_EQ(y, vals<T>({30, 10, 30}));
  y = vals<T>({1, 1, 1});
  // Each result is 2 * x(idx(k)) + 1 * y(k): 2 * 30 + 1 = 61 and 2 * 10 + 1 = 21. The count of 2
  // leaves the third entry alone.
  x.gthab(2, view(idx), val<T>(2), val<T>(1), view(y));
  EXPECT_EQ(y, vals<T>({61, 21, 1}));

  // The 9s lie outside the window that starts at 2 and would be out of range for x, so reading one
  // would mean the window is misplaced.
  auto pos = built<int32_t>({9, 2, 3, 9});
  std::vector<T> g(2);
  x.gthzv_x(2, 2, pos, view(g));
  EXPECT_EQ(g, vals<T>({20, 30}));

  const std::vector<int32_t> rep = {2, 2};
  const auto add = vals<T>({5, 7});
  // Repeated positions are processed in order, each seeing the previous result: 5 + 1 * 20 = 25,
  // then 7 + 1 * 25 = 32. With a factor of 0, in the next call, the last value simply wins and
  // leaves 7.
  x.sctb(2, view(rep), view(add), val<T>(1));
  EXPECT_EQ(entries(x), vals<T>({10, 32, 30}));
  x.sctb(2, view(rep), view(add), val<T>(0));
  EXPECT_EQ(entries(x), vals<T>({10, 7, 30}));
  // The start applies to the positions only: pos(3) is 3, and it takes the first value, 5.
  x.sctb_x(3, 1, pos, view(add), val<T>(0));
  EXPECT_EQ(entries(x), vals<T>({10, 7, 5}));
}

TYPED_TEST(CoreTest, BufferWindows) {
  using T = TypeParam;
  int32_t info = -1;
  auto x = built<T>({1, 2, 3, 4, 5, 6, 7, 8});
  // Entries 5 to 7 hold the positions 8, 6 and 4. A window off by one would pick up a 1 instead.
  auto idx = built<int32_t>({1, 1, 1, 1, 8, 6, 4, 1});
  x.new_buffer(8, info);
  ASSERT_EQ(info, 0);
  // The marker shows which slots a gather writes. Here the window start applies to the buffer as
  // well as to the index, so slots 5 to 7 change and slot 8 keeps its -1.
  for (int64_t k = 1; k <= 8; ++k) x.combuf(k) = val<T>(-1);
  x.gthzbuf(5, 3, idx);
  EXPECT_EQ(std::vector<T>(x.combuf.begin(), x.combuf.end()), vals<T>({-1, -1, -1, -1, 8, 6, 4, -1}));

  // Scatter the window back over zeroed entries, then gather it again.
  x.zero();
  x.sctb_buf(5, 3, idx, val<T>(0));
  EXPECT_EQ(entries(x), vals<T>({0, 0, 0, 4, 0, 6, 0, 8}));
  // Clearing the window forces the second gather to fetch the values from x again.
  for (int64_t k = 5; k <= 7; ++k) x.combuf(k) = val<T>(0);
  x.gthzbuf(5, 3, idx);
  EXPECT_EQ(std::vector<T>(x.combuf.begin(), x.combuf.end()), vals<T>({-1, -1, -1, -1, 8, 6, 4, -1}));

  x.new_buffer(10, info);
  // Enlarging the buffer keeps what it held, so slot 5 still has the 8 gathered above.
  EXPECT_EQ(x.combuf(5), val<T>(8));
  EXPECT_EQ(x.combuf.size(), 10);
}

TYPED_TEST(CoreTest, BufferFormsWithoutABuffer) {
  using T = TypeParam;
  auto x = built<T>({1, 2});
  auto idx = built<int32_t>({2, 1});
  x.gthzbuf(1, 2, idx);
  // The scatter still files its own record although the gather's error is pending, unlike
  // insertion, which goes quiet.
  x.sctb_buf(1, 2, idx, val<T>(0));
  EXPECT_EQ(entries(x), vals<T>({1, 2}));
  EXPECT_FALSE(x.combuf.allocated());
  const auto recs = pop_error_records();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].name, "sctb_buf");
  EXPECT_EQ(recs[1].name, "gthzbuf");
  EXPECT_EQ(recs[0].code, 4000);
  EXPECT_EQ(recs[1].code, 4000);
}

// The ids and the buffer's release are the shared root's (dense_storage_test.cpp); the base
// vector's free releases all three arrays.
TYPED_TEST(CoreTest, FreeReleasesTheBufferAndIds) {
  using T = TypeParam;
  int32_t info = -1;
  auto x = built<T>({1});
  x.new_buffer(3, info);
  x.new_comid(4, info);
  x.free(info);
  EXPECT_EQ(info, 0);
  EXPECT_FALSE(x.v.allocated());
  EXPECT_FALSE(x.combuf.allocated());
  EXPECT_FALSE(x.comid.allocated());
}

// ---- The host/device protocol seen by a derived class ----

TYPED_TEST(CoreTest, HooksCalledByTheProtocol) {
  using T = TypeParam;
  counting_vect<T> x;
  build(x, {1, 2, 3});
  counting_vect<int32_t> idx;
  build(idx, {1, 2});
  std::vector<T> y(2);
  x.gthzv_x(1, 2, idx, view(y));
  EXPECT_EQ(idx.syncs, 1);
  EXPECT_EQ(x.syncs, 1);  // inside gthzv
  // A gather only reads x, so it must not mark the host side as changed.
  EXPECT_EQ(x.set_hosts, 0);

  const std::vector<int32_t> none;
  const std::vector<T> nothing;
  // Even a scatter of nothing calls the set_host hook; the call does not depend on n.
  x.sctb(0, view(none), view(nothing), val<T>(1));
  EXPECT_EQ(x.set_hosts, 1);
  int32_t info = -1;
  x.asb_m(1, info);
  // sctb and asb_m together add two syncs to the gather's one, although asb_m(1) has nothing to
  // grow on three entries.
  EXPECT_EQ(x.syncs, 3);
  (void)x.get_vect();
  EXPECT_EQ(x.syncs, 4);
  x.zero();
  // Only zero has added a mark since the scatter; asb_m and get_vect added none.
  EXPECT_EQ(x.set_hosts, 2);
}

}  // namespace

/*
 * Calls the three argument checks kvl_chkvect, kvl_chkglobvect and kvl_chkmat with valid and
 * invalid arguments and compares the code, the error record and the optional results with expected
 * values. Most tests use one process owning 100 rows, so its local and global sizes are equal. The
 * main test keeps its calls in a table of closures and pops the error records after each call,
 * because a record still pending makes the next check do nothing. The halo test needs three
 * processes, where local and global sizes differ.
 */
#include "korvel/base/modules/kvl_check_mod.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "korvel/base/tools/kvl_cdall.hpp"
#include "tests/base/modules/penv/coll/coll_env.hpp"
#include "tests/base/tools/halo_desc.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

int32_t action() {
  int32_t a = -1;
  kvl_get_erraction(a);
  return a;
}

using Ints = std::array<int64_t, 5>;

// Builds d100 anew for each test and leaves none as constructed. With more than one process the
// test is skipped, because the expected limits of 100 hold only when one process owns all the
// rows.
struct CheckMod : kvl_test::ErrorStateTest {
  kvl_desc_type d100, none;  // one process owning 100 rows; no index map
  void SetUp() override {
    kvl_test::ErrorStateTest::SetUp();
    if (coll_np() != 1) GTEST_SKIP() << "one process owning 100 rows";
    int32_t info = -1;
    kvl_cdall(coll_ctxt(), d100, info, {.nl = 100});
    ASSERT_EQ(info, 0);
  }
};

// One call: the code and the record it must leave (code 0: success, no record).
struct Case {
  const char* what;
  // One signature serves all three checks: the arguments are bound when the table is built, and
  // only info and the two optional results are passed at the call.
  std::function<void(int32_t&, int32_t*, int32_t*)> call;
  int32_t code;
  // Entries left out are zero, so {1, -1} expects {1, -1, 0, 0, 0}.
  Ints ints;
  const char* name;
};

// Cases with two bad arguments fix the order of the tests. With lldx = 99 and ix = 2, kvl_chkvect
// reports the range (100 + 2 - 1 = 101 > 100, code 80) before the storage, while kvl_chkglobvect
// reports lldx = 99 (code 50) before m = 101.
TEST_F(CheckMod, EveryTestInOrderWithItsRecord) {
  auto vect = [this](int64_t m, int64_t n, int32_t lldx, int64_t ix, int64_t jx, bool halo = false,
                     const kvl_desc_type* d = nullptr) {
    // The closure copies the pointer d, not the descriptor, so the descriptor must outlive the
    // table; none and d100 are fixture members and do.
    return [=, this](int32_t& info, int32_t* i, int32_t* j) {
      kvl_chkvect(m, n, lldx, ix, jx, d ? *d : d100, info, i, j, halo);
    };
  };
  auto glob = [this](int64_t m, int64_t n, int32_t lldx, int64_t ix, int64_t jx, const kvl_desc_type* d = nullptr) {
    return [=, this](int32_t& info, int32_t*, int32_t*) { kvl_chkglobvect(m, n, lldx, ix, jx, d ? *d : d100, info); };
  };
  auto mat = [this](int64_t m, int64_t n, int64_t ia, int64_t ja, const kvl_desc_type* d = nullptr) {
    return [=, this](int32_t& info, int32_t* i, int32_t* j) { kvl_chkmat(m, n, ia, ja, d ? *d : d100, info, i, j); };
  };
  const kvl_desc_type* nm = &none;
  // A record gives the position and value of the argument, then what it was compared with. In {3,
  // 99, 6, 4, 100} argument 3 (lldx = 99) is below entry 4 of argument 6, the descriptor, which is
  // 100. Entries 2 to 5 stand for global rows, global columns, local rows and local columns. For
  // kvl_chkmat the descriptor is argument 5. An ix of 2^32 + 7 is reported as 7, its low 32 bits.
  const std::vector<Case> cases = {
      {"vect m<0", vect(-1, 1, 100, 1, 1), 10, {1, -1}, "kvl_chkvect"},
      {"vect n<0", vect(1, -1, 100, 1, 1), 10, {2, -1}, "kvl_chkvect"},
      {"vect m<0 and n<0: m first", vect(-2, -1, 100, 1, 1), 10, {1, -2}, "kvl_chkvect"},
      {"vect ix<1", vect(5, 1, 100, 0, 1), 20, {4, 0}, "kvl_chkvect"},
      {"vect jx<1", vect(5, 1, 100, 1, 0), 20, {5, 0}, "kvl_chkvect"},
      {"vect ix<1 and jx<1: ix first", vect(5, 1, 100, -1, 0), 20, {4, -1}, "kvl_chkvect"},
      {"vect no map", vect(1, 1, 100, 1, 1, false, nm), 40, {6, 5, -1}, "kvl_chkvect"},
      {"vect no map, m = global rows", vect(-1, 1, 100, 1, 1, false, nm), 10, {1, -1}, "kvl_chkvect"},
      {"vect m>gc", vect(101, 1, 100, 1, 1), 60, {1, 101, 6, 3, 100}, "kvl_chkvect"},
      {"vect ix>gc", vect(0, 1, 100, 101, 1), 60, {4, 101, 6, 3, 100}, "kvl_chkvect"},
      {"vect jx>gr", vect(100, 1, 100, 1, 101), 60, {5, 101, 6, 2, 100}, "kvl_chkvect"},
      {"vect m+ix-1>gc", vect(100, 1, 100, 2, 1), 80, {1, 100, 4, 2}, "kvl_chkvect"},
      {"vect lldx<lr", vect(100, 1, 99, 1, 1), 50, {3, 99, 6, 4, 100}, "kvl_chkvect"},
      {"vect lldx<lc with halo", vect(100, 1, 99, 1, 1, true), 50, {3, 99, 6, 5, 100}, "kvl_chkvect"},
      {"vect range before storage", vect(100, 1, 99, 2, 1), 80, {1, 100, 4, 2}, "kvl_chkvect"},
      {"vect m=0 wide 32-bit report", vect(0, 1, 100, int64_t{1} << 32 | 7, 1), 60, {4, 7, 6, 3, 100}, "kvl_chkvect"},
      {"glob lldx<gr before ranges", glob(101, 1, 99, 1, 1), 50, {3, 99, 6, 2, 100}, "kvl_chkglobvect"},
      {"glob m>gc", glob(101, 1, 100, 1, 1), 60, {1, 101, 6, 3, 100}, "kvl_chkglobvect"},
      {"glob ix>gc", glob(0, 1, 100, 101, 1), 60, {4, 101, 6, 3, 100}, "kvl_chkglobvect"},
      {"glob jx>gr", glob(1, 1, 100, 1, 101), 60, {5, 101, 6, 2, 100}, "kvl_chkglobvect"},
      {"glob m+ix-1>gc", glob(100, 1, 100, 2, 1), 80, {1, 100, 4, 2}, "kvl_chkglobvect"},
      {"glob n<0", glob(1, -3, 100, 1, 1), 10, {2, -3}, "kvl_chkglobvect"},
      {"glob ix<1", glob(1, 1, 100, 0, 1), 20, {4, 0}, "kvl_chkglobvect"},
      {"glob no map", glob(1, 1, 100, 1, 1, nm), 40, {6, 5, -1}, "kvl_chkglobvect"},
      {"glob passes", glob(100, 1, 100, 1, 1), 0, {}, ""},
      {"mat m<0", mat(-1, 1, 1, 1), 10, {1, -1}, "kvl_chkmat"},
      {"mat ia<1", mat(1, 1, 0, 1), 20, {3, 0}, "kvl_chkmat"},
      {"mat ja<1", mat(1, 1, 1, 0), 20, {4, 0}, "kvl_chkmat"},
      {"mat no map", mat(1, 1, 1, 1, nm), 40, {5, 5, -1}, "kvl_chkmat"},
      {"mat m>gr", mat(101, 1, 1, 1), 60, {1, 101, 5, 2, 100}, "kvl_chkmat"},
      {"mat ia>gr", mat(0, 1, 101, 1), 60, {3, 101, 5, 2, 100}, "kvl_chkmat"},
      {"mat ja>gc", mat(1, 1, 1, 101), 60, {4, 101, 5, 3, 100}, "kvl_chkmat"},
      {"mat m+ia-1>gr", mat(100, 1, 2, 1), 80, {1, 100, 3, 2}, "kvl_chkmat"},
      {"mat n+ja-1>gc", mat(1, 100, 1, 2), 80, {2, 100, 4, 2}, "kvl_chkmat"},
      {"mat both ranges: rows first", mat(100, 100, 2, 2), 80, {1, 100, 3, 2}, "kvl_chkmat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No case expects -5, so a check that returned without setting info would fail here, also in
    // the case that passes.
    int32_t info = -5, i = -9, j = -9;
    c.call(info, &i, &j);
    EXPECT_EQ(info, c.code);
    const auto recs = kvl_test::pop_error_records();
    if (c.code == 0) {
      EXPECT_TRUE(recs.empty());
      continue;
    }
    EXPECT_EQ(i, -9);  // optional results untouched on failure
    EXPECT_EQ(j, -9);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].code, c.code);
    EXPECT_EQ(recs[0].name, c.name);
    EXPECT_EQ(recs[0].text, "");
    EXPECT_EQ(recs[0].ints, c.ints);
    EXPECT_EQ(action(), kvl_act_ret_);  // the saved action is restored
  }
}

TEST_F(CheckMod, OptionalResults) {
  int32_t info = -1, i = -9, j = -9;
  kvl_chkvect(100, 2, 100, 1, 2, d100, info, &i, &j);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(j, 2);
  // With m = 0 the lower bound on ix is not applied and -3 comes back in i; the upper bound still
  // is, as ix = 101 with m = 0 gives code 60 in the table.
  kvl_chkvect(0, 1, 100, -3, 1, d100, info, &i, nullptr);  // an empty block needs no first row
  EXPECT_EQ(info, 0);
  EXPECT_EQ(i, -3);
  kvl_chkvect(100, 1, 100, 1, 1, d100, info);  // results absent
  EXPECT_EQ(info, 0);

  i = j = -9;
  kvl_chkmat(100, 100, 1, 1, d100, info, &i, &j);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(j, 1);
  // Given only one of the two pointers, kvl_chkmat writes neither result, whereas kvl_chkvect
  // above filled i although j was null.
  i = -9;
  kvl_chkmat(100, 100, 1, 1, d100, info, &i, nullptr);  // both or neither
  EXPECT_EQ(i, -9);

  kvl_desc_type d0;  // a process without local rows: jja = local columns + 1
  kvl_cdall(coll_ctxt(), d0, info, {.nl = 0});
  ASSERT_EQ(info, 0);
  kvl_chkmat(0, 0, 0, 0, d0, info, &i, &j);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(j, kvl_cd_get_local_cols(d0) + 1);
  // zero global rows and columns: the first row is out of range even for an empty block
  kvl_chkvect(0, 1, 0, 1, 1, d0, info);
  EXPECT_EQ(info, 60);
  EXPECT_EQ(kvl_test::pop_error_record().ints, (Ints{4, 1, 6, 3, 0}));
  EXPECT_TRUE(kvl_test::pop_error_records().empty());
}

// While an error is pending a check returns at once, whether its arguments are good or bad: info
// keeps its old value and no second record is added.
TEST_F(CheckMod, PendingErrorLeavesEverythingUntouched) {
  kvl_errpush(4001, "earlier", {.a_err = "x"});
  int32_t info = -7, i = -9, j = -9;
  kvl_chkvect(-1, 1, 100, 1, 1, d100, info, &i, &j);
  EXPECT_EQ(info, -7);
  kvl_chkvect(100, 1, 100, 1, 1, d100, info, &i, &j);
  EXPECT_EQ(info, -7);
  kvl_chkglobvect(-1, 1, 100, 1, 1, d100, info);
  EXPECT_EQ(info, -7);
  kvl_chkmat(1, 1, 1, 1, d100, info, &i, &j);
  EXPECT_EQ(info, -7);
  EXPECT_EQ(i, -9);
  EXPECT_EQ(j, -9);
  EXPECT_EQ(kvl_get_numerr(), 1);
}

TEST_F(CheckMod, SerialExitPrintsUnderAPrintingAction) {
  kvl_set_erraction(kvl_act_print_);
  int32_t info = 0;
  const std::string err = kvl_test::stderr_of([&] { kvl_chkvect(100, 1, 99, 1, 1, d100, info); });
  EXPECT_EQ(info, 50);
  EXPECT_NE(err.find("kvl_chkvect"), std::string::npos) << err;
  EXPECT_EQ(kvl_get_numerr(), 0);  // printed and emptied
  EXPECT_EQ(action(), kvl_act_print_);
}

// A real halo (three processes; process 0 owns 2 rows and holds 4 halo entries): with
// check_halo the storage must cover the halo as well.
TEST(CheckModHalo, StorageCoversTheHaloOnlyWhenAsked) {
  if (coll_np() != 3) GTEST_SKIP() << "three processes";
  // There is no fixture here, so the test clears the error state itself, before its calls and
  // again at the end.
  kvl_test::reset_error_state();
  const kvl_desc_type d = halo_test::halo_desc(4);
  const int32_t me = coll_rank();
  const int32_t lr = halo_test::owned[me], lc = lr + (me == 0 ? 4 : 0);
  ASSERT_EQ(kvl_cd_get_local_rows(d), lr);
  ASSERT_EQ(kvl_cd_get_local_cols(d), lc);
  // Passed as m, the whole global length; the storage lldx is compared with local counts, so a
  // small lldx can still be enough.
  const int64_t gr = 305;
  struct Case {
    int32_t lldx;
    bool halo;
    int32_t code;
    Ints ints;
  };
  std::vector<Case> cases = {{lr, false, 0, {}}, {lc, true, 0, {}}, {lr - 1, false, 50, {3, lr - 1, 6, 4, lr}}};
  // Only process 0 has more local columns than rows (2 + 4 = 6 against 2). There lldx = 2 and lldx
  // = 5 must fail once the halo counts; elsewhere lldx = lr would pass.
  if (me == 0) {
    cases.push_back({lr, true, 50, {3, lr, 6, 5, lc}});
    cases.push_back({lc - 1, true, 50, {3, lc - 1, 6, 5, lc}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lldx * 10 + c.halo);
    int32_t info = -5, i = -9, j = -9;
    kvl_chkvect(gr, 1, c.lldx, 1, 1, d, info, &i, &j, c.halo);
    EXPECT_EQ(info, c.code);
    const auto recs = kvl_test::pop_error_records();
    if (c.code == 0) {
      EXPECT_TRUE(recs.empty());
      EXPECT_EQ(i, 1);
      EXPECT_EQ(j, 1);
      continue;
    }
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].name, "kvl_chkvect");
    EXPECT_EQ(recs[0].ints, c.ints);
  }
  kvl_test::reset_error_state();
}

}  // namespace

/*
 * Exercises the free functions that convert between global and local index numbers, and the
 * queries for local and owned indices, mostly over a replicated space of ten indices. In the
 * letter tests a call runs inside stderr_of, its results are gathered in an Outcome, and check
 * compares them with the table row. The error records are popped after each call, because a
 * conversion that finds an error pending returns without doing anything. The halo test needs two
 * processes and a descriptor that all of them build together.
 */
#include "korvel/base/modules/desc/kvl_desc_fronts.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/tools/kvl_cd_tools.hpp"
#include "tests/base/modules/desc/desc_cases.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using desc_test::block_desc;
using desc_test::repl_desc;
using kvl_test::pop_error_records;
using kvl_test::stderr_of;

struct Fronts : kvl_test::ErrorStateTest {
  void TearDown() override {
    // A fault that was armed but not reached would outlive the test, so it is disarmed before the
    // base class does its own teardown.
    kvl::alloc_fault::disarm();
    kvl_test::ErrorStateTest::TearDown();
  }
};

struct Outcome {
  std::vector<int64_t> y;
  int32_t info = 0;
  std::string err;
  std::vector<kvl_test::ErrorRecord> records;
};

// A list of bools that a std::span<bool> can view.
struct Flags {
  // std::vector<bool> packs its entries and has no array of bool to view, hence the plain array.
  // make_unique sets every flag to false at the start.
  explicit Flags(std::size_t n) : n(n), p(std::make_unique<bool[]>(n)) {}
  std::span<bool> span() { return {p.get(), n}; }
  std::vector<bool> get() const { return std::vector<bool>(p.get(), p.get() + n); }
  std::size_t n;
  std::unique_ptr<bool[]> p;
};

struct LetterCase {
  const char* what;
  std::optional<char> iact;  // absent: the default
  std::vector<int64_t> y;
  int32_t info;
  std::string err;
  int32_t code = 0;  // the record pushed; 0: none
  std::string name{}, text{};
  std::array<int64_t, 2> ints{};
};

void check(const LetterCase& c, const Outcome& o) {
  EXPECT_EQ(o.y, c.y);
  EXPECT_EQ(o.info, c.info);
  EXPECT_EQ(o.err, c.err);
  if (c.code == 0) {
    EXPECT_TRUE(o.records.empty());
    return;
  }
  // Asserted before records[0] is read, which would be out of range on an empty list. A failure
  // leaves only check; the calling test goes on with its next row.
  ASSERT_EQ(o.records.size(), 1u);
  EXPECT_EQ(o.records[0].code, c.code);
  EXPECT_EQ(o.records[0].name, c.name);
  EXPECT_EQ(o.records[0].text, c.text);
  EXPECT_EQ(o.records[0].ints[0], c.ints[0]);
  EXPECT_EQ(o.records[0].ints[1], c.ints[1]);
}

TEST_F(Fronts, GlobalToLocalActionLetters) {
  const kvl_desc_type d = repl_desc(10);
  // Global 5 becomes local 5, and 11, beyond the ten indices, becomes -1 under every letter. Only
  // A, in either case, makes a failure of that: info is 4010 and the record carries the 0 that W
  // prints, followed by 2, the length of x.
  const std::vector<LetterCase> cases = {
      {"default", std::nullopt, {5, -1}, 0, ""},
      {"I", 'I', {5, -1}, 0, ""},
      {"E", 'e', {5, -1}, 0, ""},
      {"other letter", 'X', {5, -1}, 0, ""},
      {"W", 'W', {5, -1}, 0, "Error     0 in subroutine glob_to_loc\n"},
      {"A", 'A', {5, -1}, 4010, "", 4010, "glob_to_loc", "lg2lv2", {0, 2}},
      {"a", 'a', {5, -1}, 4010, "", 4010, "glob_to_loc", "lg2lv2", {0, 2}},
  };
  for (const LetterCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int64_t> x = {5, 11};
    // No conversion here yields 99, so an entry that was never written shows up in the comparison.
    std::vector<int32_t> y(2, 99);
    Outcome o;
    o.err = stderr_of([&] {
      if (c.iact) {
        kvl_glob_to_loc2v(x, y, d, o.info, *c.iact);
      } else {
        kvl_glob_to_loc2v(x, y, d, o.info);
      }
    });
    o.y.assign(y.begin(), y.end());
    o.records = pop_error_records();
    check(c, o);
    // The in-place form answers alike.
    std::vector<int64_t> xy = x;
    // This call always passes a letter. The row without one gets I, for which the table expects
    // the same results as for the default.
    o.err = stderr_of([&] { kvl_glob_to_loc1v(xy, d, o.info, c.iact.value_or('I')); });
    o.y = xy;
    o.records = pop_error_records();
    LetterCase c1 = c;
    // The in-place form records lg2lv1 where the two-array form records lg2lv2; the other
    // expectations of the row hold for both.
    if (c.code != 0) c1.text = "lg2lv1";
    check(c1, o);
  }
}

TEST_F(Fronts, LocalToGlobalActionLettersOnAShortOutput) {
  const kvl_desc_type d = repl_desc(10);
  // Three numbers go into two places, so 3 and 4 are converted and the map answers -3. That code
  // stays in info only for a letter outside the known ones; I, E and W end with 0, and A replaces
  // it with 4010 and keeps -3 in the record, next to 3, the length of x.
  const std::vector<LetterCase> cases = {
      {"default", std::nullopt, {3, 4}, 0, ""},
      {"I", 'i', {3, 4}, 0, ""},
      {"E", 'E', {3, 4}, 0, ""},
      {"other letter", 'Q', {3, 4}, -3, ""},
      {"W", 'w', {3, 4}, 0, "Error    -3 in subroutine loc_to_glob\n"},
      {"A", 'A', {3, 4}, 4010, "", 4010, "kvl_loc_to_glob2", "ll2gv2", {-3, 3}},
  };
  for (const LetterCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int32_t> x = {3, 4, 5};
    // Exactly sized: a write past y is caught by the sanitizer build.
    auto y = std::make_unique<int64_t[]>(2);
    Outcome o;
    o.err = stderr_of([&] {
      if (c.iact) {
        kvl_loc_to_glob2v(x, {y.get(), 2}, d, o.info, *c.iact);
      } else {
        kvl_loc_to_glob2v(x, {y.get(), 2}, d, o.info);
      }
    });
    o.y.assign(y.get(), y.get() + 2);
    o.records = pop_error_records();
    check(c, o);
  }
  // Global to local into a short y: the map's -3 under every letter but A, no write past y.
  const std::vector<int64_t> x = {1, 2, 3};
  auto y = std::make_unique<int32_t[]>(2);
  int32_t info = 0;
  const std::string err = stderr_of([&] { kvl_glob_to_loc2v(x, {y.get(), 2}, d, info, 'W'); });
  EXPECT_EQ(err, "Error    -3 in subroutine glob_to_loc\n");
  // W leaves the -3 in info here, whereas in the local to global table the same letter ends with
  // 0.
  EXPECT_EQ(info, -3);
  EXPECT_EQ(y[0], 1);
  EXPECT_EQ(y[1], 2);
}

TEST_F(Fronts, ScalarFormsGoThroughTheLists) {
  const kvl_desc_type d = repl_desc(10);
  int32_t info = -7, y4 = 0;
  int64_t y8 = 0, x8 = 7;
  kvl_glob_to_loc2s(7, y4, d, info);
  EXPECT_EQ(y4, 7);
  kvl_glob_to_loc1s(x8, d, info);
  EXPECT_EQ(x8, 7);
  kvl_loc_to_glob2s(8, y8, d, info);
  EXPECT_EQ(y8, 8);
  x8 = 9;
  kvl_loc_to_glob1s(x8, d, info);
  EXPECT_EQ(x8, 9);
  EXPECT_EQ(info, 0);
  // 12 lies beyond the ten indices, so the scalar form gives -1 and prints the same line as the
  // list form.
  const std::string err = stderr_of([&] { kvl_glob_to_loc2s(12, y4, d, info, 'W'); });
  EXPECT_EQ(y4, -1);
  EXPECT_EQ(err, "Error     0 in subroutine glob_to_loc\n");
  x8 = 12;
  kvl_loc_to_glob1s(x8, d, info, 'A');
  EXPECT_EQ(x8, -1);
  EXPECT_EQ(info, 0);  // a negative entry alone is no failure of local to global
}

TEST_F(Fronts, PendingErrorOrUnusableDescriptorLeavesOutputsUntouched) {
  const kvl_desc_type repl = repl_desc(10), none;
  std::vector<int64_t> x8;
  std::vector<int32_t> y4, x4;
  std::vector<int64_t> y8;
  int64_t s8 = 0;
  int32_t s4 = 0;
  // The calls in the table work on these variables by reference. Each row sets them anew, so that
  // a value written by one row cannot pass for an untouched one in the next.
  auto reset = [&] {
    x8 = {1, 2};
    x4 = {1, 2};
    y4 = {99, 99};
    y8 = {99, 99};
    s8 = 3;
    s4 = 99;
  };
  struct Row {
    const char* record;
    std::function<void(const kvl_desc_type&, int32_t&)> call;
  };
  const std::vector<Row> rows = {
      {"glob_to_loc", [&](const kvl_desc_type& d, int32_t& info) { kvl_glob_to_loc2v(x8, y4, d, info, 'A'); }},
      {"glob_to_loc", [&](const kvl_desc_type& d, int32_t& info) { kvl_glob_to_loc1v(x8, d, info, 'A'); }},
      {"glob_to_loc", [&](const kvl_desc_type& d, int32_t& info) { kvl_glob_to_loc2s(s8, s4, d, info, 'A'); }},
      {"glob_to_loc", [&](const kvl_desc_type& d, int32_t& info) { kvl_glob_to_loc1s(s8, d, info, 'A'); }},
      {"kvl_loc_to_glob2", [&](const kvl_desc_type& d, int32_t& info) { kvl_loc_to_glob2v(x4, y8, d, info, 'A'); }},
      {"kvl_loc_to_glob", [&](const kvl_desc_type& d, int32_t& info) { kvl_loc_to_glob1v(x8, d, info, 'A'); }},
      {"kvl_loc_to_glob2", [&](const kvl_desc_type& d, int32_t& info) { kvl_loc_to_glob2s(1, s8, d, info, 'A'); }},
      {"kvl_loc_to_glob", [&](const kvl_desc_type& d, int32_t& info) { kvl_loc_to_glob1s(s8, d, info, 'A'); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.record);
    reset();
    // The arguments of the next call are valid; the pending error alone must make it return, with
    // info still 77, the outputs as they were and no second record.
    kvl_errpush(4000, "pending");
    int32_t info = 77;
    r.call(repl, info);
    EXPECT_EQ(info, 77);
    EXPECT_EQ(x8, (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(y4, (std::vector<int32_t>{99, 99}));
    EXPECT_EQ(y8, (std::vector<int64_t>{99, 99}));
    EXPECT_EQ(s8, 3);
    EXPECT_EQ(s4, 99);
    EXPECT_EQ(kvl_get_numerr(), 1);
    // The pending record has to go first, or the next call would return because of it and never
    // come to look at the descriptor.
    kvl_clean_errstack();

    r.call(none, info);
    EXPECT_EQ(info, 1122);
    EXPECT_EQ(x8, (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(y8, (std::vector<int64_t>{99, 99}));
    const auto recs = pop_error_records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].code, 1122);
    EXPECT_EQ(recs[0].name, r.record);
  }
}

TEST_F(Fronts, EmptyListsConvertNothing) {
  const kvl_desc_type d = repl_desc(10);
  std::vector<int64_t> e8;
  std::vector<int32_t> e4;
  int32_t info = -7;
  const std::string err = stderr_of([&] {
    kvl_glob_to_loc2v(e8, e4, d, info, 'A');
    EXPECT_EQ(info, 0);
    kvl_glob_to_loc1v(e8, d, info, 'W');
    EXPECT_EQ(info, 0);
    kvl_loc_to_glob2v(e4, e8, d, info, 'A');
    EXPECT_EQ(info, 0);
    kvl_loc_to_glob1v(e8, d, info, 'W');
    EXPECT_EQ(info, 0);
  });
  EXPECT_EQ(err, "");
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// Every process owns 2 indices; rank 0 also holds global 3 (rank 1's) in its halo.
TEST_F(Fronts, HaloIndexIsLocalButNotOwned) {
  if (coll_np() < 2) GTEST_SKIP() << "a halo needs two processes";
  kvl_desc_type d = block_desc(2);
  std::vector<int64_t> owned = {1, 2};
  int32_t info = -7;
  kvl_loc_to_glob1v(owned, d, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(owned, (std::vector<int64_t>{2 * coll_rank() + 1, 2 * coll_rank() + 2}));
  // Building the descriptor took every process, but the insertion and the queries from here on
  // concern rank 0 alone.
  if (coll_rank() != 0) return;
  int64_t g = 3;
  d.g2ls1_ins(g, info);
  ASSERT_EQ(info, 0);
  // Rank 0 owns 1 and 2, so the inserted index gets the next local number, 3, which here equals
  // its global number.
  ASSERT_EQ(g, 3);
  EXPECT_EQ(desc_test::values(kvl_cd_get_global_indices(d)), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(desc_test::values(kvl_cd_get_global_indices(d, false)), (std::vector<int64_t>{1, 2, 3}));

  EXPECT_TRUE(kvl_is_local(3, d));
  EXPECT_FALSE(kvl_is_owned(3, d));
  EXPECT_TRUE(kvl_is_owned(2, d));
  EXPECT_FALSE(kvl_is_local(4, d));
  EXPECT_TRUE(kvl_local_index(3, d, info));
  EXPECT_EQ(info, 0);
  EXPECT_FALSE(kvl_owned_index(3, d, info));

  struct Row {
    std::size_t nres;
    std::vector<int64_t> idx;
    std::vector<bool> local, owned;
  };
  // The result and the list may differ in length. Four flags for three indices leave the fourth
  // false, two flags answer only the first two indices, here 3 and 1, and one flag for an empty
  // list is false.
  for (const Row& r : {Row{4, {1, 3, 4}, {true, true, false, false}, {true, false, false, false}},
                       Row{2, {3, 1, 4}, {true, true}, {false, true}}, Row{1, {}, {false}, {false}}}) {
    Flags res(r.nres);
    kvl_local_index_v(res.span(), r.idx, d, info);
    EXPECT_EQ(res.get(), r.local);
    kvl_owned_index_v(res.span(), r.idx, d, info);
    EXPECT_EQ(res.get(), r.owned);
  }
  // The front gives the halo number 3 unless only owned indices convert.
  int32_t y = 0;
  kvl_glob_to_loc2s(3, y, d, info, 'I', true);
  EXPECT_EQ(y, -1);
  kvl_glob_to_loc2s(3, y, d, info, 'I', false);
  EXPECT_EQ(y, 3);
}

TEST_F(Fronts, QueriesOnAReplicatedSpace) {
  const kvl_desc_type d = repl_desc(10), none;
  Flags res(6);
  int32_t info = -7;
  const std::vector<int64_t> idx = {1, 10, 11, 0};
  kvl_owned_index_v(res.span(), idx, d, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(res.get(), (std::vector<bool>{true, true, false, false, false, false}));
  // Makes the next allocation that goes through the fault hook fail. The flags still hold two true
  // entries from the call before, so the all-false result shows that they are cleared on failure.
  kvl::alloc_fault::arm(0);
  kvl_local_index_v(res.span(), idx, d, info);
  EXPECT_EQ(info, 5014);
  EXPECT_EQ(res.get(), std::vector<bool>(6, false));
  // This form has no info argument: a descriptor without a map shows only as false and as a record
  // on the error stack.
  EXPECT_FALSE(kvl_is_local(1, none));
  EXPECT_EQ(pop_error_records().size(), 1u);
  EXPECT_FALSE(kvl_local_index(1, none, info));
  EXPECT_EQ(info, 1122);
  EXPECT_EQ(pop_error_records().size(), 1u);
}

}  // namespace

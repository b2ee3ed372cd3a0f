// Descriptor creation through kvl_cdall's inputs other than nl, and kvl_cd_inloc directly.
#include "korvel/base/tools/kvl_cdcrea.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <initializer_list>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/desc/kvl_hash_map.hpp"
#include "korvel/base/tools/kvl_cdall.hpp"
#include "korvel/base/tools/kvl_cdasb.hpp"
#include "tests/base/modules/desc/desc_cases.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using desc_test::head;
using desc_test::list;
using desc_test::values;
using kvl_test::pop_error_records;
using kvl_test::stderr_of;
using V = std::vector<int32_t>;
using L = std::vector<int64_t>;

// TearDown puts this value back after a test has moved the threshold. It is also the tipping point
// used in OwnerVectorMapChoiceAndFlag: 1048576 owners still give GLIST, while 1048577 give HASH
// from three processes on.
constexpr int64_t default_threshold = 1048576;

// An armed allocation fault and a changed threshold both outlive a test body, also when an ASSERT
// leaves it early. They are undone here, before the base class does its own teardown, so that no
// test depends on which one ran before it.
struct Cdcrea : kvl_test::ErrorStateTest {
  void TearDown() override {
    kvl::alloc_fault::disarm();
    kvl_l_cd_set_large_threshold(default_threshold);
    kvl_test::ErrorStateTest::TearDown();
  }
};

// The indices come in local order, so comparing this list checks the numbering as well as the
// membership.
L globals(const kvl_desc_type& d) { return values(d.get_global_indices()); }

// The newest record's code, name and text, and its integers up to n; the stack is emptied.
// Up to five record integers, held in place.
struct Ints {
  std::array<int64_t, 5> v{};
  std::size_t n = 0;
  // Entries past the fifth are dropped without notice. Nothing is allocated here, which is what
  // lets the constructor be noexcept; list() allocates, but runs only once the table of cases
  // stands.
  Ints(std::initializer_list<int64_t> l) noexcept {
    for (const int64_t x : l)
      if (n < v.size()) v[n++] = x;
  }
  L list() const { return L(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n)); }
};

struct Rec {
  int32_t code = 0;
  std::string name, text;
  L ints;
};
// Call it once per failure, since the records are gone afterwards. The caller must ask for no more
// integers than the record holds, because the range up to n is copied without a check.
Rec last_record(std::size_t n) {
  auto recs = pop_error_records();
  EXPECT_FALSE(recs.empty());
  // The EXPECT above does not leave the function, so this return keeps front() from being called
  // on an empty container. The caller then sees code 0 and empty strings.
  if (recs.empty()) return {};
  const auto& r = recs.front();
  return {r.code, r.name, r.text, L(r.ints.begin(), r.ints.begin() + static_cast<std::ptrdiff_t>(n))};
}

// A failed creation leaves a new record: nothing about it looks usable.
void expect_new_record(const kvl_desc_type& d) {
  // With no map attached, the format and the state can still be asked for and answer "NULL" and
  // -1.
  EXPECT_FALSE(d.indxmap);
  EXPECT_EQ(std::string(d.get_fmt()), "NULL");
  EXPECT_EQ(d.get_dectype(), -1);
  EXPECT_FALSE(d.is_bld());
  EXPECT_FALSE(d.is_ok());
  EXPECT_FALSE(d.ovrlap_index.allocated());
  EXPECT_FALSE(d.halo_index.allocated());
}

// Indices count from 1 and ranks from 0, hence the i - 1: with three processes, index 5 goes to
// rank 4 % 3 = 1. Only the first entry of pv is written, matching nv = 1.
kvl_parts_fn round_robin() {
  return [](int64_t i, int64_t, int32_t np, std::span<int32_t> pv, int32_t& nv) {
    pv[0] = static_cast<int32_t>((i - 1) % np);
    nv = 1;
  };
}

TEST_F(Cdcrea, OneProcessIsReplicatedAndPartsStillRunsOverEveryIndex) {
  if (coll_np() != 1) GTEST_SKIP();
  // The partition function holds this by reference, so it has to outlive every call in the loop
  // below.
  int64_t calls = 0;
  const kvl_parts_fn counted = [&calls](int64_t, int64_t, int32_t, std::span<int32_t> pv, int32_t& nv) {
    ++calls;
    pv[0] = 0;
    nv = 1;
  };
  const V vg{0, 0, 0, 0, 0, 0, 0};
  // Deliberately out of order: on one process even a permuted list must end up replicated.
  const L vl{3, 1, 2, 4, 5, 6, 7};
  const kvl_cdall_args cases[] = {
      {.mg = 7, .parts = counted}, {.mg = 7, .repl = true}, {.vg = vg}, {.vl = vl}, {.nl = 7, .usehash = true}};
  for (const auto& c : cases) {
    kvl_desc_type d;
    // The preset -7 is neither success nor one of the expected codes, so a call that forgets to
    // set info is noticed. The other tests do the same.
    int32_t info = -7;
    kvl_cdall(coll_ctxt(), d, info, c);
    ASSERT_EQ(info, 0);
    EXPECT_EQ(std::string(d.get_fmt()), "REPL");
    EXPECT_EQ(d.get_global_rows(), 7);
    EXPECT_EQ(d.get_dectype(), kvl_map_state_build_);
    EXPECT_EQ(values(d.ovrlap_index), V{-1});
    // Seven local rows give three halo entries, 7 / 2 rounded down. OtherInputsOfCdall expects the
    // same halving.
    EXPECT_EQ(values(d.halo_index), V(3, -1));
  }
  // Only the first case passes the counting function, so 7 means one call per index although the
  // resulting map is replicated.
  EXPECT_EQ(calls, 7);
}

TEST_F(Cdcrea, ReplicatedSpaceOnEveryProcess) {
  kvl_desc_type d;
  int32_t info = -7;
  kvl_cdall(coll_ctxt(), d, info, {.mg = 9, .repl = true});
  ASSERT_EQ(info, 0);
  EXPECT_EQ(std::string(d.get_fmt()), "REPL");
  // The count does not depend on the number of processes, as each one owns all nine rows. After
  // assembly the halo list is therefore just its end mark.
  EXPECT_EQ(d.get_local_rows(), 9);
  kvl_cdasb(d, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(list(d, kvl_comm_halo_), V{-1});
}

// Owners 1,2 -> 0; 3 -> 0 and 1; 4 -> 1: the shared index reaches both processes' lists.
TEST_F(Cdcrea, PartitionWithASharedIndexOnTwo) {
  if (coll_np() != 2) GTEST_SKIP();
  const int32_t me = coll_rank();
  const kvl_parts_fn parts = [](int64_t i, int64_t, int32_t, std::span<int32_t> pv, int32_t& nv) {
    // Index 3 gets two owners, so pv needs room for two entries, which the two processes of this
    // test provide.
    nv = i == 3 ? 2 : 1;
    pv[0] = i <= 3 ? 0 : 1;
    if (i == 3) pv[1] = 1;
  };
  kvl_desc_type d;
  int32_t info = -7;
  const std::string err = stderr_of([&] { kvl_cdall(coll_ctxt(), d, info, {.mg = 4, .parts = parts}); });
  ASSERT_EQ(info, 0);
  EXPECT_EQ(std::string(d.get_fmt()), "HASH");
  EXPECT_TRUE(d.indxmap->parts);
  ASSERT_EQ(d.lprm.size(), 1);
  EXPECT_EQ(d.lprm[0], 0);
  if (me == 0) {
    // Process 0 holds three indices and process 1 two, so the local sizes add up to 5 in a space
    // of 4, because index 3 counts twice. Only process 0 prints the warning.
    EXPECT_EQ(err,
              " hash_map_init_vl  Warning: we got to hash_init_vl but there is a mismatch\n"
              " hash_map_init_vl         : in the global sizes! 4 5\n");
  } else {
    EXPECT_EQ(err, "");
  }
  EXPECT_EQ(globals(d), me == 0 ? L({1, 2, 3}) : L({3, 4}));
  kvl_cdasb(d, info);
  ASSERT_EQ(info, 0);
  if (me == 0) {
    // The list reads partner, count and local position, then count and position again, then -1.
    // Global index 3 is local 3 on process 0 and local 1 on process 1, which is why the two sides
    // show different positions for the same element.
    EXPECT_EQ(list(d, kvl_comm_ovr_), (V{1, 1, 3, 1, 3, -1}));
    // The row holds the local position, then the number of processes sharing the index, 2; its
    // last entry is 0 on both sides.
    EXPECT_EQ(values(d.ovrlap_elem), (V{3, 2, 0}));
    // Movement goes one way only, so one of the two counts is zero here, and the other one is zero
    // on process 1.
    EXPECT_EQ(list(d, kvl_comm_mov_), (V{1, 0, 1, 3, -1}));
  } else {
    EXPECT_EQ(list(d, kvl_comm_ovr_), (V{0, 1, 1, 1, 1, -1}));
    EXPECT_EQ(values(d.ovrlap_elem), (V{1, 2, 0}));
    EXPECT_EQ(list(d, kvl_comm_mov_), (V{0, 1, 1, 0, -1}));
  }
}

TEST_F(Cdcrea, EveryIndexOnTwoProcessesKeepsAscendingLocalOrder) {
  const int32_t np = coll_np(), me = coll_rank();
  if (np < 2) GTEST_SKIP();
  // Index i belongs to (i-1) mod np and the next rank.
  const kvl_parts_fn parts = [](int64_t i, int64_t, int32_t n, std::span<int32_t> pv, int32_t& nv) {
    const auto p = static_cast<int32_t>((i - 1) % n);
    // The next rank is written first, so the owners do not come in ascending order: on two
    // processes index 1 gives {1, 0}. The function needs at least two processes, both for the room
    // in pv and for the two owners to differ.
    pv[0] = (p + 1) % n;
    pv[1] = p;
    nv = 2;
  };
  kvl_desc_type d;
  int32_t info = -7;
  (void)stderr_of([&] { kvl_cdall(coll_ctxt(), d, info, {.mg = 3 * np, .parts = parts}); });
  ASSERT_EQ(info, 0);
  L want;
  // Walking the indices upwards makes the expected list ascending. With three processes, rank 0
  // owns 1, 4, 7 itself and 3, 6, 9 as the next rank, so it expects 1, 3, 4, 6, 7, 9.
  for (int64_t i = 1; i <= 3 * np; ++i) {
    const auto p = static_cast<int32_t>((i - 1) % np);
    if (p == me || (p + 1) % np == me) want.push_back(i);
  }
  EXPECT_EQ(globals(d), want);
  // One row per owned index, both processes listed.
  ASSERT_EQ(d.ovrlap_elem.extent(1), static_cast<int64_t>(want.size()));
  for (int64_t r = 1; r <= d.ovrlap_elem.extent(1); ++r) EXPECT_EQ(d.ovrlap_elem(r, 2), 2);
}

TEST_F(Cdcrea, OwnerVectorMapChoiceAndFlag) {
  const int32_t np = coll_np(), me = coll_rank();
  if (np < 2) GTEST_SKIP();
  const struct {
    int64_t n;
    // 99 stands for a process count the test is not run with, so those sizes expect GLIST
    // throughout. One index above the default threshold is still GLIST on two processes and HASH
    // on three.
    int32_t np_for_hash;  // HASH only from this many processes
  } sizes[] = {{8, 99}, {1048576, 99}, {1048577, 3}};
  for (const auto& c : sizes) {
    std::vector<int32_t> v0(static_cast<std::size_t>(c.n)), v1(v0.size());
    for (std::size_t i = 0; i < v0.size(); ++i) {
      v0[i] = static_cast<int32_t>(i % static_cast<std::size_t>(np));
      // The same owners counted from 1. Passing them with flag = 1 must give the same descriptor
      // as v0 without a flag.
      v1[i] = v0[i] + 1;
    }
    kvl_desc_type d0, d1;
    int32_t i0 = -7, i1 = -7;
    kvl_cdall(coll_ctxt(), d0, i0, {.vg = v0});
    kvl_cdall(coll_ctxt(), d1, i1, {.vg = v1, .flag = 1});
    ASSERT_EQ(i0, 0);
    ASSERT_EQ(i1, 0);
    const std::string want = np >= c.np_for_hash ? "HASH" : "GLIST";
    EXPECT_EQ(std::string(d0.get_fmt()), want) << c.n;
    EXPECT_EQ(std::string(d1.get_fmt()), want) << c.n;
    EXPECT_EQ(globals(d0), globals(d1));
    // This counts the indices dealt to this rank. For 8 indices on three processes it gives 10 / 3
    // = 3, 9 / 3 = 3 and 8 / 3 = 2.
    EXPECT_EQ(d0.get_local_rows(), (c.n - me + np - 1) / np);
    EXPECT_EQ(values(d0.ovrlap_index), V{-1});
    // The hash map keeps the whole owner vector in tempvg, so it must match the input entry by
    // entry.
    if (want == "HASH") {
      EXPECT_EQ(values(d0.indxmap->tempvg), v0);
    }
    // Owners through the map, as the assembly finds them.
    kvl::Array1<int32_t> iprc;
    // The first and last index are enough to check both ends of the owner lookup. With n = 8 on
    // three processes the owners are 0 and 7 % 3 = 1.
    const L q{1, c.n};
    d1.fnd_owner(q, iprc, i1);
    EXPECT_EQ(i1, 0);
    EXPECT_EQ(values(iprc), (V{0, static_cast<int32_t>((c.n - 1) % np)}));
  }
}

TEST_F(Cdcrea, CreationErrors) {
  const int32_t np = coll_np();
  // Builds a partition function that names p as every owner and reports nv owners. The two are
  // independent, so a wrong count can be tried with a valid rank, and a wrong rank with a valid
  // count.
  const auto give = [](int32_t nv, int32_t p) {
    return [nv, p](int64_t, int64_t, int32_t n, std::span<int32_t> pv, int32_t& out) {
      // Never more than the np entries it is given.
      for (int32_t j = 0; j < n; ++j) pv[j] = p;
      out = nv;
    };
  };
  // All zeros is a valid owner vector counted from 0. It turns bad only with flag = 1, where each
  // owner becomes -1, and otherwise it serves the cases where the size or the flag is at fault.
  const std::vector<int32_t> bad_owner(5, 0);
  std::vector<int32_t> late_bad(6, 0);
  // Two bad owners, np at position 2 and -1 at position 5. The expected record {3, -1, 5} shows
  // that the last one is reported, not the first.
  late_bad[1] = np;
  late_bad[4] = -1;
  // The members after args construct without throwing: the table then has no clean-up path,
  // on which GCC takes the std::function in args for uninitialised.
  const struct {
    std::string what;
    kvl_cdall_args args;
    int32_t code;
    const char* name;
    Ints ints;
  } cases[] = {
      {"m = 0", {.mg = 0, .parts = give(1, 0)}, kvl_err_iarg_neg_, "kvl_cdall", {1, 0}},
      {"n = -1", {.mg = 3, .ng = -1, .parts = give(1, 0)}, kvl_err_iarg_neg_, "kvl_cdall", {2, -1}},
      {"nv = np + 1", {.mg = 3, .parts = give(np + 1, 0)}, kvl_err_partfunc_toomuchprocs_, "kvl_cdall",
       {3, np, np + 1, 1}},
      {"nv = 0", {.mg = 3, .parts = give(0, 0)}, kvl_err_partfunc_toofewprocs_, "kvl_cdall", {3, 0, 1}},
      {"owner np", {.mg = 3, .parts = give(1, np)}, kvl_err_partfunc_wrong_pid_, "kvl_cdall", {3, np, 1}},
      {"repl m = 0", {.mg = 0, .repl = true}, kvl_err_iarg_neg_, "kvl_cdrep", {1, 0}},
      {"vg empty", {.vg = std::span<const int32_t>()}, kvl_err_iarg_neg_, "kvl_cdalv", {1, 0}},
      {"vg mg = 0", {.mg = 0, .vg = bad_owner}, kvl_err_iarg_neg_, "kvl_cdalv", {1, 0}},
      {"flag 2", {.vg = bad_owner, .flag = 2}, 6, "kvl_cdalv", {}},
      {"last bad owner", {.vg = late_bad}, kvl_err_partfunc_wrong_pid_, "kvl_cdalv", {3, -1, 5}},
      {"flag 1 owner 0", {.vg = bad_owner, .flag = 1}, kvl_err_partfunc_wrong_pid_, "kvl_cdalv", {3, -1, 5}},
      {"parts without mg", {.parts = give(1, 0)}, kvl_err_no_optional_arg_, "kvl_cdall", {}},
      {"repl without mg", {.repl = true}, kvl_err_no_optional_arg_, "kvl_cdall", {}},
      {"repl false", {.mg = 4, .repl = false}, kvl_err_no_optional_arg_, "kvl_cdall", {}},
  };
  for (const auto& c : cases) {
    // The descriptor already has content before the call, so the check at the end of the loop also
    // shows that a failed creation wipes what was there.
    kvl_desc_type d = desc_test::repl_desc(4);
    int32_t info = -7;
    kvl_cdall(coll_ctxt(), d, info, c.args);
    EXPECT_EQ(info, c.code) << c.what;
    // Only as many integers are compared as the case lists. An empty list means the record's
    // integers are not looked at.
    const Rec r = last_record(c.ints.n);
    EXPECT_EQ(r.code, c.code) << c.what;
    EXPECT_EQ(r.name, c.name) << c.what;
    EXPECT_EQ(r.ints, c.ints.list()) << c.what;
    if (c.code == kvl_err_no_optional_arg_) {
      EXPECT_EQ(r.text, "") << c.what;
    }
    expect_new_record(d);
  }
  // Called directly without a partition function.
  kvl_desc_type d;
  int32_t info = -7;
  // An empty function object counts as a missing argument. The record names kvl_cdall, although
  // kvl_cdals was called directly.
  kvl_cdals(4, 4, {}, coll_ctxt(), d, info);
  EXPECT_EQ(info, kvl_err_no_optional_arg_);
  EXPECT_EQ(last_record(0).name, "kvl_cdall");
  expect_new_record(d);
}

// One process passes other sizes: it fails with 550, the others with 4010 "on another process".
TEST_F(Cdcrea, SizesThatDifferAmongProcesses) {
  const int32_t np = coll_np(), me = coll_rank();
  if (np < 2) GTEST_SKIP();
  // The last rank is the one that deviates. Rank 0 passes the common sizes, so even with two
  // processes it is the other one that gets the specific error.
  const bool odd = me == np - 1;
  const struct {
    std::string what;
    int64_t m, n;
    // Position of the deviating argument, 1 for m and 2 for n, as the record of the deviating
    // process must report it.
    int32_t pos;
  } cases[] = {{"m", odd ? 5 : 4, 4, 1}, {"n", 4, odd ? 5 : 4, 2}};
  for (const auto& c : cases) {
    kvl_desc_type d;
    int32_t info = -7;
    kvl_cdals(c.m, c.n, round_robin(), coll_ctxt(), d, info);
    const Rec r = last_record(1);
    if (odd) {
      EXPECT_EQ(info, kvl_err_parm_differs_among_procs_) << c.what;
      EXPECT_EQ(r.ints, L{c.pos}) << c.what;
    } else {
      EXPECT_EQ(info, kvl_err_from_subroutine_) << c.what;
      EXPECT_EQ(r.text, "on another process") << c.what;
    }
    expect_new_record(d);
  }
  // The threshold of process 0 is adopted everywhere, so all choose alike.
  kvl_l_cd_set_large_threshold(me == 0 ? 6 : 1000);
  std::vector<int32_t> vg(7, 0);
  kvl_desc_type d;
  int32_t info = -7;
  kvl_cdall(coll_ctxt(), d, info, {.vg = vg});
  EXPECT_EQ(info, 0);
  EXPECT_EQ(kvl_cd_get_large_threshold(), 6);
  EXPECT_EQ(std::string(d.get_fmt()), np > 2 ? "HASH" : "GLIST");
}

TEST_F(Cdcrea, OtherInputsOfCdall) {
  const int32_t np = coll_np(), me = coll_rank();
  // nl with usehash: consecutive blocks in rank order.
  const V counts{5, 3, 4, 6};
  int64_t first = 1;
  // Adds up the blocks of the lower ranks: rank 2 starts at 1 + 5 + 3 = 9 and owns 9 to 12.
  for (int32_t p = 0; p < me; ++p) first += counts[p];
  {
    kvl_desc_type d;
    int32_t info = -7;
    kvl_cdall(coll_ctxt(), d, info, {.nl = counts[me], .usehash = true});
    ASSERT_EQ(info, 0);
    L want(static_cast<std::size_t>(counts[me]));
    std::iota(want.begin(), want.end(), first);
    EXPECT_EQ(globals(d), want);
    EXPECT_EQ(std::string(d.get_fmt()), np == 1 ? "REPL" : "LIST");
    EXPECT_EQ(values(d.ovrlap_index), V{-1});
    EXPECT_EQ(values(d.halo_index), V(static_cast<std::size_t>(counts[me] / 2), -1));
    kvl_cdasb(d, info);
    EXPECT_EQ(info, 0);
  }
  // vl cut to nl, or whole when nl is larger; each process holds 10 entries, the first
  // 4 of them its own block.
  L vl(10);
  std::iota(vl.begin(), vl.end(), int64_t{4} * me + 1);
  // These tails follow after all the first blocks, so both cuts leave a space without gaps. On two
  // processes rank 0 holds 1 to 4 and 9 to 14, rank 1 holds 5 to 8 and 15 to 20. Cutting to 4
  // gives 8 rows, taking everything gives 20.
  for (std::size_t i = 4; i < vl.size(); ++i) vl[i] = int64_t{4} * np + int64_t{6} * me + static_cast<int64_t>(i) - 3;
  const struct {
    int32_t nl;
    std::size_t used;
  } cuts[] = {{4, 4}, {20, 10}};
  for (const auto& c : cuts) {
    kvl_desc_type d;
    int32_t info = -7;
    kvl_cdall(coll_ctxt(), d, info, {.vl = vl, .nl = c.nl});
    ASSERT_EQ(info, 0) << c.nl;
    if (np > 1) {
      EXPECT_EQ(globals(d), L(vl.begin(), vl.begin() + static_cast<std::ptrdiff_t>(c.used))) << c.nl;
    }
    EXPECT_EQ(d.get_global_rows(), c.used == 4 ? 4 * np : 10 * np) << c.nl;
  }
  // vg cut to mg; parts wins over vg.
  std::vector<int32_t> vg(12, 0);
  for (std::size_t i = 0; i < vg.size(); ++i) vg[i] = static_cast<int32_t>(i % static_cast<std::size_t>(np));
  vg[9] = np + 5;  // beyond mg: never read
  kvl_desc_type d;
  int32_t info = -7;
  kvl_cdall(coll_ctxt(), d, info, {.mg = 8, .vg = vg});
  ASSERT_EQ(info, 0);
  EXPECT_EQ(d.get_global_rows(), 8);
  // The format tells which input was used: on two or more processes an owner vector this small
  // would give GLIST, so HASH can only come from parts.
  kvl_cdall(coll_ctxt(), d, info, {.mg = 6, .parts = round_robin(), .vg = vg});
  ASSERT_EQ(info, 0);
  EXPECT_EQ(std::string(d.get_fmt()), np == 1 ? "REPL" : "HASH");
  EXPECT_EQ(d.get_global_rows(), 6);
}

// Owned lists checked against each other on two processes.
TEST_F(Cdcrea, CheckedListsOnTwo) {
  if (coll_np() != 2) GTEST_SKIP();
  const int32_t me = coll_rank();
  const auto run = [&](const L& v, kvl_cd_inloc_args a, int32_t& info) {
    kvl_desc_type d;
    info = -7;
    (void)stderr_of([&] { kvl_cd_inloc(v, coll_ctxt(), d, info, a); });
    return d;
  };
  const std::vector<int32_t> idx{4, 1, 3, 2}, short_idx{1};
  // In the orphan cases nobody holds index 3. Without globalcheck this still fails with 552,
  // because the space is small; UncheckedOrphanFailsTheAssembly lowers the threshold to get past
  // it. In "last out of range" both 0 and -5 are bad, and the record names position 4 with -5, the
  // last one.
  const struct {
    std::string what;
    L v0, v1;
    kvl_cd_inloc_args args;
    int32_t code0, code1;  // 4010 is "on another process"
    L ints0, ints1;
    std::string text;
  } errors[] = {
      {"orphan", {1, 2}, {4}, {.globalcheck = true}, 552, 552, {1, 4}, {1, 4}, ""},
      {"orphan unchecked small", {1, 2}, {4}, {}, 552, 552, {1, 4}, {1, 4}, ""},
      {"empty", {}, {}, {.globalcheck = true}, 10, 10, {1, LLONG_MIN}, {1, LLONG_MIN}, ""},
      {"descending shared", {1, 3, 2}, {3, 2, 4}, {.globalcheck = true}, 4001, 4001, {}, {}, "search ov_idx"},
      {"last out of range", {1, 0, 2, -5}, {3, 4}, {.globalcheck = true}, 551, 4010, {4, -5, 4, 4}, {}, ""},
      {"short idx", {1, 2}, {3}, {.globalcheck = true, .idx = short_idx}, 35, 4010, {6, 1}, {}, ""},
      {"repeat unchecked", {1, 1, 2}, {3}, {}, 4010, 4010, {}, {}, "init_vl"},
  };
  for (const auto& c : errors) {
    int32_t info = -7;
    const kvl_desc_type d = run(me == 0 ? c.v0 : c.v1, c.args, info);
    const int32_t code = me == 0 ? c.code0 : c.code1;
    const L& ints = me == 0 ? c.ints0 : c.ints1;
    EXPECT_EQ(info, code) << c.what;
    auto recs = pop_error_records();
    ASSERT_FALSE(recs.empty()) << c.what;
    // The first record pushed carries the cause.
    const auto& r = recs.back();
    EXPECT_EQ(r.code, code) << c.what;
    EXPECT_EQ(r.name, "kvl_cd_inloc") << c.what;
    EXPECT_EQ(L(r.ints.begin(), r.ints.begin() + static_cast<std::ptrdiff_t>(ints.size())), ints) << c.what;
    // Code 4010 has two sources. With no text in the table the cause lies on the other process;
    // the repeated index fails inside a called routine, which is then named in the text.
    if (code == 4010 && c.text.empty()) {
      EXPECT_EQ(r.text, "on another process") << c.what;
    }
    if (!c.text.empty()) {
      EXPECT_EQ(r.text, c.text) << c.what;
    }
    expect_new_record(d);
  }

  // A shared index: with the checks both hold it and both name 0 and 1, up to the assembled
  // overlap list; without, no record.
  const struct {
    bool check;
    // The same index is local 3 on process 0 and local 1 on process 1, so the rows differ in their
    // first entry only.
    V elem0, elem1;
  } shared[] = {{true, {3, 2, 0}, {1, 2, 0}}, {false, {}, {}}};
  for (const auto& c : shared) {
    int32_t info = -7;
    // Through kvl_cdall, which also sets up the halo lists the assembly needs.
    const L v = me == 0 ? L{1, 2, 3} : L{3, 4};
    kvl_desc_type d;
    (void)stderr_of([&] { kvl_cdall(coll_ctxt(), d, info, {.vl = v, .globalcheck = c.check}); });
    ASSERT_EQ(info, 0);
    EXPECT_EQ(std::string(d.get_fmt()), "LIST");
    EXPECT_EQ(globals(d), me == 0 ? L({1, 2, 3}) : L({3, 4}));
    EXPECT_EQ(values(d.ovrlap_elem), me == 0 ? c.elem0 : c.elem1) << c.check;
    // Before assembly the list holds partner, count and position once; kvl_cdasb adds the second
    // count and position, as the next expectation shows. Without the checks nobody notices the
    // sharing, and both lists are just -1.
    const V want = !c.check ? V{-1} : me == 0 ? V{1, 1, 3, -1} : V{0, 1, 1, -1};
    EXPECT_EQ(head(d.ovrlap_index), want) << c.check;
    kvl_cdasb(d, info);
    ASSERT_EQ(info, 0);
    const V ovr = !c.check ? V{-1} : me == 0 ? V{1, 1, 3, 1, 3, -1} : V{0, 1, 1, 1, 1, -1};
    EXPECT_EQ(list(d, kvl_comm_ovr_), ovr) << c.check;
  }

  // Repetitions are dropped: first appearance, or the order of idx.
  const struct {
    std::optional<std::span<const int32_t>> idx;
    L want;
  } repeats[] = {{{}, {3, 1, 2}}, {idx, {1, 2, 3}}};
  // For the list 3, 1, 3, 2 the idx 4, 1, 3, 2 leaves 3 with 4, 1 with 1 and 2 with 2 once the
  // second 3 is dropped. Sorting by idx gives 1, 2, 3. Process 1 passes the same four idx for its
  // single index, so idx may be longer than the list.
  for (const auto& c : repeats) {
    int32_t info = -7;
    kvl_desc_type d = run(me == 0 ? L{3, 1, 3, 2} : L{4}, {.globalcheck = true, .idx = c.idx}, info);
    ASSERT_EQ(info, 0);
    EXPECT_EQ(globals(d), me == 0 ? c.want : L{4});
  }

  // usehash gives HASH below the threshold.
  int32_t info = -7;
  const kvl_desc_type h = run(me == 0 ? L{2, 1} : L{3}, {.usehash = true}, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(std::string(h.get_fmt()), "HASH");
  EXPECT_EQ(globals(h), me == 0 ? L({2, 1}) : L{3});
}

// Of an index listed more than once, the first copy in the list is kept (with its idx, which
// then orders the kept list). Process 0 lists the case's indices; the others share the rest
// of 1..6 round robin. List and hash maps, at every process count (one: replicated).
TEST_F(Cdcrea, RepeatedIndicesKeepTheirFirstCopy) {
  const int32_t me = coll_rank(), np = coll_np();
  struct Case {
    const char* what;
    L v0;
    std::optional<V> idx;
    L want;
  };
  // In the longest case 3, 2, 3, 3, 1 comes with idx 4, 5, 1, 9, 2. The first copies keep 3 with
  // 4, 2 with 5 and 1 with 2, which sorts to 1, 3, 2. The 1 that belongs to the second 3 must have
  // no effect.
  const std::vector<Case> cases = {
      {"no idx: first appearances", {3, 1, 3, 2}, {}, {3, 1, 2}},
      {"no idx: last and middle copies dropped", {1, 2, 3, 2, 1}, {}, {1, 2, 3}},
      {"idx of the first copy, not the least", {2, 1, 2}, V{5, 3, 1}, {1, 2}},
      {"the last copy has the least idx", {1, 2, 1}, V{3, 2, 1}, {2, 1}},
      {"a middle copy has the least idx", {3, 2, 3, 3, 1}, V{4, 5, 1, 9, 2}, {1, 3, 2}},
      {"equal idx keep the order of the values", {3, 1, 3}, V{2, 2, 1}, {1, 3}},
  };
  for (const bool usehash : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (usehash ? ", hash map" : ""));
      const bool mine = me == 0;
      L v = mine ? c.v0 : L{};
      for (int64_t g = 1, k = 0; g <= 6; ++g) {
        if (std::find(c.v0.begin(), c.v0.end(), g) != c.v0.end()) continue;
        // k advances only for indices process 0 does not list. With three processes and 4, 5, 6
        // left over, they go to ranks 1, 2, 1. A single process takes them all, and the test for
        // np == 1 also avoids a division by zero.
        const int32_t owner = np == 1 ? 0 : 1 + static_cast<int32_t>(k++ % (np - 1));
        if (owner == me) v.push_back(g);
      }
      kvl_cd_inloc_args a{.globalcheck = true, .usehash = usehash};
      // idx on every process (it must cover the list): the case's first, then positions.
      V idx = c.idx && mine ? *c.idx : V{};
      // The cases use idx up to 9, so padding from 10 upwards sorts behind them and keeps the
      // added indices in list order.
      for (std::size_t k = idx.size(); k < v.size(); ++k) idx.push_back(static_cast<int32_t>(k + 10));
      // The span points into idx, so it is taken only after the padding, which may move the
      // vector's storage.
      if (c.idx) a.idx = std::span<const int32_t>(idx);
      kvl_desc_type d;
      int32_t info = -7;
      // The list map through kvl_cdall (whose lidx is the idx), the hash map directly.
      (void)stderr_of([&] {
        if (usehash)
          kvl_cd_inloc(v, coll_ctxt(), d, info, a);
        else
          kvl_cdall(coll_ctxt(), d, info, {.vl = v, .globalcheck = true, .lidx = a.idx});
      });
      ASSERT_EQ(info, 0);
      if (np == 1) {
        EXPECT_EQ(std::string(d.get_fmt()), "REPL");
        EXPECT_EQ(globals(d), (L{1, 2, 3, 4, 5, 6}));
      } else {
        EXPECT_EQ(std::string(d.get_fmt()), usehash ? "HASH" : "LIST");
        // Only process 0 holds repeated indices, so the order is checked there alone.
        if (mine) {
          EXPECT_EQ(globals(d), c.want);
        }
      }
    }
  }
}

// Tracing on one process only adds no collective: the others create without it.
TEST_F(Cdcrea, TracingOnOneProcess) {
  const int32_t me = coll_rank();
  if (me == 0) kvl_set_debug_level(1);
  // Each process holds one index, rank + 1, and together they fill 1 to np without gaps, as
  // globalcheck requires.
  const L vl{int64_t{me} + 1};
  kvl_desc_type a, b;
  int32_t ia = -7, ib = -7;
  const std::string err = stderr_of([&] {
    kvl_cdall(coll_ctxt(), a, ia, {.mg = 5, .parts = round_robin()});
    kvl_cd_inloc(vl, coll_ctxt(), b, ib, {.globalcheck = true});
  });
  // The fixture does not reset the debug level, so it is put back here, before anything is
  // checked.
  kvl_set_debug_level(0);
  EXPECT_EQ(ia, 0);
  EXPECT_EQ(ib, 0);
  if (me == 0) {
    EXPECT_NE(err.find("kvl_cdall :  End main loop:"), std::string::npos) << err;
    EXPECT_NE(err.find("kvl_cdall : end"), std::string::npos) << err;
    EXPECT_NE(err.find("kvl_cd_inloc : start"), std::string::npos) << err;
  }
}

// A large space without checks: an orphan only warns; referenced as a halo elsewhere, the
// assembly finds no owner for it and fails everywhere.
TEST_F(Cdcrea, UncheckedOrphanFailsTheAssembly) {
  if (coll_np() != 2) GTEST_SKIP();
  const int32_t me = coll_rank();
  // The largest index, 4, now lies above the threshold, so the space counts as large and the
  // missing index 3 is only warned about.
  kvl_l_cd_set_large_threshold(2);
  kvl_desc_type d;
  int32_t info = -7;
  const std::string warn = stderr_of([&] { kvl_cd_inloc(me == 0 ? L{1, 2} : L{4}, coll_ctxt(), d, info); });
  ASSERT_EQ(info, 0);
  EXPECT_EQ(std::string(d.get_fmt()), "HASH");
  if (me == 0) {
    // The cut drops the hash map's own warning that follows and keeps the newline before it. If
    // that second warning were absent, find would return npos, the added 1 would wrap to 0 and the
    // empty result would fail the comparison.
    EXPECT_EQ(warn.substr(0, warn.find("\n hash_map_init_vl") + 1),
              " kvl_cd_inloc  Warning: globalcheck=.false., but there is a mismatch\n"
              " kvl_cd_inloc         : in the global sizes! 4 3\n");
  } else {
    EXPECT_EQ(warn, "");
  }
  if (me == 1) {
    int64_t g = 3;
    // Process 1 refers to index 3, which nobody owns. This is what gives the assembly an owner to
    // look for.
    d.g2ls1_ins(g, info);
    EXPECT_EQ(info, 0);
  }
  // Both processes have to make this call although only one holds the orphan, and both must see it
  // fail.
  const std::string err = stderr_of([&] { kvl_cdasb(d, info); });
  EXPECT_NE(info, 0);
  if (me == 1) {
    EXPECT_NE(err.find("missing proc from asb"), std::string::npos);
  }
  pop_error_records();
}

TEST_F(Cdcrea, AllocationFailuresLeaveANewRecord) {
  if (coll_np() != 1) GTEST_SKIP();
  const std::vector<int32_t> vg(6, 0);
  const L vl{1, 2, 3, 4, 5, 6};
  // The inputs refer to vg and vl without copying them, so both vectors must outlive the loops.
  const kvl_cdall_args inputs[] = {{.mg = 6, .parts = round_robin()},
                                   {.mg = 6, .repl = true},
                                   {.vg = vg},
                                   {.vl = vl, .globalcheck = true},
                                   {.nl = 6, .usehash = true}};
  for (std::size_t c = 0; c < std::size(inputs); ++c) {
    // Each round arms the fault with a k one higher, so the failure moves on through the creation
    // until a call succeeds. That way every step that allocates gets its turn to fail.
    for (int64_t k = 0;; ++k) {
      // Stops the otherwise endless loop if an input keeps failing.
      ASSERT_LT(k, 100) << "never got through " << c;
      kvl_desc_type d;
      int32_t info = -7;
      // The fault is armed only after the descriptor exists and disarmed right after the call, so
      // the test's own checks are not hit by it.
      kvl::alloc_fault::arm(k);
      (void)stderr_of([&] { kvl_cdall(coll_ctxt(), d, info, inputs[c]); });
      kvl::alloc_fault::disarm();
      pop_error_records();
      // Without this the error state of one failed round would carry over into the next, which has
      // to start clean.
      kvl_test::reset_error_state();
      if (info == 0) {
        EXPECT_TRUE(d.is_bld());
        break;
      }
      expect_new_record(d);
    }
  }
}

}  // namespace

/*
 * Tests the list map, built from the indices each process owns, and the glist map, built from one
 * owner per global index, on the processes of the shared context. Initialisation is collective, so
 * every process must reach it, even with an empty list; the checks after it are mostly local, and
 * a rank may return early. Two tables mirror each other: loc_to_glob by local number and
 * glob_to_loc by global index. An insertion enters a foreign index in both and may raise the
 * column count; asb closes the map to insertions and reinit opens it again. Tests with literal
 * tables need two processes, the others derive their values from the process count.
 */
#include "korvel/base/modules/desc/kvl_list_map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/desc/kvl_glist_map.hpp"
#include "tests/base/modules/desc/map_cases.hpp"
#include "tests/base/modules/penv/coll/coll_env.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using kvl_test::pop_error_records;
using kvl_test::stderr_of;
using maps_test::ConvCase;
using maps_test::Op;

struct ListMap : kvl_test::ErrorStateTest {};

// Takes the first n entries, or all of them when n is negative. The limit is needed because
// loc_to_glob can have more room than there are local columns, and the entries past the column
// count are not to be compared.
template <class T>
std::vector<T> values(const kvl::Array1<T>& a, int64_t n = -1) {
  return {a.begin(), n < 0 ? a.end() : a.begin() + n};
}

// Collective: rank 0 owns `r0`, rank 1 `r1`, the others nothing.
std::unique_ptr<kvl_list_map> two_lists(const std::vector<int64_t>& r0, const std::vector<int64_t>& r1) {
  auto m = std::make_unique<kvl_list_map>();
  const std::vector<int64_t> none;
  // A starting value that is not 0 shows that the call sets info on success.
  int32_t info = -7;
  m->init_vl(coll_ctxt(), coll_rank() == 0 ? r0 : coll_rank() == 1 ? r1 : none, info);
  EXPECT_EQ(info, 0);
  return m;
}

// Takes one map through its states: build, insertion, assembled, and build again after reinit.
TEST_F(ListMap, TwoListsGiveBothTables) {
  if (coll_np() != 2) GTEST_SKIP() << "two processes";
  auto m = two_lists({4, 1}, {2, 3});
  EXPECT_EQ(m->get_gr(), 4);
  EXPECT_EQ(m->get_gc(), 4);
  EXPECT_EQ(m->get_state(), kvl_map_state_build_);
  EXPECT_EQ(m->get_fmt(), "LIST");
  EXPECT_TRUE(m->row_extendable());
  EXPECT_EQ(m->get_lr(), 2);
  EXPECT_EQ(m->get_lc(), 2);
  // Before asb the list has room for all 4 global indices, though only 2 are in use.
  EXPECT_EQ(m->loc_to_glob.size(), 4);
  if (coll_rank() == 1) {
    EXPECT_EQ(values(m->glob_to_loc), (std::vector<int32_t>{-1, 1, 2, -1}));
    return;
  }
  EXPECT_EQ(values(m->loc_to_glob, 2), (std::vector<int64_t>{4, 1}));
  // The order of the list given decides the local numbers. Rank 0 gave {4, 1}, so global 4 is
  // local 1 and global 1 is local 2; the foreign 2 and 3 are -1.
  EXPECT_EQ(values(m->glob_to_loc), (std::vector<int32_t>{2, -1, -1, 1}));
  // 32 + 4 bytes for each entry of both tables.
  EXPECT_EQ(m->sizeof_(), 32 + 4 * 4 + 4 * 4);
  int32_t info = 0;
  // Index 2 is foreign and 0 is out of range. Both become -1 and info stays 0, so a caller has to
  // look at the values.
  std::vector<int64_t> a = {4, 2, 0};
  m->lg2lv1(a, info);
  EXPECT_EQ(a, (std::vector<int64_t>{1, -1, -1}));
  EXPECT_EQ(info, 0);

  // New indices are numbered after the last column: 2 becomes 3 and 3 becomes 4. The second 2 is
  // found in the table and gets 3 again, so the count rises by two, not three.
  std::vector<int64_t> b = {2, 3, 2};
  m->lg2lv1_ins(b, info);
  EXPECT_EQ(b, (std::vector<int64_t>{3, 4, 3}));
  EXPECT_EQ(info, 0);
  EXPECT_EQ(m->get_lc(), 4);
  EXPECT_EQ(values(m->loc_to_glob), (std::vector<int64_t>{4, 1, 2, 3}));
  EXPECT_EQ(values(m->glob_to_loc), (std::vector<int32_t>{2, 3, 4, 1}));
  std::vector<int64_t> c = {3};
  // With the owned flag, a local number above the row count is treated as unknown: global 3 is
  // local 4, and only 2 rows are owned.
  m->lg2lv1(c, info, {}, true);
  EXPECT_EQ(c, (std::vector<int64_t>{-1}));
  // Local 5 is past the 4 columns and gives -1 in either call; local 4 is a halo column, so only
  // the owned form refuses it.
  std::vector<int64_t> d = {1, 4, 5}, e = {1, 4, 5};
  m->ll2gv1(d, info);
  EXPECT_EQ(d, (std::vector<int64_t>{4, 3, -1}));
  EXPECT_EQ(info, 0);
  m->ll2gv1(e, info, {}, true);
  EXPECT_EQ(e, (std::vector<int64_t>{4, -1, -1}));

  m->asb(info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(m->get_state(), kvl_map_state_assembled_);
  std::vector<int64_t> f = {3}, g = {1};
  m->lg2lv1(f, info);
  EXPECT_EQ(f, (std::vector<int64_t>{4}));
  // An assembled map refuses the whole insertion, even for index 1, which it already owns, and
  // overwrites the input with -1. That is why g is set again before the next try.
  m->lg2lv1_ins(g, info);
  EXPECT_EQ(g, (std::vector<int64_t>{-1}));
  EXPECT_EQ(info, -1);
  m->reinit(info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(m->get_state(), kvl_map_state_build_);
  g = {1};
  m->lg2lv1_ins(g, info);
  EXPECT_EQ(g, (std::vector<int64_t>{2}));
  EXPECT_EQ(info, 0);
}

// Rank 0 of a six-index space after the insertion of 2 and 3: local_rows 2, local_cols 4,
// loc_to_glob [4, 1, 2, 3], glob_to_loc [2, 3, 4, 1, -1, -1].
TEST_F(ListMap, ConversionTable) {
  if (coll_np() != 2) GTEST_SKIP() << "two processes";
  // Rank 1 holds 5 and 6 as well, so rank 0 has two valid global indices that it does not know yet
  // and can insert.
  auto m = two_lists({4, 1}, {2, 3, 5, 6});
  // The other rank is needed only for the collective initialisation; the conversions and asb below
  // run on rank 0 alone.
  if (coll_rank() != 0) return;
  std::vector<int64_t> h = {2, 3};
  int32_t info = 0;
  m->lg2lv1_ins(h, info);
  ASSERT_EQ(h, (std::vector<int64_t>{3, 4}));
  using L = std::vector<int32_t>;
  // After the expected output come info, the mask, the owned flag, the lidx list, the output
  // length (-1 for none given) and the column count expected afterwards. Each row meets the map as
  // it was before the table: several rows insert 5 as a new index, which works only if earlier
  // insertions are not kept.
  const std::vector<ConvCase> build = {
      {"lg2lv1", Op::lg2lv1, {1, 2, 3, 4, 5, 6, 0, 7}, {2, 3, 4, 1, -1, -1, -1, -1}},
      {"lg2lv1 owned", Op::lg2lv1, {4, 2, 1}, {1, -1, 2}, 0, {}, true},
      {"lg2lv1 mask", Op::lg2lv1, {2, 5, 4}, {3, 5, 1}, 0, "TFT"},
      {"lg2lv1 short mask", Op::lg2lv1, {2, 5}, {2, 5}, -1, "T"},
      {"lg2lv2 short out, no -3", Op::lg2lv2, {4, 3, 1}, {1, 4}, 0, {}, false, {}, 2},
      {"lg2lv2 mask covers the input", Op::lg2lv2, {4, 3, 1}, {99, 99}, -1, "TT", false, {}, 2},
      {"lg2lv2 mask", Op::lg2lv2, {4, 3, 1}, {99, 4}, 0, "FTT", false, {}, 2},
      {"lg2ls2", Op::lg2ls2, {4}, {1}},
      {"lg2ls2 false mask", Op::lg2ls2, {4}, {99}, 0, "F"},
      {"lg2lv1_ins", Op::lg2lv1_ins, {5, 1, 5}, {5, 2, 5}, 0, {}, false, {}, -1, 5},
      {"lg2lv1_ins out of range", Op::lg2lv1_ins, {0, 7, 5}, {-1, -1, 5}, 0, {}, false, {}, -1, 5},
      {"lg2lv1_ins lidx", Op::lg2lv1_ins, {5}, {8}, 0, {}, false, L{8}, -1, 8},
      {"lg2lv1_ins lidx of a known index", Op::lg2lv1_ins, {2}, {3}, 0, {}, false, L{9}, -1, 4},
      {"lg2lv1_ins lidx owned", Op::lg2lv1_ins, {5}, {2}, -4, {}, false, L{2}, -1, 4},
      {"lg2lv1_ins lidx taken", Op::lg2lv1_ins, {5}, {3}, -4, {}, false, L{3}, -1, 4},
      {"lg2lv1_ins -4 ends the scan", Op::lg2lv1_ins, {5, 6}, {1, 6}, -4, {}, false, L{1, 9}, -1, 4},
      {"lg2lv1_ins mask", Op::lg2lv1_ins, {5, 6}, {5, 5}, 0, "FT", false, {}, -1, 5},
      {"lg2lv1_ins short mask", Op::lg2lv1_ins, {5, 6}, {5, 6}, -1, "T", false, {}, -1, 4},
      {"lg2lv1_ins short lidx", Op::lg2lv1_ins, {5, 6}, {5, 6}, -1, {}, false, L{7}, -1, 4},
      {"lg2lv2_ins short out, no -3", Op::lg2lv2_ins, {5, 6, 1}, {5, 6}, 0, {}, false, {}, 2, 6},
      {"lg2lv2_ins mask covers the input", Op::lg2lv2_ins, {5, 6}, {99}, -1, "T", false, {}, 1, 4},
      {"lg2lv2_ins lidx", Op::lg2lv2_ins, {5}, {7}, 0, {}, false, L{7}, -1, 7},
      {"lg2ls1_ins", Op::lg2ls1_ins, {6}, {5}, 0, {}, false, {}, -1, 5},
      {"lg2ls2_ins false mask", Op::lg2ls2_ins, {6}, {99}, 0, "F", false, {}, -1, 4},
      {"ll2gv1", Op::ll2gv1, {1, 2, 3, 4, 5, 0}, {4, 1, 2, 3, -1, -1}},
      {"ll2gv1 owned", Op::ll2gv1, {1, 3}, {4, -1}, 0, {}, true},
      {"ll2gv1 mask", Op::ll2gv1, {3, 3}, {3, 2}, 0, "FT"},
      {"ll2gv2", Op::ll2gv2, {1, 4}, {4, 3}},
      {"ll2gv2 short out", Op::ll2gv2, {1, 4, 2}, {4, 3}, -3, {}, false, {}, 2},
      {"ll2gv2 false flag keeps the copy", Op::ll2gv2, {1, 4}, {4, 4}, 0, "TF"},
      {"ll2gv2 short mask", Op::ll2gv2, {1, 4}, {1, 4}, -1, "T"},
      {"ll2gs1", Op::ll2gs1, {3}, {2}},
      {"ll2gs2 false mask copies", Op::ll2gs2, {3}, {3}, 0, "F"},
  };
  // A requested lidx of 8 for a new index raises the count to 8, while a known index keeps its
  // number and ignores the request. A number that is owned or taken gives -4 and ends the scan,
  // though it is still written to the output. A mask must cover the whole input, not just a
  // shorter output. A short output is accepted by lg2l, but ll2g fills it and returns -3.
  maps_test::check_cases(*m, build);
  // Update is as open to insertions as build, so the same table must hold unchanged.
  m->set_state(kvl_map_state_update_);
  maps_test::check_cases(*m, build);

  m->set_state(kvl_map_state_build_);
  m->asb(info);
  ASSERT_EQ(info, 0);
  // Assembly makes the list exactly as long as the column count.
  EXPECT_EQ(m->loc_to_glob.size(), 4);
  // A refused insertion fills the whole output with -1, even the second place, for which there is
  // no input.
  const std::vector<ConvCase> assembled = {
      {"lg2lv1", Op::lg2lv1, {3, 5}, {4, -1}},
      {"lg2lv1_ins refused", Op::lg2lv1_ins, {5, 1}, {-1, -1}, -1},
      {"lg2lv2_ins refused sets all", Op::lg2lv2_ins, {5}, {-1, -1}, -1, {}, false, {}, 2},
      {"ll2gv1", Op::ll2gv1, {4}, {3}},
  };
  maps_test::check_cases(*m, assembled);
  // Only the state changes and the tables stay. So ll2g, which does not look at the state, still
  // converts 1 and 3 to 4 and 2, while lg2l refuses and writes -1 just for the places that have an
  // input, leaving the third at 99.
  m->set_state(kvl_map_state_null_);
  const std::vector<ConvCase> null = {
      {"lg2lv1", Op::lg2lv1, {1, 4}, {-1, -1}, -1},
      {"lg2lv2", Op::lg2lv2, {1, 4}, {-1, -1, 99}, -1, {}, false, {}, 3},
      {"lg2lv1_ins", Op::lg2lv1_ins, {5}, {-1}, -1},
      {"ll2gv1 checks no state", Op::ll2gv1, {1, 3}, {4, 2}},
  };
  maps_test::check_cases(*m, null);
}

// Numbers skipped by an lidx hold no index: they convert to -1 and stay free for another lidx.
TEST_F(ListMap, SkippedNumbersAndGrowthAfterAssembly) {
  if (coll_np() != 2) GTEST_SKIP() << "two processes";
  auto m = two_lists({4, 1}, {2, 3, 5, 6});
  if (coll_rank() != 0) return;
  int32_t info = 0;
  std::vector<int64_t> a = {5};
  // With 2 columns in use, asking for number 5 leaves 3 and 4 without an index, yet the column
  // count jumps to 5.
  m->lg2lv1_ins(a, info, {}, std::vector<int32_t>{5});
  EXPECT_EQ(a, (std::vector<int64_t>{5}));
  EXPECT_EQ(m->get_lc(), 5);
  std::vector<int64_t> b = {3, 4, 5};
  m->ll2gv1(b, info);
  EXPECT_EQ(b, (std::vector<int64_t>{-1, -1, 5}));
  std::vector<int64_t> c = {6};
  // Number 3 lies in the gap, so it is filled without raising the count.
  m->lg2lv1_ins(c, info, {}, std::vector<int32_t>{3});
  EXPECT_EQ(c, (std::vector<int64_t>{3}));
  EXPECT_EQ(info, 0);
  EXPECT_EQ(m->get_lc(), 5);

  // Cut to 5 entries, the list grows by 500 at the next insertion; a growth that fails is -4.
  m->asb(info);
  EXPECT_EQ(m->loc_to_glob.size(), 5);
  m->reinit(info);
  std::vector<int64_t> d = {2};
  // With 0 the very next allocation fails, which is the growth of the full list.
  kvl::alloc_fault::arm(0);
  m->lg2lv1_ins(d, info);
  kvl::alloc_fault::disarm();
  EXPECT_EQ(info, -4);
  // The number the index would have had is written although the insertion failed and the count is
  // still 5. Only info tells the two cases apart.
  EXPECT_EQ(d, (std::vector<int64_t>{6}));
  EXPECT_EQ(m->get_lc(), 5);
  pop_error_records();
  // Set again because the failed call left 6 in it, which is itself a valid global index.
  d = {2};
  m->lg2lv1_ins(d, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(d, (std::vector<int64_t>{6}));
  EXPECT_EQ(m->loc_to_glob.size(), 505);
}

// Each process owns the indices p+1, p+1+np, ... in descending order.
TEST_F(ListMap, RoundRobinListsOnEveryProcessCount) {
  const int32_t np = coll_np(), me = coll_rank();
  // The two extra indices make the shares uneven from three processes on: ranks 0 and 1 own 8, the
  // others 7.
  const int64_t n = 7 * np + 2;
  std::vector<int64_t> vl;
  for (int64_t g = n; g >= 1; --g) {
    if ((g - 1) % np == me) vl.push_back(g);
  }
  kvl_list_map m;
  int32_t info = -7;
  m.init_vl(coll_ctxt(), vl, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(m.get_gr(), n);
  for (int64_t g = 1; g <= n; ++g) {
    // The tables must be inverse to each other for owned indices. With two processes n is 16 and
    // rank 0 lists 15, 13, ..., so global 15 is local 1.
    const int32_t l = m.glob_to_loc(g);
    if ((g - 1) % np == me) {
      ASSERT_GE(l, 1);
      EXPECT_EQ(m.loc_to_glob(l), g);
    } else {
      EXPECT_EQ(l, -1);
    }
  }
}

// Sizes that disagree are a warning; entries below 1 or repeated fail on every process.
TEST_F(ListMap, InitChecksTheLists) {
  const bool root = coll_rank() == 0;
  struct Row {
    std::vector<int64_t> vl;
    int32_t info;
    std::string err;
  };
  // The global size is the largest index. {1, 2, 5} gives size 5 from only 3 entries, which is
  // reported, and the table still gets 5 places.
  for (const Row& r : {Row{{1, 2, 5}, 0, " Size mismatch 5 3\n"}, Row{{1, 1, 3}, -1, ""}, Row{{0, 2}, -1, ""}}) {
    SCOPED_TRACE(r.err);
    kvl_list_map m;
    int32_t info = 0;
    const std::vector<int64_t> none;
    // Only the root passes a list, but every process expects the same info and the same line, so
    // the outcome is agreed between them.
    const std::string err = stderr_of([&] { m.init_vl(coll_ctxt(), root ? r.vl : none, info); });
    EXPECT_EQ(info, r.info);
    EXPECT_EQ(err, r.err);
    if (r.info != 0) {
      EXPECT_TRUE(m.is_null());
      EXPECT_FALSE(m.glob_to_loc.allocated());
      EXPECT_FALSE(m.loc_to_glob.allocated());
    } else {
      EXPECT_EQ(m.get_gr(), 5);
      EXPECT_EQ(m.glob_to_loc.size(), 5);
    }
  }
  // Tables that already exist: -2 there, -1 elsewhere, and the map is as it was.
  auto m = std::make_unique<kvl_list_map>();
  // One index per process, rank + 1, is a complete list for any process count.
  const std::vector<int64_t> mine = {coll_rank() + 1};
  int32_t info = 0;
  m->init_vl(coll_ctxt(), mine, info);
  ASSERT_EQ(info, 0);
  kvl_list_map fresh;
  // The root calls on a map already in use and the others on a fresh one, because all must join
  // the call. The code -2 marks the process with the trouble, and -1 the ones that only learn of
  // it.
  kvl_list_map& target = root ? *m : fresh;
  target.init_vl(coll_ctxt(), mine, info);
  EXPECT_EQ(info, root ? -2 : -1);
  EXPECT_EQ(m->get_lr(), 1);
  // A local table that cannot be had.
  kvl_list_map f;
  // Armed on the root alone, to get the same split of codes from a failed allocation.
  if (root) kvl::alloc_fault::arm(0);
  f.init_vl(coll_ctxt(), mine, info);
  kvl::alloc_fault::disarm();
  EXPECT_EQ(info, root ? -2 : -1);
  const kvl_ctxt_type no;
  kvl_list_map n;
  EXPECT_EQ(stderr_of([&] { n.init_vl(no, mine, info); }), " Invalid ctxt:\n");
  EXPECT_EQ(info, -1);
}

TEST_F(ListMap, CloneFreeAndFailures) {
  if (coll_np() != 2) GTEST_SKIP() << "two processes";
  auto m = two_lists({4, 1}, {2, 3});
  m->pnt_h = 7;
  int32_t info = 0;
  // The holder starts with a root object, so the type check shows that clone replaces the object
  // and does not fill the one it finds.
  std::unique_ptr<kvl_indx_map> c = std::make_unique<kvl_indx_map>();
  m->clone(c, info);
  ASSERT_EQ(info, 0);
  ASSERT_EQ(typeid(*c), typeid(kvl_list_map));
  auto& l = static_cast<kvl_list_map&>(*c);
  EXPECT_EQ(l.pnt_h, 7);
  EXPECT_EQ(values(l.glob_to_loc), values(m->glob_to_loc));
  EXPECT_EQ(l.sizeof_(), m->sizeof_());
  // The copy is deep.
  std::vector<int64_t> x = {coll_rank() == 0 ? 2 : 1};
  // Each rank inserts an index of the other one, new to its map. Only the clone's count may rise
  // from 2 to 3.
  l.lg2lv1_ins(x, info);
  EXPECT_EQ(l.get_lc(), 3);
  EXPECT_EQ(m->get_lc(), 2);
  maps_test::check_clone_failures(*m, "list_clone");
  m->free();
  EXPECT_TRUE(m->is_null());
  EXPECT_FALSE(m->loc_to_glob.allocated());
  EXPECT_FALSE(m->glob_to_loc.allocated());
  EXPECT_EQ(m->sizeof_(), 32);
  // A freed map can be initialised again.
  m->init_vl(coll_ctxt(), std::vector<int64_t>{coll_rank() + 1}, info);
  EXPECT_EQ(info, 0);
  // The size comes from the new lists, one index on each of two ranks; nothing of the former size
  // 4 is left.
  EXPECT_EQ(m->get_gr(), 2);
}

struct GlistMap : kvl_test::ErrorStateTest {};

TEST_F(GlistMap, OwnerListGivesTablesAndOwners) {
  if (coll_np() != 2) GTEST_SKIP() << "two processes";
  kvl_glist_map m;
  // Entry g, counted from 1, is the owner of global index g, and every process passes the full
  // list. Rank 1 therefore owns 1 and 3, and rank 0 owns 2 and 4.
  const std::vector<int32_t> vg = {1, 0, 1, 0};
  int32_t info = -7;
  m.glist_map_init(coll_ctxt(), vg, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(m.get_fmt(), "GLIST");
  EXPECT_EQ(m.get_state(), kvl_map_state_build_);
  EXPECT_EQ(m.get_gr(), 4);
  EXPECT_EQ(m.get_lr(), 2);
  EXPECT_EQ(m.get_lc(), 2);
  EXPECT_EQ(values(m.vgp), (std::vector<int32_t>{1, 0, 1, 0}));
  // Three tables count here, each with 4 entries of 4 bytes: the two of the list map and vgp.
  EXPECT_EQ(m.sizeof_(), 32 + 3 * 4 * 4);
  if (coll_rank() == 1) {
    EXPECT_EQ(values(m.loc_to_glob, 2), (std::vector<int64_t>{1, 3}));
    EXPECT_EQ(values(m.glob_to_loc), (std::vector<int32_t>{1, -3, 2, -3}));
    return;
  }
  EXPECT_EQ(values(m.loc_to_glob, 2), (std::vector<int64_t>{2, 4}));
  // A foreign entry holds its owner in coded form: for owner 1 of two processes it is -(2 + 1) - 1
  // = -4.
  EXPECT_EQ(values(m.glob_to_loc), (std::vector<int32_t>{-4, 1, -4, 2}));
  std::vector<int64_t> a = {1}, b = {1};
  m.lg2lv1(a, info);
  // The coded value is handed out as it is, so an unknown index is recognised by being negative,
  // not by being -1 as in the list map.
  EXPECT_EQ(a, (std::vector<int64_t>{-4}));
  m.lg2lv1(b, info, {}, true);
  EXPECT_EQ(b, (std::vector<int64_t>{-4}));

  const std::vector<int64_t> q = {3, 0, 9};
  kvl::Array1<int32_t> iprc, adj;
  m.fnd_owner(q, iprc, info, &adj);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(values(iprc), (std::vector<int32_t>{1, -1, -1}));
  // The list of owners is sorted and without repeats, and includes the -1 that stands for indices
  // out of range.
  EXPECT_EQ(values(adj), (std::vector<int32_t>{-1, 1}));
  // fnd_owner allocates its result itself. iprc still holds the first answer, so the second call
  // fails with 5014; an unallocated array, as used further down, works.
  const std::string err = stderr_of([&] { m.fnd_owner(q, iprc, info); });
  EXPECT_EQ(info, 5014);
  EXPECT_EQ(err, " Memory allocation failure in repl_map_fnd-owner\n");

  // A foreign index enters the halo; its owner stays known.
  std::vector<int64_t> c = {3, 1};
  m.lg2lv1_ins(c, info);
  EXPECT_EQ(c, (std::vector<int64_t>{3, 4}));
  EXPECT_EQ(values(m.glob_to_loc), (std::vector<int32_t>{4, 1, 3, 2}));
  kvl::Array1<int32_t> o;
  // The insertion replaced the coded owner in glob_to_loc by local number 3, so the owner has to
  // come from vgp.
  m.fnd_owner(std::vector<int64_t>{3}, o, info);
  EXPECT_EQ(values(o), (std::vector<int32_t>{1}));

  std::unique_ptr<kvl_indx_map> k;
  m.clone(k, info);
  ASSERT_EQ(info, 0);
  ASSERT_EQ(typeid(*k), typeid(kvl_glist_map));
  EXPECT_EQ(values(static_cast<kvl_glist_map&>(*k).vgp), values(m.vgp));
  EXPECT_EQ(k->get_lc(), 4);
  kvl::alloc_fault::arm(3);  // the object, then loc_to_glob, glob_to_loc and vgp
  m.clone(k, info);
  kvl::alloc_fault::disarm();
  EXPECT_EQ(info, kvl_err_from_subroutine_);
  const auto recs = pop_error_records();
  ASSERT_FALSE(recs.empty());
  EXPECT_EQ(recs[0].name, "glist_clone");
  m.free();
  EXPECT_FALSE(m.vgp.allocated());
  EXPECT_FALSE(m.glob_to_loc.allocated());
  EXPECT_TRUE(m.is_null());
}

TEST_F(GlistMap, OwnersOutOfRangeStopTheScan) {
  const int32_t np = coll_np();
  kvl_glist_map m;
  // The second owner, np, is one past the last rank. The scan ends there, so the valid 0 in third
  // place is not taken and rank 0 gets one row, not two.
  const std::vector<int32_t> vg = {0, np, 0, -1};
  int32_t info = 0;
  m.glist_map_init(coll_ctxt(), vg, info);
  EXPECT_EQ(info, 580);
  EXPECT_EQ(m.get_lr(), coll_rank() == 0 ? 1 : 0);
  EXPECT_EQ(m.get_lc(), m.get_lr());
  // Entries from the bad one onwards are -1 in both tables; only the first index was entered.
  EXPECT_EQ(values(m.vgp), (std::vector<int32_t>{0, -1, -1, -1}));
  EXPECT_EQ(values(m.glob_to_loc), (std::vector<int32_t>{coll_rank() == 0 ? 1 : -np - 1, -1, -1, -1}));
  // Tables that exist already, and a missing context.
  m.glist_map_init(coll_ctxt(), vg, info);
  EXPECT_EQ(info, -2);
  kvl_glist_map n;
  const kvl_ctxt_type no;
  EXPECT_EQ(stderr_of([&] { n.glist_map_init(no, vg, info); }), " Invalid ctxt\n");
  EXPECT_EQ(info, -1);
  kvl::alloc_fault::arm(1);
  n.glist_map_init(coll_ctxt(), vg, info);
  kvl::alloc_fault::disarm();
  EXPECT_EQ(info, -2);
  EXPECT_TRUE(n.is_null());
}

// Owner p of index g is (g-1) mod np: owned indices are numbered in increasing global order,
// foreign ones carry -(np + p) - 1.
TEST_F(GlistMap, EveryProcessCount) {
  const int32_t np = coll_np(), me = coll_rank();
  // The extra entry gives rank 0 four indices and the others three.
  std::vector<int32_t> vg(3 * np + 1);
  for (std::size_t g = 0; g < vg.size(); ++g) vg[g] = static_cast<int32_t>(g % np);
  kvl_glist_map m;
  int32_t info = 0;
  m.glist_map_init(coll_ctxt(), vg, info);
  ASSERT_EQ(info, 0);
  int32_t nl = 0;
  for (std::size_t g = 0; g < vg.size(); ++g) {
    // Square brackets count from 0 and parentheses from 1, so entry g in brackets belongs to
    // global index g + 1.
    const int32_t l = m.glob_to_loc[static_cast<int64_t>(g)];
    if (vg[g] == me) {
      EXPECT_EQ(l, ++nl);
      EXPECT_EQ(m.loc_to_glob(l), static_cast<int64_t>(g + 1));
    } else {
      EXPECT_EQ(l, -(np + vg[g]) - 1);
      // Since owners are 0 or more, a coded owner is at most -np - 1 and cannot be mistaken for
      // the plain -1.
      EXPECT_LT(l, -np);
    }
  }
  EXPECT_EQ(m.get_lr(), nl);
}

}  // namespace

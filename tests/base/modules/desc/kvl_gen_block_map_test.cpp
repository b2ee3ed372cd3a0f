/*
 * Checks a block-distributed index map, in which every process owns one contiguous range of global
 * indices and numbers foreign ones, its halo, after its own rows. Most tests build the same
 * three-process map and skip for any other process count. Building is collective, so every rank
 * calls the builder before the ranks that are not needed return; the steps after that run on
 * single ranks. The tests then drive the map through its states: insertion in build state, lookup
 * after assembly, return to build state, cloning and freeing. Injected allocation failures check
 * what a failed step reports and leaves behind. The last tests cover the search functions on plain
 * sorted lists, without a map.
 */
#include "korvel/base/modules/desc/kvl_gen_block_map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "tests/base/modules/desc/map_cases.hpp"
#include "tests/base/modules/penv/coll/coll_env.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using kvl_test::pop_error_records;
using kvl_test::stderr_of;
using maps_test::ConvCase;
using maps_test::Op;

struct BlockMap : kvl_test::ErrorStateTest {};

// Flattens the elements in storage order and drops the bounds, so a test that cares about the
// lower bound or the extents has to check them separately.
template <class T, int R>
std::vector<T> values(const kvl::Array<T, R>& a) {
  return {a.begin(), a.end()};
}

// Collective: nl = 2, 0, 3 on three processes.
std::unique_ptr<kvl_gen_block_map> three_process_map() {
  static const int32_t nl[] = {2, 0, 3};
  auto m = std::make_unique<kvl_gen_block_map>();
  // Starts from a non-zero value, so the check below also proves that the initialisation writes
  // info.
  int32_t info = -7;
  m->gen_block_map_init(coll_ctxt(), nl[coll_rank()], info);
  EXPECT_EQ(info, 0);
  return m;
}

// Rank 0 of the three-process map after the insertions of 4 and 5: local_rows 2,
// local_cols 4, halo positions 1 and 2 holding 4 and 5.
void insert_halo(kvl_gen_block_map& m) {
  // The info of an insertion here reflects the last entry. The first list ends on the invalid 0
  // and leaves -1, the second starts with 0 but ends on 5 and leaves 0, so only the second result
  // can be asserted.
  std::vector<int64_t> a = {2, 4, 4, 0}, b = {0, 5};
  int32_t info = 0;
  m.lg2lv1_ins(a, info);
  m.lg2lv1_ins(b, info);
  ASSERT_EQ(info, 0);
  // Two owned rows plus two halo indices. A fatal assertion in a helper returns from the helper
  // only; the calling test goes on.
  ASSERT_EQ(m.get_lc(), 4);
}

TEST_F(BlockMap, ThreeProcessRangesAndOwners) {
  if (coll_np() != 3) GTEST_SKIP() << "three processes";
  const auto m = three_process_map();
  // Running totals of the counts 2, 0, 3: process p owns the globals vnl(p) + 1 to vnl(p + 1).
  // Process 2 thus owns 3 to 5, and the equal entries 2, 2 mark process 1 as empty.
  EXPECT_EQ(values(m->vnl), (std::vector<int64_t>{0, 2, 2, 5}));
  EXPECT_EQ(m->vnl.lbound(), 0);
  EXPECT_EQ(m->get_gr(), 5);
  EXPECT_EQ(m->get_gc(), 5);
  EXPECT_EQ(m->get_state(), kvl_map_state_build_);
  EXPECT_EQ(m->get_fmt(), "BLOCK");
  // The empty range of rank 1 is written as 3 to 2, so that hi - lo + 1 still gives its row count,
  // 0.
  const int64_t lo[] = {1, 3, 3}, hi[] = {2, 2, 5};
  EXPECT_EQ(m->min_glob_row, lo[coll_rank()]);
  EXPECT_EQ(m->max_glob_row, hi[coll_rank()]);
  EXPECT_EQ(m->get_lr(), hi[coll_rank()] - lo[coll_rank()] + 1);
  EXPECT_EQ(m->get_lc(), m->get_lr());
  // The halo table comes with the first halo index.
  EXPECT_FALSE(m->hash.table.allocated());

  struct Row {
    std::vector<int64_t> idx;
    std::vector<int32_t> owners;
  };
  // An index below 1 gets owner -1 and one above the global size gets the process count, 3. Index
  // 3 belongs to process 2, since the empty process 1 must be passed over. The last row shows that
  // order and repeats in the list do not matter.
  for (const Row& r : {Row{{1, 2, 3, 4, 5}, {0, 0, 2, 2, 2}}, Row{{0}, {-1}}, Row{{6}, {3}}, Row{{}, {}},
                       Row{{2, 6, 5, 0, 1, 3, 3, 2}, {0, 3, 2, -1, 0, 2, 2, 0}}}) {
    kvl::Array1<int32_t> iprc;
    int32_t info = -7;
    m->fnd_owner(r.idx, iprc, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(values(iprc), r.owners);
  }
  // adj receives the distinct owners in ascending order: 5, 1, 2, 3, 4 belong to 2, 0, 0, 2, 2,
  // which gives 0, 2. iprc stays allocated after this call, and the refusal below depends on that.
  kvl::Array1<int32_t> iprc, adj;
  int32_t info = 0;
  const std::vector<int64_t> all = {5, 1, 2, 3, 4};
  m->fnd_owner(all, iprc, info, &adj);
  EXPECT_EQ(values(adj), (std::vector<int32_t>{0, 2}));
  // An allocated iprc is refused silently.
  EXPECT_EQ(stderr_of([&] { m->fnd_owner(all, iprc, info); }), "");
  EXPECT_EQ(info, 5014);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TEST_F(BlockMap, InsertionConversionAssemblyAndReinitOnRankZero) {
  if (coll_np() != 3) GTEST_SKIP() << "three processes";
  auto m = three_process_map();
  // Ranks 1 and 2 were needed only for the collective initialisation. From here on rank 0 works
  // alone, so a collective call added below would wait for processes that have left.
  if (coll_rank() != 0) return;
  int32_t info = 0;
  // Owned 2 keeps its local number 2. Global 4 is new and takes the first number after the two
  // owned rows, 3; its repeat finds the same 3. The 0 is no valid index and becomes -1.
  std::vector<int64_t> a = {2, 4, 4, 0};
  m->lg2lv1_ins(a, info);
  EXPECT_EQ(a, (std::vector<int64_t>{2, 3, 3, -1}));
  EXPECT_EQ(info, -1);
  EXPECT_EQ(m->hash.hsize, 65536);
  EXPECT_EQ(m->get_lc(), 3);
  // The list holds halo indices only and counts from 1, so local index 3 is found at position 3 -
  // 2 = 1.
  EXPECT_EQ(m->loc_to_glob(1), 4);
  std::vector<int64_t> b = {0, 5};
  m->lg2lv1_ins(b, info);
  EXPECT_EQ(b, (std::vector<int64_t>{-1, 4}));
  EXPECT_EQ(info, 0);

  // Global 3 is valid but was never inserted: a plain lookup yields -1 for it, leaves info at 0
  // and inserts nothing. With the owned flag set, the halo index 5 is not found either.
  std::vector<int64_t> c = {5, 3}, d = {5, 3};
  m->lg2lv1(c, info);
  EXPECT_EQ(c, (std::vector<int64_t>{4, -1}));
  EXPECT_EQ(info, 0);
  m->lg2lv1(d, info, {}, true);
  EXPECT_EQ(d, (std::vector<int64_t>{-1, -1}));
  // Local 5 lies beyond the four local columns and 0 below the first, so both become -1. Unlike a
  // missed global lookup, this sets info to -1.
  std::vector<int64_t> e = {1, 3, 5, 0};
  m->ll2gv1(e, info);
  EXPECT_EQ(e, (std::vector<int64_t>{1, 4, -1, -1}));
  EXPECT_EQ(info, -1);

  m->asb(info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(m->get_state(), kvl_map_state_assembled_);
  // The halo globals 4, 5 come first, then their halo positions 1, 2. Adding the two owned rows to
  // a position gives the local number, as for 5: 2 + 2 = 4. Lookups after assembly have to work
  // from this array, as the hash table is gone.
  EXPECT_EQ(values(m->srt_g2l), (std::vector<int64_t>{4, 5, 1, 2}));
  EXPECT_EQ(m->srt_g2l.extent(1), 2);
  EXPECT_FALSE(m->hash.table.allocated());
  EXPECT_EQ(values(m->loc_to_glob), (std::vector<int64_t>{4, 5}));
  // Lookup still works after assembly, but insertion is refused as a whole: even the owned index 2
  // comes back as -1.
  std::vector<int64_t> f = {5}, g = {2};
  m->lg2lv1(f, info);
  EXPECT_EQ(f, (std::vector<int64_t>{4}));
  m->lg2lv1_ins(g, info);
  EXPECT_EQ(g, (std::vector<int64_t>{-1}));
  EXPECT_EQ(info, -1);

  // Returning to build state brings back a hash table with both halo keys and keeps the numbers
  // already given, so local indices handed out earlier stay valid.
  m->reinit(info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(m->get_state(), kvl_map_state_build_);
  EXPECT_EQ(m->get_lc(), 4);
  EXPECT_TRUE(m->hash.table.allocated());
  EXPECT_EQ(m->hash.nk, 2);
  std::vector<int64_t> h = {4};
  m->lg2lv1(h, info);
  EXPECT_EQ(h, (std::vector<int64_t>{3}));
  EXPECT_EQ(values(m->loc_to_glob), (std::vector<int64_t>{4, 5}));
}

// The twelve conversions on rank 0 (local_rows 2; halo 4 -> 3 and 5 -> 4) in build state;
// every case runs on its own clone.
TEST_F(BlockMap, ConversionTableInBuildState) {
  if (coll_np() != 3) GTEST_SKIP() << "three processes";
  auto m = three_process_map();
  if (coll_rank() != 0) return;
  // Locals 3 and 4 are now taken, so global 3 becomes 5 when inserted without lidx. With lidx 7 it
  // is placed at 7 and the local column count rises to 7. A lidx of 2 (an owned row) or 3 (already
  // taken) ends with -5 and leaves the list as it was. For a global that is already known, lidx is
  // ignored.
  insert_halo(*m);
  using L = std::vector<int32_t>;
  // After the input and the expected output, a row gives the expected info, the mask as T and F
  // letters, the owned flag, lidx, the output length and the local column count afterwards; -1 as
  // length means none is set. An output entry of 99 was not written. A mask or lidx shorter than
  // the input gives -1 before anything is converted, while a longer mask is accepted. An output
  // that is too short gives -3, yet the entries that fit are converted.
  const std::vector<ConvCase> cases = {
      {"lg2lv1", Op::lg2lv1, {1, 2, 5, 4, 3, 0, 6}, {1, 2, 4, 3, -1, -1, -1}},
      {"lg2lv1 owned", Op::lg2lv1, {1, 2, 5, 3}, {1, 2, -1, -1}, 0, {}, true},
      {"lg2lv1 mask", Op::lg2lv1, {2, 5, 4}, {2, 5, 3}, 0, "TFT"},
      {"lg2lv1 long mask", Op::lg2lv1, {5}, {4}, 0, "TF"},
      {"lg2lv1 short mask", Op::lg2lv1, {2, 5}, {2, 5}, -1, "T"},
      {"lg2lv1 empty mask", Op::lg2lv1, {2}, {2}, -1, ""},
      {"lg2lv2", Op::lg2lv2, {5, 4, 1}, {4, 3, 1}},
      {"lg2lv2 short out", Op::lg2lv2, {5, 4, 1}, {4, 3}, -3, {}, false, {}, 2},
      {"lg2lv2 mask short out", Op::lg2lv2, {5, 4, 1}, {99, 3}, -3, "FT", false, {}, 2},
      {"lg2lv2 mask too short", Op::lg2lv2, {5, 4}, {99, 99}, -1, "T"},
      {"lg2lv2 owned", Op::lg2lv2, {5, 2}, {-1, 2}, 0, {}, true},
      {"lg2ls1", Op::lg2ls1, {5}, {4}},
      {"lg2ls1 owned", Op::lg2ls1, {5}, {-1}, 0, {}, true},
      {"lg2ls1 false mask", Op::lg2ls1, {5}, {5}, 0, "F"},
      {"lg2ls2", Op::lg2ls2, {4}, {3}},
      {"lg2ls2 false mask", Op::lg2ls2, {4}, {99}, 0, "F"},
      {"lg2lv1_ins new", Op::lg2lv1_ins, {3, 1, 3}, {5, 1, 5}, 0, {}, false, {}, -1, 5},
      {"lg2lv1_ins out of range last", Op::lg2lv1_ins, {3, 9}, {5, -1}, -1, {}, false, {}, -1, 5},
      {"lg2lv1_ins mask", Op::lg2lv1_ins, {3, 5}, {3, 4}, 0, "FT", false, {}, -1, 4},
      {"lg2lv1_ins short mask", Op::lg2lv1_ins, {3, 5}, {3, 5}, -1, "T", false, {}, -1, 4},
      {"lg2lv1_ins short lidx", Op::lg2lv1_ins, {3, 5}, {3, 5}, -1, {}, false, L{6}, -1, 4},
      {"lg2lv1_ins lidx", Op::lg2lv1_ins, {3}, {7}, 0, {}, false, L{7}, -1, 7},
      {"lg2lv1_ins lidx of a known index", Op::lg2lv1_ins, {4}, {3}, 0, {}, false, L{9}, -1, 4},
      {"lg2lv1_ins lidx owned", Op::lg2lv1_ins, {3}, {3}, -5, {}, false, L{2}, -1, 4},
      {"lg2lv1_ins lidx taken", Op::lg2lv1_ins, {3}, {3}, -5, {}, false, L{3}, -1, 4},
      {"lg2lv1_ins lidx ends early", Op::lg2lv1_ins, {3, 1}, {3, 1}, -5, {}, false, L{1, 8}, -1, 4},
      {"lg2lv2_ins", Op::lg2lv2_ins, {3, 5, 2}, {5, 4, 2}, 0, {}, false, {}, -1, 5},
      {"lg2lv2_ins short out", Op::lg2lv2_ins, {3, 5, 2}, {5, 4}, -3, {}, false, {}, 2, 5},
      {"lg2lv2_ins lidx short out", Op::lg2lv2_ins, {3, 5}, {6}, -3, {}, false, L{6}, 1, 6},
      {"lg2lv2_ins mask", Op::lg2lv2_ins, {3, 5}, {99, 4}, 0, "FT"},
      {"lg2lv2_ins short lidx", Op::lg2lv2_ins, {3, 5}, {99, 99}, -1, {}, false, L{6}},
      {"lg2lv2_ins ends early, no -3", Op::lg2lv2_ins, {3, 5}, {99}, -5, "T", false, L{1}, 1},
      {"lg2ls1_ins", Op::lg2ls1_ins, {3}, {5}, 0, {}, false, {}, -1, 5},
      {"lg2ls1_ins lidx", Op::lg2ls1_ins, {3}, {6}, 0, {}, false, L{6}, -1, 6},
      {"lg2ls1_ins false mask", Op::lg2ls1_ins, {3}, {3}, 0, "F", false, {}, -1, 4},
      {"lg2ls2_ins", Op::lg2ls2_ins, {5}, {4}},
      {"lg2ls2_ins false mask copies", Op::lg2ls2_ins, {3}, {3}, 0, "F", false, {}, -1, 4},
      {"ll2gv1", Op::ll2gv1, {1, 3, 4, 5, 0}, {1, 4, 5, -1, -1}, -1},
      {"ll2gv1 owned", Op::ll2gv1, {2, 3}, {2, -1}, -1, {}, true},
      {"ll2gv1 mask", Op::ll2gv1, {5, 4}, {5, 5}, 0, "FT"},
      {"ll2gv1 short mask", Op::ll2gv1, {5, 4}, {5, 4}, -1, "T"},
      {"ll2gv2", Op::ll2gv2, {4, 1}, {5, 1}},
      {"ll2gv2 short out", Op::ll2gv2, {4, 1, 2}, {5, 1}, -3, {}, false, {}, 2},
      {"ll2gv2 short mask, no -3", Op::ll2gv2, {4, 1, 2}, {99, 99}, -1, "T", false, {}, 2},
      {"ll2gv2 bad and short out", Op::ll2gv2, {9, 1, 2}, {-1, 1}, -3, {}, false, {}, 2},
      {"ll2gs1", Op::ll2gs1, {3}, {4}},
      {"ll2gs1 false mask", Op::ll2gs1, {3}, {3}, 0, "F"},
      {"ll2gs1 beyond", Op::ll2gs1, {5}, {-1}, -1},
      {"ll2gs2", Op::ll2gs2, {4}, {5}},
      {"ll2gs2 false mask copies", Op::ll2gs2, {4}, {4}, 0, "F"},
  };
  maps_test::check_cases(*m, cases);
}

// Long lists convert a block of entries at a time: every list form agrees with the scalar
// form, entry by entry, over lists that mix owned, halo, foreign and extreme values at
// random places, in build and in assembled state.
TEST_F(BlockMap, LongListsAgreeWithTheScalarForms) {
  if (coll_np() != 3) GTEST_SKIP() << "three processes";
  auto m = three_process_map();
  if (coll_rank() != 0) return;
  insert_halo(*m);
  const int64_t lo = std::numeric_limits<int64_t>::min(), hi = std::numeric_limits<int64_t>::max();
  const std::vector<int64_t> pool = {1, 2, 1, 2, 1, 2, 1, 2, 4, 5, 3, 0, -1, 6, lo, hi, lo + 1, hi - 1, 3, 4};
  // The fixed seed keeps the list the same from run to run.
  std::mt19937 gen(3);
  std::vector<int64_t> in(5000, 1);
  // Mostly owned stretches longer than a block, with the other values scattered in them.
  std::uniform_int_distribution<std::size_t> any(0, pool.size() - 1);
  // About 10 of the 5000 entries are drawn from the pool. The rest alternate between the owned
  // indices 1 and 2, which leaves long unbroken owned stretches.
  std::bernoulli_distribution rare(0.002);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = rare(gen) ? pool[any(gen)] : pool[i % 2];
  // Random placement guarantees no particular position, so a halo index and both extremes are set
  // by hand: two neighbours inside the list and its last entry.
  in[1023] = 5;
  in[1024] = lo;
  in.back() = hi;
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "build" : "assembled");
    for (bool owned : {false, true}) {
      std::vector<int64_t> want(in.size());
      int32_t info = 0;
      // The scalar form works in place, one entry per call, and gives the reference for both the
      // in-place and the two-array list form.
      for (std::size_t i = 0; i < in.size(); ++i) {
        want[i] = in[i];
        m->lg2ls1(want[i], info, {}, owned);
      }
      std::vector<int64_t> v1 = in;
      m->lg2lv1(v1, info, {}, owned);
      EXPECT_EQ(v1, want);
      std::vector<int32_t> v2(in.size());
      m->lg2lv2(in, v2, info, {}, owned);
      EXPECT_TRUE(std::equal(v2.begin(), v2.end(), want.begin()));
    }
    std::vector<int64_t> loc(in.size());
    // The remainder takes the sign of the dividend, so the list mixes valid locals 1 to 4 with 0,
    // 5, 6 and negative values.
    for (std::size_t i = 0; i < in.size(); ++i) loc[i] = in[i] % 7;  // 0..6 and negatives
    loc[2047] = lo;
    std::vector<int64_t> want(loc.size());
    // Each scalar call gets the same info variable, so a failure is set aside in any_bad; the list
    // form has to report it for the whole list.
    int32_t info = 0, any_bad = 0;
    for (std::size_t i = 0; i < loc.size(); ++i) {
      want[i] = loc[i];
      m->ll2gs1(want[i], info);
      if (info != 0) any_bad = info;
    }
    std::vector<int64_t> g1 = loc;
    m->ll2gv1(g1, info);
    EXPECT_EQ(g1, want);
    EXPECT_EQ(info, any_bad);
    std::vector<int32_t> loc4(loc.size());
    // The list now holds -6 to 6, which % 8 leaves alone, and the one minimum value, which it
    // turns into 0. Every entry therefore fits in 32 bits.
    for (std::size_t i = 0; i < loc.size(); ++i) loc4[i] = static_cast<int32_t>(loc[i] % 8);
    std::vector<int64_t> g2(loc.size()), want4(loc.size());
    for (std::size_t i = 0; i < loc.size(); ++i) m->ll2gs2(loc4[i], want4[i], info);
    m->ll2gv2(loc4, g2, info);
    EXPECT_EQ(g2, want4);
    // Assembling between the passes repeats all comparisons without the hash table. After the
    // second pass nothing is left to compare, so the step is done once.
    if (pass == 0) {
      m->asb(info);
      ASSERT_EQ(info, 0);
    }
  }
}

TEST_F(BlockMap, ConversionTableInAssembledAndNullStates) {
  if (coll_np() != 3) GTEST_SKIP() << "three processes";
  auto m = three_process_map();
  if (coll_rank() != 0) return;
  insert_halo(*m);
  int32_t info = 0;
  m->asb(info);
  ASSERT_EQ(info, 0);
  // Refused insertions write -1 to every entry, owned ones included. The mask length is checked
  // before the refusal, so a short mask leaves the output at 99, and a short output still turns
  // the result into -3.
  const std::vector<ConvCase> assembled = {
      {"lg2lv1", Op::lg2lv1, {5, 4, 3, 1}, {4, 3, -1, 1}},
      {"lg2lv2", Op::lg2lv2, {4, 5}, {3, 4}},
      {"lg2ls2", Op::lg2ls2, {5}, {4}},
      {"lg2lv1_ins refused", Op::lg2lv1_ins, {1, 4, 3}, {-1, -1, -1}, -1},
      {"lg2lv2_ins refused, short out", Op::lg2lv2_ins, {1, 4, 3}, {-1, -1}, -3, {}, false, {}, 2},
      {"lg2lv2_ins refused short mask", Op::lg2lv2_ins, {1}, {99}, -1, ""},
      {"lg2ls1_ins refused", Op::lg2ls1_ins, {2}, {-1}, -1},
      {"ll2gv1", Op::ll2gv1, {3, 4}, {4, 5}},
  };
  maps_test::check_cases(*m, assembled);
  // Only the state changes here; the halo list stays in place. That is why the local-to-global
  // conversion, which does not look at the state, still turns 3 into 4.
  m->set_state(kvl_map_state_null_);
  const std::vector<ConvCase> null = {
      {"lg2lv1", Op::lg2lv1, {1, 4}, {-1, -1}, -1},
      {"lg2lv2 short out", Op::lg2lv2, {1, 4}, {-1}, -3, {}, false, {}, 1},
      {"lg2lv1_ins", Op::lg2lv1_ins, {1}, {-1}, -1},
      {"ll2gv1 checks no state", Op::ll2gv1, {1, 3}, {1, 4}},
  };
  maps_test::check_cases(*m, null);
}

TEST_F(BlockMap, InsertionFailures) {
  if (coll_np() != 3) GTEST_SKIP() << "three processes";
  auto m = three_process_map();
  int32_t info = 0;
  if (coll_rank() == 1) {
    // The first halo index takes the table, then grows the list: a table that cannot be had
    // ends the operation with -5 (and the allocation line), a list that cannot grow with -4;
    // a later call gets through.
    std::unique_ptr<kvl_indx_map> c;
    // The failures are tried on a clone, so that the list of m is still empty for the growth check
    // further down.
    m->clone(c, info);
    std::vector<int64_t> b = {2, 5};
    // The first number is how many allocations succeed before one fails: 0 hits the table, 1 lets
    // the table through and hits the list. The input must stay unchanged after either failure,
    // since the same b is used again.
    for (const auto& [succeed, want] : {std::pair{0, -5}, std::pair{1, -4}}) {
      kvl::alloc_fault::arm(succeed);
      const std::string err = stderr_of([&] { c->lg2lv1_ins(b, info); });
      kvl::alloc_fault::disarm();
      EXPECT_EQ(info, want);
      EXPECT_EQ(err.find("Error: memory allocation failure") != std::string::npos, want == -5);
      EXPECT_EQ(b, (std::vector<int64_t>{2, 5}));
      EXPECT_EQ(c->get_lc(), 0);
      pop_error_records();
    }
    c->lg2lv1_ins(b, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(b, (std::vector<int64_t>{1, 2}));
    // No owned indices: the first insertion grows the list from 0 to 500 entries.
    EXPECT_EQ(m->loc_to_glob.size(), 0);
    std::vector<int64_t> a = {1};
    m->lg2lv1_ins(a, info);
    EXPECT_EQ(a, (std::vector<int64_t>{1}));
    EXPECT_EQ(m->loc_to_glob.size(), 500);
    EXPECT_EQ(m->get_lc(), 1);
  }
  if (coll_rank() != 0) return;
  // lidx 3 places 4 at halo position 1.
  std::vector<int64_t> a = {4};
  const std::vector<int32_t> l3 = {3};
  m->lg2lv1_ins(a, info, {}, l3);
  EXPECT_EQ(a, (std::vector<int64_t>{3}));
  EXPECT_EQ(m->loc_to_glob(1), 4);
  // A failed table: -5 with a mask, -6 and the line in lg2lv2_ins with lidx and no mask.
  m->asb(info);
  m->set_state(kvl_map_state_build_);
  const std::vector<int64_t> in = {5};
  std::vector<int32_t> out(1, 99);
  const std::vector<int32_t> l4 = {4};
  const bool t[] = {true};
  m->lg2lv2_ins(in, out, info, std::span<const bool>(t), l4);
  EXPECT_EQ(info, -5);
  const std::string err = stderr_of([&] { m->lg2lv2_ins(in, out, info, {}, l4); });
  EXPECT_EQ(info, -6);
  EXPECT_EQ(err, " From has_search_ins: -512 5 -1 2 1 2\n");
  // Neither failed call wrote to the output.
  EXPECT_EQ(out[0], 99);
}

TEST_F(BlockMap, AssemblyAndReinitFailures) {
  if (coll_np() != 3) GTEST_SKIP() << "three processes";
  auto m = three_process_map();
  if (coll_rank() != 0) return;
  insert_halo(*m);
  int32_t info = 0;
  // A resize that fails leaves the map in build state with its table.
  kvl::alloc_fault::arm(0);
  m->asb(info);
  kvl::alloc_fault::disarm();
  EXPECT_EQ(info, kvl_err_alloc_request_);
  EXPECT_EQ(m->get_state(), kvl_map_state_build_);
  EXPECT_TRUE(m->hash.table.allocated());
  pop_error_records();
  // A lookup shows that the table is still usable after the failed assembly, not merely allocated.
  // The second attempt at assembly then starts from an intact map.
  std::vector<int64_t> x = {5};
  m->lg2lv1(x, info);
  EXPECT_EQ(x, (std::vector<int64_t>{4}));

  m->asb(info);
  ASSERT_EQ(info, 0);
  // The table cannot be had again: the lines, then 4010 under block_reinit.
  kvl::alloc_fault::arm(0);
  const std::string err = stderr_of([&] { m->reinit(info); });
  kvl::alloc_fault::disarm();
  EXPECT_EQ(info, kvl_err_from_subroutine_);
  EXPECT_NE(err.find(" From hash_init -512"), std::string::npos);
  const auto recs = pop_error_records();
  ASSERT_FALSE(recs.empty());
  EXPECT_EQ(recs[0].code, kvl_err_from_subroutine_);
  EXPECT_EQ(recs[0].name, "block_reinit");
  EXPECT_EQ(recs[0].text, "");
}

TEST_F(BlockMap, CloneFreeAndSize) {
  if (coll_np() != 3) GTEST_SKIP() << "three processes";
  auto m = three_process_map();
  if (coll_rank() != 0) return;
  // 32 + 16 + 8 * (2 list entries + 4 range starts) + the table record, then its 65536 slots.
  EXPECT_EQ(m->sizeof_(), 32 + 16 + 8 * 6 + 32);
  insert_halo(*m);
  // The table now counts with 32 + 16 * 65536 = 1048608 bytes. The list term is unchanged, because
  // the two entries it had before insertion are enough for the halo of two.
  EXPECT_EQ(m->sizeof_(), 32 + 16 + 8 * 6 + 1048608);
  int32_t info = 0;
  // The holder starts with an object of the base type, so the test shows that clone replaces it by
  // one of the map's own type. The cast below relies on the type check.
  std::unique_ptr<kvl_indx_map> c = std::make_unique<kvl_indx_map>();
  m->clone(c, info);
  ASSERT_EQ(info, 0);
  ASSERT_EQ(typeid(*c), typeid(kvl_gen_block_map));
  auto& b = static_cast<kvl_gen_block_map&>(*c);
  EXPECT_EQ(b.min_glob_row, 1);
  EXPECT_EQ(values(b.vnl), values(m->vnl));
  EXPECT_EQ(b.vnl.lbound(), 0);
  EXPECT_EQ(b.sizeof_(), m->sizeof_());
  EXPECT_EQ(b.hash.nk, 2);
  // The copy is deep.
  std::vector<int64_t> x = {3};
  b.lg2lv1_ins(x, info);
  EXPECT_EQ(b.get_lc(), 5);
  EXPECT_EQ(m->get_lc(), 4);
  std::vector<int64_t> y = {3};
  m->lg2lv1(y, info);
  EXPECT_EQ(y, (std::vector<int64_t>{-1}));

  // Failures: no object (4000), a copy (4010).
  for (int64_t ok : {0, 1}) {
    std::unique_ptr<kvl_indx_map> f;
    kvl::alloc_fault::arm(ok);
    m->clone(f, info);
    kvl::alloc_fault::disarm();
    const auto recs = pop_error_records();
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs[0].name, "block_clone");
    EXPECT_EQ(info, ok == 0 ? kvl_err_alloc_dealloc_ : kvl_err_from_subroutine_);
    EXPECT_EQ(recs[0].code, info);
  }

  // A map cloned into its own holder.
  std::unique_ptr<kvl_indx_map> self = std::move(c);
  self->clone(self, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(self->get_lc(), 5);

  m->free();
  EXPECT_TRUE(m->is_null());
  EXPECT_FALSE(m->loc_to_glob.allocated());
  EXPECT_FALSE(m->srt_g2l.allocated());
  EXPECT_FALSE(m->hash.table.allocated());
  // Freeing drops the halo list, the sorted array and the table but keeps the range starts, so
  // their four entries still count in the size.
  EXPECT_EQ(m->vnl.size(), 4);
  EXPECT_EQ(m->sizeof_(), 32 + 16 + 8 * 4 + 32);
}

// A halo of 40000 indices on a process that owns none: the table doubles before it is half
// full (65536 slots hold 32767 keys) and every index keeps its number through the growth,
// the assembly and the reinitialisation, which sizes the table by the halo.
TEST_F(BlockMap, LargeHaloKeepsItsNumbersThroughGrowth) {
  if (coll_np() < 2) GTEST_SKIP() << "two processes";
  constexpr int64_t nh = 40000;
  kvl_gen_block_map m;
  int32_t info = 0;
  // Rank 0 owns nothing and rank 1 owns 1 to 40000, so every index inserted below is foreign to
  // rank 0 and its local number equals its halo position.
  m.gen_block_map_init(coll_ctxt(), coll_rank() == 0 ? 0 : static_cast<int32_t>(nh), info);
  ASSERT_EQ(info, 0);
  if (coll_rank() != 0) return;
  // The globals 1..nh in a scattered order, each given twice.
  std::vector<int64_t> g(2 * nh);
  // 7919 shares no factor with 40000, so each global from 1 to 40000 turns up exactly once per
  // half: k = 0 gives 1, k = 1 gives 7920, k = 6 gives 7515.
  for (int64_t k = 0; k < nh; ++k) g[k] = g[nh + k] = (k * 7919) % nh + 1;
  // The first part brings 20000 distinct keys, which fit in 65536 slots. The rest brings the other
  // 20000 and then all 40000 repeats, so the table has to grow in the middle of one call.
  std::vector<int64_t> first(g.begin(), g.begin() + nh / 2), rest(g.begin() + nh / 2, g.end());
  m.lg2lv1_ins(first, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(m.hash.hsize, 65536);
  m.lg2lv1_ins(rest, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(m.hash.hsize, 131072);
  EXPECT_EQ(m.hash.nk, nh);
  EXPECT_EQ(m.get_lc(), nh);
  std::vector<int64_t> all(first);
  all.insert(all.end(), rest.begin(), rest.end());
  // Numbers follow the order of first insertion: the k-th new global gets k + 1, and its repeat nh
  // entries later must find the same number.
  for (int64_t k = 0; k < nh; ++k) {
    ASSERT_EQ(all[k], k + 1);
    ASSERT_EQ(all[nh + k], k + 1);
    ASSERT_EQ(m.loc_to_glob(k + 1), g[k]);
  }
  // Looks up every global again and compares its number. It runs against the grown table, the
  // assembled form and the rebuilt table. As it returns a bool, it can use EXPECT but not ASSERT,
  // which needs a void function.
  auto looked_up = [&] {
    std::vector<int64_t> x(g.begin(), g.begin() + nh);
    m.lg2lv1(x, info);
    EXPECT_EQ(info, 0);
    for (int64_t k = 0; k < nh; ++k)
      if (x[k] != k + 1) return false;
    return true;
  };
  EXPECT_TRUE(looked_up());
  m.asb(info);
  ASSERT_EQ(info, 0);
  EXPECT_TRUE(looked_up());
  m.reinit(info);
  ASSERT_EQ(info, 0);
  // 40000 keys are more than 65536 slots may hold, so the rebuilt table must start at the doubled
  // size.
  EXPECT_EQ(m.hash.hsize, 131072);
  EXPECT_EQ(m.hash.nk, nh);
  EXPECT_TRUE(looked_up());
}

// Ranges and owners for any process count: rank p owns p + 1 indices, rank 1 none.
TEST_F(BlockMap, RangesAndOwnersForEveryProcessCount) {
  const int32_t np = coll_np(), me = coll_rank();
  auto nl_of = [](int32_t p) { return p == 1 ? 0 : p + 1; };
  kvl_gen_block_map m;
  int32_t info = 0;
  m.gen_block_map_init(coll_ctxt(), nl_of(me), info);
  ASSERT_EQ(info, 0);
  std::vector<int64_t> vnl(np + 1, 0);
  // With three processes the counts are 1, 0, 3 and the starts 0, 1, 1, 4.
  for (int32_t p = 0; p < np; ++p) vnl[p + 1] = vnl[p] + nl_of(p);
  EXPECT_EQ(values(m.vnl), vnl);
  EXPECT_EQ(m.get_gr(), vnl[np]);
  EXPECT_EQ(m.min_glob_row, vnl[me] + 1);
  EXPECT_EQ(m.max_glob_row, vnl[me + 1]);
  std::vector<int64_t> idx;
  std::vector<int32_t> want;
  // Runs from two below the first valid index to two past the last. Those outside expect -1 or np;
  // for the others exactly one range matches, as an empty process has equal bounds and matches
  // nothing.
  for (int64_t g = -1; g <= vnl[np] + 2; ++g) {
    idx.push_back(g);
    int32_t p = g < 1 ? -1 : np;
    for (int32_t q = 0; q < np && g >= 1; ++q) {
      if (vnl[q] < g && g <= vnl[q + 1]) p = q;
    }
    want.push_back(p);
  }
  kvl::Array1<int32_t> iprc, adj;
  m.fnd_owner(idx, iprc, info, &adj);
  EXPECT_EQ(values(iprc), want);
  // The owner list is not limited to real processes: -1 and np from the out-of-range indices
  // belong in it too.
  std::vector<int32_t> distinct = want;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  EXPECT_EQ(values(adj), distinct);
  // Owned indices convert both ways by arithmetic.
  std::vector<int64_t> own, loc;
  // On rank 1 the lower bound is one above the upper, so the loop adds nothing and both
  // conversions are tried with an empty list.
  for (int64_t g = m.min_glob_row; g <= m.max_glob_row; ++g) own.push_back(g);
  loc = own;
  m.lg2lv1(loc, info);
  for (std::size_t i = 0; i < loc.size(); ++i) EXPECT_EQ(loc[i], static_cast<int64_t>(i + 1));
  m.ll2gv1(loc, info);
  EXPECT_EQ(loc, own);
}

TEST_F(BlockMap, NegativeCountOnOneProcessFailsEverywhere) {
  const int32_t np = coll_np(), me = coll_rank();
  kvl_gen_block_map m;
  int32_t info = 0;
  // Only the last process passes a bad count, yet the processes with a valid 4 must also get -1
  // and a null map. Otherwise they would go on with a map that the last one does not have.
  m.gen_block_map_init(coll_ctxt(), me == np - 1 ? -3 : 4, info);
  EXPECT_EQ(info, -1);
  EXPECT_TRUE(m.is_null());
  EXPECT_FALSE(m.vnl.allocated());
  // The next collective finds every process.
  m.gen_block_map_init(coll_ctxt(), 4, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(m.get_gr(), 4 * np);
}

TEST_F(BlockMap, InitWithoutAContext) {
  kvl_gen_block_map m;
  int32_t info = 0;
  const kvl_ctxt_type none;
  const std::string err = stderr_of([&] { m.gen_block_map_init(none, 3, info); });
  EXPECT_EQ(info, -1);
  EXPECT_EQ(err, " Invalid ctxt\n");
  EXPECT_TRUE(m.is_null());
}

TEST(BlockSearch, KnownKeys) {
  const std::vector<int64_t> v = {0, 2, 2, 5};
  struct Row {
    int64_t key;
    int32_t r;
  };
  // The result counts the entries not above the key. On range starts this finds owners: searching
  // g - 1 and subtracting 1 gives process 2 for index 3 (key 2, result 3), -1 for index 0 and 3
  // for index 6. Among equal starts the last one wins, which skips empty processes.
  for (const Row& r : {Row{5, 4}, Row{1, 1}, Row{2, 3}, Row{-1, 0}, Row{0, 1}, Row{9, 4}}) {
    EXPECT_EQ(l_gen_block_search(r.key, 4, v), r.r) << r.key;
  }
  // The same by bisection, over nine or more entries.
  const std::vector<int64_t> w = {0, 2, 2, 5, 5, 5, 5, 5, 5, 8};
  for (const Row& r : {Row{5, 9}, Row{1, 1}, Row{2, 3}, Row{-1, 0}, Row{8, 10}, Row{7, 9}}) {
    EXPECT_EQ(l_gen_block_search(r.key, 10, w), r.r) << r.key;
  }
  const std::vector<int32_t> u = {0, 2, 2, 5};
  EXPECT_EQ(i_gen_block_search(2, 4, u), 3);
}

// The count of leading entries <= key, for lists of 0 to 40 entries with repeats, both widths.
TEST(BlockSearch, CountsTheEntriesNotAboveTheKey) {
  std::mt19937 gen(7);
  for (int32_t n = 0; n <= 40; ++n) {
    std::vector<int64_t> v(n);
    // Values run from 0 to n / 2 + 1, so longer lists must contain repeats: 40 entries share 22
    // possible values. The keys below reach two past either end of that range.
    std::uniform_int_distribution<int64_t> d(0, n / 2 + 1);
    for (auto& x : v) x = d(gen);
    std::sort(v.begin(), v.end());
    const std::vector<int32_t> v4(v.begin(), v.end());
    for (int64_t key = -2; key <= n / 2 + 3; ++key) {
      const auto want = static_cast<int32_t>(std::upper_bound(v.begin(), v.end(), key) - v.begin());
      ASSERT_EQ(l_gen_block_search(key, n, v), want) << n << " " << key;
      ASSERT_EQ(i_gen_block_search(static_cast<int32_t>(key), n, v4), want) << n << " " << key;
    }
  }
}

}  // namespace

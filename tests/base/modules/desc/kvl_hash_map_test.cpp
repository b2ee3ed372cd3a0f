/*
 * Checks the hash-based map between the global indices of a distributed space and one process's
 * local numbers. ten_owned and with_halo build the usual fixture: owned indices get local 1..10
 * and halo indices continue from 11. During build the owned indices sit in sorted buckets and
 * inserted ones in a hash table. asb moves everything into the buckets and drops the table, and
 * reinit returns to the build state with the numbers unchanged. init_vl is collective, so
 * processes without a list still call it with an empty one. Failures are provoked by arming the
 * allocation fault just before the call under test.
 */
#include "korvel/base/modules/desc/kvl_hash_map.hpp"

#include <gtest/gtest.h>

#include <cstdint>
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

struct HashMap : kvl_test::ErrorStateTest {};

// Copies the array into a vector so that EXPECT_EQ can compare its length and contents at once.
template <class T>
std::vector<T> values(const kvl::Array1<T>& a) {
  return {a.begin(), a.end()};
}

// Exceeds 3 x 65536 = 196608, so up to four global indices can fall into one bucket, for example
// 5, 65541, 131077 and 196613.
constexpr int64_t space = 200000;
// Owned here, in increasing order (local 1..10); 5, 65541 and 131077 share bucket 5.
const std::vector<int64_t> owned = {1, 2, 3, 5, 100, 65541, 70000, 131077, 150000, 199999};

// This process owns `owned`, the next rank the rest (local, so each process may build its own).
std::unique_ptr<kvl_hash_map> ten_owned() {
  const int32_t me = coll_rank(), other = (me + 1) % coll_np();
  // Owners are 0-based ranks stored at position g - 1 for global index g. With a single process
  // other equals me, so all 200000 indices would be owned; tests that rely on the ten skip in that
  // case.
  std::vector<int32_t> vg(space, other);
  for (const int64_t g : owned) vg[g - 1] = me;
  auto m = std::make_unique<kvl_hash_map>();
  // Preset to a value other than the expected 0, so the check below also proves that the init
  // writes info.
  int32_t info = -7;
  m->hash_map_init(coll_ctxt(), vg, info);
  EXPECT_EQ(info, 0);
  return m;
}

// Adds foreign indices to the ten owned ones; new ones take local 11, 12, ... in the order given.
// The list is copied first because lg2lv1_ins overwrites its argument with the local numbers.
std::unique_ptr<kvl_hash_map> with_halo(const std::vector<int64_t>& halo) {
  auto m = ten_owned();
  std::vector<int64_t> h = halo;
  int32_t info = 0;
  m->lg2lv1_ins(h, info);
  EXPECT_EQ(info, 0);
  return m;
}

// Every local index 1..local columns sits once in the bucket of its global index, and each
// bucket is sorted by global index (equal globals, numbers that hold no index, by local index).
void expect_buckets_hold(const kvl_hash_map& m) {
  // hashv holds 1-based row starts: bucket b covers rows hashv(b) to hashv(b + 1) - 1, so the
  // first entry is 1 and the last n + 1. A failing ASSERT leaves only this helper; the calling
  // test runs on.
  const int64_t n = m.get_lc(), nb = m.hashvsize;
  ASSERT_EQ(m.hashv(0), 1);
  ASSERT_EQ(m.hashv(nb), n + 1);
  ASSERT_EQ(m.glb_lc.extent(1), n);
  // There are exactly n rows, so if every local number is within 1..n and none repeats, each
  // occurs once. Slot 0 stays unused because local numbers start at 1.
  std::vector<char> seen(n + 1, 0);
  for (int64_t b = 0; b < nb; ++b) {
    ASSERT_LE(m.hashv(b), m.hashv(b + 1)) << b;
    for (int64_t r = m.hashv(b); r < m.hashv(b + 1); ++r) {
      const int64_t g = m.glb_lc(r, 1), l = m.glb_lc(r, 2);
      ASSERT_EQ(g & m.hashvmask, b) << r;
      ASSERT_TRUE(l >= 1 && l <= n && seen[l] == 0) << r;
      seen[l] = 1;
      ASSERT_EQ(m.loc_to_glob(l), g) << l;
      if (r > m.hashv(b)) {
        // Equal neighbours pass only when their value is below 1, the mark of a local number
        // without an index. A real global index stored twice therefore fails here.
        const int64_t pg = m.glb_lc(r - 1, 1), pl = m.glb_lc(r - 1, 2);
        ASSERT_TRUE(pg < g || (pg == g && g < 1 && pl < l)) << r;
      }
    }
  }
}

TEST_F(HashMap, OwnerListGivesBuckets) {
  if (coll_np() < 2) GTEST_SKIP() << "needs a foreign owner";
  auto m = ten_owned();
  EXPECT_EQ(m->get_fmt(), "HASH");
  EXPECT_TRUE(m->row_extendable());
  EXPECT_EQ(m->get_state(), kvl_map_state_build_);
  EXPECT_EQ(m->get_gr(), space);
  EXPECT_EQ(m->get_lr(), 10);
  EXPECT_EQ(m->get_lc(), 10);
  EXPECT_EQ(m->hashvsize, 65536);
  EXPECT_EQ(m->hashvmask, 65535);
  EXPECT_EQ(m->hashv.lbound(), 0);
  EXPECT_EQ(m->hashv(65536), 11);
  // Row starts are cumulative, so the difference of neighbours is the bucket's length: 5, 65541
  // and 131077 all give 5 under the mask 65535.
  EXPECT_EQ(m->hashv(6) - m->hashv(5), 3);
  EXPECT_EQ(m->loc_to_glob.size(), 15);  // int(1.5 x 10)
  EXPECT_EQ(m->hash.hsize, 65536);
  // Bucket 5 holds its three rows in global order.
  const int64_t r = m->hashv(5);
  EXPECT_EQ(m->glb_lc(r, 1), 5);
  EXPECT_EQ(m->glb_lc(r + 1, 1), 65541);
  EXPECT_EQ(m->glb_lc(r + 2, 1), 131077);
  EXPECT_EQ(m->glb_lc(r + 2, 2), 8);
  // 196613 = 3 x 65536 + 5 also lands in bucket 5 but is not owned. Its -1 shows that the lookup
  // compares the whole global index and not just the bucket.
  std::vector<int64_t> a = {5, 65541, 131077, 196613, 199999};
  int32_t info = 0;
  m->lg2lv1(a, info);
  EXPECT_EQ(a, (std::vector<int64_t>{4, 6, 8, -1, 10}));
  // 32 + 4 x (65537 + 2) + 8 x (20 + 15) + the 65536-slot table.
  EXPECT_EQ(m->sizeof_(), 32 + 4 * (65537 + 2) + 8 * 35 + 32 + 16 * 65536);
}

// The bucket count is a power of two strictly above the number of local columns and at least
// 65536: 65535 columns still fit 65536 buckets, while 65536 columns need 131072. Rank 0 runs this
// alone, so hash_map_init must not wait for other processes.
TEST_F(HashMap, BucketCountFollowsTheLocalColumns) {
  if (coll_rank() != 0) return;
  struct Row {
    int64_t n, buckets;
  };
  for (const Row& r : {Row{65535, 65536}, Row{65536, 131072}, Row{2097152, 4194304}}) {
    std::vector<int32_t> vg(r.n, 0);
    kvl_hash_map m;
    int32_t info = 0;
    m.hash_map_init(coll_ctxt(), vg, info);
    ASSERT_EQ(info, 0);
    EXPECT_EQ(m.hashvsize, r.buckets) << r.n;
    EXPECT_EQ(m.hashv(r.buckets), r.n + 1);
  }
}

// Owned lists of every shape the bucket build tells apart (a leading run of consecutive
// indices, wrapping the bucket mask or longer than the bucket count, with other entries
// below, above and sharing its buckets; no run), with halo entries, some numbers skipped
// by lidx: the buckets hold every index after init and after assembly.
TEST_F(HashMap, BucketsOfEveryListShape) {
  const bool root = coll_rank() == 0;
  auto run = [](int64_t first, int64_t n) {
    std::vector<int64_t> v(n);
    for (int64_t i = 0; i < n; ++i) v[i] = first + i;
    return v;
  };
  auto cat = [](std::vector<int64_t> a, const std::vector<int64_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Row {
    const char* what;
    std::vector<int64_t> owned, halo;
    bool skip;  // halo through lidx, leaving numbers that hold no index
  };
  // The wrapping run covers 65530..65549, which fills buckets 65530..65535 and then 0..13; its
  // halo index 131066 joins bucket 65530 and 3 joins 65539 in bucket 3. In the next row 65636 and
  // 131172 share bucket 100 with the run's first entry. Without a run, 9, 65545 and 131081 share
  // bucket 9.
  const std::vector<Row> rows = {
      {"run from 1", run(1, 10), {}, false},
      {"run wrapping the mask", run(65530, 20), {3, 65529, 131066}, false},
      {"run with entries below and above", cat(run(100, 40), {5, 65636, 131172, 99, 140}), {36, 65637, 1}, true},
      {"run longer than the buckets", run(3, 4194304 + 700), {4194304 + 800, 2, 4194304 + 900}, false},
      {"no run", {9, 4, 65545, 7, 131081, 2}, {3, 65540}, true},
      {"empty", {}, {17, 65553}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    kvl_hash_map m;
    int32_t info = -7;
    // Only the root has indices, but the others must still enter the collective call, so they pass
    // an empty list.
    const std::vector<int64_t> none;
    (void)stderr_of([&] { m.init_vl(coll_ctxt(), root ? r.owned : none, info); });
    ASSERT_EQ(info, 0);
    if (!root) continue;
    expect_buckets_hold(m);
    // init_vl takes the global size from the largest listed index. Some halo indices lie above it
    // and would be refused as out of range, so the sizes are widened before the insertion.
    m.global_rows = m.global_cols = 8000000;
    std::vector<int64_t> h = r.halo;
    std::vector<int32_t> lidx(h.size());
    // Takes every second number after the owned ones: with 6 owned and two halo entries the
    // numbers are 7 and 9, and 8 is left without an index.
    for (std::size_t k = 0; k < h.size(); ++k) lidx[k] = m.get_lr() + 2 * static_cast<int32_t>(k) + 1;
    if (r.skip) {
      m.lg2lv1_ins(h, info, {}, std::span<const int32_t>(lidx));
    } else {
      m.lg2lv1_ins(h, info);
    }
    ASSERT_EQ(info, 0);
    m.asb(info);
    ASSERT_EQ(info, 0);
    expect_buckets_hold(m);
    std::vector<int64_t> g = cat(r.owned, r.halo);
    m.lg2lv1(g, info);
    // Owned entries keep their list position as local number. Halo entries follow directly, or
    // carry the number given in lidx when numbers were skipped.
    for (std::size_t k = 0; k < g.size(); ++k) {
      EXPECT_EQ(g[k], k < r.owned.size() ? static_cast<int64_t>(k + 1) : (r.skip ? lidx[k - r.owned.size()] : int64_t(k + 1)))
          << k;
    }
  }
  // A rebuild that needs more buckets and cannot have them keeps the old ones whole.
  {
    kvl_hash_map m;
    int32_t info = 0;
    // 65535 columns are the most that 65536 buckets serve. The one halo index makes 65536 columns,
    // so asb has to allocate 131072 buckets, and that allocation is made to fail.
    m.init_vl(coll_ctxt(), root ? run(1, 65535) : std::vector<int64_t>{}, info);
    ASSERT_EQ(info, 0);
    if (root) {
      m.global_rows = m.global_cols = 70000;
      std::vector<int64_t> h = {65537};
      m.lg2lv1_ins(h, info);
      kvl::alloc_fault::arm(0);
      (void)stderr_of([&] { m.asb(info); });
      kvl::alloc_fault::disarm();
      pop_error_records();
      EXPECT_EQ(info, -4);
      EXPECT_EQ(m.hashvsize, 65536);
      // All three must still convert after the failure: the two owned indices from the old buckets
      // and 65537, as local 65536, from the hash table, which a failed assembly must not release.
      std::vector<int64_t> g = {65535, 65537, 1};
      m.lg2lv1(g, info);
      EXPECT_EQ(g, (std::vector<int64_t>{65535, 65536, 1}));
    }
  }
  // A repeat after a run, within it or among the other entries: -1 everywhere.
  for (const std::vector<int64_t>& v : {cat(run(1, 4), {2}), cat(run(1, 6), {9, 9})}) {
    kvl_hash_map m;
    int32_t info = 0;
    // The lists are 1,2,3,4,2 and 1..6,9,9. Only the root holds the repeat, yet every process has
    // to see -1 and end with a null map.
    m.init_vl(coll_ctxt(), root ? v : std::vector<int64_t>{}, info);
    EXPECT_EQ(info, -1);
    EXPECT_TRUE(m.is_null());
  }
}

// An empty process still gets the minimum of 65536 buckets. All row starts are then 1, so every
// lookup scans an empty range and answers -1, before assembly as well as after it.
TEST_F(HashMap, AProcessThatOwnsNothing) {
  if (coll_np() < 2) GTEST_SKIP() << "needs a foreign owner";
  const std::vector<int32_t> vg(50, (coll_rank() + 1) % coll_np());
  kvl_hash_map m;
  int32_t info = 0;
  m.hash_map_init(coll_ctxt(), vg, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(m.get_lr(), 0);
  EXPECT_EQ(m.get_lc(), 0);
  EXPECT_EQ(m.hashvsize, 65536);
  EXPECT_EQ(m.hashv(0), 1);
  EXPECT_EQ(m.hashv(65536), 1);
  std::vector<int64_t> a = {1, 25, 50};
  m.lg2lv1(a, info);
  EXPECT_EQ(a, (std::vector<int64_t>{-1, -1, -1}));
  m.asb(info);
  a = {1, 25, 50};
  m.lg2lv1(a, info);
  EXPECT_EQ(a, (std::vector<int64_t>{-1, -1, -1}));
}

// The insertion into a second list converts a copy of the first min(sizes) entries of idxin
// there: a mask or lidx too short for them converts nothing (-1) and leaves the copy; an
// idxin longer than idxout then gives -3 and the line, whatever came before.
TEST_F(HashMap, InsertionIntoAShortOutputKeepsTheCopyAndTellsIt) {
  const bool root = coll_rank() == 0;
  kvl_hash_map m;
  int32_t info = -7;
  // Process 0 owns 5, 2, 3 as local 1, 2, 3 of the space 1..5.
  (void)stderr_of([&] { m.init_vl(coll_ctxt(), root ? std::vector<int64_t>{5, 2, 3} : std::vector<int64_t>{}, info); });
  ASSERT_EQ(info, 0);
  if (!root) return;
  using L = std::vector<int32_t>;
  // Besides the inputs, each row gives the expected output, the info code, the output length and
  // the local column count afterwards. In the halo row 4 and 1 become local 4 and 5, while the
  // third entry has no room in the output and is not converted.
  const struct {
    ConvCase c;
    bool line;
  } rows[] = {
      {{"short output", Op::lg2lv2_ins, {5, 2}, {1}, -3, {}, false, {}, 1, 3}, true},
      {{"short output, halo", Op::lg2lv2_ins, {4, 1, 2}, {4, 5}, -3, {}, false, {}, 2, 5}, true},
      {{"short output, mask", Op::lg2lv2_ins, {2, 5, 3}, {-1, 1}, -3, "FT", false, {}, 2, 3}, true},
      {{"short output and short mask", Op::lg2lv2_ins, {5, 2, 3}, {5, 2}, -3, "T", false, {}, 2, 3}, true},
      {{"short output and short lidx", Op::lg2lv2_ins, {4, 5, 1}, {4, 5}, -3, {}, false, L{9}, 2, 3}, true},
      {{"short mask", Op::lg2lv2_ins, {5, 2}, {5, 2}, -1, "T", false, {}, 2, 3}, false},
      {{"short lidx", Op::lg2lv2_ins, {4, 1}, {4, 1}, -1, {}, false, L{9}, 2, 3}, false},
  };
  for (const auto& r : rows) {
    // Each row has to start from the same three columns: the halo row reaches 5 and the row after
    // it expects 3 again, so the cases must not leave insertions behind in m.
    const std::string err = stderr_of([&] { maps_test::check_cases(m, {r.c}); });
    EXPECT_EQ(err, r.line ? " g2lv2_ins err -3\n" : "") << r.c.what;
  }
}

// Halo 7 -> 11 and 65542 -> 12 on top of the ten owned indices.
TEST_F(HashMap, ConversionTable) {
  if (coll_np() < 2) GTEST_SKIP() << "needs a foreign owner";
  auto m = with_halo({7, 65542});
  ASSERT_EQ(m->get_lc(), 12);
  using L = std::vector<int32_t>;
  // Lookups that insert nothing, reused below in the build, update and assembled states because
  // the answers must not depend on where an index is stored. Masked-out entries keep their old
  // value here, unlike in the inserting calls, and a short output only shortens the work without
  // raising -3.
  const std::vector<ConvCase> common = {
      {"lg2lv1", Op::lg2lv1, {1, 5, 7, 65542, 8, 0, 200001}, {1, 4, 11, 12, -1, -1, -1}},
      {"lg2lv1 owned", Op::lg2lv1, {5, 7}, {4, -1}, 0, {}, true},
      {"lg2lv1 mask leaves false entries", Op::lg2lv1, {7, 7}, {7, 11}, 0, "FT"},
      {"lg2lv1 short mask", Op::lg2lv1, {7, 7}, {7, 7}, -1, "T"},
      {"lg2lv2 short out, no -3", Op::lg2lv2, {5, 7, 1}, {4, 11}, 0, {}, false, {}, 2},
      {"lg2lv2 mask covers the input", Op::lg2lv2, {5, 7}, {99}, -1, "T", false, {}, 1},
      {"lg2ls1", Op::lg2ls1, {7}, {11}},
      {"lg2ls2 false mask", Op::lg2ls2, {7}, {99}, 0, "F"},
      {"ll2gv1", Op::ll2gv1, {1, 11, 12, 13, 0}, {1, 7, 65542, -1, -1}},
      {"ll2gv1 owned", Op::ll2gv1, {11, 4}, {-1, 5}, 0, {}, true},
      {"ll2gv1 mask", Op::ll2gv1, {11, 4}, {11, 5}, 0, "FT"},
      {"ll2gv2", Op::ll2gv2, {4, 11}, {5, 7}},
      {"ll2gv2 short mask", Op::ll2gv2, {4, 11}, {4, 11}, -1, "T"},
      {"ll2gs2 false mask", Op::ll2gs2, {4}, {99}, 0, "F"},
  };
  // Insertions on top of 12 columns, the last number being the column count afterwards. A new
  // index takes the next number or the one in lidx; lidx 20 raises the count to 20. A requested
  // number that is owned (3) or already used (11) gives -1 for that entry alone, and a known index
  // keeps its number whatever lidx says.
  const std::vector<ConvCase> build = {
      {"lg2lv1_ins twice", Op::lg2lv1_ins, {8, 7, 8}, {13, 11, 13}, 0, {}, false, {}, -1, 13},
      {"lg2lv1_ins mask sets false entries", Op::lg2lv1_ins, {8, 9}, {-1, 13}, 0, "FT", false, {}, -1, 13},
      {"lg2lv1_ins out of range", Op::lg2lv1_ins, {0, 200001}, {-1, -1}, 0, {}, false, {}, -1, 12},
      {"lg2lv1_ins lidx", Op::lg2lv1_ins, {8}, {20}, 0, {}, false, L{20}, -1, 20},
      {"lg2lv1_ins lidx of a known index", Op::lg2lv1_ins, {7}, {11}, 0, {}, false, L{20}, -1, 12},
      {"lg2lv1_ins lidx owned", Op::lg2lv1_ins, {8, 9}, {-1, 13}, 0, {}, false, L{3, 13}, -1, 13},
      {"lg2lv1_ins lidx taken", Op::lg2lv1_ins, {8}, {-1}, 0, {}, false, L{11}, -1, 12},
      {"lg2lv1_ins short lidx", Op::lg2lv1_ins, {8, 9}, {8, 9}, -1, {}, false, L{13}, -1, 12},
      {"lg2lv1_ins short mask", Op::lg2lv1_ins, {8, 9}, {8, 9}, -1, "T", false, {}, -1, 12},
      {"lg2lv2_ins mask", Op::lg2lv2_ins, {8, 9}, {-1, 13}, 0, "FT", false, {}, -1, 13},
      {"lg2ls1_ins", Op::lg2ls1_ins, {8}, {13}, 0, {}, false, {}, -1, 13},
      {"lg2ls2_ins false mask", Op::lg2ls2_ins, {8}, {99}, 0, "F", false, {}, -1, 12},
  };
  maps_test::check_cases(*m, common);
  maps_test::check_cases(*m, build);
  // Out-of-place forms with a short output: the prefix, -3 and a line.
  int32_t info = 0;
  std::vector<int32_t> o1(1, 99);
  std::vector<int64_t> o8(1, 99);
  const std::vector<int64_t> gin = {8, 9};
  const std::vector<int32_t> lin = {4, 11};
  std::unique_ptr<kvl_indx_map> w;
  // Works on a clone so that the insertion of 8 does not change m, whose 12 columns the later
  // tables rely on.
  m->clone(w, info);
  EXPECT_EQ(stderr_of([&] { w->lg2lv2_ins(gin, o1, info); }), " g2lv2_ins err -3\n");
  EXPECT_EQ(info, -3);
  EXPECT_EQ(o1[0], 13);
  // Only the prefix that fits is inserted: 8 takes local 13, and 9 leaves no trace in the map.
  EXPECT_EQ(w->get_lc(), 13);
  EXPECT_EQ(stderr_of([&] { w->ll2gv2(lin, o8, info); }), " l2gv2 err -3\n");
  EXPECT_EQ(info, -3);
  EXPECT_EQ(o8[0], 5);

  // Update state: conversions as in build, insertion refused without a message.
  m->set_state(kvl_map_state_update_);
  maps_test::check_cases(*m, common);
  // Outside the build states even a known index such as 7 comes back as -1 from the inserting
  // calls, though the plain lookup still finds it. The short output still ends in -3.
  const std::vector<ConvCase> refused = {
      {"lg2lv1_ins refused", Op::lg2lv1_ins, {8, 7}, {-1, -1}, -1},
      {"lg2lv2_ins refused, short out", Op::lg2lv2_ins, {8, 7}, {-1}, -3, {}, false, {}, 1},
      {"lg2ls1_ins refused", Op::lg2ls1_ins, {7}, {-1}, -1},
  };
  maps_test::check_cases(*m, refused);
  // The overlap build state must accept the same insertions with the same results as the ordinary
  // build state.
  m->set_state(kvl_map_state_ovl_build_);
  maps_test::check_cases(*m, build);

  // Assembled: every local index in the buckets, no table, insertion refused.
  m->set_state(kvl_map_state_build_);
  m->asb(info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(m->get_state(), kvl_map_state_assembled_);
  EXPECT_FALSE(m->hash.table.allocated());
  EXPECT_EQ(m->glb_lc.extent(1), 12);
  maps_test::check_cases(*m, common);
  maps_test::check_cases(*m, refused);

  m->set_state(kvl_map_state_null_);
  std::vector<int64_t> x = {1, 7};
  // In the null state the conversion to local numbers fails as a whole: the entry with a false
  // mask is set to -1 too, whereas a valid map would leave it alone.
  const bool ft[] = {false, true};
  EXPECT_EQ(stderr_of([&] { m->lg2lv1(x, info, std::span<const bool>(ft)); }), " Hash status: invalid  -1\n");
  EXPECT_EQ(x, (std::vector<int64_t>{-1, -1}));
  EXPECT_EQ(info, -1);
  std::vector<int64_t> y = {4};
  // The direction from local to global still answers in the null state, here 4 to 5.
  m->ll2gv1(y, info);
  EXPECT_EQ(y, (std::vector<int64_t>{5}));
}

// Reinit takes an assembled map back to the build state. The three halo indices have to return to
// the hash table under their old numbers 11..13, and owners and neighbours must survive.
TEST_F(HashMap, ReinitKeepsEveryNumber) {
  if (coll_np() < 2) GTEST_SKIP() << "needs a foreign owner";
  auto m = with_halo({7, 65542, 9});
  int32_t info = 0;
  const std::vector<int32_t> owners = {1, 1, 0};
  m->set_halo_owner(owners, info);
  m->set_p_adjcncy(std::vector<int32_t>{1});
  m->asb(info);
  ASSERT_EQ(info, 0);
  // Records the global index of each local number before the reinit. Converting the list back
  // afterwards must give 1..13 in order, which proves that no number moved.
  std::vector<int64_t> before(13);
  for (int64_t l = 1; l <= 13; ++l) before[l - 1] = l;
  m->ll2gv1(before, info);
  m->reinit(info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(m->get_state(), kvl_map_state_build_);
  EXPECT_EQ(m->get_lr(), 10);
  EXPECT_EQ(m->get_lc(), 13);
  EXPECT_EQ(m->hash.nk, 3);
  std::vector<int64_t> g = before;
  m->lg2lv1(g, info);
  for (int64_t l = 1; l <= 13; ++l) EXPECT_EQ(g[l - 1], l);
  EXPECT_EQ(values(m->halo_owner), owners);
  EXPECT_EQ(values(m->p_adjcncy), (std::vector<int32_t>{1}));
  // Insertion goes on after the old halo.
  std::vector<int64_t> n = {8};
  m->lg2lv1_ins(n, info);
  EXPECT_EQ(n, (std::vector<int64_t>{14}));

  // A step that fails: 4010 under hash_reinit.
  m->asb(info);
  kvl::alloc_fault::arm(0);
  m->reinit(info);
  kvl::alloc_fault::disarm();
  EXPECT_EQ(info, kvl_err_from_subroutine_);
  const auto recs = pop_error_records();
  ASSERT_FALSE(recs.empty());
  EXPECT_EQ(recs[0].name, "hash_reinit");
}

TEST_F(HashMap, InsertionFailures) {
  if (coll_np() < 2) GTEST_SKIP() << "needs a foreign owner";
  // A table without storage: 4013 with the table's code.
  {
    auto m = ten_owned();
    int32_t info = 0;
    // Assembly releases the hash table, and forcing the state back to build leaves a map that
    // accepts insertions but has no table to put them in.
    m->asb(info);
    m->set_state(kvl_map_state_build_);
    std::vector<int64_t> a = {8};
    m->lg2lv1_ins(a, info);
    EXPECT_EQ(info, hashoutofmemory);
    const auto recs = pop_error_records();
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs[0].code, kvl_err_from_subroutine_ai_);
    EXPECT_EQ(recs[0].name, "hash_g2lv1_ins");
    EXPECT_EQ(recs[0].text, "SearchInsKeyVal");
    EXPECT_EQ(recs[0].ints[0], hashoutofmemory);
  }
  // loc_to_glob holds 15: the sixth halo index needs it to grow.
  auto m = with_halo({4, 6, 7, 8, 9});
  ASSERT_EQ(m->get_lc(), 15);
  const bool t[] = {true};
  // 16 is the number the insertion would choose itself, so the variants with and without lidx both
  // need a sixteenth entry in loc_to_glob.
  const int32_t l16[] = {16};
  struct Row {
    bool mask, lidx;
    const char* line;
  };
  for (const Row& r : {Row{true, true, " Problem 5: 4010 16 15\n"}, Row{false, true, " Problem 6: 4010 16 15\n"},
                       Row{true, false, " Problem 7: 4010 16 15\n"}, Row{false, false, " Problem 8: 4010 16 15\n"}}) {
    SCOPED_TRACE(r.line);
    std::unique_ptr<kvl_indx_map> w;
    int32_t info = 0;
    // Every variant starts from a fresh clone with 15 columns, made before the fault is armed so
    // that the copy itself cannot fail.
    m->clone(w, info);
    std::vector<int64_t> a = {10};
    kvl_mask_v mk;
    kvl_lidx_v li;
    if (r.mask) mk = std::span<const bool>(t);
    if (r.lidx) li = std::span<const int32_t>(l16);
    // The hash table still has room, so the first allocation of the call is the growth of
    // loc_to_glob, as the recorded text kvl_ensure_size confirms.
    kvl::alloc_fault::arm(0);
    const std::string err = stderr_of([&] { w->lg2lv1_ins(a, info, mk, li); });
    kvl::alloc_fault::disarm();
    EXPECT_EQ(err, r.line);
    EXPECT_EQ(info, 16);
    const auto recs = pop_error_records();
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs[0].code, kvl_err_from_subroutine_ai_);
    EXPECT_EQ(recs[0].text, "kvl_ensure_size");
    EXPECT_EQ(recs[0].ints[0], 16);
  }
  // Without the fault it grows by 500.
  std::vector<int64_t> a = {10};
  int32_t info = 0;
  m->lg2lv1_ins(a, info);
  EXPECT_EQ(a, (std::vector<int64_t>{16}));
  EXPECT_EQ(m->loc_to_glob.size(), 515);
}

// Rank p owns p+1, p+1+np, ... in descending order: the collective initialisation.
TEST_F(HashMap, OwnedListsOnEveryProcessCount) {
  const int32_t np = coll_np(), me = coll_rank();
  // Not a multiple of np in general, so the processes own different numbers of indices: with np =
  // 2, n is 13, and rank 0 owns 7 of them, rank 1 the other 6.
  const int64_t n = 5 * np + 3;
  std::vector<int64_t> vl;
  for (int64_t g = n; g >= 1; --g) {
    if ((g - 1) % np == me) vl.push_back(g);
  }
  kvl_hash_map m;
  int32_t info = -7;
  m.init_vl(coll_ctxt(), vl, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(m.get_gr(), n);
  EXPECT_EQ(m.get_lr(), static_cast<int32_t>(vl.size()));
  std::vector<int64_t> g = vl;
  m.lg2lv1(g, info);
  // Local numbers follow the order of the list and not of the indices, so the largest owned index
  // becomes local 1.
  for (std::size_t i = 0; i < g.size(); ++i) EXPECT_EQ(g[i], static_cast<int64_t>(i + 1));
  std::vector<int64_t> l = g;
  m.ll2gv1(l, info);
  EXPECT_EQ(l, vl);
}

TEST_F(HashMap, InitChecksItsInput) {
  const bool root = coll_rank() == 0;
  const std::vector<int64_t> none;
  {
    kvl_hash_map m;
    int32_t info = -7;
    // The largest index is 5 but only 3 are listed, so the sizes disagree. That is a warning on
    // the root only; the init still succeeds with global size 5.
    const std::vector<int64_t> v = {1, 2, 5};
    const std::string err = stderr_of([&] { m.init_vl(coll_ctxt(), root ? v : none, info); });
    EXPECT_EQ(info, 0);
    EXPECT_EQ(m.get_gr(), 5);
    EXPECT_EQ(err, root ? " hash_map_init_vl  Warning: we got to hash_init_vl but there is a mismatch\n"
                          " hash_map_init_vl         : in the global sizes! 5 3\n"
                        : "");
  }
  for (const std::vector<int64_t>& v : {std::vector<int64_t>{1, 1, 3}, std::vector<int64_t>{0, 2}}) {
    kvl_hash_map m;
    int32_t info = 0;
    // In both lists the largest index equals the entry count (3 and 2), so the size comparison
    // finds nothing and no warning appears. The repeated 1 and the index 0 have to be caught by
    // other checks.
    const std::string err = stderr_of([&] { m.init_vl(coll_ctxt(), root ? v : none, info); });
    EXPECT_EQ(info, -1);
    EXPECT_EQ(err, "");
    EXPECT_TRUE(m.is_null());
    EXPECT_FALSE(m.hashv.allocated());
  }
  // Local failures of the common part: -2 and -3 there, -1 elsewhere.
  struct Row {
    int64_t ok;
    int32_t info;
    const char* line;
  };
  // One index per process, together 1..np without gaps, so the lists themselves are valid and any
  // failure comes from the armed allocation.
  const std::vector<int64_t> mine = {coll_rank() + 1};
  for (const Row& r : {Row{0, -2, ""}, Row{1, -3, " from Hash_Init inside init_vlu -512\n"}}) {
    kvl_hash_map m;
    int32_t info = 0;
    // Armed on the root alone with the number of allocations that may still succeed: the first
    // failing gives -2, the second -3. The other processes must learn of it and return -1 with a
    // null map.
    if (root) kvl::alloc_fault::arm(r.ok);
    const std::string err = stderr_of([&] { m.init_vl(coll_ctxt(), mine, info); });
    kvl::alloc_fault::disarm();
    pop_error_records();
    EXPECT_EQ(info, root ? r.info : -1);
    if (root) {
      EXPECT_NE(err.find(r.line), std::string::npos) << err;
    }
    EXPECT_TRUE(m.is_null());
  }
  const kvl_ctxt_type no;
  kvl_hash_map n;
  int32_t info = 0;
  EXPECT_EQ(stderr_of([&] { n.init_vl(no, mine, info); }), " Invalid ctxt\n");
  EXPECT_EQ(info, -1);
  // Valid ranks are 0..np - 1, so the second owner is one too high. The missing context is
  // reported first; only with a valid context does the owner check give 580.
  const std::vector<int32_t> vg = {0, coll_np()};
  EXPECT_EQ(stderr_of([&] { n.hash_map_init(no, vg, info); }), " Invalid ctxt:\n");
  EXPECT_EQ(info, -1);
  n.hash_map_init(coll_ctxt(), vg, info);
  EXPECT_EQ(info, 580);
  EXPECT_TRUE(n.is_null());
}

TEST_F(HashMap, AssemblyCloneAndFree) {
  if (coll_np() < 2) GTEST_SKIP() << "needs a foreign owner";
  auto m = with_halo({7});
  int32_t info = 0;
  // Buckets that cannot be rebuilt: the line, the code, still in build state.
  kvl::alloc_fault::arm(0);
  const std::string err = stderr_of([&] { m->asb(info); });
  kvl::alloc_fault::disarm();
  pop_error_records();
  EXPECT_EQ(info, -4);
  EXPECT_EQ(err, " Error from bld_g2l_map -4\n");
  EXPECT_EQ(m->get_state(), kvl_map_state_build_);

  // Starts as an object of the base type to show that clone replaces it with one of the source's
  // own type; the cast below depends on the typeid check.
  std::unique_ptr<kvl_indx_map> c = std::make_unique<kvl_indx_map>();
  m->clone(c, info);
  ASSERT_EQ(info, 0);
  ASSERT_EQ(typeid(*c), typeid(kvl_hash_map));
  auto& h = static_cast<kvl_hash_map&>(*c);
  EXPECT_EQ(h.sizeof_(), m->sizeof_());
  EXPECT_EQ(h.hashv.lbound(), 0);
  EXPECT_EQ(h.hash.nk, 1);
  // The clone numbers its new index 12 while m stays at 11 columns, so the two share no storage.
  std::vector<int64_t> x = {8};
  h.lg2lv1_ins(x, info);
  EXPECT_EQ(x, (std::vector<int64_t>{12}));
  EXPECT_EQ(m->get_lc(), 11);
  maps_test::check_clone_failures(*m, "hash_clone");
  m->free();
  EXPECT_TRUE(m->is_null());
  EXPECT_FALSE(m->hashv.allocated());
  EXPECT_FALSE(m->glb_lc.allocated());
  EXPECT_FALSE(m->hash.table.allocated());
  // What remains of the full size formula without arrays: the fixed 32, 4 x 2, and 32 for an empty
  // hash table.
  EXPECT_EQ(m->sizeof_(), 32 + 8 + 32);
  // A freed map can be initialised again.
  const std::vector<int32_t> vg(4, coll_rank());
  m->hash_map_init(coll_ctxt(), vg, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(m->get_lr(), 4);
}

}  // namespace

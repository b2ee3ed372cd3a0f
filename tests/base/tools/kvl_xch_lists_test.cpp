#include "korvel/base/internals/kvi_xch_lists.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "korvel/base/internals/kvi_common.hpp"
#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/desc/kvl_hash_map.hpp"
#include "tests/base/modules/desc/desc_cases.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using desc_test::arr;
using desc_test::values;
using kvl_test::pop_error_records;
using V = std::vector<int32_t>;

struct XchLists : kvl_test::ErrorStateTest {};

// The dependency list of one process's temporary list (the other processes list nothing).
V dep_list(const V& tmp, bool bld, bool upd, int32_t& info) {
  kvl::Array1<int32_t> dl, len;
  kvi_xtr_loc_dl(coll_ctxt(), bld, upd, tmp, dl, len, info);
  if (info != 0) return {};
  EXPECT_EQ(len.lbound(), 0);
  EXPECT_EQ(len(coll_np()), 0);
  EXPECT_EQ(len(coll_rank()), dl.size());
  return values(dl);
}

TEST_F(XchLists, DependencyListOnOneProcess) {
  if (coll_np() != 1) GTEST_SKIP();
  const struct {
    V tmp;
    bool bld, upd;
    V dl;
  } cases[] = {
      {{-1}, true, false, {}},
      {{0, 2, 1, 2, -1}, true, false, {0}},
      {{0, 1, 3, 0, 1, 1, -1}, false, true, {0}},
      // A count-0 record counts in build state unless the entry after the count is 0.
      {{0, 0, 5, -1}, true, false, {0}},
      {{0, 0, 0, -1}, true, false, {}},
      {{0, 0, 5, -1}, false, true, {}},
      // A skipped update-state record is not checked.
      {{7, 0, -1}, false, true, {}},
  };
  for (const auto& c : cases) {
    int32_t info = -7;
    EXPECT_EQ(dep_list(c.tmp, c.bld, c.upd, info), c.dl);
    EXPECT_EQ(info, 0);
  }
}

TEST_F(XchLists, DependencyListErrors) {
  int32_t info = -7;
  const int32_t np = coll_np();
  dep_list({np, 1, 1, -1}, true, false, info);
  EXPECT_EQ(info, 9999);
  auto recs = pop_error_records();
  ASSERT_EQ(recs.size(), 1U);
  EXPECT_EQ(recs[0].name, "kvi_extrct_dl");
  EXPECT_EQ(recs[0].ints[0], 1);
  EXPECT_EQ(recs[0].ints[1], np);
  // A process number out of range is refused in update state too.
  dep_list({-2, 1, 1, -1}, false, true, info);
  EXPECT_EQ(info, 9999);
  recs = pop_error_records();
  ASSERT_EQ(recs.size(), 1U);
  EXPECT_EQ(recs[0].ints[1], -2);
  if (np == 1) {
    dep_list({-1}, false, false, info);
    EXPECT_EQ(info, 2020);
    pop_error_records();
  }
}

TEST_F(XchLists, AssembledListsOfOneProcess) {
  if (coll_np() != 1) GTEST_SKIP();
  kvl_desc_type d = desc_test::repl_desc(10);
  const struct {
    V tmp, out;
    int32_t nxch, nsnd, nrcv;
  } cases[] = {
      {{-1}, {-1}, 0, -5, -5},
      // A record for itself is exchanged with itself.
      {{0, 2, 1, 2, -1}, {0, 2, 1, 2, 2, 1, 2, -1}, 1, 2, 2},
      // Records for one process are merged in order of appearance.
      {{0, 1, 7, 0, 2, 3, 4, -1}, {0, 3, 7, 3, 4, 3, 7, 3, 4, -1}, 1, 3, 3},
  };
  for (const auto& c : cases) {
    kvl::Array1<int32_t> out;
    int32_t nxch = -5, nsnd = -5, nrcv = -5, info = -7;
    kvi_crea_index(d, c.tmp, out, nxch, nsnd, nrcv, info);
    EXPECT_EQ(info, 0);
    ASSERT_GE(out.size(), static_cast<int64_t>(c.out.size()));
    EXPECT_EQ(V(out.begin(), out.begin() + static_cast<int64_t>(c.out.size())), c.out);
    EXPECT_EQ(nxch, c.nxch);
    EXPECT_EQ(nsnd, c.nsnd);
    EXPECT_EQ(nrcv, c.nrcv);
  }
}

// Each process owns 4 indices; process p asks process p+1 (cyclic) for its first two, in
// reverse order, with two records. The receiver answers with a record of nerv = 0 unless
// it asks too.
TEST_F(XchLists, NeighboursExchangeInAscendingOrder) {
  const int32_t me = coll_rank(), np = coll_np();
  if (np < 2) GTEST_SKIP();
  kvl_desc_type d = desc_test::block_desc(4);
  const int32_t q = (me + 1) % np;
  int32_t info = -7;
  auto ins = arr<int64_t>({4 * q + 2, 4 * q + 1});
  d.g2lv1_ins(std::span<int64_t>(ins.data(), 2), info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(values(ins), (std::vector<int64_t>{5, 6}));
  const V tmp{q, 1, 5, q, 1, 6, -1};
  kvl::Array1<int32_t> out;
  int32_t nxch = 0, nsnd = 0, nrcv = 0;
  kvi_crea_index(d, tmp, out, nxch, nsnd, nrcv, info);
  ASSERT_EQ(info, 0);
  const int32_t prev = (me + np - 1) % np;
  V want;
  if (np == 2) {
    want = {q, 2, 5, 6, 2, 2, 1, -1};
  } else {
    const V to_q{q, 2, 5, 6, 0};
    const V to_prev{prev, 0, 2, 2, 1};
    if (prev < q) {
      want = to_prev;
      want.insert(want.end(), to_q.begin(), to_q.end());
    } else {
      want = to_q;
      want.insert(want.end(), to_prev.begin(), to_prev.end());
    }
    want.push_back(-1);
  }
  EXPECT_EQ(V(out.begin(), out.begin() + static_cast<int64_t>(want.size())), want);
  EXPECT_EQ(nxch, np == 2 ? 1 : 2);
  EXPECT_EQ(nsnd, 2);
  EXPECT_EQ(nrcv, 2);
}

// Process 0 cannot have the list of a context without neighbours, the flags of its dependency
// list or the room of the results, all had before the one all-to-all: it fails with 4000, the
// others with 4010 "on another process", and the next call builds the list.
TEST_F(XchLists, MemoryRefusedOnOneProcessFailsEverywhere) {
  const int32_t me = coll_rank(), np = coll_np();
  kvl_desc_type d = desc_test::block_desc(4);
  const int32_t q = (me + 1) % np;
  int32_t info = -7;
  auto ins = arr<int64_t>({4 * q + 1});
  if (np > 1) d.g2lv1_ins(std::span<int64_t>(ins.data(), 1), info);
  const V tmp = np > 1 ? V{q, 1, 5, -1} : V{-1};
  for (const int64_t ok_before : {0, 1, 2}) {
    if (me == 0) kvl::alloc_fault::arm(ok_before);
    kvl::Array1<int32_t> out;
    int32_t nxch = 0, nsnd = 0, nrcv = 0;
    kvi_crea_index(d, tmp, out, nxch, nsnd, nrcv, info);
    kvl::alloc_fault::disarm();
    const auto recs = pop_error_records();
    kvl_test::reset_error_state();
    EXPECT_EQ(info, me == 0 ? kvl_err_alloc_dealloc_ : kvl_err_from_subroutine_) << ok_before;
    ASSERT_EQ(recs.size(), 1u) << ok_before;
    EXPECT_EQ(recs[0].name, me == 0 && ok_before == 0 ? "kvi_crea_index" : "kvi_extrct_dl") << ok_before;
    if (me != 0) {
      EXPECT_EQ(recs[0].text, "on another process");
    }
  }
  kvl::Array1<int32_t> out;
  int32_t nxch = 0, nsnd = 0, nrcv = 0;
  kvi_crea_index(d, tmp, out, nxch, nsnd, nrcv, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(nxch, np > 2 ? 2 : np - 1);
}

// A block map whose conversions are not taken as inverse to each other: the receive indices
// are converted back from the globals sent.
struct converting_block_map : kvl_gen_block_map {
  bool g2l_undoes_l2g() const override { return false; }
};
// The same blocks in a hash map, which keeps the receive indices too, and in one that
// converts them back.
struct block_hash_map : kvl_hash_map {
  void gen_block_map_init(const kvl_ctxt_type& ctxt, int32_t nl, int32_t& info) {
    std::vector<int64_t> vl(static_cast<std::size_t>(nl));
    for (int32_t k = 0; k < nl; ++k) vl[static_cast<std::size_t>(k)] = int64_t{nl} * coll_rank() + k + 1;
    init_vl(ctxt, vl, info);
  }
};
struct converting_hash_map : block_hash_map {
  bool g2l_undoes_l2g() const override { return false; }
};

// Each process needs k + 1 indices of the process k ranks on (so that the counts differ by
// direction), in a scattered order, through records of one index (as the halo builder
// writes them) and one of two with a repeat, and lists two of its own for itself: the
// receive indices kept and converted back agree.
TEST_F(XchLists, KeptAndConvertedReceiveIndicesAgree) {
  const int32_t me = coll_rank(), np = coll_np();
  auto assembled = [&](auto* tag) {
    using M = std::remove_pointer_t<decltype(tag)>;
    kvl_desc_type d =
        desc_test::desc_of<M>([&](M& m, int32_t& info) { m.gen_block_map_init(coll_ctxt(), 5, info); });
    V tmp;
    int32_t want_rcv = 2;
    for (int32_t k = 1; k < np; ++k) {
      const int32_t q = (me + k) % np;
      std::vector<int64_t> g = {5 * q + 3, 5 * q + 1, 5 * q + 5, 5 * q + 2, 5 * q + 4};
      g.resize(static_cast<std::size_t>(std::min(k + 1, 5)));
      want_rcv += static_cast<int32_t>(g.size()) + 2;
      int32_t info = -7;
      d.g2lv1_ins(g, info);
      EXPECT_EQ(info, 0);
      for (int64_t l : g) tmp.insert(tmp.end(), {q, 1, static_cast<int32_t>(l)});
      tmp.insert(tmp.end(), {q, 2, static_cast<int32_t>(g.back()), static_cast<int32_t>(g[0])});
    }
    tmp.insert(tmp.end(), {me, 2, 4, 2, -1});
    kvl::Array1<int32_t> out;
    int32_t nxch = 0, nsnd = 0, nrcv = 0, info = -7;
    kvi_crea_index(d, tmp, out, nxch, nsnd, nrcv, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(nxch, np);
    EXPECT_EQ(nrcv, want_rcv);
    // The records up to the ending -1, and where the one for this process starts.
    int64_t i = 0, self = -1;
    while (i < out.size() && out[i] != -1) {
      if (out[i] == me) self = i;
      i += out[i + 1] + out[i + 2 + out[i + 1]] + 3;
    }
    EXPECT_LT(i, out.size());
    EXPECT_GE(self, 0);
    return std::pair{V(out.begin(), out.begin() + i + 1), self};
  };
  const auto [kept, self] = assembled(static_cast<kvl_gen_block_map*>(nullptr));
  EXPECT_EQ(kept, assembled(static_cast<converting_block_map*>(nullptr)).first);
  EXPECT_EQ(kept, assembled(static_cast<block_hash_map*>(nullptr)).first);
  EXPECT_EQ(kept, assembled(static_cast<converting_hash_map*>(nullptr)).first);
  // The record for itself: (4, 2) received and sent.
  ASSERT_LE(self + 7, static_cast<int64_t>(kept.size()));
  EXPECT_EQ(V(kept.begin() + self, kept.begin() + self + 7), (V{me, 2, 4, 2, 2, 4, 2}));
}

// Ascending lists, values packed closely (through the bit table, below 0 too) and spread
// widely (sorted); in place, process numbers (through the table on the stack, up to 4095) and
// any others.
TEST(DistinctSorted, AscendingWithoutRepeats) {
  constexpr int32_t big = std::numeric_limits<int32_t>::max(), small = std::numeric_limits<int32_t>::min();
  const struct {
    V in, out;
  } cases[] = {
      {{}, {}},
      {{7}, {7}},
      {{1, 1, 2, 5, 5}, {1, 2, 5}},
      {{3, 3, 1}, {1, 3}},
      {{2, -1, 2, 0, -1, 63, 64, 1}, {-1, 0, 1, 2, 63, 64}},
      {{1000000, 1, 500000, 1}, {1, 500000, 1000000}},
      {{big, small, 0, big}, {small, 0, big}},
      {{4095, 64, 4095, 0, 63, 64}, {0, 63, 64, 4095}},
      {{4096, 3, 4096}, {3, 4096}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kvi::distinct_sorted(c.in), c.out);
    V v = c.in;
    kvi::sort_unique_in_place(v);
    EXPECT_EQ(v, c.out);
  }
}

TEST_F(XchLists, SymmetrisationFromCounts) {
  kvl::Array1<int32_t> adj = arr<int32_t>({0});
  const V rvsz(static_cast<std::size_t>(coll_np()), 1);
  int32_t info = -7;
  kvi_symm_dep_list(rvsz, adj, coll_ctxt(), info);
  EXPECT_EQ(info, 0);
  V all;
  for (int32_t p = 0; p < coll_np(); ++p) all.push_back(p);
  EXPECT_EQ(values(adj), all);
  const V shorter(static_cast<std::size_t>(coll_np() - 1), 1);
  kvi_symm_dep_list(shorter, adj, coll_ctxt(), info);
  EXPECT_EQ(info, 4010);
  auto recs = pop_error_records();
  ASSERT_FALSE(recs.empty());
  EXPECT_EQ(recs.back().text, "invalid rvsz");
  // The first form refuses a neighbour outside the context (after its all-to-all).
  adj = arr<int32_t>({0, coll_np()});
  kvi_symm_dep_list(adj, coll_ctxt(), info);
  EXPECT_EQ(info, 9999);
  recs = pop_error_records();
  ASSERT_FALSE(recs.empty());
  EXPECT_EQ(recs.back().ints[0], 2);
  EXPECT_EQ(recs.back().ints[1], coll_np());
}

}  // namespace

#include "korvel/base/internals/kvi_fnd_owner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/desc/kvl_hash_map.hpp"
#include "tests/base/modules/desc/desc_cases.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using desc_test::values;
using V = std::vector<int32_t>;

struct FndOwner : kvl_test::ErrorStateTest {
  void TearDown() override {
    kvi_set_adj_alg(kvi_adj_fnd_irecv_);
    kvl::alloc_fault::disarm();
    kvl_cd_set_maxspace(1);  // no larger than the search's own bound
    kvl_test::ErrorStateTest::TearDown();
  }
};

// Process p owns 0 indices when p is odd, else p + 3: ranks without rows take part too.
int32_t rows_of(int32_t p) { return p % 2 == 1 ? 0 : p + 3; }

// Queries spread over 0..N+1, shifted per process, and the block map's own answers.
struct Case {
  kvl_desc_type d;
  std::vector<int64_t> q;
  V want;
};
Case block_case() {
  Case c{desc_test::block_desc(rows_of(coll_rank())), {}, {}};
  const int64_t n = c.d.get_global_rows();
  for (int64_t g = 0; g <= n + 1; ++g) c.q.push_back((g + coll_rank()) % (n + 2));
  kvl::Array1<int32_t> iprc;
  int32_t info = -7;
  c.d.indxmap->fnd_owner(c.q, iprc, info);
  EXPECT_EQ(info, 0);
  c.want = values(iprc);
  for (std::size_t k = 0; k < c.q.size(); ++k)
    if (c.q[k] < 1 || c.q[k] > n) c.want[k] = -1;
  return c;
}

V everybody() {
  V a;
  for (int32_t p = 0; p < coll_np(); ++p) a.push_back(p);
  return a;
}

TEST_F(FndOwner, QueriesGiveTheBlockMapsAnswers) {
  Case c = block_case();
  const kvl_indx_map& m = *c.d.indxmap;
  for (const int32_t alg : {kvi_adj_fnd_irecv_, kvi_adj_fnd_a2av_, kvi_adj_fnd_pbrcv_}) {
    kvi_set_adj_alg(alg);
    kvl::Array1<int32_t> iprc;
    int32_t info = -7;
    kvi_adjcncy_fnd_owner(c.q, iprc, everybody(), m, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(values(iprc), c.want) << alg;
    // Nobody asked: nothing found.
    kvi_adjcncy_fnd_owner(c.q, iprc, V{}, m, info);
    EXPECT_EQ(values(iprc), V(c.q.size(), -1)) << alg;
  }
  // The sweep, a few queries at a time.
  {
    V ans(c.q.size(), -1);
    for (std::size_t k = 0; k < c.q.size(); ++k)
      if (c.q[k] < 1 || c.q[k] > c.d.get_global_rows()) ans[k] = -2;  // not asked
    int32_t n_answers = 0;
    kvi_adj_fnd_sweep(c.q, ans, everybody(), m, 3, n_answers);
    for (int32_t& a : ans)
      if (a == -2) a = -1;
    EXPECT_EQ(ans, c.want);
    int32_t owned = 0;
    for (int32_t a : c.want) owned += a >= 0;
    EXPECT_EQ(n_answers, owned);
  }
  for (const bool same : {false, true}) {
    kvl::Array1<int32_t> iprc;
    int32_t info = -7;
    const std::string err = kvl_test::stderr_of([&] { kvi_a2a_fnd_owner(c.q, iprc, m, info, same); });
    EXPECT_EQ(info, 0);
    EXPECT_EQ(values(iprc), c.want);
    EXPECT_EQ(err.find("a2a_fnd: missing answers") != std::string::npos, !same);
  }
  // The general search, with and without known neighbours, on both stages.
  for (const int32_t space : {1, 1000000}) {
    kvl_cd_set_maxspace(space);
    for (const bool neighbours : {false, true}) {
      if (neighbours) m.p_adjcncy.allocated() ? void() : const_cast<kvl_indx_map&>(m).xtnd_p_adjcncy(everybody());
      kvl::Array1<int32_t> iprc, adj;
      int32_t info = -7;
      kvi_indx_map_fnd_owner(c.q, iprc, m, info, &adj);
      EXPECT_EQ(info, 0);
      EXPECT_EQ(values(iprc), c.want) << space << neighbours;
      V distinct = c.want;
      std::sort(distinct.begin(), distinct.end());
      distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
      EXPECT_EQ(values(adj), distinct);
    }
  }
}

TEST_F(FndOwner, TwoClaimantsGiveTheLargerRank) {
  kvl_desc_type d = desc_test::repl_desc(6);
  const std::vector<int64_t> q{1, 6, 7};
  const V want{coll_np() - 1, coll_np() - 1, -1};
  kvl::Array1<int32_t> iprc, ladj;
  int32_t info = -7;
  kvi_adjcncy_fnd_owner(q, iprc, everybody(), *d.indxmap, info);
  EXPECT_EQ(values(iprc), want);
  kvi_a2a_fnd_owner(q, iprc, *d.indxmap, info, true);
  EXPECT_EQ(values(iprc), want);
  for (const int32_t space : {1, 1000000}) {
    kvl_cd_set_maxspace(space);
    kvi_graph_fnd_owner(q, iprc, ladj, *d.indxmap, info);
    EXPECT_EQ(values(iprc), want);
  }
  // Asked sixteen times, the queries outnumber the claims, which go to everybody: the claimed
  // ranges overlap and the larger rank answers.
  std::vector<int64_t> many;
  V want_many;
  for (int k = 0; k < 16; ++k) {
    many.insert(many.end(), q.begin(), q.end());
    want_many.insert(want_many.end(), want.begin(), want.end());
  }
  kvi_graph_fnd_owner(many, iprc, ladj, *d.indxmap, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(values(iprc), want_many);
  EXPECT_EQ(kvl::owners::last_stage(), kvl::owners::stage::gathered);
}

// Owners in stripes of r indices, dealt round the processes; each process lists its indices
// ascending, then the second half descending, so that its claims mix runs (some longer than
// a block of the claim scan, some split at a directory's edge) and single indices.
TEST_F(FndOwner, StripedOwnersOnBothStages) {
  const int32_t np = coll_np();
  const int64_t n = 10000 * int64_t{np} + 7;
  for (const int64_t r : {1, 3, 5000}) {
    auto owner = [&](int64_t g) { return static_cast<int32_t>((g - 1) / r % np); };
    std::vector<int64_t> vl;
    for (int64_t g = 1; g <= n; ++g)
      if (owner(g) == coll_rank()) vl.push_back(g);
    std::reverse(vl.begin() + static_cast<std::ptrdiff_t>(vl.size() / 2), vl.end());
    kvl_desc_type d = desc_test::desc_of<kvl_hash_map>(
        [&](kvl_hash_map& m, int32_t& info) { m.init_vl(coll_ctxt(), vl, info); });
    // Five times every index, or every other index once: more than four times the rows, or
    // from three processes more than the rows, so no all-to-all pass at space 1.
    for (const bool five : {true, false}) {
      std::vector<int64_t> q{0, n + 1};
      V want{-1, -1};
      for (int k = 0; k < (five ? 5 : 1); ++k)
        for (int64_t g = five ? 1 : 2; g <= n; g += five ? 1 : 2) q.push_back(g), want.push_back(owner(g));
      for (const int32_t space : {1, 100000000}) {
        kvl_cd_set_maxspace(space);
        kvl::Array1<int32_t> iprc, ladj;
        int32_t info = -7;
        kvi_graph_fnd_owner(q, iprc, ladj, *d.indxmap, info);
        EXPECT_EQ(info, 0);
        EXPECT_EQ(values(iprc), want) << r << " " << space << " " << five;
        if (space > 1) continue;
        // Claims of a few long runs go to everybody; single indices, one claim word each, as
        // many as the indices, outnumber every process's queries and go to the directories.
        if (five && r == 5000) {
          EXPECT_EQ(kvl::owners::last_stage(), kvl::owners::stage::gathered);
        }
        if (!five && r == 1 && np >= 3) {
          EXPECT_EQ(kvl::owners::last_stage(), kvl::owners::stage::rendezvous);
        }
      }
    }
  }
}

// A partition function or an owner vector answers alone: only process 0 asks.
TEST_F(FndOwner, LocalSourcesSendNothing) {
  kvl_desc_type d = desc_test::block_desc(4);
  if (coll_rank() != 0) return;
  kvl_indx_map& m = *d.indxmap;
  const std::vector<int64_t> q{1, 5, 0, 99};
  kvl::Array1<int32_t> iprc;
  int32_t info = -7;
  m.parts = [](int64_t i, int64_t, int32_t np, std::span<int32_t> pv, int32_t& nv) {
    nv = 1;
    pv[0] = static_cast<int32_t>((i - 1) / 4 % np);
  };
  kvi_indx_map_fnd_owner(q, iprc, m, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(iprc[0], 0);
  EXPECT_EQ(iprc[1], 1 % coll_np());
  m.parts = nullptr;
  m.tempvg = desc_test::arr<int32_t>({0, 0, 0, 0, 1, 7});
  kvi_indx_map_fnd_owner(std::vector<int64_t>{1, 5, 6, 0, 7}, iprc, m, info);
  EXPECT_EQ(values(iprc), (V{0, coll_np() > 1 ? 1 : -1, -1, -1, -1}));
}

// The stage depends on the global count left; its collective count does not depend on nv.
TEST_F(FndOwner, CollectiveCountDoesNotGrowWithQueries) {
  kvl_desc_type d = desc_test::block_desc(10);
  const int64_t n = d.get_global_rows();
  for (const int32_t space : {1, 100000000}) {
    kvl_cd_set_maxspace(space);
    if (space > 1) d.indxmap->xtnd_p_adjcncy(everybody());  // the neighbour sweep runs too
    std::vector<int64_t> counts;
    for (const int64_t nv : {100, 10000}) {
      std::vector<int64_t> q(static_cast<std::size_t>(nv));
      for (int64_t k = 0; k < nv; ++k) q[static_cast<std::size_t>(k)] = (k * 7 + coll_rank()) % n + 1;
      kvl::Array1<int32_t> iprc, ladj;
      int32_t info = -7;
      kvi_graph_fnd_owner(q, iprc, ladj, *d.indxmap, info);
      EXPECT_EQ(info, 0);
      for (int64_t k = 0; k < nv; ++k) ASSERT_EQ(iprc[k], (q[static_cast<std::size_t>(k)] - 1) / 10);
      // With the sweep nothing is left for the second stage; without it the one run each
      // process owns goes to everybody.
      EXPECT_EQ(kvl::owners::last_stage(),
                space == 1 ? kvl::owners::stage::gathered : kvl::owners::stage::none);
      counts.push_back(kvl::owners::last_collectives());
    }
    EXPECT_EQ(counts[0], counts[1]);
  }
}

// A local failure on process 0 before its search: every process returns non-zero (the
// others with "on another process"), and the next search runs clean.
TEST_F(FndOwner, LocalFailuresFailEverywhere) {
  Case c = block_case();
  kvl_indx_map& m = *c.d.indxmap;
  const bool first = coll_rank() == 0;
  const struct {
    const char* what;
    std::string text0;  // the record process 0 leaves
  } cases[] = {{"invalid map", "invalid idxmap"}, {"answers refused", "kvl_realloc"}, {"failed before", ""}};
  for (const auto& k : cases) {
    const std::string what = k.what;
    const int32_t state = m.get_state();
    if (first && what == "invalid map") m.set_state(kvl_map_state_null_);
    if (first && what == "answers refused") kvl::alloc_fault::arm(0);
    kvl::Array1<int32_t> iprc;
    int32_t info = 0;
    if (first && what == "failed before") {
      const kvl::owners::local_failure failing;
      kvi_indx_map_fnd_owner(c.q, iprc, m, info);
    } else {
      kvi_indx_map_fnd_owner(c.q, iprc, m, info);
    }
    kvl::alloc_fault::disarm();
    m.set_state(state);
    const auto recs = kvl_test::pop_error_records();
    EXPECT_EQ(info, kvl_err_from_subroutine_) << what;
    std::string texts;
    for (const auto& r : recs) texts += r.text + "|";
    if (!first) {
      EXPECT_NE(texts.find("on another process"), std::string::npos) << what << texts;
    } else if (!k.text0.empty()) {
      EXPECT_NE(texts.find(k.text0), std::string::npos) << what << texts;
    }
    kvl_test::reset_error_state();
    kvi_indx_map_fnd_owner(c.q, iprc, m, info);
    EXPECT_EQ(info, 0) << what;
    EXPECT_EQ(values(iprc), c.want) << what;
  }
}

// Memory refused on process 0 alone. In the search (its lists, had before the first maximum;
// its claims, had before the count sum) every process fails, process 0 with 4010
// "kvl_realloc", the others with "on another process", and no stage runs. In the queries of
// the neighbours and of everybody process 0 asks nothing and fails (4010 "kvl_realloc", 5014
// with "Allocate") but still answers the others, who get their owners.
TEST_F(FndOwner, MemoryRefusedOnOneProcess) {
  const bool first = coll_rank() == 0;
  Case c = block_case();
  const kvl_indx_map& m = *c.d.indxmap;
  // Five times every query: more than four times the rows, so the claims come first.
  std::vector<int64_t> many;
  for (int k = 0; k < 5; ++k) many.insert(many.end(), c.q.begin(), c.q.end());
  kvl_cd_set_maxspace(1);
  for (const int64_t ok_before : {1, 2}) {
    if (first) kvl::alloc_fault::arm(ok_before);
    kvl::Array1<int32_t> iprc, ladj;
    int32_t info = 0;
    kvi_graph_fnd_owner(many, iprc, ladj, m, info);
    kvl::alloc_fault::disarm();
    const auto recs = kvl_test::pop_error_records();
    kvl_test::reset_error_state();
    EXPECT_EQ(info, kvl_err_from_subroutine_) << ok_before;
    ASSERT_EQ(recs.size(), 1u) << ok_before;
    EXPECT_EQ(recs[0].name, "kvi_graph_fnd_owner");
    EXPECT_EQ(recs[0].text, first ? "kvl_realloc" : "on another process") << ok_before;
    EXPECT_EQ(kvl::owners::last_stage(), kvl::owners::stage::none) << ok_before;
  }
  kvl_cd_set_maxspace(1000000);
  for (const bool everybody_asked : {false, true}) {
    if (first) kvl::alloc_fault::arm(0);
    kvl::Array1<int32_t> iprc;
    int32_t info = 0;
    if (everybody_asked) {
      kvi_a2a_fnd_owner(c.q, iprc, m, info);
    } else {
      kvi_adjcncy_fnd_owner(c.q, iprc, everybody(), m, info);
    }
    kvl::alloc_fault::disarm();
    const auto recs = kvl_test::pop_error_records();
    kvl_test::reset_error_state();
    if (first) {
      EXPECT_EQ(info, everybody_asked ? 5014 : kvl_err_from_subroutine_);
      ASSERT_EQ(recs.size(), 1u);
      EXPECT_EQ(recs[0].text, everybody_asked ? "Allocate" : "kvl_realloc");
      EXPECT_FALSE(iprc.allocated());
    } else {
      EXPECT_EQ(info, 0) << everybody_asked;
      EXPECT_TRUE(recs.empty());
      EXPECT_EQ(values(iprc), c.want) << everybody_asked;
    }
  }
}

TEST_F(FndOwner, Samples) {
  const std::vector<int64_t> idx{11, 12, 13, 14};
  const V iprc{-1, 3, -1, -1};
  kvl::Array1<int64_t> tidx;
  kvl::Array1<int32_t> tsmpl;
  tidx.allocate(4);
  tsmpl.allocate(4);
  int32_t iend = 0, ns = 0;
  kvi_get_sample(1, idx, iprc, tidx, tsmpl, 2, iend, ns);
  EXPECT_EQ(ns, 2);
  EXPECT_EQ(iend, 3);
  EXPECT_EQ(tsmpl[0], 1);
  EXPECT_EQ(tsmpl[1], 3);
  EXPECT_EQ(tidx[1], 13);
  kvi_get_sample(4, idx, iprc, tidx, tsmpl, 0, iend, ns);
  EXPECT_EQ(ns, 0);
  EXPECT_EQ(iend, 4);
  kvi_get_sample(5, idx, iprc, tidx, tsmpl, 3, iend, ns);
  EXPECT_EQ(iend, 4);

}

}  // namespace

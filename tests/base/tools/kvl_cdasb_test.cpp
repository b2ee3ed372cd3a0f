/*
 * Tests how a descriptor is allocated by kvl_cdall, assembled by kvl_cdasb, put back into build
 * state and freed, on one or several MPI processes. Most tests build a small descriptor, run one
 * step collectively, and compare the communication lists, the error records and the text on
 * standard error. Counting wrappers around MPI calls show how much communication an assembly
 * makes, and an allocation fault armed at a chosen allocation drives the failure tests. Since the
 * steps are collective, the processes must go through the same calls in the same order, even where
 * just one of them is made to fail.
 */
#include "korvel/base/tools/kvl_cdasb.hpp"

#include <gtest/gtest.h>
#include <mpi.h>

#include <climits>
#include <string>
#include <typeinfo>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/desc/kvl_list_map.hpp"
#include "korvel/base/tools/kvl_cdall.hpp"
#include "tests/base/modules/desc/desc_cases.hpp"
#include "tests/base/modules/serial/vect_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"

// Point-to-point calls, all-to-alls and all-reduces made by this process, counted through
// the profiling interface.
namespace {
// The counts run on over the whole program, so a test saves them before a call and compares
// differences.
int64_t p2p_calls = 0, alltoall_calls = 0, allreduce_calls = 0;
}
extern "C" {
// Defining the MPI name here makes the program's calls land in this wrapper, and the PMPI name
// does the real work. The signatures must match those in mpi.h.
int MPI_Alltoall(const void* sb, int sn, MPI_Datatype st, void* rb, int rn, MPI_Datatype rt, MPI_Comm c) {
  ++alltoall_calls;
  return PMPI_Alltoall(sb, sn, st, rb, rn, rt, c);
}
int MPI_Allreduce(const void* sb, void* rb, int n, MPI_Datatype t, MPI_Op op, MPI_Comm c) {
  ++allreduce_calls;
  return PMPI_Allreduce(sb, rb, n, t, op, c);
}
// The four wrappers from here on share one counter, so a message counts once where it is sent and
// once where it is received.
int MPI_Send(const void* b, int n, MPI_Datatype t, int d, int tag, MPI_Comm c) {
  ++p2p_calls;
  return PMPI_Send(b, n, t, d, tag, c);
}
int MPI_Isend(const void* b, int n, MPI_Datatype t, int d, int tag, MPI_Comm c, MPI_Request* r) {
  ++p2p_calls;
  return PMPI_Isend(b, n, t, d, tag, c, r);
}
int MPI_Recv(void* b, int n, MPI_Datatype t, int s, int tag, MPI_Comm c, MPI_Status* st) {
  ++p2p_calls;
  return PMPI_Recv(b, n, t, s, tag, c, st);
}
int MPI_Irecv(void* b, int n, MPI_Datatype t, int s, int tag, MPI_Comm c, MPI_Request* r) {
  ++p2p_calls;
  return PMPI_Irecv(b, n, t, s, tag, c, r);
}
}

namespace {

using desc_test::arr;
using desc_test::head;
using desc_test::list;
using desc_test::values;
using kvl_test::pop_error_records;
using kvl_test::stderr_of;
using V = std::vector<int32_t>;

struct Cdasb : kvl_test::ErrorStateTest {
  // Runs even when an ASSERT has left the test early, so neither an armed fault nor a debug level
  // carries over into the next test.
  void TearDown() override {
    kvl::alloc_fault::disarm();
    kvl_set_debug_level(0);
    kvl_test::ErrorStateTest::TearDown();
  }
};

std::vector<int32_t> entries(const kvl_i_vect_type& v) {
  // A vector that holds no object yet gives an empty result, which differs from an assembled empty
  // list, {-1}.
  if (!v.v) return {};
  return {v.v->values().begin(), v.v->values().end()};
}

// Every process owns nl(rank) consecutive indices, in build state through kvl_cdall.
kvl_desc_type block_of(int32_t nl) {
  kvl_desc_type d;
  // The -7 is a value the call is not expected to return, so a 0 afterwards shows that info was
  // really set.
  int32_t info = -7;
  kvl_cdall(coll_ctxt(), d, info, {.nl = nl});
  EXPECT_EQ(info, 0);
  return d;
}

TEST_F(Cdasb, TestRoadAllocatesAssemblesAndFrees) {
  const int32_t me = coll_rank(), np = coll_np();
  for (const int32_t nl : {100000 / np, 25000}) {
    kvl_desc_type d = block_of(nl);
    EXPECT_EQ(std::string(d.get_fmt()), np == 1 ? "REPL" : "BLOCK");
    EXPECT_EQ(d.get_dectype(), kvl_map_state_build_);
    EXPECT_EQ(d.get_global_rows(), int64_t{nl} * np);
    const auto g = d.get_global_indices();
    ASSERT_EQ(g.size(), nl);
    // Blocks follow the rank: with nl = 25000, process 2 owns 50001 to 75000.
    EXPECT_EQ(g[0], int64_t{nl} * me + 1);
    EXPECT_EQ(g[nl - 1], int64_t{nl} * (me + 1));
    // The halo list starts with nl / 2 entries, all -1, so it reads as empty from its first entry.
    EXPECT_EQ(d.halo_index.size(), nl / 2);
    EXPECT_EQ(values(d.halo_index), V(static_cast<std::size_t>(nl / 2), -1));
    EXPECT_EQ(values(d.ext_index), V{-1});
    EXPECT_EQ(values(d.ovrlap_index), V{-1});
    EXPECT_EQ(d.ovrlap_elem.extent(1), 0);
    EXPECT_EQ(d.ovrlap_elem.extent(2), 3);
    EXPECT_EQ(d.base_desc, nullptr);

    int32_t info = -7;
    const int64_t before = p2p_calls, a2a = alltoall_calls, sums = allreduce_calls;
    kvl_cdasb(d, info);
    ASSERT_EQ(info, 0);
    // No process has a halo, so no list has a partner and no message may be sent.
    EXPECT_EQ(p2p_calls, before);
    // One all-to-all per list on several processes, none on one; no sum.
    EXPECT_EQ(alltoall_calls - a2a, coll_np() > 1 ? 4 : 0);
    EXPECT_EQ(allreduce_calls, sums);
    EXPECT_EQ(d.get_dectype(), kvl_map_state_assembled_);
    // The four selectors cover the halo, extended halo, overlap and overlap master lists. Each
    // holds only the end mark -1, and its three totals are zero.
    for (int32_t sel = 1; sel <= 4; ++sel) {
      V tot;
      EXPECT_EQ(list(d, sel, &tot), V{-1}) << sel;
      EXPECT_EQ(tot, (V{0, 0, 0})) << sel;
    }
    for (const kvl_i_vect_type* v : {&d.v_halo_index, &d.v_ext_index, &d.v_ovrlap_index, &d.v_ovr_mst_idx}) {
      EXPECT_EQ(entries(*v), V{-1});
      EXPECT_EQ(std::string(kvl::trim_right(v->v->get_fmt())), "BASE");
    }
    EXPECT_EQ(d.ovrlap_elem.extent(1), 0);
    EXPECT_TRUE(d.bnd_elem.allocated());
    EXPECT_EQ(d.bnd_elem.size(), 0);

    // Assembled again without going back to build state: the halo builder refuses.
    kvl_cdasb(d, info);
    // The first assembly has turned the halo list into its final form, so a second one needs
    // kvl_cd_set_bld first. The records are popped to leave the stack empty for the calls that
    // follow.
    EXPECT_EQ(info, kvl_err_invalid_cd_state_);
    pop_error_records();

    kvl_cdfree(d, info);
    EXPECT_EQ(info, 0);
    // After kvl_cdfree the descriptor has no map, and assembling it succeeds without doing
    // anything.
    EXPECT_EQ(std::string(d.get_fmt()), "NULL");
    kvl_cdasb(d, info);
    EXPECT_EQ(info, 0);
  }
}

TEST_F(Cdasb, CopiesTakeTheMoldsClass) {
  kvl_desc_type d = block_of(10);
  const vc_test::other_vect<int32_t> mold;
  int32_t info = -7;
  kvl_cdasb(d, info, &mold);
  ASSERT_EQ(info, 0);
  for (const kvl_i_vect_type* v : {&d.v_halo_index, &d.v_ext_index, &d.v_ovrlap_index, &d.v_ovr_mst_idx}) {
    ASSERT_TRUE(v->v);
    // typeid on the dereferenced pointer gives the dynamic class, so this shows that the copies
    // were made with the class of the mold and not with the default one.
    EXPECT_EQ(typeid(*v->v), typeid(vc_test::other_vect<int32_t>));
    EXPECT_EQ(entries(*v), V{-1});
  }
}

TEST_F(Cdasb, SmallCountsGiveOneHaloEntry) {
  for (const int32_t nl : {0, 1, 3}) {
    kvl_desc_type d = block_of(coll_rank() == 0 ? nl : 2);
    // The size is nl / 2 but at least 1, so that there is room for the end mark: 0, 1 and 3
    // indices all give one entry.
    EXPECT_EQ(values(d.halo_index), V(static_cast<std::size_t>(std::max(1, (coll_rank() == 0 ? nl : 2) / 2)), -1));
    int32_t info = -7;
    kvl_cdasb(d, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(list(d, kvl_comm_halo_), V{-1});
  }
}

TEST_F(Cdasb, NoInputGivesANullMap) {
  kvl_desc_type d = block_of(4);
  int32_t info = -7;
  // The descriptor already holds a block map here. A call without any input replaces it by a map
  // in the null state and allocates no lists.
  kvl_cdall(coll_ctxt(), d, info);
  EXPECT_EQ(info, 0);
  ASSERT_TRUE(d.indxmap);
  EXPECT_EQ(d.get_dectype(), -1);
  EXPECT_FALSE(d.is_ok());
  EXPECT_FALSE(d.halo_index.allocated());
  EXPECT_FALSE(d.ovrlap_index.allocated());
  kvl_cdasb(d, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TEST_F(Cdasb, InputsDecideByPrecedence) {
  const bool one = coll_np() == 1;
  const std::vector<int32_t> vg(4, 0);
  const std::vector<int64_t> vl{1, 2};
  // Each row gives more than one input, or one input with a hash choice, and the format shows
  // which was used: parts goes before vg, repl before vg, vg before vl, and vl before nl. For nl
  // alone, usehash decides between a list and a block map. On one process all of them end as a
  // replicated map.
  const struct {
    kvl_cdall_args args;
    const char* fmt;  // nothing after args throws (GCC then takes its std::function for unset)
  } cases[] = {
      {{.mg = 4,
        .parts = [](int64_t, int64_t, int32_t, std::span<int32_t> pv, int32_t& nv) { pv[0] = 0, nv = 1; },
        .vg = vg,
        .nl = 3},
       one ? "REPL" : "HASH"},
      {{.mg = 4, .vg = vg, .nl = 3, .repl = true}, "REPL"},
      {{.vg = vg, .vl = vl, .nl = 3}, one ? "REPL" : "GLIST"},
      {{.vl = vl, .nl = 3}, one ? "REPL" : "LIST"},
      {{.nl = 3, .usehash = true}, one ? "REPL" : "LIST"},
      {{.nl = 3, .usehash = false}, one ? "REPL" : "BLOCK"},
  };
  for (const auto& c : cases) {
    kvl_desc_type d;
    int32_t info = -7;
    (void)stderr_of([&] { kvl_cdall(coll_ctxt(), d, info, c.args); });
    EXPECT_EQ(info, 0) << c.fmt;
    EXPECT_EQ(std::string(d.get_fmt()), c.fmt);
    EXPECT_TRUE(d.is_bld()) << c.fmt;
  }
}

TEST_F(Cdasb, AllocationFailuresAreReported) {
  kvl_desc_type d = block_of(6);
  // The map object itself.
  kvl::alloc_fault::arm(0);
  int32_t info = -7;
  // The fault refuses the very first allocation, although d still holds the map from block_of when
  // the call begins.
  kvl_cdall(coll_ctxt(), d, info, {.nl = 6});
  kvl::alloc_fault::disarm();
  EXPECT_EQ(info, kvl_err_alloc_dealloc_);
  pop_error_records();
  kvl_cdfree(d, info);
  // Each later allocation in turn until kvl_cdall gets through: the overlap start and the
  // preset lists have their own reports. (With more processes a failure inside the block
  // map's collective set-up ends the job.)
  if (coll_np() > 1) return;
  // These record that the sweep has met both special reports at least once; without them it could
  // pass while never reaching either place.
  bool itmspz = false, lists = false;
  for (int64_t k = 1;; ++k) {
    // Bounds the sweep, so that a call which fails for every k ends the test and does not loop for
    // ever.
    ASSERT_LT(k, 100) << "kvl_cdall never got through";
    kvl_desc_type e;
    kvl::alloc_fault::arm(k);
    info = -7;
    // Standard error is captured because the overlap start is recognised by its printed line,
    // while the preset lists are recognised by their record.
    const std::string err = stderr_of([&] { kvl_cdall(coll_ctxt(), e, info, {.nl = 6}); });
    kvl::alloc_fault::disarm();
    // The records are taken before the error state is reset, and the reset keeps one round from
    // making the next call fail on an old error.
    const auto recs = pop_error_records();
    kvl_test::reset_error_state();
    if (info == 0) {
      EXPECT_TRUE(e.is_bld());
      break;
    }
    // Even after its map was built, a failed allocation leaves a new record.
    EXPECT_FALSE(e.indxmap);
    EXPECT_FALSE(e.is_bld());
    EXPECT_FALSE(e.halo_index.allocated());
    if (err.find("Error reallocating itmspz") != std::string::npos) {
      itmspz = true;
      EXPECT_EQ(info, kvl_err_alloc_dealloc_);
    }
    if (!recs.empty() && recs.front().name == "kvl_cdall" && recs.front().text == "kvl_realloc") {
      lists = true;
      EXPECT_EQ(info, kvl_err_from_subroutine_);
      EXPECT_EQ(recs.front().code, kvl_err_from_subroutine_);
    }
  }
  EXPECT_TRUE(itmspz);
  EXPECT_TRUE(lists);
}

// A negative count (on every process, or on process 0 alone) and a context never started
// fail with a record; the process that gave the count has 10 with its position and value, the
// others 4010 "on another process". The new record left behind is refused by assembly, while
// a freed descriptor still assembles to nothing.
TEST_F(Cdasb, FailedAllocationsAreReportedAndRefused) {
  const int32_t me = coll_rank();
  const kvl_ctxt_type never;
  // The rows depend on the rank. With -5 on process 0 alone, that process expects code
  // kvl_err_iarg_neg_ with 10 and -5, and the others kvl_err_from_subroutine_. The context is held
  // by reference, so never has to outlive the table.
  const struct {
    const char* what;
    const kvl_ctxt_type& ctxt;
    int32_t nl;  // this process's count
    bool usehash;
    int32_t code;  // this process's info and record
    int64_t e1, e2;
    const char* line;  // on the error unit
  } cases[] = {
      {"all negative", coll_ctxt(), -5, false, kvl_err_iarg_neg_, 10, -5, ""},
      {"0 negative", coll_ctxt(), me == 0 ? -5 : 4, false,
       me == 0 || coll_np() == 1 ? kvl_err_iarg_neg_ : kvl_err_from_subroutine_, me == 0 ? 10 : 0, me == 0 ? -5 : 0,
       ""},
      {"all negative, hashed", coll_ctxt(), -5, true, kvl_err_iarg_neg_, 10, -5, ""},
      {"never started", never, 3, false, kvl_err_context_error_, 0, 0, "Invalid ctxt"},
      {"never started, hashed", never, 3, true, kvl_err_context_error_, 0, 0, ""},
  };
  for (const auto& c : cases) {
    kvl_desc_type d;
    int32_t info = -7;
    const std::string err = stderr_of([&] { kvl_cdall(c.ctxt, d, info, {.nl = c.nl, .usehash = c.usehash}); });
    const auto recs = pop_error_records();
    ASSERT_FALSE(recs.empty()) << c.what;
    // The deepest record is this routine's own.
    const auto& own = recs.back();
    EXPECT_EQ(own.code, c.code) << c.what;
    EXPECT_EQ(own.name, "kvl_cdall") << c.what;
    // Position and value are compared only for this code; the zeros in the other rows are
    // placeholders.
    if (c.code == kvl_err_iarg_neg_) {
      EXPECT_EQ(own.ints[0], c.e1) << c.what;
      EXPECT_EQ(own.ints[1], c.e2) << c.what;
    }
    if (c.code == kvl_err_from_subroutine_) {
      EXPECT_EQ(own.text, "on another process") << c.what;
    }
    EXPECT_NE(info, 0) << c.what;
    // With a single record info must be its code. When callers have added records of their own,
    // info only has to be nonzero.
    if (recs.size() == 1) {
      EXPECT_EQ(info, c.code) << c.what;
    }
    if (*c.line != '\0') {
      EXPECT_NE(err.find(c.line), std::string::npos) << c.what << err;
    }
    EXPECT_FALSE(d.indxmap) << c.what;
    // Without a map the number of global rows reads as -1.
    EXPECT_EQ(d.get_global_rows(), -1) << c.what;
    kvl_test::reset_error_state();

    info = -7;
    kvl_cdasb(d, info);
    EXPECT_EQ(info, kvl_err_invalid_cd_state_) << c.what;
    const auto refused = pop_error_records();
    // Exactly one record, under the name kvl_cdasb, shows that the refusal comes from the entry of
    // the assembly and not from a step inside it.
    ASSERT_EQ(refused.size(), 1u) << c.what;
    EXPECT_EQ(refused[0].name, "kvl_cdasb") << c.what;
    EXPECT_EQ(refused[0].code, kvl_err_invalid_cd_state_) << c.what;
    kvl_test::reset_error_state();

    // Freeing is what makes the difference: the same descriptor, refused just above, now assembles
    // with info 0 and no record.
    kvl_cdfree(d, info);
    info = -7;
    kvl_cdasb(d, info);
    EXPECT_EQ(info, 0) << c.what;
    EXPECT_EQ(kvl_get_numerr(), 0) << c.what;
  }
}

// Each allocation of an assembly in turn refused on process 0 (a descriptor without halo:
// no list has a partner to wait in its exchange), until the assembly gets through there:
// every process returns, and where process 0 failed before the last list exchange (the halo
// builder, the lists, the overlap elements or their masters) every process fails with it.
TEST_F(Cdasb, MemoryRefusedOnOneProcessIsAgreed) {
  const bool first = coll_rank() == 0;
  int64_t early_failures = 0;
  for (int64_t k = 0;; ++k) {
    ASSERT_LT(k, 200) << "the assembly never got through";
    kvl_desc_type d = block_of(5);
    // Only process 0 is short of memory; the others run the same assembly undisturbed and must
    // learn of the failure through communication.
    if (first) kvl::alloc_fault::arm(k);
    int32_t info = -7;
    (void)stderr_of([&] { kvl_cdasb(d, info); });
    // Has to be asked before disarm clears the fault. A fault that was used up inside the assembly
    // no longer answers here, which is how process 0 knows that an allocation was refused.
    const bool fired = first && !kvl::alloc_fault::take_failure();
    kvl::alloc_fault::disarm();
    const auto recs = pop_error_records();
    kvl_test::reset_error_state();
    int32_t early = 0;
    // A failure counts as early when one of these steps appears in a record, either as the routine
    // that failed or as the text naming the call that did.
    for (const auto& r : recs)
      for (const char* step : {"kvi_bld_tmphalo", "kvi_extrct_dl", "kvi_crea_ovr_elem", "kvi_bld_ovr_mst"})
        if (r.name == step || r.text == step) early = 1;
    int32_t flags[2] = {fired ? 1 : 0, fired ? early : 0};
    // Only process 0 knows whether the fault fired and where, so the maximum spreads both flags.
    // Each process then makes the same checks and leaves the loop in the same round, which the
    // collective calls at its top depend on.
    MPI_Allreduce(MPI_IN_PLACE, flags, 2, MPI_INT32_T, MPI_MAX, MPI_COMM_WORLD);
    // A refusal outside the early steps sets only the first flag, and info is then not checked.
    if (flags[1] != 0) {
      EXPECT_NE(info, 0) << k;
      ++early_failures;
    }
    if (flags[0] == 0) {
      EXPECT_EQ(info, 0) << k;
      break;
    }
  }
  EXPECT_GE(early_failures, 8);  // the halo builder's lists, and two or three of each list
}

TEST_F(Cdasb, AssemblyRefusals) {
  int32_t info = -7;
  kvl_desc_type d = block_of(5);
  // The map is there but in the null state, so it is the state that is refused and not a missing
  // map.
  d.indxmap->set_state(kvl_map_state_null_);
  kvl_icdasb(d, info);
  EXPECT_EQ(info, kvl_err_invalid_cd_state_);
  pop_error_records();

  kvl_desc_type e = block_of(5);
  // An error already on the stack is enough to stop the assembly, although the descriptor itself
  // is in order.
  kvl_errpush(4000, "pending");
  kvl_icdasb(e, info);
  EXPECT_EQ(info, kvl_err_wrong_ins_);
  kvl_test::reset_error_state();
  // kvl_cdall returns at once, info unchanged.
  info = -3;
  kvl_errpush(4000, "pending");
  kvl_cdall(coll_ctxt(), e, info, {.nl = 5});
  EXPECT_EQ(info, -3);
  // The map from block_of is gone: the descriptor is cleared even though the call returns early
  // because of the pending error.
  EXPECT_FALSE(e.indxmap);
  kvl_test::reset_error_state();
}

TEST_F(Cdasb, SetBuildStates) {
  kvl_desc_type d = block_of(6);
  int32_t info = -7;
  kvl_cdasb(d, info);
  ASSERT_EQ(info, 0);
  kvl_cd_set_bld(d, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(d.get_dectype(), kvl_map_state_build_);
  EXPECT_EQ(head(d.halo_index), V{-1});
  // Asking for build state a second time changes nothing.
  kvl_cd_set_bld(d, info);
  EXPECT_EQ(d.get_dectype(), kvl_map_state_build_);
  // Neither the block nor the replicated map adds rows.
  kvl_cd_set_ovl_bld(d, info);
  EXPECT_EQ(info, kvl_err_invalid_cd_state_);
  EXPECT_EQ(d.get_dectype(), kvl_map_state_build_);
  // These refusals come back through info alone; no record is pushed.
  EXPECT_EQ(kvl_get_numerr(), 0);
  // And it assembles again.
  kvl_cdasb(d, info);
  EXPECT_EQ(info, 0);

  // A descriptor that was never allocated has no map to change, and both calls must say so through
  // info.
  kvl_desc_type none;
  kvl_cd_set_bld(none, info);
  EXPECT_EQ(info, kvl_err_invalid_cd_state_);
  kvl_cd_set_ovl_bld(none, info);
  EXPECT_EQ(info, kvl_err_invalid_cd_state_);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// Three processes own 2, 0 and 3 indices; process 0 needs 3, 4 and 5 (owned by process 2).
TEST_F(Cdasb, RealHaloOnThreeProcesses) {
  // The index lists below are worked out for exactly three processes.
  if (coll_np() != 3) GTEST_SKIP();
  const int32_t me = coll_rank();
  const int32_t nl[] = {2, 0, 3};
  kvl_desc_type d = block_of(nl[me]);
  int32_t info = -7;
  if (me == 0) {
    // Process 0 owns 1 and 2. So 2 stays 2, 4 becomes the first halo index with local number 3,
    // the repeated 4 gets the same 3, and 0 is not an index and gives -1. In the next call 5 gets
    // 4.
    auto a = arr<int64_t>({2, 4, 4, 0});
    d.g2lv1_ins(std::span<int64_t>(a.data(), 4), info);
    EXPECT_EQ(values(a), (std::vector<int64_t>{2, 3, 3, -1}));
    auto b = arr<int64_t>({0, 5});
    d.g2lv1_ins(std::span<int64_t>(b.data(), 2), info);
    EXPECT_EQ(values(b), (std::vector<int64_t>{-1, 4}));
    pop_error_records();
  }
  // The second round assembles the list that kvl_cd_set_bld has turned back into build form, and
  // must give the same result as the first.
  for (int round = 0; round < 2; ++round) {
    const int64_t before = p2p_calls, a2a = alltoall_calls, sums = allreduce_calls;
    kvl_cdasb(d, info);
    ASSERT_EQ(info, 0);
    // Process 0 and 2 exchange the halo; process 1 takes part in the collectives only: one
    // all-to-all per list and the sum that ends the halo exchange.
    EXPECT_EQ(p2p_calls > before, me != 1);
    EXPECT_EQ(alltoall_calls - a2a, 4);
    EXPECT_EQ(allreduce_calls - sums, 1);
    V tot;
    const V h = list(d, kvl_comm_halo_, &tot);
    kvl::Array1<int32_t> bnd;
    kvl_get_boundary(bnd, d, info);
    EXPECT_EQ(info, 0);
    if (me == 0) {
      // Partner 2, then two indices to receive, 3 and 4, then none to send, then the end mark. The
      // totals are one exchange, two received, none sent.
      EXPECT_EQ(h, (V{2, 2, 3, 4, 0, -1}));
      EXPECT_EQ(tot, (V{1, 2, 0}));
      EXPECT_EQ(values(bnd), V{});
      EXPECT_EQ(values(d.indxmap->halo_owner), (V{2, 2}));
    } else if (me == 1) {
      EXPECT_EQ(h, V{-1});
    } else {
      // The other side of the same exchange: partner 0, nothing to receive, and two to send.
      // Global 4 and 5 are local 2 and 3 here, which are also the boundary.
      EXPECT_EQ(h, (V{0, 0, 2, 2, 3, -1}));
      EXPECT_EQ(tot, (V{1, 0, 2}));
      EXPECT_EQ(values(bnd), (V{2, 3}));
      EXPECT_EQ(values(d.bnd_elem), (V{2, 3}));
    }
    EXPECT_EQ(entries(d.v_halo_index), h);
    kvl_cd_set_bld(d, info);
    EXPECT_EQ(info, 0);
    if (me == 0) {
      // In build form each halo index is a triple of owner, a count of 1 and local number, so 3
      // and 4 from process 2 give two triples.
      EXPECT_EQ(head(d.halo_index), (V{2, 1, 3, 2, 1, 4, -1}));
      auto q = arr<int64_t>({4});
      // The global index 4 must still be found under local number 3 after the change of state.
      d.g2lv1(std::span<int64_t>(q.data(), 1), info);
      EXPECT_EQ(values(q), std::vector<int64_t>{3});
    }
  }
}

TEST_F(Cdasb, OverlapElementsAndMasters) {
  // Process 2 shares 5 with process 3 and 9 with processes 3 and 1.
  const auto ov = arr<int32_t>({3, 2, 5, 9, 2, 5, 9, 1, 1, 9, 1, 9, -1});
  kvl::Array2<int32_t> el;
  int32_t info = -7;
  kvi_crea_ovr_elem(2, std::span<const int32_t>(ov.data(), ov.size()), el, info);
  EXPECT_EQ(info, 0);
  ASSERT_EQ(el.extent(1), 2);
  // One row per shared index, stored by columns: the indices 5 and 9, then how many processes hold
  // them, 2 and 3, then the lowest of those ranks as master, 2 and 1.
  EXPECT_EQ(values(el), (V{5, 9, 2, 3, 2, 1}));
  kvl::Array1<int32_t> mst;
  kvi_bld_ovr_mst(2, el, mst, info);
  EXPECT_EQ(info, 0);
  // Process 2 is itself the master of 5, so only 9 is listed, with its master 1. Only the first
  // four entries are compared, since the array may be longer than the list.
  EXPECT_EQ(V(mst.begin(), mst.begin() + 4), (V{1, 1, 9, -1}));
  // Nothing shared: no rows, a list of -1 alone.
  const auto none = arr<int32_t>({-1});
  kvi_crea_ovr_elem(2, std::span<const int32_t>(none.data(), 1), el, info);
  EXPECT_EQ(el.extent(1), 0);
  kvi_bld_ovr_mst(2, el, mst, info);
  EXPECT_EQ(values(mst), V{-1});
}

TEST_F(Cdasb, TemporaryOverlapList) {
  if (coll_np() < 3 || coll_rank() != 2) GTEST_SKIP();
  kvl_desc_type d = desc_test::repl_desc(20);
  // The input gives an index, the number of processes sharing it and their ranks. For 7 shared by
  // 0, 2 and 4, process 2 leaves itself out and lists one exchange each with 0 and 4; the element
  // row is 7, 3 sharers, master 0. With no sharers the minimum keeps its start value INT_MAX.
  const struct {
    V iv, list, elem;
  } cases[] = {
      {{7, 3, 0, 2, 4, -1}, {0, 1, 7, 4, 1, 7, -1}, {7, 3, 0}},
      {{7, 0, -1}, {-1}, {7, 0, INT_MAX}},
      {{7, 2, 0, 1, 8, 2, 1, 3, -1}, {0, 1, 7, 1, 1, 7, 1, 1, 8, 3, 1, 8, -1}, {7, 8, 2, 2, 0, 1}},
      {{-1}, {-1}, {}},
  };
  for (const auto& c : cases) {
    int32_t info = -7;
    kvi_bld_tmpovrl(c.iv, d, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(values(d.ovrlap_index), c.list);
    EXPECT_EQ(values(d.ovrlap_elem), c.elem);
  }
}

TEST_F(Cdasb, BoundaryRenumberAndReinit) {
  kvl_desc_type d = desc_test::repl_desc(20);
  d.halo_index = arr<int32_t>({1, 1, 4, 2, 8, 3, 2, 2, 5, 6, 1, 8, -1});
  kvl::Array1<int32_t> bnd;
  int32_t info = -7;
  kvl_get_boundary(bnd, d, info);
  EXPECT_EQ(info, 0);
  // The indices to send are 8 and 3 for process 1 and 8 for process 2. The boundary holds each
  // once and in ascending order; the received 4, 5 and 6 do not belong to it.
  EXPECT_EQ(values(bnd), (V{3, 8}));

  auto idx = arr<int32_t>({1, 1, 2, 1, 3, -1});
  const V perm{5, 6, 7};
  kvi_i_renum_index(perm, std::span<int32_t>(idx.data(), idx.size()), info);
  // Only the local indices go through perm, 2 to 6 and 3 to 7. The partner and the two counts, all
  // 1 as well, must stay as they are.
  EXPECT_EQ(values(idx), (V{1, 1, 6, 1, 7, -1}));

  d.halo_index = arr<int32_t>({4, 2, 11, 12, 1, 6, -1});
  d.ext_index = arr<int32_t>({-1});
  d.ovrlap_index = arr<int32_t>({-1});
  d.indxmap->asb(info);
  ASSERT_TRUE(d.is_asb());
  kvl_cd_reinit(d, info);
  EXPECT_EQ(info, 0);
  // Going back to build form splits the two received indices 11 and 12 into triples with owner 4
  // and drops the sent index 6, which the next assembly works out again.
  EXPECT_EQ(head(d.halo_index), (V{4, 1, 11, 4, 1, 12, -1}));
  EXPECT_EQ(head(d.ext_index), V{-1});
  EXPECT_EQ(head(d.ovrlap_index), V{-1});
  // Not assembled: nothing changes.
  d.indxmap->set_state(kvl_map_state_build_);
  kvl_cd_reinit(d, info);
  EXPECT_EQ(head(d.halo_index), (V{4, 1, 11, 4, 1, 12, -1}));
}

}  // namespace

namespace {

// A block map whose owner search answers `answer` on process 0 (the others ask nothing),
// and whose assembly may fail with `asb_status`.
struct odd_block_map : kvl_gen_block_map {
  int32_t answer = -1;
  int32_t asb_status = 0;
  bool asb_alloc_fails = false;  // the map's own assembly meets a failing allocation
  void fnd_owner(std::span<const int64_t> idx, kvl::Array1<int32_t>& iprc, int32_t& info,
                 kvl::Array1<int32_t>* adj) override {
    // The real search runs first, because it is collective and gives iprc its size; only then are
    // the owners replaced. On a process that asked for nothing the loop has nothing to change.
    kvl_gen_block_map::fnd_owner(idx, iprc, info, adj);
    for (int32_t& p : iprc) p = answer;
  }
  void asb(int32_t& info) override {
    // The fault is armed just before the base assembly and cleared right after it, so no
    // allocation outside the map is refused. A status from the base class is kept, and asb_status
    // replaces only a success.
    if (asb_alloc_fails) kvl::alloc_fault::arm(0);
    kvl_gen_block_map::asb(info);
    kvl::alloc_fault::disarm();
    if (info == 0) info = asb_status;
  }
};

// The lists kvl_cdall presets: halo and extended halo (-1), an empty overlap.
void preset_lists(kvl_desc_type& d) {
  d.halo_index = arr<int32_t>({-1});
  d.ext_index = arr<int32_t>({-1});
  const int32_t none = -1;
  int32_t info = -7;
  // The one-element span holds just the end mark, which gives an overlap without any indices.
  kvi_bld_tmpovrl({&none, 1}, d, info);
  EXPECT_EQ(info, 0);
}

// Two indices per process; process 0 needs the first index of the last process.
kvl_desc_type odd_desc(int32_t answer, int32_t asb_status = 0) {
  kvl_desc_type d = desc_test::desc_of<odd_block_map>(
      [](odd_block_map& m, int32_t& info) { m.gen_block_map_init(coll_ctxt(), 2, info); });
  auto& m = static_cast<odd_block_map&>(*d.indxmap);
  m.answer = answer;
  m.asb_status = asb_status;
  preset_lists(d);
  int32_t info = 0;
  if (coll_rank() == 0) {
    // With three processes this is 5, the first index of process 2. Process 0 owns two indices, so
    // the new one gets local number 3; on a single process it is the process's own index 1.
    std::vector<int64_t> g{2 * int64_t{coll_np() - 1} + 1};
    d.g2lv1_ins(g, info);
    EXPECT_EQ(g[0], coll_np() > 1 ? 3 : 1);
  }
  return d;
}

TEST_F(Cdasb, BadPeersFailEverywhere) {
  const int32_t me = coll_rank(), np = coll_np();
  // With two processes the answer 1 would be the true owner, so the wrong-owner row needs at least
  // three.
  if (np < 3) GTEST_SKIP();
  // The three answers are no owner at all, a rank one past the last, and process 1, which exists
  // but does not own the index and fails when it looks it up.
  const struct {
    int32_t answer;
    int32_t code0;      // on process 0
    int32_t code_asked;  // on the process wrongly asked
    std::string text_asked;
    std::string line;   // on process 0's standard error
  } cases[] = {
      {-1, kvl_err_invalid_cd_state_, kvl_err_from_subroutine_, "on another process",
       "Unrecoverable error: missing proc from asb"},
      {np, 9999, kvl_err_from_subroutine_, "on another process", ""},
      {1, kvl_err_from_subroutine_, kvl_err_from_subroutine_, "g2l", ""},
  };
  for (const auto& c : cases) {
    kvl_desc_type d = odd_desc(c.answer);
    int32_t info = 0;
    const std::string err = kvl_test::stderr_of([&] { kvl_cdasb(d, info); });
    const auto recs = pop_error_records();
    ASSERT_NE(info, 0) << c.answer;
    ASSERT_FALSE(recs.empty());
    // The texts are joined so that one search finds a message in whichever record holds it.
    std::string texts;
    for (const auto& r : recs) texts += r.text + "|";
    if (me == 0) {
      EXPECT_EQ(info, c.code0) << c.answer;
      if (!c.line.empty()) {
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
      }
    } else if (me == 1 && c.answer == 1) {
      EXPECT_EQ(info, c.code_asked);
      EXPECT_NE(texts.find("g2l"), std::string::npos) << texts;
    } else {
      EXPECT_EQ(info, kvl_err_from_subroutine_) << c.answer;
      EXPECT_NE(texts.find("on another process"), std::string::npos) << texts;
    }
  }
}

// Process 0 fails before its owner search (no work array, or not in build state); the
// others wait in the search and must hear of it.
TEST_F(Cdasb, FailuresBeforeTheOwnerSearchFailEverywhere) {
  const int32_t me = coll_rank(), np = coll_np();
  if (np < 2) GTEST_SKIP();
  for (const bool no_work : {true, false}) {
    std::vector<int64_t> vl;
    // With three processes, process 0 owns 1, 4, 7 and 10, and needs the index after each of them;
    // g % 12 + 1 takes the last index, 12, back to 1.
    for (int64_t g = me + 1; g <= 4 * np; g += np) vl.push_back(g);
    kvl_desc_type d = desc_test::desc_of<kvl_list_map>(
        [&](kvl_list_map& m, int32_t& info) { m.init_vl(coll_ctxt(), vl, info); });
    preset_lists(d);
    std::vector<int64_t> need;
    for (int64_t g : vl) need.push_back(g % (4 * np) + 1);
    int32_t info = -7;
    d.g2lv1_ins(need, info);
    ASSERT_EQ(info, 0);
    if (me == 0) {
      // Either the first allocation of the assembly is refused, or the map is put into a state the
      // owner search cannot start from. The insertions above are finished by then, so the failure
      // falls inside kvl_cdasb.
      if (no_work) kvl::alloc_fault::arm(0);
      else d.indxmap->set_state(kvl_map_state_update_);
    }
    kvl_cdasb(d, info);
    kvl::alloc_fault::disarm();
    const auto recs = pop_error_records();
    std::string texts;
    for (const auto& r : recs) texts += r.text + "|";
    if (me == 0) {
      EXPECT_EQ(info, no_work ? kvl_err_alloc_dealloc_ : kvl_err_invalid_cd_state_) << texts;
    } else {
      EXPECT_EQ(info, kvl_err_from_subroutine_) << no_work;
      EXPECT_NE(texts.find("on another process"), std::string::npos) << texts;
    }
    EXPECT_FALSE(d.is_asb());
  }
}

TEST_F(Cdasb, FailedMapAssemblyIsReported) {
  const struct {
    int32_t status;
    bool alloc_fails;
    std::string line;
  } cases[] = {{5, false, "Error from internal indxmap asb  5"}, {0, true, "Error from internal indxmap asb "}};
  for (const auto& c : cases) {
    // The answer is the true owner, so the lists are built without error and the failure comes
    // from the map's own assembly, which runs after them.
    kvl_desc_type d = odd_desc(coll_np() - 1, c.status);
    static_cast<odd_block_map&>(*d.indxmap).asb_alloc_fails = c.alloc_fails;
    // Gives the map a temporary array, so that the last check can show that a failed map assembly
    // leaves it in place.
    d.indxmap->tempvg = arr<int32_t>({0, 0});
    int32_t info = 0;
    const std::string err = kvl_test::stderr_of([&] { kvl_cdasb(d, info); });
    EXPECT_EQ(info, kvl_err_from_subroutine_) << c.alloc_fails;
    EXPECT_NE(err.find(c.line), std::string::npos) << err;
    const auto recs = pop_error_records();
    kvl_test::reset_error_state();
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs.front().name, "kvl_cdasb");
    EXPECT_EQ(recs.front().text, "indxmap asb");
    EXPECT_TRUE(d.indxmap->tempvg.allocated());
  }
}

TEST_F(Cdasb, TracingOnOneProcess) {
  kvl_desc_type d = odd_desc(coll_np() - 1);
  // Tracing is on for process 0 alone. The assembly must still succeed, so the traced process may
  // not take part in any communication that the others do not.
  if (coll_rank() == 0) kvl_set_debug_level(4);
  int32_t info = -7;
  const std::string err = kvl_test::stderr_of([&] { kvl_cdasb(d, info); });
  EXPECT_EQ(info, 0);
  if (coll_rank() == 0) {
    EXPECT_NE(err.find("kvl_cdasb : start"), std::string::npos) << err;
    // This trace line is expected only with several processes, as the lists are exchanged only
    // then.
    if (coll_np() > 1) {
      EXPECT_NE(err.find("kvi_desc_index : done"), std::string::npos) << err;
    }
  }
}

}  // namespace

namespace {

// A cyclic list map (process p owns p+1, p+1+np, ...); each process needs the index after
// each of its own, so the owners come from the general owner search.
TEST_F(Cdasb, CyclicHaloThroughTheOwnerSearch) {
  const int32_t me = coll_rank(), np = coll_np();
  if (np < 2) GTEST_SKIP();
  const int64_t per = 4, n = per * np;
  std::vector<int64_t> vl;
  for (int64_t g = me + 1; g <= n; g += np) vl.push_back(g);
  kvl_desc_type d = desc_test::desc_of<kvl_list_map>(
      [&](kvl_list_map& m, int32_t& info) { m.init_vl(coll_ctxt(), vl, info); });
  preset_lists(d);
  std::vector<int64_t> need;
  for (int64_t g : vl) need.push_back(g % n + 1);
  int32_t info = -7;
  d.g2lv1_ins(need, info);
  ASSERT_EQ(info, 0);
  kvl_cdasb(d, info);
  ASSERT_EQ(info, 0);
  EXPECT_TRUE(d.is_asb());
  // Every halo index of a process belongs to the next rank: with three processes, process 0 needs
  // 2, 5, 8 and 11, all owned by process 1.
  V want_owner(static_cast<std::size_t>(per), (me + 1) % np);
  EXPECT_EQ(values(d.indxmap->halo_owner), want_owner);
  V tot;
  list(d, kvl_comm_halo_, &tot);
  // A process receives from the next rank and sends to the previous one. With two processes these
  // are the same partner and make one exchange, otherwise two; either way four indices come in and
  // four go out.
  EXPECT_EQ(tot, (V{np == 2 ? 1 : 2, static_cast<int32_t>(per), static_cast<int32_t>(per)}));
}

}  // namespace

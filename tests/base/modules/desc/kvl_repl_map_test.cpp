/*
 * Checks a map whose global and local indices coincide: 1..10 translate to themselves, and every
 * process owns the whole set. Maps are set up on the shared collective context and moved through
 * the build, assembled, update and null states. In each state a table of conversions is run by
 * check_cases on clones, so one case cannot affect the next. The remaining tests cover size
 * limits, a context without a handle, owner lookup, and a clone whose allocation fails.
 */
#include "korvel/base/modules/desc/kvl_repl_map.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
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

struct ReplMap : kvl_test::ErrorStateTest {};

std::vector<int32_t> values(const kvl::Array1<int32_t>& a) { return {a.begin(), a.end()}; }

// Returns a map of size 10 in the build state. Starting info at -7 shows that the 0 was written by
// repl_map_init and was not left over.
std::unique_ptr<kvl_repl_map> ten() {
  auto m = std::make_unique<kvl_repl_map>();
  int32_t info = -7;
  m->repl_map_init(coll_ctxt(), 10, info);
  EXPECT_EQ(info, 0);
  return m;
}

// Walks one map through its life cycle: asb ends the build state, reinit returns to it, and free
// makes the map null, with a local size of -1 and no context handle.
TEST_F(ReplMap, InitGivesABuildMapOfOwnedIndices) {
  const auto mp = ten();
  kvl_repl_map& m = *mp;
  EXPECT_EQ(m.get_gr(), 10);
  EXPECT_EQ(m.get_gc(), 10);
  EXPECT_EQ(m.get_lr(), 10);
  EXPECT_EQ(m.get_lc(), 10);
  EXPECT_EQ(m.get_state(), kvl_map_state_build_);
  EXPECT_TRUE(m.is_repl());
  EXPECT_EQ(m.get_fmt(), "REPL");
  EXPECT_TRUE(m.get_mpic().has_value());
  EXPECT_EQ(m.sizeof_(), 32);
  int32_t info = -7;
  m.asb(info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(m.get_state(), kvl_map_state_assembled_);
  m.reinit(info);
  EXPECT_EQ(m.get_state(), kvl_map_state_build_);
  m.free();
  EXPECT_TRUE(m.is_null());
  EXPECT_EQ(m.get_lr(), -1);
  EXPECT_FALSE(m.get_ctxt().has_handle());
}

TEST_F(ReplMap, SizesOutsideTheLocalRangeAndMissingContexts) {
  // One value below and one above the accepted range. The sum is done in int64_t because adding 1
  // to the int32_t maximum would overflow.
  for (int64_t nl : {int64_t{-1}, int64_t{std::numeric_limits<int32_t>::max()} + 1}) {
    kvl_repl_map m;
    int32_t info = 0;
    m.repl_map_init(coll_ctxt(), nl, info);
    EXPECT_EQ(info, -1) << nl;
    EXPECT_TRUE(m.is_null());
  }
  kvl_repl_map m;
  int32_t info = 0;
  // 2147483647 is the largest size accepted, one less than the value refused above.
  m.repl_map_init(coll_ctxt(), std::numeric_limits<int32_t>::max(), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(m.get_lr(), std::numeric_limits<int32_t>::max());
  const kvl_ctxt_type none;
  kvl_repl_map n;
  // A context without a handle is reported on stderr as well as through info, and the map stays
  // null.
  EXPECT_EQ(stderr_of([&] { n.repl_map_init(none, 4, info); }), " Invalid ctxt:\n");
  EXPECT_EQ(info, -1);
  EXPECT_TRUE(n.is_null());
}

TEST_F(ReplMap, ConversionTable) {
  const auto mp = ten();
  kvl_repl_map& m = *mp;
  using L = std::vector<int32_t>;
  // These results hold in the build, assembled and update states. In "lg2lv2", {4, 12, 2} goes
  // into two slots: 4 stays 4, 12 lies outside 1..10 and gives -1, and the 2 has no room, so info
  // is -3. A false mask entry leaves its slot alone, which shows as the preset 99 in the
  // two-argument forms. A mask shorter than the input gives info -1 and converts nothing.
  const std::vector<ConvCase> any_valid = {
      {"lg2lv1", Op::lg2lv1, {1, 10, 0, 11}, {1, 10, -1, -1}},
      {"lg2lv1 owned", Op::lg2lv1, {1, 10, 0, 11}, {1, 10, -1, -1}, 0, {}, true},
      {"lg2lv1 mask", Op::lg2lv1, {11, 3}, {11, 3}, 0, "FT"},
      {"lg2lv1 short mask", Op::lg2lv1, {11, 3}, {11, 3}, -1, "T"},
      {"lg2lv2", Op::lg2lv2, {4, 12, 2}, {4, -1}, -3, {}, false, {}, 2},
      {"lg2lv2 short mask, no -3", Op::lg2lv2, {4, 12, 2}, {99, 99}, -1, "F", false, {}, 2},
      {"lg2lv2 mask", Op::lg2lv2, {4, 12}, {99, -1}, 0, "FT"},
      {"lg2ls1", Op::lg2ls1, {7}, {7}},
      {"lg2ls1 false mask", Op::lg2ls1, {70}, {70}, 0, "F"},
      {"lg2ls2", Op::lg2ls2, {0}, {-1}},
      {"lg2ls2 false mask", Op::lg2ls2, {0}, {99}, 0, "F"},
      {"ll2gv1", Op::ll2gv1, {3, 11}, {3, -1}},
      {"ll2gv1 mask", Op::ll2gv1, {11, 0}, {11, -1}, 0, "FT"},
      {"ll2gv1 short mask", Op::ll2gv1, {11, 0}, {11, 0}, -1, ""},
      {"ll2gv2", Op::ll2gv2, {10, 1}, {10, 1}},
      {"ll2gv2 short out", Op::ll2gv2, {10, 1, 0}, {10}, -3, {}, false, {}, 1},
      {"ll2gs1", Op::ll2gs1, {11}, {-1}},
      {"ll2gs2", Op::ll2gs2, {5}, {5}},
      {"ll2gs2 false mask", Op::ll2gs2, {5}, {99}, 0, "F"},
  };
  // Insertions accepted in the build and update states. A supplied local index does not alter the
  // result: 4 with lidx 1 still gives 4. The first case also checks that the local column count
  // stays at 10.
  const std::vector<ConvCase> build_only = {
      {"lg2lv1_ins", Op::lg2lv1_ins, {4, 0}, {4, -1}, 0, {}, false, {}, -1, 10},
      {"lg2lv1_ins lidx", Op::lg2lv1_ins, {4}, {4}, 0, {}, false, L{1}},
      {"lg2lv1_ins short lidx", Op::lg2lv1_ins, {4, 5}, {4, 5}, -1, {}, false, L{1}},
      {"lg2lv1_ins short mask", Op::lg2lv1_ins, {4, 5}, {4, 5}, -1, "T"},
      {"lg2lv2_ins", Op::lg2lv2_ins, {4, 11}, {4, -1}},
      {"lg2lv2_ins short out", Op::lg2lv2_ins, {4, 11}, {4}, -3, {}, false, {}, 1},
      {"lg2lv2_ins mask", Op::lg2lv2_ins, {4, 11}, {99, -1}, 0, "FT"},
      {"lg2ls1_ins", Op::lg2ls1_ins, {4}, {4}},
      {"lg2ls2_ins false mask", Op::lg2ls2_ins, {4}, {99}, 0, "F", false, L{2}},
  };
  // Once assembled, insertions give -1 even for the valid index 4. A refusal fills the whole
  // output, three slots for two inputs, and an output that is too short reports -3 in place of -1.
  const std::vector<ConvCase> assembled_ins = {
      {"lg2lv1_ins refused", Op::lg2lv1_ins, {4}, {-1}, -1},
      {"lg2lv2_ins refused", Op::lg2lv2_ins, {4, 5}, {-1, -1, -1}, -1, {}, false, {}, 3},
      {"lg2lv2_ins refused, short out", Op::lg2lv2_ins, {4, 5}, {-1}, -3, {}, false, {}, 1},
      {"lg2ls1_ins refused", Op::lg2ls1_ins, {4}, {-1}, -1},
  };
  maps_test::check_cases(m, any_valid);
  maps_test::check_cases(m, build_only);
  int32_t info = 0;
  m.asb(info);
  maps_test::check_cases(m, any_valid);
  maps_test::check_cases(m, assembled_ins);
  // The update state accepts insertions again, so the build table must pass unchanged.
  m.set_state(kvl_map_state_update_);
  maps_test::check_cases(m, build_only);
  // No valid state: the global-to-local forms refuse; local to global checks no state.
  m.set_state(kvl_map_state_null_);
  const std::vector<ConvCase> null = {
      {"lg2lv1", Op::lg2lv1, {1, 2}, {-1, -1}, -1},
      {"lg2lv2 short out", Op::lg2lv2, {1, 2}, {-1}, -3, {}, false, {}, 1},
      {"lg2lv1_ins", Op::lg2lv1_ins, {1}, {-1}, -1},
      {"ll2gv1", Op::ll2gv1, {3, 11}, {3, -1}},
  };
  maps_test::check_cases(m, null);
  // A map that was never initialised has no valid local index, so 1 and 5 become -1, yet info is
  // still 0.
  kvl_repl_map fresh;
  std::vector<int64_t> x = {1, 5};
  fresh.ll2gv1(x, info);
  EXPECT_EQ(x, (std::vector<int64_t>{-1, -1}));
  EXPECT_EQ(info, 0);
}

TEST_F(ReplMap, EveryIndexIsOwnedHere) {
  const auto mp = ten();
  kvl_repl_map& m = *mp;
  // 99 lies beyond the size of 10 but still gets this process as owner, so the lookup does no
  // range check.
  const std::vector<int64_t> idx = {5, 7, 99};
  kvl::Array1<int32_t> iprc, adj;
  int32_t info = -7;
  m.fnd_owner(idx, iprc, info, &adj);
  EXPECT_EQ(info, 0);
  const int32_t me = coll_rank();
  EXPECT_EQ(values(iprc), (std::vector<int32_t>{me, me, me}));
  EXPECT_EQ(values(adj), (std::vector<int32_t>{me}));
  if (coll_np() == 4 && me == 3) {
    EXPECT_EQ(values(iprc), (std::vector<int32_t>{3, 3, 3}));
  }
  // Here iprc still holds the entries of the first call and adj is left out. The call ends with
  // info 5014 and a message on stderr, while the error count stays 0.
  const std::string err = stderr_of([&] { m.fnd_owner(idx, iprc, info); });
  EXPECT_EQ(info, 5014);
  EXPECT_EQ(err, " Memory allocation failure in repl_map_fnd-owner\n");
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TEST_F(ReplMap, CloneIsOfTheClassAndFailsUnderItsName) {
  const auto mp = ten();
  kvl_repl_map& m = *mp;
  int32_t info = 0;
  std::unique_ptr<kvl_indx_map> c;
  m.clone(c, info);
  ASSERT_EQ(info, 0);
  // The clone is held through the base class pointer, so typeid is needed to show that its dynamic
  // type was kept.
  EXPECT_EQ(typeid(*c), typeid(kvl_repl_map));
  EXPECT_EQ(c->get_lr(), 10);
  EXPECT_TRUE(c->is_bld());
  // With 0 allocations allowed, the first one in clone fails. The holder still has the earlier
  // clone at this point and must end up empty, so a caller cannot mistake the old map for a new
  // one.
  kvl::alloc_fault::arm(0);
  m.clone(c, info);
  kvl::alloc_fault::disarm();
  EXPECT_EQ(info, kvl_err_alloc_dealloc_);
  EXPECT_FALSE(c);
  const auto recs = pop_error_records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].name, "repl_clone");
}

}  // namespace

/*
 * Registers a global test environment that creates the shared context before the tests run; until
 * its SetUp has run, rank and size read as -1, so they must not be used in static initialisers.
 */
#include "tests/base/modules/desc/maps_env.hpp"

#include <gtest/gtest.h>

#include "korvel/base/modules/penv/kvl_penv_mod.hpp"

namespace {

kvl_ctxt_type ctxt;
int32_t rank = -1, np = -1;

class MapsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    kvl_init_mpik(ctxt);
    kvl_info_mpik(ctxt, rank, np);
  }
  void TearDown() override { kvl_exit_mpik(ctxt, false); }
};

[[maybe_unused]] ::testing::Environment* const env = ::testing::AddGlobalTestEnvironment(new MapsEnvironment);

}  // namespace

const kvl_ctxt_type& maps_ctxt() { return ctxt; }
int32_t maps_rank() { return rank; }
int32_t maps_np() { return np; }

// A test program whose environment ends with kvl_exit_mpik closing MPI: the common test main
// must then return the results without communicating.
#include <gtest/gtest.h>
#include <mpi.h>

#include "korvel/base/modules/penv/kvl_penv_mod.hpp"

namespace {

kvl_ctxt_type ctxt;

class ClosingEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { kvl_init_mpik(ctxt); }
  void TearDown() override {
    kvl_exit_mpik(ctxt);
    int finalized = 0;
    MPI_Finalized(&finalized);
    EXPECT_TRUE(finalized);
  }
};
[[maybe_unused]] ::testing::Environment* const env = ::testing::AddGlobalTestEnvironment(new ClosingEnvironment);

TEST(ClosingEnvironment, ContextIsOpenDuringTheTests) {
  int32_t iam = -1, np = -1;
  kvl_info_mpik(ctxt, iam, np);
  EXPECT_GE(iam, 0);
  EXPECT_LT(iam, np);
  kvl_barrier_mpik(ctxt);
}

}  // namespace

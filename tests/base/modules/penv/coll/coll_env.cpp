/*
 * Registers a global GoogleTest environment that builds one MPI context and stores its rank and
 * process count before the first test. Until SetUp has run, the rank and count accessors return
 * -1, so call them from test bodies.
 */
#include "coll_env.hpp"

#include <gtest/gtest.h>

#include "korvel/base/modules/penv/kvl_penv_mod.hpp"

namespace {

kvl_ctxt_type ctxt;
int32_t rank = -1, np = -1;

class CollEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    kvl_init_mpik(ctxt);
    kvl_info_mpik(ctxt, rank, np);
  }
  // Not closing: the main's MPI_Allreduce of the results follows the tests.
  void TearDown() override { kvl_exit_mpik(ctxt, false); }
};

[[maybe_unused]] ::testing::Environment* const env = ::testing::AddGlobalTestEnvironment(new CollEnvironment);

}  // namespace

const kvl_ctxt_type& coll_ctxt() { return ctxt; }
int32_t coll_rank() { return rank; }
int32_t coll_np() { return np; }

// Main of the multi-process penv tests: the library itself starts and ends MPI, so the
// program also shows that kvl_exit_mpik waits for what is still queued, frees the pool of send
// buffers and finalises.
#include <gtest/gtest.h>

#include <cstdio>

#include "korvel/base/modules/penv/kvl_msg_queue.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "tests/base/modules/penv/penv_test_env.hpp"
#include "tests/support/kvl_test_mpi_run.hpp"

namespace {
kvl_ctxt_type world;
int rank = -1, size = -1;
}  // namespace

const kvl_ctxt_type& penv_world() { return world; }
int penv_rank() { return rank; }
int penv_size() { return size; }

int main(int argc, char** argv) {
  kvl_init_mpik(world);
  int32_t iam = -1, np = -1;
  kvl_info_mpik(world, iam, np);
  rank = iam;
  size = np;
  int all = kvl_test::run_tests_on_every_process(argc, argv, rank);
  const bool pooled = kvl_mesg_queue.pool.bytes > 0;
  kvl_exit_mpik(world);
  int finalized = 0;
  MPI_Finalized(&finalized);
  if (!finalized) {
    std::fprintf(stderr, "kvl_exit_mpik did not finalise MPI\n");
    return 1;
  }
  // The point-to-point tests leave buffers in the pool; the end of the environment frees them.
  if (pooled && (kvl_mesg_queue.pool.bytes != 0 || kvl_mesg_queue.pool.bare != nullptr)) {
    std::fprintf(stderr, "kvl_exit_mpik did not release the send buffer pool\n");
    return 1;
  }
  return all;
}

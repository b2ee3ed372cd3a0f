// The test run of the multi-process programs that start the environment themselves: every
// process runs the tests, only process `me` 0 prints the listing, and each returns the worst
// result of all (MPI must still be running).
#pragma once

#include <gtest/gtest.h>
#include <mpi.h>

namespace kvl_test {

inline int run_tests_on_every_process(int& argc, char** argv, int me) {
  ::testing::InitGoogleTest(&argc, argv);
  if (me != 0) {
    auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
    delete listeners.Release(listeners.default_result_printer());
  }
  const int rc = RUN_ALL_TESTS();
  int all = rc;
  MPI_Allreduce(&rc, &all, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  return all;
}

}  // namespace kvl_test

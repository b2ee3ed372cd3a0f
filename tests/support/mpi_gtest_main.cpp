// Main of the multi-process GoogleTest programs: MPI is started once for the whole
// program, and only process 0 prints the test listing.
#include <gtest/gtest.h>
#include <mpi.h>

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  if (rank != 0) {
    auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
    delete listeners.Release(listeners.default_result_printer());
  }
  const int rc = RUN_ALL_TESTS();
  // A program whose tests ended MPI themselves (kvl_exit_mpik closing the environment) can
  // no longer combine the results: each process returns its own.
  int finalized = 0;
  MPI_Finalized(&finalized);
  if (finalized) return rc;
  // Otherwise every process returns the worst result of all.
  int all = rc;
  MPI_Allreduce(&rc, &all, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  MPI_Finalize();
  return all;
}

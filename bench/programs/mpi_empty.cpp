// An MPI program that does nothing: its run under mpiexec is the launcher's and MPI's own
// start-up and shut-down.
#include <mpi.h>

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  MPI_Finalize();
  return 0;
}

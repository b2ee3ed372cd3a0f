// BLAS threads after start-up, one case per argument, run under mpiexec by CTest with the
// thread variables of the environment set or removed:
//   share  no variable: each process gets its share of the cores, max(1, cores / processes);
//   bound  no variable, each process bound to one core of its own first: one thread each;
//   named  a variable set: start-up leaves the count OpenBLAS took from it.
// Exit status 0 when every process finds what it expects.
#include <cblas.h>
#include <mpi.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "korvel/base/modules/penv/kvl_penv_mod.hpp"

int main(int argc, char** argv) {
  const std::string_view what = argc > 1 ? argv[1] : "";
  MPI_Init(&argc, &argv);
  int me = 0, np = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &me);
  MPI_Comm_size(MPI_COMM_WORLD, &np);
  cpu_set_t mask;
  CPU_ZERO(&mask);
  sched_getaffinity(0, sizeof mask, &mask);
  const int cores = CPU_COUNT(&mask);
  if (what == "bound") {
    // The me-th core of the mask (the processes of this job share one node and one mask).
    int seen = -1, cpu = 0;
    for (; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &mask) && ++seen == me % cores) break;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
  }
  const int before = openblas_get_num_threads();

  kvl_ctxt_type ctxt;
  kvl_init_mpik(ctxt);
  const int after = openblas_get_num_threads();
  int want = before;
  if (what == "share") want = std::max(1, cores / np);
  if (what == "bound") want = 1;
  int bad = openblas_get_parallel() != 0 && after != want ? 1 : 0;
  if (what != "share" && what != "bound" && what != "named") bad = 1;
  if (bad != 0) std::printf("process %d (%s): %d BLAS threads, expected %d\n", me, argv[1], after, want);
  MPI_Allreduce(MPI_IN_PLACE, &bad, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  kvl_exit_mpik(ctxt);
  return bad;
}

// BLAS threads of the processes of one node (start-up of the parallel environment).
#pragma once

#include <mpi.h>

namespace kvl::penv {

// Unless the environment names the BLAS thread count (OPENBLAS_NUM_THREADS, GOTO_NUM_THREADS
// or OMP_NUM_THREADS set and not empty), each process of `base` gets max(1, cores of its
// node / processes of `base` on the node) BLAS threads, and never more than the cores it may
// run on itself. The node's cores are those that any of its processes may run on. Done once
// per process, on the first call with a communicator; collective over `base` then.
void share_blas_threads(MPI_Comm base);

}  // namespace kvl::penv

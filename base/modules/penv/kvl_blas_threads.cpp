// BLAS threads at start-up: the cores of a node shared among its processes.
#include "korvel/base/modules/penv/kvl_blas_threads.hpp"

#include <cblas.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace kvl::penv {
namespace {

bool shared = false;

bool named_in_environment() {
  for (const char* name : {"OPENBLAS_NUM_THREADS", "GOTO_NUM_THREADS", "OMP_NUM_THREADS"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return true;
  }
  return false;
}

// The processors this process may run on: its affinity mask, or every online processor when
// the mask cannot be read.
cpu_set_t own_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return set;
  CPU_ZERO(&set);
  const long online = std::clamp<long>(sysconf(_SC_NPROCESSORS_ONLN), 1, CPU_SETSIZE);
  for (long c = 0; c < online; ++c) CPU_SET(static_cast<int>(c), &set);
  return set;
}

}  // namespace

void share_blas_threads(MPI_Comm base) {
  if (shared || base == MPI_COMM_NULL) return;
  shared = true;
  // Every process takes part, whatever its own environment says.
  MPI_Comm node = MPI_COMM_NULL;
  if (MPI_Comm_split_type(base, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &node) != MPI_SUCCESS) return;
  int procs = 1;
  MPI_Comm_size(node, &procs);
  const cpu_set_t own = own_cpus();
  cpu_set_t all = own;
  MPI_Allreduce(&own, &all, static_cast<int>(sizeof(cpu_set_t)), MPI_BYTE, MPI_BOR, node);
  MPI_Comm_free(&node);
  if (named_in_environment()) return;
  const int threads = std::max(1, std::min(CPU_COUNT(&own), CPU_COUNT(&all) / std::max(1, procs)));
  openblas_set_num_threads(threads);
}

}  // namespace kvl::penv

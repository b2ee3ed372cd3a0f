// Pairs on several processes: every round starts at a barrier, and a round's time is the
// slowest process's (one maximum over all rounds at the end, so no collective is timed but the
// subject's and the baseline's own). Every process runs the same benchmarks; give the others
// QuietReporter so that only process 0 prints.
#pragma once

#include <mpi.h>

#include <cstddef>
#include <vector>

#include "korvel/base/modules/kvl_const.hpp"
#include "bench/bench_pairs.hpp"

namespace kvl_bench {

struct MpiSync {
  MPI_Comm comm;
  void before_round() { MPI_Barrier(comm); }
  void combine_max(double* values, std::size_t count) {
    MPI_Allreduce(MPI_IN_PLACE, values, static_cast<int>(count), kvl_mpi_r_dpk_, MPI_MAX, comm);
  }
};

class QuietReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>&) override {}
};

// Runs the registered benchmarks on every process; process `me` 0 prints.
inline void run_on_all(int me, int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (me == 0) {
    PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
  } else {
    QuietReporter quiet;
    benchmark::RunSpecifiedBenchmarks(&quiet);
  }
  benchmark::Shutdown();
}

}  // namespace kvl_bench

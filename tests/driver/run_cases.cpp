// A run's start-up and shut-down, one case per first argument, under mpiexec:
//   run            init, barrier, exit (30 passed, 2 failed of 32)
//   unknown        kernel name "unknown"
//   threshold7     threshold type 7 in the banner
//   split          process p > 0 names its own kernel "drv_r<p>"
//   check_default  process 0 checks with the default threshold type, the others wait
// The paths that end the run never come back here: returning 3 marks the fault.
#include <mpi.h>

#include <string>
#include <string_view>

#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/driver/kvl_test_utils.hpp"

int main(int argc, char** argv) {
  const std::string_view what = argc > 1 ? argv[1] : "run";
  // Started here so that the kernel name may depend on the rank; kvl_test_init finds MPI
  // running and only builds the context.
  MPI_Init(&argc, &argv);
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);

  kvl_test_info info;
  info.total_tests = 32;
  info.threshold_type = kvl_test_threshold_gamma_;
  info.kernel_name = "drv";
  if (what == "unknown") info.kernel_name = "unknown";
  if (what == "threshold7") info.threshold_type = 7;
  if (what == "split" && rank > 0) info.kernel_name = "drv_r" + std::to_string(rank);
  if (what == "check_default") info.threshold_type = kvl_test_threshold_default_;

  kvl_test_init(info);
  if (what == "unknown" || what == "threshold7" || what == "split") return 3;
  if (what == "check_default") {
    // As in the test program, every banner is in the log before any check runs.
    kvl_barrier_mpik(info.ctxt);
    if (info.iam == 0) {
      float s = 1.0f;
      double d = 1.0;
      kvl_test_single_double_check(s, d, info, 100000);
      return 3;
    }
    kvl_barrier_mpik(info.ctxt);
    return 3;
  }
  info.passed_tests = 30;
  info.failed_tests = 2;
  kvl_barrier_mpik(info.ctxt);
  kvl_test_exit(info);
  return 0;
}

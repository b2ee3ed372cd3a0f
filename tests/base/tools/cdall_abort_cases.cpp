// Descriptor allocations that fail under the default error action (abort), one per argument;
// run under mpiexec by CTest, which expects the job to end with the report.
#include <cstdint>

#include "korvel/base/tools/kvl_cdall.hpp"
#include "tests/support/kvl_test_job_case.hpp"

int main(int argc, char** argv) {
  kvl_test::JobCase job(argc, argv);
  kvl_desc_type d;
  int32_t info = 0;
  if (job.what == "negative_nl") {
    // Process 1 alone gives a negative count: every process fails, and the job ends.
    kvl_cdall(job.ctxt, d, info, {.nl = job.iam == 1 ? -5 : 4});
  } else if (job.what == "never_started") {
    if (job.iam == 0) kvl_cdall(kvl_ctxt_type{}, d, info, {.nl = 4});
  }
  return job.end();
}

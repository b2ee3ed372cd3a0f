// Descriptor work that ends the job, one case per argument; run under mpiexec by CTest, which
// expects the job to end with the report:
//   negative_nl, never_started  allocations that fail under the default error action (abort);
//   list_buffers                a buffer of a list exchange that process 0 cannot have while
//                               its partner waits in the exchange.
#include <cstdint>
#include <span>
#include <vector>

#include "korvel/base/internals/kvi_xch_lists.hpp"
#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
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
  } else if (job.what == "list_buffers") {
    kvl_set_erraction(kvl_act_ret_);
    kvl_cdall(job.ctxt, d, info, {.nl = 4});
    // Each process needs the first index of the next one.
    const int32_t q = (job.iam + 1) % job.np;
    std::vector<int64_t> g{4 * int64_t{q} + 1};
    d.g2lv1_ins(g, info);
    const std::vector<int32_t> tmp{q, 1, 5, -1};
    // The list, the flags and the room of the results come first, then the list's growth.
    if (job.iam == 0) kvl::alloc_fault::arm(3);
    kvl::Array1<int32_t> out;
    int32_t nxch = 0, nsnd = 0, nrcv = 0;
    kvi_crea_index(d, tmp, out, nxch, nsnd, nrcv, info);
  }
  return job.end();
}

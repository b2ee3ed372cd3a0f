// Paths that end the whole job, one per argument; run under mpiexec by CTest.
#include <string_view>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/penv/kvl_p2p.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "tests/support/kvl_test_job_case.hpp"

namespace {

void failing_routine(const kvl_ctxt_type& ctxt) {
  kvl_err_scope es("kvl_failing_routine", ctxt);
  es.fail(4010, {.a_err = "kvl_callee"});
}

}  // namespace

int main(int argc, char** argv) {
  kvl_test::JobCase job(argc, argv);
  const std::string_view what = job.what;
  const kvl_ctxt_type& ctxt = job.ctxt;
  const int32_t iam = job.iam;

  if (what == "handler2") {
    // Process 2 fails under the abort action; the others wait and are ended by MPI.
    if (iam == 2) failing_routine(ctxt);
  } else if (what == "fckvl_perror") {
    if (iam == 0) {
      kvl_errpush(4010, "kvl_foo");
      fckvl_perror(ctxt);
    }
  } else if (what == "abort_alone" || what == "handler_alone") {
    // One process ends the job; the others go straight to the end without meeting it.
    if (what == "abort_alone" && iam == 0) kvl_abort_mpik(ctxt, 3);
    if (what == "handler_alone" && iam == 2) failing_routine(ctxt);
    kvl_exit_mpik(job.ctxt);
    return 0;
  } else if (what == "no_handle") {
    if (iam == 0) kvl_abort_mpik(kvl_ctxt_type{});
  } else if (what == "sndm_rows") {
    if (iam == 0) {
      kvl::Array2<double> a;
      a.allocate(5, 3);
      kvl_dsndm(ctxt, a, 1, 6);
    }
  } else if (what == "rcvm_rows") {
    kvl::Array2<int32_t> a;
    a.allocate(4, 2);
    kvl_mrcvm(ctxt, a, 0, -1);
  }
  return job.end();
}

// Paths that end the whole job, one per argument; run under mpiexec by CTest.
#include <cstdint>
#include <span>
#include <string_view>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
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
  } else if (what == "send_no_copy" || what == "send_no_node") {
    // Process 1 waits for a message that process 0 cannot queue.
    double v[3] = {1, 2, 3};
    if (iam == 0) {
      kvl::alloc_fault::arm(what == "send_no_copy" ? 0 : 1);
      kvl_dsndv(ctxt, v, 1);
    } else if (iam == 1) {
      kvl_drcvv(ctxt, v, 0);
    }
  } else if (what.ends_with("_count") || what == "rcvm_ld") {
    // Views that claim more elements than MPI can count; none is touched.
    double x = 0;
    constexpr int64_t two31 = int64_t{1} << 31;
    double three[3] = {1, 2, 3};
    if (iam == 1) kvl_dsndv(ctxt, three, 0);  // what a cut count would receive
    if (iam == 0) {
      if (what == "sndv_count") kvl_dsndv(ctxt, std::span<const double>(&x, two31), 1);
      if (what == "rcvv_count") kvl_drcvv(ctxt, std::span<double>(&x, (int64_t{1} << 32) + 3), 1);
      if (what == "sndm_count") kvl_dsndm(ctxt, kvl::MatView<const double>(&x, 1 << 16, 1 << 15), 1);
      if (what == "rcvm_count") kvl_drcvm(ctxt, kvl::MatView<double>(&x, 4, 1 << 30), 1, 2);
      if (what == "rcvm_ld") kvl_drcvm(ctxt, kvl::MatView<double>(&x, 2, 2, two31), 1, 1);
    }
  }
  return job.end();
}

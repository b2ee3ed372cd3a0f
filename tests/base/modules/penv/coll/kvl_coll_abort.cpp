// Collectives given sizes that would make MPI read or write outside the caller's arrays: each
// case writes its message and aborts the job.
//   kvl_coll_abort count|displ|negative|room
#include <climits>
#include <cstdint>
#include <string_view>
#include <vector>

#include "korvel/base/modules/penv/kvl_bcast.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/base/modules/penv/kvl_reduce.hpp"
#include "tests/support/kvl_test_job_case.hpp"

int main(int argc, char** argv) {
  kvl_test::JobCase job(argc, argv);
  const std::string_view which = job.what;
  const kvl_ctxt_type& ctxt = job.ctxt;
  const int32_t np = job.np;
  double one = 1.0;
  kvl::Array1<double> resv;
  resv.allocate(4);
  if (which == "count") {
    // 2^31 elements claimed; nothing is read before the count is refused.
    kvl_dsumv(ctxt, kvl::StridedView<double>(&one, int64_t{1} << 31, 1));
  } else if (which == "displ") {
    const std::vector<int32_t> szs{INT32_MAX, INT32_MAX, 0};
    kvl_dgatherv_v(ctxt, kvl::StridedView<double>(&one, 0), resv, szs);
  } else if (which == "negative") {
    std::vector<int32_t> szs(np, 1);
    szs[0] = -1;
    kvl_dgatherv_v(ctxt, kvl::StridedView<double>(&one, 1), resv, szs);
  } else if (which == "room") {
    // Two values from each of np processes do not fit a resv of np elements.
    kvl::Array1<double> two;
    two.allocate(2);
    kvl::Array1<double> small;
    small.allocate(np);
    kvl_dgather_v(ctxt, two, small);
  }
  return job.end();
}

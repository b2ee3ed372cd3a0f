// Start and end of the programs that run one case of a path that ends the whole job, chosen
// by the first argument ("none", the clean control run, when absent), under mpiexec.
//
//   int main(int argc, char** argv) {
//     kvl_test::JobCase job(argc, argv);
//     if (job.what == "handler2" && job.iam == 2) ...;
//     return job.end();
//   }
#pragma once

#include <cstdint>
#include <string_view>

#include "korvel/base/modules/penv/kvl_penv_mod.hpp"

namespace kvl_test {

struct JobCase {
  std::string_view what;
  kvl_ctxt_type ctxt;
  int32_t iam = -1, np = -1;

  JobCase(int argc, char** argv) : what(argc > 1 ? argv[1] : "none") {
    kvl_init_mpik(ctxt);
    kvl_info_mpik(ctxt, iam, np);
  }
  // The processes that did not abort meet (an abort elsewhere ends them here) and the
  // environment is closed; returns `rc`.
  int end(int rc = 0) {
    kvl_barrier_mpik(ctxt);
    kvl_exit_mpik(ctxt);
    return rc;
  }
};

}  // namespace kvl_test

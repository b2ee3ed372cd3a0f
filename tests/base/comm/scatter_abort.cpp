// The root checks the indices it gathers: here process 1's map is larger than the root's
// global array, so the root finds index 5 outside 1 .. 4 and ends the job.
#include <cstdint>
#include <memory>
#include <vector>

#include "korvel/base/comm/kvl_scatter.hpp"
#include "korvel/base/modules/desc/kvl_repl_map.hpp"
#include "tests/support/kvl_test_job_case.hpp"

int main(int argc, char** argv) {
  kvl_test::JobCase job(argc, argv);
  const bool bad = job.what == "index";
  kvl_desc_type d;
  auto m = std::make_unique<kvl_repl_map>();
  int32_t info = 0;
  m->repl_map_init(job.ctxt, job.iam == 1 && bad ? 10 : 4, info);
  d.indxmap = std::move(m);
  const std::vector<double> g = {1, 2, 3, 4};
  kvl::Array1<double> x;
  kvl_dscatterv(g, x, d, info, 0);
  return job.end(info == 0 ? 0 : 1);
}

// Action 'A' at the default error action: global to local leaves through the parallel
// handler (the whole job ends), local to global through the serial one (the process stops).
#include <cstdint>
#include <memory>
#include <vector>

#include "korvel/base/modules/desc/kvl_desc_fronts.hpp"
#include "korvel/base/modules/desc/kvl_repl_map.hpp"
#include "tests/support/kvl_test_job_case.hpp"

int main(int argc, char** argv) {
  kvl_test::JobCase job(argc, argv);
  kvl_desc_type d;
  auto m = std::make_unique<kvl_repl_map>();
  int32_t info = 0;
  m->repl_map_init(job.ctxt, 10, info);
  d.indxmap = std::move(m);
  if (job.iam == 0) {
    if (job.what == "glob_to_loc") {
      const std::vector<int64_t> x = {5, 11};
      std::vector<int32_t> y(2);
      kvl_glob_to_loc2v(x, y, d, info, 'A');
    } else if (job.what == "loc_to_glob") {
      std::vector<int32_t> x4 = {1, 2, 3};
      std::vector<int64_t> y(2);
      kvl_loc_to_glob2v(x4, y, d, info, 'A');
    }
  }
  return job.end();
}

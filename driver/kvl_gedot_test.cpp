// The dot-product test program: the distributed dot product in single and double precision
// on every pair of the eight generated vector files, once as a global sum and once as local
// parts summed by the program, 32 tests checked on process 0 and reported in
// "kvl_gedot_test.log". Takes no arguments; ends with status 0 when it reaches its end.
#include <cblas.h>
#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

#include <array>
#include <cfenv>
#include <cstdint>
#include <limits>
#include <string>

#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/infra/kvl_text.hpp"
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/penv/kvl_bcast.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/driver/kvl_gedot_real_kernel.hpp"
#include "korvel/driver/kvl_test_utils.hpp"

namespace {

kvl_test_info test_info;
// First the global sum, then the local parts.
constexpr std::array<bool, 2> modes = {true, false};

std::array<kvl::FixedText<64>, 4> file_names(char v) {
  std::array<kvl::FixedText<64>, 4> names;
  for (int k = 0; k < 4; ++k) names[k] = std::string("vectors/") + v + std::to_string(k + 1) + ".mtx";
  return names;
}

}  // namespace

void kvl_gedot_test() {
  std::fenv_t saved_env;
  std::fegetenv(&saved_env);

  kvl_test_info& info = test_info;
  info = kvl_test_info{};
  info.total_tests = 32;
  info.threshold_type = kvl_test_threshold_gamma_;
  info.threshold = 0.0;
  info.kernel_name = "kvl_gedot";
  const int32_t n = 100000;
  const auto x_files = file_names('x');
  const auto y_files = file_names('y');

  kvl_test_init(info);
  // Every process is single-threaded, BLAS included (start-up gave BLAS a share of the node).
  openblas_set_num_threads(1);
  if (info.iam == 0) {
    kvl_out_unit = info.log_unit;
    kvl_test_generate_input_vectors(n);
  }
  kvl_mbcasts(info.ctxt, info.log_unit);
  kvl_barrier_mpik(info.ctxt);
  if (info.iam == 0) {
    kvl::io::write_line(kvl::io::stdout_unit, "[INFO]    Starting test excecution ...");
    kvl::io::flush(kvl::io::stdout_unit);
  }

  float s_res = 0.0f, s_global = 0.0f;
  double d_res = 0.0;
  for (const auto& x_file : x_files) {
    for (const auto& y_file : y_files) {
      for (const bool global : modes) {
        // A kernel that fails before its products leaves NaN, which fails the check.
        s_res = std::numeric_limits<float>::quiet_NaN();
        d_res = std::numeric_limits<double>::quiet_NaN();
        kvl_gedot_real_kernel(x_file, y_file, n, info.ctxt, global, s_res, d_res);
        if (info.iam == 0) {
          if (global) {
            s_global = s_res;
            kvl_test_single_double_check(s_res, d_res, info, n);
          } else {
            kvl_test_check_global_local(s_global, s_res, info);
          }
          ++info.current_test;
        }
        kvl_barrier_mpik(info.ctxt);
      }
    }
  }

  kvl_test_exit(info);
  std::fesetenv(&saved_env);
}

int main() {
#if defined(M_TRIM_THRESHOLD) && defined(M_MMAP_THRESHOLD)
  // Every test allocates and frees the same arrays: freed storage stays in the heap for the
  // next test instead of going back to the system and faulting in again, page by page.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
  kvl_gedot_test();
  return 0;
}

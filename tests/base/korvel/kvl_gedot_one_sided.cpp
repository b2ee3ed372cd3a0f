// Two processes, error action 0, global true: process 1 fails (an operand too short, an
// overlap row out of range, a res too short for mdots) while process 0 does not. Both must
// return: process 1 with its code and result 0 (res untouched), process 0 with a NaN result;
// a correct call after each shows that the two are still in step.
#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

#include "korvel/base/korvel/kvl_gedot.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/tools/kvl_cdall.hpp"
#include "korvel/base/tools/kvl_cdasb.hpp"
#include "tests/support/kvl_test_job_case.hpp"

namespace {

int failures = 0;

void expect(bool ok, const char* what, int me) {
  if (ok) return;
  std::printf("process %d: %s\n", me, what);
  ++failures;
}

template <class T>
void run(const kvl_desc_type& good, kvl_desc_type& overlapped, int me) {
  namespace gd = kvl::gedot;
  const bool failing = me == 1;
  const std::vector<T> x(4, T(1)), y(failing ? 3 : 4, T(2));
  const std::vector<T> y4(4, T(2));
  int32_t info = -1;

  kvl::vect<T> xv, yv;
  xv.bld_x(kvl::StridedView<const T>(x.data(), 4));
  yv.bld_x(kvl::StridedView<const T>(y.data(), static_cast<int64_t>(y.size())));
  T r = gd::dot_vect(xv, yv, good, info, true);
  expect(failing ? info == kvl_err_from_subroutine_ && r == T(0) : info == 0 && std::isnan(r), "dot_vect", me);

  r = gd::dotv(std::span<const T>(x), std::span<const T>(y4), overlapped, info, true);
  expect(failing ? info == kvl_err_internal_error_ && r == T(0) : info == 0 && std::isnan(r), "dotv overlap", me);

  T res[3] = {T(-7), T(-7), T(-7)};
  const std::vector<T> m(8, T(1));
  const kvl::MatView<const T> m42(m.data(), 4, 2);
  gd::mdots(std::span<T>(res, failing ? 1 : 2), m42, m42, good, info, true);
  expect(failing ? info == kvl_err_input_asize_small_i_ && res[0] == T(-7)
                 : info == 0 && std::isnan(res[0]) && std::isnan(res[1]) && res[2] == T(-7),
         "mdots", me);
  kvl_clean_errstack();

  // Still in step: every process succeeds now.
  r = gd::dotv(std::span<const T>(x), std::span<const T>(y4), good, info, true);
  expect(info == 0 && r == T(16), "dotv after", me);
}

}  // namespace

int main(int argc, char** argv) {
  kvl_test::JobCase job(argc, argv);
  kvl_set_erraction(kvl_act_ret_);
  kvl_desc_type good, overlapped;
  int32_t info = 0;
  for (kvl_desc_type* d : {&good, &overlapped}) {
    kvl_cdall(job.ctxt, *d, info, {.nl = 4});
    kvl_cdasb(*d, info);
  }
  // Process 1's overlap row names an entry past its operands.
  overlapped.ovrlap_elem.allocate(1, 3);
  overlapped.ovrlap_elem(1, 1) = job.iam == 1 ? 5 : 1;
  overlapped.ovrlap_elem(1, 2) = 2;
  overlapped.ovrlap_elem(1, 3) = 0;
  run<float>(good, overlapped, job.iam);
  run<double>(good, overlapped, job.iam);
  if (failures == 0 && job.iam == 0) std::printf("one-sided failures: in step\n");
  std::fflush(stdout);
  return job.end(failures == 0 ? 0 : 1);
}

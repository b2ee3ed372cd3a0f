// The run-time choice of instruction set for the kernels' loops on plain arrays.
#include "korvel/base/serial/kvl_kernel_util.hpp"

namespace kvl {
namespace {

kernel_isa detect_widest() {
#if defined(__x86_64__) && defined(__GNUC__)
  // The checks include the operating system's support of the wider registers.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512dq"))
    return kernel_isa::avx512;
  if (__builtin_cpu_supports("avx2")) return kernel_isa::avx2;
#endif
  return kernel_isa::base;
}

}  // namespace

namespace isa_detail {
// Kernels called before start-up sets it run the base loops.
constinit std::atomic<kernel_isa> active{kernel_isa::base};
}  // namespace isa_detail

namespace {
const kernel_isa widest = [] {
  const kernel_isa w = detect_widest();
  isa_detail::active.store(w, std::memory_order_relaxed);
  return w;
}();
}  // namespace

kernel_isa widest_kernel_isa() { return widest; }

kernel_isa set_kernel_isa(kernel_isa isa) {
  const kernel_isa use = isa < widest ? isa : widest;
  return isa_detail::active.exchange(use, std::memory_order_relaxed);
}

}  // namespace kvl

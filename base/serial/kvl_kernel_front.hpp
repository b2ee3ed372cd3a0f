// How the checked kernels are entered. The argument checks run inline in the caller, as one
// test of values it already holds:
//
//   if (front::nothing_pending() && m >= 0 && front::hold(m, x.n, y.n)) [[likely]] {
//     info = 0;
//     if (front::unit_strides(x, y)) [[likely]] body::vec<T>(m, alpha, x.ptr, beta, y.ptr);
//     else body::vec_strided<T>(m, alpha, x.ptr, x.stride, beta, y.ptr, y.stride);
//   } else {
//     info = body::refuse_vec(m, x.n, y.n);
//   }
//
// The way through calls the kernel's out-of-line body with plain pointers, strides, counts and
// coefficients by value (no view is built in memory on the way; the body picks its loop from a
// case_table of kvl_kernel_util.hpp and jumps to it), and a failed check calls the kernel's
// cold out-of-line refusal, which reports exactly as the kernel does and returns the code. No
// error idiom runs on the way through: saving and restoring the error action around work that
// cannot fail leaves it as it was.
#pragma once

#include <cstdint>

#include "korvel/base/modules/kvl_error.hpp"

namespace kvl::front {

// Every length holds at least `need` entries.
template <class... L>
inline bool hold(int64_t need, L... lengths) {
  return ((lengths >= need) && ...);
}

// Every view has unit stride (the bodies on plain pointers; strided views take a body of
// their own).
template <class... V>
inline bool unit_strides(const V&... v) {
  return ((v.stride == 1) && ...);
}

// No error is pending (the fronts that refuse to run on a pending error test this first).
inline bool nothing_pending() { return !kvl_err_scope::error_pending(); }

}  // namespace kvl::front

// Quicksort of 4-byte (m) and 8-byte (e) integer keys: in place, ascending or descending, by
// value or by magnitude, optionally carrying an index array. Not stable: keys tied with a
// pivot are exchanged across the split, and the order of tied keys is that of the algorithm
// (median of three, an explicit stack of 64 parts, insertion sort of every part of at most
// 72 elements).
//
// Drivers: kvl_mqsort(x [, ix] [, dir] [, flag]) sorts all of x. With ix, ix(1..n) is first set
// to 1..n (flag kvl_sort_ovw_idx_, the default) or kept (kvl_sort_keep_idx_), then permuted as
// x is. Failures go to the error stack under "kvl_mqsort" / "kvl_eqsort": flag not 0 or 1
// (30: 4, flag), ix shorter than x (35: 2, its length), direction not 1, -1, 3, -3 (30: 3, dir),
// checked in that order; a bad direction is found after ix has been set.
//
// Kernels (no checks): kvi_mqsr_up(n, x) sorts x(1..n); the ...x forms move idx(1..n) along.
// The magnitude of the most negative key is taken as 2^31 (2^63): it sorts as the largest.
#pragma once

#include <cstdint>

#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/serial/sort/kvl_sort_keys.hpp"

namespace kvl {

// The kernel family: sorts x[0..n) in order O; idx moves along when it has a pointer.
template <class T, KeyOrder O>
struct quick_sort {
  static void run(int64_t n, StridedView<T> x, StridedView<T> idx);
};

// The driver; ix null means no index array.
template <class T>
void quick_sort_driver(StridedView<T> x, const StridedView<T>* ix, int32_t dir, int32_t flag);

}  // namespace kvl

KVL_SORT_DRIVER_NAMES(kvl_mqsort, int32_t, kvl::quick_sort_driver)
KVL_SORT_DRIVER_NAMES(kvl_eqsort, int64_t, kvl::quick_sort_driver)

KVL_SORT_KERNEL_NAMES(quick_sort, m, int32_t, qsr)
KVL_SORT_KERNEL_NAMES(quick_sort, e, int64_t, qsr)

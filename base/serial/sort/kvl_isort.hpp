// Insertion sort of 4-byte (m) and 8-byte (e) integer keys: stable, in place, ascending or
// descending, by value or by magnitude, optionally carrying an index array.
//
// Drivers: kvl_misort(x [, ix] [, dir] [, flag]) sorts all of x. With ix, ix(1..n) is first set
// to 1..n (flag kvl_sort_ovw_idx_, the default) or kept (kvl_sort_keep_idx_), then moved as x is.
// Failures go to the error stack under "kvl_misort" / "kvl_eisort": flag not 0 or 1 (30: 4, flag),
// ix shorter than x (35: 2, its length), direction not 1, -1, 3, -3 (30: 3, dir), checked in
// that order; a bad direction is found after ix has been set.
//
// Kernels (no checks): kvi_misr_up(n, x) sorts x(1..n); the ...x forms move idx(1..n) along.
// n < 2 changes nothing. x and idx may be strided sections with different strides.
#pragma once

#include <cstdint>

#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/serial/sort/kvl_sort_keys.hpp"

namespace kvl {

// The kernel family: sorts x[0..n) in order O; idx moves along when it has a pointer.
template <class T, KeyOrder O>
struct insertion_sort {
  static void run(int64_t n, StridedView<T> x, StridedView<T> idx);
};

// The driver; ix null means no index array.
template <class T>
void insertion_sort_driver(StridedView<T> x, const StridedView<T>* ix, int32_t dir, int32_t flag);

}  // namespace kvl

KVL_SORT_DRIVER_NAMES(kvl_misort, int32_t, kvl::insertion_sort_driver)
KVL_SORT_DRIVER_NAMES(kvl_eisort, int64_t, kvl::insertion_sort_driver)

KVL_SORT_KERNEL_NAMES(insertion_sort, m, int32_t, isr)
KVL_SORT_KERNEL_NAMES(insertion_sort, e, int64_t, isr)

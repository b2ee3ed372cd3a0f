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

#include "base/modules/infra/kvl_views.hpp"
#include "base/modules/kvl_const.hpp"
#include "base/serial/sort/kvl_sort_keys.hpp"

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

inline void kvl_misort(kvl::StridedView<int32_t> x, int32_t dir = kvl_sort_up_, int32_t flag = kvl_sort_ovw_idx_) {
  kvl::insertion_sort_driver<int32_t>(x, nullptr, dir, flag);
}
inline void kvl_misort(kvl::StridedView<int32_t> x, kvl::StridedView<int32_t> ix, int32_t dir = kvl_sort_up_,
                       int32_t flag = kvl_sort_ovw_idx_) {
  kvl::insertion_sort_driver<int32_t>(x, &ix, dir, flag);
}
inline void kvl_eisort(kvl::StridedView<int64_t> x, int32_t dir = kvl_sort_up_, int32_t flag = kvl_sort_ovw_idx_) {
  kvl::insertion_sort_driver<int64_t>(x, nullptr, dir, flag);
}
inline void kvl_eisort(kvl::StridedView<int64_t> x, kvl::StridedView<int64_t> ix, int32_t dir = kvl_sort_up_,
                       int32_t flag = kvl_sort_ovw_idx_) {
  kvl::insertion_sort_driver<int64_t>(x, &ix, dir, flag);
}

// clang-format off
inline void kvi_misr_up(int32_t n, kvl::StridedView<int32_t> x) { kvl::insertion_sort<int32_t, kvl::KeyOrder::up>::run(n, x, {}); }
inline void kvi_misr_dw(int32_t n, kvl::StridedView<int32_t> x) { kvl::insertion_sort<int32_t, kvl::KeyOrder::down>::run(n, x, {}); }
inline void kvi_maisr_up(int32_t n, kvl::StridedView<int32_t> x) { kvl::insertion_sort<int32_t, kvl::KeyOrder::abs_up>::run(n, x, {}); }
inline void kvi_maisr_dw(int32_t n, kvl::StridedView<int32_t> x) { kvl::insertion_sort<int32_t, kvl::KeyOrder::abs_down>::run(n, x, {}); }
inline void kvi_misrx_up(int32_t n, kvl::StridedView<int32_t> x, kvl::StridedView<int32_t> idx) { kvl::insertion_sort<int32_t, kvl::KeyOrder::up>::run(n, x, idx); }
inline void kvi_misrx_dw(int32_t n, kvl::StridedView<int32_t> x, kvl::StridedView<int32_t> idx) { kvl::insertion_sort<int32_t, kvl::KeyOrder::down>::run(n, x, idx); }
inline void kvi_maisrx_up(int32_t n, kvl::StridedView<int32_t> x, kvl::StridedView<int32_t> idx) { kvl::insertion_sort<int32_t, kvl::KeyOrder::abs_up>::run(n, x, idx); }
inline void kvi_maisrx_dw(int32_t n, kvl::StridedView<int32_t> x, kvl::StridedView<int32_t> idx) { kvl::insertion_sort<int32_t, kvl::KeyOrder::abs_down>::run(n, x, idx); }
inline void kvi_eisr_up(int64_t n, kvl::StridedView<int64_t> x) { kvl::insertion_sort<int64_t, kvl::KeyOrder::up>::run(n, x, {}); }
inline void kvi_eisr_dw(int64_t n, kvl::StridedView<int64_t> x) { kvl::insertion_sort<int64_t, kvl::KeyOrder::down>::run(n, x, {}); }
inline void kvi_eaisr_up(int64_t n, kvl::StridedView<int64_t> x) { kvl::insertion_sort<int64_t, kvl::KeyOrder::abs_up>::run(n, x, {}); }
inline void kvi_eaisr_dw(int64_t n, kvl::StridedView<int64_t> x) { kvl::insertion_sort<int64_t, kvl::KeyOrder::abs_down>::run(n, x, {}); }
inline void kvi_eisrx_up(int64_t n, kvl::StridedView<int64_t> x, kvl::StridedView<int64_t> idx) { kvl::insertion_sort<int64_t, kvl::KeyOrder::up>::run(n, x, idx); }
inline void kvi_eisrx_dw(int64_t n, kvl::StridedView<int64_t> x, kvl::StridedView<int64_t> idx) { kvl::insertion_sort<int64_t, kvl::KeyOrder::down>::run(n, x, idx); }
inline void kvi_eaisrx_up(int64_t n, kvl::StridedView<int64_t> x, kvl::StridedView<int64_t> idx) { kvl::insertion_sort<int64_t, kvl::KeyOrder::abs_up>::run(n, x, idx); }
inline void kvi_eaisrx_dw(int64_t n, kvl::StridedView<int64_t> x, kvl::StridedView<int64_t> idx) { kvl::insertion_sort<int64_t, kvl::KeyOrder::abs_down>::run(n, x, idx); }
// clang-format on

// Insertion sort: kernels and drivers for 4-byte and 8-byte keys.
#include "korvel/base/serial/sort/kvl_isort.hpp"

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/serial/sort/kvl_isort_kernel.hpp"
#include "korvel/base/serial/sort/kvl_isq_driver.hpp"

namespace kvl {

// Sorts by straight insertion, with the order fixed at compile time here, while the driver below
// passes sort_driver a picker that maps a run-time direction code to one of these functions.
template <class T, KeyOrder O>
void insertion_sort<T, O>::run(int64_t n, StridedView<T> x, StridedView<T> idx) {
  // For n of 1 or less isort_run's loop, starting at n - 2, would not execute either.
  if (n < 2) return;
  isq::with_access(x, idx, [n](auto xa, auto ia) { isq::isort_run<isq::Rel<T, O>>(n, xa, ia); });
}

template <class T>
void insertion_sort_driver(StridedView<T> x, const StridedView<T>* ix, int32_t dir, int32_t flag) {
  static constexpr lettered_name<T> name("kvl_?isort");
  isq::sort_driver<T>(name, x, ix, dir, flag, &isq::pick_kernel<T, insertion_sort>);
}

// The template bodies are visible only in this source, so a key type without a line below fails to
// link.
#define KVL_ISORT_MEMBER(T)                            \
  template struct insertion_sort<T, KeyOrder::up>;     \
  template struct insertion_sort<T, KeyOrder::down>;   \
  template struct insertion_sort<T, KeyOrder::abs_up>; \
  template struct insertion_sort<T, KeyOrder::abs_down>; \
  template void insertion_sort_driver<T>(StridedView<T>, const StridedView<T>*, int32_t, int32_t);
KVL_ISORT_MEMBER(int32_t)
KVL_ISORT_MEMBER(int64_t)
#undef KVL_ISORT_MEMBER

}  // namespace kvl

// The argument checks shared by the insertion-sort and quicksort drivers. Included by the
// sort sources only.
#pragma once

#include <cstdint>
#include <string_view>

#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/serial/sort/kvl_sort_keys.hpp"

namespace kvl::isq {

// A whole-family kernel: sorts x[0..n) and, when idx has a pointer, moves idx along.
template <class T>
using SortKernel = void (*)(int64_t n, StridedView<T> x, StridedView<T> idx);

// Checks, in order: the flag (argument 4), the length of ix (argument 2), then, after ix has
// been set to 1..n when the flag asks for it, the direction (argument 3). `pick` gives the
// kernel of a direction code, or nullptr for a code that is not one of the four.
template <class T>
void sort_driver(std::string_view name, StridedView<T> x, const StridedView<T>* ix, int32_t dir, int32_t flag,
                 SortKernel<T> (*pick)(int32_t dir)) {
  kvl_err_scope es(name);
  if (flag != kvl_sort_ovw_idx_ && flag != kvl_sort_keep_idx_) {
    es.fail(kvl_err_input_value_invalid_i_, {.i_err = {4, flag}});
    return;
  }
  const int64_t n = x.size();
  StridedView<T> idx{};
  if (ix) {
    if (ix->size() < n) {
      es.fail(kvl_err_input_asize_invalid_i_, {.e_err = {2, ix->size()}});
      return;
    }
    if (flag == kvl_sort_ovw_idx_)
      for (int64_t k = 0; k < n; ++k) (*ix)[k] = static_cast<T>(k + 1);
    idx = ix->sub(0, n);
  }
  const SortKernel<T> kernel = pick(dir);
  if (kernel == nullptr) {
    es.fail(kvl_err_input_value_invalid_i_, {.i_err = {3, dir}});
    return;
  }
  kernel(n, x, idx);
}

// The kernel of a direction code from a kernel family (K<T, order>::run), for sort_driver's
// `pick`; nullptr for any other code.
template <class T, template <class, KeyOrder> class K>
SortKernel<T> pick_kernel(int32_t dir) {
  switch (dir) {
    case kvl_sort_up_: return &K<T, KeyOrder::up>::run;
    case kvl_sort_down_: return &K<T, KeyOrder::down>::run;
    case kvl_asort_up_: return &K<T, KeyOrder::abs_up>::run;
    case kvl_asort_down_: return &K<T, KeyOrder::abs_down>::run;
    default: return nullptr;
  }
}

}  // namespace kvl::isq

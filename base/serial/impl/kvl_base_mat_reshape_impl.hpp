// Default zero cleaning, cloning, unit-diagonal expansion and transposes of the value-typed
// sparse storage classes. Included by kvl_base_mat_impl.cpp, which instantiates them.
// Until built they report a missing override under their own routine names.
#pragma once

#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_base_mat.hpp"

namespace kvl {

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::transc_2mat(header&) const {
  missing(names::transc);
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::transc_1mat() {
  missing(names::transc);
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::transp_1mat() {
  missing(names::transp);
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::transp_2mat(header&) const {
  missing(names::transp);
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::clean_zeros(int32_t& info) {
  info = missing("clean_zeros");
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::make_nonunit() {
  missing("make_nonunit");
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::clone(holder& b, int32_t& info) const {
  info = 0;
  holder nb = make_empty();
  if (!nb) {
    info = kvl_err_alloc_dealloc_;
    if (b) b->free();
    b.reset();  // nothing of this object is used after this point
    return;
  }
  nb->cp_from_fmt(static_cast<const object&>(*this), info);
  if (b) b->free();
  b = std::move(nb);
}

}  // namespace kvl

// Default row-block extraction, clipping, vector insertion and triangles of the value-typed
// sparse storage classes. Included by kvl_base_mat_impl.cpp, which instantiates them.
// Until built they report a missing override under their own routine names.
#pragma once

#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_base_mat.hpp"

namespace kvl {

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::csgetblk(I, I, coo&, int32_t& info, const row_opts<I>&) const {
  info = missing("csgetblk");
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::csclip(coo&, int32_t& info, const clip_opts<I>&) const {
  info = missing("csclip");
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::csput_v(I, base_vect<I>&, base_vect<I>&, base_vect<V>&, I, I, I, I, int32_t& info) {
  info = missing("csput_v");
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::tril(coo&, int32_t& info, const tri_opts<I>&, coo*) const {
  info = missing("tril");
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::triu(coo&, int32_t& info, const tri_opts<I>&, coo*) const {
  info = missing("triu");
}

}  // namespace kvl

// The stored entries of a CSC object as its passes may read them: kvl::csr_view over icp, ia
// and val with the columns as lines and the rows as indices (nz 0 unless the pointers describe
// the arrays).
#pragma once

#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_compressed_layout.hpp"
#include "korvel/base/serial/kvl_csr_view.hpp"

namespace kvl {

template <class V, class I>
inline csr_view<V, I> csc_cols(const csc_sparse_mat<V, I>& a) {
  return compressed::lines_view<compressed::csc_layout>(a);
}

}  // namespace kvl

// The stored entries of a CSR object as its passes may read them: kvl::csr_view over irp, ja
// and val with the rows as lines and the columns as indices (nz 0 unless the pointers describe
// the arrays).
#pragma once

#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_compressed_layout.hpp"
#include "korvel/base/serial/kvl_csr_view.hpp"

namespace kvl {

template <class V, class I>
inline csr_view<V, I> csr_rows(const csr_sparse_mat<V, I>& a) {
  return compressed::lines_view<compressed::csr_layout>(a);
}

}  // namespace kvl

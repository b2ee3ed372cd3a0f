// The passes of the COO products over the stored entries, on plain arrays. x and y are
// column-major blocks (leading dimensions ldx, ldy) of nc columns; the vector forms are one
// column. An entry whose row or column lies outside the matrix is skipped.
//   add_rows: y(ir, :) += alpha * acc over each run of entries with one row index ir, acc
//             summed from zero in storage order as acc + val * x(ja, :) ("N").
//   add_cols: y(ja, :) += (alpha * val) * x(ia, :) per entry, val conjugated with conj in the
//             complex members; alpha 1 and -1 without the product ("T", "C").
// The block forms take a workspace acc of nc values. Internal to the COO products.
#pragma once

#include <cstdint>

#include "korvel/base/serial/kvl_coo_dense.hpp"

namespace kvl::coo_product {

template <class V>
void add_rows(const coo_dense::entries<V>& a, V alpha, const V* x, V* y);
template <class V>
void add_rows(const coo_dense::entries<V>& a, V alpha, const V* x, int64_t ldx, V* y, int64_t ldy, int64_t nc,
              V* acc);
template <class V>
void add_cols(const coo_dense::entries<V>& a, V alpha, bool conj, const V* x, V* y);
template <class V>
void add_cols(const coo_dense::entries<V>& a, V alpha, bool conj, const V* x, int64_t ldx, V* y, int64_t ldy,
              int64_t nc);

}  // namespace kvl::coo_product

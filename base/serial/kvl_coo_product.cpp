// The passes of the COO products: one template per pass over the columns it carries.
#include "korvel/base/serial/kvl_coo_product.hpp"

#include <algorithm>
#include <complex>

#include "korvel/base/serial/kvl_kernel_util.hpp"

namespace kvl::coo_product {

namespace {

using coo_dense::entries;
using coo_dense::one_column;

// Position of a 1-based index below `bound`, or a value >= bound for an index outside 1..bound.
inline uint32_t slot(int32_t index) { return static_cast<uint32_t>(index) - 1u; }
// A negative dimension counts as 0, and then no slot lies below it. Index 0 wraps to 4294967295 in
// slot, and negative indices also land at or above any extent, so one unsigned compare rejects
// them.
inline uint32_t extent(int32_t n) { return static_cast<uint32_t>(std::max(n, 0)); }

// Gathers a run of equal row indices in cols and adds it to y when the row changes. Sorting is not
// required for a correct sum: rows 1 1 2 1 flush as 1, 2, 1, and row 1 is simply updated twice.
// Splitting a run can change the rounding, though.
template <class V, class Cols>
void rows_pass(const entries<V>& a, V alpha, const V* x, int64_t ldx, V* y, int64_t ldy, Cols cols) {
  const int32_t *ia = a.ia, *ja = a.ja;
  const V* val = a.val;
  const int64_t nz = a.nz;
  // ia[0] is read below to open the first run, so an empty matrix has to leave here.
  if (nz <= 0) return;
  const uint32_t nr = extent(a.nrows), nc = extent(a.ncols);
  const int64_t n = cols.n();
  const auto flush = [&](int32_t ir) {
    // The row is checked once per run instead of per entry. The sums are cleared even when the row
    // lies outside, or they would leak into the next run.
    const uint32_t r = slot(ir);
    if (r < nr)
      for (int64_t c = 0; c < n; ++c) y[r + c * ldy] = y[r + c * ldy] + mul(alpha, cols[c]);
    for (int64_t c = 0; c < n; ++c) cols[c] = V{};
  };
  // The accumulators may sit in the caller's workspace, whose contents on entry are not relied on.
  for (int64_t c = 0; c < n; ++c) cols[c] = V{};
  int32_t ir = ia[0];
  for (int64_t k = 0; k < nz; ++k) {
    const int32_t i = ia[k];
    if (i != ir) {
      flush(ir);
      ir = i;
    }
    const uint32_t j = slot(ja[k]);
    if (j < nc) {
      const V v = val[k];
      // Points at row j of the first column; c * ldx then steps across the columns. A single
      // column has only c = 0, which is why the vector forms can pass a leading dimension of 0.
      const V* xj = x + j;
      for (int64_t c = 0; c < n; ++c) cols[c] = cols[c] + mul(v, xj[c * ldx]);
    }
  }
  // No change of row follows the last run, so it is added here.
  flush(ir);
}

// The roles of the indices are swapped against rows_pass: x is read at the entry's row and y
// updated at its column. Successive entries may hit different rows of y, so nothing is accumulated
// and cols supplies only the column count.
template <coef A, bool Conj, class V, class Cols>
void cols_pass(const entries<V>& a, V alpha, const V* x, int64_t ldx, V* y, int64_t ldy, Cols cols) {
  const int64_t n = cols.n();
  const int32_t *ia = a.ia, *ja = a.ja;
  const V* val = a.val;
  const int64_t nz = a.nz;
  const uint32_t nr = extent(a.nrows), nc = extent(a.ncols);
  for (int64_t k = 0; k < nz; ++k) {
    const uint32_t i = slot(ia[k]), j = slot(ja[k]);
    if (i >= nr || j >= nc) continue;
    const V v = coo_dense::op<Conj>(val[k]);
    // For alpha -1 the value keeps its sign here and the update below subtracts instead.
    const V s = A == coef::one || A == coef::neg_one ? v : mul(alpha, v);
    const V* xi = x + i;
    V* yj = y + j;
    for (int64_t c = 0; c < n; ++c) {
      const V p = mul(s, xi[c * ldx]);
      if constexpr (A == coef::neg_one) {
        yj[c * ldy] = yj[c * ldy] - p;
      } else {
        yj[c * ldy] = yj[c * ldy] + p;
      }
    }
  }
}

// Turns the run-time alpha and conj into template arguments once, so the loop over the entries
// does not branch on them.
template <class V, class Cols>
void cols_select(const entries<V>& a, V alpha, bool conj, const V* x, int64_t ldx, V* y, int64_t ldy, Cols cols) {
  select_case(
      [&]<coef A, bool Conj>() {
        // The selector instantiates this lambda for both values of Conj, so the compile-time test
        // keeps a conjugating pass from being generated for real types.
        if constexpr (Conj && !type_traits<V>::is_complex) {
          return;  // never chosen: "C" is "T" in the real members
        } else {
          cols_pass<A, Conj>(a, alpha, x, ldx, y, ldy, cols);
        }
      },
      classify(alpha), conj && type_traits<V>::is_complex);
}

}  // namespace

template <class V>
void add_rows(const entries<V>& a, V alpha, const V* x, V* y) {
  rows_pass(a, alpha, x, 0, y, 0, one_column<V>{});
}

template <class V>
void add_rows(const entries<V>& a, V alpha, const V* x, int64_t ldx, V* y, int64_t ldy, int64_t nc, V* acc) {
  // rows_pass clears its sums before the first entry, so acc needs no initial values.
  coo_dense::with_columns(nc, acc, [&](auto cols) { rows_pass(a, alpha, x, ldx, y, ldy, cols); });
}

template <class V>
void add_cols(const entries<V>& a, V alpha, bool conj, const V* x, V* y) {
  cols_select(a, alpha, conj, x, 0, y, 0, one_column<V>{});
}

template <class V>
void add_cols(const entries<V>& a, V alpha, bool conj, const V* x, int64_t ldx, V* y, int64_t ldy, int64_t nc) {
  // A null workspace is enough, since cols_pass never touches an element of cols.
  coo_dense::with_columns(nc, static_cast<V*>(nullptr),
                          [&](auto cols) { cols_select(a, alpha, conj, x, ldx, y, ldy, cols); });
}

#define KVL_COO_PRODUCT_INSTANTIATE(L, V)                                                                     \
  template void add_rows<V>(const entries<V>&, V, const V*, V*);                                              \
  template void add_rows<V>(const entries<V>&, V, const V*, int64_t, V*, int64_t, int64_t, V*);               \
  template void add_cols<V>(const entries<V>&, V, bool, const V*, V*);                                        \
  template void add_cols<V>(const entries<V>&, V, bool, const V*, int64_t, V*, int64_t, int64_t);
// Expands the list once per value type, giving both the vector and the block forms.
KVL_FOR_EACH_VALUE_TYPE(KVL_COO_PRODUCT_INSTANTIATE)
#undef KVL_COO_PRODUCT_INSTANTIATE

}  // namespace kvl::coo_product

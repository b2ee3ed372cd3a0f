// COO products csmv and csmm of the 4-byte members: checks, the alpha = 0 and prescale steps,
// then one pass of the entries (kvl_coo_product.hpp).
#include <algorithm>
#include <complex>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_coo_front.hpp"
#include "korvel/base/serial/kvl_coo_dense.hpp"
#include "korvel/base/serial/kvl_coo_product.hpp"

namespace kvl {

namespace {

// Computes y = beta y + alpha op(A) x for a vector (csmv) or a block of columns (csmm), with op(A)
// the matrix, its transpose or its conjugate transpose. Both check the state and the lengths
// first, then scale y and add the part of a unit diagonal, and last add the stored entries in one
// pass. That order matters because the pass accumulates onto y. The names held here are those
// under which each product opens its error scope.
template <class V>
struct product_names {
  static constexpr mat_name<V, int32_t> csmv{"?_coo_csmv_impl"}, csmm{"?_coo_csmm_impl"};
};

// The shape of op(A): m rows written, n rows read.
struct shape {
  // True for 'T' and 'C' alike; the conjugation is passed to the column pass separately.
  bool tr;
  int64_t m, n;
};

// A 3 by 5 matrix gives m = 3, n = 5 untransposed and m = 5, n = 3 for 'T' or 'C'.
template <class V>
shape shape_of(const coo_sparse_mat<V, int32_t>& a, char op) {
  const bool tr = op == 'T' || op == 'C';
  return {tr, tr ? a.get_ncols() : a.get_nrows(), tr ? a.get_nrows() : a.get_ncols()};
}

// y(1:m) before the pass: beta y, with alpha x added on rows 1..min(m, n) under a unit diagonal.
template <class V>
void prescale(bool unit, V alpha, const V* x, V beta, V* y, const shape& s) {
  // k counts the rows that an unstored diagonal reaches: m = 5, n = 3 under a unit diagonal gives
  // 3, so rows 4 and 5 are only scaled. Without a unit diagonal k is 0 and all m rows are only
  // scaled.
  const int64_t m = std::max<int64_t>(s.m, 0), k = unit ? std::clamp<int64_t>(s.n, 0, m) : 0;
  coo_dense::axpby(alpha, x, beta, y, k);
  coo_dense::scale(beta, y + k, m - k);
}

}  // namespace

template <class V>
void coo_width<V, int32_t>::csmv(V alpha, std::span<const V> x, V beta, std::span<V> y, int32_t& info,
                                 std::optional<char> trans) const {
  kvl_err_scope scope(product_names<V>::csmv.buf);
  const auto& a = static_cast<const coo_sparse_mat<V, int32_t>&>(*this);
  info = 0;
  if (!coo_front::assembled(a, scope, info)) return;
  const char op = coo_front::letter(trans);
  const shape s = shape_of(a, op);
  if (!coo_front::long_enough(static_cast<int64_t>(x.size()), s.n, static_cast<int64_t>(y.size()), s.m, scope, info))
    return;
  const coo_dense::entries<V> e = coo_front::entries_of(a);
  // Neither x nor the entries are read here, so a NaN in them cannot reach y.
  if (is_zero(alpha)) {
    coo_dense::scale(beta, y.data(), std::max<int64_t>(s.m, 0));
    return;
  }
  prescale(a.is_unit(), alpha, x.data(), beta, y.data(), s);
  if (s.tr) {
    coo_product::add_cols(e, alpha, op == 'C', x.data(), y.data());
  } else {
    coo_product::add_rows(e, alpha, x.data(), y.data());
  }
}

template <class V>
void coo_width<V, int32_t>::csmm(V alpha, MatView<const V> x, V beta, MatView<V> y, int32_t& info,
                                 std::optional<char> trans) const {
  kvl_err_scope scope(product_names<V>::csmm.buf);
  const auto& a = static_cast<const coo_sparse_mat<V, int32_t>&>(*this);
  info = 0;
  if (!coo_front::assembled(a, scope, info)) return;
  const char op = coo_front::letter(trans);
  const shape s = shape_of(a, op);
  if (!coo_front::long_enough(x.rows, s.n, y.rows, s.m, scope, info)) return;
  const coo_dense::entries<V> e = coo_front::entries_of(a);
  // The smaller column count rules: x with 4 columns and y with 3 gives 3.
  const int64_t nc = std::max<int64_t>(std::min(x.cols, y.cols), 0);
  // Obtained before y is first written, so a failed allocation leaves y unchanged. Only the row
  // pass uses it.
  const auto acc = coo_dense::zeroed<V>(std::max<int64_t>(nc, 1));
  if (!acc) {
    info = scope.fail_from("allocate");
    return;
  }
  if (is_zero(alpha)) {
    coo_dense::scale(beta, y, std::max<int64_t>(s.m, 0), nc);
    return;
  }
  const bool unit = a.is_unit();
  // All columns are prepared before the pass, which handles all nc of them in one call.
  for (int64_t c = 0; c < nc; ++c) prescale(unit, alpha, x.col(c), beta, y.col(c), s);
  if (nc == 0) return;
  if (s.tr) {
    coo_product::add_cols(e, alpha, op == 'C', x.ptr, x.ld, y.ptr, y.ld, nc);
  } else {
    coo_product::add_rows(e, alpha, x.ptr, x.ld, y.ptr, y.ld, nc, acc.get());
  }
}

#define KVL_COO_MV_INSTANTIATE(L, V) template class coo_width<V, int32_t>;
KVL_FOR_EACH_VALUE_TYPE(KVL_COO_MV_INSTANTIATE)
#undef KVL_COO_MV_INSTANTIATE

}  // namespace kvl

// CSR triangular solves inner_cssv and inner_cssm of the 4-byte members: the checks, the alpha
// and beta cases, the temporary, and the sweeps of kvl_line_solve.hpp with the rows as lines.
#include <algorithm>
#include <complex>
#include <cstdint>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_csr_reach.hpp"
#include "korvel/base/serial/impl/kvl_mat_front.hpp"
#include "korvel/base/serial/kvl_axpby.hpp"
#include "korvel/base/serial/kvl_coo_dense.hpp"
#include "korvel/base/serial/kvl_line_solve.hpp"

namespace kvl {

namespace {

// The checks both forms make before anything is written: assembled (then synchronised),
// flagged triangular, pointers that describe the arrays, then x and y of lx and ly values or
// rows against m. False after a failure, info set and the record pushed.
template <class V>
bool checked(const csr_sparse_mat<V, int32_t>& a, const csr_view<V, int32_t>& t, int64_t lx, int64_t ly,
             kvl_err_scope& scope, int32_t& info) {
  const int64_t m = a.get_nrows();
  return mat_front::assembled(a, scope, info) && mat_front::flagged(a.is_triangle(), scope, info) &&
         mat_front::flagged(t.ok, scope, info) && mat_front::long_enough(lx, m, ly, m, scope, info);
}

// The sweeps' roles for the letter: rows as lines.
template <class V>
line_solve::roles roles_of(const csr_sparse_mat<V, int32_t>& a, std::optional<char> trans) {
  return line_solve::roles_by_rows(mat_front::letter(trans), a.is_lower(), a.is_unit());
}

// y(0:m) = alpha y: nothing for 1, the sign changed for -1 (both parts), else the products.
template <class V>
void scale_solution(V alpha, V* y, int64_t m) {
  if (alpha == V(1)) return;
  if (alpha == V(-1)) {
    for (int64_t i = 0; i < m; ++i) y[i] = -y[i];
    return;
  }
  for (int64_t i = 0; i < m; ++i) y[i] = mul(alpha, y[i]);
}

}  // namespace

template <class V>
void csr_width<V, int32_t>::inner_cssv(V alpha, std::span<const V> x, V beta, std::span<V> y, int32_t& info,
                                       std::optional<char> trans) const {
  kvl_err_scope scope(csr_names<V, int32_t>::cssv.buf);
  const auto& a = static_cast<const csr_sparse_mat<V, int32_t>&>(*this);
  info = 0;
  const auto t = csr_rows(a);
  if (!checked(a, t, std::ssize(x), std::ssize(y), scope, info)) return;
  const int64_t m = std::max<int32_t>(a.get_nrows(), 0);
  if (is_zero(alpha)) {
    coo_dense::scale(beta, y.data(), m);
    return;
  }
  const line_solve::roles r = roles_of(a, trans);
  const auto n = static_cast<int32_t>(m);
  if (is_zero(beta)) {
    line_solve::vector(r, t, n, x.data(), y.data());
    scale_solution(alpha, y.data(), m);
    return;
  }
  const auto tmp = coo_dense::zeroed<V>(m);
  if (!tmp) {
    info = scope.fail_from("allocate");
    return;
  }
  line_solve::vector(r, t, n, x.data(), tmp.get());
  axpbyv_checked<V>(n, alpha, StridedView<const V>(tmp.get(), m), beta, StridedView<V>(y.data(), m), info);
}

template <class V>
void csr_width<V, int32_t>::inner_cssm(V alpha, MatView<const V> x, V beta, MatView<V> y, int32_t& info,
                                       std::optional<char> trans) const {
  kvl_err_scope scope(csr_names<V, int32_t>::cssm.buf);
  const auto& a = static_cast<const csr_sparse_mat<V, int32_t>&>(*this);
  info = 0;
  const auto t = csr_rows(a);
  if (!checked(a, t, x.rows, y.rows, scope, info)) return;
  const int64_t m = std::max<int32_t>(a.get_nrows(), 0);
  if (is_zero(alpha)) {
    coo_dense::scale(beta, y, m, std::max<int64_t>(y.cols, 0));
    return;
  }
  const int64_t nc = std::max<int64_t>(std::min(x.cols, y.cols), 0);
  const line_solve::roles r = roles_of(a, trans);
  const auto n = static_cast<int32_t>(m);
  if (is_zero(beta)) {
    if (line_solve::block(r, t, n, nc, x, y) != 0) {
      info = scope.fail_from("inner_csrsm");
      return;
    }
    coo_dense::scale(alpha, y, m, nc);
    return;
  }
  int64_t size = 0;
  const bool fits = !__builtin_mul_overflow(m, nc, &size);
  const auto tmp = fits ? coo_dense::zeroed<V>(size) : nullptr;
  if (!tmp) {
    info = scope.fail_from("allocate");
    return;
  }
  const MatView<V> ts(tmp.get(), m, nc, m);
  if (line_solve::block(r, t, n, nc, x, ts) != 0) {
    info = scope.fail_from("inner_csrsm");
    return;
  }
  coo_dense::axpby(alpha, MatView<const V>(ts), beta, y, m, nc);
}

#define KVL_CSR_SV_INSTANTIATE(L, V)                                                                         \
  template void csr_width<V, int32_t>::inner_cssv(V, std::span<const V>, V, std::span<V>, int32_t&,          \
                                                  std::optional<char>) const;                               \
  template void csr_width<V, int32_t>::inner_cssm(V, MatView<const V>, V, MatView<V>, int32_t&,              \
                                                  std::optional<char>) const;
KVL_FOR_EACH_VALUE_TYPE(KVL_CSR_SV_INSTANTIATE)
#undef KVL_CSR_SV_INSTANTIATE

}  // namespace kvl

// The front of the triangular solves over compressed storage, shared by every format that
// holds a kvl::csr_view of its triangle (CSR: the rows, roles_by_rows; CSC: the columns,
// roles_by_columns): the checks, the alpha and beta cases, the temporary, then the sweeps of
// kvl_line_solve.hpp. Internal to base/serial/impl/.
//
// Checks, nothing written before they pass: assembled (then synchronised), flagged
// triangular, a view that is ok (1121 each), x then y long enough (36 with 3 or 5, the length
// or rows and m). alpha 0: y(1:m) zeroed unread or beta y (the block form: every column of
// y). beta 0: the sweep into y, then alpha y (the vector form leaves alpha 1 and changes the
// sign for -1). Else a zeroed tmp (4010 "allocate"), the sweep into it, y = alpha tmp + beta y
// (the vector form through axpbyv_checked, its status returned). A block sweep without its
// work row: 4010 "inner_csrsm", y untouched.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/serial/impl/kvl_mat_front.hpp"
#include "korvel/base/serial/kvl_axpby.hpp"
#include "korvel/base/serial/kvl_coo_dense.hpp"
#include "korvel/base/serial/kvl_csr_view.hpp"
#include "korvel/base/serial/kvl_line_solve.hpp"

namespace kvl::line_solve_front {

// The sweeps' roles from the letter and the triangle's flags: line_solve::roles_by_rows or
// roles_by_columns.
using roles_for = line_solve::roles (*)(char op, bool lower, bool unit);

namespace detail {

template <class Mat, class V>
bool checked(const Mat& a, const csr_view<V, int32_t>& t, int64_t lx, int64_t ly, kvl_err_scope& scope,
             int32_t& info) {
  const int64_t m = a.get_nrows();
  return mat_front::assembled(a, scope, info) && mat_front::flagged(a.is_triangle(), scope, info) &&
         mat_front::flagged(t.ok, scope, info) && mat_front::long_enough(lx, m, ly, m, scope, info);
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

}  // namespace detail

// y = alpha inv(op(T)) x + beta y, one right-hand side; records under the scope's name.
template <class Mat, class V>
void vector(const Mat& a, const csr_view<V, int32_t>& t, roles_for roles, V alpha, std::span<const V> x, V beta,
            std::span<V> y, int32_t& info, std::optional<char> trans, kvl_err_scope& scope) {
  info = 0;
  if (!detail::checked(a, t, std::ssize(x), std::ssize(y), scope, info)) return;
  const int64_t m = std::max<int32_t>(a.get_nrows(), 0);
  if (is_zero(alpha)) {
    coo_dense::scale(beta, y.data(), m);
    return;
  }
  const line_solve::roles r = roles(mat_front::letter(trans), a.is_lower(), a.is_unit());
  const auto n = static_cast<int32_t>(m);
  if (is_zero(beta)) {
    line_solve::vector(r, t, n, x.data(), y.data());
    detail::scale_solution(alpha, y.data(), m);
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

// The same for the columns x and y share (alpha 0: every column of y); `sweep` names the
// block sweep in the record of a missing work row.
template <class Mat, class V>
void block(const Mat& a, const csr_view<V, int32_t>& t, roles_for roles, V alpha, MatView<const V> x, V beta,
           MatView<V> y, int32_t& info, std::optional<char> trans, kvl_err_scope& scope, std::string_view sweep) {
  info = 0;
  if (!detail::checked(a, t, x.rows, y.rows, scope, info)) return;
  const int64_t m = std::max<int32_t>(a.get_nrows(), 0);
  if (is_zero(alpha)) {
    coo_dense::scale(beta, y, m, std::max<int64_t>(y.cols, 0));
    return;
  }
  const int64_t nc = std::max<int64_t>(std::min(x.cols, y.cols), 0);
  const line_solve::roles r = roles(mat_front::letter(trans), a.is_lower(), a.is_unit());
  const auto n = static_cast<int32_t>(m);
  if (is_zero(beta)) {
    if (line_solve::block(r, t, n, nc, x, y) != 0) {
      info = scope.fail_from(sweep);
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
    info = scope.fail_from(sweep);
    return;
  }
  coo_dense::axpby(alpha, MatView<const V>(ts), beta, y, m, nc);
}

}  // namespace kvl::line_solve_front

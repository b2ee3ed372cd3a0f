// The fronts of the products of compressed storage (CSR by rows, CSC by columns): the checks
// in order, then one pass of kvl_line_product.hpp with the lines in the roles the letter
// gives them. A format names its view getter (csr_rows, csc_cols) and the walk of its plain
// product (CSR: gather; CSC: scatter); the transposed letters take the other walk, "C" with
// the values conjugated. Internal to base/serial/impl/.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/serial/impl/kvl_mat_front.hpp"
#include "korvel/base/serial/kvl_coo_dense.hpp"
#include "korvel/base/serial/kvl_csr_view.hpp"
#include "korvel/base/serial/kvl_line_product.hpp"

namespace kvl::line_front {

// A checked product: the entries and the roles of the lines in op(A).
template <class V>
struct checked {
  csr_view<V, int32_t> a;
  line_product::roles r;
  bool plain;  // the letter is neither "T" nor "C"
};

// The checks of every product, in order: 1121 unless assembled (then device data synchronised)
// and the pointers describe the arrays; 36 for x (3, lx, n), then y (5, ly, m), m and n those
// of op(A).
template <class Mat, class ViewOf>
auto check(const Mat& a, ViewOf view_of, line_product::walk plain_walk, std::optional<char> trans, int64_t lx,
           int64_t ly, kvl_err_scope& scope, int32_t& info) -> std::optional<checked<typename Mat::value_type>> {
  using V = typename Mat::value_type;
  info = 0;
  if (!mat_front::assembled(a, scope, info)) return std::nullopt;
  const csr_view<V, int32_t> v = view_of(a);
  if (!v.ok) {
    info = scope.fail(kvl_err_invalid_mat_state_);
    return std::nullopt;
  }
  const char op = mat_front::letter(trans);
  const bool tr = op == 'T' || op == 'C';
  const int64_t m = tr ? a.get_ncols() : a.get_nrows(), n = tr ? a.get_nrows() : a.get_ncols();
  if (!mat_front::long_enough(lx, n, ly, m, scope, info)) return std::nullopt;
  using line_product::walk;
  const walk w = tr ? (plain_walk == walk::gather ? walk::scatter : walk::gather) : plain_walk;
  return checked<V>{v, line_product::roles{w, op == 'C', m, n, a.is_unit()}, !tr};
}

// y = alpha op(A) x + beta y after the checks.
template <class Mat, class ViewOf, class V>
void mv(const Mat& a, ViewOf view_of, line_product::walk plain_walk, V alpha, std::span<const V> x, V beta,
        std::span<V> y, int32_t& info, std::optional<char> trans, kvl_err_scope& scope) {
  const auto c = check(a, view_of, plain_walk, trans, static_cast<int64_t>(x.size()), static_cast<int64_t>(y.size()),
                       scope, info);
  if (c) line_product::mv(c->a, c->r, alpha, x.data(), beta, y.data());
}

// Y = alpha op(A) X + beta Y on the min(x.cols, y.cols) columns both blocks have, after the
// checks and the work row of max(nc, 1) values (4010 "allocate"), asked for even when alpha is
// 0 or few enough columns live in registers.
template <class Mat, class ViewOf, class V>
void mm(const Mat& a, ViewOf view_of, line_product::walk plain_walk, V alpha, MatView<const V> x, V beta,
        MatView<V> y, int32_t& info, std::optional<char> trans, kvl_err_scope& scope) {
  const auto c = check(a, view_of, plain_walk, trans, x.rows, y.rows, scope, info);
  if (!c) return;
  const int64_t nc = std::max<int64_t>(std::min(x.cols, y.cols), 0);
  const auto acc = coo_dense::zeroed<V>(std::max<int64_t>(nc, 1));
  if (!acc) {
    info = scope.fail_from("allocate");
    return;
  }
  line_product::mm(c->a, c->r, nc, alpha, x.ptr, x.ld, beta, y.ptr, y.ld, acc.get());
}

}  // namespace kvl::line_front

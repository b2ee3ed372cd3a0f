// Default scaled triangular solves and products on vector objects of the value-typed sparse
// storage classes (4-byte indices). Included by kvl_base_mat_impl.cpp, which instantiates them.
//
// The solves check the matrix and the operands, then call the format's inner solve through the
// virtual table: without d on the caller's arrays, with d on one temporary (the right-hand side
// scaled, or the solution before it is scaled and added to beta y). Left scaling with beta zero
// scales y in place. Records go under "?_cssm" (in_vect_sv: "?_base_inner_vect_sv").
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/auxil/kvl_string.hpp"
#include "korvel/base/modules/infra/kvl_mul_inline.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_base_mat.hpp"
#include "korvel/base/modules/serial/kvl_base_vect.hpp"
#include "korvel/base/serial/kvl_axpby.hpp"

namespace kvl::solve_detail {

// An option letter that is none of those allowed (no message of its own).
inline constexpr int32_t invalid_option = 31;

// 1121 unless assembled; 36 (3, n) when x is short, else (5, m) when y is; 1121 unless flagged
// triangular. False after a failure, info set and the record pushed.
template <class A>
bool checked(const A& a, int64_t lx, int64_t ly, kvl_err_scope& scope, int32_t& info) {
  if (!a.is_asb()) {
    info = scope.fail(kvl_err_invalid_mat_state_);
    return false;
  }
  const int32_t m = a.get_nrows(), n = a.get_ncols();
  if (lx < n) {
    info = scope.fail(kvl_err_input_asize_small_i_, {.i_err = {3, n}});
    return false;
  }
  if (ly < m) {
    info = scope.fail(kvl_err_input_asize_small_i_, {.i_err = {5, m}});
    return false;
  }
  if (!a.is_triangle()) {
    info = scope.fail(kvl_err_invalid_mat_state_);
    return false;
  }
  return true;
}

// The scaling side, 'L' (the default) or 'R', with d holding ld values checked against m or n;
// 0 after a failure (31 names the letter as given).
inline char side(std::optional<char> scale, int64_t ld, int32_t m, int32_t n, kvl_err_scope& scope, int32_t& info) {
  const char given = scale.value_or('L');
  const char c = kvl_toupperc(std::string_view(&given, 1))[0];
  if (c != 'L' && c != 'R') {
    info = scope.fail(invalid_option, {.a_err = std::string_view(&given, 1), .i_err = {8, 0}});
    return 0;
  }
  const int32_t need = c == 'R' ? n : m;
  if (ld < need) {
    info = scope.fail(kvl_err_input_asize_small_i_, {.i_err = {9, need}});
    return 0;
  }
  return c;
}

// The temporary of n values (all written before they are read); false without memory.
template <class V, int R>
bool take(Array<V, R>& t, const typename Array<V, R>::Shape& ext) {
  typename Array<V, R>::Shape lb;
  lb.fill(1);
  return !alloc_fault::take_failure() && t.allocate(lb, ext, first_fill::whole);
}

// y(i) = y(i) d(i) or t(i) = x(i) d(i), i < n, for nc columns of leading dimension ldx/ldy.
template <class V>
void scale_rows(const V* x, int64_t ldx, const V* d, V* y, int64_t ldy, int64_t n, int64_t nc) {
  for (int64_t j = 0; j < nc; ++j) {
    const V* xc = x + j * ldx;
    V* yc = y + j * ldy;
    for (int64_t i = 0; i < n; ++i) yc[i] = mul(xc[i], d[i]);
  }
}

// The host array of a vector object, whole (empty when it has none).
template <class V>
std::span<V> host(base_vect<V>& x) {
  return {x.v.data(), static_cast<std::size_t>(x.v.size())};
}

// A vector object of y's class holding n entries; null (info non-zero) when it cannot be had.
template <class V>
typename base_vect<V>::holder like(const base_vect<V>& y, int32_t n, int32_t& info) {
  auto t = y.make_empty();
  if (!t) {
    info = kvl_err_alloc_dealloc_;
    return t;
  }
  t->all(n, info);
  if (info != 0) t.reset();
  return t;
}

}  // namespace kvl::solve_detail

namespace kvl {

template <sparse_value V>
void base_mat_width<V, int32_t>::cssv(V alpha, std::span<const V> x, V beta, std::span<V> y, int32_t& info,
                                      std::optional<char> trans, std::optional<char> scale,
                                      std::optional<std::span<const V>> d) const {
  namespace sd = solve_detail;
  kvl_err_scope scope(mat_names<V, int32_t>::cssm.buf);
  info = 0;
  if (!sd::checked(*this, std::ssize(x), std::ssize(y), scope, info)) return;
  if (!d) {
    this->inner_cssv(alpha, x, beta, y, info, trans);
    if (info != 0) info = scope.fail_from("inner_spsm");
    return;
  }
  const int32_t m = this->get_nrows(), n = this->get_ncols();
  const char c = sd::side(scale, std::ssize(*d), m, n, scope, info);
  if (c == 0) return;
  const V zero{}, one(1);
  Array1<V> t;
  if (c == 'R') {
    const int64_t nn = std::max(n, 0);
    if (sd::take(t, {nn})) {
      sd::scale_rows(x.data(), 0, d->data(), t.data(), 0, nn, 1);
      this->inner_cssv(alpha, std::span<const V>(t.data(), nn), beta, y, info, trans);
    } else {
      info = kvl_err_alloc_dealloc_;
    }
  } else if (is_zero(beta)) {
    this->inner_cssv(alpha, x, zero, y, info, trans);
    if (info == 0) sd::scale_rows(y.data(), 0, d->data(), y.data(), 0, std::max(m, 0), 1);
  } else {
    const int64_t mm = std::max(m, 0);
    if (sd::take(t, {mm})) {
      this->inner_cssv(alpha, x, zero, std::span<V>(t.data(), mm), info, trans);
      if (info == 0) {
        sd::scale_rows(t.data(), 0, d->data(), t.data(), 0, mm, 1);
        axpbyv_checked<V>(m, one, StridedView<const V>(t.data(), mm), beta, StridedView<V>(y.data(), std::ssize(y)),
                          info);
      }
    } else {
      info = kvl_err_alloc_dealloc_;
    }
  }
  if (info != 0) info = scope.fail_from("inner_spsm");
}

template <sparse_value V>
void base_mat_width<V, int32_t>::cssm(V alpha, MatView<const V> x, V beta, MatView<V> y, int32_t& info,
                                      std::optional<char> trans, std::optional<char> scale,
                                      std::optional<std::span<const V>> d) const {
  namespace sd = solve_detail;
  kvl_err_scope scope(mat_names<V, int32_t>::cssm.buf);
  info = 0;
  if (!sd::checked(*this, x.rows, y.rows, scope, info)) return;
  if (!d) {
    this->inner_cssm(alpha, x, beta, y, info, trans);
    if (info != 0) info = scope.fail_from("inner_cssm");
    return;
  }
  const int32_t m = this->get_nrows(), n = this->get_ncols();
  const char c = sd::side(scale, std::ssize(*d), m, n, scope, info);
  if (c == 0) return;
  // Only the columns both blocks have are solved; y's others stay untouched.
  const int64_t nc = std::max<int64_t>(std::min(x.cols, y.cols), 0);
  const MatView<const V> xs(x.ptr, x.rows, nc, x.ld);
  const MatView<V> ys(y.ptr, y.rows, nc, y.ld);
  const int64_t rows = std::max(c == 'R' ? n : m, 0);
  Array2<V> t;
  if (!sd::take(t, {rows, nc})) {
    info = scope.fail_from("inner_cssm");
    return;
  }
  const MatView<V> ts(t.data(), rows, nc, rows);
  if (c == 'R') {
    sd::scale_rows(xs.ptr, xs.ld, d->data(), ts.ptr, rows, rows, nc);
    this->inner_cssm(alpha, ts, beta, ys, info, trans);
  } else {
    this->inner_cssm(V(1), xs, V{}, ts, info, trans);
    if (info == 0) {
      sd::scale_rows(ts.ptr, rows, d->data(), ts.ptr, rows, rows, nc);
      axpby_checked<V>(m, static_cast<int32_t>(nc), alpha, ts, beta, ys, info);
    }
  }
  if (info != 0) info = scope.fail_from("inner_cssm");
}

template <sparse_value V>
void base_mat_width<V, int32_t>::vect_cssv(V alpha, base_vect<V>& x, V beta, base_vect<V>& y, int32_t& info,
                                           std::optional<char> trans, std::optional<char> scale,
                                           base_vect<V>* d) const {
  namespace sd = solve_detail;
  kvl_err_scope scope(mat_names<V, int32_t>::cssm.buf);
  info = 0;
  if (!sd::checked(*this, x.get_nrows(), y.get_nrows(), scope, info)) return;
  if (x.is_dev()) x.sync();
  if (y.is_dev()) y.sync();
  if (d == nullptr) {
    this->in_vect_sv(alpha, x, beta, y, info, trans);
    if (info != 0) info = scope.fail_from("inner_spsm");
    return;
  }
  d->sync();
  const int32_t m = this->get_nrows(), n = this->get_ncols();
  const char c = sd::side(scale, d->get_nrows(), m, n, scope, info);
  if (c == 0) return;
  const V zero{}, one(1);
  const StridedView<const V> dv(d->v.data(), std::max(c == 'R' ? n : m, 0));
  typename base_vect<V>::holder t;
  if (c == 'R') {
    t = sd::like(y, n, info);
    if (t) {
      t->mlt_av(one, dv, x, zero, info);
      if (info == 0) this->in_vect_sv(alpha, *t, beta, y, info, trans);
    }
    y.set_host();
    if (info == 0) t->free(info);
  } else if (is_zero(beta)) {
    this->in_vect_sv(alpha, x, zero, y, info, trans);
    if (info == 0) y.mlt_a(dv, info);
  } else {
    t = sd::like(y, m, info);
    if (t) this->in_vect_sv(alpha, x, zero, *t, info, trans);
    if (info == 0) t->mlt_a(dv, info);
    if (info == 0) y.axpby_v(m, one, *t, beta, info);
    if (info == 0) t->free(info);
  }
  if (info != 0) info = scope.fail_from("inner_spsm");
}

template <sparse_value V>
void base_mat_width<V, int32_t>::in_vect_sv(V alpha, base_vect<V>& x, V beta, base_vect<V>& y, int32_t& info,
                                            std::optional<char> trans) const {
  info = 0;
  kvl_err_scope scope(mat_names<V, int32_t>::in_vect_sv.buf);
  if (x.is_dev()) x.sync();
  if (y.is_dev()) y.sync();
  this->inner_cssv(alpha, solve_detail::host(x), beta, solve_detail::host(y), info, trans);
  y.set_host();
  if (info != 0) info = scope.fail_from("inner_spsm");
}

// No checks and no record of its own: the arrays go whole to csmv, which reports.
template <sparse_value V>
void base_mat_width<V, int32_t>::vect_mv(V alpha, base_vect<V>& x, V beta, base_vect<V>& y, int32_t& info,
                                         std::optional<char> trans) const {
  if (x.is_dev()) x.sync();
  if (y.is_dev()) y.sync();
  this->csmv(alpha, solve_detail::host(x), beta, solve_detail::host(y), info, trans);
  y.set_host();
}

}  // namespace kvl

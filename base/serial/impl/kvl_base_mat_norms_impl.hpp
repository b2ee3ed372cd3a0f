// Default norms, scaled sums, comparisons and scale-plus-identity of the value-typed sparse
// storage classes. Included by kvl_base_mat_impl.cpp, which instantiates them.
//
// The norms take the maximum of the format's own absolute row or column sums. The others work
// on a temporary COO object: the matrix moved into it (scalpid, spaxpby) or copied (cmpval,
// cmpmat); the COO kernels are called by name and the COO object's own operations by
// qualified calls, never through the virtual table (the COO class may inherit these very
// defaults). A changed matrix goes back into its own format through the COO's mv_to_fmt;
// after a failing move or kernel the temporary's entries go back (coo_give_back).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/serial/kvl_base_mat.hpp"
#include "korvel/base/modules/serial/kvl_coo_combine.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_coo_give_back.hpp"

namespace kvl::norms_detail {

// The largest of v(0:n-1): the first element that is not NaN starts it, later NaNs are passed
// over; NaN when all are, 0 when there are none.
template <class R>
R largest(const R* v, int64_t n) {
  int64_t k = 0;
  while (k < n && std::isnan(v[k])) ++k;
  if (k == n) return n == 0 ? R(0) : std::numeric_limits<R>::quiet_NaN();
  R r = v[k];
  for (++k; k < n; ++k) r = v[k] > r ? v[k] : r;
  return r;
}

// The maximum of the sums that `sum` writes into a work array of len values, under the routine
// `name`. A sum that pushes a record is 4010 naming `callee`, the result 0.
template <class R, class I, class Sum>
R norm(std::string_view name, I len, Sum&& sum, std::string_view callee) {
  kvl_err_scope scope(name);
  Array1<R> vt;
  int32_t info = 0;
  kvl_realloc(len, vt, info);
  if (info != 0) {
    scope.fail(kvl_err_alloc_dealloc_);
    return R(0);
  }
  const int32_t before = kvl_get_numerr();
  sum(std::span<R>(vt.data(), static_cast<std::size_t>(vt.size())));
  if (kvl_get_numerr() != before) {
    scope.fail_from(callee);
    return R(0);
  }
  return largest(vt.data(), vt.size());
}

// a and b of one shape.
template <class A, class B>
bool same_shape(const A& a, const B& b) {
  return a.get_ncols() == b.get_ncols() && a.get_nrows() == b.get_nrows();
}

// The COO temporary back into a's own format: the COO class's own mv_to_fmt (a's mv_from_coo,
// a failure recorded with its code under "to_coo").
template <class V, sparse_index I>
void move_back(coo_sparse_mat<V, I>& acoo, base_mat<V, I>& a, int32_t& info) {
  acoo.coo_sparse_mat<V, I>::mv_to_fmt(a, info);
}

// a moved into a temporary COO, kernel(acoo, info) run on it (a failure is 4010 naming `step`)
// and the result moved back; after a failing move or kernel what the temporary holds goes back.
template <class V, sparse_index I, class Kernel>
void through_coo(base_mat<V, I>& a, kvl_err_scope& scope, std::string_view step, int32_t& info, Kernel kernel) {
  info = 0;
  coo_sparse_mat<V, I> acoo;
  a.mv_to_coo(acoo, info);
  if (info != 0) {
    coo_give_back(a, acoo);  // a COO source is freed before its normalisation
    info = scope.fail_from("mv_to_coo");
    return;
  }
  kernel(acoo, info);
  if (info != 0) {
    coo_give_back(a, acoo);
    info = scope.fail_from(step);
    return;
  }
  move_back(acoo, a, info);
  if (info != 0) info = scope.fail_from("mv_to_fmt");
}

// a's copy in acoo; false after a failure (4010 "cp_to_coo").
template <class V, sparse_index I>
bool copied(const base_mat_common<V, I>& a, coo_sparse_mat<V, I>& acoo, kvl_err_scope& scope, int32_t& info) {
  info = 0;
  a.cp_to_coo(acoo, info);
  if (info != 0) info = scope.fail_from("cp_to_coo");
  return info == 0;
}

}  // namespace kvl::norms_detail

namespace kvl {

template <sparse_value V, sparse_index I>
typename base_mat_common<V, I>::real_type base_mat_common<V, I>::spnmi() const {
  return norms_detail::norm<real_type>(
      "csnmi", this->get_nrows(), [this](std::span<real_type> vt) { this->arwsum(vt); }, "arwsum");
}

template <sparse_value V, sparse_index I>
typename base_mat_common<V, I>::real_type base_mat_common<V, I>::spnm1() const {
  return norms_detail::norm<real_type>(
      "csnm1", this->get_ncols(), [this](std::span<real_type> vt) { this->aclsum(vt); }, "aclsum");
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::scalpid(V d, int32_t& info) {
  kvl_err_scope scope(names::scalpid.buf);
  norms_detail::through_coo(static_cast<object&>(*this), scope, "scalpid", info,
                            [d](coo& acoo, int32_t& st) { coo_scalplusidentity<V, I>(d, acoo, st); });
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::spaxpby(V alpha, V beta, const object& b, int32_t& info) {
  kvl_err_scope scope("spaxpby");
  auto& a = static_cast<object&>(*this);
  info = 0;
  if (!norms_detail::same_shape(a, b)) {
    info = scope.fail(kvl_err_from_subroutine_);
    return;
  }
  // With b being a, the kernel reads B from the temporary that now holds A.
  const bool self = &b == &a;
  norms_detail::through_coo(a, scope, "spaxby", info, [&](coo& acoo, int32_t& st) {
    coo_spaxpby<V, I>(alpha, acoo, beta, self ? acoo : b, st);
  });
}

template <sparse_value V, sparse_index I>
bool base_mat_common<V, I>::cmpval(V val, real_type tol, int32_t& info) const {
  kvl_err_scope scope("cmpval");
  coo acoo;
  if (!norms_detail::copied(*this, acoo, scope, info)) return false;
  const bool res = coo_cmpval<V, I>(acoo, val, tol, info);
  if (info != 0) info = scope.fail_from("cmpval");
  return res;
}

template <sparse_value V, sparse_index I>
bool base_mat_common<V, I>::cmpmat(const object& b, real_type tol, int32_t& info) const {
  kvl_err_scope scope("cmpmat");
  info = 0;
  if (!norms_detail::same_shape(*this, b)) return false;
  coo acoo;
  if (!norms_detail::copied(*this, acoo, scope, info)) return false;
  acoo.coo::fix(info);
  if (info != 0) {
    info = scope.fail_from("fix");
    return false;
  }
  const bool res = coo_cmpmat<V, I>(acoo, b, tol, info);
  if (info != 0) info = scope.fail_from("cmpmat");
  return res;
}

}  // namespace kvl

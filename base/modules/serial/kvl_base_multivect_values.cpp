// The value layer of the base multivector classes (s d c z): column-wise dot products, norms
// and reductions, block axpby, scaling, absolute values and element-wise products.
// Instantiated once here. The dot products and 2-norms use the base vectors' BLAS call sites,
// one per routine.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <typeinfo>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_base_multivect.hpp"
#include "korvel/base/modules/serial/kvl_blas1_impl.hpp"
#include "korvel/base/modules/serial/kvl_multivect_util.hpp"
#include "korvel/base/modules/serial/kvl_vect_defaults.hpp"
#include "korvel/base/modules/serial/kvl_vect_util.hpp"
#include "korvel/base/serial/kvl_axpby.hpp"
#include "korvel/base/serial/kvl_kernel_util.hpp"

namespace kvl {

namespace {

using blas1::blas_dot;
using blas1::blas_nrm2;
using blas1::clip;

// A reduction's result of nc entries; without memory the run ends.
template <class R>
Array1<R> result_of(int64_t nc) {
  Array1<R> r;
  if (alloc_fault::take_failure() || !r.allocate(nc)) vect_alloc_stop(static_cast<std::size_t>(nc) * sizeof(R));
  return r;
}

// One entry per column of a: f of the column's first entry.
template <class R, class T, class F>
Array1<R> per_column(MatView<const T> a, F&& f) {
  Array1<R> res = result_of<R>(a.cols);
  for (int64_t j = 0; j < a.cols; ++j) res[j] = f(a.col(j));
  return res;
}

// Largest modulus of p(0..m-1): NaNs are passed over, all NaN gives NaN, m < 1 the most
// negative finite value.
template <class T>
typename type_traits<T>::real_type column_amax(const T* p, int64_t m) {
  using R = typename type_traits<T>::real_type;
  if (m < 1) return -std::numeric_limits<R>::max();
  bool found = false;
  R r = 0;
  for (int64_t i = 0; i < m; ++i) {
    const R a = modulus(p[i]);
    if (std::isnan(a)) continue;
    if (!found || a > r) r = a;
    found = true;
  }
  return found ? r : std::numeric_limits<R>::quiet_NaN();
}

// Sum of the moduli of p(0..m-1), from 0 in order.
template <class T>
typename type_traits<T>::real_type column_asum(const T* p, int64_t m) {
  typename type_traits<T>::real_type s = 0;
  for (int64_t i = 0; i < m; ++i) s = s + modulus(p[i]);
  return s;
}

// y(1:m,1:nc) = alpha*x + beta*y through the checked block front end, with the column counts
// checked as it checks the rows (after its count checks; x's rows, x's columns, y's rows,
// y's columns in turn): a block of fewer than nc columns is refused with 36 and left alone.
template <class T>
void block_axpby(int32_t m, int32_t nc, const T& alpha, MatView<const T> x, const T& beta, MatView<T> y,
                 int32_t& info) {
  if (!kvl_errstatus_fatal() && m >= 0 && nc >= 0 && x.rows >= m) {
    int32_t position = 0;
    int64_t found = 0;
    if (x.cols < nc) {
      position = 4;
      found = x.cols;
    } else if (y.rows >= m && y.cols < nc) {
      position = 6;
      found = y.cols;
    }
    if (position != 0) {
      kvl_err_scope es("kvl_geaxpby");
      info = es.fail(kvl_err_input_asize_small_i_, {.i_err = {position, static_cast<int32_t>(found), nc}});
      return;
    }
  }
  axpby_checked<T>(m, nc, alpha, x, beta, y, info);
}

bool wants_conj(const std::optional<std::string_view>& letter) {
  return letter && !letter->empty() && ((*letter)[0] == 'c' || (*letter)[0] == 'C');
}

template <class T>
void conj_in_place(Array2<T>& a) {
  for (T& e : a) e = std::conj(e);
}

// dst = the conjugates of src's entries; false (info from the reallocation) without memory.
template <class T>
bool conj_copy(const Array2<T>& src, Array2<T>& dst, int32_t& info) {
  const MatView<const T> s = cview(src);
  realloc2_to(s.rows, s.cols, dst, info);
  if (info != 0) return false;
  copy_block(s, mview(dst), s.rows, s.cols);
  conj_in_place(dst);
  return true;
}

}  // namespace

// ---- Reductions ----

template <class T>
Array1<T> base_multivect_values<T>::dot_v(int32_t n, base_multivect<T>& y) {
  sync_if_dev(*this);
  if (typeid(y) != typeid(base_multivect<T>)) return y.dot_a(n, cview(this->v));
  sync_if_dev(y);
  const MatView<const T> a = cview(this->v), b = cview(y.v);
  const int64_t nc = std::min(a.cols, b.cols), m = clip(n, a.rows, b.rows);
  Array1<T> res = result_of<T>(nc);
  for (int64_t j = 0; j < nc; ++j) res[j] = blas_dot<T>(m, a.col(j), 1, b.col(j), 1);
  return res;
}

template <class T>
Array1<T> base_multivect_values<T>::dot_a(int32_t n, MatView<const T> y) {
  sync_if_dev(*this);
  const MatView<const T> a = cview(this->v);
  const int64_t nc = std::min(a.cols, y.cols), m = clip(n, a.rows, y.rows);
  Array1<T> res = result_of<T>(nc);
  for (int64_t j = 0; j < nc; ++j) res[j] = blas_dot<T>(m, y.col(j), 1, a.col(j), 1);
  return res;
}

template <class T>
auto base_multivect_values<T>::nrm2(int32_t n) -> Array1<real_type> {
  sync_if_dev(*this);
  const int64_t m = clip(n, this->get_nrows(), this->get_nrows());
  return per_column<real_type>(cview(this->v), [m](const T* c) { return blas_nrm2<T>(m, c); });
}

template <class T>
auto base_multivect_values<T>::amax(int32_t n) -> Array1<real_type> {
  sync_if_dev(*this);
  const int64_t m = std::min<int64_t>(n, this->get_nrows());
  return per_column<real_type>(cview(this->v), [m](const T* c) { return column_amax(c, m); });
}

template <class T>
auto base_multivect_values<T>::asum(int32_t n) -> Array1<real_type> {
  sync_if_dev(*this);
  const int64_t m = std::min<int64_t>(n, this->get_nrows());
  return per_column<real_type>(cview(this->v), [m](const T* c) { return column_asum(c, m); });
}

// ---- Block updates ----

template <class T>
void base_multivect_values<T>::axpby_v(int32_t m, T alpha, base_multivect<T>& x, T beta, int32_t& info,
                                       std::optional<int32_t> n) {
  if (typeid(x) != typeid(base_multivect<T>)) {
    this->axpby_a(m, alpha, cview(x.v), beta, info, n);
    return;
  }
  const MatView<const T> a = cview(x.v);
  const MatView<T> b = mview(this->v);
  const int32_t nc = n ? *n : static_cast<int32_t>(std::min(a.cols, b.cols));
  block_axpby<T>(m, nc, alpha, a, beta, b, info);
}

template <class T>
void base_multivect_values<T>::axpby_a(int32_t m, T alpha, MatView<const T> x, T beta, int32_t& info,
                                       std::optional<int32_t> n) {
  const MatView<T> b = mview(this->v);
  const int32_t nc = n ? *n : static_cast<int32_t>(std::min(x.cols, b.cols));
  block_axpby<T>(m, nc, alpha, x, beta, b, info);
}

// ---- Scaling and absolute values ----

template <class T>
void base_multivect_values<T>::scal(T alpha) {
  sync_if_dev(*this);
  for (T& e : this->v) e = mul(alpha, e);
}

template <class T>
void base_multivect_values<T>::absval1() {
  if (!this->v.allocated()) return;
  sync_if_dev(*this);
  for (T& e : this->v) e = T(modulus(e));
  this->set_host();
}

template <class T>
void base_multivect_values<T>::absval2(base_multivect<T>& y) {
  sync_if_dev(*this);
  if (!this->v.allocated()) return;
  const int32_t mr = std::min(this->get_nrows(), y.get_nrows());
  int32_t info = 0;
  y.axpby_v(mr, T(1), this->self(), T(0), info);
  y.absval1();
}

// ---- Element-wise products ----

template <class T>
void base_multivect_values<T>::mlt_v_2(T alpha, base_multivect<T>& x, base_multivect<T>& y, T beta, int32_t& info,
                                       std::optional<std::string_view> conjgx,
                                       std::optional<std::string_view> conjgy) {
  info = 0;
  sync_if_dev(x);
  sync_if_dev(y);
  sync_if_dev(*this);
  base_multivect<T>& z = this->self();
  if constexpr (type_traits<T>::is_complex) {
    const bool cx = wants_conj(conjgx), cy = wants_conj(conjgy);
    if (cx || cy) {
      if (&x != &y && &z != &x && &z != &y) {
        // Distinct operands: conjugate in place and back (a sign flip is exact).
        if (cx) conj_in_place(x.v);
        if (cy) conj_in_place(y.v);
        z.mlt_a_2(alpha, cview(x.v), cview(y.v), beta, info);
        if (cx) conj_in_place(x.v);
        if (cy) conj_in_place(y.v);
        return;
      }
      // Shared operands: each conjugated factor is a copy, so that each follows its own
      // option and x and y keep their values.
      Array2<T> tx, ty;
      if (cx && !conj_copy(x.v, tx, info)) return;
      if (cy && !conj_copy(y.v, ty, info)) return;
      z.mlt_a_2(alpha, cx ? cview(tx) : cview(x.v), cy ? cview(ty) : cview(y.v), beta, info);
      return;
    }
  }
  z.mlt_a_2(alpha, cview(x.v), cview(y.v), beta, info);
}

template <class T>
void base_multivect_values<T>::mlt_a_2(T alpha, MatView<const T> x, MatView<const T> y, T beta, int32_t& info) {
  info = 0;
  const MatView<T> z = mview(this->v);
  const int64_t nr = std::min({z.rows, x.rows, y.rows}), nc = std::min({z.cols, x.cols, y.cols});
  select_case(
      [&]<coef CA, coef CB>() {
        if constexpr (CA == coef::zero && CB == coef::one) {
          return;  // z unchanged, not even read
        } else {
          for (int64_t j = 0; j < nc; ++j) {
            T* zc = z.col(j);
            const T *xc = x.col(j), *yc = y.col(j);
            for (int64_t i = 0; i < nr; ++i) {
              if constexpr (CA == coef::zero) {
                zc[i] = mul(beta, zc[i]);
              } else {
                // alpha*x*y as the case forms it: x*y, -(x*y), or (alpha*y)*x.
                T p;
                if constexpr (CA == coef::other) {
                  p = mul(mul(alpha, yc[i]), xc[i]);
                } else {
                  p = mul(yc[i], xc[i]);
                }
                if constexpr (CB == coef::zero) {
                  zc[i] = CA == coef::neg_one ? -p : p;
                } else if constexpr (CB == coef::one) {
                  zc[i] = CA == coef::neg_one ? zc[i] - p : zc[i] + p;
                } else {
                  zc[i] = CA == coef::neg_one ? mul(beta, zc[i]) - p : mul(beta, zc[i]) + p;
                }
              }
            }
          }
        }
      },
      classify(alpha), classify(beta));
}

template <class T>
void base_multivect_values<T>::mlt_mv(base_multivect<T>& x, int32_t& info) {
  info = 0;
  sync_if_dev(x);
  this->mlt_ar2(cview(x.v), info);
}

template <class T>
void base_multivect_values<T>::mlt_ar2(MatView<const T> x, int32_t& info) {
  info = 0;
  const MatView<T> y = mview(this->v);
  const int64_t nr = std::min(x.rows, y.rows), nc = std::min(x.cols, y.cols);
  for (int64_t j = 0; j < nc; ++j) {
    T* yc = y.col(j);
    const T* xc = x.col(j);
    for (int64_t i = 0; i < nr; ++i) yc[i] = mul(yc[i], xc[i]);
  }
}

template <class T>
void base_multivect_values<T>::mlt_mv_v(base_vect<T>& x, int32_t& info) {
  info = 0;
  sync_if_dev(x);
  this->mlt_ar1(cview(x.v), info);
}

template <class T>
void base_multivect_values<T>::mlt_ar1(StridedView<const T> x, int32_t& info) {
  info = 0;
  const MatView<T> y = mview(this->v);
  const int64_t nr = std::min(x.size(), y.rows);
  for (int64_t j = 0; j < y.cols; ++j) {
    T* yc = y.col(j);
    for (int64_t i = 0; i < nr; ++i) yc[i] = mul(yc[i], x[i]);
  }
}

KVL_FOR_EACH_VALUE_TYPE(KVL_INSTANTIATE_CLASS, base_multivect_values)

}  // namespace kvl

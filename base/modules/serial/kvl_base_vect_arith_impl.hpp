// Element-wise arithmetic of the value classes s d c z (and the real-only masks of s d):
// linear combinations and fused updates through the serial kernels, products, quotients,
// reciprocals, comparisons, absolute values, constant shift and scaling as loops of their own.
// The vector forms synchronise the operands they hand on and call the result's array form
// through its virtual table. Included by kvl_base_vect_values.cpp only.
#pragma once

#include <algorithm>
#include <complex>
#include <cstdint>
#include <optional>
#include <string_view>

#include "korvel/base/modules/infra/kvl_mul_inline.hpp"  // products inline in the loops
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/serial/kvl_base_vect.hpp"
#include "korvel/base/modules/serial/kvl_vect_util.hpp"
#include "korvel/base/serial/kvl_axpby.hpp"
#include "korvel/base/serial/kvl_upd.hpp"

namespace kvl {

namespace arith_detail {

// Unit-stride access to a view whose stride is known to be 1.
template <class T>
struct contiguous_view {
  const T* p;
  const T& operator[](int64_t k) const { return p[k]; }
};

// Calls f with an accessor of x: raw pointer access when x is contiguous, strided otherwise.
template <class T, class F>
inline void with_access(StridedView<const T> x, F&& f) {
  // f is a generic callable, instantiated once per accessor type, so the stride is tested once per
  // call and not once per entry. Inside f the accessor must be used through operator[] alone, the
  // one operation that both types are sure to share here.
  if (x.contiguous()) {
    f(contiguous_view<T>{x.ptr});
  } else {
    f(x);
  }
}

// Looks at the first character only: "C" and "conj" both ask for conjugation, while "N", an empty
// text or an absent option do not.
inline bool wants_conj(const std::optional<std::string_view>& letter) {
  return letter && !letter->empty() && ((*letter)[0] == 'c' || (*letter)[0] == 'C');
}

// An exact sign flip of the imaginary parts of v's entries.
template <class T>
void conj_in_place(Array1<T>& a) {
  T* p = a.data();
  for (int64_t k = 0; k < a.size(); ++k) p[k] = std::conj(p[k]);
}

// dst = the conjugates of src's entries; false (info from the reallocation) without memory.
template <class T>
bool conj_copy(const Array1<T>& src, Array1<T>& dst, int32_t& info) {
  realloc_to(src.size(), dst, info, first_fill::whole);
  // dst is not touched after a failed reallocation; the caller gets the nonzero info and has to
  // stop before using dst.
  if (info != 0) return false;
  copy_view(cview(src), mview(dst));
  conj_in_place(dst);
  return true;
}

}  // namespace arith_detail

// ---- Linear combinations and fused updates ----

template <class T>
void base_vect_values<T>::axpby_v(int32_t m, T alpha, base_vect<T>& x, T beta, int32_t& info) {
  sync_if_dev(x);
  this->axpby_a(m, alpha, cview(x.v), beta, info);
}

// *this is input and output at once, so its host values must be current before the kernel runs,
// and the host copy is marked as the valid one afterwards. x arrives as a bare view and cannot be
// synchronised here; axpby_v does that before it builds the view.
template <class T>
void base_vect_values<T>::axpby_a(int32_t m, T alpha, StridedView<const T> x, T beta, int32_t& info) {
  sync_if_dev(*this);
  axpbyv_checked<T>(m, alpha, x, beta, mview(this->v), info);
  this->set_host();
}

template <class T>
void base_vect_values<T>::axpby_v2(int32_t m, T alpha, base_vect<T>& x, T beta, base_vect<T>& y, int32_t& info) {
  sync_if_dev(x);
  this->axpby_a2(m, alpha, cview(x.v), beta, cview(y.v), info);
}

// The same order as in axpby_a, with two views: the result is kept in *this, and a caller that
// owns x and y as vectors has to synchronise them first, as axpby_v2 does for x.
template <class T>
void base_vect_values<T>::axpby_a2(int32_t m, T alpha, StridedView<const T> x, T beta, StridedView<const T> y,
                                   int32_t& info) {
  sync_if_dev(*this);
  axpbyv2_checked<T>(m, alpha, x, beta, y, mview(this->v), info);
  this->set_host();
}

// Each synchronisation hangs on one coefficient: alpha on x, beta on y, delta on *this; a zero
// coefficient saves the transfer. gamma triggers none. The kernel gets y and *this as writable
// views, so both are marked as host-current afterwards, while x stays read-only.
template <class T>
void base_vect_values<T>::upd_xyz(int32_t m, T alpha, T beta, T gamma, T delta, base_vect<T>& x, base_vect<T>& y,
                                  int32_t& info) {
  if (!is_zero(alpha)) sync_if_dev(x);
  if (!is_zero(beta)) sync_if_dev(y);
  if (!is_zero(delta)) sync_if_dev(*this);
  kvl::upd_xyz<T>(m, alpha, beta, gamma, delta, cview(x.v), mview(y.v), mview(this->v), info);
  y.set_host();
  this->set_host();
}

// Extends the scheme of upd_xyz by one vector: a guards x, b guards y, d guards z and f guards
// *this, while c and e trigger no synchronisation. Three vectors are passed writable, hence three
// set_host calls; dropping one would leave that vector's new host values unmarked.
template <class T>
void base_vect_values<T>::xyzw(int32_t m, T a, T b, T c, T d, T e, T f, base_vect<T>& x, base_vect<T>& y,
                               base_vect<T>& z, int32_t& info) {
  if (!is_zero(a)) sync_if_dev(x);
  if (!is_zero(b)) sync_if_dev(y);
  if (!is_zero(d)) sync_if_dev(z);
  if (!is_zero(f)) sync_if_dev(*this);
  kvl::xyzw<T>(m, a, b, c, d, e, f, cview(x.v), mview(y.v), mview(z.v), mview(this->v), info);
  y.set_host();
  z.set_host();
  this->set_host();
}

// ---- Element-wise products ----

template <class T>
void base_vect_values<T>::mlt_v(base_vect<T>& x, int32_t& info) {
  info = 0;
  sync_if_dev(x);
  this->mlt_a(cview(x.v), info);
}

template <class T>
void base_vect_values<T>::mlt_a(StridedView<const T> x, int32_t& info) {
  info = 0;
  sync_if_dev(*this);
  // The shorter operand sets the range. With 5 entries in *this and 3 in x, entries 4 and 5 keep
  // their values and info stays 0.
  const int64_t n = std::min(this->v.size(), x.size());
  T* z = this->v.data();
  arith_detail::with_access(x, [&](auto xa) {
    for (int64_t i = 0; i < n; ++i) z[i] = mul(z[i], xa[i]);
  });
  this->set_host();
}

// Swaps the operands on the way to mlt_av, which takes the view first. The element-wise product
// allows this, and in both forms alpha ends up multiplied into the vector operand before the view,
// because mlt_a_2 forms (alpha*y)*x.
template <class T>
void base_vect_values<T>::mlt_va(T alpha, base_vect<T>& x, StridedView<const T> y, T beta, int32_t& info) {
  info = 0;
  sync_if_dev(x);
  this->mlt_av(alpha, y, x, beta, info);
}

template <class T>
void base_vect_values<T>::mlt_av(T alpha, StridedView<const T> x, base_vect<T>& y, T beta, int32_t& info) {
  info = 0;
  sync_if_dev(y);
  this->mlt_a_2(alpha, x, cview(y.v), beta, info);
}

template <class T>
void base_vect_values<T>::mlt_v_2(T alpha, base_vect<T>& x, base_vect<T>& y, T beta, int32_t& info,
                                  std::optional<std::string_view> conjgx, std::optional<std::string_view> conjgy) {
  info = 0;
  sync_if_dev(y);
  sync_if_dev(x);
  base_vect<T>& z = this->self();
  if constexpr (type_traits<T>::is_complex) {
    const bool cx = arith_detail::wants_conj(conjgx), cy = arith_detail::wants_conj(conjgy);
    if (cx || cy) {
      // All three objects must differ for the in-place route. If x were y, conjugating for one
      // factor would change the other too, and two flips would cancel. If the result were x or y,
      // flipping back afterwards would conjugate the result.
      if (&x != &y && &z != &x && &z != &y) {
        // Distinct operands: conjugate in place and back (a sign flip is exact).
        if (cx) arith_detail::conj_in_place(x.v);
        if (cy) arith_detail::conj_in_place(y.v);
        z.mlt_a_2(alpha, cview(x.v), cview(y.v), beta, info);
        // Undo the flips under the same conditions as above, whatever info the product returned,
        // so that the caller finds x and y as they were.
        if (cx) arith_detail::conj_in_place(x.v);
        if (cy) arith_detail::conj_in_place(y.v);
        return;
      }
      // Shared operands: each conjugated factor is a copy, so that each follows its own
      // option and x and y keep their values.
      Array1<T> tx, ty;
      if (cx && !arith_detail::conj_copy(x.v, tx, info)) return;
      if (cy && !arith_detail::conj_copy(y.v, ty, info)) return;
      z.mlt_a_2(alpha, cx ? cview(tx) : cview(x.v), cy ? cview(ty) : cview(y.v), beta, info);
      return;
    }
  }
  // Real types come straight here, since the branch above is compiled for complex types only and
  // conjugation options have no effect on them. Complex types arrive when neither option asks for
  // a conjugate.
  z.mlt_a_2(alpha, cview(x.v), cview(y.v), beta, info);
}

template <class T>
void base_vect_values<T>::mlt_a_2(T alpha, StridedView<const T> x, StridedView<const T> y, T beta, int32_t& info) {
  info = 0;
  sync_if_dev(*this);
  const T zero(0), one(1), neg_one(-1);
  // z = 0*x*y + 1*z is z itself, so the loop and the host mark are both skipped.
  if (alpha == zero && beta == one) return;
  // Entries past the shortest operand are left as they are, without even the scaling by beta:
  // lengths 5, 3 and 4 give n = 3.
  const int64_t n = std::min({this->v.size(), x.size(), y.size()});
  T* z = this->v.data();
  arith_detail::with_access(x, [&](auto xa) {
    arith_detail::with_access(y, [&](auto ya) {
      // The coefficient case is chosen once, outside the loop; each lambda passed to run then gets
      // a loop of its own, free of tests on alpha and beta.
      const auto run = [&](auto f) {
        for (int64_t i = 0; i < n; ++i) z[i] = f(i);
      };
      if (alpha == zero) {
        run([&](int64_t i) { return mul(beta, z[i]); });
      } else if (alpha == one) {
        // With beta zero the old z[i] is not read, so a NaN or stale value there cannot reach the
        // result, as it would through a multiplication by zero.
        if (beta == zero) {
          run([&](int64_t i) { return mul(ya[i], xa[i]); });
        } else if (beta == one) {
          run([&](int64_t i) { return z[i] + mul(ya[i], xa[i]); });
        } else {
          run([&](int64_t i) { return mul(beta, z[i]) + mul(ya[i], xa[i]); });
        }
      } else if (alpha == neg_one) {
        if (beta == zero) {
          run([&](int64_t i) { return -mul(ya[i], xa[i]); });
        } else if (beta == one) {
          run([&](int64_t i) { return z[i] - mul(ya[i], xa[i]); });
        } else {
          run([&](int64_t i) { return mul(beta, z[i]) - mul(ya[i], xa[i]); });
        }
      } else {
        if (beta == zero) {
          run([&](int64_t i) { return mul(mul(alpha, ya[i]), xa[i]); });
        } else if (beta == one) {
          run([&](int64_t i) { return z[i] + mul(mul(alpha, ya[i]), xa[i]); });
        } else {
          // The general case. With alpha = 2, beta = 3, x = 4, y = 5 and z = 1 it gives 3*1 +
          // (2*5)*4 = 43. The grouping (alpha*y)*x is the same in the three general-alpha
          // branches; changing it can change the rounding.
          run([&](int64_t i) { return mul(beta, z[i]) + mul(mul(alpha, ya[i]), xa[i]); });
        }
      }
    });
  });
  this->set_host();
}

// ---- Quotients and reciprocals ----

template <class T>
void base_vect_values<T>::div_v(base_vect<T>& y, int32_t& info) {
  info = 0;
  sync_if_dev(*this);
  this->div_a2(cview(this->v), cview(y.v), info);
}

template <class T>
void base_vect_values<T>::div_v2(base_vect<T>& x, base_vect<T>& y, int32_t& info) {
  info = 0;
  sync_if_dev(*this);
  this->div_a2(cview(x.v), cview(y.v), info);
}

template <class T>
void base_vect_values<T>::div_v_check(base_vect<T>& y, int32_t& info, bool flag) {
  info = 0;
  sync_if_dev(*this);
  this->div_a2_check(cview(this->v), cview(y.v), info, flag);
}

template <class T>
void base_vect_values<T>::div_v2_check(base_vect<T>& x, base_vect<T>& y, int32_t& info, bool flag) {
  info = 0;
  sync_if_dev(*this);
  this->div_a2_check(cview(x.v), cview(y.v), info, flag);
}

template <class T>
void base_vect_values<T>::div_a2(StridedView<const T> x, StridedView<const T> y, int32_t& info) {
  info = 0;
  sync_if_dev(*this);
  const int64_t n = std::min({this->v.size(), x.size(), y.size()});
  T* z = this->v.data();
  // x may be a view of *this, as div_v passes it: x[i] is read before z[i] is written and no later
  // step reads entry i again, so dividing in place works.
  for (int64_t i = 0; i < n; ++i) z[i] = divide(x[i], y[i]);
}

template <class T>
void base_vect_values<T>::div_a2_check(StridedView<const T> x, StridedView<const T> y, int32_t& info, bool flag) {
  // Without the flag no divisor is tested and info comes back 0. The qualified call runs this
  // class's div_a2 and not an override.
  if (!flag) {
    base_vect_values<T>::div_a2(x, y, info);
    return;
  }
  info = 0;
  sync_if_dev(*this);
  const int64_t n = std::min({this->v.size(), x.size(), y.size()});
  T* z = this->v.data();
  for (int64_t i = 0; i < n; ++i) {
    // Stops at the first zero divisor and leaves a partial result: x = (6, 4, 9) and y = (3, 0, 3)
    // give z(1) = 2 and info = 1, while z(2) and z(3) keep their old values.
    if (is_zero(y[i])) {
      info = 1;
      return;
    }
    z[i] = divide(x[i], y[i]);
  }
}

template <class T>
void base_vect_values<T>::inv_v(base_vect<T>& x, int32_t& info) {
  info = 0;
  sync_if_dev(*this);
  this->inv_a2(cview(x.v), info);
}

template <class T>
void base_vect_values<T>::inv_v_check(base_vect<T>& x, int32_t& info, bool flag) {
  info = 0;
  sync_if_dev(*this);
  this->inv_a2_check(cview(x.v), info, flag);
}

template <class T>
void base_vect_values<T>::inv_a2(StridedView<const T> x, int32_t& info) {
  info = 0;
  sync_if_dev(*this);
  const int64_t n = std::min(this->v.size(), x.size());
  T* y = this->v.data();
  for (int64_t i = 0; i < n; ++i) y[i] = divide(T(1), x[i]);
}

template <class T>
void base_vect_values<T>::inv_a2_check(StridedView<const T> x, int32_t& info, bool flag) {
  if (!flag) {
    base_vect_values<T>::inv_a2(x, info);
    return;
  }
  info = 0;
  sync_if_dev(*this);
  const int64_t n = std::min(this->v.size(), x.size());
  T* y = this->v.data();
  for (int64_t i = 0; i < n; ++i) {
    // Unlike div_a2_check, a zero does not end the loop: the entry becomes 0, info records that it
    // happened, and the rest is still inverted. x = (2, 0, 4) gives (0.5, 0, 0.25) with info = 1.
    if (is_zero(x[i])) {
      y[i] = T(0);
      info = 1;
    } else {
      y[i] = divide(T(1), x[i]);
    }
  }
}

// ---- Comparison, absolute values, constant shift, scaling ----

template <class T>
void base_vect_values<T>::acmp_v2(base_vect<T>& x, real_type c, int32_t& info) {
  info = 0;
  sync_if_dev(x);
  this->acmp_a2(cview(x.v), c, info);
}

template <class T>
void base_vect_values<T>::acmp_a2(StridedView<const T> x, real_type c, int32_t& info) {
  sync_if_dev(*this);
  const int64_t n = std::min(this->v.size(), x.size());
  T* z = this->v.data();
  // Writes a 0/1 mask in the value type, with equality counting as 1: for c = 2, the entries -3, 2
  // and 1 give 1, 1 and 0. A NaN modulus compares false and gives 0.
  for (int64_t i = 0; i < n; ++i) z[i] = c <= modulus(x[i]) ? T(1) : T(0);
  info = 0;
}

template <class T>
void base_vect_values<T>::absval1() {
  if (!this->v.allocated()) return;
  sync_if_dev(*this);
  T* p = this->v.data();
  // For complex types the modulus becomes the real part and the imaginary part is zero: 3+4i turns
  // into 5+0i.
  for (int64_t i = 0; i < this->v.size(); ++i) p[i] = T(modulus(p[i]));
  this->set_host();
}

template <class T>
void base_vect_values<T>::absval2(base_vect<T>& y) {
  if (!this->is_host()) this->sync();
  if (!this->v.allocated()) return;
  const int32_t n = std::min(this->get_nrows(), y.get_nrows());
  int32_t info = 0;
  // Copies through y's own axpby_v as y = 1*this + 0*y, then takes absolute values in y, so that
  // the entries of *this stay unchanged. The length is the smaller of the two, hence y is not
  // grown.
  y.axpby_v(n, T(1), this->self(), T(0), info);
  y.absval1();
}

template <class T>
void base_vect_values<T>::addconst_v2(base_vect<T>& x, real_type b, int32_t& info) {
  info = 0;
  sync_if_dev(x);
  this->addconst_a2(cview(x.v), b, info);
}

template <class T>
void base_vect_values<T>::addconst_a2(StridedView<const T> x, real_type b, int32_t& info) {
  sync_if_dev(*this);
  // *this takes the length of x here, where the products and quotients clip to the shorter
  // operand. On failure it returns with info set, before z is fetched.
  realloc_to(x.size(), this->v, info, first_fill::whole);
  if (info != 0) return;
  T* z = this->v.data();
  for (int64_t i = 0; i < x.size(); ++i) {
    // The constant is real, so it moves the real part alone: 3+2i with b = 1 becomes 4+2i.
    if constexpr (type_traits<T>::is_complex) {
      z[i] = T(x[i].real() + b, x[i].imag());
    } else {
      z[i] = x[i] + b;
    }
  }
}

template <class T>
void base_vect_values<T>::scal(T alpha) {
  T* p = this->v.data();
  for (int64_t i = 0; i < this->v.size(); ++i) p[i] = mul(alpha, p[i]);
  this->set_host();
}

// ---- Sign-constraint masks (s d) ----

template <class T>
void base_vect_real<T>::mask_v(base_vect<T>& c, base_vect<T>& x, bool& t, int32_t& info) {
  info = 0;
  sync_if_dev(x);
  sync_if_dev(c);
  this->mask_a(cview(x.v), cview(c.v), t, info);
}

// c holds one constraint code per entry of x: 2 asks for x > 0, 1 for x >= 0, -1 for x <= 0, -2
// for x < 0, and other codes ask for nothing. *this gets 1 where the constraint is broken and 0
// where it holds; t stays true if none is broken, also for an empty range. c = (2, -1, 0) with x =
// (0, -3, 5) gives the mask (1, 0, 0) and t = false.
template <class T>
void base_vect_real<T>::mask_a(StridedView<const T> c, StridedView<const T> x, bool& t, int32_t& info) {
  sync_if_dev(*this);
  t = true;
  const int64_t n = std::min({this->v.size(), x.size(), c.size()});
  T* m = this->v.data();
  for (int64_t i = 0; i < n; ++i) {
    const T code = c[i], xi = x[i];
    bool holds = true;
    if (code == T(2)) {
      holds = xi > 0;
    } else if (code == T(1)) {
      holds = xi >= 0;
    } else if (code == T(-1)) {
      holds = xi <= 0;
    } else if (code == T(-2)) {
      holds = xi < 0;
    }
    m[i] = holds ? T(0) : T(1);
    if (!holds) t = false;
  }
  info = 0;
}

}  // namespace kvl

// Fused vector updates for the six element types.
#include "korvel/base/serial/kvl_upd.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/serial/kvl_kernel_util.hpp"

namespace kvl {
namespace {

// Pushes the record and prints the stack at once, whatever the error action; returns code.
int32_t report_now(int32_t code, std::string_view name, const int32_t (&ints)[5]) {
  fckvl_errpush(code, name, ints);
  fckvl_serror();
  return code;
}

// The argument checks shared by both kernels: m >= 0, then each array (given with its
// argument position) holds max(1, m) entries; the first short one is reported.
struct sized {
  int32_t position;
  int64_t length;
};
template <std::size_t N>
bool checks_fail(int32_t m, const sized (&arrays)[N], std::string_view name, int32_t& info) {
  if (m < 0) {
    info = report_now(kvl_err_iarg_neg_, name, {1, m, 0, 0, 0});
    return true;
  }
  const int64_t need = std::max<int64_t>(1, m);
  for (const sized& a : arrays) {
    if (a.length < need) {
      info = report_now(kvl_err_iarg_not_gtia_ii_, name, {a.position, static_cast<int32_t>(a.length), 1, 0, m});
      return true;
    }
  }
  return false;
}

// One loop per case of the zero pattern (A, B, G, D: alpha, beta, gamma, delta nonzero).
// A term with a zero coefficient is left out and its array is not read; an update whose
// terms are all left out stores zero. With alpha and beta zero the gamma term goes too.
template <bool A, bool B, bool G, bool D, class T, class X, class Y, class Z>
void upd_case(int64_t m, T alpha, T beta, T gamma, T delta, X x, Y y, Z z) {
  for (int64_t i = 0; i < m; ++i) {
    T yi{};
    if constexpr (A && B) {
      yi = mul(alpha, x[i]) + mul(beta, y[i]);
    } else if constexpr (A) {
      yi = mul(alpha, x[i]);
    } else if constexpr (B) {
      yi = mul(beta, y[i]);
    }
    y[i] = yi;
    constexpr bool use_y = G && (A || B);
    if constexpr (use_y && D) {
      z[i] = mul(gamma, yi) + mul(delta, z[i]);
    } else if constexpr (use_y) {
      z[i] = mul(gamma, yi);
    } else if constexpr (D) {
      z[i] = mul(delta, z[i]);
    } else {
      z[i] = T{};
    }
  }
}

// The xyzw loop: each update with the value just stored.
template <class T, class X, class Y, class Z, class W>
void xyzw_loop(int64_t m, T a, T b, T c, T d, T e, T f, X x, Y y, Z z, W w) {
  for (int64_t i = 0; i < m; ++i) {
    const T yi = mul(a, x[i]) + mul(b, y[i]);
    y[i] = yi;
    const T zi = mul(c, yi) + mul(d, z[i]);
    z[i] = zi;
    w[i] = mul(e, zi) + mul(f, w[i]);
  }
}

// The loops per case (the flags of alpha, beta, gamma and delta, alpha the highest bit) and
// instruction set; strided views are not dispatched.
template <class T>
struct loops {
  template <std::size_t K, class X, class Y>
  static constexpr auto upd = &upd_case<flag_of(K, 3), flag_of(K, 2), flag_of(K, 1), flag_of(K, 0), T, X, Y, Y>;
  template <std::size_t K>
  struct upd_plain {
    static constexpr auto fn = upd<K, const T*, T*>;
  };
  template <std::size_t K>
  struct upd_strided {
    static constexpr auto fn = upd<K, StridedView<const T>, StridedView<T>>;
  };
  template <std::size_t>
  struct xyzw_plain {
    static constexpr auto fn = &xyzw_loop<T, const T*, T*, T*, T*>;
  };
};

// The case of upd_xyz. Without a new y to use, gamma does not matter: one loop serves both of
// its values.
template <class T>
std::size_t upd_case_of(T alpha, T beta, T gamma, T delta) {
  const bool a = !is_zero(alpha), b = !is_zero(beta);
  return case_of_flags(a, b, !is_zero(gamma) && (a || b), !is_zero(delta));
}

// The notice of xyzw when a coefficient is zero: true when it was written.
template <class T>
bool zero_coefficient(T a, T b, T c, T d, T e, T f) {
  if (!(is_zero(a) || is_zero(b) || is_zero(c) || is_zero(d) || is_zero(e) || is_zero(f))) [[likely]]
    return false;
  // A notice, not an error: on standard error itself, in free form.
  io::write_line(io::stderr_unit, " XYZW assumes  a,b,c,d,e,f are all nonzero");
  io::flush(io::stderr_unit);
  return true;
}

}  // namespace

namespace upd_body {

template <class T>
void upd_xyz(int64_t m, T alpha, T beta, T gamma, T delta, const T* x, T* y, T* z) {
  using table = case_table<loops<T>::template upd_plain, 16, isa_cap<T>>;
  table::at(upd_case_of(alpha, beta, gamma, delta))(m, alpha, beta, gamma, delta, x, y, z);
}

template <class T>
void upd_xyz_strided(int64_t m, T alpha, T beta, T gamma, T delta, const T* x, int64_t incx, T* y, int64_t incy,
                     T* z, int64_t incz) {
  using table = case_table<loops<T>::template upd_strided, 16, kernel_isa::base>;
  table::at(upd_case_of(alpha, beta, gamma, delta))(m, alpha, beta, gamma, delta, StridedView<const T>(x, m, incx),
                                                    StridedView<T>(y, m, incy), StridedView<T>(z, m, incz));
}

template <class T>
void xyzw(int64_t m, T a, T b, T c, T d, T e, T f, const T* x, T* y, T* z, T* w) {
  if (zero_coefficient(a, b, c, d, e, f)) return;
  case_table<loops<T>::template xyzw_plain, 1, isa_cap<T>>::at(0)(m, a, b, c, d, e, f, x, y, z, w);
}

template <class T>
void xyzw_strided(int64_t m, T a, T b, T c, T d, T e, T f, const T* x, int64_t incx, T* y, int64_t incy, T* z,
                  int64_t incz, T* w, int64_t incw) {
  if (zero_coefficient(a, b, c, d, e, f)) return;
  xyzw_loop(m, a, b, c, d, e, f, StridedView<const T>(x, m, incx), StridedView<T>(y, m, incy),
            StridedView<T>(z, m, incz), StridedView<T>(w, m, incw));
}

template <class T>
int32_t refuse_upd_xyz(int32_t m, int64_t nx, int64_t ny, int64_t nz) {
  static constexpr lettered_name<T> name("?_upd_xyz");
  int32_t info = 0;
  checks_fail(m, {{6, nx}, {7, ny}, {8, nz}}, name, info);
  return info;
}

template <class T>
int32_t refuse_xyzw(int32_t m, int64_t nx, int64_t ny, int64_t nz, int64_t nw) {
  static constexpr lettered_name<T> name("?_xyzw");
  int32_t info = 0;
  checks_fail(m, {{8, nx}, {9, ny}, {10, nz}, {11, nw}}, name, info);
  return info;
}

}  // namespace upd_body

#define KVL_UPD_INSTANTIATE(T)                                                                                  \
  template void upd_body::upd_xyz<T>(int64_t, T, T, T, T, const T*, T*, T*);                                    \
  template void upd_body::upd_xyz_strided<T>(int64_t, T, T, T, T, const T*, int64_t, T*, int64_t, T*, int64_t); \
  template void upd_body::xyzw<T>(int64_t, T, T, T, T, T, T, const T*, T*, T*, T*);                             \
  template void upd_body::xyzw_strided<T>(int64_t, T, T, T, T, T, T, const T*, int64_t, T*, int64_t, T*, int64_t, \
                                          T*, int64_t);                                                         \
  template int32_t upd_body::refuse_upd_xyz<T>(int32_t, int64_t, int64_t, int64_t);                             \
  template int32_t upd_body::refuse_xyzw<T>(int32_t, int64_t, int64_t, int64_t, int64_t);
KVL_UPD_INSTANTIATE(int32_t)
KVL_UPD_INSTANTIATE(int64_t)
KVL_UPD_INSTANTIATE(float)
KVL_UPD_INSTANTIATE(double)
KVL_UPD_INSTANTIATE(std::complex<float>)
KVL_UPD_INSTANTIATE(std::complex<double>)
#undef KVL_UPD_INSTANTIATE

}  // namespace kvl

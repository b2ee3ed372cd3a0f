// Fused vector updates for the six element types.
#include "korvel/base/serial/kvl_upd.hpp"

#include <algorithm>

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

}  // namespace

template <class T>
void upd_xyz(int32_t m, T alpha, T beta, T gamma, T delta, const StridedView<const T>& x, const StridedView<T>& y,
             const StridedView<T>& z, int32_t& info) {
  info = 0;
  static constexpr lettered_name<T> name("?_upd_xyz");
  if (checks_fail(m, {{6, x.size()}, {7, y.size()}, {8, z.size()}}, name, info)) return;
  const bool a = !is_zero(alpha), b = !is_zero(beta);
  // Without a new y to use, gamma does not matter: one loop serves both of its values.
  const bool g = !is_zero(gamma) && (a || b), d = !is_zero(delta);
  select_case(
      [&]<bool A, bool B, bool G, bool D>() {
        with_dispatched_access(
            [&](auto xv, auto yv, auto zv) { upd_case<A, B, G, D>(m, alpha, beta, gamma, delta, xv, yv, zv); }, x, y,
            z);
      },
      a, b, g, d);
}

template <class T>
void xyzw(int32_t m, T a, T b, T c, T d, T e, T f, const StridedView<const T>& x, const StridedView<T>& y,
          const StridedView<T>& z, const StridedView<T>& w, int32_t& info) {
  info = 0;
  static constexpr lettered_name<T> name("?_xyzw");
  if (checks_fail(m, {{8, x.size()}, {9, y.size()}, {10, z.size()}, {11, w.size()}}, name, info)) return;
  if (is_zero(a) || is_zero(b) || is_zero(c) || is_zero(d) || is_zero(e) || is_zero(f)) {
    // A notice, not an error: on standard error itself, in free form.
    io::write_line(io::stderr_unit, " XYZW assumes  a,b,c,d,e,f are all nonzero");
    io::flush(io::stderr_unit);
    return;
  }
  with_dispatched_access(
      [len = int64_t{m}, a, b, c, d, e, f](auto xv, auto yv, auto zv, auto wv) {
        for (int64_t i = 0; i < len; ++i) {
          const T yi = mul(a, xv[i]) + mul(b, yv[i]);
          yv[i] = yi;
          const T zi = mul(c, yi) + mul(d, zv[i]);
          zv[i] = zi;
          wv[i] = mul(e, zi) + mul(f, wv[i]);
        }
      },
      x, y, z, w);
}

#define KVL_UPD_INSTANTIATE(T)                                                                         \
  template void upd_xyz<T>(int32_t, T, T, T, T, const StridedView<const T>&, const StridedView<T>&,    \
                           const StridedView<T>&, int32_t&);                                           \
  template void xyzw<T>(int32_t, T, T, T, T, T, T, const StridedView<const T>&, const StridedView<T>&, \
                        const StridedView<T>&, const StridedView<T>&, int32_t&);
KVL_UPD_INSTANTIATE(int32_t)
KVL_UPD_INSTANTIATE(int64_t)
KVL_UPD_INSTANTIATE(float)
KVL_UPD_INSTANTIATE(double)
KVL_UPD_INSTANTIATE(std::complex<float>)
KVL_UPD_INSTANTIATE(std::complex<double>)
#undef KVL_UPD_INSTANTIATE

}  // namespace kvl

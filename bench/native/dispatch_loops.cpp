// Baseline loops of bench_dispatch; see dispatch_loops.hpp. The complex product is the
// library's textbook product, written inline here (the installed kvl::mul is an out-of-line
// call), so the loops differ from the kernels only in how they are built.
// With this machine's FMA, GCC 12 fuses the complex product of zaxpbyv into vfmaddsub even
// with contraction off: that baseline rounds differently and does less work.
#include "bench/native/dispatch_loops.hpp"

#include "korvel/base/modules/infra/kvl_type_traits.hpp"

namespace native_loops {

template <class T>
inline T mul(const T& a, const T& b) {
  if constexpr (kvl::type_traits<T>::is_complex) {
    using R = typename T::value_type;
    const R ar = a.real(), ai = a.imag(), br = b.real(), bi = b.imag();
    return T(ar * br - ai * bi, ar * bi + ai * br);
  } else {
    return a * b;
  }
}

void daxpbyv(int64_t n, double a, const double* x, double b, double* y) {
  for (int64_t i = 0; i < n; ++i) y[i] = a * x[i] + b * y[i];
}
void daxpbyv2(int64_t n, double a, const double* x, double b, const double* y, double* z) {
  for (int64_t i = 0; i < n; ++i) z[i] = a * x[i] + b * y[i];
}
void saxpbyv(int64_t n, float a, const float* x, float b, float* y) {
  for (int64_t i = 0; i < n; ++i) y[i] = a * x[i] + b * y[i];
}
void maxpbyv(int64_t n, int32_t a, const int32_t* x, int32_t b, int32_t* y) {
  for (int64_t i = 0; i < n; ++i) y[i] = a * x[i] + b * y[i];
}
void zaxpbyv(int64_t n, zcomplex a, const zcomplex* x, zcomplex b, zcomplex* y) {
  for (int64_t i = 0; i < n; ++i) y[i] = mul(a, x[i]) + mul(b, y[i]);
}
void dgthzv(int64_t n, const int32_t* idx, const double* x, double* y) {
  for (int64_t i = 0; i < n; ++i) y[i] = x[idx[i] - 1];
}
void dgthv(int64_t n, const int32_t* idx, double a, const double* x, double b, double* y) {
  for (int64_t i = 0; i < n; ++i) y[i] = b * y[i] + a * x[idx[i] - 1];
}
void dsctv(int64_t n, const int32_t* idx, const double* x, double* y) {
  for (int64_t i = 0; i < n; ++i) y[idx[i] - 1] = x[i];
}
void d_upd_xyz(int64_t n, double a, double b, double c, double d, const double* x, double* y, double* z) {
  for (int64_t i = 0; i < n; ++i) {
    const double yi = a * x[i] + b * y[i];
    y[i] = yi;
    z[i] = c * yi + d * z[i];
  }
}
void dxyzw(int64_t n, const double (&c)[6], const double* x, double* y, double* z, double* w) {
  const double a = c[0], b = c[1], cc = c[2], d = c[3], e = c[4], f = c[5];
  for (int64_t i = 0; i < n; ++i) {
    const double yi = a * x[i] + b * y[i];
    y[i] = yi;
    const double zi = cc * yi + d * z[i];
    z[i] = zi;
    w[i] = e * zi + f * w[i];
  }
}

}  // namespace native_loops

// The plain loops that bench_dispatch measures the kernels against, compiled in their own
// file for this machine's instruction set (-march=native, contraction off as everywhere).
// Each computes what the kernel of the same name computes, entry by entry.
#pragma once

#include <complex>
#include <cstdint>

namespace native_loops {

using zcomplex = std::complex<double>;

void daxpbyv(int64_t n, double a, const double* x, double b, double* y);
void daxpbyv2(int64_t n, double a, const double* x, double b, const double* y, double* z);
void saxpbyv(int64_t n, float a, const float* x, float b, float* y);
void maxpbyv(int64_t n, int32_t a, const int32_t* x, int32_t b, int32_t* y);
void zaxpbyv(int64_t n, zcomplex a, const zcomplex* x, zcomplex b, zcomplex* y);
void dgthzv(int64_t n, const int32_t* idx, const double* x, double* y);
void dgthv(int64_t n, const int32_t* idx, double a, const double* x, double b, double* y);
void dsctv(int64_t n, const int32_t* idx, const double* x, double* y);
void d_upd_xyz(int64_t n, double a, double b, double c, double d, const double* x, double* y, double* z);
void dxyzw(int64_t n, const double (&c)[6], const double* x, double* y, double* z, double* w);

}  // namespace native_loops

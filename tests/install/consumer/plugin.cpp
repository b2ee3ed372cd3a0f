// A user's shared object that links the library: a static library must be position-independent.
#include <complex>
#include <cstdint>

#include <korvel/korvel.hpp>

// Returns 0 when the library's complex kernel and product, called from inside this shared
// object, give the separately rounded result (see checks.cpp for the operands).
extern "C" int korvel_plugin_run() {
  const double e = 0x1p-30;
  const std::complex<double> alpha(1 + e, 1 + e), x(1 - e, 1 - e), beta(0, 0);
  std::complex<double> y(7, 7);
  int32_t info = -1;
  zaxpby(1, 1, alpha, &x, 1, beta, &y, 1, info);
  const std::complex<double> p = kvl::mul(alpha, x);
  const std::complex<double> expected(0, 2);
  return (info == 0 && y == expected && p == expected) ? 0 : 1;
}

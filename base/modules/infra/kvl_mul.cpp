// The out-of-line products of the six element types.
#include <complex>
#include <cstdint>

#include "korvel/base/modules/infra/kvl_mul_inline.hpp"

namespace kvl {

#define KVL_MUL_INSTANTIATE(T) template T mul<T>(const T&, const T&);
KVL_MUL_INSTANTIATE(int32_t)
KVL_MUL_INSTANTIATE(int64_t)
KVL_MUL_INSTANTIATE(float)
KVL_MUL_INSTANTIATE(double)
KVL_MUL_INSTANTIATE(std::complex<float>)
KVL_MUL_INSTANTIATE(std::complex<double>)
#undef KVL_MUL_INSTANTIATE

}  // namespace kvl

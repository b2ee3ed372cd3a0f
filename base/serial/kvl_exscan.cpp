// Exclusive prefix sum for the six element types.
#include "korvel/base/serial/kvl_exscan.hpp"

#include "korvel/base/serial/kvl_kernel_util.hpp"

namespace kvl {

template <class T>
void exscanv(int32_t n, StridedView<T> x, int32_t& info, T shift) {
  info = 0;
  if (n <= 0) return;
  // The count and the sum are copied in: stores through x must not make them reload.
  const int64_t len = n;
  with_access(
      [len, shift](auto xv) {
        T s = shift;
        for (int64_t i = 0; i < len; ++i) {
          const T t = xv[i];
          xv[i] = s;
          s = s + t;
        }
      },
      x);
}

#define KVL_EXSCAN_INSTANTIATE(T) template void exscanv<T>(int32_t, StridedView<T>, int32_t&, T);
KVL_EXSCAN_INSTANTIATE(int32_t)
KVL_EXSCAN_INSTANTIATE(int64_t)
KVL_EXSCAN_INSTANTIATE(float)
KVL_EXSCAN_INSTANTIATE(double)
KVL_EXSCAN_INSTANTIATE(std::complex<float>)
KVL_EXSCAN_INSTANTIATE(std::complex<double>)
#undef KVL_EXSCAN_INSTANTIATE

}  // namespace kvl

// Scatter kernels for the six element types.
#include "korvel/base/serial/kvl_sct.hpp"

#include "korvel/base/serial/kvl_kernel_util.hpp"

namespace kvl {
namespace {

// The cases of beta: 0 overwrites without reading y, 1 adds, anything else (-1 and NaN
// included) scales and adds. Each update sees what the earlier ones of the call left.
enum class sct_case { overwrite, add, general };

sct_case classify_sct(coef c) {
  if (c == coef::zero) return sct_case::overwrite;
  if (c == coef::one) return sct_case::add;
  return sct_case::general;
}

template <sct_case C, class T, class I, class X, class Y>
void sct_case_loop(int64_t n, I idx, X x, T beta, Y y) {
  for (int64_t i = 0; i < n; ++i) {
    T& yi = y[int64_t{idx[i]} - 1];
    if constexpr (C == sct_case::overwrite) {
      yi = x[i];
    } else if constexpr (C == sct_case::add) {
      yi = yi + x[i];
    } else {
      yi = mul(beta, yi) + x[i];
    }
  }
}

// Not dispatched: a scatter's updates go one at a time (a repeated position sees the earlier
// update), so no instruction set makes these loops wider.
template <sct_case C, class T>
void sct_column(int64_t n, index_view idx, StridedView<const T> x, const T& beta, StridedView<T> y) {
  with_access([&](auto iv, auto xv, auto yv) { sct_case_loop<C>(n, iv, xv, beta, yv); }, idx, x, y);
}

template <class F>
void select_sct(F&& f, sct_case c) {
  switch (c) {
    case sct_case::overwrite: return f.template operator()<sct_case::overwrite>();
    case sct_case::add: return f.template operator()<sct_case::add>();
    case sct_case::general: return f.template operator()<sct_case::general>();
  }
}

// Column j of a view, as long as its rows (the index range of a scatter target).
template <class T>
StridedView<T> column(const MatView<T>& a, int64_t j) {
  return {a.col(j), a.rows, 1};
}

}  // namespace

template <class T>
void sctv(int32_t n, const index_view& idx, const StridedView<const T>& x, T beta, const StridedView<T>& y) {
  if (n <= 0) return;
  select_sct([&]<sct_case C>() { sct_column<C>(n, idx, x, beta, y); }, classify_sct(classify(beta)));
}

template <class T>
void sctmv(int32_t n, int32_t k, const index_view& idx, const StridedView<const T>& x, T beta, const MatView<T>& y) {
  if (n <= 0 || k <= 0) return;
  select_sct(
      [&]<sct_case C>() {
        for (int64_t j = 0; j < k; ++j) sct_column<C>(n, idx, x.sub(j * n, n), beta, column(y, j));
      },
      classify_sct(classify(beta)));
}

template <class T>
void sctmm(int32_t n, int32_t k, const index_view& idx, const MatView<const T>& x, T beta, const MatView<T>& y) {
  if (n <= 0 || k <= 0) return;
  select_sct(
      [&]<sct_case C>() {
        for (int64_t j = 0; j < k; ++j) sct_column<C>(n, idx, column(x, j), beta, column(y, j));
      },
      classify_sct(classify(beta)));
}

#define KVL_SCT_INSTANTIATE(T)                                                                                    \
  template void sctv<T>(int32_t, const index_view&, const StridedView<const T>&, T, const StridedView<T>&);       \
  template void sctmv<T>(int32_t, int32_t, const index_view&, const StridedView<const T>&, T, const MatView<T>&); \
  template void sctmm<T>(int32_t, int32_t, const index_view&, const MatView<const T>&, T, const MatView<T>&);
KVL_SCT_INSTANTIATE(int32_t)
KVL_SCT_INSTANTIATE(int64_t)
KVL_SCT_INSTANTIATE(float)
KVL_SCT_INSTANTIATE(double)
KVL_SCT_INSTANTIATE(std::complex<float>)
KVL_SCT_INSTANTIATE(std::complex<double>)
#undef KVL_SCT_INSTANTIATE

}  // namespace kvl

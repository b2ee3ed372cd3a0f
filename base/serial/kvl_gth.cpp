// Gather kernels for the six element types.
#include "korvel/base/serial/kvl_gth.hpp"

#include <cstddef>

#include "korvel/base/serial/kvl_kernel_util.hpp"

namespace kvl {
namespace {

// One column of a gather with the coefficient classes fixed (counts and coefficients by value,
// so that stores through y cannot make them reload). beta = 0 never reads y; alpha = 0
// never reads idx or x; beta = 1 with alpha = 0 touches nothing.
template <coef CA, coef CB, class T, class I, class X, class Y>
void gth_case(int64_t n, I idx, T alpha, X x, T beta, Y y) {
  // The classes are compile-time constants, so a zero class never reaches times or plus_times,
  // whose static_assert would stop the build.
  if constexpr (CB == coef::zero) {
    if constexpr (CA == coef::zero) {
      for (int64_t i = 0; i < n; ++i) y[i] = T{};
    } else {
      // Positions are 1-based and widened to 64 bits before the subtraction. With idx = {3, 1}, x
      // = {10, 20, 30} and alpha = 2, y becomes {60, 20}.
      for (int64_t i = 0; i < n; ++i) y[i] = times<CA>(alpha, x[int64_t{idx[i]} - 1]);
    }
  } else if constexpr (CA == coef::zero) {
    if constexpr (CB != coef::one)
      for (int64_t i = 0; i < n; ++i) y[i] = times<CB>(beta, y[i]);
  } else {
    // The old entry is scaled before the gathered term is added: y = 5, beta = -1, alpha = 2 and a
    // gathered 10 give -5 + 20 = 15.
    for (int64_t i = 0; i < n; ++i) y[i] = plus_times<CA>(times<CB>(beta, y[i]), alpha, x[int64_t{idx[i]} - 1]);
  }
}

// The loops per case (the classes of alpha and beta) and instruction set; strided views are
// not dispatched.
template <class T>
struct loops {
  template <std::size_t K>
  struct plain {
    // K unpacks into the two classes: K = 6 is alpha one (6 / 4 = 1) and beta neg_one (6 % 4 = 2).
    // K must not alter the function's type, since case_table holds all 16 in one array.
    static constexpr auto fn = &gth_case<first_of(K), second_of(K), T, const int32_t*, const T*, T*>;
  };
  template <std::size_t K>
  struct strided {
    static constexpr auto fn =
        &gth_case<first_of(K), second_of(K), T, StridedView<const int32_t>, StridedView<const T>, StridedView<T>>;
  };
};

// Out of line with the arguments of `column`, so that the contiguous way needs no frame and
// hands over to it by a jump.
template <class T>
[[gnu::noinline]] void strided_column(std::size_t k, int64_t n, const int32_t* idx, int64_t incidx, T alpha,
                                      const T* x, int64_t incx, T beta, T* y, int64_t incy) {
  // The base cap fills every instruction-set slot with the same loop. The n given to x's view is
  // the gather count, so it does not bound the positions idx may hold.
  case_table<loops<T>::template strided, 16, kernel_isa::base>::at(k)(
      n, StridedView<const int32_t>(idx, n, incidx), alpha, StridedView<const T>(x, n, incx), beta,
      StridedView<T>(y, n, incy));
}

// One column of case k.
template <class T>
inline void column(std::size_t k, int64_t n, const int32_t* idx, int64_t incidx, T alpha, const T* x, int64_t incx,
                   T beta, T* y, int64_t incy) {
  // A single non-unit stride sends all three arrays through the strided loop.
  if (incidx != 1 || incx != 1 || incy != 1) [[unlikely]]
    return strided_column(k, n, idx, incidx, alpha, x, incx, beta, y, incy);
  case_table<loops<T>::template plain, 16, isa_cap<T>>::at(k)(n, idx, alpha, x, beta, y);
}

template <class T>
std::size_t case_for(T alpha, T beta) {
  // Alpha = 2.5 with beta = 1 gives 3 * 4 + 1 = 13.
  return case_of(classify(alpha), classify(beta));
}
// Case 4: its loop moves entries with no arithmetic and never reads y.
constexpr std::size_t copy_case = case_of(coef::one, coef::zero);

}  // namespace

namespace gth_body {

template <class T>
void gthv(int64_t n, const int32_t* idx, T alpha, const T* x, T beta, T* y) {
  // The inline front has already tested n and the strides, so this skips the stride test in
  // column.
  case_table<loops<T>::template plain, 16, isa_cap<T>>::at(case_for(alpha, beta))(n, idx, alpha, x, beta, y);
}

template <class T>
void gthzv(int64_t n, const int32_t* idx, const T* x, T* y) {
  // T(1) and T{} only fill the shared signature; the loop of this case uses neither value.
  case_table<loops<T>::template plain, 16, isa_cap<T>>::at(copy_case)(n, idx, T(1), x, T{}, y);
}

template <class T>
void gthv_strided(int64_t n, const int32_t* idx, int64_t incidx, T alpha, const T* x, int64_t incx, T beta, T* y,
                  int64_t incy) {
  column(case_for(alpha, beta), n, idx, incidx, alpha, x, incx, beta, y, incy);
}

template <class T>
void gthzv_strided(int64_t n, const int32_t* idx, int64_t incidx, const T* x, int64_t incx, T* y, int64_t incy) {
  column(copy_case, n, idx, incidx, T(1), x, incx, T{}, y, incy);
}

}  // namespace gth_body

template <class T>
void gthmv(int32_t n, int32_t k, const index_view& idx, T alpha, const MatView<const T>& x, T beta,
           const StridedView<T>& y) {
  // Empty shapes leave y untouched, even when beta is 0.
  if (n <= 0 || k <= 0) return;
  // Classified once, since all columns share the coefficients.
  const std::size_t c = case_for(alpha, beta);
  for (int64_t j = 0; j < k; ++j) {
    // Columns of y lie n entries apart, counted in strides: n = 3, stride 2 and j = 2 start at
    // offset 12. The 64-bit j keeps j * n from overflowing 32 bits.
    column(c, n, idx.ptr, idx.stride, alpha, x.col(j), 1, beta, y.ptr + j * n * y.stride, y.stride);
  }
}

template <class T>
void gthzmv(int32_t n, int32_t k, const index_view& idx, const MatView<const T>& x, const StridedView<T>& y) {
  if (n <= 0 || k <= 0) return;
  for (int64_t j = 0; j < k; ++j) {
    column(copy_case, n, idx.ptr, idx.stride, T(1), x.col(j), 1, T{}, y.ptr + j * n * y.stride, y.stride);
  }
}

template <class T>
void gthzmm(int32_t n, int32_t k, const index_view& idx, const MatView<const T>& x, const MatView<T>& y) {
  if (n <= 0 || k <= 0) return;
  // Both matrices are walked by contiguous columns, so only the stride of idx can force the
  // strided loop.
  for (int64_t j = 0; j < k; ++j) column(copy_case, n, idx.ptr, idx.stride, T(1), x.col(j), 1, T{}, y.col(j), 1);
}

// The template bodies are visible only here, so callers link against these instantiations. A new
// element type needs an entry below as well as in the header's extern and name lists.
#define KVL_GTH_INSTANTIATE(T)                                                                                       \
  template void gth_body::gthv<T>(int64_t, const int32_t*, T, const T*, T, T*);                                     \
  template void gth_body::gthzv<T>(int64_t, const int32_t*, const T*, T*);                                          \
  template void gth_body::gthv_strided<T>(int64_t, const int32_t*, int64_t, T, const T*, int64_t, T, T*, int64_t);  \
  template void gth_body::gthzv_strided<T>(int64_t, const int32_t*, int64_t, const T*, int64_t, T*, int64_t);       \
  template void gthmv<T>(int32_t, int32_t, const index_view&, T, const MatView<const T>&, T, const StridedView<T>&); \
  template void gthzmv<T>(int32_t, int32_t, const index_view&, const MatView<const T>&, const StridedView<T>&);      \
  template void gthzmm<T>(int32_t, int32_t, const index_view&, const MatView<const T>&, const MatView<T>&);
KVL_GTH_INSTANTIATE(int32_t)
KVL_GTH_INSTANTIATE(int64_t)
KVL_GTH_INSTANTIATE(float)
KVL_GTH_INSTANTIATE(double)
KVL_GTH_INSTANTIATE(std::complex<float>)
KVL_GTH_INSTANTIATE(std::complex<double>)
#undef KVL_GTH_INSTANTIATE

}  // namespace kvl

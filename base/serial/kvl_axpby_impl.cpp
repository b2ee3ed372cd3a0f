// The axpby kernels and their checked front ends.
#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <utility>

#include "korvel/base/modules/infra/kvl_text.hpp"
#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/serial/kvl_axpby.hpp"
#include "korvel/base/serial/kvl_kernel_util.hpp"

namespace kvl {
namespace {

using Coef = coef;  // the kernels' coefficient classes

// Entry i of alpha*x + beta*y in the cell (A, B). x is read only when A is not zero, y only
// when B is not zero; coefficients one and minus one are applied without a product.
template <Coef A, Coef B, class T, class X, class Y>
inline T combine(T alpha, const X& x, T beta, const Y& y, int64_t i) {
  if constexpr (A == Coef::zero) {
    if constexpr (B == Coef::zero) return T{};
    else if constexpr (B == Coef::one) return y[i];
    else if constexpr (B == Coef::neg_one) return -y[i];
    else return mul(beta, y[i]);
  } else if constexpr (A == Coef::one) {
    if constexpr (B == Coef::zero) return x[i];
    else if constexpr (B == Coef::one) return x[i] + y[i];
    else if constexpr (B == Coef::neg_one) return x[i] - y[i];
    else return mul(beta, y[i]) + x[i];
  } else if constexpr (A == Coef::neg_one) {
    if constexpr (B == Coef::zero) return -x[i];
    else if constexpr (B == Coef::one) return y[i] - x[i];
    else if constexpr (B == Coef::neg_one) return -x[i] - y[i];
    else return mul(beta, y[i]) - x[i];
  } else {
    if constexpr (B == Coef::zero) return mul(alpha, x[i]);
    else if constexpr (B == Coef::one) return mul(alpha, x[i]) + y[i];
    else if constexpr (B == Coef::neg_one) return mul(alpha, x[i]) - y[i];
    else return mul(alpha, x[i]) + mul(beta, y[i]);
  }
}

// z(i) = cell value for i = 0..m-1. In place, z is the y operand too, and the cell
// (zero, one) touches nothing. X, Y, Z are raw pointers (stride 1) or strided views.
template <Coef A, Coef B, bool InPlace, class T, class X, class Y, class Z>
inline void cell_body(int64_t m, T alpha, X x, T beta, Y y, Z z) {
  if constexpr (!(InPlace && A == Coef::zero && B == Coef::one)) {
    for (int64_t i = 0; i < m; ++i) {
      if constexpr (InPlace) {
        z[i] = combine<A, B>(alpha, x, beta, z, i);
      } else {
        z[i] = combine<A, B>(alpha, x, beta, y, i);
      }
    }
  }
}

// Columns outer, rows inner; a column pointer is formed only for an operand that is read.
template <Coef A, Coef B, bool InPlace, class T>
void block_loop(int64_t m, int64_t n, T alpha, const T* x, int64_t ldx, T beta, const T* y, int64_t ldy, T* z,
                int64_t ldz) {
  if constexpr (!(InPlace && A == Coef::zero && B == Coef::one)) {
    for (int64_t j = 0; j < n; ++j) {
      const T* xj = nullptr;
      const T* yj = nullptr;
      if constexpr (A != Coef::zero) xj = x + j * ldx;
      if constexpr (!InPlace && B != Coef::zero) yj = y + j * ldy;
      cell_body<A, B, InPlace>(m, alpha, xj, beta, yj, z + j * ldz);
    }
  }
}

// The loops on plain arrays, per case (a pair of coefficient classes) and instruction set.
template <bool InPlace, class T>
struct loops {
  template <std::size_t K>
  struct block {
    static constexpr auto fn = &block_loop<first_of(K), second_of(K), InPlace, T>;
  };
  template <std::size_t K>
  struct vec {
    static constexpr auto fn = &cell_body<first_of(K), second_of(K), InPlace, T, const T*, const T*, T*>;
  };
  // Strided views are not dispatched.
  template <std::size_t K>
  struct strided {
    static constexpr auto fn =
        &cell_body<first_of(K), second_of(K), InPlace, T, StridedView<const T>, StridedView<const T>, StridedView<T>>;
  };
};

// The coefficient case and the instruction set are chosen here, once per call.
template <bool InPlace, class T>
void run_block(int64_t m, int64_t n, const T& alpha, const T* x, int64_t ldx, const T& beta, const T* y, int64_t ldy,
               T* z, int64_t ldz) {
  using table = case_table<loops<InPlace, T>::template block, 16, isa_cap<T>>;
  table::at(case_of(classify(alpha), classify(beta)))(m, n, alpha, x, ldx, beta, y, ldy, z, ldz);
}
template <bool InPlace, class T>
void run_vec(int64_t m, T alpha, const T* x, T beta, const T* y, T* z) {
  using table = case_table<loops<InPlace, T>::template vec, 16, isa_cap<T>>;
  table::at(case_of(classify(alpha), classify(beta)))(m, alpha, x, beta, y, z);
}
// ---- block kernels: scalar checks, reported at once ----------------------------------------

// Pushes one record under the kernel's name and prints the stack at once.
template <class T>
int32_t report_now(int32_t code, const int32_t (&ints)[5]) {
  const RoutineName name(lettered_name<T>("?axpby").view());
  fckvl_errpush(code, name.full(), ints);
  fckvl_serror();
  return code;
}

struct LeadingDim {
  int32_t position;  // in the kernel's argument list
  int32_t value;
};

// 0 when m, n and the leading dimensions pass; otherwise the code of the first failure.
template <class T>
int32_t check_block(int32_t m, int32_t n, std::initializer_list<LeadingDim> lds) {
  if (m < 0) return report_now<T>(kvl_err_iarg_neg_, {1, m, 0, 0, 0});
  if (n < 0) return report_now<T>(kvl_err_iarg_neg_, {2, n, 0, 0, 0});
  const int32_t least = std::max(1, m);
  for (const LeadingDim& ld : lds)
    if (ld.value < least) return report_now<T>(kvl_err_iarg_not_gtia_ii_, {ld.position, ld.value, 1, 0, m});
  return 0;
}

// ---- checked front ends: recorded through the error idiom ---------------------------------

constexpr char front_name[] = "kvl_geaxpby";  // kept by the scope without a copy

struct Count {  // may not be negative
  int32_t position;
  int32_t value;
};
struct Length {  // must hold m entries
  int32_t position;
  int64_t value;
};

bool passes(const Count& c, int32_t) { return c.value >= 0; }
bool passes(const Length& l, int32_t m) { return l.value >= m; }

// The record of the first failure: a negative count (10), then an array shorter than m (50;
// its length fits in 4 bytes, since m does); the counts come first in the argument list.
int32_t record(kvl_err_scope& es, const Count& c, int32_t) {
  return es.fail(kvl_err_iarg_neg_, {.i_err = {c.position, c.value}});
}
int32_t record(kvl_err_scope& es, const Length& l, int32_t m) {
  return es.fail(kvl_err_input_asize_small_i_, {.i_err = {l.position, static_cast<int32_t>(l.value), m}});
}

// The failure path, with the error idiom: an error pending on entry comes before all (4001,
// no record, through the handler), then the arguments in order. Returns the code.
template <class... Arg>
[[gnu::cold, gnu::noinline]] int32_t refuse(int32_t m, Arg... args) {
  kvl_err_scope es(front_name);
  if (kvl_err_scope::error_pending()) {
    es.mark_failed();
    return kvl_err_internal_error_;
  }
  int32_t code = 0;
  (void)((!passes(args, m) && (code = record(es, args, m), true)) || ...);
  return code;
}

}  // namespace

template <class T>
void axpby_block(int32_t m, int32_t n, const T& alpha, const T* x, int32_t lldx, const T& beta, T* y, int32_t lldy,
                 int32_t& info) {
  info = check_block<T>(m, n, {{5, lldx}, {8, lldy}});
  if (info != 0) return;
  run_block<true>(m, n, alpha, x, lldx, beta, y, lldy, y, lldy);
}

template <class T>
void axpby_block2(int32_t m, int32_t n, const T& alpha, const T* x, int32_t lldx, const T& beta, const T* y,
                  int32_t lldy, T* z, int32_t lldz, int32_t& info) {
  info = check_block<T>(m, n, {{5, lldx}, {8, lldy}, {10, lldz}});
  if (info != 0) return;
  run_block<false>(m, n, alpha, x, lldx, beta, y, lldy, z, lldz);
}

namespace axpby_body {

template <class T>
void block(int64_t m, int64_t n, T alpha, const T* x, int64_t ldx, T beta, T* y, int64_t ldy) {
  run_block<true>(m, n, alpha, x, ldx, beta, y, ldy, y, ldy);
}

template <class T>
void vec(int64_t m, T alpha, const T* x, T beta, T* y) {
  run_vec<true>(m, alpha, x, beta, static_cast<const T*>(nullptr), y);
}

template <class T>
void vec2(int64_t m, T alpha, const T* x, T beta, const T* y, T* z) {
  run_vec<false>(m, alpha, x, beta, y, z);
}

template <class T>
void vec_strided(int64_t m, T alpha, const T* x, int64_t incx, T beta, T* y, int64_t incy) {
  using table = case_table<loops<true, T>::template strided, 16, kernel_isa::base>;
  table::at(case_of(classify(alpha), classify(beta)))(m, alpha, StridedView<const T>(x, m, incx), beta,
                                                      StridedView<const T>{}, StridedView<T>(y, m, incy));
}

template <class T>
void vec2_strided(int64_t m, T alpha, const T* x, int64_t incx, T beta, const T* y, int64_t incy, T* z,
                  int64_t incz) {
  using table = case_table<loops<false, T>::template strided, 16, kernel_isa::base>;
  table::at(case_of(classify(alpha), classify(beta)))(m, alpha, StridedView<const T>(x, m, incx), beta,
                                                      StridedView<const T>(y, m, incy), StridedView<T>(z, m, incz));
}

int32_t refuse_block(int32_t m, int32_t n, int64_t xrows, int64_t yrows) {
  return refuse(m, Count{1, m}, Count{2, n}, Length{4, xrows}, Length{6, yrows});
}
int32_t refuse_vec(int32_t m, int64_t nx, int64_t ny) { return refuse(m, Count{1, m}, Length{3, nx}, Length{5, ny}); }
int32_t refuse_vec2(int32_t m, int64_t nx, int64_t ny, int64_t nz) {
  return refuse(m, Count{1, m}, Length{3, nx}, Length{5, ny}, Length{6, nz});
}

}  // namespace axpby_body

#define KVL_AXPBY_INSTANTIATE(T)                                                                                \
  template void axpby_block<T>(int32_t, int32_t, const T&, const T*, int32_t, const T&, T*, int32_t, int32_t&); \
  template void axpby_block2<T>(int32_t, int32_t, const T&, const T*, int32_t, const T&, const T*, int32_t, T*, \
                                int32_t, int32_t&);                                                             \
  template void axpby_body::block<T>(int64_t, int64_t, T, const T*, int64_t, T, T*, int64_t);                  \
  template void axpby_body::vec<T>(int64_t, T, const T*, T, T*);                                                \
  template void axpby_body::vec2<T>(int64_t, T, const T*, T, const T*, T*);                                     \
  template void axpby_body::vec_strided<T>(int64_t, T, const T*, int64_t, T, T*, int64_t);                      \
  template void axpby_body::vec2_strided<T>(int64_t, T, const T*, int64_t, T, const T*, int64_t, T*, int64_t);
KVL_AXPBY_INSTANTIATE(int32_t)
KVL_AXPBY_INSTANTIATE(int64_t)
KVL_AXPBY_INSTANTIATE(float)
KVL_AXPBY_INSTANTIATE(double)
KVL_AXPBY_INSTANTIATE(std::complex<float>)
KVL_AXPBY_INSTANTIATE(std::complex<double>)
#undef KVL_AXPBY_INSTANTIATE

}  // namespace kvl

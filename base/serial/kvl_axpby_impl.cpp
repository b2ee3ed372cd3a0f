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

constexpr std::size_t cell_index(Coef a, Coef b) {
  return static_cast<std::size_t>(a) * 4 + static_cast<std::size_t>(b);
}
constexpr Coef row_of(std::size_t k) { return static_cast<Coef>(k / 4); }
constexpr Coef col_of(std::size_t k) { return static_cast<Coef>(k % 4); }

template <class T>
using BlockFn = void (*)(int64_t, int64_t, T, const T*, int64_t, T, const T*, int64_t, T*, int64_t);
template <class T, class X, class Y, class Z>
using VecFn = void (*)(int64_t, T, X, T, Y, Z);
template <class Fn>
using IsaFns = std::array<Fn, 3>;  // indexed by kernel_isa

// The loops on plain arrays, per cell and instruction set.
template <bool InPlace, class T, std::size_t... K>
constexpr std::array<IsaFns<BlockFn<T>>, 16> block_table(std::index_sequence<K...>) {
  return {std::to_array(isa_variants<&block_loop<row_of(K), col_of(K), InPlace, T>, isa_cap<T>>::at)...};
}
template <bool InPlace, class T, std::size_t... K>
constexpr std::array<IsaFns<VecFn<T, const T*, const T*, T*>>, 16> vec_table(std::index_sequence<K...>) {
  return {std::to_array(
      isa_variants<&cell_body<row_of(K), col_of(K), InPlace, T, const T*, const T*, T*>, isa_cap<T>>::at)...};
}
// Strided views are not dispatched.
template <bool InPlace, class T, class X, class Y, class Z, std::size_t... K>
constexpr std::array<VecFn<T, X, Y, Z>, 16> strided_table(std::index_sequence<K...>) {
  return {&cell_body<row_of(K), col_of(K), InPlace, T, X, Y, Z>...};
}

// The coefficient case and the instruction set are chosen here, once per call.
template <bool InPlace, class T>
void run_block(int64_t m, int64_t n, const T& alpha, const T* x, int64_t ldx, const T& beta, const T* y, int64_t ldy,
               T* z, int64_t ldz) {
  static constexpr auto table = block_table<InPlace, T>(std::make_index_sequence<16>{});
  table[cell_index(classify(alpha), classify(beta))][static_cast<int>(active_kernel_isa())](m, n, alpha, x, ldx, beta,
                                                                                            y, ldy, z, ldz);
}
template <bool InPlace, class T>
void run_vec(int64_t m, const T& alpha, const T* x, const T& beta, const T* y, T* z) {
  static constexpr auto table = vec_table<InPlace, T>(std::make_index_sequence<16>{});
  table[cell_index(classify(alpha), classify(beta))][static_cast<int>(active_kernel_isa())](m, alpha, x, beta, y, z);
}
template <bool InPlace, class T, class X, class Y, class Z>
void run_vec(int64_t m, const T& alpha, X x, const T& beta, Y y, Z z) {
  static constexpr auto table = strided_table<InPlace, T, X, Y, Z>(std::make_index_sequence<16>{});
  table[cell_index(classify(alpha), classify(beta))](m, alpha, x, beta, y, z);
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

// Sets info; true when a check fails. The way through is one test and runs no error idiom:
// the scope's save and restore of the action would leave it as it was, since nothing runs
// in between.
template <class... Arg>
inline bool refused(int32_t& info, int32_t m, Arg... args) {
  if (!kvl_err_scope::error_pending() && (passes(args, m) && ...)) [[likely]] {
    info = 0;
    return false;
  }
  info = refuse(m, args...);
  return true;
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

// With m and n checked and both row counts at least m, the block kernel's own checks always
// pass; the block is run directly through each view's leading dimension.
template <class T>
void axpby_checked(int32_t m, int32_t n, const T& alpha, const MatView<const T>& x, const T& beta, const MatView<T>& y,
                   int32_t& info) {
  if (refused(info, m, Count{1, m}, Count{2, n}, Length{4, x.rows}, Length{6, y.rows})) return;
  if (m == 0 || n == 0) return;
  run_block<true>(m, n, alpha, x.ptr, x.ld, beta, y.ptr, y.ld, y.ptr, y.ld);
}

template <class T>
void axpbyv_checked(int32_t m, const T& alpha, const StridedView<const T>& x, const T& beta, const StridedView<T>& y,
                    int32_t& info) {
  if (refused(info, m, Count{1, m}, Length{3, x.size()}, Length{5, y.size()})) return;
  if (x.contiguous() && y.contiguous()) {
    run_vec<true>(m, alpha, static_cast<const T*>(x.ptr), beta, static_cast<const T*>(nullptr), y.ptr);
  } else {
    run_vec<true>(m, alpha, x, beta, StridedView<const T>{}, y);
  }
}

template <class T>
void axpbyv2_checked(int32_t m, const T& alpha, const StridedView<const T>& x, const T& beta,
                     const StridedView<const T>& y, const StridedView<T>& z, int32_t& info) {
  if (refused(info, m, Count{1, m}, Length{3, x.size()}, Length{5, y.size()}, Length{6, z.size()})) return;
  if (x.contiguous() && y.contiguous() && z.contiguous()) {
    run_vec<false>(m, alpha, static_cast<const T*>(x.ptr), beta, static_cast<const T*>(y.ptr), z.ptr);
  } else {
    run_vec<false>(m, alpha, x, beta, y, z);
  }
}

#define KVL_AXPBY_INSTANTIATE(T)                                                                                   \
  template void axpby_block<T>(int32_t, int32_t, const T&, const T*, int32_t, const T&, T*, int32_t, int32_t&);    \
  template void axpby_block2<T>(int32_t, int32_t, const T&, const T*, int32_t, const T&, const T*, int32_t, T*,    \
                                int32_t, int32_t&);                                                                \
  template void axpby_checked<T>(int32_t, int32_t, const T&, const MatView<const T>&, const T&, const MatView<T>&, \
                                 int32_t&);                                                                        \
  template void axpbyv_checked<T>(int32_t, const T&, const StridedView<const T>&, const T&, const StridedView<T>&, \
                                  int32_t&);                                                                       \
  template void axpbyv2_checked<T>(int32_t, const T&, const StridedView<const T>&, const T&,                       \
                                   const StridedView<const T>&, const StridedView<T>&, int32_t&);
KVL_AXPBY_INSTANTIATE(int32_t)
KVL_AXPBY_INSTANTIATE(int64_t)
KVL_AXPBY_INSTANTIATE(float)
KVL_AXPBY_INSTANTIATE(double)
KVL_AXPBY_INSTANTIATE(std::complex<float>)
KVL_AXPBY_INSTANTIATE(std::complex<double>)
#undef KVL_AXPBY_INSTANTIATE

}  // namespace kvl

// Building blocks of the serial kernels: coefficient classes chosen once per call, the
// compile-time selection of one loop per case, element access to strided views with a
// unit-stride fast path, and the run-time choice of instruction set for loops on plain
// arrays. Internal to the kernels' implementation files (and their tests).
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "korvel/base/modules/infra/kvl_mul_inline.hpp"
#include "korvel/base/modules/infra/kvl_views.hpp"

namespace kvl {

enum class coef { zero, one, neg_one, other };

// The class of a coefficient by exact comparison: 0, 1, -1 or anything else. A complex value
// is 0, 1 or -1 when its real part is and its imaginary part is 0; a NaN part is "other".
// Floating-point values are classed by their bits (the same answers as comparing with 0, 1
// and -1, in one test for most coefficients).
template <class T>
inline coef classify(const T& a) {
  if constexpr (type_traits<T>::is_complex) {
    if (a.imag() != 0) return coef::other;
    return classify(a.real());
  } else if constexpr (std::is_floating_point_v<T>) {
    using U = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
    const U bits = std::bit_cast<U>(a);
    const U magnitude = bits & (~U{0} >> 1);
    if (magnitude != 0 && magnitude != std::bit_cast<U>(T(1))) [[likely]]
      return coef::other;
    if (magnitude == 0) return coef::zero;
    return bits == magnitude ? coef::one : coef::neg_one;
  } else {
    // -1, 0, 1 become 0, 1, 2 (unsigned, wrapping); everything else lies above: one test.
    const auto u = static_cast<std::make_unsigned_t<T>>(a) + 1u;
    if (u > 2u) [[likely]]
      return coef::other;
    return u == 0u ? coef::neg_one : (u == 1u ? coef::zero : coef::one);
  }
}

// c*v for a coefficient of class C, with no multiplication for 1 and -1. The zero class is
// never asked for: a term with a zero coefficient is left out by the caller.
template <coef C, class T>
inline T times(const T& c, const T& v) {
  static_assert(C != coef::zero);
  if constexpr (C == coef::one) {
    return v;
  } else if constexpr (C == coef::neg_one) {
    return -v;
  } else {
    return mul(c, v);
  }
}

// acc + c*v, with no multiplication for 1 and -1 (-1 subtracts). The product is complete
// before it is added.
template <coef C, class T>
inline T plus_times(const T& acc, const T& c, const T& v) {
  static_assert(C != coef::zero);
  if constexpr (C == coef::one) {
    return acc + v;
  } else if constexpr (C == coef::neg_one) {
    return acc - v;
  } else {
    return acc + mul(c, v);
  }
}

// Turns run-time case values (coef or bool) into template arguments, one at a time, and calls
// f.template operator()<cases...>(): one straight loop per case, the test made once per call.
template <auto... Done, class F>
inline void select_case(F&& f);
template <auto... Done, class F, class... Rest>
inline void select_case(F&& f, coef c, Rest... rest);
template <auto... Done, class F, class... Rest>
inline void select_case(F&& f, bool b, Rest... rest);

template <auto... Done, class F>
inline void select_case(F&& f) {
  f.template operator()<Done...>();
}
template <auto... Done, class F, class... Rest>
inline void select_case(F&& f, coef c, Rest... rest) {
  switch (c) {
    case coef::zero: return select_case<Done..., coef::zero>(f, rest...);
    case coef::one: return select_case<Done..., coef::one>(f, rest...);
    case coef::neg_one: return select_case<Done..., coef::neg_one>(f, rest...);
    case coef::other: return select_case<Done..., coef::other>(f, rest...);
  }
}
template <auto... Done, class F, class... Rest>
inline void select_case(F&& f, bool b, Rest... rest) {
  if (b) return select_case<Done..., true>(f, rest...);
  return select_case<Done..., false>(f, rest...);
}

// Instruction sets the loops on plain arrays are compiled for; one is chosen at run time
// (the values index isa_variants::at). The wider sets give the same bits: none enables fused
// multiply-add for its own width, contraction is off, and the loops combine each entry with
// the same operations in the same order, only more entries at a time.
enum class kernel_isa : uint8_t { base, avx2, avx512 };

// The widest set this processor (and its operating system) supports.
kernel_isa widest_kernel_isa();
// For tests and benchmarks: runs the loops with `isa` (never wider than the widest) from now
// on, process-wide; returns the set used before.
kernel_isa set_kernel_isa(kernel_isa isa);

// The widest set a loop on elements of type T may use. Complex loops stop at AVX2: with the
// AVX-512 registers GCC 12 fuses the products and sums of a complex product into fmaddsub
// instructions even with contraction off, which changes the rounding.
template <class T>
inline constexpr kernel_isa isa_cap =
    type_traits<std::remove_const_t<T>>::is_complex ? kernel_isa::avx2 : kernel_isa::avx512;

namespace isa_detail {
// Base until start-up sets it to the widest.
extern std::atomic<kernel_isa> active;
}  // namespace isa_detail

// The set in use.
inline kernel_isa active_kernel_isa() { return isa_detail::active.load(std::memory_order_relaxed); }

// Fn, a function on plain arrays taking everything by value, compiled once per set up to Cap
// with everything inlined into it, so that the whole loop is built for the set. `at` is
// indexed by the set in use; a set wider than Cap gets the Cap variant.
template <auto Fn, kernel_isa Cap, class Sig = decltype(Fn)>
struct isa_variants;
template <auto Fn, kernel_isa Cap, class... A>
struct isa_variants<Fn, Cap, void (*)(A...)> {
  using fn = void (*)(A...);
  static void base(A... a) { Fn(a...); }
#if defined(__x86_64__) && defined(__GNUC__)
  [[gnu::target("avx2"), gnu::flatten, gnu::noinline]] static void avx2(A... a) { Fn(a...); }
  [[gnu::target("avx512f,avx512vl,avx512bw,avx512dq"), gnu::flatten, gnu::noinline]] static void avx512(A... a) {
    Fn(a...);
  }
  static constexpr fn upto(kernel_isa isa) {
    if constexpr (Cap >= kernel_isa::avx512) {
      if (isa == kernel_isa::avx512) return &avx512;
    }
    if constexpr (Cap >= kernel_isa::avx2) {
      if (isa >= kernel_isa::avx2) return &avx2;
    }
    return &base;
  }
#else
  static constexpr fn upto(kernel_isa) { return &base; }
#endif
  static constexpr fn at[3] = {upto(kernel_isa::base), upto(kernel_isa::avx2), upto(kernel_isa::avx512)};
};

// One loop per case, each compiled for every set up to Cap: at(k) is the loop of case k for
// the set in use, one look-up per call. Loops<K>::fn is the loop of case K, a function on plain
// arrays taking everything by value; all cases share its signature. With Cap base (strided
// loops, which are not dispatched) every set gets the base loop.
template <template <std::size_t> class Loops, std::size_t Cases, kernel_isa Cap>
class case_table {
  using fn = std::remove_const_t<decltype(Loops<0>::fn)>;
  template <std::size_t... K>
  static constexpr std::array<std::array<fn, 3>, Cases> make(std::index_sequence<K...>) {
    return {std::to_array(isa_variants<Loops<K>::fn, Cap, fn>::at)...};
  }
  static constexpr std::array<std::array<fn, 3>, Cases> table = make(std::make_index_sequence<Cases>{});

 public:
  static fn at(std::size_t k) { return table[k][static_cast<int>(active_kernel_isa())]; }
};

// The case number of a pair of coefficient classes (4 x 4 cases) and its two classes back.
constexpr std::size_t case_of(coef a, coef b) { return static_cast<std::size_t>(a) * 4 + static_cast<std::size_t>(b); }
constexpr coef first_of(std::size_t k) { return static_cast<coef>(k / 4); }
constexpr coef second_of(std::size_t k) { return static_cast<coef>(k % 4); }
// The case number of flags f1 f2 ... (f1 the highest bit) and flag b back (from the lowest).
template <class... B>
constexpr std::size_t case_of_flags(B... f) {
  std::size_t k = 0;
  ((k = 2 * k + (f ? 1 : 0)), ...);
  return k;
}
constexpr bool flag_of(std::size_t k, int b) { return ((k >> b) & 1) != 0; }

namespace isa_detail {
template <class F>
void call(F f) {
  f();
}
}  // namespace isa_detail

// Runs f, a loop on plain arrays that holds its counts, coefficients and pointers by value,
// compiled for the set in use or for Cap if that is narrower.
template <kernel_isa Cap, class F>
inline void dispatched(F f) {
  const kernel_isa use = active_kernel_isa();
  if (use == kernel_isa::base) return f();
  isa_variants<&isa_detail::call<F>, Cap>::at[static_cast<int>(use)](f);
}

// Element access through a stride.
template <class T>
struct strided {
  T* p;
  int64_t s;
  T& operator[](int64_t k) const { return p[k * s]; }
};

// Calls f with a plain pointer for each view when every view has unit stride, and with a
// strided accessor for each otherwise: two instantiations of each loop, not 2^n.
template <class F, class... T>
inline void with_access(F&& f, const StridedView<T>&... v) {
  if (((v.stride == 1) && ...)) {
    f(v.ptr...);
  } else {
    f(strided<T>{v.ptr, v.stride}...);
  }
}

// As with_access, with the unit-stride loop dispatched to the set in use (capped for the
// element types of the views). f hands its counts and coefficients to the loop by value.
template <class F, class... T>
inline void with_dispatched_access(F&& f, const StridedView<T>&... v) {
  if (((v.stride == 1) && ...)) {
    constexpr kernel_isa cap = std::min({isa_cap<T>...});
    dispatched<cap>([&f, ... p = v.ptr] { f(p...); });
  } else {
    f(strided<T>{v.ptr, v.stride}...);
  }
}

}  // namespace kvl

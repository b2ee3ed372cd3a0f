// Key orders shared by the integer sorts: the four directions and the relation each puts on
// keys. Magnitudes are unsigned, so the most negative key has the largest magnitude of its
// width (2^31 or 2^63) instead of overflowing.
#pragma once

#include <cstdint>
#include <type_traits>

namespace kvl {

// The four orders of the direction codes kvl_sort_up_, kvl_sort_down_, kvl_asort_up_ and
// kvl_asort_down_: by value or by magnitude, ascending or descending.
enum class KeyOrder { up, down, abs_up, abs_down };

template <class T, KeyOrder O>
struct KeyRelation {
  static constexpr bool by_magnitude = O == KeyOrder::abs_up || O == KeyOrder::abs_down;
  static constexpr bool ascending = O == KeyOrder::up || O == KeyOrder::abs_up;
  using U = std::make_unsigned_t<T>;
  using Key = std::conditional_t<by_magnitude, U, T>;

  // What the order compares: the value itself, or its magnitude.
  static Key key(T a) {
    if constexpr (by_magnitude) {
      return a < 0 ? U(0) - U(a) : U(a);
    } else {
      return a;
    }
  }
  // a comes strictly before b.
  static bool less(Key a, Key b) {
    if constexpr (ascending) {
      return a < b;
    } else {
      return b < a;
    }
  }
  // a may stand before b in a stable order: !less(b, a).
  static bool before(Key a, Key b) { return !less(b, a); }
  // An unsigned image of the key: a stands before b exactly when image(a) <= image(b).
  static U image(T a) {
    U u;
    if constexpr (by_magnitude) {
      u = key(a);
    } else {
      u = U(a) ^ (U(1) << (8 * sizeof(T) - 1));
    }
    if constexpr (!ascending) u = ~u;
    return u;
  }
  // The key of an image; `negative` is its sign, which only the magnitude orders read.
  static T from_image(U u, bool negative) {
    if constexpr (!ascending) u = ~u;
    if constexpr (by_magnitude) {
      return static_cast<T>(negative ? U(0) - u : u);
    } else {
      return static_cast<T>(u ^ (U(1) << (8 * sizeof(T) - 1)));
    }
  }
};

}  // namespace kvl

// The public names of a sort family. A driver `NAME(x [, ix] [, dir] [, flag])` over
// DRIVER<T>(x, ix or null, dir, flag):
#define KVL_SORT_DRIVER_NAMES(NAME, T, DRIVER)                                                            \
  inline void NAME(kvl::StridedView<T> x, int32_t dir = kvl_sort_up_, int32_t flag = kvl_sort_ovw_idx_) { \
    DRIVER<T>(x, nullptr, dir, flag);                                                                     \
  }                                                                                                       \
  inline void NAME(kvl::StridedView<T> x, kvl::StridedView<T> ix, int32_t dir = kvl_sort_up_,            \
                   int32_t flag = kvl_sort_ovw_idx_) {                                                    \
    DRIVER<T>(x, &ix, dir, flag);                                                                         \
  }
// The eight kernels kvi_<L><stem>_{up,dw}, kvi_<L>a<stem>_{up,dw} and their x forms (with idx)
// over FAMILY<T, order>::run:
#define KVL_SORT_KERNEL_NAMES(FAMILY, L, T, STEM)                                                             \
  inline void kvi_##L##STEM##_up(T n, kvl::StridedView<T> x) { kvl::FAMILY<T, kvl::KeyOrder::up>::run(n, x, {}); } \
  inline void kvi_##L##STEM##_dw(T n, kvl::StridedView<T> x) { kvl::FAMILY<T, kvl::KeyOrder::down>::run(n, x, {}); } \
  inline void kvi_##L##a##STEM##_up(T n, kvl::StridedView<T> x) {                                            \
    kvl::FAMILY<T, kvl::KeyOrder::abs_up>::run(n, x, {});                                                     \
  }                                                                                                           \
  inline void kvi_##L##a##STEM##_dw(T n, kvl::StridedView<T> x) {                                            \
    kvl::FAMILY<T, kvl::KeyOrder::abs_down>::run(n, x, {});                                                   \
  }                                                                                                           \
  inline void kvi_##L##STEM##x_up(T n, kvl::StridedView<T> x, kvl::StridedView<T> idx) {                    \
    kvl::FAMILY<T, kvl::KeyOrder::up>::run(n, x, idx);                                                        \
  }                                                                                                           \
  inline void kvi_##L##STEM##x_dw(T n, kvl::StridedView<T> x, kvl::StridedView<T> idx) {                    \
    kvl::FAMILY<T, kvl::KeyOrder::down>::run(n, x, idx);                                                      \
  }                                                                                                           \
  inline void kvi_##L##a##STEM##x_up(T n, kvl::StridedView<T> x, kvl::StridedView<T> idx) {                 \
    kvl::FAMILY<T, kvl::KeyOrder::abs_up>::run(n, x, idx);                                                    \
  }                                                                                                           \
  inline void kvi_##L##a##STEM##x_dw(T n, kvl::StridedView<T> x, kvl::StridedView<T> idx) {                 \
    kvl::FAMILY<T, kvl::KeyOrder::abs_down>::run(n, x, idx);                                                  \
  }

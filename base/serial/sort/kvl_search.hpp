// Binary and sequential search in lists of 4-byte (m) and 8-byte (e) integer keys.
//
// kvl_mbsrch(key, n, v [, dir] [, find]) searches v(1..n), sorted ascending, and returns a
// 1-based position: kvl_find_any_ (default) an element equal to key or -1 (the first equal
// one for n <= 5, which are scanned linearly, else the first one the bisection probes);
// kvl_find_first_ge_ the first position not below key (n+1 if none; 1 when n <= 0);
// kvl_find_last_le_ the last position not above key (0 if none; n itself when n <= 0).
// A direction other than kvl_sort_up_ or a mode other than the three writes a line to
// standard error (not the settable error unit): " bsrch on sort down not implemented" or the
// text "bsrch wrong DIR " (ending in a blank) with <dir> 1 -1 (result -1), "Wrong FIND" (result
// as kvl_find_any_).
//
// kvl_mssrch(key, n, v) returns the first i in 1..n with v(i) = key, or -1.
#pragma once

#include <cstdint>
#include <type_traits>

#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/modules/kvl_const.hpp"

namespace kvl {

using UnitStride = std::integral_constant<int64_t, 1>;

// The number of leading keys below key (Upper: not above key) among v[k * stride],
// k = 0..n-1, sorted ascending, n >= 1. The answer is unique, so it is found without branches
// on the keys: it lies in pos .. pos + len, and each halving keeps one side by a conditional
// move.
template <bool Upper, class T, class S>
inline int64_t count_leading(T key, int64_t n, const T* v, S stride) {
  int64_t pos = 0;
  for (int64_t len = n; len > 1;) {
    const int64_t half = len / 2;
    const T probe = v[(pos + half) * stride];
    pos = (Upper ? probe <= key : probe < key) ? pos + half : pos;
    len -= half;
  }
  const T last = v[pos * stride];
  return pos + static_cast<int64_t>(Upper ? last <= key : last < key);
}

template <class T>
int32_t binary_search(T key, int32_t n, const T* v, int64_t stride, int32_t dir, int32_t find);
template <class T>
int32_t sequential_search(T key, int32_t n, StridedView<const T> v);

// first_ge and last_le on contiguous keys are answered here, without a call; everything else
// goes to binary_search.
template <class T>
inline int32_t bsrch_front(T key, int32_t n, StridedView<const T> v, int32_t dir, int32_t find) {
  if (dir == kvl_sort_up_ && v.stride == 1 && n > 0) {
    if (find == kvl_find_first_ge_) return static_cast<int32_t>(count_leading<false>(key, n, v.ptr, UnitStride{}) + 1);
    if (find == kvl_find_last_le_) return static_cast<int32_t>(count_leading<true>(key, n, v.ptr, UnitStride{}));
  }
  return binary_search<T>(key, n, v.ptr, v.stride, dir, find);
}

}  // namespace kvl

inline int32_t kvl_mbsrch(int32_t key, int32_t n, kvl::StridedView<const int32_t> v, int32_t dir = kvl_sort_up_,
                          int32_t find = kvl_find_any_) {
  return kvl::bsrch_front<int32_t>(key, n, v, dir, find);
}
inline int32_t kvl_ebsrch(int64_t key, int32_t n, kvl::StridedView<const int64_t> v, int32_t dir = kvl_sort_up_,
                          int32_t find = kvl_find_any_) {
  return kvl::bsrch_front<int64_t>(key, n, v, dir, find);
}
inline int32_t kvl_mssrch(int32_t key, int32_t n, kvl::StridedView<const int32_t> v) {
  return kvl::sequential_search<int32_t>(key, n, v);
}
inline int32_t kvl_essrch(int64_t key, int32_t n, kvl::StridedView<const int64_t> v) {
  return kvl::sequential_search<int64_t>(key, n, v);
}

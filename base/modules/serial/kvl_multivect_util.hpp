// Helpers of the base multivector implementations: the byte count of an entry as the size
// query counts it, two-dimensional reallocation through the form of the lengths' width,
// windows of buffers, and block copies and fills. Internal to base/modules/serial/.
#pragma once

#include <algorithm>
#include <cassert>
#include <complex>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/serial/kvl_base_vect.hpp"

namespace kvl {

// Bytes per entry in the multivector size query: the value size for d and s, the 4-byte
// index size for i, l, c and z.
template <class T>
inline int64_t multivect_entry_bytes() {
  if constexpr (std::is_same_v<T, double>) return kvl_sizeof_dp;
  if constexpr (std::is_same_v<T, float>) return kvl_sizeof_sp;
  return kvl_sizeof_ip;
}

// a reallocated to m x n through the 4-byte form when both fit, else the 8-byte one.
template <class T>
inline void realloc2_to(int64_t m, int64_t n, Array2<T>& a, int32_t& info) {
  if (m <= INT32_MAX && n <= INT32_MAX && m >= INT32_MIN && n >= INT32_MIN) {
    kvl_realloc(static_cast<int32_t>(m), static_cast<int32_t>(n), a, info);
  } else {
    kvl_realloc(m, n, a, info);
  }
}

// Entries buf(pos..size(buf)) as a view; a packed block of `need` entries must fit in it.
template <class T>
inline StridedView<T> buffer_from(Array1<T>& buf, int32_t pos, int64_t need) {
  const int64_t first = static_cast<int64_t>(pos) - 1;
  if (need <= 0) return {buf.data(), 0};
  assert(first >= 0 && first + need <= buf.size());
  return {buf.data() + first, buf.size() - first};
}

// dst(1:m,1:n) = src(1:m,1:n), column by column; a column moves as one block.
template <class T>
inline void copy_block(MatView<const T> src, MatView<T> dst, int64_t m, int64_t n) {
  if (m <= 0) return;
  for (int64_t j = 0; j < n; ++j) std::memmove(dst.col(j), src.col(j), static_cast<std::size_t>(m) * sizeof(T));
}

// Whether the block's entries lie inside a's storage.
template <class T>
inline bool overlaps(MatView<const T> x, const Array2<T>& a) {
  if (x.rows <= 0 || x.cols <= 0 || a.size() <= 0) return false;
  const auto lo = reinterpret_cast<std::uintptr_t>(a.data());
  const auto hi = reinterpret_cast<std::uintptr_t>(a.data() + a.size());
  const auto p = reinterpret_cast<std::uintptr_t>(x.ptr);
  const auto q = reinterpret_cast<std::uintptr_t>(x.col(x.cols - 1) + x.rows);
  return p < hi && q > lo;
}

}  // namespace kvl

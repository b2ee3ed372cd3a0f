// Element helpers of the base vector implementations: copies and fills of views, windows of
// index vectors, the byte size of an entry, the host/device synchronisation test, the complex
// modulus and Smith's scaled division. Internal to base/modules/serial/.
#pragma once

#include <algorithm>
#include <cassert>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"

namespace kvl {

// Positions idx.v(i..i+n-1) of an integer vector as a view; the window is the caller's limit.
template <class IndexVect>
inline StridedView<const int32_t> index_window(const IndexVect& idx, int32_t i, int32_t n) {
  if (n <= 0) return {idx.v.data(), 0};
  const int64_t first = static_cast<int64_t>(i) - 1;
  assert(first >= 0 && first + n <= idx.v.size());
  return {idx.v.data() + first, n};
}

// Calls x's sync when x reports device-resident data.
template <class V>
inline void sync_if_dev(V& x) {
  if (x.is_dev()) x.sync();
}

// Bytes of one entry as the size queries count them (the value sizes are 0 until the
// parallel environment measures them).
template <class T>
inline int64_t entry_bytes() {
  if constexpr (std::is_same_v<T, int32_t>) return kvl_sizeof_ip;
  if constexpr (std::is_same_v<T, int64_t>) return kvl_sizeof_lp;
  if constexpr (std::is_same_v<T, float>) return kvl_sizeof_sp;
  if constexpr (std::is_same_v<T, double>) return kvl_sizeof_dp;
  if constexpr (std::is_same_v<T, std::complex<float>>) return 2 * kvl_sizeof_sp;
  if constexpr (std::is_same_v<T, std::complex<double>>) return 2 * kvl_sizeof_dp;
}

// a reallocated to len entries (leading ones kept) under the name of the 4-byte-length form,
// or of the 8-byte one when len does not fit 4 bytes. `fill` tells what writes a new block first.
template <class T>
inline void realloc_to(int64_t len, Array1<T>& a, int32_t& info, first_fill fill = first_fill::any) {
  const std::string_view name = len <= INT32_MAX ? realloc_names::rk1<T, int32_t>.view()
                                                 : realloc_names::rk1<T, int64_t>.view();
  info = kvi_realloc_rk1<T>(name, len, a, nullptr, 1, fill);
}

// dst(1..n) = src(1..n), n = size(src); contiguous views move as one block.
template <class T>
inline void copy_view(StridedView<const T> src, StridedView<T> dst) {
  const int64_t n = src.size();
  if (n <= 0) return;
  if (src.contiguous() && dst.contiguous()) {
    std::memmove(dst.ptr, src.ptr, static_cast<std::size_t>(n) * sizeof(T));
  } else {
    for (int64_t k = 0; k < n; ++k) dst[k] = src[k];
  }
}

// n entries set to 0 (all bits clear: +0 and (0, 0)).
template <class T>
inline void fill_zero(T* p, int64_t n) {
  if (n > 0) std::memset(static_cast<void*>(p), 0, static_cast<std::size_t>(n) * sizeof(T));
}

// Whether the view's entries lie inside a's storage.
template <class T>
inline bool overlaps(StridedView<const T> x, const Array1<T>& a) {
  if (x.size() <= 0 || a.size() <= 0) return false;
  const auto lo = reinterpret_cast<std::uintptr_t>(a.data());
  const auto hi = reinterpret_cast<std::uintptr_t>(a.data() + a.size());
  const auto p = reinterpret_cast<std::uintptr_t>(x.ptr);
  const auto q = reinterpret_cast<std::uintptr_t>(x.ptr + (x.size() - 1) * x.stride);
  return (p >= lo && p < hi) || (q >= lo && q < hi) || (std::min(p, q) < lo && std::max(p, q) >= hi);
}

// Modulus: |a| for reals, the complex absolute value (no intermediate overflow) otherwise.
template <class T>
inline typename type_traits<T>::real_type modulus(const T& a) {
  return std::abs(a);
}

// p/d: plain division for reals, Smith's scaled method for complex values.
template <class T>
inline T divide(const T& p, const T& d) {
  if constexpr (type_traits<T>::is_complex) {
    using R = typename T::value_type;
    const R dr = d.real(), di = d.imag(), pr = p.real(), pi = p.imag();
    if (std::abs(dr) < std::abs(di)) {
      const R r = dr / di, den = dr * r + di;
      return T((pr * r + pi) / den, (pi * r - pr) / den);
    }
    const R r = di / dr, den = dr + di * r;
    return T((pr + pi * r) / den, (pi - pr * r) / den);
  } else {
    return p / d;
  }
}

// A storage clone: fresh (a new empty object of src's class, or null) given copies of src's
// values and communication buffers; null when fresh is null or a copy fails.
template <class H, class S>
H clone_storage(H fresh, const S& src) {
  if (!fresh) return nullptr;
  int32_t info = 0;
  kvl_ab_cpy(src.v, fresh->v, info);
  if (info == 0) kvl_ab_cpy(src.combuf, fresh->combuf, info);
  if (info == 0) kvl_ab_cpy(src.comid, fresh->comid, info);
  if (info != 0) return nullptr;
  return fresh;
}

}  // namespace kvl

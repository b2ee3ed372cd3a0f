// Insertion-sort kernel and the pieces the in-place sorts share: the key relation of each
// order and the element accessors (contiguous fast path, strided, no index array).
// Included by the sort sources only.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/serial/sort/kvl_sort_keys.hpp"

namespace kvl::isq {

template <class T, KeyOrder O>
using Rel = KeyRelation<T, O>;

template <class T>
struct Contig {
  T* p;
  T& operator[](int64_t k) const { return p[k]; }
  Contig from(int64_t k) const { return {p + k}; }
};

template <class T>
struct Strided {
  T* p;
  int64_t s;
  T& operator[](int64_t k) const { return p[k * s]; }
  Strided from(int64_t k) const { return {p + k * s, s}; }
};

// Stands for an absent index array.
struct NoIdx {
  NoIdx from(int64_t) const { return {}; }
};

template <class IA>
inline constexpr bool has_idx = !std::is_same_v<IA, NoIdx>;

// Calls fn(x accessor, idx accessor) with the fastest accessors the strides allow.
// An idx view with a null pointer means "no index array".
template <class T, class Fn>
void with_access(StridedView<T> x, StridedView<T> idx, Fn&& fn) {
  if (idx.ptr == nullptr) {
    if (x.stride == 1) {
      fn(Contig<T>{x.ptr}, NoIdx{});
    } else {
      fn(Strided<T>{x.ptr, x.stride}, NoIdx{});
    }
  } else if (x.stride == 1 && idx.stride == 1) {
    fn(Contig<T>{x.ptr}, Contig<T>{idx.ptr});
  } else {
    fn(Strided<T>{x.ptr, x.stride}, Strided<T>{idx.ptr, idx.stride});
  }
}

// Straight insertion of x[0..n), stable. From the right end leftwards, each element that is
// out of order with its right neighbour moves right past every key it is not in order before.
template <class R, class XA, class IA>
void isort_run(int64_t n, XA x, IA idx) {
  for (int64_t j = n - 2; j >= 0; --j) {
    const auto t = x[j];
    const auto kt = R::key(t);
    if (!R::less(R::key(x[j + 1]), kt)) continue;
    int64_t i = j + 1;
    if constexpr (has_idx<IA>) {
      const auto ti = idx[j];
      do {
        x[i - 1] = x[i];
        idx[i - 1] = idx[i];
        ++i;
      } while (i < n && R::less(R::key(x[i]), kt));
      idx[i - 1] = ti;
    } else {
      do {
        x[i - 1] = x[i];
        ++i;
      } while (i < n && R::less(R::key(x[i]), kt));
    }
    x[i - 1] = t;
  }
}

}  // namespace kvl::isq

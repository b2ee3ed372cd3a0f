// Quicksort kernel: median of three, partition with a sentinel, an explicit stack of 64 parts,
// and every part of at most 72 elements finished by the insertion kernel when it appears.
// Included by the sort sources only.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "korvel/base/serial/sort/kvl_isort_kernel.hpp"

namespace kvl::isq {

inline constexpr int64_t qsort_threshold = 72;  // parts this short go to insertion sort
inline constexpr int qsort_max_stack = 64;

// The kernels' one error branch (a partition that did not move): push 4001 with
// "impossible pivot condition" under `name` and print it at once.
void report_pivot_error(std::string_view name);

template <class XA, class IA>
inline void exchange(XA x, IA idx, int64_t a, int64_t b) {
  std::swap(x[a], x[b]);
  if constexpr (has_idx<IA>) std::swap(idx[a], idx[b]);
}

// Sorts x[0..n) (and idx with it). Positions are 0-based here; the midpoints lo+(hi-lo)/2 are
// the 1-based (lo+hi)/2 moved by one, so the pivots and splits are the same.
template <class R, class XA, class IA>
void qsort_run(int64_t n, XA x, IA idx, std::string_view name) {
  if (n <= qsort_threshold) {
    isort_run<R>(n, x, idx);
    return;
  }
  int64_t stack_lo[qsort_max_stack];
  int64_t stack_hi[qsort_max_stack];
  int istp = 1;
  stack_lo[0] = 0;
  stack_hi[0] = n - 1;

  while (istp > 0) {
    const int64_t ilx = stack_lo[istp - 1];
    const int64_t iux = stack_hi[istp - 1];
    const int64_t lpiv = ilx + (iux - ilx) / 2;

    // Median of three: afterwards the median stands at ilx, the first in order at lpiv and
    // the last at iux.
    if (R::less(R::key(x[lpiv]), R::key(x[ilx]))) exchange(x, idx, ilx, lpiv);
    if (R::less(R::key(x[iux]), R::key(x[lpiv]))) exchange(x, idx, lpiv, iux);
    if (R::less(R::key(x[lpiv]), R::key(x[ilx]))) exchange(x, idx, ilx, lpiv);
    exchange(x, idx, ilx, lpiv);
    const auto pivot_elem = x[ilx];  // written as the sentinel; its key is piv
    const auto piv = R::key(pivot_elem);

    // Partition. Both scans stop on keys tied with the pivot.
    int64_t i = ilx - 1;
    int64_t j = iux + 1;
    auto xk = pivot_elem;
    for (;;) {
      do ++i;
      while (R::less(R::key(x[i]), piv));
      xk = x[i];
      x[i] = pivot_elem;
      do --j;
      while (R::less(piv, R::key(x[j])));
      x[i] = xk;
      if (j <= i) break;
      exchange(x, idx, i, j);
    }
    if (i == ilx) {
      if (R::key(xk) != piv) report_pivot_error(name);
      ++i;
    }

    // The larger part (the right one when both are equal) replaces the top entry; the
    // smaller is pushed, or insertion-sorted at once when it is short.
    const int64_t n1 = i - ilx;      // left part ilx..i-1
    const int64_t n2 = iux - i + 1;  // right part i..iux
    const bool left_larger = n1 > n2;
    const int64_t big_lo = left_larger ? ilx : i, big_hi = left_larger ? i - 1 : iux;
    const int64_t small_lo = left_larger ? i : ilx, small_hi = left_larger ? iux : i - 1;
    const int64_t big_n = big_hi - big_lo + 1, small_n = small_hi - small_lo + 1;
    if (big_n > qsort_threshold) {
      stack_lo[istp - 1] = big_lo;
      stack_hi[istp - 1] = big_hi;
      if (small_n > qsort_threshold) {
        stack_lo[istp] = small_lo;
        stack_hi[istp] = small_hi;
        ++istp;
      } else {
        isort_run<R>(small_n, x.from(small_lo), idx.from(small_lo));
      }
    } else {
      isort_run<R>(n1, x.from(ilx), idx.from(ilx));
      isort_run<R>(n2, x.from(i), idx.from(i));
      --istp;
    }
  }
}

}  // namespace kvl::isq

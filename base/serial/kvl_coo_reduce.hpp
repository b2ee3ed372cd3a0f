// The passes of the COO norms, sums, diagonal and scalings over the stored entries, on plain
// arrays of either index width. Indices are 1-based; an entry whose row or column lies outside
// the matrix is skipped by every pass that reads an index. Moduli are std::abs. Internal to
// the COO sources.
//
// Maxima: the first candidate that is a number starts the maximum, later NaNs are passed over,
// all NaN gives NaN, no candidate gives 0 (kvl::coo_reduce::max_of).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/serial/kvl_coo_view.hpp"

namespace kvl::coo_reduce {

// The entries, passed by value.
template <class V, class I>
using triplets = coo_view<V, I>;

// The running maximum of the norms, whose candidates are never negative: NaNs fail the
// compare and are only noted.
template <class R>
struct max_of {
  R res = -std::numeric_limits<R>::infinity();
  bool nan = false;
  void add(R c) {
    res = c > res ? c : res;
    nan |= c != c;
  }
  R get() const {
    if (res >= R(0)) return res;
    return nan ? std::numeric_limits<R>::quiet_NaN() : R(0);
  }
};

// d(0:n) = start (a zero start as one block fill).
template <class D>
inline void fill_start(D* d, int64_t n, D start) {
  if (start == D(0)) {
    std::fill_n(d, n, D{});
  } else {
    std::fill_n(d, n, start);
  }
}

template <class V>
using real_t = typename type_traits<V>::real_type;

// The largest of start (when unit) and |val(0:n)|.
template <class V>
real_t<V> max_modulus(const V* val, int64_t n, bool unit);
// The largest row sum of moduli, each the start value plus the row's moduli in storage order,
// rows without entries counting as the start value. runs: the entries of a row are consecutive
// (sorted by rows), so no work array is used; otherwise w holds nrows reals (bycols: the
// columns, ncols reals).
template <class V, class I>
real_t<V> runs_norm(triplets<V, I> a, real_t<V> start);
template <class V, class I>
real_t<V> line_norm(triplets<V, I> a, bool bycols, real_t<V> start, real_t<V>* w);
// d(0:n) = start, then d(row - 1) (bycols: column - 1) += val, or |val| with Abs, per entry.
template <bool Abs, class V, class I, class D>
void line_sums(triplets<V, I> a, bool bycols, D start, D* d, int64_t n);
// d(0:mnm) = 0, then the stored diagonal entries within it, the last one of a position winning.
template <class V, class I>
void diagonal(triplets<V, I> a, V* d, int64_t mnm);
// val(k) *= d(row - 1) (bycols: column - 1) for the entries inside the matrix.
template <class V, class I>
void scale_lines(const I* ia, const I* ja, V* val, int64_t nz, int64_t nrows, int64_t ncols, bool bycols,
                 const V* d);
// val(k) = val(k) * d, plus one where ia = ja lies in 1..mnm when PlusId.
template <bool PlusId, class V, class I>
void scale_all(const I* ia, const I* ja, V* val, int64_t nz, int64_t mnm, V d);

// The combination's fill: (ia, ja, f(val)) for entries 0..n, then (i, i, diag) for
// i = 1..units; returns the next free slot of the outputs.
template <class V, class I, class F>
inline int64_t put(const I* ia, const I* ja, const V* val, int64_t n, F f, int64_t units, V diag, I* oia, I* oja,
                   V* oval) {
  for (int64_t k = 0; k < n; ++k) oia[k] = ia[k], oja[k] = ja[k], oval[k] = f(val[k]);
  for (int64_t i = 0; i < units; ++i) oia[n + i] = static_cast<I>(i + 1), oja[n + i] = static_cast<I>(i + 1), oval[n + i] = diag;
  return n + units;
}

// 1 <= i <= n, one compare.
template <class I>
inline bool inside(I i, int64_t n) {
  return static_cast<uint64_t>(static_cast<int64_t>(i) - 1) < static_cast<uint64_t>(n);
}

}  // namespace kvl::coo_reduce

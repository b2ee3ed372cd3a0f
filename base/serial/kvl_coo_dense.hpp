// Dense pieces of the products and solves over stored entries (COO, compressed storage), on
// plain arrays: the scalings and combinations of the output rows, the columns one sweep
// carries (one in the vector forms, nc with a workspace row in the block forms) and the
// triangle rule of the sweeps. Internal to the kernels' sources.
#pragma once

#include <complex>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/infra/kvl_mul_inline.hpp"
#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/serial/kvl_coo_view.hpp"

namespace kvl::coo_dense {

// The entries of a 4-byte COO matrix.
template <class V>
using entries = coo_view<V, int32_t>;

// A work array of n zeros; null when it cannot be had (kvl::alloc_fault is asked first).
template <class V>
std::unique_ptr<V[]> zeroed(int64_t n) {
  if (alloc_fault::take_failure()) return nullptr;
  if (n < 0 || static_cast<uint64_t>(n) > std::numeric_limits<std::size_t>::max() / sizeof(V)) return nullptr;
  return std::unique_ptr<V[]>(new (std::nothrow) V[static_cast<std::size_t>(n)]());
}

// The stored value as an operation uses it: conjugated when Conj (complex members only).
template <bool Conj, class V>
inline V op(const V& v) {
  if constexpr (Conj && type_traits<V>::is_complex) {
    return std::conj(v);
  } else {
    return v;
  }
}

// y(0:m) = beta y, or 0 without reading y when beta is zero.
template <class V>
inline void scale(V beta, V* y, int64_t m) {
  if (is_zero(beta)) {
    for (int64_t i = 0; i < m; ++i) y[i] = V{};
  } else {
    for (int64_t i = 0; i < m; ++i) y[i] = mul(beta, y[i]);
  }
}

// y(0:m) = alpha x + beta y, both products formed first; alpha x without reading y when beta
// is zero.
template <class V>
inline void axpby(V alpha, const V* x, V beta, V* y, int64_t m) {
  if (is_zero(beta)) {
    for (int64_t i = 0; i < m; ++i) y[i] = mul(alpha, x[i]);
  } else {
    for (int64_t i = 0; i < m; ++i) y[i] = mul(alpha, x[i]) + mul(beta, y[i]);
  }
}

// The same over columns 0:nc of blocks (rows 0:m).
template <class V>
inline void scale(V beta, MatView<V> y, int64_t m, int64_t nc) {
  for (int64_t c = 0; c < nc; ++c) scale(beta, y.col(c), m);
}
template <class V>
inline void axpby(V alpha, MatView<const V> x, V beta, MatView<V> y, int64_t m, int64_t nc) {
  for (int64_t c = 0; c < nc; ++c) axpby(alpha, x.col(c), beta, y.col(c), m);
}

// The columns of one sweep. A kernel walks the entries once and applies each step to columns
// 0:n() of a row, with cols[c] as the row's running values: up to four columns are known at
// compile time and kept in locals (the vector forms are one), more use a workspace of nc values.
template <class V, int N>
struct fixed_columns {
  V a[N]{};
  static constexpr int64_t n() { return N; }
  V& operator[](int64_t c) { return a[c]; }
};
template <class V>
using one_column = fixed_columns<V, 1>;
template <class V>
struct columns {
  int64_t nc;
  V* w;
  int64_t n() const { return nc; }
  V& operator[](int64_t c) { return w[c]; }
};

// The column counts a kernel keeps in locals.
template <int... N>
struct widths {};

// f(cols) with the columns of nc right-hand sides, in locals when nc is one of the widths (1 to
// 4 unless a kernel names others); else w holds nc values.
template <class V, class F, int... N>
inline void with_columns(int64_t nc, V* w, F&& f, widths<N...>) {
  if (!((nc == N ? (f(fixed_columns<V, N>{}), true) : false) || ...)) f(columns<V>{nc, w});
}

// Rows of the right-hand sides and of the solution of a sweep, 1-based as the sweeps count
// them, with the columns it carries.
template <class V, class Cols>
struct rows_of {
  const V* x;
  int64_t ldx;
  V* y;
  int64_t ldy;
  Cols cols;
  const V& xi(int64_t i, int64_t c) const { return x[(i - 1) + c * ldx]; }
  V& yi(int64_t i, int64_t c) const { return y[(i - 1) + c * ldy]; }
};

// The triangle rule of the sweeps, one unsigned compare each: j is usable in line i when
// 1 <= j < i (before) or i < j <= n (after).
template <class I>
inline bool before(I j, I i) {
  using U = std::make_unsigned_t<I>;
  return static_cast<U>(j) - 1u < static_cast<U>(i) - 1u;
}
template <class I>
inline bool after(I j, I i, I n) {
  using U = std::make_unsigned_t<I>;
  return static_cast<U>(j) - static_cast<U>(i) - 1u < static_cast<U>(n - i);
}

// f(cols) with the columns of nc right-hand sides; w holds nc values when nc > 4.
template <class V, class F>
inline void with_columns(int64_t nc, V* w, F&& f) {
  with_columns(nc, w, f, widths<1, 2, 3, 4>{});
}

}  // namespace kvl::coo_dense

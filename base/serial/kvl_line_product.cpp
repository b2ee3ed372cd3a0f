// The passes of the products over compressed storage: one template per walk over the columns
// it carries, one instantiation per case of alpha, beta and conjugation.
#include "korvel/base/serial/kvl_line_product.hpp"

#include <algorithm>
#include <complex>
#include <cstdint>

#include "korvel/base/serial/kvl_coo_dense.hpp"
#include "korvel/base/serial/kvl_kernel_util.hpp"

namespace kvl::line_product {

namespace {

template <class V>
using view = csr_view<V, int32_t>;

// The new y(l) of a gather from its sum t; *yl is read only when beta is not 0.
template <coef A, coef B, class V>
inline V finish(const V& t, const V& alpha, const V& beta, const V* yl) {
  if constexpr (B == coef::zero) {
    if constexpr (A == coef::one) {
      return t;
    } else if constexpr (A == coef::neg_one) {
      return -t;
    } else {
      return mul(alpha, t);
    }
  } else if constexpr (B == coef::one) {
    return plus_times<A>(*yl, alpha, t);
  } else if constexpr (B == coef::neg_one) {
    const V y = *yl;
    if constexpr (A == coef::one) {
      return t - y;
    } else if constexpr (A == coef::neg_one) {
      return -y - t;
    } else {
      return mul(alpha, t) - y;
    }
  } else {
    return plus_times<A>(mul(beta, *yl), alpha, t);
  }
}

// Asks for the stored entries about 6 KiB past position `end` of val and idx, once per line:
// the hardware's own prefetch falls behind on lines of few entries. The addresses are formed as
// integers (they may lie past the arrays; a prefetch never faults).
template <class V>
inline void fetch_ahead(const V* val, const int32_t* idx, int64_t end) {
  constexpr int64_t bytes = 6144;
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(val + end) + bytes));
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(idx + end) + bytes));
}

// y(l, :) for every line from its sums over the line, in storage order.
template <coef A, coef B, bool Conj, class V, class Cols>
void gather(const view<V>& a, V alpha, const V* x, int64_t ldx, V beta, V* y, int64_t ldy, Cols cols) {
  const int32_t *ptr = a.ptr, *idx = a.idx;
  const V* val = a.val;
  const int64_t nl = a.nlines, n = cols.n();
  int64_t k = 0;
  for (int64_t l = 0; l < nl; ++l) {
    const int64_t end = static_cast<int64_t>(ptr[l + 1]) - 1;
    fetch_ahead(val, idx, end);
    for (int64_t c = 0; c < n; ++c) cols[c] = V{};
    for (; k < end; ++k) {
      const V v = coo_dense::op<Conj>(val[k]);
      const V* xj = x + (idx[k] - 1);
      for (int64_t c = 0; c < n; ++c) cols[c] = cols[c] + mul(v, xj[c * ldx]);
    }
    for (int64_t c = 0; c < n; ++c) y[l + c * ldy] = finish<A, B>(cols[c], alpha, beta, y + l + c * ldy);
    k = end;
  }
}

// y(idx, :) + (alpha val) x(l, :) per entry (no product for alpha 1 and -1); cols holds x(l, :)
// while line l is walked (x and y do not overlap).
template <coef A, bool Conj, class V, class Cols>
void scatter(const view<V>& a, V alpha, const V* x, int64_t ldx, V* y, int64_t ldy, Cols cols) {
  const int32_t *ptr = a.ptr, *idx = a.idx;
  const V* val = a.val;
  const int64_t nl = a.nlines, n = cols.n();
  int64_t k = 0;
  for (int64_t l = 0; l < nl; ++l) {
    const int64_t end = static_cast<int64_t>(ptr[l + 1]) - 1;
    fetch_ahead(val, idx, end);
    for (int64_t c = 0; c < n; ++c) cols[c] = x[l + c * ldx];
    for (; k < end; ++k) {
      const V v = coo_dense::op<Conj>(val[k]);
      const V s = A == coef::other ? mul(alpha, v) : v;
      V* yj = y + (idx[k] - 1);
      for (int64_t c = 0; c < n; ++c) {
        const V p = mul(s, cols[c]);
        if constexpr (A == coef::neg_one) {
          yj[c * ldy] = yj[c * ldy] - p;
        } else {
          yj[c * ldy] = yj[c * ldy] + p;
        }
      }
    }
    k = end;
  }
}

// y(0:m) before a scatter: zeroed without reading (beta 0), kept (1), negated (-1), beta y.
template <class V>
void prescale(V beta, V* y, int64_t m) {
  switch (classify(beta)) {
    case coef::zero: std::fill_n(y, m, V{}); return;
    case coef::one: return;
    case coef::neg_one:
      for (int64_t i = 0; i < m; ++i) y[i] = -y[i];
      return;
    case coef::other:
      for (int64_t i = 0; i < m; ++i) y[i] = mul(beta, y[i]);
      return;
  }
}

// The unit diagonal: y(0:k) + alpha x(0:k).
template <class V>
void add_unit(V alpha, const V* x, V* y, int64_t k) {
  for (int64_t i = 0; i < k; ++i) y[i] = y[i] + mul(alpha, x[i]);
}

// The walk of r over the given columns, its case chosen here; alpha is not 0.
template <class V, class Cols>
void walk_lines(const view<V>& a, const roles& r, V alpha, const V* x, int64_t ldx, V beta, V* y, int64_t ldy,
                Cols cols) {
  const bool conj = r.conj && type_traits<V>::is_complex;
  if (r.w == walk::gather) {
    select_case(
        [&]<coef A, coef B, bool Conj>() {
          if constexpr (A != coef::zero && (!Conj || type_traits<V>::is_complex))
            gather<A, B, Conj>(a, alpha, x, ldx, beta, y, ldy, cols);
        },
        classify(alpha), classify(beta), conj);
  } else {
    select_case(
        [&]<coef A, bool Conj>() {
          if constexpr (A != coef::zero && (!Conj || type_traits<V>::is_complex))
            scatter<A, Conj>(a, alpha, x, ldx, y, ldy, cols);
        },
        classify(alpha), conj);
  }
}

template <coef A, class V>
void listed(const view<V>& a, const int32_t* lines, int64_t nlist, V alpha, const V* x, V* y) {
  const int32_t *ptr = a.ptr, *idx = a.idx;
  const V* val = a.val;
  const auto nl = static_cast<uint32_t>(a.nlines);
  for (int64_t q = 0; q < nlist; ++q) {
    const uint32_t l = static_cast<uint32_t>(lines[q]) - 1u;
    if (l >= nl) continue;
    const int64_t end = static_cast<int64_t>(ptr[l + 1]) - 1;
    V t{};
    for (int64_t k = static_cast<int64_t>(ptr[l]) - 1; k < end; ++k) t = t + mul(val[k], x[idx[k] - 1]);
    y[l] = plus_times<A>(y[l], alpha, t);
  }
}

}  // namespace

template <class V>
void mv(const view<V>& a, const roles& r, V alpha, const V* x, V beta, V* y) {
  if (!a.ok) return;
  const int64_t m = std::max<int64_t>(r.m, 0);
  if (is_zero(alpha)) {
    coo_dense::scale(beta, y, m);
    return;
  }
  if (r.w == walk::scatter) prescale(beta, y, m);
  walk_lines(a, r, alpha, x, 0, beta, y, 0, coo_dense::one_column<V>{});
  if (r.unit) add_unit(alpha, x, y, std::clamp<int64_t>(r.n, 0, m));
}

template <class V>
void mm(const view<V>& a, const roles& r, int64_t nc, V alpha, const V* x, int64_t ldx, V beta, V* y, int64_t ldy,
        V* acc) {
  if (!a.ok || nc <= 0) return;
  const int64_t m = std::max<int64_t>(r.m, 0);
  if (is_zero(alpha)) {
    for (int64_t c = 0; c < nc; ++c) coo_dense::scale(beta, y + c * ldy, m);
    return;
  }
  if (r.w == walk::scatter)
    for (int64_t c = 0; c < nc; ++c) prescale(beta, y + c * ldy, m);
  coo_dense::with_columns(
      nc, acc, [&](auto cols) { walk_lines(a, r, alpha, x, ldx, beta, y, ldy, cols); }, coo_dense::widths<1, 2, 3, 4, 8, 16>{});
  if (r.unit)
    for (int64_t c = 0; c < nc; ++c) add_unit(alpha, x + c * ldx, y + c * ldy, std::clamp<int64_t>(r.n, 0, m));
}

template <class V>
void add_listed(const view<V>& a, const int32_t* lines, int64_t nlist, V alpha, const V* x, V* y) {
  if (!a.ok) return;
  select_case(
      [&]<coef A>() {
        if constexpr (A != coef::zero) listed<A>(a, lines, nlist, alpha, x, y);
      },
      classify(alpha));
}

#define KVL_LINE_PRODUCT_INSTANTIATE(L, V)                                                                     \
  template void mv<V>(const view<V>&, const roles&, V, const V*, V, V*);                                      \
  template void mm<V>(const view<V>&, const roles&, int64_t, V, const V*, int64_t, V, V*, int64_t, V*);       \
  template void add_listed<V>(const view<V>&, const int32_t*, int64_t, V, const V*, V*);
KVL_FOR_EACH_VALUE_TYPE(KVL_LINE_PRODUCT_INSTANTIATE)
#undef KVL_LINE_PRODUCT_INSTANTIATE

}  // namespace kvl::line_product

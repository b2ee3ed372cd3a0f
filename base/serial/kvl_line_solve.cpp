// The sweeps of the triangular solves over compressed storage (kvl_line_solve.hpp): one
// template per sweep over the triangle's side, the unit flag, conjugation and the columns it
// carries.
#include "korvel/base/serial/kvl_line_solve.hpp"

#include <algorithm>
#include <complex>
#include <utility>

#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_vect_util.hpp"
#include "korvel/base/serial/kvl_coo_dense.hpp"
#include "korvel/base/serial/kvl_kernel_util.hpp"

namespace kvl::line_solve {

namespace {

using coo_dense::op;
using coo_dense::rows_of;

// Index j usable in line i of a triangle of order n.
template <bool Below>
inline bool usable(int32_t j, int32_t i, int32_t n) {
  if constexpr (Below) {
    return coo_dense::before(j, i);
  } else {
    return coo_dense::after(j, i, n);
  }
}

// The 0-based positions [b, e) of line i; a line past the view's own is empty (a CSC with
// fewer columns than rows), and no pointer past them is read.
template <class V>
inline std::pair<int64_t, int64_t> stretch(const csr_view<V, int32_t>& t, int32_t i) {
  return {t.ptr[std::min(i - 1, t.nlines)] - 1, t.ptr[std::min(i, t.nlines)] - 1};
}

// The stored entry of index i among the 0-based positions b..e-1, tried first at the end
// ordered storage keeps it; zero when there is none.
template <bool Below, class V>
inline V pivot(const csr_view<V, int32_t>& t, int64_t b, int64_t e, int32_t i) {
  if (e > b) {
    const int64_t p = Below ? e - 1 : b;
    if (t.idx[p] == i) [[likely]]
      return t.val[p];
    for (int64_t l = b; l < e; ++l)
      if (t.idx[l] == i) return t.val[l];
  }
  return V{};
}

template <bool Below, bool Unit, bool Conj, class V, class Cols>
void substitute(const csr_view<V, int32_t>& t, int32_t n, const rows_of<V, Cols>& r) {
  Cols cols = r.cols;  // a local copy: the one-column sum stays out of memory y may alias
  const int64_t nc = cols.n();
  for (int32_t s = 0; s < n; ++s) {
    const int32_t i = Below ? s + 1 : n - s;
    const auto [b, e] = stretch(t, i);
    for (int64_t c = 0; c < nc; ++c) cols[c] = V{};
    for (int64_t l = b; l < e; ++l) {
      const int32_t j = t.idx[l];
      if (!usable<Below>(j, i, n)) continue;
      const V v = op<Conj>(t.val[l]);
      for (int64_t c = 0; c < nc; ++c) cols[c] = cols[c] + mul(v, r.yi(j, c));
    }
    if constexpr (Unit) {
      for (int64_t c = 0; c < nc; ++c) r.yi(i, c) = r.xi(i, c) - cols[c];
    } else {
      const V d = op<Conj>(pivot<Below>(t, b, e, i));
      for (int64_t c = 0; c < nc; ++c) r.yi(i, c) = divide(r.xi(i, c) - cols[c], d);
    }
  }
}

template <bool Below, bool Unit, bool Conj, class V, class Cols>
void eliminate(const csr_view<V, int32_t>& t, int32_t n, const rows_of<V, Cols>& r) {
  Cols cols = r.cols;
  const int64_t nc = cols.n();
  for (int64_t c = 0; c < nc; ++c)
    for (int32_t i = 1; i <= n; ++i) r.yi(i, c) = r.xi(i, c);
  for (int32_t s = 0; s < n; ++s) {
    const int32_t i = Below ? n - s : s + 1;
    const auto [b, e] = stretch(t, i);
    if constexpr (!Unit) {
      const V d = op<Conj>(pivot<Below>(t, b, e, i));
      for (int64_t c = 0; c < nc; ++c) r.yi(i, c) = divide(r.yi(i, c), d);
    }
    for (int64_t c = 0; c < nc; ++c) cols[c] = r.yi(i, c);
    for (int64_t l = b; l < e; ++l) {
      const int32_t j = t.idx[l];
      if (!usable<Below>(j, i, n)) continue;
      const V v = op<Conj>(t.val[l]);
      for (int64_t c = 0; c < nc; ++c) r.yi(j, c) = r.yi(j, c) - mul(v, cols[c]);
    }
  }
}

template <class V, class Cols>
void run(const roles& ro, const csr_view<V, int32_t>& t, int32_t n, const rows_of<V, Cols>& r) {
  const bool conj = ro.conj && type_traits<V>::is_complex;
  select_case(
      [&]<bool Below, bool Unit, bool Conj>() {
        if constexpr (!Conj || type_traits<V>::is_complex) {
          if (ro.how == sweep::substitute) {
            substitute<Below, Unit, Conj>(t, n, r);
          } else {
            eliminate<Below, Unit, Conj>(t, n, r);
          }
        }
      },
      ro.below, ro.unit, conj);
}

}  // namespace

template <class V>
void vector(const roles& r, const csr_view<V, int32_t>& t, int32_t n, const V* x, V* y) {
  run(r, t, n, rows_of<V, coo_dense::one_column<V>>{x, 0, y, 0, {}});
}

template <class V>
int32_t block(const roles& r, const csr_view<V, int32_t>& t, int32_t n, int64_t nc, MatView<const V> x,
              MatView<V> y) {
  const auto acc = coo_dense::zeroed<V>(std::max<int64_t>(nc, 0));
  if (!acc) return kvl_err_from_subroutine_;
  if (nc <= 0) return 0;
  coo_dense::with_columns(nc, acc.get(), [&](auto cols) {
    run(r, t, n, rows_of<V, decltype(cols)>{x.ptr, x.ld, y.ptr, y.ld, cols});
  });
  return 0;
}

#define KVL_LINE_SOLVE_INSTANTIATE(L, V)                                                                     \
  template void vector<V>(const roles&, const csr_view<V, int32_t>&, int32_t, const V*, V*);                 \
  template int32_t block<V>(const roles&, const csr_view<V, int32_t>&, int32_t, int64_t, MatView<const V>,    \
                            MatView<V>);
KVL_FOR_EACH_VALUE_TYPE(KVL_LINE_SOLVE_INSTANTIATE)
#undef KVL_LINE_SOLVE_INSTANTIATE

}  // namespace kvl::line_solve

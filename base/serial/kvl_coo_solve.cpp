// The COO triangular solve workers: four sweeps, each one template over the columns it carries.
#include "korvel/base/serial/kvl_coo_solve.hpp"

#include <algorithm>
#include <complex>

#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_vect_util.hpp"
#include "korvel/base/serial/kvl_coo_dense.hpp"
#include "korvel/base/serial/kvl_kernel_util.hpp"

namespace kvl {

namespace {

using coo_dense::entries;
using coo_dense::one_column;
using coo_dense::after;
using coo_dense::before;
using coo_dense::op;
using coo_dense::rows_of;

// Plain solve: each row's sum of val * y(ja) from zero in the order of the walk, then
// y(i) = x(i) - acc, divided by the diagonal entry unless unit.
template <bool Lower, bool Unit, class V, class Cols>
void substitute(const entries<V>& t, rows_of<V, Cols>& r) {
  const int32_t nr = t.nrows;
  Cols cols = r.cols;  // a local copy: the one-column sum stays out of memory y may alias
  const int64_t n = cols.n();
  int64_t k = Lower ? 0 : t.nz - 1;
  const auto in_row = [&](int32_t i) { return Lower ? k < t.nz && t.ia[k] <= i : k >= 0 && t.ia[k] >= i; };
  for (int32_t s = 0; s < nr; ++s) {
    const int32_t i = Lower ? s + 1 : nr - s;
    for (int64_t c = 0; c < n; ++c) cols[c] = V{};
    V d{};
    while (in_row(i)) {
      const int32_t j = t.ja[k];
      const V v = t.val[k];
      k += Lower ? 1 : -1;
      if constexpr (!Unit) {
        if (j == i) {
          d = v;
          break;
        }
      }
      if (Lower ? before(j, i) : after(j, i, nr))
        for (int64_t c = 0; c < n; ++c) cols[c] = cols[c] + mul(v, r.yi(j, c));
    }
    for (int64_t c = 0; c < n; ++c) {
      if constexpr (Unit) {
        r.yi(i, c) = r.xi(i, c) - cols[c];
      } else {
        r.yi(i, c) = divide(r.xi(i, c) - cols[c], d);
      }
    }
  }
}

// Transposed solve on y = x: row i, last in a lower and first in an upper triangle, finishes
// y(i) (divided by the diagonal entry under the cursor unless unit), which is then subtracted,
// times the row's entries, from y(ja).
template <bool Lower, bool Unit, bool Conj, class V, class Cols>
void eliminate(const entries<V>& t, rows_of<V, Cols>& r) {
  const int32_t nr = t.nrows;
  Cols cols = r.cols;  // a local copy: the one-column sum stays out of memory y may alias
  const int64_t n = cols.n();
  int64_t k = Lower ? t.nz - 1 : 0;
  const auto on_entry = [&] { return Lower ? k >= 0 : k < t.nz; };
  for (int32_t s = 0; s < nr; ++s) {
    const int32_t i = Lower ? nr - s : s + 1;
    if constexpr (!Unit) {
      V d{};
      if (on_entry() && t.ja[k] == i) {
        d = op<Conj>(t.val[k]);
        k += Lower ? -1 : 1;
      }
      for (int64_t c = 0; c < n; ++c) r.yi(i, c) = divide(r.yi(i, c), d);
    }
    for (int64_t c = 0; c < n; ++c) cols[c] = r.yi(i, c);
    while (on_entry() && (Lower ? t.ia[k] >= i : t.ia[k] <= i)) {
      const int32_t j = t.ja[k];
      if (Lower ? before(j, i) : after(j, i, nr)) {
        const V v = op<Conj>(t.val[k]);
        for (int64_t c = 0; c < n; ++c) r.yi(j, c) = r.yi(j, c) - mul(v, cols[c]);
      }
      k += Lower ? -1 : 1;
    }
  }
}

template <class V, class Cols>
void sweep(bool tra, bool ctra, bool lower, bool unit, const entries<V>& t, rows_of<V, Cols>& r) {
  if (!tra && !ctra) {
    select_case([&]<bool Lower, bool Unit>() { substitute<Lower, Unit>(t, r); }, lower, unit);
    return;
  }
  for (int64_t c = 0; c < r.cols.n(); ++c)
    for (int32_t i = 1; i <= t.nrows; ++i) r.yi(i, c) = r.xi(i, c);
  const bool conj = !tra && type_traits<V>::is_complex;
  select_case(
      [&]<bool Lower, bool Unit, bool Conj>() {
        if constexpr (!Conj || type_traits<V>::is_complex) eliminate<Lower, Unit, Conj>(t, r);
      },
      lower, unit, conj);
}

// The entries 1..nz read no further than the arrays, the order nr no larger than `rows`.
template <class V>
entries<V> triangle(int32_t nr, int32_t nz, std::span<const int32_t> ia, std::span<const int32_t> ja,
                    std::span<const V> val, int64_t rows) {
  const auto len = std::min<int64_t>({std::max(nz, 0), static_cast<int64_t>(ia.size()),
                                      static_cast<int64_t>(ja.size()), static_cast<int64_t>(val.size())});
  const auto order = static_cast<int32_t>(std::clamp<int64_t>(nr, 0, rows));
  return {ia.data(), ja.data(), val.data(), len, order, order};
}

}  // namespace

template <class V>
void inner_coosv(bool tra, bool ctra, bool lower, bool unit, bool sorted, int32_t nr, int32_t nz,
                 std::span<const int32_t> ia, std::span<const int32_t> ja, std::span<const V> val,
                 std::span<const V> x, std::span<V> y, int32_t& info) {
  info = 0;
  if (!sorted) {
    info = kvl_err_invalid_mat_state_;
    return;
  }
  const entries<V> t = triangle(nr, nz, ia, ja, val, static_cast<int64_t>(std::min(x.size(), y.size())));
  rows_of<V, one_column<V>> r{x.data(), 0, y.data(), 0, {}};
  sweep(tra, ctra, lower, unit, t, r);
}

template <class V>
void inner_coosm(bool tra, bool ctra, bool lower, bool unit, bool sorted, int32_t nr, int64_t nc, int32_t nz,
                 std::span<const int32_t> ia, std::span<const int32_t> ja, std::span<const V> val,
                 MatView<const V> x, MatView<V> y, int32_t& info) {
  info = 0;
  const int64_t ncols = std::clamp<int64_t>(nc, 0, std::min(x.cols, y.cols));
  const auto acc = coo_dense::zeroed<V>(std::max<int64_t>(nc, 0));
  if (!acc) {
    info = kvl_err_from_subroutine_;
    return;
  }
  if (!sorted) {
    info = kvl_err_invalid_mat_state_;
    return;
  }
  const entries<V> t = triangle(nr, nz, ia, ja, val, std::min(x.rows, y.rows));
  coo_dense::with_columns(ncols, acc.get(), [&](auto cols) {
    rows_of<V, decltype(cols)> r{x.ptr, x.ld, y.ptr, y.ld, cols};
    sweep(tra, ctra, lower, unit, t, r);
  });
}

#define KVL_COO_SOLVE_INSTANTIATE(L, V)                                                                       \
  template void inner_coosv<V>(bool, bool, bool, bool, bool, int32_t, int32_t, std::span<const int32_t>,      \
                               std::span<const int32_t>, std::span<const V>, std::span<const V>,              \
                               std::span<V>, int32_t&);                                                       \
  template void inner_coosm<V>(bool, bool, bool, bool, bool, int32_t, int64_t, int32_t,                       \
                               std::span<const int32_t>, std::span<const int32_t>, std::span<const V>,        \
                               MatView<const V>, MatView<V>, int32_t&);
KVL_FOR_EACH_VALUE_TYPE(KVL_COO_SOLVE_INSTANTIATE)
#undef KVL_COO_SOLVE_INSTANTIATE

}  // namespace kvl

// COO triangular solves inner_cssv and inner_cssm of the 4-byte members: checks, the alpha and
// beta cases, the temporary, and the workers of kvl_coo_solve.hpp.
#include <algorithm>
#include <complex>
#include <limits>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_coo_front.hpp"
#include "korvel/base/serial/kvl_coo_dense.hpp"
#include "korvel/base/serial/kvl_coo_solve.hpp"

namespace kvl {

namespace {

// Computes y = alpha * inv(op(A)) * x + beta * y for a triangular COO matrix, for one vector
// (inner_cssv) or a block of columns (inner_cssm). Both check the matrix and the sizes, then
// branch on the scalars: alpha zero skips the solve, beta zero solves straight into y, and the
// general case solves into a temporary and combines. worker_args_of packs the matrix once for the
// solve overloads, which pass it to the workers. Errors travel back through info, and each step
// runs only if those before it succeeded.
template <class V>
struct solve_names {
  static constexpr mat_name<V, int32_t> cssv{"?_coo_cssv_impl"}, cssm{"?_base_csmm"};
};

// The worker's view of the matrix: flags from the header, entries 1..min(nnz, capacity).
template <class V>
struct worker_args {
  bool tra, ctra, lower, unit, sorted;
  int32_t nr, nz;
  std::span<const int32_t> ia, ja;
  std::span<const V> val;
};

// The spans borrow the matrix's own arrays, so the result must not outlive the matrix or a
// reallocation of it. An op other than 'T' or 'C' leaves both flags false, which selects the plain
// solve.
template <class V>
worker_args<V> worker_args_of(const coo_sparse_mat<V, int32_t>& a, char op) {
  const coo_dense::entries<V> e = coo_front::entries_of(a);
  const auto n = static_cast<std::size_t>(e.nz);
  return {op == 'T', op == 'C', a.is_lower(), a.is_unit(), a.is_by_rows(), a.get_nrows(), static_cast<int32_t>(e.nz),
          {e.ia, n},  {e.ja, n},  {e.val, n}};
}

template <class V>
void solve(const worker_args<V>& w, std::span<const V> x, std::span<V> y, int32_t& info) {
  inner_coosv<V>(w.tra, w.ctra, w.lower, w.unit, w.sorted, w.nr, w.nz, w.ia, w.ja, w.val, x, y, info);
}
// The number of right-hand sides is taken from y.cols alone, so x and y must already be cut to the
// same column count.
template <class V>
void solve(const worker_args<V>& w, MatView<const V> x, MatView<V> y, int32_t& info) {
  inner_coosm<V>(w.tra, w.ctra, w.lower, w.unit, w.sorted, w.nr, y.cols, w.nz, w.ia, w.ja, w.val, x, y, info);
}

}  // namespace

template <class V>
void coo_width<V, int32_t>::inner_cssv(V alpha, std::span<const V> x, V beta, std::span<V> y, int32_t& info,
                                       std::optional<char> trans) const {
  kvl_err_scope scope(solve_names<V>::cssv.buf);
  // The downcast holds only because the object is the coo_sparse_mat built on this base.
  const auto& a = static_cast<const coo_sparse_mat<V, int32_t>&>(*this);
  info = 0;
  if (!coo_front::assembled(a, scope, info)) return;
  const char op = coo_front::letter(trans);
  const int64_t m = a.get_nrows();
  if (!coo_front::long_enough(static_cast<int64_t>(x.size()), m, static_cast<int64_t>(y.size()), m, scope, info) ||
      !coo_front::flagged(a.is_triangle(), scope, info))
    return;
  const int64_t rows = std::max<int64_t>(m, 0);
  const auto n = static_cast<std::size_t>(rows);
  // The solve is skipped, so x is not read and the row order is not required here.
  if (is_zero(alpha)) {
    coo_dense::scale(beta, y.data(), rows);
    return;
  }
  const worker_args<V> w = worker_args_of(a, op);
  // The old y has no weight, so y itself can receive the solution and no temporary is allocated.
  if (is_zero(beta)) {
    if (!coo_front::flagged(a.is_by_rows(), scope, info)) return;
    solve(w, x.first(n), y.first(n), info);
    if (info != 0) {
      info = scope.fail(info);
      return;
    }
    coo_dense::scale(alpha, y.data(), rows);
    return;
  }
  const auto tmp = coo_dense::zeroed<V>(rows);
  if (!tmp) {
    info = scope.fail_from("allocate");
    return;
  }
  if (!coo_front::flagged(a.is_by_rows(), scope, info)) return;
  // Solving into tmp keeps the old y for the beta term, and leaves y unchanged if the worker
  // fails.
  solve(w, x.first(n), std::span<V>(tmp.get(), n), info);
  if (info != 0) {
    info = scope.fail(info);
    return;
  }
  // With alpha 2, beta 3, a solved entry 5 and an old y entry 4, the result is 2*5 + 3*4 = 22.
  coo_dense::axpby(alpha, tmp.get(), beta, y.data(), rows);
}

template <class V>
void coo_width<V, int32_t>::inner_cssm(V alpha, MatView<const V> x, V beta, MatView<V> y, int32_t& info,
                                       std::optional<char> trans) const {
  kvl_err_scope scope(solve_names<V>::cssm.buf);
  const auto& a = static_cast<const coo_sparse_mat<V, int32_t>&>(*this);
  info = 0;
  if (!coo_front::assembled(a, scope, info) || !coo_front::flagged(a.is_triangle(), scope, info)) return;
  const char op = coo_front::letter(trans);
  const int64_t m = a.get_nrows();
  if (!coo_front::long_enough(x.rows, m, y.rows, m, scope, info)) return;
  // Only the columns both blocks have are solved: 5 in x and 3 in y give nc = 3. A negative count
  // becomes 0.
  const int64_t rows = std::max<int64_t>(m, 0), nc = std::max<int64_t>(std::min(x.cols, y.cols), 0);
  const MatView<const V> xs(x.ptr, rows, nc, x.ld);
  const MatView<V> ys(y.ptr, rows, nc, y.ld);
  if (is_zero(alpha)) {
    coo_dense::scale(beta, ys, rows, nc);
    return;
  }
  const worker_args<V> w = worker_args_of(a, op);
  if (is_zero(beta)) {
    solve(w, xs, ys, info);
    if (info != 0) {
      info = scope.fail_from("inner_coosm");
      return;
    }
    coo_dense::scale(alpha, ys, rows, nc);
    return;
  }
  int64_t size = 0;
  // rows fits 4 bytes but nc may need 8, so the product can overflow; that is reported like a
  // failed allocation instead of asking for a wrapped size.
  const bool fits = !__builtin_mul_overflow(rows, nc, &size);
  const auto tmp = fits ? coo_dense::zeroed<V>(size) : nullptr;
  if (!tmp) {
    info = scope.fail_from("allocate");
    return;
  }
  // The temporary is packed, with leading dimension rows, whatever the spacing of x and y: 4 rows
  // by 3 columns take 12 elements.
  const MatView<V> ts(tmp.get(), rows, nc, rows);
  solve(w, xs, ts, info);
  if (info != 0) {
    info = scope.fail_from("inner_coosm");
    return;
  }
  coo_dense::axpby(alpha, MatView<const V>(ts), beta, ys, rows, nc);
}

#define KVL_COO_SV_INSTANTIATE(L, V)                                                                        \
  template void coo_width<V, int32_t>::inner_cssv(V, std::span<const V>, V, std::span<V>, int32_t&,          \
                                                  std::optional<char>) const;                               \
  template void coo_width<V, int32_t>::inner_cssm(V, MatView<const V>, V, MatView<V>, int32_t&,              \
                                                  std::optional<char>) const;
KVL_FOR_EACH_VALUE_TYPE(KVL_COO_SV_INSTANTIATE)
#undef KVL_COO_SV_INSTANTIATE

}  // namespace kvl

// The CSR product kernels on plain arrays as per-member procedures (kvl_?_csr_csmv_inner,
// kvl_?_csr_csmm_inner, kvl_?_ecsr_csmv_inner): the passes of kvl_line_product.hpp with the
// rows as lines, after O(1) checks that the arrays hold what the passes read.
#include <algorithm>
#include <complex>
#include <cstdint>
#include <span>

#include "korvel/base/modules/serial/kvl_csr_products.hpp"
#include "korvel/base/serial/kvl_line_product.hpp"

namespace kvl {

namespace {

// Each kernel wraps the caller's irp, ja and val in a row view, tests that view and the extents of
// the dense operands, and only then passes raw pointers to line_product. A failed test returns
// silently: y keeps its values, beta is not applied, and no status tells the caller. Throughout, m
// and n are the shape of op(A), so a transposed product views the stored matrix as n x m. The
// macro at the end generates the global entry points, which only forward.
template <class V>
using view = csr_view<V, int32_t>;

// The rows of a matrix of nrows x ncols.
template <class V>
view<V> rows_of(int32_t nrows, int32_t ncols, std::span<const int32_t> irp, std::span<const int32_t> ja,
                std::span<const V> val) {
  return view<V>::make(irp.data(), static_cast<int64_t>(irp.size()), ja.data(), static_cast<int64_t>(ja.size()),
                       val.data(), static_cast<int64_t>(val.size()), nrows, ncols);
}

// A column-major block of rows x cols with leading dimension ld inside len values.
bool holds(std::size_t len, int64_t rows, int64_t cols, int64_t ld) {
  if (rows < 0 || cols < 0 || ld < rows) return false;
  // The last column needs just its rows values, not a full ld: 3 rows, 2 columns and ld 5 need 5 +
  // 3 = 8 values, not 10. With no columns, even an empty array passes.
  return cols == 0 || (cols - 1) * ld + rows <= static_cast<int64_t>(len);
}

// The roles of the rows in op(A) of m x n.
line_product::roles roles_of(int32_t m, int32_t n, bool unit, bool tra, bool ctra) {
  const bool tr = tra || ctra;
  // A set tra overrides ctra: with both true the second field is false, exactly as for tra alone.
  return {tr ? line_product::walk::scatter : line_product::walk::gather, ctra && !tra, m, n, unit};
}

template <class V>
void csmv_inner(int32_t m, int32_t n, V alpha, std::span<const int32_t> irp, std::span<const int32_t> ja,
                std::span<const V> val, bool unit, std::span<const V> x, V beta, std::span<V> y, bool tra, bool ctra) {
  const bool tr = tra || ctra;
  // The stored rows number n when transposed: for m = 3, n = 5 and tra, irp must describe 5 rows
  // and the column indices range over 3.
  const view<V> a = tr ? rows_of(n, m, irp, ja, val) : rows_of(m, n, irp, ja, val);
  // A vector is checked as one column whose leading dimension is its own length, so the test comes
  // down to a nonnegative size and enough values.
  if (!a.ok || !holds(x.size(), n, 1, n) || !holds(y.size(), m, 1, m)) return;
  line_product::mv(a, roles_of(m, n, unit, tra, ctra), alpha, x.data(), beta, y.data());
}

template <class V>
void csmm_inner(int32_t m, int32_t n, int32_t nc, V alpha, std::span<const int32_t> irp, std::span<const int32_t> ja,
                std::span<const V> val, bool unit, std::span<const V> x, int32_t ldx, V beta, std::span<V> y,
                int32_t ldy, bool tra, bool ctra, std::span<V> acc) {
  const bool tr = tra || ctra;
  const view<V> a = tr ? rows_of(n, m, irp, ja, val) : rows_of(m, n, irp, ja, val);
  // The negative nc is already refused by holds, so the acc test only has to ensure one value per
  // right-hand side.
  if (!a.ok || !holds(x.size(), n, nc, ldx) || !holds(y.size(), m, nc, ldy) ||
      static_cast<int64_t>(acc.size()) < nc)
    return;
  line_product::mm(a, roles_of(m, n, unit, tra, ctra), nc, alpha, x.data(), ldx, beta, y.data(), ldy, acc.data());
}

template <class V>
void ecsr_inner(int32_t m, int32_t n, V alpha, std::span<const int32_t> irp, std::span<const int32_t> ja,
                std::span<const V> val, int32_t nnerws, std::span<const int32_t> nerwp, std::span<const V> x,
                std::span<V> y) {
  const view<V> a = rows_of(m, n, irp, ja, val);
  if (!a.ok || !holds(x.size(), n, 1, n) || !holds(y.size(), m, 1, m)) return;
  // The count is bounded by the list itself: nnerws 7 with 4 entries in nerwp visits 4 rows, and a
  // negative count visits none.
  const int64_t nlist = std::clamp<int64_t>(nnerws, 0, static_cast<int64_t>(nerwp.size()));
  // No beta is taken here, so a caller that wants y scaled has to do that separately.
  line_product::add_listed(a, nerwp.data(), nlist, alpha, x.data(), y.data());
}

}  // namespace

}  // namespace kvl

// Expanded outside namespace kvl, hence the qualified calls; L is pasted into each name and V
// picks the template instance.
#define KVL_CSR_INNER_PROCS(L, V)                                                                            \
  void kvl_##L##_csr_csmv_inner(int32_t m, int32_t n, V alpha, std::span<const int32_t> irp,                 \
                                std::span<const int32_t> ja, std::span<const V> val, bool is_unit,           \
                                std::span<const V> x, V beta, std::span<V> y, bool tra, bool ctra) {         \
    kvl::csmv_inner<V>(m, n, alpha, irp, ja, val, is_unit, x, beta, y, tra, ctra);                            \
  }                                                                                                          \
  void kvl_##L##_csr_csmm_inner(int32_t m, int32_t n, int32_t nc, V alpha, std::span<const int32_t> irp,     \
                                std::span<const int32_t> ja, std::span<const V> val, bool is_unit,           \
                                std::span<const V> x, int32_t ldx, V beta, std::span<V> y, int32_t ldy,      \
                                bool tra, bool ctra, std::span<V> acc) {                                     \
    kvl::csmm_inner<V>(m, n, nc, alpha, irp, ja, val, is_unit, x, ldx, beta, y, ldy, tra, ctra, acc);         \
  }                                                                                                          \
  void kvl_##L##_ecsr_csmv_inner(int32_t m, int32_t n, V alpha, std::span<const int32_t> irp,                \
                                 std::span<const int32_t> ja, std::span<const V> val, int32_t nnerws,        \
                                 std::span<const int32_t> nerwp, std::span<const V> x, std::span<V> y) {     \
    kvl::ecsr_inner<V>(m, n, alpha, irp, ja, val, nnerws, nerwp, x, y);                                      \
  }
KVL_FOR_EACH_VALUE_TYPE(KVL_CSR_INNER_PROCS)
#undef KVL_CSR_INNER_PROCS

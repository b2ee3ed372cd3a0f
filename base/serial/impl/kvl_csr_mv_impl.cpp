// CSR products csmv and csmm of the 4-byte members and the ECSR product: the checks, then one
// pass of the stored entries (kvl_line_product.hpp) with the rows as lines.
#include <algorithm>
#include <complex>
#include <optional>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_csr_reach.hpp"
#include "korvel/base/serial/impl/kvl_mat_front.hpp"
#include "korvel/base/serial/kvl_coo_dense.hpp"
#include "korvel/base/serial/kvl_kernel_util.hpp"
#include "korvel/base/serial/kvl_line_product.hpp"

namespace kvl {

namespace {

template <class V>
using csr = csr_sparse_mat<V, int32_t>;
template <class V>
using names = csr_names<V, int32_t>;

// A checked product: the entries and the roles of the rows in op(A).
template <class V>
struct checked {
  csr_view<V, int32_t> a;
  line_product::roles r;
  bool plain;  // the letter is neither "T" nor "C"
};

// The checks of every product, in order: 1121 unless assembled (then device data synchronised)
// and the pointers describe the arrays; 36 for x (3, lx, n), then y (5, ly, m).
template <class V>
std::optional<checked<V>> check(const csr<V>& a, std::optional<char> trans, int64_t lx, int64_t ly,
                                kvl_err_scope& scope, int32_t& info) {
  info = 0;
  if (!mat_front::assembled(a, scope, info)) return std::nullopt;
  const csr_view<V, int32_t> v = csr_rows(a);
  if (!v.ok) {
    info = scope.fail(kvl_err_invalid_mat_state_);
    return std::nullopt;
  }
  const char op = mat_front::letter(trans);
  const bool tr = op == 'T' || op == 'C';
  const int64_t m = tr ? a.get_ncols() : a.get_nrows(), n = tr ? a.get_nrows() : a.get_ncols();
  if (!mat_front::long_enough(lx, n, ly, m, scope, info)) return std::nullopt;
  const line_product::roles r{tr ? line_product::walk::scatter : line_product::walk::gather, op == 'C', m, n,
                              a.is_unit()};
  return checked<V>{v, r, !tr};
}

}  // namespace

template <class V>
void csr_width<V, int32_t>::csmv(V alpha, std::span<const V> x, V beta, std::span<V> y, int32_t& info,
                                 std::optional<char> trans) const {
  kvl_err_scope scope(names<V>::csmv.buf);
  const auto c = check(static_cast<const csr<V>&>(*this), trans, static_cast<int64_t>(x.size()),
                       static_cast<int64_t>(y.size()), scope, info);
  if (c) line_product::mv(c->a, c->r, alpha, x.data(), beta, y.data());
}

template <class V>
void csr_width<V, int32_t>::csmm(V alpha, MatView<const V> x, V beta, MatView<V> y, int32_t& info,
                                 std::optional<char> trans) const {
  kvl_err_scope scope(names<V>::csmm.buf);
  const auto c = check(static_cast<const csr<V>&>(*this), trans, x.rows, y.rows, scope, info);
  if (!c) return;
  const int64_t nc = std::max<int64_t>(std::min(x.cols, y.cols), 0);
  // Asked for even when alpha is 0 or few enough columns live in registers.
  const auto acc = coo_dense::zeroed<V>(std::max<int64_t>(nc, 1));
  if (!acc) {
    info = scope.fail_from("allocate");
    return;
  }
  line_product::mm(c->a, c->r, nc, alpha, x.ptr, x.ld, beta, y.ptr, y.ld, acc.get());
}

template <class V>
void ecsr_sparse_mat<V>::csmv(V alpha, std::span<const V> x, V beta, std::span<V> y, int32_t& info,
                              std::optional<char> trans) const {
  {
    kvl_err_scope scope(names<V>::csmv.buf);
    const auto c = check(static_cast<const csr&>(*this), trans, static_cast<int64_t>(x.size()),
                         static_cast<int64_t>(y.size()), scope, info);
    if (!c) return;
    if (classify(beta) == coef::one && c->plain && !this->is_triangle() && !this->is_unit()) {
      // A list longer than its array is read as far as the array goes.
      const int64_t nlist = std::clamp<int64_t>(nnerws, 0, nerwp.size());
      line_product::add_listed(c->a, nerwp.data(), nlist, alpha, x.data(), y.data());
      return;
    }
  }
  this->csr_width<V, int32_t>::csmv(alpha, x, beta, y, info, trans);
}

#define KVL_CSR_MV_INSTANTIATE(L, V)                                                                          \
  template void csr_width<V, int32_t>::csmv(V, std::span<const V>, V, std::span<V>, int32_t&,                 \
                                            std::optional<char>) const;                                       \
  template void csr_width<V, int32_t>::csmm(V, MatView<const V>, V, MatView<V>, int32_t&,                     \
                                            std::optional<char>) const;                                       \
  template void ecsr_sparse_mat<V>::csmv(V, std::span<const V>, V, std::span<V>, int32_t&,                    \
                                         std::optional<char>) const;
KVL_FOR_EACH_VALUE_TYPE(KVL_CSR_MV_INSTANTIATE)
#undef KVL_CSR_MV_INSTANTIATE

}  // namespace kvl

// CSR products csmv and csmm of the 4-byte members and the ECSR product: the shared front of
// compressed storage (kvl_line_front.hpp) with the rows as lines.
#include <algorithm>
#include <complex>
#include <optional>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_csr_reach.hpp"
#include "korvel/base/serial/impl/kvl_line_front.hpp"
#include "korvel/base/serial/kvl_kernel_util.hpp"
#include "korvel/base/serial/kvl_line_product.hpp"

namespace kvl {

namespace {

// Matrix products pass through a common front that receives the row view, the walk for the
// untransposed case and the caller's operands. The general vector and block forms only open an
// error scope and forward. The ECSR form first checks its arguments, then either adds the
// contributions of its listed rows alone or falls back to the general vector product. That
// shortcut depends on y needing no scaling and on the matrix having no special triangular or unit
// form.
template <class V>
using csr = csr_sparse_mat<V, int32_t>;
template <class V>
using names = csr_names<V, int32_t>;

// The rows are the lines: gathered by the plain product, scattered by "T" and "C".
constexpr auto rows = [](const auto& a) { return csr_rows(a); };
constexpr line_product::walk plain = line_product::walk::gather;

}  // namespace

template <class V>
void csr_width<V, int32_t>::csmv(V alpha, std::span<const V> x, V beta, std::span<V> y, int32_t& info,
                                 std::optional<char> trans) const {
  kvl_err_scope scope(names<V>::csmv.buf);
  line_front::mv(static_cast<const csr<V>&>(*this), rows, plain, alpha, x, beta, y, info, trans, scope);
}

template <class V>
void csr_width<V, int32_t>::csmm(V alpha, MatView<const V> x, V beta, MatView<V> y, int32_t& info,
                                 std::optional<char> trans) const {
  kvl_err_scope scope(names<V>::csmm.buf);
  line_front::mm(static_cast<const csr<V>&>(*this), rows, plain, alpha, x, beta, y, info, trans, scope);
}

template <class V>
void ecsr_sparse_mat<V>::csmv(V alpha, std::span<const V> x, V beta, std::span<V> y, int32_t& info,
                              std::optional<char> trans) const {
  {
    // The enclosing braces end this scope before the fallback below, which opens one with the same
    // name; without them the two would be nested.
    kvl_err_scope scope(names<V>::csmv.buf);
    const auto c = line_front::check(static_cast<const csr&>(*this), rows, plain, trans,
                                     static_cast<int64_t>(x.size()), static_cast<int64_t>(y.size()), scope, info);
    // An empty result ends the call here with y untouched by this member; info was handed to the
    // check for the outcome.
    if (!c) return;
    // With beta equal to one, a row without entries leaves its y element as it is, so it can be
    // skipped. Any other beta would have to change every element of y. A unit matrix has an
    // implied diagonal that contributes even in rows storing nothing, so it takes the general
    // path, as do triangles and transposed products.
    if (classify(beta) == coef::one && c->plain && !this->is_triangle() && !this->is_unit()) {
      // A list longer than its array is read as far as the array goes.
      const int64_t nlist = std::clamp<int64_t>(nnerws, 0, nerwp.size());
      // The list length is already bounded: a count of 5 over an array of 3 reads 3 rows, and a
      // negative count reads none.
      line_product::add_listed(c->a, nerwp.data(), nlist, alpha, x.data(), y.data());
      return;
    }
  }
  // Naming the base version avoids calling this override again. It receives the original arguments
  // and performs its own checks, since nothing has been written to y on this path.
  this->csr_width<V, int32_t>::csmv(alpha, x, beta, y, info, trans);
}

// The ECSR product is listed once per value type, as that class has only the 4-byte index.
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

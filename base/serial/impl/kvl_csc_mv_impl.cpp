// CSC products csmv and csmm of the 4-byte members: the shared front of compressed storage
// (kvl_line_front.hpp) with the columns as lines, so "N" scatters and "T", "C" gather.
#include <complex>
#include <optional>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_csc_reach.hpp"
#include "korvel/base/serial/impl/kvl_line_front.hpp"
#include "korvel/base/serial/kvl_line_product.hpp"

namespace kvl {

namespace {

template <class V>
using csc = csc_sparse_mat<V, int32_t>;
template <class V>
using names = csc_names<V, int32_t>;

// The columns are the lines: scattered by the plain product, gathered by "T" and "C".
constexpr auto cols = [](const auto& a) { return csc_cols(a); };
constexpr line_product::walk plain = line_product::walk::scatter;

}  // namespace

template <class V>
void csc_width<V, int32_t>::csmv(V alpha, std::span<const V> x, V beta, std::span<V> y, int32_t& info,
                                 std::optional<char> trans) const {
  kvl_err_scope scope(names<V>::csmv.buf);
  line_front::mv(static_cast<const csc<V>&>(*this), cols, plain, alpha, x, beta, y, info, trans, scope);
}

template <class V>
void csc_width<V, int32_t>::csmm(V alpha, MatView<const V> x, V beta, MatView<V> y, int32_t& info,
                                 std::optional<char> trans) const {
  kvl_err_scope scope(names<V>::csmm.buf);
  line_front::mm(static_cast<const csc<V>&>(*this), cols, plain, alpha, x, beta, y, info, trans, scope);
}

#define KVL_CSC_MV_INSTANTIATE(L, V)                                                                          \
  template void csc_width<V, int32_t>::csmv(V, std::span<const V>, V, std::span<V>, int32_t&,                 \
                                            std::optional<char>) const;                                       \
  template void csc_width<V, int32_t>::csmm(V, MatView<const V>, V, MatView<V>, int32_t&,                     \
                                            std::optional<char>) const;
KVL_FOR_EACH_VALUE_TYPE(KVL_CSC_MV_INSTANTIATE)
#undef KVL_CSC_MV_INSTANTIATE

}  // namespace kvl

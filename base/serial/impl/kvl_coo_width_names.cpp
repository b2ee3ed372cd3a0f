// The per-member procedures of the COO products and solves: the 4-byte COO bodies, called
// directly rather than through the virtual table.
#include <complex>

#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"

// Generates free functions that give the COO products and triangular solves one plain name per
// value type. Each forwards its arguments unchanged to the 4-byte member, so checks and error
// reporting through info are the member's own.
#define KVL_COO_PROC(L, V, proc, member, X, Y)                                                              \
  void kvl_##L##_coo_##proc(V alpha, const kvl::coo_sparse_mat<V, int32_t>& a, X x, V beta, Y y,              \
                            int32_t& info, std::optional<char> trans) {                                      \
    a.kvl::coo_width<V, int32_t>::member(alpha, x, beta, y, info, trans);                                    \
  }
// The vector forms take spans and the block forms take MatView. cssv and cssm map to the inner_
// members, so the names differ there.
#define KVL_COO_PROCS(L, V)                                                                                  \
  KVL_COO_PROC(L, V, csmv, csmv, std::span<const V>, std::span<V>)                                           \
  KVL_COO_PROC(L, V, csmm, csmm, kvl::MatView<const V>, kvl::MatView<V>)                                     \
  KVL_COO_PROC(L, V, cssv, inner_cssv, std::span<const V>, std::span<V>)                                     \
  KVL_COO_PROC(L, V, cssm, inner_cssm, kvl::MatView<const V>, kvl::MatView<V>)
KVL_FOR_EACH_VALUE_TYPE(KVL_COO_PROCS)

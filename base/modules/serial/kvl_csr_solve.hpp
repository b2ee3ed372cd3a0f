// The per-member procedures of the CSR triangular solves, kvl_?_csr_cssv (inner_cssv) and
// kvl_?_csr_cssm (inner_cssm), 4-byte members: the CSR bodies themselves, not a virtual call.
#pragma once

#include <complex>
#include <cstdint>
#include <optional>
#include <span>

#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"

#define KVL_CSR_SOLVE_PROC(L, V, proc, member, X, Y)                                                         \
  inline void kvl_##L##_csr_##proc(V alpha, const kvl::csr_sparse_mat<V, int32_t>& a, X x, V beta, Y y,      \
                                   int32_t& info, std::optional<char> trans = {}) {                          \
    a.kvl::csr_width<V, int32_t>::member(alpha, x, beta, y, info, trans);                                    \
  }
#define KVL_CSR_SOLVE_NAMES(L, V)                                                                            \
  KVL_CSR_SOLVE_PROC(L, V, cssv, inner_cssv, std::span<const V>, std::span<V>)                               \
  KVL_CSR_SOLVE_PROC(L, V, cssm, inner_cssm, kvl::MatView<const V>, kvl::MatView<V>)
KVL_FOR_EACH_VALUE_TYPE(KVL_CSR_SOLVE_NAMES)
#undef KVL_CSR_SOLVE_NAMES
#undef KVL_CSR_SOLVE_PROC

// The COO operations that differ by index width. kvl::coo_width<V, I> sits between the
// value-typed class and kvl::coo_sparse_mat; only the 4-byte members have the products csmv
// and csmm and the unscaled triangular solves inner_cssv and inner_cssm.
//
// Products: y = alpha op(A) x + beta y in storage order, any order accepted; "N" sums each run
// of equal row indices from zero and adds alpha times the sum once per run, "T" and "C" add
// (alpha val) x per entry. Solves: y = alpha inv(op(T)) x + beta y for a matrix flagged
// triangular and sorted by rows (kvl_coo_solve.hpp has the workers). Letters are upper-cased;
// "C" conjugates in c and z and is "T" in s and d; any other letter is the plain operation.
// Stored indices address an operand only inside it: entries outside the matrix are skipped.
// Both widths add the copies to and from the COO class of the other width (kvl_coo_copy.cpp).
#pragma once

#include <complex>
#include <cstdint>
#include <optional>
#include <span>

#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/modules/serial/kvl_base_mat.hpp"

namespace kvl {

template <class V, sparse_index I>
class coo_width;

template <class V>
class coo_width<V, int32_t> : public base_mat<V, int32_t> {
 public:
  // Records under "?_coo_csmv_impl", "?_coo_csmm_impl", "?_coo_cssv_impl" and "?_base_csmm".
  void csmv(V alpha, std::span<const V> x, V beta, std::span<V> y, int32_t& info,
            std::optional<char> trans = {}) const override;
  void csmm(V alpha, MatView<const V> x, V beta, MatView<V> y, int32_t& info,
            std::optional<char> trans = {}) const override;
  void inner_cssv(V alpha, std::span<const V> x, V beta, std::span<V> y, int32_t& info,
                  std::optional<char> trans = {}) const override;
  void inner_cssm(V alpha, MatView<const V> x, V beta, MatView<V> y, int32_t& info,
                  std::optional<char> trans = {}) const override;
  // Widened copy into b; narrowed copy of b (301 when a size or an index does not fit).
  void cp_to_lcoo(coo_sparse_mat<V, int64_t>& b, int32_t& info) const override;
  void cp_from_lcoo(const coo_sparse_mat<V, int64_t>& b, int32_t& info) override;

 protected:
  coo_width() = default;
  coo_width(const coo_width&) = default;
  coo_width& operator=(const coo_width&) = default;
  coo_width(coo_width&&) noexcept = default;
  coo_width& operator=(coo_width&&) noexcept = default;
};

template <class V>
class coo_width<V, int64_t> : public base_mat<V, int64_t> {
 public:
  // Narrowed copy into b (301 when a size or an index does not fit); widened copy of b.
  void cp_to_icoo(coo_sparse_mat<V, int32_t>& b, int32_t& info) const override;
  void cp_from_icoo(const coo_sparse_mat<V, int32_t>& b, int32_t& info) override;

 protected:
  coo_width() = default;
  coo_width(const coo_width&) = default;
  coo_width& operator=(const coo_width&) = default;
  coo_width(coo_width&&) noexcept = default;
  coo_width& operator=(coo_width&&) noexcept = default;
};

#define KVL_COO_WIDTH_EXTERN(V)                  \
  extern template class coo_width<V, int32_t>; \
  extern template class coo_width<V, int64_t>;
KVL_COO_WIDTH_EXTERN(float)
KVL_COO_WIDTH_EXTERN(double)
KVL_COO_WIDTH_EXTERN(std::complex<float>)
KVL_COO_WIDTH_EXTERN(std::complex<double>)
#undef KVL_COO_WIDTH_EXTERN

}  // namespace kvl

// The per-member procedures kvl_?_coo_csmv, _csmm, _cssv (inner_cssv), _cssm (inner_cssm): the
// COO implementations themselves, not a virtual call.
#define KVL_COO_WIDTH_PROC(L, V, proc, X, Y)                                                                 \
  void kvl_##L##_coo_##proc(V alpha, const kvl::coo_sparse_mat<V, int32_t>& a, X x, V beta, Y y,              \
                            int32_t& info, std::optional<char> trans = {});
#define KVL_COO_WIDTH_NAMES(L, V)                                                                            \
  KVL_COO_WIDTH_PROC(L, V, csmv, std::span<const V>, std::span<V>)                                           \
  KVL_COO_WIDTH_PROC(L, V, csmm, kvl::MatView<const V>, kvl::MatView<V>)                                     \
  KVL_COO_WIDTH_PROC(L, V, cssv, std::span<const V>, std::span<V>)                                           \
  KVL_COO_WIDTH_PROC(L, V, cssm, kvl::MatView<const V>, kvl::MatView<V>)
KVL_FOR_EACH_VALUE_TYPE(KVL_COO_WIDTH_NAMES)
#undef KVL_COO_WIDTH_NAMES
#undef KVL_COO_WIDTH_PROC

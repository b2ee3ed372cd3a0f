// Distributed dot product (generic name kvl_gedot) of two operands distributed by one
// descriptor: the product of the owned rows, less the over-counted share of overlap elements,
// summed over the descriptor's context unless global is false (then each process returns its
// own part). Collective when global is true (the default). Function forms return 0 after an
// error; the forms that write res leave it untouched then. A process that fails with global
// true still takes part in the sum, with NaN, so the others return (with NaN results).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "korvel/base/modules/desc/kvl_desc.hpp"
#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/modules/serial/kvl_vect.hpp"

namespace kvl::gedot {

using opt_flag = std::optional<bool>;
using opt_col = std::optional<int64_t>;

// Vector containers.
template <class T>
T dot_vect(vect<T>& x, vect<T>& y, const kvl_desc_type& desc_a, int32_t& info, opt_flag global);
// Column jx of x with column jy of y (both default to 1, and must be equal).
template <class T>
T dot(MatView<const T> x, MatView<const T> y, const kvl_desc_type& desc_a, int32_t& info, opt_col jx,
      opt_col jy, opt_flag global);
// One-dimensional arrays.
template <class T>
T dotv(std::span<const T> x, std::span<const T> y, const kvl_desc_type& desc_a, int32_t& info, opt_flag global);
template <class T>
void dotvs(T& res, std::span<const T> x, std::span<const T> y, const kvl_desc_type& desc_a, int32_t& info,
           opt_flag global);
// Column by column: res(j) for j = 1..min(columns of x, columns of y).
template <class T>
void mdots(std::span<T> res, MatView<const T> x, MatView<const T> y, const kvl_desc_type& desc_a, int32_t& info,
           opt_flag global);

}  // namespace kvl::gedot

#define KVL_GEDOT_NAMES(L, T)                                                                                  \
  inline T kvl_##L##dot_vect(kvl::vect<T>& x, kvl::vect<T>& y, const kvl_desc_type& d, int32_t& info,         \
                             kvl::gedot::opt_flag global = {}) {                                              \
    return kvl::gedot::dot_vect(x, y, d, info, global);                                                       \
  }                                                                                                           \
  inline T kvl_##L##dot(kvl::MatView<const T> x, kvl::MatView<const T> y, const kvl_desc_type& d,             \
                        int32_t& info, kvl::gedot::opt_col jx = {}, kvl::gedot::opt_col jy = {},              \
                        kvl::gedot::opt_flag global = {}) {                                                   \
    return kvl::gedot::dot(x, y, d, info, jx, jy, global);                                                    \
  }                                                                                                           \
  inline T kvl_##L##dotv(std::span<const T> x, std::span<const T> y, const kvl_desc_type& d, int32_t& info,   \
                         kvl::gedot::opt_flag global = {}) {                                                  \
    return kvl::gedot::dotv(x, y, d, info, global);                                                           \
  }                                                                                                           \
  inline void kvl_##L##dotvs(T& res, std::span<const T> x, std::span<const T> y, const kvl_desc_type& d,      \
                             int32_t& info, kvl::gedot::opt_flag global = {}) {                               \
    kvl::gedot::dotvs(res, x, y, d, info, global);                                                            \
  }                                                                                                           \
  inline void kvl_##L##mdots(std::span<T> res, kvl::MatView<const T> x, kvl::MatView<const T> y,              \
                             const kvl_desc_type& d, int32_t& info, kvl::gedot::opt_flag global = {}) {       \
    kvl::gedot::mdots(res, x, y, d, info, global);                                                            \
  }
KVL_GEDOT_NAMES(s, float)
KVL_GEDOT_NAMES(d, double)
#undef KVL_GEDOT_NAMES

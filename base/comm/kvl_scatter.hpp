// Scatter (generic name kvl_scatter) of a global dense array held whole on a root process (or,
// with root -1, on every process) over the processes of a descriptor: each process receives
// the entries of the global rows it owns, in its local order; halo rows are zero. Collective
// unless root is -1 or there is one process; every process passes the same root.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "korvel/base/modules/desc/kvl_desc.hpp"
#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/modules/serial/kvl_vect.hpp"

namespace kvl::scatter {

using opt_root = std::optional<int32_t>;

// Into a vector container, rebuilt with mold's dynamic type (default storage when null).
template <class T>
void scatter_vect(std::span<const T> globx, vect<T>& locx, const kvl_desc_type& desc_a, int32_t& info,
                  opt_root root, const base_vect<T>* mold);
// Into an owned array, re-allocated to the descriptor's local length.
template <class T>
void scatterv(std::span<const T> globx, Array1<T>& locx, const kvl_desc_type& desc_a, int32_t& info,
              opt_root root);
// The k columns of globx into an owned two-dimensional array.
template <class T>
void scatterm(MatView<const T> globx, Array2<T>& locx, const kvl_desc_type& desc_a, int32_t& info,
              opt_root root);

}  // namespace kvl::scatter

#define KVL_SCATTER_NAMES(L, T)                                                                                \
  inline void kvl_##L##scatter_vect(std::span<const T> globx, kvl::vect<T>& locx, const kvl_desc_type& d,     \
                                    int32_t& info, kvl::scatter::opt_root root = {},                          \
                                    const kvl::base_vect<T>* mold = nullptr) {                                \
    kvl::scatter::scatter_vect(globx, locx, d, info, root, mold);                                             \
  }                                                                                                           \
  inline void kvl_##L##scatterv(std::span<const T> globx, kvl::Array1<T>& locx, const kvl_desc_type& d,       \
                                int32_t& info, kvl::scatter::opt_root root = {}) {                            \
    kvl::scatter::scatterv(globx, locx, d, info, root);                                                       \
  }                                                                                                           \
  inline void kvl_##L##scatterm(kvl::MatView<const T> globx, kvl::Array2<T>& locx, const kvl_desc_type& d,    \
                                int32_t& info, kvl::scatter::opt_root root = {}) {                            \
    kvl::scatter::scatterm(globx, locx, d, info, root);                                                       \
  }
KVL_SCATTER_NAMES(s, float)
KVL_SCATTER_NAMES(d, double)
#undef KVL_SCATTER_NAMES

// Default sparse matrix storage: per value type and index width one process-wide slot
// (kvl::default_slot) holding an empty storage object whose only role is its dynamic class,
// the class that `asb` brings a matrix into when it is given no mold, and the target of the
// 8-byte containers' conversions without a type or mold.
//
// A get on an empty slot registers an empty object of the member's CSR class first
// (kvl::csr_class); a reference returned by a get holds until the next set or clear of the
// same slot. A set registers a new empty object of its argument's class (never its entries);
// the argument may be the registered object itself. An object that cannot be had ends the run
// with "Error allocating <bytes> bytes" on standard error and exit status 1.
//
// The slots of the 4-byte members are filled with CSR at start-up and emptied at exit
// (kvl_init_mat_defaults, kvl_clear_mat_defaults); those of the 8-byte members are filled on
// their first get and stay until the process ends.
#pragma once

#include <complex>
#include <cstdint>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/serial/kvl_base_mat.hpp"
#include "korvel/base/modules/serial/kvl_default_slot.hpp"
#include "korvel/base/modules/serial/kvl_mat_classes.hpp"

namespace kvl {

template <class V, sparse_index I>
class spmat;

template <class V, sparse_index I>
using mat_defaults = default_slot<base_mat<V, I>, csr_class<V, I>>;

}  // namespace kvl

// The per-member slots (kvl_d_base_mat_default: the slot's class, with get, set and clear)
// and registry routines.
#define KVL_MAT_DEFAULT_NAMES_W(P, V, I)                                                                    \
  using kvl_##P##_base_mat_default = kvl::mat_defaults<V, I>;                                               \
  inline void kvl_##P##_set_mat_default(const kvl::base_mat<V, I>& a) { kvl::mat_defaults<V, I>::set(a); }   \
  inline const kvl::base_mat<V, I>& kvl_##P##_get_base_mat_default() { return kvl::mat_defaults<V, I>::get(); } \
  inline const kvl::base_mat<V, I>& kvl_##P##_get_mat_default(const kvl::spmat<V, I>&) {                    \
    return kvl::mat_defaults<V, I>::get();                                                                  \
  }                                                                                                         \
  inline void kvl_##P##_clear_mat_default() { kvl::mat_defaults<V, I>::clear(); }
#define KVL_MAT_DEFAULT_NAMES(L, V)         \
  KVL_MAT_DEFAULT_NAMES_W(L, V, int32_t)    \
  KVL_MAT_DEFAULT_NAMES_W(l##L, V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_MAT_DEFAULT_NAMES)
#undef KVL_MAT_DEFAULT_NAMES
#undef KVL_MAT_DEFAULT_NAMES_W

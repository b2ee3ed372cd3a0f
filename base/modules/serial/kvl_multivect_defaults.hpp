// Default multivector storage: per element type one process-wide slot (kvl::default_slot)
// holding an empty storage object whose only role is its dynamic class, the class that the
// multivector containers' builds, conversions and construction functions create when they are
// given no mold. Nothing registers these slots at start-up and nothing clears them: the first
// get registers the plain class, which then lives until the process ends.
#pragma once

#include <complex>
#include <cstdint>

#include "korvel/base/modules/serial/kvl_base_multivect.hpp"
#include "korvel/base/modules/serial/kvl_default_slot.hpp"

namespace kvl {

template <class T>
class multivect;

template <class T>
using multivect_defaults = default_slot<base_multivect<T>>;

}  // namespace kvl

// The per-letter registry routines of the multivector slots (there is no clear).
#define KVL_MULTIVECT_DEFAULT_NAMES(L, T)                                                      \
  inline void kvl_##L##_set_multivect_default(const kvl::base_multivect<T>& v) {               \
    kvl::multivect_defaults<T>::set(v);                                                        \
  }                                                                                            \
  inline const kvl::base_multivect<T>& kvl_##L##_get_base_multivect_default() {                \
    return kvl::multivect_defaults<T>::get();                                                  \
  }                                                                                            \
  inline const kvl::base_multivect<T>& kvl_##L##_get_multivect_default(const kvl::multivect<T>&) { \
    return kvl::multivect_defaults<T>::get();                                                  \
  }
KVL_FOR_EACH_TYPE(KVL_MULTIVECT_DEFAULT_NAMES)
#undef KVL_MULTIVECT_DEFAULT_NAMES

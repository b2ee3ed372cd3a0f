// Default vector storage: per element type one process-wide slot (kvl::default_slot) holding
// an empty storage object whose only role is its dynamic class, the class that the
// containers' builds, conversions and construction functions create when they are given no
// mold.
//
// A get on an empty slot registers an empty object of the plain class first; a reference
// returned by a get holds until the next set or clear of the same slot. A set registers a new
// empty object of its argument's class (never its values); the argument may be the registered
// object itself. An object that cannot be had ends the run with "Error allocating <bytes>
// bytes" on standard error and exit status 1.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>

#include "korvel/base/modules/serial/kvl_base_vect.hpp"
#include "korvel/base/modules/serial/kvl_default_slot.hpp"

namespace kvl {

template <class T>
class vect;

template <class T>
using vect_defaults = default_slot<base_vect<T>>;

}  // namespace kvl

// The per-letter registry routines of the vector slots.
#define KVL_VECT_DEFAULT_NAMES(L, T)                                                                  \
  inline void kvl_##L##_set_vect_default(const kvl::base_vect<T>& v) { kvl::vect_defaults<T>::set(v); } \
  inline const kvl::base_vect<T>& kvl_##L##_get_base_vect_default() { return kvl::vect_defaults<T>::get(); } \
  inline const kvl::base_vect<T>& kvl_##L##_get_vect_default(const kvl::vect<T>&) {                    \
    return kvl::vect_defaults<T>::get();                                                              \
  }                                                                                                   \
  inline void kvl_##L##_clear_vect_default() { kvl::vect_defaults<T>::clear(); }
KVL_FOR_EACH_TYPE(KVL_VECT_DEFAULT_NAMES)
#undef KVL_VECT_DEFAULT_NAMES

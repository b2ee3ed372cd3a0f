// Default multivector storage: per element type one process-wide slot holding an empty
// storage object whose only role is its dynamic class, the class that the multivector
// containers' builds, conversions and construction functions create when they are given no
// mold. Nothing registers these slots at start-up and nothing clears them: the first get
// registers the plain class, which then lives until the process ends.
//
// The slot itself is kvl::default_slot<S>, over any storage tree with a virtual make_empty:
// a get on an empty slot registers an empty object of the plain class S; a set registers a
// new empty object of its argument's class (never its values), created before the old one is
// released, so the argument may be the registered object itself. A reference returned by a
// get holds until the next set of the same slot. An object that cannot be had ends the run
// with "Error allocating <bytes> bytes" on standard error and exit status 1.
#pragma once

#include <complex>
#include <cstdint>
#include <memory>

#include "korvel/base/modules/serial/kvl_base_multivect.hpp"
#include "korvel/base/modules/serial/kvl_vect_defaults.hpp"

namespace kvl {

template <class S>
class default_slot {
 public:
  static void set(const S& proto) {
    auto fresh = empty_like(proto);
    held() = std::move(fresh);
  }
  static const S& get() {
    auto& s = held();
    if (!s) s = empty_like(S());
    return *s;
  }
  static void clear() { held().reset(); }

 private:
  static std::unique_ptr<S>& held() {
    static std::unique_ptr<S> s;
    return s;
  }
  static std::unique_ptr<S> empty_like(const S& proto) {
    auto p = proto.make_empty();
    if (!p) vect_alloc_stop(sizeof(S));
    return p;
  }
};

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
KVL_MULTIVECT_DEFAULT_NAMES(i, int32_t)
KVL_MULTIVECT_DEFAULT_NAMES(l, int64_t)
KVL_MULTIVECT_DEFAULT_NAMES(s, float)
KVL_MULTIVECT_DEFAULT_NAMES(d, double)
KVL_MULTIVECT_DEFAULT_NAMES(c, std::complex<float>)
KVL_MULTIVECT_DEFAULT_NAMES(z, std::complex<double>)
#undef KVL_MULTIVECT_DEFAULT_NAMES

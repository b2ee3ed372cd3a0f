// Allocation (generic name kvl_geall) and release of distributed vectors, arrays of vectors,
// multivectors and plain local arrays on a descriptor. The local length is max(1, local
// columns) on an assembled or update-state descriptor, max(1, local rows) in build state.
// The forms that agree on n with process 0 (vect_r2, multivect, alloc) are collective.
#pragma once

#include <cstdint>
#include <optional>

#include "korvel/base/modules/desc/kvl_desc.hpp"
#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/serial/kvl_multivect.hpp"
#include "korvel/base/modules/serial/kvl_vect.hpp"

namespace kvl::geall {

using opt = std::optional<int32_t>;

// x loses its old storage and settings first, even if the call then fails. On success its entries
// are zero, and dupl and bldmode are stored as given, or as 0 when left out. If bldmode selects
// remote build, rmtv and rmidx are allocated as well, with room for at least 100 entries. No value
// is compared between processes here.
template <class T>
void alloc_vect(vect<T>& x, const kvl_desc_type& desc_a, int32_t& info, opt dupl, opt bldmode);
// Makes n vectors, 1 by default, numbered from lb, which is also 1 by default. x must not be
// allocated on entry; unlike the single-vector form, this one does not clear it first. All vectors
// get the same length and the same dupl and bldmode. Every process must call it with the same n;
// one that differs from process 0 gets an error.
template <class T>
void alloc_vect_r2(Array1<vect<T>>& x, const kvl_desc_type& desc_a, int32_t& info, opt n, opt lb, opt dupl,
                   opt bldmode);
// Makes one object with n columns, 1 by default, after dropping what x held before. n must be the
// same on all processes. With remote build selected, rmtv is two-dimensional with n columns, and a
// failure to allocate it ends the run instead of coming back in info.
template <class T>
void alloc_multivect(multivect<T>& x, const kvl_desc_type& desc_a, int32_t& info, opt n, opt dupl, opt bldmode);
// Resizes x to the local length by n and sets it to zero, so earlier contents are lost. n and lb
// default to 1, and lb is passed on to kvl_realloc. An error that is already pending gives a
// non-zero info and leaves x as it was.
template <class T>
void alloc(Array2<T>& x, const kvl_desc_type& desc_a, int32_t& info, opt n, opt lb);
// The one-dimensional form. n is accepted so that the call looks like the others, but it is
// neither used nor compared, and so no broadcast takes place.
template <class T>
void allocv(Array1<T>& x, const kvl_desc_type& desc_a, int32_t& info, opt n);
// Needs a usable descriptor as well as an x with storage; freeing a vector that was never
// allocated is an error, not a quiet success. Nothing is freed when a fatal error is already
// pending, and info is then 0.
template <class T>
void free_vect(vect<T>& x, const kvl_desc_type& desc_a, int32_t& info);
// Frees the vectors one by one and then the array, so that it can be passed to alloc_vect_r2
// again. An array that is not allocated gives kvl_err_alloc_dealloc_. After a failure part of the
// vectors may already be free while the array still exists.
template <class T>
void free_vect_r2(Array1<vect<T>>& x, const kvl_desc_type& desc_a, int32_t& info);
// Follows the same steps and rules as free_vect; only the name in the error records differs.
template <class T>
void free_multivect(multivect<T>& x, const kvl_desc_type& desc_a, int32_t& info);

}  // namespace kvl::geall

// The per-letter names, and kvl_geall: the generic name of the allocation forms, overloaded on x.
#define KVL_GEALL_NAMES(L, T)                                                                                   \
  inline void kvl_##L##alloc_vect(kvl::vect<T>& x, const kvl_desc_type& d, int32_t& info,                    \
                                  kvl::geall::opt dupl = {}, kvl::geall::opt bldmode = {}) {                 \
    kvl::geall::alloc_vect(x, d, info, dupl, bldmode);                                                       \
  }                                                                                                          \
  inline void kvl_##L##alloc_vect_r2(kvl::Array1<kvl::vect<T>>& x, const kvl_desc_type& d, int32_t& info,    \
                                     kvl::geall::opt n = {}, kvl::geall::opt lb = {},                        \
                                     kvl::geall::opt dupl = {}, kvl::geall::opt bldmode = {}) {              \
    kvl::geall::alloc_vect_r2(x, d, info, n, lb, dupl, bldmode);                                             \
  }                                                                                                          \
  inline void kvl_##L##alloc_multivect(kvl::multivect<T>& x, const kvl_desc_type& d, int32_t& info,          \
                                       kvl::geall::opt n = {}, kvl::geall::opt dupl = {},                    \
                                       kvl::geall::opt bldmode = {}) {                                       \
    kvl::geall::alloc_multivect(x, d, info, n, dupl, bldmode);                                               \
  }                                                                                                          \
  inline void kvl_##L##alloc(kvl::Array2<T>& x, const kvl_desc_type& d, int32_t& info, kvl::geall::opt n = {}, \
                             kvl::geall::opt lb = {}) {                                                      \
    kvl::geall::alloc(x, d, info, n, lb);                                                                    \
  }                                                                                                          \
  inline void kvl_##L##allocv(kvl::Array1<T>& x, const kvl_desc_type& d, int32_t& info,                      \
                              kvl::geall::opt n = {}) {                                                      \
    kvl::geall::allocv(x, d, info, n);                                                                       \
  }                                                                                                          \
  inline void kvl_geall(kvl::vect<T>& x, const kvl_desc_type& d, int32_t& info, kvl::geall::opt dupl = {},     \
                        kvl::geall::opt bldmode = {}) {                                                      \
    kvl::geall::alloc_vect(x, d, info, dupl, bldmode);                                                       \
  }                                                                                                          \
  inline void kvl_geall(kvl::Array1<kvl::vect<T>>& x, const kvl_desc_type& d, int32_t& info,                 \
                        kvl::geall::opt n = {}, kvl::geall::opt lb = {}, kvl::geall::opt dupl = {},          \
                        kvl::geall::opt bldmode = {}) {                                                      \
    kvl::geall::alloc_vect_r2(x, d, info, n, lb, dupl, bldmode);                                             \
  }                                                                                                          \
  inline void kvl_geall(kvl::multivect<T>& x, const kvl_desc_type& d, int32_t& info, kvl::geall::opt n = {},   \
                        kvl::geall::opt dupl = {}, kvl::geall::opt bldmode = {}) {                           \
    kvl::geall::alloc_multivect(x, d, info, n, dupl, bldmode);                                               \
  }                                                                                                          \
  inline void kvl_geall(kvl::Array2<T>& x, const kvl_desc_type& d, int32_t& info, kvl::geall::opt n = {},      \
                        kvl::geall::opt lb = {}) {                                                           \
    kvl::geall::alloc(x, d, info, n, lb);                                                                    \
  }                                                                                                          \
  inline void kvl_geall(kvl::Array1<T>& x, const kvl_desc_type& d, int32_t& info, kvl::geall::opt n = {}) {    \
    kvl::geall::allocv(x, d, info, n);                                                                       \
  }                                                                                                          \
  inline void kvl_##L##free_vect(kvl::vect<T>& x, const kvl_desc_type& d, int32_t& info) {                   \
    kvl::geall::free_vect(x, d, info);                                                                       \
  }                                                                                                          \
  inline void kvl_##L##free_vect_r2(kvl::Array1<kvl::vect<T>>& x, const kvl_desc_type& d, int32_t& info) {   \
    kvl::geall::free_vect_r2(x, d, info);                                                                    \
  }                                                                                                          \
  inline void kvl_##L##free_multivect(kvl::multivect<T>& x, const kvl_desc_type& d, int32_t& info) {         \
    kvl::geall::free_multivect(x, d, info);                                                                  \
  }
// Each line makes one set of wrappers, so s gives kvl_salloc_vect for float and d gives
// kvl_dalloc_vect for double. kvl_geall is chosen by the type of x, and the meaning of the
// optional arguments changes with it: kvl_geall(x, d, info, 2) sets dupl to 2 for a single vector
// but asks for 2 columns for a multivector or a two-dimensional array. The releases have no
// generic name. A further type needs a line here and an instantiation of the templates, because
// the wrappers only forward to them.
KVL_GEALL_NAMES(s, float)
KVL_GEALL_NAMES(d, double)
#undef KVL_GEALL_NAMES

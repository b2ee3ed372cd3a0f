// The default vector storage slots of the six element types.
#include "korvel/base/modules/serial/kvl_vect_defaults.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace kvl {

namespace {

template <class T>
std::unique_ptr<base_vect<T>>& slot() {
  static std::unique_ptr<base_vect<T>> s;
  return s;
}

// A new empty object of proto's class, or the end of the run.
template <class T>
std::unique_ptr<base_vect<T>> empty_like(const base_vect<T>& proto) {
  auto p = proto.make_empty();
  if (!p) vect_alloc_stop(sizeof(base_vect<T>));
  return p;
}

}  // namespace

void vect_alloc_stop(std::size_t bytes) {
  std::fflush(stdout);
  std::fprintf(stderr, "Error allocating %zu bytes\n", bytes);
  std::fflush(stderr);
  std::exit(1);
}

template <class T>
void vect_defaults<T>::set(const base_vect<T>& v) {
  // The new object first: v may be the registered one.
  auto fresh = empty_like(v);
  slot<T>() = std::move(fresh);
}

template <class T>
const base_vect<T>& vect_defaults<T>::get() {
  auto& s = slot<T>();
  if (!s) s = empty_like(base_vect<T>());
  return *s;
}

template <class T>
void vect_defaults<T>::clear() {
  slot<T>().reset();
}

KVL_FOR_EACH_TYPE(KVL_INSTANTIATE_CLASS, vect_defaults)

}  // namespace kvl

// kvl::default_slot<S, Lazy>: one process-wide slot over a storage tree with a virtual
// make_empty, holding an empty object whose only role is its dynamic class.
//
// A get on an empty slot registers an empty object of the class Lazy (by default the plain
// class S; the sparse matrix slots name their CSR class); a set registers a
// new empty object of its argument's class (never its values), created before the old one is
// released, so the argument may be the registered object itself; a clear empties the slot. A
// reference returned by a get holds until the next set or clear of the same slot. An object
// that cannot be had ends the run with "Error allocating <bytes> bytes" on standard error and
// exit status 1.
#pragma once

#include <cstddef>
#include <memory>

namespace kvl {

// Ends the run for an allocation that has no status: the message on standard error, exit 1.
[[noreturn]] void vect_alloc_stop(std::size_t bytes);

template <class S, class Lazy = S>
class default_slot {
 public:
  static void set(const S& proto) {
    auto fresh = empty_like(proto);  // first: proto may be the registered object
    held() = std::move(fresh);
  }
  static const S& get() {
    auto& s = held();
    if (!s) s = empty_like(Lazy());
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

}  // namespace kvl

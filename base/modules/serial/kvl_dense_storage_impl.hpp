// Bodies of kvl::dense_storage, included by the one source of each family that instantiates
// it (after the family's header, so that Leaf<T> is complete). Internal to base/modules/serial/.
#pragma once

#include <cstdint>
#include <new>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/serial/kvl_dense_storage.hpp"
#include "korvel/base/modules/serial/kvl_vect_util.hpp"

namespace kvl {

// ---- Tree services ----

template <class T, template <class> class Leaf, int Rank>
auto dense_storage<T, Leaf, Rank>::make_empty() const -> holder {
  // Asked before the allocation, so a simulated shortage and a real one (the nothrow new gives
  // null) reach the caller alike, as a null holder to be tested.
  if (alloc_fault::take_failure()) return nullptr;
  return holder(new (std::nothrow) Leaf<T>());
}

template <class T, template <class> class Leaf, int Rank>
auto dense_storage<T, Leaf, Rank>::clone() const -> holder {
  // The qualified call bypasses any override of make_empty, so the object handed to clone_storage
  // is a plain Leaf<T>, or null when memory is short, even if *this belongs to a derived class.
  return clone_storage(dense_storage::make_empty(), *this);
}

template <class T, template <class> class Leaf, int Rank>
void dense_storage<T, Leaf, Rank>::reset() {
  v.deallocate();
  combuf.deallocate();
  comid.deallocate();
}

template <class T, template <class> class Leaf, int Rank>
void dense_storage<T, Leaf, Rank>::mold(holder& y, int32_t& info) const {
  constexpr int32_t mold_status = 5014;  // a holder already occupied, or no memory
  // An occupied y is refused rather than replaced: its object stays as it was and info becomes
  // 5014.
  if (y) {
    info = mold_status;
    return;
  }
  y = dense_storage::make_empty();
  // The holder is the only sign of success, as make_empty has no status of its own.
  info = y ? 0 : mold_status;
}

template <class T, template <class> class Leaf, int Rank>
std::string_view dense_storage<T, Leaf, Rank>::get_fmt() const {
  // The view refers to a literal, so it outlives the object; the trailing blank counts, and an
  // untrimmed comparison with "BASE" fails.
  return "BASE ";
}

// ---- Communication ids and buffer release ----

template <class T, template <class> class Leaf, int Rank>
void dense_storage<T, Leaf, Rank>::new_comid(int32_t n, int32_t& info) {
  // Two columns of n ids, so n = 3 asks for six; info is whatever kvl_realloc reports.
  kvl_realloc(n, int32_t{2}, comid, info);
}

template <class T, template <class> class Leaf, int Rank>
void dense_storage<T, Leaf, Rank>::free_buffer(int32_t& info) {
  combuf.deallocate();
  info = 0;
}

template <class T, template <class> class Leaf, int Rank>
void dense_storage<T, Leaf, Rank>::free_comid(int32_t& info) {
  comid.deallocate();
  info = 0;
}

template <class T, template <class> class Leaf, int Rank>
void dense_storage<T, Leaf, Rank>::maybe_free_buffer(int32_t& info) {
  // Set first, since nothing else writes info when the setting keeps the buffer.
  info = 0;
  if (kvl_get_maybe_free_buffer()) this->free_buffer(info);
}

template <class T, template <class> class Leaf, int Rank>
bool dense_storage<T, Leaf, Rank>::use_buffer() const {
  return true;
}

// ---- Host hooks ----

template <class T, template <class> class Leaf, int Rank>
bool dense_storage<T, Leaf, Rank>::is_host() const {
  // The values live in host memory alone, so these queries have constant answers and the setters
  // below have no state to record.
  return true;
}
template <class T, template <class> class Leaf, int Rank>
bool dense_storage<T, Leaf, Rank>::is_dev() const {
  return false;
}
template <class T, template <class> class Leaf, int Rank>
bool dense_storage<T, Leaf, Rank>::is_sync() const {
  return true;
}
template <class T, template <class> class Leaf, int Rank>
void dense_storage<T, Leaf, Rank>::sync() {}
template <class T, template <class> class Leaf, int Rank>
void dense_storage<T, Leaf, Rank>::set_host() {}
template <class T, template <class> class Leaf, int Rank>
void dense_storage<T, Leaf, Rank>::set_dev() {}
template <class T, template <class> class Leaf, int Rank>
void dense_storage<T, Leaf, Rank>::set_sync() {}
// Returns at once, as sync and the setters here start no device work.
template <class T, template <class> class Leaf, int Rank>
void dense_storage<T, Leaf, Rank>::device_wait() const {}

}  // namespace kvl

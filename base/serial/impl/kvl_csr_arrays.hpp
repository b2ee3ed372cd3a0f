// Array steps of the CSR operations, through the memory helpers (their records on failure):
//   resize<I>   kvl_realloc keeping the leading contents, the length in the member's index
//               width where it fits (the routine names kvl_r_m_?_rk1 of the 4-byte members);
//   fresh<I>    a block of exactly len elements that one pass then writes whole: kept when it
//               has that shape already, else a new one (the old contents are not carried).
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"

namespace kvl::csr_arrays {

template <class I>
inline bool fits(int64_t len) {
  return len <= std::numeric_limits<I>::max();
}

template <class I, class T>
int32_t resize(Array1<T>& a, int64_t len, std::optional<T> pad = {}) {
  int32_t info = 0;
  if (fits<I>(len))
    kvl_realloc<T, I>(static_cast<I>(len), a, info, pad);
  else
    kvl_realloc<T, int64_t>(len, a, info, pad);
  return info;
}

template <class I, class T>
int32_t fresh(Array1<T>& a, int64_t len, first_fill fill = first_fill::whole) {
  if (a.allocated() && a.extent(1) == len && a.lbound_read(1) == 1) return 0;
  a.deallocate();
  const auto name = fits<I>(len) ? realloc_names::rk1<T, I> : realloc_names::rk1<T, int64_t>;
  return kvi_realloc_rk1<T>(name.view(), len, a, nullptr, 1, fill);
}

// Pointer slots after a resize to len: new ones repeat the last pointer held (1 when there is
// none), so that a shorter array grown never makes up entries.
template <class I>
int32_t resize_ptrs(Array1<I>& irp, int64_t len) {
  const I last = irp.size() > 0 ? irp[irp.size() - 1] : I(1);
  return resize<I, I>(irp, len, last);
}

}  // namespace kvl::csr_arrays

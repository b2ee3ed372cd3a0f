// Storage steps every sparse format takes the same way: reopening an assembled matrix for
// updates, and mold's hand-over of a new object into a holder.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"

namespace kvl::format_storage {

// a assembled: val zeroed over its whole length when `clear` (default true), update state.
// Build or update: nothing changes. Null: 1121 under "reinit".
template <class Fmt, class V>
void reopen(Fmt& a, Array1<V>& val, std::optional<bool> clear) {
  kvl_err_scope es("reinit");
  if (a.is_dev()) a.sync();
  if (a.is_bld() || a.is_upd()) return;
  if (!a.is_asb()) {
    es.fail(kvl_err_invalid_mat_state_);
    return;
  }
  if (clear.value_or(true)) std::fill(val.begin(), val.end(), V(0));
  a.set_upd();
  a.set_host();
}

// b gets `fresh`, made before anything is released (b may own the object molded from); b's old
// object is freed and destroyed first. Without fresh: 4000 under `name`, b as it was. The action
// is only read (the scope opens on the failure alone).
template <class Holder>
void mold_into(Holder fresh, Holder& b, int32_t& info, std::string_view name) {
  info = 0;
  if (!fresh) {
    kvl_err_scope es(name);
    info = es.fail(kvl_err_alloc_dealloc_);
    return;
  }
  if (b) {
    b->free();
    b.reset();
  }
  b = std::move(fresh);
}

}  // namespace kvl::format_storage

// The sparse matrix containers' header queries and setters: each forwards to the storage
// object; without one the queries give their fixed answers and the setters with an error path
// push 1121 under their routine name. Included by kvl_spmat_impl.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "korvel/base/modules/serial/kvl_spmat.hpp"
#include "korvel/base/serial/impl/kvl_spmat_frame.hpp"

namespace kvl {

namespace spmat_detail {

// The storage's flag setter with val, or with its default (true) when val is absent.
template <class S>
void set_flag(S& s, void (S::*setter)(bool), std::optional<bool> val) {
  (s.*setter)(val.value_or(true));
}

}  // namespace spmat_detail

// ---- Queries ----
#define KVL_SPMAT_QUERY(R, op, absent, expr)           \
  template <sparse_value V, sparse_index I>            \
  R spmat_common<V, I>::op() const {                   \
    return a ? static_cast<R>(expr) : static_cast<R>(absent); \
  }
// A container without storage answers like an empty 0 by 0 matrix, and no error is recorded
// because no frame is opened. The absent answers need not be consistent opposites: is_upper and
// is_lower are both false without storage, while with storage is_lower is computed as the negation
// of is_upper. Likewise is_sync and is_host are true and is_dev is false, so a caller testing for
// pending device data finds none. The expression is evaluated only when a is set, which is what
// makes its a-> access valid.
KVL_SPMAT_QUERY(I, get_nrows, 0, a->get_nrows())
KVL_SPMAT_QUERY(I, get_ncols, 0, a->get_ncols())
KVL_SPMAT_QUERY(I, get_nzeros, 0, a->get_nzeros())
KVL_SPMAT_QUERY(I, get_size, 0, a->get_size())
KVL_SPMAT_QUERY(int32_t, get_dupl, kvl_invalid_, a->get_dupl())
KVL_SPMAT_QUERY(int64_t, sizeof_, 0, a->sizeof_())
KVL_SPMAT_QUERY(bool, is_sorted, false, a->is_sorted())
KVL_SPMAT_QUERY(bool, is_by_rows, false, a->is_by_rows())
KVL_SPMAT_QUERY(bool, is_by_cols, false, a->is_by_cols())
KVL_SPMAT_QUERY(bool, is_triangle, false, a->is_triangle())
KVL_SPMAT_QUERY(bool, is_symmetric, false, a->is_symmetric())
KVL_SPMAT_QUERY(bool, is_unit, false, a->is_unit())
KVL_SPMAT_QUERY(bool, is_upper, false, a->is_upper())
KVL_SPMAT_QUERY(bool, is_lower, false, !a->is_upper())
KVL_SPMAT_QUERY(bool, is_repeatable_updates, false, a->is_repeatable_updates())
KVL_SPMAT_QUERY(bool, is_sync, true, a->is_sync())
KVL_SPMAT_QUERY(bool, is_host, true, a->is_host())
KVL_SPMAT_QUERY(bool, is_dev, false, a->is_dev())
#undef KVL_SPMAT_QUERY

template <sparse_value V, sparse_index I>
I spmat_common<V, I>::get_nz_row(I idx) const {
  // idx is passed on without a range check here; without storage the answer is 0 for whatever idx
  // is given.
  return a ? a->get_nz_row(idx) : I(0);
}

template <sparse_value V, sparse_index I>
std::string_view spmat_common<V, I>::get_fmt() const {
  // The fixed name is five characters long with a trailing blank, so a comparison against it must
  // include or trim that blank.
  return a ? a->get_fmt() : std::string_view("NULL ");
}

// ---- Setters with an error path ----
#define KVL_SPMAT_FLAG_SETTER(op)                                                               \
  template <sparse_value V, sparse_index I>                                                     \
  void spmat_common<V, I>::op(std::optional<bool> val) {                                        \
    spmat_detail::on_storage(*this, #op, [val](object& s) {                                     \
      spmat_detail::set_flag<header_core<I>>(s, &header_core<I>::op, val);                      \
    });                                                                                         \
  }
// The macro turns the method name into the routine name of the error record, so renaming a setter
// also changes what is reported. The check behind it asks just for storage to be present: storage
// in the null state still takes the flag. An absent val sets the flag, so calling set_unit with
// std::nullopt means true, not "leave as it is".
KVL_SPMAT_FLAG_SETTER(set_sorted)
KVL_SPMAT_FLAG_SETTER(set_triangle)
KVL_SPMAT_FLAG_SETTER(set_symmetric)
KVL_SPMAT_FLAG_SETTER(set_unit)
KVL_SPMAT_FLAG_SETTER(set_lower)
KVL_SPMAT_FLAG_SETTER(set_upper)
#undef KVL_SPMAT_FLAG_SETTER

template <sparse_value V>
void spmat_width<V, int32_t>::set_nrows(int32_t m) {
  // The size is forwarded without a check here, and no status comes back: a container without
  // storage shows up as a 1121 record only.
  spmat_detail::on_storage(*this, "set_nrows", [m](typename common::object& s) { s.set_nrows(m); });
}
template <sparse_value V>
void spmat_width<V, int32_t>::set_ncols(int32_t n) {
  spmat_detail::on_storage(*this, "set_ncols", [n](typename common::object& s) { s.set_ncols(n); });
}
template <sparse_value V>
void spmat_width<V, int64_t>::set_lnrows(int64_t m) {
  // The 8-byte containers take a row count in either width. Both setters report as "set_nrows",
  // the name the 4-byte container uses too, so the record alone does not tell which one was
  // called.
  spmat_detail::on_storage(*this, "set_nrows", [m](base_mat<V, int64_t>& s) { s.set_lnrows(m); });
}
template <sparse_value V>
void spmat_width<V, int64_t>::set_inrows(int32_t m) {
  spmat_detail::on_storage(*this, "set_nrows", [m](base_mat<V, int64_t>& s) { s.set_inrows(m); });
}
template <sparse_value V>
void spmat_width<V, int64_t>::set_lncols(int64_t n) {
  // As with the rows, the 8-byte and 4-byte column setters share one routine name, "set_ncols".
  spmat_detail::on_storage(*this, "set_ncols", [n](base_mat<V, int64_t>& s) { s.set_lncols(n); });
}
template <sparse_value V>
void spmat_width<V, int64_t>::set_incols(int32_t n) {
  spmat_detail::on_storage(*this, "set_ncols", [n](base_mat<V, int64_t>& s) { s.set_incols(n); });
}

// ---- Setters and hooks without an error path ----
template <sparse_value V, sparse_index I>
void spmat_common<V, I>::set_repeatable_updates(std::optional<bool> val) {
  // Without storage this does nothing and records nothing, unlike set_sorted and the other flag
  // setters above. An absent val still means true.
  if (a) spmat_detail::set_flag<header_core<I>>(*a, &header_core<I>::set_repeatable_updates, val);
}
template <sparse_value V, sparse_index I>
void spmat_common<V, I>::set_sync() {
  if (a) a->set_sync();
}
template <sparse_value V, sparse_index I>
void spmat_common<V, I>::set_host() {
  if (a) a->set_host();
}
template <sparse_value V, sparse_index I>
void spmat_common<V, I>::set_dev() {
  if (a) a->set_dev();
}
template <sparse_value V, sparse_index I>
void spmat_common<V, I>::sync() {
  if (a) a->sync();
}
template <sparse_value V, sparse_index I>
void spmat_common<V, I>::clean_zeros(int32_t& info) {
  // Cleared before the storage test, so a container without storage reports success. No frame is
  // opened either: the storage's status is handed back as it comes, with no record added here.
  info = 0;
  if (a) a->clean_zeros(info);
}

template <sparse_value V>
bool spmat_width<V, int32_t>::is_remote_build() const {
  // The mode lives in the container rather than in its storage, so the answer does not depend on a
  // being present. Any value other than kvl_matbld_remote_ counts as not remote.
  return remote_build == kvl_matbld_remote_;
}
template <sparse_value V>
void spmat_width<V, int32_t>::set_remote_build(int32_t val) {
  // Stored without validation. The container's free() puts back kvl_matbld_noremote_, so a mode
  // set before a free is lost.
  remote_build = val;
}

}  // namespace kvl

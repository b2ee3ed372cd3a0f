// Bodies of kvl::dense_container, included by the one source of each container family that
// instantiates it (after the family's header, so that Self is complete). Internal to
// base/modules/serial/.
#pragma once

#include <cstdint>
#include <utility>

#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_dense_container.hpp"

namespace kvl {

namespace container_detail {

// Whether two owned arrays have the same extents.
template <class A>
bool same_extents(const A& a, const A& b) {
  // Dimensions count from 1, so a 5 by 2 array against a 5 by 3 one passes d = 1 and fails at d =
  // 2.
  for (int d = 1; d <= A::rank; ++d)
    if (a.extent(d) != b.extent(d)) return false;
  return true;
}

}  // namespace container_detail

// ---- Copies ----

template <class S, class Self>
dense_container<S, Self>::dense_container(const dense_container& o)
    : nrmv(o.nrmv), remote_build(o.remote_build), dupl(o.dupl) {
  if (o.v) {
    v = o.v->clone();
    // A constructor has no status to return, so a source with storage whose clone comes back null
    // ends the run rather than giving a copy without values.
    if (!v) vect_alloc_stop(sizeof(S));
  }
}

template <class S, class Self>
auto dense_container<S, Self>::operator=(const dense_container& o) -> dense_container& {
  if (this == &o) return *this;
  // The deep copy is finished before this object changes; the move then replaces the old storage
  // and takes over the settings.
  dense_container tmp(o);
  *this = std::move(tmp);
  return *this;
}

// ---- Life cycle ----

template <class S, class Self>
auto dense_container<S, Self>::from_mold_or_plain(const storage* mold) -> holder {
  return mold ? mold->make_empty() : S().make_empty();
}

template <class S, class Self>
auto dense_container<S, Self>::from_mold_or_default(const storage* mold) -> holder {
  // The slot's object serves only as a pattern: the caller owns a new one, and the slot keeps its
  // own.
  return mold ? mold->make_empty() : default_slot<S>::get().make_empty();
}

template <class S, class Self>
void dense_container<S, Self>::free(int32_t& info) {
  info = 0;
  if (!v) return;
  v->free(info);
  // On failure the storage object stays in place, so the caller can still reach it, and info
  // carries its status.
  if (info != 0) return;
  v.reset();
  info = 0;
}

template <class S, class Self>
void dense_container<S, Self>::cnv(const storage* mold) {
  holder fresh = from_mold_or_default(mold);
  if (!fresh) return;  // no new object: the old one and its values stay
  if (v) {
    // Runs before the values are read directly through v->v, since a derived storage class may
    // override the hook.
    v->sync();
    if (v->v.allocated()) {
      // bld_x returns no status here, so the check below judges the copy by its extents. Returning
      // there destroys fresh and leaves v untouched.
      fresh->bld_x(cview(v->v));
      // A copy that did not land (its failure is on the stack) would lose the values.
      if (!fresh->v.allocated() || !container_detail::same_extents(fresh->v, v->v)) return;
    }
    int32_t st = 0;
    v->free(st);
  }
  // Also reached without old storage or without values; the container then just receives the empty
  // object.
  v = std::move(fresh);
}

template <class S, class Self>
template <class AdoptEmpty>
void dense_container<S, Self>::clone_into(Self& y, int32_t& info, AdoptEmpty&& adopt_empty) {
  info = 0;
  // Releasing y first would destroy the very values to be copied if both were the same object.
  if (&y == this) return;
  y.free(info);
  if (info != 0) return;
  if (!v) return;
  auto vals = self().get_vect();
  if (vals.allocated()) {
    // Passing v.get() as the mold gives y storage of this object's class instead of the default
    // one.
    y.bld_x(cview(vals), v.get());
  } else if (v->v.allocated()) {
    // Unallocated vals alone could just mean there are no values; storage that does hold some
    // shows that the copy failed.
    info = kvl_err_alloc_dealloc_;  // the copy of the values could not be had
    return;
  } else {
    adopt_empty();
  }
  // Neither bld_x nor adopt_empty reports a status here. The release above left y without storage,
  // so a null y.v now means that building it failed.
  if (!y.v) info = kvl_err_alloc_dealloc_;
}

template <class S, class Self>
template <class... Shape>
void dense_container<S, Self>::reall_to(int32_t& info, Shape... shape) {
  info = 0;
  if (!v) {
    // The shape is passed on unchanged: 10 and 3 give all(10, 3, info), then asb(10, 3, info).
    // With storage present only asb runs.
    self().all(shape..., info);
    if (info != 0) return;
  }
  self().asb(shape..., info);
}

template <class S, class Self>
template <class Build>
Self dense_container<S, Self>::made(Build&& build) {
  Self x;
  x.v = default_slot<S>::get().make_empty();
  if (x.v) build(*x.v);
  return x;
}

// ---- Forwarded queries, gathers and scatters ----

template <class S, class Self>
void dense_container<S, Self>::zero() {
  if (v) v->zero();
}
template <class S, class Self>
int32_t dense_container<S, Self>::get_nrows() const {
  return v ? v->get_nrows() : 0;
}
template <class S, class Self>
int64_t dense_container<S, Self>::sizeof_() const {
  return v ? v->sizeof_() : 0;
}
template <class S, class Self>
std::string_view dense_container<S, Self>::get_fmt() const {
  return v ? v->get_fmt() : "NULL ";
}
template <class S, class Self>
void dense_container<S, Self>::sync() {
  if (v) v->sync();
}
template <class S, class Self>
void dense_container<S, Self>::gthzv(int32_t n, index_view idx, StridedView<value_type> y) {
  if (v) v->gthzv(n, idx, y);
}
template <class S, class Self>
void dense_container<S, Self>::gthab(int32_t n, index_view idx, value_type alpha, value_type beta,
                                     StridedView<value_type> y) {
  // Without storage y is not written at all, whatever beta is.
  if (v) v->gthab(n, idx, alpha, beta, y);
}
template <class S, class Self>
void dense_container<S, Self>::sctb(int32_t n, index_view idx, StridedView<const value_type> x, value_type beta) {
  if (v) v->sctb(n, idx, x, beta);
}

// ---- Settings ----

template <class S, class Self>
int32_t dense_container<S, Self>::get_dupl() const {
  return dupl;
}
template <class S, class Self>
void dense_container<S, Self>::set_dupl(int32_t val) {
  dupl = val;
}
template <class S, class Self>
bool dense_container<S, Self>::is_remote_build() const {
  // Any value other than kvl_matbld_remote_ counts as not remote, as the setter stores what it is
  // given unchecked.
  return remote_build == kvl_matbld_remote_;
}
template <class S, class Self>
void dense_container<S, Self>::set_remote_build(int32_t val) {
  remote_build = val;
}

}  // namespace kvl

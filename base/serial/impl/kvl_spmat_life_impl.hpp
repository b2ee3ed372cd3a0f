// The sparse matrix containers' life cycle: copies, csall, reall, trim, free, asb, reinit,
// mold, move_alloc, clone, get_neigh, the state queries and setters, insertion. Included by
// kvl_spmat_impl.cpp, which instantiates the containers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "korvel/base/modules/infra/kvl_text.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_default_slot.hpp"
#include "korvel/base/modules/serial/kvl_mat_classes.hpp"
#include "korvel/base/modules/serial/kvl_mat_defaults.hpp"
#include "korvel/base/modules/serial/kvl_spmat.hpp"
#include "korvel/base/modules/serial/kvl_vect.hpp"
#include "korvel/base/serial/impl/kvl_spmat_frame.hpp"

namespace kvl {

namespace spmat_detail {

using spmat_frame::frame;
using spmat_frame::mode;
using spmat_frame::state;

// An exact copy of an owned object in its class (absent stays absent); one that cannot be had
// ends the run.
template <class T>
std::unique_ptr<T> copy_owned(const std::unique_ptr<T>& p) {
  if (!p) return nullptr;
  auto q = p->make_copy();
  if (!q) vect_alloc_stop(sizeof(T));
  // make_copy may return a pointer to a base class, hence the cast back to T; it is valid because
  // the copy has the same class as the original. release() hands over ownership, so exactly one
  // pointer owns the copy.
  return std::unique_ptr<T>(static_cast<T*>(q.release()));
}

// An owned object released: its own free, then its destruction.
template <class T>
void release(std::unique_ptr<T>& p) {
  if (!p) return;
  // The reset leaves p null, so releasing the same slot twice is harmless.
  p->free();
  p.reset();
}

// The block slots of c, ad then and_ (4-byte containers); none in the 8-byte ones.
template <class C>
auto block_slots(C& c) {
  using V = typename std::remove_const_t<C>::value_type;
  using I = typename std::remove_const_t<C>::index_type;
  using H = std::unique_ptr<base_mat<V, I>>;
  using P = std::conditional_t<std::is_const_v<C>, const H*, H*>;
  // ad and and_ exist only in the 4-byte container, so the branch has to be chosen at compile
  // time; for 8-byte indices the empty array lets callers loop over the slots without a special
  // case.
  if constexpr (std::is_same_v<I, int32_t>) {
    using W = std::conditional_t<std::is_const_v<C>, const spmat_width<V, I>, spmat_width<V, I>>;
    // An unchecked downcast: c must really be, or be the base part of, a spmat_width object. The
    // returned pointers refer to slots inside c and are valid only while c lives.
    auto& w = static_cast<W&>(c);
    return std::array<P, 2>{&w.ad, &w.and_};
  } else {
    return std::array<P, 0>{};
  }
}

// Whether obj is one of c's storage objects (a, ad, and_).
template <class C, class O>
bool owns(const C& c, const O* obj) {
  // Tested first because an empty slot holds null too: without this line a null obj would match a
  // container with no storage and be reported as owned.
  if (!obj) return false;
  if (c.a.get() == obj) return true;
  for (auto* s : block_slots(c))
    if (s->get() == obj) return true;
  return false;
}

}  // namespace spmat_detail

// ---- Copies ----

template <sparse_value V, sparse_index I>
spmat_common<V, I>::spmat_common(const spmat_common& o) : a(spmat_detail::copy_owned(o.a)) {}

template <sparse_value V, sparse_index I>
auto spmat_common<V, I>::operator=(const spmat_common& o) -> spmat_common& {
  // The copy is complete before the old storage is dropped. Self-assignment is skipped, as it
  // would only rebuild the same matrix.
  if (this != &o) a = spmat_detail::copy_owned(o.a);
  return *this;
}

template <sparse_value V>
spmat_width<V, int32_t>::spmat_width(const spmat_width& o)
    : common(o),
      ad(spmat_detail::copy_owned(o.ad)),
      and_(spmat_detail::copy_owned(o.and_)),
      remote_build(o.remote_build),
      rmta(spmat_detail::copy_owned(o.rmta)) {}

template <sparse_value V>
auto spmat_width<V, int32_t>::operator=(const spmat_width& o) -> spmat_width& {
  if (this == &o) return *this;
  common::operator=(o);
  // The base assignment has replaced just a; the members added by the 4-byte container are copied
  // here one by one, so a new member must be added both here and in the copy constructor.
  ad = spmat_detail::copy_owned(o.ad);
  and_ = spmat_detail::copy_owned(o.and_);
  remote_build = o.remote_build;
  rmta = spmat_detail::copy_owned(o.rmta);
  return *this;
}

// ---- Life cycle ----

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::csall(I nr, I nc, int32_t& info, std::optional<I> nz, std::optional<std::string_view> type,
                               const object* mold) {
  using namespace spmat_detail;
  // The new object first: mold may be the storage released below.
  holder fresh =
      mold ? mold->make_empty() : mat_classes<V, I>::make(type ? mat_class_as_given(*type) : mat_class::coo);
  this->free();
  info = 0;
  // Opened in read mode, so an error inside allocate_mnnz is handled under the caller's own
  // action, as if the storage had been called directly.
  frame f(mode::read, "csall");
  if (!fresh) {
    info = f.fail(kvl_err_alloc_dealloc_);
    return;
  }
  a = std::move(fresh);
  // This call returns no status, so the outcome is worked out below from the arguments and from
  // the state the storage ends in. On either failure the old matrix is already gone and a holds
  // the new object, not null.
  a->allocate_mnnz(nr, nc, nz);
  // With nr = -1, for example, info becomes kvl_err_iarg_neg_ and no second record is pushed. This
  // must come before the state test, which would report the same failure as a lack of room.
  if (nr < 0 || nc < 0) {
    info = kvl_err_iarg_neg_;  // the storage's record (and handler) stand
    return;
  }
  if (!a->is_bld()) {  // no room: the storage could not allocate
    info = f.fail_from("allocate_mnnz");
    return;
  }
  this->set_bld();
}

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::reall(I nz) {
  spmat_detail::frame f(spmat_detail::mode::read, "reallocate_nz");
  // Presence is enough here, so storage in the null state is passed on. There is no info argument:
  // a refusal is visible only through the error record, under the storage method's name rather
  // than reall.
  if (f.check<spmat_detail::state::present>(*this)) a->reallocate_nz(nz);
}

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::trim() {
  spmat_detail::frame f(spmat_detail::mode::read, "trim");
  if (f.check<spmat_detail::state::present>(*this)) a->trim();
}

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::free() {
  spmat_detail::release(a);
}

template <sparse_value V>
void spmat_width<V, int32_t>::free() {
  common::free();
  spmat_detail::release(rmta);
  // The base free() handles just a, so the remote-build part is reset here and the container does
  // not keep a mode belonging to the matrix it dropped.
  remote_build = kvl_matbld_noremote_;
}

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::asb(const object* mold) {
  using namespace spmat_detail;
  frame f(mode::save, spmat_frame::names<V, I>::asb);
  if (!f.check<state::not_null>(*this)) return;
  // Assembly runs in the current class first; any change of class below then starts from the
  // assembled matrix.
  a->asb();
  if (!mold) {
    const object& def = mat_defaults<V, I>::get();
    // typeid on the dereferenced objects compares their run-time classes, so no conversion is done
    // when the storage already has the default's class.
    if (typeid(def) == typeid(*a)) return;
    int32_t st = 0;
    this->cscnv_ip(st, std::nullopt, &def, std::nullopt);
    f.failed_by(st);
    return;
  }
  if (typeid(*mold) == typeid(*a)) return;
  holder fresh = mold->make_empty();
  if (!fresh) vect_alloc_stop(sizeof(object));
  int32_t st = 0;
  fresh->mv_from_fmt(*a, st);
  // failed_by comes first in the condition so that a failure is recorded whichever way the test
  // goes. If the move failed but a still holds its matrix, that matrix is kept. If it failed after
  // emptying a, control falls through and fresh is installed, with the error already recorded.
  if (f.failed_by(st) && !a->is_null()) {
    release(fresh);  // the matrix stays in its class
    return;
  }
  release(a);
  a = std::move(fresh);
}

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::reinit(std::optional<bool> clear) {
  using namespace spmat_detail;
  frame f(mode::save, "reinit");
  if (!f.check<state::not_null>(*this)) return;
  // Storage that has no update support is refused with its format name in the record, trimmed of
  // trailing blanks, and is left unchanged.
  if (!a->has_update()) {
    f.fail(kvl_err_missing_override_method_, {.a_err = trim_right(a->get_fmt())});
    return;
  }
  a->reinit(clear);
}

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::mold(holder& b) const {
  holder fresh = a ? a->make_empty() : object().make_empty();  // first: b may be this storage
  spmat_detail::release(b);
  b = std::move(fresh);
}

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::move_alloc(container& b, int32_t& info) {
  info = 0;
  // Without this test b.free() would release the very matrix about to be moved.
  if (&b == &self()) return;
  b.free();
  // Ownership passes without copying entries; afterwards this container has no storage and
  // is_null() is true.
  b.a = std::move(a);
}

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::clone(container& b, int32_t& info) const {
  using namespace spmat_detail;
  frame f(mode::save, "clone");
  info = 0;
  if (&b == &self()) return;
  b.free();
  // Cloning a container without storage is a success: b has been freed and info stays 0.
  if (!a) return;
  a->clone(b.a, info);
  f.failed_by(info);
}

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::get_neigh(I idx, Array1<I>& neigh, I& n, int32_t& info, std::optional<I> lev) {
  using namespace spmat_detail;
  info = 0;
  frame f(mode::save, "get_neigh");
  // On this refusal neigh and n are left untouched, so a caller must look at info before reading
  // n.
  if (!f.check<state::present>(*this, &info)) return;
  neigh.deallocate();
  a->get_neigh(idx, neigh, n, info, lev);
  f.failed_by(info);
}

// ---- State and duplicate policy ----

namespace spmat_detail {

// op on the storage under routine `name`, 1121 without storage (the setters' frame).
template <class C, class Op>
void on_storage(C& c, std::string_view name, Op&& op) {
  // Save mode switches the action for as long as op runs, so errors raised by the storage only
  // push their records until the frame ends. Callers get no status back.
  frame f(mode::save, name);
  if (f.check<state::present>(c)) op(*c.a);
}

}  // namespace spmat_detail

template <sparse_value V, sparse_index I>
bool spmat_common<V, I>::is_null() const {
  // Missing storage counts as null, so a not-null check also proves that a can be dereferenced.
  // The other three state queries are all false in that case.
  return !a || a->is_null();
}
template <sparse_value V, sparse_index I>
bool spmat_common<V, I>::is_bld() const {
  return a && a->is_bld();
}
template <sparse_value V, sparse_index I>
bool spmat_common<V, I>::is_upd() const {
  return a && a->is_upd();
}
template <sparse_value V, sparse_index I>
bool spmat_common<V, I>::is_asb() const {
  return a && a->is_asb();
}
template <sparse_value V, sparse_index I>
void spmat_common<V, I>::set_null() {
  // Calling this without storage is an error (1121) even though is_null() is already true then.
  spmat_detail::on_storage(*this, "set_null", [](object& s) { s.set_null(); });
}
template <sparse_value V, sparse_index I>
void spmat_common<V, I>::set_bld() {
  spmat_detail::on_storage(*this, "set_bld", [](object& s) { s.set_bld(); });
}
template <sparse_value V, sparse_index I>
void spmat_common<V, I>::set_upd() {
  spmat_detail::on_storage(*this, "set_upd", [](object& s) { s.set_upd(); });
}
template <sparse_value V, sparse_index I>
void spmat_common<V, I>::set_asb() {
  spmat_detail::on_storage(*this, "set_asb", [](object& s) { s.set_asb(); });
}
template <sparse_value V, sparse_index I>
void spmat_common<V, I>::set_dupl(int32_t n) {
  spmat_detail::on_storage(*this, "set_dupl", [n](object& s) { s.set_dupl(n); });
}

// ---- Insertion ----

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::csput_a(I nz, std::span<const I> ia, std::span<const I> ja, std::span<const V> val, I imin,
                                 I imax, I jmin, I jmax, int32_t& info) {
  using namespace spmat_detail;
  info = 0;
  frame f(mode::save, "csput_a");
  // Entries are accepted only in the build or update state; otherwise info is 1121 and the storage
  // is not called.
  if (!f.check<state::bld_or_upd>(*this, &info)) return;
  a->csput_a(nz, ia, ja, val, imin, imax, jmin, jmax, info);
  f.failed_by(info);
}

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::csput_v(I nz, vect<I>& ia, vect<I>& ja, vect<V>& val, I imin, I imax, I jmin, I jmax,
                                 int32_t& info) {
  using namespace spmat_detail;
  info = 0;
  frame f(mode::save, "csput_v");
  if (!f.check<state::bld_or_upd>(*this, &info)) return;
  // Each vector wraps an inner object that may be absent, and all three are dereferenced below.
  // They are tested before the storage is called, so a refusal inserts nothing; it uses the same
  // code as a wrong matrix state, so info does not tell the two apart.
  if (!val.v || !ia.v || !ja.v) {
    info = f.fail(kvl_err_invalid_mat_state_);
    return;
  }
  a->csput_v(nz, *ia.v, *ja.v, *val.v, imin, imax, jmin, jmax, info);
  f.failed_by(info);
}

}  // namespace kvl

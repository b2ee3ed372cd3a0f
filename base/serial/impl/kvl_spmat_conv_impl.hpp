// The sparse matrix containers' format conversions (cscnv_np, cscnv_ip, cscnv_base) and the
// transfers with a storage object (mv_from_b, cp_from_b, mv_to_b, cp_to_b). Included by
// kvl_spmat_impl.cpp after kvl_spmat_life_impl.hpp.
//
// A conversion builds each new object apart and installs it only once filled; the 4-byte
// containers convert a, then ad and and_ where present, and add their own 4010 "mv_from" to a
// failing one's records; the 8-byte ones keep the failing step's code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_mat_classes.hpp"
#include "korvel/base/modules/serial/kvl_mat_defaults.hpp"
#include "korvel/base/modules/serial/kvl_spmat.hpp"
#include "korvel/base/serial/impl/kvl_spmat_frame.hpp"

namespace kvl {

namespace spmat_detail {

inline constexpr std::string_view fill_text = "mv_from";

// The workers: one storage object converted into a new one of the chosen class, records
// pushed under f's name (136 with `type` as given, 4000, 4010 "mv_from").
template <class V, class I>
struct converter {
  using object = base_mat<V, I>;
  using holder = std::unique_ptr<object>;
  static constexpr bool narrow = std::is_same_v<I, int32_t>;

  frame& f;
  std::optional<std::string_view> type;
  const object* mold;

  // A new empty object of mold's class, of the class `type` names, else of CSR (4 bytes) or
  // of the registered default (8 bytes).
  holder target(int32_t& info) const {
    holder fresh;
    if (mold) {
      fresh = mold->make_empty();
    } else if (type) {
      const auto k = mat_class_named(*type);
      if (!k) {
        info = f.fail(kvl_err_format_unknown_, {.a_err = *type});
        return nullptr;
      }
      fresh = mat_classes<V, I>::make(*k);
    } else if constexpr (narrow) {
      fresh = mat_classes<V, I>::make(mat_class::csr);
    } else {
      fresh = mat_defaults<V, I>::get().make_empty();
    }
    if (!fresh) info = f.fail(kvl_err_alloc_dealloc_);
    return fresh;
  }

  // slot gets a copy of src in a new object. With a `policy` differing from src's, the entries
  // are merged by it: the new object is filled from an exact copy of src carrying it. On a
  // failure slot is as it was.
  void copy(const object& src, holder& slot, int32_t& info, const int32_t* policy) const {
    info = 0;
    holder fresh = target(info);
    if (!fresh) return;
    if (policy && *policy != src.get_dupl()) {
      holder tmp = src.make_copy();
      if (!tmp) {
        info = f.fail(kvl_err_alloc_dealloc_);
        return;
      }
      tmp->set_dupl(*policy);
      fresh->mv_from_fmt(*tmp, info);
    } else {
      fresh->cp_from_fmt(src, info);
    }
    if (info != 0) {
      info = f.fail_from(fill_text);
      release(fresh);
      return;
    }
    release(slot);  // src is read: it may be the object slot holds
    slot = std::move(fresh);
  }

  // The object in slot moved into a new one. A failed move keeps the old object unless the
  // move emptied it; the new one then holds what the move left.
  void move(holder& slot, int32_t& info) const {
    info = 0;
    holder fresh = target(info);
    if (!fresh) return;
    fresh->mv_from_fmt(*slot, info);
    if (info != 0) {
      info = f.fail_from(fill_text);
      if (!slot->is_null()) {
        release(fresh);
        return;
      }
    }
    release(slot);
    slot = std::move(fresh);
  }
};

// A mold that belongs to what is about to be released lends its class to a new empty object
// first; the mold to use is returned (null with 4000 when the new object cannot be had).
template <class V, class I>
const base_mat<V, I>* lend(frame& f, const base_mat<V, I>* mold, bool owned, std::unique_ptr<base_mat<V, I>>& lent,
                           int32_t& info) {
  if (!owned) return mold;
  lent = mold->make_empty();
  if (!lent) info = f.fail(kvl_err_alloc_dealloc_);
  return lent.get();
}

}  // namespace spmat_detail

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::cscnv_np(container& b, int32_t& info, std::optional<std::string_view> type,
                                  const object* mold, std::optional<int32_t> /*upd*/,
                                  std::optional<int32_t> dupl) const {
  using namespace spmat_detail;
  constexpr bool narrow = std::is_same_v<I, int32_t>;
  info = 0;
  frame f(mode::save, "cscnv");
  if (!f.check<state::not_null>(*this, &info)) return;
  // What b's release would take: a mold of b's, and the source when b is this container.
  holder lent;
  if (mold && !type) {
    mold = lend(f, mold, owns(b, mold), lent, info);
    if (!mold) return;
  }
  holder own;
  const object* src = a.get();
  if (&b == &self()) {
    own = std::move(b.a);
    src = own.get();
  }
  b.free();
  if (type && mold) {
    info = f.fail(kvl_err_many_optional_arg_, {.a_err = "TYPE, MOLD"});
    return;
  }
  const converter<V, I> cv{f, type, mold};
  const int32_t* policy = dupl ? &*dupl : src->is_bld() ? &kvl_dupl_def_ : nullptr;
  cv.copy(*src, b.a, info, policy);
  const auto from = block_slots(*this);
  const auto to = block_slots(b);
  for (std::size_t k = 0; k < from.size() && info == 0; ++k)
    if (*from[k]) cv.copy(**from[k], *to[k], info, nullptr);
  if (info != 0) {
    if constexpr (narrow) info = f.fail_from(fill_text);
    return;
  }
  b.trim();
  b.set_asb();
}

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::cscnv_ip(int32_t& info, std::optional<std::string_view> type, const object* mold,
                                  std::optional<int32_t> dupl) {
  using namespace spmat_detail;
  constexpr bool narrow = std::is_same_v<I, int32_t>;
  info = 0;
  frame f(mode::save, "cscnv_ip");
  if (!f.check<state::not_null>(*this, &info)) return;
  if (dupl)
    this->set_dupl(*dupl);
  else if (this->is_bld())
    this->set_dupl(kvl_dupl_def_);
  if (type && mold) {
    info = f.fail(kvl_err_many_optional_arg_, {.a_err = "TYPE, MOLD"});
    return;
  }
  holder lent;
  if (mold) {
    mold = lend(f, mold, owns(*this, mold), lent, info);
    if (!mold) return;
  }
  const converter<V, I> cv{f, type, mold};
  cv.move(a, info);
  for (auto* slot : block_slots(*this))
    if (info == 0 && *slot) cv.move(*slot, info);
  if (info != 0) {
    if constexpr (narrow) info = f.fail_from(fill_text);
    return;
  }
  this->trim();
  this->set_asb();
}

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::cscnv_base(object& b, int32_t& info, std::optional<int32_t> dupl) const {
  using namespace spmat_detail;
  info = 0;
  frame f(mode::save, "cscnv");
  // The COO temporary before b is reset (b may be this container's storage): an exact copy
  // when a is exactly COO, else a's copy into COO.
  const bool null = this->is_null();
  coo tmp;
  int32_t st = 0;
  if (!null) {
    if (typeid(*a) == typeid(coo)) {
      holder c = a->make_copy();
      if (c)
        tmp = std::move(static_cast<coo&>(*c));
      else
        st = kvl_err_alloc_dealloc_;
    } else {
      a->cp_to_coo(tmp, st);
    }
  }
  b.free();
  static_cast<base_sparse_mat<I>&>(b) = base_sparse_mat<I>();  // the header of a new object
  if (null) {
    info = f.fail(kvl_err_invalid_mat_state_);
    return;
  }
  if (st == 0) {
    if (dupl) tmp.set_dupl(*dupl);
    tmp.fix(st);
  }
  if (st == 0) {
    tmp.trim();
    tmp.set_asb();
    b.mv_from_coo(tmp, st);
  }
  if (st != 0) info = f.fail_from(fill_text);
}

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::mv_from_b(object& b) {
  using namespace spmat_detail;
  frame f(mode::save, "mv_from");
  if (&b == a.get()) return;
  this->free();
  holder fresh = b.make_empty();
  if (!fresh) {
    f.fail(kvl_err_alloc_dealloc_);
    return;
  }
  int32_t st = 0;
  fresh->mv_from_fmt(b, st);
  if (f.failed_by(st) && !b.is_null()) {
    release(fresh);  // b keeps its matrix
    return;
  }
  a = std::move(fresh);
  if (st == 0) b.free();
}

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::cp_from_b(const object& b) {
  using namespace spmat_detail;
  frame f(mode::save, "cp_from");
  // The copy first: b may be one of the objects the reset releases.
  holder fresh = b.make_empty();
  int32_t st = 0;
  if (fresh) fresh->cp_from_fmt(b, st);
  self() = container();
  if (!fresh) {
    f.fail(kvl_err_alloc_dealloc_);
    return;
  }
  if (f.failed_by(st)) return;
  a = std::move(fresh);
}

namespace spmat_detail {

// b gets c's matrix by fill(st) (b's own mv_from_fmt or cp_from_fmt); without storage b is
// freed; b being c's own object changes nothing.
template <std::size_t N, class C, class O, class Fill>
void into_object(const char (&name)[N], const C& c, O& b, Fill&& fill) {
  frame f(mode::save, name);
  if (!c.a) {
    b.free();
    return;
  }
  if (&b == c.a.get()) return;
  int32_t st = 0;
  fill(st);
  f.failed_by(st);
}

}  // namespace spmat_detail

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::mv_to_b(object& b) {
  spmat_detail::into_object("mv_to", *this, b, [&](int32_t& st) { b.mv_from_fmt(*a, st); });
}

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::cp_to_b(object& b) const {
  spmat_detail::into_object("cp_to", *this, b, [&](int32_t& st) { b.cp_from_fmt(*a, st); });
}

}  // namespace kvl

// The sparse matrix containers' transfers across the index widths (4 bytes: mv_from_l ..
// cp_to_lb; 8 bytes: mv_from_i .. cp_to_ib), written once over the width partner. Included by
// kvl_spmat_impl.cpp after kvl_spmat_life_impl.hpp.
//
// They save no error action and push nothing of their own but the 4000 of a receiving object
// that cannot be created (under the binding's name, the handler with the action in force);
// the storage's lfmt/ifmt operations report their own failures.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_mat_classes.hpp"
#include "korvel/base/modules/serial/kvl_spmat.hpp"
#include "korvel/base/serial/impl/kvl_spmat_frame.hpp"

namespace kvl {

namespace spmat_detail {

// The storage operations towards the other width and the bindings' names, per width of the
// container they are called on.
template <class V, class I>
struct width_partner;

#define KVL_SPMAT_WIDTH_PARTNER(I, pfmt, n_mv_from, n_cp_from, n_mv_to, n_cp_to, n_mv_from_b, n_cp_from_b) \
  template <class V>                                                                                      \
  struct width_partner<V, I> {                                                                            \
    using other = base_mat<V, other_index_t<I>>;                                                          \
    static constexpr char mv_from_c[] = n_mv_from, cp_from_c[] = n_cp_from;                               \
    static constexpr char mv_to_c[] = n_mv_to, cp_to_c[] = n_cp_to;                                       \
    static constexpr char mv_from_b[] = n_mv_from_b, cp_from_b[] = n_cp_from_b;                           \
    static void mv_from(base_mat<V, I>& a, other& b, int32_t& st) { a.mv_from_##pfmt(b, st); }            \
    static void cp_from(base_mat<V, I>& a, const other& b, int32_t& st) { a.cp_from_##pfmt(b, st); }      \
    static void mv_to(base_mat<V, I>& a, other& b, int32_t& st) { a.mv_to_##pfmt(b, st); }                \
    static void cp_to(const base_mat<V, I>& a, other& b, int32_t& st) { a.cp_to_##pfmt(b, st); }          \
  };
KVL_SPMAT_WIDTH_PARTNER(int32_t, lfmt, "mv_from_l", "cp_from_l", "mv_to_l", "cp_to_l", "mv_from_lb", "cp_from_lb")
KVL_SPMAT_WIDTH_PARTNER(int64_t, ifmt, "mv_from_i", "cp_from_i", "mv_to_i", "cp_to_i", "mv_from_ib", "cp_from_ib")
#undef KVL_SPMAT_WIDTH_PARTNER

// A new empty CSR object of (V, J); null, with 4000 under `name`, when it cannot be had.
template <class V, class J, std::size_t N>
std::unique_ptr<base_mat<V, J>> new_csr(const char (&name)[N]) {
  auto fresh = mat_classes<V, J>::make(mat_class::csr);
  if (!fresh) [[unlikely]] {
    frame f(mode::read, name);
    f.fail(kvl_err_alloc_dealloc_);
  }
  return fresh;
}

// slot (of width J) filled by fill(object, st): a new CSR object when it holds none, released
// again when the fill failed and left it null. Returns the status (4000 without the object).
template <class V, class J, std::size_t N, class Fill>
int32_t receive(const char (&name)[N], std::unique_ptr<base_mat<V, J>>& slot, Fill&& fill) {
  const bool made = !slot;
  if (made) {
    slot = new_csr<V, J>(name);
    if (!slot) return kvl_err_alloc_dealloc_;
  }
  int32_t st = 0;
  fill(*slot, st);
  if (st != 0 && made && slot->is_null()) release(slot);
  return st;
}

// The eight transfers of a container C (width I) with the other width's container O or
// storage object.
template <class V, class I>
struct transfers {
  using P = width_partner<V, I>;
  using J = other_index_t<I>;
  using C = spmat<V, I>;
  using O = spmat<V, J>;
  using mine = base_mat<V, I>;
  using theirs = base_mat<V, J>;

  static void mv_from(C& a, O& b) {
    if (!b.a) {
      a.free();
      b.free();
      return;
    }
    if (receive(P::mv_from_c, a.a, [&](mine& t, int32_t& st) { P::mv_from(t, *b.a, st); }) == 0) b.free();
  }
  static void cp_from(C& a, const O& b) {
    if (!b.a) {
      a = C();
      return;
    }
    auto fresh = new_csr<V, I>(P::cp_from_c);
    if (!fresh) return;
    int32_t st = 0;
    P::cp_from(*fresh, *b.a, st);
    if (st != 0) {
      release(fresh);
      return;
    }
    a = C();
    a.a = std::move(fresh);
  }
  static void mv_to(C& a, O& b) {
    if (!a.a) {
      b.free();
      a.free();
      return;
    }
    if (receive(P::mv_to_c, b.a, [&](theirs& t, int32_t& st) { P::mv_to(*a.a, t, st); }) == 0) a.free();
  }
  static void cp_to(const C& a, O& b) {
    if (!a.a) {
      b.free();
      return;
    }
    receive(P::cp_to_c, b.a, [&](theirs& t, int32_t& st) { P::cp_to(*a.a, t, st); });
  }
  static void mv_from_b(C& a, theirs& b) {
    receive(P::mv_from_b, a.a, [&](mine& t, int32_t& st) { P::mv_from(t, b, st); });
  }
  static void cp_from_b(C& a, const theirs& b) {
    receive(P::cp_from_b, a.a, [&](mine& t, int32_t& st) { P::cp_from(t, b, st); });
  }
  static void mv_to_b(C& a, theirs& b) {
    if (!a.a) {
      b.free();
      return;
    }
    int32_t st = 0;
    P::mv_to(*a.a, b, st);
    if (st == 0) a.free();
  }
  static void cp_to_b(const C& a, theirs& b) {
    if (!a.a) {
      b.free();
      return;
    }
    int32_t st = 0;
    P::cp_to(*a.a, b, st);
  }
};

}  // namespace spmat_detail

// The bindings of each width, named after the partner ('l' in 4 bytes, 'i' in 8).
#define KVL_SPMAT_WIDTH_BINDINGS(I, W, other_c, other_o)                                                     \
  template <sparse_value V>                                                                                  \
  void spmat_width<V, I>::mv_from_##W(other_c& b) {                                                          \
    spmat_detail::transfers<V, I>::mv_from(static_cast<spmat<V, I>&>(*this), b);                             \
  }                                                                                                          \
  template <sparse_value V>                                                                                  \
  void spmat_width<V, I>::cp_from_##W(const other_c& b) {                                                    \
    spmat_detail::transfers<V, I>::cp_from(static_cast<spmat<V, I>&>(*this), b);                             \
  }                                                                                                          \
  template <sparse_value V>                                                                                  \
  void spmat_width<V, I>::mv_to_##W(other_c& b) {                                                            \
    spmat_detail::transfers<V, I>::mv_to(static_cast<spmat<V, I>&>(*this), b);                               \
  }                                                                                                          \
  template <sparse_value V>                                                                                  \
  void spmat_width<V, I>::cp_to_##W(other_c& b) const {                                                      \
    spmat_detail::transfers<V, I>::cp_to(static_cast<const spmat<V, I>&>(*this), b);                         \
  }                                                                                                          \
  template <sparse_value V>                                                                                  \
  void spmat_width<V, I>::mv_from_##W##b(other_o& b) {                                                       \
    spmat_detail::transfers<V, I>::mv_from_b(static_cast<spmat<V, I>&>(*this), b);                           \
  }                                                                                                          \
  template <sparse_value V>                                                                                  \
  void spmat_width<V, I>::cp_from_##W##b(const other_o& b) {                                                 \
    spmat_detail::transfers<V, I>::cp_from_b(static_cast<spmat<V, I>&>(*this), b);                           \
  }                                                                                                          \
  template <sparse_value V>                                                                                  \
  void spmat_width<V, I>::mv_to_##W##b(other_o& b) {                                                         \
    spmat_detail::transfers<V, I>::mv_to_b(static_cast<spmat<V, I>&>(*this), b);                             \
  }                                                                                                          \
  template <sparse_value V>                                                                                  \
  void spmat_width<V, I>::cp_to_##W##b(other_o& b) const {                                                   \
    spmat_detail::transfers<V, I>::cp_to_b(static_cast<const spmat<V, I>&>(*this), b);                       \
  }
KVL_SPMAT_WIDTH_BINDINGS(int32_t, l, wide, wide_object)
KVL_SPMAT_WIDTH_BINDINGS(int64_t, i, narrow, narrow_object)
#undef KVL_SPMAT_WIDTH_BINDINGS

}  // namespace kvl

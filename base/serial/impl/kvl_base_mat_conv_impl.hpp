// Default conversions of the value-typed sparse storage classes: through a temporary COO,
// and between the index widths. Included by kvl_base_mat_impl.cpp, which instantiates them.
//
// They need only the class's cp_to_coo, cp_from_coo and free. A path to or from another
// object b first asks whether b is exactly the COO class at its end (typeid; a derived class
// takes the general path): then one call does it. Otherwise the matrix travels through local
// COO temporaries, the width changed by the default mv_to_lcoo / mv_to_icoo run on the
// temporary by qualified name. Every default but mv_to_fmt and mv_from_fmt saves the action and
// turns a failure into 4010 under its own name; those two pass the callee's code on. A move
// whose step after the source's own fails gives the temporary's entries back to the source
// (coo_give_back), the failure's code kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_base_mat.hpp"
#include "korvel/base/modules/serial/kvl_coo_copy.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_coo_give_back.hpp"

namespace kvl {

namespace conv_detail {

// The other index width of I: the operations by that name, the routine names of their
// records, and the width change of a COO temporary of width I (the default mv_to_lcoo or
// mv_to_icoo, called by qualified name, not through the virtual table).
template <class V, class I>
struct partner;

#define KVL_CONV_PARTNER(I, J, pcoo, n_cp_to, n_cp_from, n_mv_to, n_mv_from, n_to_fmt, n_from_fmt) \
  template <class V>                                                                                \
  struct partner<V, I> {                                                                            \
    using other_coo = coo_sparse_mat<V, J>;                                                         \
    static constexpr char cp_to[] = n_cp_to, cp_from[] = n_cp_from;                                 \
    static constexpr char mv_to[] = n_mv_to, mv_from[] = n_mv_from;                                 \
    static constexpr char to_fmt[] = n_to_fmt, from_fmt[] = n_from_fmt;                            \
    template <class A>                                                                              \
    static void cp_to_other(const A& a, other_coo& b, int32_t& info) {                              \
      a.cp_to_##pcoo(b, info);                                                                      \
    }                                                                                               \
    template <class A>                                                                              \
    static void cp_from_other(A& a, const other_coo& b, int32_t& info) {                            \
      a.cp_from_##pcoo(b, info);                                                                    \
    }                                                                                               \
    template <class A>                                                                              \
    static void mv_to_other(A& a, other_coo& b, int32_t& info) {                                    \
      a.mv_to_##pcoo(b, info);                                                                      \
    }                                                                                               \
    template <class A>                                                                              \
    static void mv_from_other(A& a, other_coo& b, int32_t& info) {                                  \
      a.mv_from_##pcoo(b, info);                                                                    \
    }                                                                                               \
    static void change(coo_sparse_mat<V, I>& y, other_coo& z, int32_t& info) {                      \
      y.base_mat_width<V, I>::mv_to_##pcoo(z, info);                                                \
    }                                                                                               \
  };
KVL_CONV_PARTNER(int32_t, int64_t, lcoo, "to_lcoo", "from_coo", "to_lcoo", "from_lcoo", "to_lfmt", "from_lfmt")
KVL_CONV_PARTNER(int64_t, int32_t, icoo, "to_coo", "from_icoo", "to_icoo", "from_icoo", "to_ifmt", "from_ifmt")
#undef KVL_CONV_PARTNER

// The one-call transfers between a (width I) and a COO object of width J.
template <class V, class I, class J>
struct link {
  template <class A>
  static void to(const A& a, coo_sparse_mat<V, J>& b, int32_t& info, std::false_type /*copy*/) {
    if constexpr (std::is_same_v<I, J>)
      a.cp_to_coo(b, info);
    else
      partner<V, I>::cp_to_other(a, b, info);
  }
  template <class A>
  static void to(A& a, coo_sparse_mat<V, J>& b, int32_t& info, std::true_type /*move*/) {
    if constexpr (std::is_same_v<I, J>)
      a.mv_to_coo(b, info);
    else
      partner<V, I>::mv_to_other(a, b, info);
  }
  template <class A>
  static void from(A& a, const coo_sparse_mat<V, J>& b, int32_t& info, std::false_type) {
    if constexpr (std::is_same_v<I, J>)
      a.cp_from_coo(b, info);
    else
      partner<V, I>::cp_from_other(a, b, info);
  }
  template <class A>
  static void from(A& a, coo_sparse_mat<V, J>& b, int32_t& info, std::true_type) {
    if constexpr (std::is_same_v<I, J>)
      a.mv_from_coo(b, info);
    else
      partner<V, I>::mv_from_other(a, b, info);
  }
};

template <bool Move>
using move_tag = std::bool_constant<Move>;

// a (width I) into b (width J): a.cp_to_coo or mv_to_coo into a temporary, the width changed
// where J differs, then b.mv_from_coo; one call when b is exactly the COO class of width J.
template <class V, class I, class J, bool Move, class A>
void to_fmt(A& a, base_mat<V, J>& b, int32_t& info) {
  if (typeid(b) == typeid(coo_sparse_mat<V, J>)) {
    link<V, I, J>::to(a, static_cast<coo_sparse_mat<V, J>&>(b), info, move_tag<Move>{});
    return;
  }
  coo_sparse_mat<V, I> own;
  link<V, I, I>::to(a, own, info, move_tag<Move>{});
  if constexpr (std::is_same_v<I, J>) {
    if (info == 0) b.mv_from_coo(own, info);
    if constexpr (Move) {
      if (info != 0) coo_give_back(a, own);
    }
  } else {
    coo_sparse_mat<V, J> other;
    if (info == 0) partner<V, I>::change(own, other, info);
    if (info == 0) b.mv_from_coo(other, info);
    if constexpr (Move) {
      if (info != 0) coo_give_back(a, own, other);
    }
  }
}

// b (width J) into a (width I), the same way round.
template <class V, class I, class J, bool Move, class A, class B>
void from_fmt(A& a, B& b, int32_t& info) {
  using coo_j = std::conditional_t<Move, coo_sparse_mat<V, J>, const coo_sparse_mat<V, J>>;
  if (typeid(b) == typeid(coo_sparse_mat<V, J>)) {
    link<V, I, J>::from(a, static_cast<coo_j&>(b), info, move_tag<Move>{});
    return;
  }
  coo_sparse_mat<V, J> first;
  if constexpr (Move)
    b.mv_to_coo(first, info);
  else
    b.cp_to_coo(first, info);
  if constexpr (std::is_same_v<I, J>) {
    if (info == 0) a.mv_from_coo(first, info);
    if constexpr (Move) {
      if (info != 0) coo_give_back(b, first);
    }
  } else {
    coo_sparse_mat<V, I> own;
    if (info == 0) partner<V, J>::change(first, own, info);
    if (info == 0) a.mv_from_coo(own, info);
    if constexpr (Move) {
      if (info != 0) coo_give_back(b, first, own);
    }
  }
}

// The frame: status 0 and the action saved; the steps; a failure becomes 4010 under `name`
// with `text`, above the records of the failing step.
template <std::size_t N, class F>
void framed(const char (&name)[N], std::string_view text, int32_t& info, F&& steps) {
  kvl_err_scope es(name);
  info = 0;
  steps();
  if (info != 0) info = es.fail_from(text);
}

inline constexpr std::string_view both = "to/from coo";

}  // namespace conv_detail

// ---- Both widths ----
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::cp_to_fmt(object& b, int32_t& info) const {
  conv_detail::framed("to_fmt", conv_detail::both, info, [&] { conv_detail::to_fmt<V, I, I, false>(*this, b, info); });
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::cp_from_fmt(const object& b, int32_t& info) {
  conv_detail::framed("from_fmt", conv_detail::both, info,
                      [&] { conv_detail::from_fmt<V, I, I, false>(*this, b, info); });
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::mv_to_fmt(object& b, int32_t& info) {
  info = 0;
  conv_detail::to_fmt<V, I, I, true>(*this, b, info);
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::mv_from_fmt(object& b, int32_t& info) {
  info = 0;
  conv_detail::from_fmt<V, I, I, true>(*this, b, info);
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::mv_to_coo(coo& b, int32_t& info) {
  conv_detail::framed("to_coo", "to coo", info, [&] {
    cp_to_coo(b, info);
    if (info == 0) this->free();
  });
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::mv_from_coo(coo& b, int32_t& info) {
  conv_detail::framed("from_coo", "from coo", info, [&] {
    cp_from_coo(b, info);
    if (info == 0) b.free();
  });
}

// ---- The other width: lcoo/lfmt (4 bytes), icoo/ifmt (8 bytes), written once ----
namespace conv_detail {

template <class V, class I>
struct width_defaults {
  using P = partner<V, I>;
  using J = other_index_t<I>;
  using self = base_mat_width<V, I>;
  using other_coo = coo_sparse_mat<V, J>;

  static void cp_to(const self& a, other_coo& b, int32_t& info) {
    framed(P::cp_to, both, info, [&] {
      coo_sparse_mat<V, I> tmp;
      a.cp_to_coo(tmp, info);
      if (info == 0) P::change(tmp, b, info);
    });
  }
  static void cp_from(self& a, const other_coo& b, int32_t& info) {
    framed(P::cp_from, both, info, [&] {
      coo_sparse_mat<V, I> tmp;
      cp_coo_from_other<V, I>(tmp, b, info);
      if (info == 0) a.mv_from_coo(tmp, info);
    });
  }
  static void mv_to(self& a, other_coo& b, int32_t& info) {
    framed(P::mv_to, "to coo", info, [&] {
      P::cp_to_other(a, b, info);
      if (info == 0) a.free();
    });
  }
  static void mv_from(self& a, other_coo& b, int32_t& info) {
    framed(P::mv_from, "from coo", info, [&] {
      P::cp_from_other(a, b, info);
      if (info == 0) b.free();
    });
  }
  template <bool Move, class A>
  static void to_other_fmt(A& a, base_mat<V, J>& b, int32_t& info) {
    framed(P::to_fmt, both, info, [&] { to_fmt<V, I, J, Move>(a, b, info); });
  }
  template <bool Move, class A, class B>
  static void from_other_fmt(A& a, B& b, int32_t& info) {
    framed(P::from_fmt, both, info, [&] { from_fmt<V, I, J, Move>(a, b, info); });
  }
};

}  // namespace conv_detail

// The eight per width, named after the partner (lcoo, lfmt or icoo, ifmt).
#define KVL_CONV_WIDTH_DEFAULTS(I, pcoo, pfmt)                                         \
  template <sparse_value V>                                                            \
  void base_mat_width<V, I>::cp_to_##pcoo(other_coo& b, int32_t& info) const {         \
    conv_detail::width_defaults<V, I>::cp_to(*this, b, info);                          \
  }                                                                                    \
  template <sparse_value V>                                                            \
  void base_mat_width<V, I>::cp_from_##pcoo(const other_coo& b, int32_t& info) {       \
    conv_detail::width_defaults<V, I>::cp_from(*this, b, info);                        \
  }                                                                                    \
  template <sparse_value V>                                                            \
  void base_mat_width<V, I>::mv_to_##pcoo(other_coo& b, int32_t& info) {               \
    conv_detail::width_defaults<V, I>::mv_to(*this, b, info);                          \
  }                                                                                    \
  template <sparse_value V>                                                            \
  void base_mat_width<V, I>::mv_from_##pcoo(other_coo& b, int32_t& info) {             \
    conv_detail::width_defaults<V, I>::mv_from(*this, b, info);                        \
  }                                                                                    \
  template <sparse_value V>                                                            \
  void base_mat_width<V, I>::cp_to_##pfmt(other& b, int32_t& info) const {             \
    conv_detail::width_defaults<V, I>::template to_other_fmt<false>(*this, b, info);   \
  }                                                                                    \
  template <sparse_value V>                                                            \
  void base_mat_width<V, I>::cp_from_##pfmt(const other& b, int32_t& info) {           \
    conv_detail::width_defaults<V, I>::template from_other_fmt<false>(*this, b, info); \
  }                                                                                    \
  template <sparse_value V>                                                            \
  void base_mat_width<V, I>::mv_to_##pfmt(other& b, int32_t& info) {                   \
    conv_detail::width_defaults<V, I>::template to_other_fmt<true>(*this, b, info);    \
  }                                                                                    \
  template <sparse_value V>                                                            \
  void base_mat_width<V, I>::mv_from_##pfmt(other& b, int32_t& info) {                 \
    conv_detail::width_defaults<V, I>::template from_other_fmt<true>(*this, b, info);  \
  }
KVL_CONV_WIDTH_DEFAULTS(int32_t, lcoo, lfmt)
KVL_CONV_WIDTH_DEFAULTS(int64_t, icoo, ifmt)
#undef KVL_CONV_WIDTH_DEFAULTS

}  // namespace kvl

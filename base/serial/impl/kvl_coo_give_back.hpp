// Giving a matrix back to its source after a failed step of a move through COO temporaries.
//
// coo_give_back(src, tmp...): an operation that moved src's matrix into one or more COO
// temporaries (given in the order it filled them, nearest src first) and then failed gives
// back the first temporary that still holds an array, through src's own move from COO:
// mv_from_coo for a temporary of src's index width, mv_from_lcoo or mv_from_icoo for one of
// the other width. A temporary is filled from the one before it, which is released only once
// the copy succeeded, so the first that holds arrays holds the whole matrix; what later ones
// hold (at most a partial copy) is dropped with them. When no temporary holds an array (its
// contents were handed on, or it was never filled) nothing is given and src stays as it is.
//
// The caller keeps its failure's code: the give-back's own status is returned (0 when there
// was nothing to give), and a give-back that fails only adds its records. Used by the
// conversion and reshaping defaults of the value-typed classes; every other move through a
// COO temporary (the CSR, CSC and container conversions) gives back through it too.
#pragma once

#include <cstdint>
#include <type_traits>

#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"

namespace kvl {

namespace give_back_detail {

template <class V, class I>
bool holds_arrays(const coo_sparse_mat<V, I>& t) {
  return t.ia.allocated() || t.ja.allocated() || t.val.allocated();
}

template <class Src, class V, class I>
int32_t give(Src& src, coo_sparse_mat<V, I>& t) {
  int32_t st = 0;
  if constexpr (requires { src.mv_from_coo(t, st); })
    src.mv_from_coo(t, st);
  else if constexpr (std::is_same_v<I, int64_t>)
    src.mv_from_lcoo(t, st);
  else
    src.mv_from_icoo(t, st);
  return st;
}

}  // namespace give_back_detail

template <class Src, class... Tmp>
int32_t coo_give_back(Src& src, Tmp&... tmp) {
  int32_t st = 0;
  bool given = false;
  const auto one = [&](auto& t) {
    if (given || !give_back_detail::holds_arrays(t)) return;
    given = true;
    st = give_back_detail::give(src, t);
  };
  (one(tmp), ...);
  return st;
}

}  // namespace kvl

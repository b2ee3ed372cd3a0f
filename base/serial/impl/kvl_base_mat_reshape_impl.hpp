// Default zero cleaning, cloning, unit-diagonal expansion and transposes of the value-typed
// sparse storage classes. Included by kvl_base_mat_impl.cpp, which instantiates them.
//
// All but clone move the matrix into a temporary COO (the receiver's mv_to_coo), let the COO
// class's own operation work on it (qualified calls, never the virtual table) and move it back
// (mv_from_coo). Where a COO step fails while the entries sit in the temporary, they go back
// into the receiver before the error exit; a failing conversion back is final.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_base_mat.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_coo_give_back.hpp"

namespace kvl {

namespace reshape_detail {

// The header fields back to a default object's: sizes 0, null state, add policy, flags false.
template <sparse_index I>
void reset_header(header_core<I>& h) {
  h.m = 0, h.n = 0, h.state = kvl_spmat_null_, h.duplicate = kvl_dupl_def_;
  h.symmetric = h.triangle = h.upper = h.unitd = h.sorted = h.repeatable_updates = false;
}

// The COO class's own transpose of the temporary, conjugated when asked.
template <class Coo>
void transpose_coo(Coo& tmp, bool conj) {
  if (conj)
    tmp.Coo::transc_1mat();
  else
    tmp.Coo::transp_1mat();
}

// The in-place transpose (conj: the conjugate one) through a temporary COO; any failure is
// 700 under `name` with the receiver's format.
template <class Obj, class Coo>
void transpose_in_place(Obj& a, std::string_view name, bool conj) {
  kvl_err_scope es(name);
  Coo tmp;
  int32_t info = 0;
  a.mv_to_coo(tmp, info);
  if (info == 0) {
    transpose_coo(tmp, conj);
    a.mv_from_coo(tmp, info);
  } else {
    coo_give_back(a, tmp);  // a COO source is freed before its normalisation
  }
  if (info != 0) es.fail(kvl_err_missing_override_method_, {.a_err = trim_right(a.get_fmt())});
}

// b = op(a) through one copy of a; b reset first, a never changed. b being a transposes in place.
template <class Obj, class Coo, sparse_index I>
void transpose_into(const Obj& a, base_sparse_mat<I>& b, std::string_view name, bool conj) {
  if (static_cast<const header_core<I>*>(&a) == &b) {
    // The reset would erase the source.
    if (conj)
      b.transc_1mat();
    else
      b.transp_1mat();
    return;
  }
  b.free();
  reset_header<I>(b);
  kvl_err_scope es(name);
  int32_t info = 0;
  auto* bo = dynamic_cast<Obj*>(&b);
  if (bo == nullptr) {
    info = kvl_err_invalid_dynamic_type_;
  } else {
    Coo tmp;
    a.cp_to_coo(tmp, info);
    if (info == 0) {
      transpose_coo(tmp, conj);
      bo->mv_from_coo(tmp, info);
    }
  }
  if (info != 0) es.fail(info, {.a_err = trim_right(b.get_fmt()), .i_err = {1}});
}

}  // namespace reshape_detail

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::transc_2mat(header& b) const {
  reshape_detail::transpose_into<object, coo, I>(static_cast<const object&>(*this), b, names::transc, true);
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::transc_1mat() {
  reshape_detail::transpose_in_place<object, coo>(static_cast<object&>(*this), names::transc, true);
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::transp_1mat() {
  reshape_detail::transpose_in_place<object, coo>(static_cast<object&>(*this), names::transp, false);
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::transp_2mat(header& b) const {
  reshape_detail::transpose_into<object, coo, I>(static_cast<const object&>(*this), b, names::transp, false);
}

// Off-diagonal stored zeros dropped by the COO class (the 4-byte one also normalises). No
// record of its own; a failing cleaning gives the entries back and returns its code.
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::clean_zeros(int32_t& info) {
  coo tmp;
  this->mv_to_coo(tmp, info);
  if (info == 0) tmp.coo::clean_zeros(info);
  if (info != 0) {
    coo_give_back(*this, tmp);
    return;
  }
  this->mv_from_coo(tmp, info);
}

// min(m, n) diagonal entries of value one added on top of the stored ones, then normalised;
// the unit flag cleared. A count beyond the index width or a refused growth gives the entries
// back unchanged with the flag still set (the growth's record stays).
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::make_nonunit() {
  if (!this->is_unit()) return;
  coo tmp;
  int32_t st = 0;
  this->mv_to_coo(tmp, st);
  if (st != 0) {
    coo_give_back(*this, tmp);
    return;
  }
  const I mnm = std::max<I>(std::min(tmp.coo::get_nrows(), tmp.coo::get_ncols()), 0);
  const I nz = std::max<I>(tmp.coo::get_nzeros(), 0);
  if (nz > std::numeric_limits<I>::max() - mnm) {
    kvl_err_scope es(coo_names<V, I>::reallocate_nz);
    es.fail(kvl_err_alloc_dealloc_);
    coo_give_back(*this, tmp);
    return;
  }
  const I total = nz + mnm;
  tmp.coo::reallocate_nz(total);
  const int64_t need = std::max<int64_t>(total, 1);
  if (tmp.ia.size() < need || tmp.ja.size() < need || tmp.val.size() < need) {
    coo_give_back(*this, tmp);
    return;
  }
  for (I i = 1; i <= mnm; ++i) {
    tmp.ia[nz + i - 1] = i;
    tmp.ja[nz + i - 1] = i;
    tmp.val[nz + i - 1] = V(1);
  }
  tmp.coo::set_count(total);
  tmp.coo::set_unit(false);
  tmp.coo::fix(st);
  this->mv_from_coo(tmp, st);  // also after a failed normalisation
}

// b: a new object of this class holding a copy (its cp_from_fmt). A slot that holds this
// object is released only after the copy; without memory b ends empty with 4000.
template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::clone(holder& b, int32_t& info) const {
  info = 0;
  const bool self = static_cast<const base_mat_common*>(b.get()) == this;
  if (b && !self) {
    b->free();
    b.reset();
  }
  holder nb = make_empty();
  if (!nb) {
    info = kvl_err_alloc_dealloc_;
    if (b) {
      b->free();
      b.reset();  // this object is gone: nothing of it is used after this point
    }
    return;
  }
  nb->cp_from_fmt(static_cast<const object&>(*this), info);
  if (b) b->free();
  b = std::move(nb);
}

}  // namespace kvl

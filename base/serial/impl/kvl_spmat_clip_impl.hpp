// The sparse matrix containers' clipping (m_csclip, m_csclip_ip, b_csclip, clip_d, clip_d_ip)
// and transposes (transp_1mat, transc_1mat, transp_2mat, transc_2mat). Included by
// kvl_spmat_impl.cpp after kvl_spmat_life_impl.hpp.
//
// The window clips run the storage's csclip into a new COO working object and install it only
// when the clip succeeded; the diagonal clips compact a COO copy (or the moved matrix) in one
// pass, order kept. The transposes are the storage's own operations.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_spmat.hpp"
#include "korvel/base/serial/impl/kvl_coo_reach.hpp"
#include "korvel/base/serial/impl/kvl_spmat_frame.hpp"
#include "korvel/base/serial/kvl_coo_compact.hpp"

namespace kvl {

namespace spmat_detail {

// A new empty COO object of (V, I); null when memory is short (kvl::alloc_fault asked).
template <class V, class I>
std::unique_ptr<coo_sparse_mat<V, I>> new_coo() {
  auto p = coo_sparse_mat<V, I>().make_empty();
  return std::unique_ptr<coo_sparse_mat<V, I>>(static_cast<coo_sparse_mat<V, I>*>(p.release()));
}

// The stored entries of c that lie off the diagonal kept, in order, and the arrays trimmed.
template <class V, class I>
void drop_diagonal(coo_sparse_mat<V, I>& c) {
  c.set_count(coo_compact::keep_if(coo_reach(c), c.ia.data(), c.ja.data(), c.val.data(), coo_compact::off_diagonal{}));
  c.trim();
}

}  // namespace spmat_detail

namespace spmat_detail {

// c's window clip in a new COO object, or null when the working object cannot be had (4000
// "csclip") or the clip fails (its code, the handler); 1121 without a matrix. made() runs
// once the working object is asked for, whether or not it came.
template <class C, class I, class Made>
auto window_clip(const C& c, int32_t& info, const clip_opts<I>& opts, Made&& made) {
  using coo = typename C::coo;
  info = 0;
  frame f(mode::save, "csclip");
  if (!f.check<state::not_null>(c, &info)) return std::unique_ptr<coo>();
  auto acoo = new_coo<typename C::value_type, I>();
  made();
  if (!acoo) {
    info = f.fail(kvl_err_alloc_dealloc_);
    return acoo;
  }
  c.a->csclip(*acoo, info, opts);
  if (f.failed_by(info)) acoo.reset();
  return acoo;
}

// c's matrix without its diagonal in a new COO object filled by take(coo, st) (a copy or the
// move into COO); null with 4000 "clip_diag" when that fails, 1121 without a matrix.
template <class C, class Take>
auto without_diagonal(const C& c, int32_t& info, Take&& take) {
  using coo = typename C::coo;
  info = 0;
  frame f(mode::save, "clip_diag");
  if (!f.check<state::not_null>(c, &info)) return std::unique_ptr<coo>();
  auto acoo = new_coo<typename C::value_type, typename C::index_type>();
  int32_t st = kvl_err_alloc_dealloc_;
  if (acoo) take(*acoo, st);
  if (st != 0) {
    info = f.fail(kvl_err_alloc_dealloc_);
    return std::unique_ptr<coo>();
  }
  drop_diagonal(*acoo);
  return acoo;
}

}  // namespace spmat_detail

// ---- Window clips ----

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::m_csclip(container& b, int32_t& info, const clip_opts<I>& opts) const {
  if (&b == &self()) {
    b.m_csclip_ip(info, opts);
    return;
  }
  auto acoo = spmat_detail::window_clip(*this, info, opts, [&] { b.free(); });
  if (acoo) b.a = std::move(acoo);
}

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::m_csclip_ip(int32_t& info, const clip_opts<I>& opts) {
  auto acoo = spmat_detail::window_clip(*this, info, opts, [] {});
  if (!acoo) return;
  this->free();
  a = std::move(acoo);
}

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::b_csclip(coo& b, int32_t& info, const clip_opts<I>& opts) const {
  using namespace spmat_detail;
  // b reset first, unless it is the matrix itself (the clip reads such an output through a
  // copy and resets it then).
  if (&b != a.get()) b = coo();
  info = 0;
  frame f(mode::save, "csclip");
  if (!f.check<state::not_null>(*this, &info)) return;
  a->csclip(b, info, opts);
  f.failed_by(info);
}

// ---- Diagonal clips ----

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::clip_d(container& b, int32_t& info) const {
  if (&b == &self()) {
    b.clip_d_ip(info);
    return;
  }
  auto acoo = spmat_detail::without_diagonal(*this, info, [&](coo& x, int32_t& st) { a->cp_to_coo(x, st); });
  if (!acoo) return;
  b.free();
  b.a = std::move(acoo);
}

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::clip_d_ip(int32_t& info) {
  auto acoo = spmat_detail::without_diagonal(*this, info, [&](coo& x, int32_t& st) { a->mv_to_coo(x, st); });
  if (!acoo) return;
  this->free();
  a = std::move(acoo);
}

// ---- Transposes ----

namespace spmat_detail {

// The in-place transpose op of c's matrix under `name`; 1121 without one.
template <std::size_t N, class C, class Op>
void transpose_in_place(const char (&name)[N], C& c, Op&& op) {
  frame f(mode::save, name);
  if (f.check<state::not_null>(c)) op(*c.a);
}

// b (released first) gets a new object of the class of c's matrix, which op(src, dst) fills
// with the transpose; 1121 without a matrix (b kept), 4000 without the new object.
template <std::size_t N, class C, class Op>
void transpose_into(const char (&name)[N], const C& c, C& b, Op&& op) {
  frame f(mode::save, name);
  if (!f.check<state::not_null>(c)) return;
  b.free();
  auto fresh = c.a->make_empty();
  if (!fresh) {
    f.fail(kvl_err_alloc_dealloc_);
    return;
  }
  op(*c.a, *fresh);
  b.a = std::move(fresh);
}

}  // namespace spmat_detail

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::transp_1mat() {
  spmat_detail::transpose_in_place("transp", *this, [](object& s) { s.transp_1mat(); });
}

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::transc_1mat() {
  spmat_detail::transpose_in_place("transc", *this, [](object& s) { s.transc_1mat(); });
}

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::transp_2mat(container& b) const {
  if (&b == &self()) {
    b.transp_1mat();
    return;
  }
  spmat_detail::transpose_into("transp", self(), b, [](const object& s, object& d) { s.transp_2mat(d); });
}

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::transc_2mat(container& b) const {
  if (&b == &self()) {
    b.transc_1mat();
    return;
  }
  spmat_detail::transpose_into("transc", self(), b, [](const object& s, object& d) { s.transc_2mat(d); });
}

}  // namespace kvl

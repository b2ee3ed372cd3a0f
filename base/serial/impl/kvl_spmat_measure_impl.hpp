// The sparse matrix containers' numeric operations: products and triangular solves (4-byte
// containers), norms, sums, diagonal, scalings, the scaled sum and the comparisons. Included
// by kvl_spmat_impl.cpp after kvl_spmat_life_impl.hpp.
//
// The container does no arithmetic: it tests that it holds a storage object (and, in the
// vector forms, that the vectors hold theirs), allocates the result arrays, and calls the
// storage's operation with the arguments as given.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_spmat.hpp"
#include "korvel/base/modules/serial/kvl_vect.hpp"
#include "korvel/base/serial/impl/kvl_spmat_frame.hpp"

namespace kvl {

namespace spmat_detail {

// op(storage) under routine `name`: 1121 without storage, the storage's failure through the
// handler with its records.
template <std::size_t N, class C, class Op>
void forward(const char (&name)[N], const C& c, int32_t& info, Op&& op) {
  info = 0;
  frame f(mode::save, name);
  if (!f.check<state::present>(c, &info)) return;
  op(*c.a);
  f.failed_by(info);
}

// The vector forms: 1121 without storage, then 1124 when a vector has none.
template <std::size_t N, class C, class Op>
void forward_v(const char (&name)[N], const C& c, bool vectors_ok, int32_t& info, Op&& op) {
  info = 0;
  frame f(mode::save, name);
  if (!f.check<state::present>(c, &info)) return;
  if (!vectors_ok) {
    info = f.fail(kvl_err_invalid_vect_state_);
    return;
  }
  op(*c.a);
  f.failed_by(info);
}

// A result of max(1, count) zeros; 4000 under f's name when it cannot be had (a size in bytes
// beyond the address range included).
template <class T, class I>
bool zeros(frame& f, I count, Array1<T>& d, int32_t& info) {
  const int64_t len = std::max<int64_t>(count, 1);
  if (static_cast<uint64_t>(len) > static_cast<uint64_t>(PTRDIFF_MAX) / sizeof(T) || alloc_fault::take_failure() ||
      !d.allocate(len)) {
    info = f.fail(kvl_err_alloc_dealloc_);
    return false;
  }
  std::fill_n(d.data(), len, T(0));
  return true;
}

// A sum of `count` entries into a new result by sum(d) (no status of its own: a record it
// pushes is its failure, 4010 naming `name`).
template <class T, std::size_t N, class C, class Count, class Sum>
Array1<T> summed(const char (&name)[N], const C& c, int32_t& info, Count&& count, Sum&& sum) {
  info = 0;
  frame f(mode::save, name);
  Array1<T> d;
  if (!f.check<state::present>(c, &info)) return d;
  if (!zeros(f, count(*c.a), d, info)) return d;
  const int32_t before = kvl_get_numerr();
  sum(*c.a, std::span<T>(d.data(), static_cast<std::size_t>(d.size())));
  if (kvl_get_numerr() != before) {
    info = f.fail_from(name);
    d.deallocate();
  }
  return d;
}

// A measure without status: the storage's answer, else 1121 under `name` (the action in force
// read, not switched) and 0.
template <class R, std::size_t N, class C, class Op>
R measured(const char (&name)[N], const C& c, Op&& op) {
  if (c.a) return op(*c.a);
  frame f(mode::read, name);
  f.fail(kvl_err_invalid_mat_state_);
  return R(0);
}

// A comparison: false without storage (this matrix, or the other one when other_ok is false)
// or when the storage's comparison says so; its status in info.
template <std::size_t N, class C, class Op>
bool compared(const char (&name)[N], const C& c, bool other_ok, int32_t& info, Op&& op) {
  info = 0;
  frame f(mode::save, name);
  if (!f.check<state::present>(c, &info)) return false;
  if (!other_ok) {
    info = f.fail(kvl_err_invalid_mat_state_);
    return false;
  }
  const bool r = op(*c.a);
  f.failed_by(info);
  return r;
}

}  // namespace spmat_detail

// ---- Products and solves ----

template <sparse_value V>
void spmat_width<V, int32_t>::csmv(V alpha, std::span<const V> x, V beta, std::span<V> y, int32_t& info,
                                   std::optional<char> trans) const {
  spmat_detail::forward("kvl_csmv", *this, info, [&](auto& s) { s.csmv(alpha, x, beta, y, info, trans); });
}

template <sparse_value V>
void spmat_width<V, int32_t>::csmm(V alpha, MatView<const V> x, V beta, MatView<V> y, int32_t& info,
                                   std::optional<char> trans) const {
  spmat_detail::forward("kvl_csmm", *this, info, [&](auto& s) { s.csmm(alpha, x, beta, y, info, trans); });
}

template <sparse_value V>
void spmat_width<V, int32_t>::csmv_v(V alpha, vect<V>& x, V beta, vect<V>& y, int32_t& info,
                                     std::optional<char> trans) const {
  spmat_detail::forward_v("kvl_csmv", *this, x.v && y.v, info,
                          [&](auto& s) { s.vect_mv(alpha, *x.v, beta, *y.v, info, trans); });
}

template <sparse_value V>
void spmat_width<V, int32_t>::cssv(V alpha, std::span<const V> x, V beta, std::span<V> y, int32_t& info,
                                   std::optional<char> trans, std::optional<char> scale,
                                   std::optional<std::span<const V>> d) const {
  spmat_detail::forward("kvl_cssv", *this, info,
                        [&](auto& s) { s.cssv(alpha, x, beta, y, info, trans, scale, d); });
}

template <sparse_value V>
void spmat_width<V, int32_t>::cssm(V alpha, MatView<const V> x, V beta, MatView<V> y, int32_t& info,
                                   std::optional<char> trans, std::optional<char> scale,
                                   std::optional<std::span<const V>> d) const {
  spmat_detail::forward("kvl_cssm", *this, info,
                        [&](auto& s) { s.cssm(alpha, x, beta, y, info, trans, scale, d); });
}

template <sparse_value V>
void spmat_width<V, int32_t>::cssv_v(V alpha, vect<V>& x, V beta, vect<V>& y, int32_t& info,
                                     std::optional<char> trans, std::optional<char> scale, vect<V>* d) const {
  spmat_detail::forward_v("kvl_cssv", *this, x.v && y.v && (!d || d->v), info, [&](auto& s) {
    s.vect_cssv(alpha, *x.v, beta, *y.v, info, trans, scale, d ? d->v.get() : nullptr);
  });
}

// ---- Largest entry, norms ----

template <sparse_value V, sparse_index I>
auto spmat_common<V, I>::maxval() const -> real_type {
  return spmat_detail::measured<real_type>("maxval", *this, [](const object& s) { return s.maxval(); });
}

template <sparse_value V, sparse_index I>
auto spmat_common<V, I>::spnmi() const -> real_type {
  return spmat_detail::measured<real_type>("csnmi", *this, [](const object& s) { return s.spnmi(); });
}

template <sparse_value V, sparse_index I>
auto spmat_common<V, I>::spnm1() const -> real_type {
  return spmat_detail::measured<real_type>("csnm1", *this, [](const object& s) { return s.spnm1(); });
}

// ---- Sums and diagonal ----

namespace spmat_detail {
inline constexpr auto rows_of = [](const auto& s) { return s.get_nrows(); };
inline constexpr auto cols_of = [](const auto& s) { return s.get_ncols(); };
}  // namespace spmat_detail

template <sparse_value V, sparse_index I>
Array1<V> spmat_common<V, I>::rowsum(int32_t& info) const {
  return spmat_detail::summed<V>("rowsum", *this, info, spmat_detail::rows_of,
                                 [](const object& s, std::span<V> d) { s.rowsum(d); });
}

template <sparse_value V, sparse_index I>
auto spmat_common<V, I>::arwsum(int32_t& info) const -> Array1<real_type> {
  return spmat_detail::summed<real_type>("arwsum", *this, info, spmat_detail::rows_of,
                                         [](const object& s, std::span<real_type> d) { s.arwsum(d); });
}

template <sparse_value V, sparse_index I>
Array1<V> spmat_common<V, I>::colsum(int32_t& info) const {
  return spmat_detail::summed<V>("colsum", *this, info, spmat_detail::cols_of,
                                 [](const object& s, std::span<V> d) { s.colsum(d); });
}

template <sparse_value V, sparse_index I>
auto spmat_common<V, I>::aclsum(int32_t& info) const -> Array1<real_type> {
  return spmat_detail::summed<real_type>("aclsum", *this, info, spmat_detail::cols_of,
                                         [](const object& s, std::span<real_type> d) { s.aclsum(d); });
}

template <sparse_value V, sparse_index I>
Array1<V> spmat_common<V, I>::get_diag(int32_t& info) const {
  using namespace spmat_detail;
  info = 0;
  frame f(mode::save, "get_diag");
  Array1<V> d;
  if (!f.check<state::present>(*this, &info)) return d;
  if (!zeros(f, std::min(a->get_nrows(), a->get_ncols()), d, info)) return d;
  a->get_diag(std::span<V>(d.data(), static_cast<std::size_t>(d.size())), info);
  if (f.failed_by(info)) d.deallocate();
  return d;
}

// ---- Scalings, scaled sum, comparisons ----

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::scalv(std::span<const V> d, int32_t& info, std::optional<char> side) {
  spmat_detail::forward("scal", *this, info, [&](object& s) { s.scalv(d, info, side); });
}

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::scals(V d, int32_t& info) {
  spmat_detail::forward("scal", *this, info, [&](object& s) { s.scals(d, info); });
}

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::scalpid(V d, int32_t& info) {
  spmat_detail::forward("scalplusidentity", *this, info, [&](object& s) { s.scalpid(d, info); });
}

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::spaxpby(V alpha, V beta, const container& b, int32_t& info) {
  using namespace spmat_detail;
  info = 0;
  frame f(mode::save, "spaxby");
  if (!f.check<state::present>(*this, &info) || !f.check<state::present>(b, &info)) return;
  a->spaxpby(alpha, beta, *b.a, info);
  f.failed_by(info);
}

template <sparse_value V, sparse_index I>
bool spmat_common<V, I>::cmpval(V val, real_type tol, int32_t& info) const {
  return spmat_detail::compared("cmpval", *this, true, info,
                                [&](const object& s) { return s.cmpval(val, tol, info); });
}

template <sparse_value V, sparse_index I>
bool spmat_common<V, I>::cmpmat(const container& b, real_type tol, int32_t& info) const {
  return spmat_detail::compared("cmpmat", *this, static_cast<bool>(b.a), info,
                                [&](const object& s) { return s.cmpmat(*b.a, tol, info); });
}

}  // namespace kvl

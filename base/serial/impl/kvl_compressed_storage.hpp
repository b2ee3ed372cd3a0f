// The small operations and the capacity and storage management of compressed storage, written
// once over the layout (kvl_compressed_layout.hpp): CSR runs them with its rows as lines, CSC
// with its columns. A is the format class (header, the layout's arrays and val).
//   nzeros        ptr(lines + 1) - 1; 0 when ptr is absent or shorter than lines + 1
//   nz_line       ptr(idx + 1) - ptr(idx) for 1 <= idx <= lines; 0 otherwise and as above
//   capacity      the smaller length of idx and val among those present; -1 when both are absent
//   bytes         2 index sizes plus the present arrays', from the process-wide byte sizes
//   release       the three arrays released; null state, 0 x 0; policy and flags kept
//   allocate      m x n, ptr of lines + 1 zeros, capacity kvl::coo_capacity, build state
//   reallocate    capacity max(nz, 1, nzeros), ptr lines + 1 long
//   trim_arrays   ptr max(lines, 1) + 1 long, idx and val max(nzeros, 1)
// Pointer slots a resize adds repeat the last pointer held (csr_arrays::resize_ptrs), so that
// no resize makes up entries.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/serial/kvl_coo_storage.hpp"
#include "korvel/base/serial/impl/kvl_csr_arrays.hpp"

namespace kvl::compressed {

template <class L, class A>
typename A::index_type nzeros(const A& a) {
  using I = typename A::index_type;
  const I nl = L::lines(a);
  const auto& p = L::ptr(a);
  if (nl < 0 || p.size() < static_cast<int64_t>(nl) + 1) return 0;
  return p[nl] - 1;
}

template <class L, class A>
typename A::index_type nz_line(const A& a, typename A::index_type idx) {
  using I = typename A::index_type;
  const I nl = L::lines(a);
  const auto& p = L::ptr(a);
  if (idx < 1 || idx > nl || p.size() < static_cast<int64_t>(nl) + 1) return 0;
  return p[idx] - p[idx - 1];
}

template <class L, class A>
typename A::index_type capacity(const A& a) {
  using I = typename A::index_type;
  const auto& x = L::idx(a);
  if (!x.allocated() && !a.val.allocated()) return -1;
  if (!x.allocated()) return static_cast<I>(a.val.size());
  if (!a.val.allocated()) return static_cast<I>(x.size());
  return static_cast<I>(std::min(x.size(), a.val.size()));
}

template <class L, class A>
int64_t bytes(const A& a) {
  using I = typename A::index_type;
  using V = typename A::value_type;
  using R = typename type_traits<V>::real_type;
  const int64_t isz = std::is_same_v<I, int32_t> ? kvl_sizeof_ip : kvl_sizeof_lp;
  const int64_t vsz = (std::is_same_v<R, float> ? kvl_sizeof_sp : kvl_sizeof_dp) * (type_traits<V>::is_complex ? 2 : 1);
  return 2 * isz + isz * (L::ptr(a).size() + L::idx(a).size()) + vsz * a.val.size();
}

template <class L, class A>
void release(A& a) {
  L::ptr(a).deallocate();
  L::idx(a).deallocate();
  a.val.deallocate();
  a.set_null();
  a.set_rows(0);
  a.set_cols(0);
}

// Negative m or n: 10 (1 or 2, then 0) under "allocate_mnz", a unchanged. A failed resize keeps
// the header and leaves through the handler (the reallocation's record stands).
template <class L, class A>
void allocate(A& a, typename A::index_type m, typename A::index_type n, std::optional<typename A::index_type> nz) {
  using I = typename A::index_type;
  kvl_err_scope es("allocate_mnz");
  if (m < 0 || n < 0) {
    es.fail(kvl_err_iarg_neg_, {.i_err = {m < 0 ? 1 : 2, 0}});
    return;
  }
  const I cap = coo_capacity<I>(m, n, nz);
  auto& p = L::ptr(a);
  int32_t info = csr_arrays::resize<I>(p, static_cast<int64_t>(L::line_extent(m, n)) + 1);
  if (info == 0) info = csr_arrays::resize<I>(L::idx(a), cap);
  if (info == 0) info = csr_arrays::resize<I>(a.val, cap);
  if (info != 0) {
    es.mark_failed();
    return;
  }
  std::fill(p.begin(), p.end(), I(0));
  a.set_rows(m);
  a.set_cols(n);
  a.set_bld();
  a.set_triangle(false);
  a.set_unit(false);
  a.set_dupl(kvl_dupl_def_);
  a.set_host();
}

// A failed resize: 4000 under `name` over the reallocation's record.
template <class L, class A>
void reallocate(A& a, typename A::index_type nz, std::string_view name) {
  using I = typename A::index_type;
  kvl_err_scope es(name);
  // Never below what the pointers count: cut idx and val would be read past by every later walk.
  const I cap = std::max<I>({nz, I(1), nzeros<L>(a)});
  int32_t info = csr_arrays::resize<I>(L::idx(a), cap);
  if (info == 0) info = csr_arrays::resize<I>(a.val, cap);
  if (info == 0)
    info = csr_arrays::resize_ptrs<I>(L::ptr(a), static_cast<int64_t>(std::max<I>(L::lines(a), 0)) + 1);
  if (info != 0) es.fail(kvl_err_alloc_dealloc_);
}

// A failed resize leaves through the handler with no record of its own.
template <class L, class A>
void trim_arrays(A& a) {
  using I = typename A::index_type;
  kvl_err_scope es("trim");
  const I nl = L::lines(a);
  const I nz = std::max<I>(nzeros<L>(a), 1);
  int32_t info = csr_arrays::resize_ptrs<I>(L::ptr(a), static_cast<int64_t>(std::max<I>(nl, 1)) + 1);
  if (info == 0) info = csr_arrays::resize<I>(L::idx(a), nz);
  if (info == 0) info = csr_arrays::resize<I>(a.val, nz);
  if (info != 0) es.mark_failed();
}

}  // namespace kvl::compressed

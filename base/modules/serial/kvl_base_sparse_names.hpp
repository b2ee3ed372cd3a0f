// The header bodies by name: kvl_base_<op> (4-byte sizes) and kvl_lbase_<op> (8-byte sizes)
// run the header class's own operation on any matrix, not the override of its dynamic class;
// the host/device hooks are kvl_base_mat_<hook> and kvl_lbase_mat_<hook>. The storage
// defaults among them (allocate_mnnz, free, get_nzeros, ...) report the missing override.
//
// Arguments: the matrix first, then the operation's own; allocate_mnnz takes its sizes
// first (m, n, a, nz), csgetptn its rows and print its unit, as the COO procedures do.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/serial/kvl_base_sparse_mat.hpp"

// A query without arguments, a setter or step without arguments, a flag setter (default true).
#define KVL_HEADER_QUERY(N, I, R, op) \
  inline R N##_##op(const kvl::base_sparse_mat<I>& a) { return a.kvl::header_core<I>::op(); }
// The qualified member call switches off virtual dispatch for this one step, so a derived storage
// class's override of op is not entered. Calls that the body itself makes stay virtual:
// kvl_base_asb runs the root's asb, which then reaches sync and set_asb of the object's dynamic
// class. An override may therefore call the named form of its own operation to run the root's part
// without calling itself again. The matrix is a non-const reference because the steps change the
// object.
#define KVL_HEADER_STEP(N, I, op) \
  inline void N##_##op(kvl::base_sparse_mat<I>& a) { a.kvl::header_core<I>::op(); }
// The default true has to be written again here, since a free function takes over no default
// arguments from the member it calls; val is then always passed on explicitly. For set_lower the
// flag ends up inverted in the header: kvl_base_set_lower(a) passes true and leaves upper false,
// while kvl_base_set_lower(a, false) leaves upper true.
#define KVL_HEADER_FLAG(N, I, op) \
  inline void N##_##op(kvl::base_sparse_mat<I>& a, bool val = true) { a.kvl::header_core<I>::op(val); }

// The operations of both widths; N is the name stem (kvl_base, kvl_lbase), H the hooks' stem.
#define KVL_HEADER_NAMES(N, H, I)                                                                               \
  KVL_HEADER_STEP(N, I, asb)                                                                                   \
  inline void N##_allocate_mnnz(I m, I n, kvl::base_sparse_mat<I>& a, std::optional<I> nz = {}) {              \
    a.kvl::header_core<I>::allocate_mnnz(m, n, nz);                                                            \
  }                                                                                                            \
  inline void N##_csgetptn(I imin, I imax, kvl::base_sparse_mat<I>& a, I& nz, kvl::Array1<I>& ia,              \
                           kvl::Array1<I>& ja, int32_t& info, const kvl::pattern_opts<I>& opts = {}) {          \
    a.kvl::header_core<I>::csgetptn(imin, imax, nz, ia, ja, info, opts);                                       \
  }                                                                                                            \
  KVL_HEADER_QUERY(N, I, std::string_view, get_fmt)                                                            \
  KVL_HEADER_QUERY(N, I, int32_t, get_dupl)                                                                    \
  KVL_HEADER_STEP(N, I, free)                                                                                  \
  inline void N##_get_neigh(kvl::base_sparse_mat<I>& a, I idx, kvl::Array1<I>& neigh, I& n, int32_t& info,     \
                            std::optional<I> lev = {}) {                                                       \
    a.kvl::header_core<I>::get_neigh(idx, neigh, n, info, lev);                                                \
  }                                                                                                            \
  KVL_HEADER_QUERY(N, I, I, get_nrows)                                                                         \
  KVL_HEADER_QUERY(N, I, I, get_nzeros)                                                                        \
  inline I N##_get_nz_row(const kvl::base_sparse_mat<I>& a, I idx) { return a.kvl::header_core<I>::get_nz_row(idx); } \
  KVL_HEADER_QUERY(N, I, bool, has_update)                                                                     \
  KVL_HEADER_QUERY(N, I, bool, is_asb)                                                                         \
  KVL_HEADER_QUERY(N, I, bool, has_xt_tri)                                                                     \
  KVL_HEADER_QUERY(N, I, int32_t, get_state)                                                                   \
  KVL_HEADER_QUERY(N, I, I, get_size)                                                                          \
  KVL_HEADER_QUERY(N, I, I, get_ncols)                                                                         \
  KVL_HEADER_QUERY(N, I, bool, is_by_cols)                                                                     \
  KVL_HEADER_QUERY(N, I, bool, is_lower)                                                                       \
  KVL_HEADER_QUERY(N, I, bool, is_by_rows)                                                                     \
  KVL_HEADER_QUERY(N, I, bool, is_repeatable_updates)                                                          \
  KVL_HEADER_QUERY(N, I, bool, is_sorted)                                                                      \
  KVL_HEADER_QUERY(N, I, bool, is_symmetric)                                                                   \
  KVL_HEADER_QUERY(N, I, bool, is_triangle)                                                                    \
  KVL_HEADER_QUERY(N, I, bool, is_upd)                                                                         \
  inline void N##_print(int32_t iout, const kvl::base_sparse_mat<I>& a, kvl::opt_index_span<int64_t> iv = {},  \
                        std::optional<std::string_view> head = {}, kvl::opt_index_span<int64_t> ivr = {},       \
                        kvl::opt_index_span<int64_t> ivc = {}) {                                               \
    a.kvl::header_core<I>::print(iout, iv, head, ivr, ivc);                                                    \
  }                                                                                                            \
  KVL_HEADER_QUERY(N, I, bool, is_upper)                                                                       \
  KVL_HEADER_QUERY(N, I, bool, is_unit)                                                                        \
  KVL_HEADER_QUERY(N, I, bool, is_null)                                                                        \
  inline void N##_reinit(kvl::base_sparse_mat<I>& a, std::optional<bool> clear = {}) {                         \
    a.kvl::header_core<I>::reinit(clear);                                                                      \
  }                                                                                                            \
  KVL_HEADER_STEP(N, I, set_asb)                                                                               \
  inline void N##_reallocate_nz(kvl::base_sparse_mat<I>& a, I nz) { a.kvl::header_core<I>::reallocate_nz(nz); } \
  KVL_HEADER_STEP(N, I, set_null)                                                                              \
  KVL_HEADER_FLAG(N, I, set_sorted)                                                                            \
  KVL_HEADER_FLAG(N, I, set_repeatable_updates)                                                                \
  KVL_HEADER_FLAG(N, I, set_symmetric)                                                                         \
  inline void N##_set_state(kvl::base_sparse_mat<I>& a, I n) { a.kvl::header_core<I>::set_state(n); }          \
  KVL_HEADER_FLAG(N, I, set_triangle)                                                                          \
  KVL_HEADER_FLAG(N, I, set_upper)                                                                             \
  KVL_HEADER_STEP(N, I, set_upd)                                                                               \
  KVL_HEADER_FLAG(N, I, set_unit)                                                                              \
  inline int64_t N##_sizeof(const kvl::base_sparse_mat<I>& a) { return a.kvl::header_core<I>::sizeof_(); }     \
  inline void N##_transc_2mat(const kvl::base_sparse_mat<I>& a, kvl::base_sparse_mat<I>& b) {                  \
    a.kvl::header_core<I>::transc_2mat(b);                                                                     \
  }                                                                                                            \
  KVL_HEADER_STEP(N, I, transc_1mat)                                                                           \
  KVL_HEADER_STEP(N, I, transp_1mat)                                                                           \
  KVL_HEADER_STEP(N, I, trim)                                                                                  \
  inline void N##_transp_2mat(const kvl::base_sparse_mat<I>& a, kvl::base_sparse_mat<I>& b) {                  \
    a.kvl::header_core<I>::transp_2mat(b);                                                                     \
  }                                                                                                            \
  KVL_HEADER_FLAG(N, I, set_lower)                                                                             \
  inline void N##_set_dupl(kvl::base_sparse_mat<I>& a, int32_t n) { a.kvl::header_core<I>::set_dupl(n); }      \
  KVL_HEADER_STEP(N, I, set_bld)                                                                               \
  KVL_HEADER_QUERY(N, I, bool, is_bld)                                                                         \
  KVL_HEADER_QUERY(H, I, bool, is_host)                                                                        \
  KVL_HEADER_QUERY(H, I, bool, is_dev)                                                                         \
  KVL_HEADER_QUERY(H, I, bool, is_sync)                                                                        \
  KVL_HEADER_STEP(H, I, set_host)                                                                              \
  KVL_HEADER_STEP(H, I, set_dev)                                                                               \
  KVL_HEADER_STEP(H, I, set_sync)                                                                              \
  KVL_HEADER_STEP(H, I, sync)

// Each use writes out one full set of inline functions, so the header can be included in many
// translation units. With these arguments the get_nrows entry becomes inline int32_t
// kvl_base_get_nrows(const kvl::base_sparse_mat<int32_t>& a), and the sync entry, built on the
// second stem, becomes kvl_base_mat_sync. The helper macros are expanded here and not where
// KVL_HEADER_NAMES is defined, so their #undef lines must stay below both uses. kvl_base_get_neigh
// still works on a derived matrix, because the root's body fetches rows through the virtual
// csgetptn.
KVL_HEADER_NAMES(kvl_base, kvl_base_mat, int32_t)
KVL_HEADER_NAMES(kvl_lbase, kvl_lbase_mat, int64_t)

// The operations of one width: the 4-byte size setters; the 8-byte class's own setters and
// its adapters for callers that hold 4-byte sizes.
inline void kvl_base_set_nrows(kvl_base_sparse_mat& a, int32_t m) { a.kvl_base_sparse_mat::set_nrows(m); }
// Written by hand because set_ncols is declared in the 4-byte specialization and not in
// header_core, where the macros direct their calls. The qualifier pins the call to that class's
// own body; the member set_cols reaches the same operation through the virtual table and so does
// pick up an override.
inline void kvl_base_set_ncols(kvl_base_sparse_mat& a, int32_t n) { a.kvl_base_sparse_mat::set_ncols(n); }
// The sizes come before the matrix, as in kvl_lbase_allocate_mnnz, so a caller can move between
// the two widths by changing the name alone. The object keeps 8-byte sizes either way; the 4-byte
// types describe what the caller holds.
inline void kvl_lbase_allocate_imnnz(int32_t m, int32_t n, kvl_lbase_sparse_mat& a, std::optional<int32_t> nz = {}) {
  // nz is handed on as an optional, so an absent count stays absent and is not turned into an
  // explicit 0. Widening keeps the sign: a size of -1 arrives as the 8-byte -1, not as 4294967295.
  a.kvl_lbase_sparse_mat::allocate_imnnz(m, n, nz);
}
// An 8-byte count passed here is narrowed at the call, before the adapter can widen it: 4294967300
// would arrive as 4. Callers that hold 8-byte counts need kvl_lbase_reallocate_nz, which takes
// int64_t.
inline void kvl_lbase_reallocate_inz(kvl_lbase_sparse_mat& a, int32_t nz) { a.kvl_lbase_sparse_mat::reallocate_inz(nz); }
// The value is widened on the way in, and kvl_lbase_get_ncols hands it back as int64_t, so a
// 4-byte caller that reads the size again has to narrow it itself.
inline void kvl_lbase_set_incols(kvl_lbase_sparse_mat& a, int32_t n) { a.kvl_lbase_sparse_mat::set_incols(n); }
// Takes row counts up to 2147483647, the largest int32_t; a larger count has to go through
// kvl_lbase_set_lnrows.
inline void kvl_lbase_set_inrows(kvl_lbase_sparse_mat& a, int32_t m) { a.kvl_lbase_sparse_mat::set_inrows(m); }
// The full 8-byte range is open here, but a later copy into a 4-byte header by kvl_base_from_lbase
// keeps just the low 32 bits: 3000000000 rows would read there as -1294967296. Check the size
// before converting.
inline void kvl_lbase_set_lnrows(kvl_lbase_sparse_mat& a, int64_t m) { a.kvl_lbase_sparse_mat::set_lnrows(m); }
// The 4-byte family has no function of this name, its counterpart being kvl_base_set_ncols.
// Templates over both widths can use the member set_cols instead, which exists in both classes but
// dispatches virtually, whereas this call stays with the 8-byte class's own body.
inline void kvl_lbase_set_lncols(kvl_lbase_sparse_mat& a, int64_t n) { a.kvl_lbase_sparse_mat::set_lncols(n); }

#undef KVL_HEADER_NAMES
#undef KVL_HEADER_FLAG
#undef KVL_HEADER_STEP
#undef KVL_HEADER_QUERY

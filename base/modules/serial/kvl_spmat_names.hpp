// The per-member names of the sparse matrix containers: the container types kvl_?spmat_type
// and kvl_l?spmat_type, and their procedures as one-line wrappers of the container's
// operations, with the arguments in the procedures' order (kvl_d_csall, kvl_dspmat_type_move,
// kvl_dspmat_clone, kvl_d_cscnv for cscnv_np, d_mat_is_sync for the host hooks, ...).
// Included by kvl_spmat.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// Procedures of both widths; P is the member's letters ("d", "ld").
#define KVL_SPMAT_PROCS(P, V, I)                                                                                  \
  using kvl_##P##spmat_type = kvl::spmat<V, I>;                                                                  \
  inline void kvl_##P##_csall(I nr, I nc, kvl::spmat<V, I>& a, int32_t& info, std::optional<I> nz = {},          \
                              std::optional<std::string_view> type = {}, const kvl::base_mat<V, I>* mold = nullptr) { \
    a.csall(nr, nc, info, nz, type, mold);                                                                        \
  }                                                                                                               \
  inline void kvl_##P##_reallocate_nz(I nz, kvl::spmat<V, I>& a) { a.reall(nz); }                               \
  inline void kvl_##P##_trim(kvl::spmat<V, I>& a) { a.trim(); }                                                 \
  inline void kvl_##P##_free(kvl::spmat<V, I>& a) { a.free(); }                                                 \
  inline void kvl_##P##_asb(kvl::spmat<V, I>& a, const kvl::base_mat<V, I>* mold = nullptr) { a.asb(mold); }     \
  inline void kvl_##P##_reinit(kvl::spmat<V, I>& a, std::optional<bool> clear = {}) { a.reinit(clear); }        \
  inline void kvl_##P##_mold(const kvl::spmat<V, I>& a, std::unique_ptr<kvl::base_mat<V, I>>& b) { a.mold(b); } \
  inline void kvl_##P##spmat_type_move(kvl::spmat<V, I>& a, kvl::spmat<V, I>& b, int32_t& info) {               \
    a.move_alloc(b, info);                                                                                        \
  }                                                                                                               \
  inline void kvl_##P##spmat_clone(const kvl::spmat<V, I>& a, kvl::spmat<V, I>& b, int32_t& info) {             \
    a.clone(b, info);                                                                                             \
  }                                                                                                               \
  inline void kvl_##P##_get_neigh(kvl::spmat<V, I>& a, I idx, kvl::Array1<I>& neigh, I& n, int32_t& info,       \
                                  std::optional<I> lev = {}) {                                                    \
    a.get_neigh(idx, neigh, n, info, lev);                                                                        \
  }                                                                                                               \
  inline bool kvl_##P##_is_null(const kvl::spmat<V, I>& a) { return a.is_null(); }                              \
  inline bool kvl_##P##_is_bld(const kvl::spmat<V, I>& a) { return a.is_bld(); }                                \
  inline bool kvl_##P##_is_upd(const kvl::spmat<V, I>& a) { return a.is_upd(); }                                \
  inline bool kvl_##P##_is_asb(const kvl::spmat<V, I>& a) { return a.is_asb(); }                                \
  inline void kvl_##P##_set_null(kvl::spmat<V, I>& a) { a.set_null(); }                                         \
  inline void kvl_##P##_set_bld(kvl::spmat<V, I>& a) { a.set_bld(); }                                           \
  inline void kvl_##P##_set_upd(kvl::spmat<V, I>& a) { a.set_upd(); }                                           \
  inline void kvl_##P##_set_asb(kvl::spmat<V, I>& a) { a.set_asb(); }                                           \
  inline void kvl_##P##_set_dupl(int32_t n, kvl::spmat<V, I>& a) { a.set_dupl(n); }                             \
  inline void kvl_##P##_csput_a(I nz, std::span<const I> ia, std::span<const I> ja, std::span<const V> val,     \
                                kvl::spmat<V, I>& a, I imin, I imax, I jmin, I jmax, int32_t& info) {           \
    a.csput_a(nz, ia, ja, val, imin, imax, jmin, jmax, info);                                                     \
  }                                                                                                               \
  inline void kvl_##P##_csput_v(I nz, kvl::vect<I>& ia, kvl::vect<I>& ja, kvl::vect<V>& val, kvl::spmat<V, I>& a, \
                                I imin, I imax, I jmin, I jmax, int32_t& info) {                                  \
    a.csput_v(nz, ia, ja, val, imin, imax, jmin, jmax, info);                                                     \
  }                                                                                                               \
  inline void kvl_##P##_cscnv(const kvl::spmat<V, I>& a, kvl::spmat<V, I>& b, int32_t& info,                    \
                              std::optional<std::string_view> type = {}, const kvl::base_mat<V, I>* mold = nullptr, \
                              std::optional<int32_t> upd = {}, std::optional<int32_t> dupl = {}) {                \
    a.cscnv_np(b, info, type, mold, upd, dupl);                                                                   \
  }                                                                                                               \
  inline void kvl_##P##_cscnv_ip(kvl::spmat<V, I>& a, int32_t& info, std::optional<std::string_view> type = {},  \
                                 const kvl::base_mat<V, I>* mold = nullptr, std::optional<int32_t> dupl = {}) {   \
    a.cscnv_ip(info, type, mold, dupl);                                                                           \
  }                                                                                                               \
  inline void kvl_##P##_cscnv_base(const kvl::spmat<V, I>& a, kvl::base_mat<V, I>& b, int32_t& info,            \
                                   std::optional<int32_t> dupl = {}) {                                            \
    a.cscnv_base(b, info, dupl);                                                                                  \
  }                                                                                                               \
  inline void kvl_##P##_mv_from(kvl::spmat<V, I>& a, kvl::base_mat<V, I>& b) { a.mv_from_b(b); }               \
  inline void kvl_##P##_cp_from(kvl::spmat<V, I>& a, const kvl::base_mat<V, I>& b) { a.cp_from_b(b); }         \
  inline void kvl_##P##_mv_to(kvl::spmat<V, I>& a, kvl::base_mat<V, I>& b) { a.mv_to_b(b); }                   \
  inline void kvl_##P##_cp_to(const kvl::spmat<V, I>& a, kvl::base_mat<V, I>& b) { a.cp_to_b(b); }             \
  inline I kvl_##P##_get_nrows(const kvl::spmat<V, I>& a) { return a.get_nrows(); }                             \
  inline I kvl_##P##_get_ncols(const kvl::spmat<V, I>& a) { return a.get_ncols(); }                             \
  inline I kvl_##P##_get_nzeros(const kvl::spmat<V, I>& a) { return a.get_nzeros(); }                           \
  inline I kvl_##P##_get_size(const kvl::spmat<V, I>& a) { return a.get_size(); }                               \
  inline I kvl_##P##_get_nz_row(I idx, const kvl::spmat<V, I>& a) { return a.get_nz_row(idx); }                 \
  inline int32_t kvl_##P##_get_dupl(const kvl::spmat<V, I>& a) { return a.get_dupl(); }                         \
  inline std::string_view kvl_##P##_get_fmt(const kvl::spmat<V, I>& a) { return a.get_fmt(); }                  \
  inline int64_t kvl_##P##_sizeof(const kvl::spmat<V, I>& a) { return a.sizeof_(); }                            \
  inline bool kvl_##P##_is_sorted(const kvl::spmat<V, I>& a) { return a.is_sorted(); }                          \
  inline bool kvl_##P##_is_by_rows(const kvl::spmat<V, I>& a) { return a.is_by_rows(); }                        \
  inline bool kvl_##P##_is_by_cols(const kvl::spmat<V, I>& a) { return a.is_by_cols(); }                        \
  inline bool kvl_##P##_is_triangle(const kvl::spmat<V, I>& a) { return a.is_triangle(); }                      \
  inline bool kvl_##P##_is_symmetric(const kvl::spmat<V, I>& a) { return a.is_symmetric(); }                    \
  inline bool kvl_##P##_is_unit(const kvl::spmat<V, I>& a) { return a.is_unit(); }                              \
  inline bool kvl_##P##_is_upper(const kvl::spmat<V, I>& a) { return a.is_upper(); }                            \
  inline bool kvl_##P##_is_lower(const kvl::spmat<V, I>& a) { return a.is_lower(); }                            \
  inline bool kvl_##P##_is_repeatable_updates(const kvl::spmat<V, I>& a) { return a.is_repeatable_updates(); }  \
  inline bool P##_mat_is_sync(const kvl::spmat<V, I>& a) { return a.is_sync(); }                                \
  inline bool P##_mat_is_host(const kvl::spmat<V, I>& a) { return a.is_host(); }                                \
  inline bool P##_mat_is_dev(const kvl::spmat<V, I>& a) { return a.is_dev(); }                                  \
  inline void kvl_##P##_set_sorted(kvl::spmat<V, I>& a, std::optional<bool> val = {}) { a.set_sorted(val); }   \
  inline void kvl_##P##_set_triangle(kvl::spmat<V, I>& a, std::optional<bool> val = {}) { a.set_triangle(val); } \
  inline void kvl_##P##_set_symmetric(kvl::spmat<V, I>& a, std::optional<bool> val = {}) {                      \
    a.set_symmetric(val);                                                                                         \
  }                                                                                                               \
  inline void kvl_##P##_set_unit(kvl::spmat<V, I>& a, std::optional<bool> val = {}) { a.set_unit(val); }       \
  inline void kvl_##P##_set_lower(kvl::spmat<V, I>& a, std::optional<bool> val = {}) { a.set_lower(val); }     \
  inline void kvl_##P##_set_upper(kvl::spmat<V, I>& a, std::optional<bool> val = {}) { a.set_upper(val); }     \
  inline void kvl_##P##_set_repeatable_updates(kvl::spmat<V, I>& a, std::optional<bool> val = {}) {             \
    a.set_repeatable_updates(val);                                                                                \
  }                                                                                                               \
  inline void P##_mat_set_sync(kvl::spmat<V, I>& a) { a.set_sync(); }                                           \
  inline void P##_mat_set_host(kvl::spmat<V, I>& a) { a.set_host(); }                                           \
  inline void P##_mat_set_dev(kvl::spmat<V, I>& a) { a.set_dev(); }                                             \
  inline void P##_mat_sync(kvl::spmat<V, I>& a) { a.sync(); }                                                   \
  inline void kvl_##P##_clean_zeros(kvl::spmat<V, I>& a, int32_t& info) { a.clean_zeros(info); }

// Printing: print_i (kvl_?_sparse_print) and print_n (kvl_?_n_sparse_print).
#define KVL_SPMAT_PRINT_PROCS(P, V, I)                                                                           \
  inline void kvl_##P##_sparse_print(int32_t iout, const kvl::spmat<V, I>& a, kvl::opt_index_span<int64_t> iv = {}, \
                                     std::optional<std::string_view> head = {},                                  \
                                     kvl::opt_index_span<int64_t> ivr = {}, kvl::opt_index_span<int64_t> ivc = {}) { \
    a.print_i(iout, iv, head, ivr, ivc);                                                                          \
  }                                                                                                               \
  inline void kvl_##P##_n_sparse_print(std::string_view fname, const kvl::spmat<V, I>& a,                        \
                                       kvl::opt_index_span<int64_t> iv = {},                                      \
                                       std::optional<std::string_view> head = {},                                 \
                                       kvl::opt_index_span<int64_t> ivr = {}, kvl::opt_index_span<int64_t> ivc = {}) { \
    a.print_n(fname, iv, head, ivr, ivc);                                                                         \
  }

// The 4-byte procedures of their own.
#define KVL_SPMAT_PROCS_4(P, V)                                                                                   \
  inline void kvl_##P##_set_nrows(int32_t m, kvl::spmat<V, int32_t>& a) { a.set_nrows(m); }                     \
  inline void kvl_##P##_set_ncols(int32_t n, kvl::spmat<V, int32_t>& a) { a.set_ncols(n); }                     \
  inline bool kvl_##P##_is_remote_build(const kvl::spmat<V, int32_t>& a) { return a.is_remote_build(); }        \
  inline void kvl_##P##_set_remote_build(kvl::spmat<V, int32_t>& a, int32_t val = kvl_matbld_remote_) {         \
    a.set_remote_build(val);                                                                                      \
  }

// The 8-byte procedures of their own.
#define KVL_SPMAT_PROCS_8(P, V)                                                                                   \
  inline void kvl_##P##_set_lnrows(int64_t m, kvl::spmat<V, int64_t>& a) { a.set_lnrows(m); }                   \
  inline void kvl_##P##_set_inrows(int32_t m, kvl::spmat<V, int64_t>& a) { a.set_inrows(m); }                   \
  inline void kvl_##P##_set_lncols(int64_t n, kvl::spmat<V, int64_t>& a) { a.set_lncols(n); }                   \
  inline void kvl_##P##_set_incols(int32_t n, kvl::spmat<V, int64_t>& a) { a.set_incols(n); }

// Builds the whole name set for one value type in both index widths. L stays a bare token because
// the inner macros paste it: with L = d, the first call yields kvl_dspmat_type and kvl_d_csall
// over int32_t, while l##L becomes ld before the inner macro is rescanned, yielding
// kvl_ldspmat_type and kvl_ld_csall over int64_t. The width-specific sets fix their own index
// type, so each must be paired with the matching prefix: kvl_d_set_nrows takes int32_t, whereas
// kvl_ld_set_lnrows takes int64_t and kvl_ld_set_inrows takes int32_t on the same 8-byte
// container. V may not contain a top-level comma, which would split the macro arguments.
#define KVL_SPMAT_NAMES(L, V)                 \
  KVL_SPMAT_PROCS(L, V, int32_t)              \
  KVL_SPMAT_PROCS_4(L, V)                     \
  KVL_SPMAT_PROCS(l##L, V, int64_t)           \
  KVL_SPMAT_PROCS_8(l##L, V)                  \
  KVL_SPMAT_PRINT_PROCS(L, V, int32_t)        \
  KVL_SPMAT_PRINT_PROCS(l##L, V, int64_t)
// Every alias and wrapper is defined here, so the container template must already be complete and
// declare each member a wrapper calls; a compile error in any wrapper is reported against this one
// line. No semicolon is needed, since the expansion consists of complete definitions. The wrappers
// are ordinary inline functions, not templates, so several source files can include them, and
// arguments such as the std::span parameters of csput_a can convert implicitly instead of having
// to be deduced. Empty optionals are passed on as they are, leaving the default to the container.
// The helper macros can be dropped only after this expansion; the generated names stay.
KVL_FOR_EACH_VALUE_TYPE(KVL_SPMAT_NAMES)
#undef KVL_SPMAT_NAMES
#undef KVL_SPMAT_PRINT_PROCS
#undef KVL_SPMAT_PROCS_8
#undef KVL_SPMAT_PROCS_4
#undef KVL_SPMAT_PROCS

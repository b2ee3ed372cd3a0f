// The per-member procedures of the sparse matrix containers' clipping, transposes,
// index-width transfers, split and merge: one-line wrappers of the container's operations,
// with the arguments in the procedures' order (kvl_d_csclip for m_csclip, kvl_d_mv_from_l,
// kvl_ld_cp_to_ib, kvl_d_split_nd, ...). Included by kvl_spmat.hpp.
#pragma once

#include <cstdint>

// Clipping and transposes of both widths; P is the member's letters ("d", "ld").
#define KVL_SPMAT_CLIP_PROCS(P, V, I)                                                                            \
  inline void kvl_##P##_csclip(const kvl::spmat<V, I>& a, kvl::spmat<V, I>& b, int32_t& info,                   \
                               const kvl::clip_opts<I>& opts = {}) {                                             \
    a.m_csclip(b, info, opts);                                                                                   \
  }                                                                                                              \
  inline void kvl_##P##_csclip_ip(kvl::spmat<V, I>& a, int32_t& info, const kvl::clip_opts<I>& opts = {}) {     \
    a.m_csclip_ip(info, opts);                                                                                   \
  }                                                                                                              \
  inline void kvl_##P##_b_csclip(const kvl::spmat<V, I>& a, kvl::coo_sparse_mat<V, I>& b, int32_t& info,        \
                                 const kvl::clip_opts<I>& opts = {}) {                                           \
    a.b_csclip(b, info, opts);                                                                                   \
  }                                                                                                              \
  inline void kvl_##P##_clip_d(const kvl::spmat<V, I>& a, kvl::spmat<V, I>& b, int32_t& info) {                 \
    a.clip_d(b, info);                                                                                           \
  }                                                                                                              \
  inline void kvl_##P##_clip_d_ip(kvl::spmat<V, I>& a, int32_t& info) { a.clip_d_ip(info); }                    \
  inline void kvl_##P##_transp_1mat(kvl::spmat<V, I>& a) { a.transp_1mat(); }                                   \
  inline void kvl_##P##_transc_1mat(kvl::spmat<V, I>& a) { a.transc_1mat(); }                                   \
  inline void kvl_##P##_transp_2mat(const kvl::spmat<V, I>& a, kvl::spmat<V, I>& b) { a.transp_2mat(b); }       \
  inline void kvl_##P##_transc_2mat(const kvl::spmat<V, I>& a, kvl::spmat<V, I>& b) { a.transc_2mat(b); }

// The transfers of one width: P the member's letters, W the other width's letter of the
// bindings ('l' in the 4-byte containers, 'i' in the 8-byte ones), I and J the two widths.
#define KVL_SPMAT_WIDTH_PROCS(P, W, V, I, J)                                                                     \
  inline void kvl_##P##_mv_from_##W(kvl::spmat<V, I>& a, kvl::spmat<V, J>& b) { a.mv_from_##W(b); }             \
  inline void kvl_##P##_cp_from_##W(kvl::spmat<V, I>& a, const kvl::spmat<V, J>& b) { a.cp_from_##W(b); }       \
  inline void kvl_##P##_mv_to_##W(kvl::spmat<V, I>& a, kvl::spmat<V, J>& b) { a.mv_to_##W(b); }                 \
  inline void kvl_##P##_cp_to_##W(const kvl::spmat<V, I>& a, kvl::spmat<V, J>& b) { a.cp_to_##W(b); }           \
  inline void kvl_##P##_mv_from_##W##b(kvl::spmat<V, I>& a, kvl::base_mat<V, J>& b) { a.mv_from_##W##b(b); }    \
  inline void kvl_##P##_cp_from_##W##b(kvl::spmat<V, I>& a, const kvl::base_mat<V, J>& b) {                     \
    a.cp_from_##W##b(b);                                                                                         \
  }                                                                                                              \
  inline void kvl_##P##_mv_to_##W##b(kvl::spmat<V, I>& a, kvl::base_mat<V, J>& b) { a.mv_to_##W##b(b); }        \
  inline void kvl_##P##_cp_to_##W##b(const kvl::spmat<V, I>& a, kvl::base_mat<V, J>& b) { a.cp_to_##W##b(b); }

// Split and merge (4-byte containers).
#define KVL_SPMAT_SPLIT_PROCS(P, V)                                                                               \
  inline void kvl_##P##_split_nd(kvl::spmat<V, int32_t>& a, int32_t n_rows, int32_t n_cols, int32_t& info) {   \
    a.split_nd(n_rows, n_cols, info);                                                                             \
  }                                                                                                               \
  inline void kvl_##P##_merge_nd(kvl::spmat<V, int32_t>& a, int32_t n_rows, int32_t n_cols, int32_t& info) {   \
    a.merge_nd(n_rows, n_cols, info);                                                                             \
  }

// For one letter this writes 36 procedures: nine clip and transpose wrappers and eight transfers
// at each index width, plus split and merge for int32_t alone. With L = d and V = double, the
// first line gives kvl_d_csclip on spmat<double, int32_t>, the second pastes l##L into ld and
// gives kvl_ld_csclip on int64_t. The transfer lines swap both W and the index pair:
// kvl_d_mv_from_l fills a 4-byte container from an 8-byte one, kvl_ld_mv_from_i does the reverse,
// and the trailing b in kvl_d_mv_from_lb marks the form taking a base_mat. No kvl_ld_split_nd
// results.
#define KVL_SPMAT_RESHAPE_NAMES(L, V)                  \
  KVL_SPMAT_CLIP_PROCS(L, V, int32_t)                  \
  KVL_SPMAT_CLIP_PROCS(l##L, V, int64_t)               \
  KVL_SPMAT_WIDTH_PROCS(L, l, V, int32_t, int64_t)     \
  KVL_SPMAT_WIDTH_PROCS(l##L, i, V, int64_t, int32_t)  \
  KVL_SPMAT_SPLIT_PROCS(L, V)
// The helper macros are expanded here, not where KVL_SPMAT_RESHAPE_NAMES is defined, so their
// #undef lines must stay below this call. The wrappers are ordinary inline functions rather than
// templates, so their bodies are checked at this point: spmat must already be complete with each
// member they call, and clip_opts, coo_sparse_mat, base_mat and the KVL_FOR_EACH_VALUE_TYPE macro
// must be known, since only <cstdint> is included above. Being inline, they may appear in several
// translation units. The clip wrappers pass opts explicitly, so the default that counts for their
// callers is the {} written in the wrapper.
KVL_FOR_EACH_VALUE_TYPE(KVL_SPMAT_RESHAPE_NAMES)
#undef KVL_SPMAT_RESHAPE_NAMES
#undef KVL_SPMAT_SPLIT_PROCS
#undef KVL_SPMAT_WIDTH_PROCS
#undef KVL_SPMAT_CLIP_PROCS

// Typed point-to-point messages between two processes of a context: sends never block
// (the data travels in a queued copy), receives block until the message is there. Each
// element type has one tag, so messages of one type between two processes arrive in order.
//
// Rank-2 forms: `m` rows (default all) of every column, column after column; the number
// of rows of `dat` is its leading dimension. An `m` outside 0..rows, a message of more than
// 2^31-1 elements (or a leading dimension beyond it) and a send whose copy cannot be had are
// reported and end the job, because a lone return would leave the partner waiting.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/modules/kvl_const.hpp"

template <class T>
void kvl_snds(const kvl_ctxt_type& ctxt, const T& dat, int32_t dst);
template <class T>
void kvl_sndv(const kvl_ctxt_type& ctxt, std::span<const T> dat, int32_t dst);
template <class T>
void kvl_sndm(const kvl_ctxt_type& ctxt, kvl::MatView<const T> dat, int32_t dst, std::optional<int32_t> m = {});
template <class T>
void kvl_rcvs(const kvl_ctxt_type& ctxt, T& dat, int32_t src);
template <class T>
void kvl_rcvv(const kvl_ctxt_type& ctxt, std::span<T> dat, int32_t src);
template <class T>
void kvl_rcvm(const kvl_ctxt_type& ctxt, kvl::MatView<T> dat, int32_t src, std::optional<int32_t> m = {});

namespace kvl {
// A column-major view of a whole owned rank-2 array.
template <class T>
MatView<T> as_view(Array2<T>& a) {
  return {a.data(), a.extent(1), a.extent(2)};
}
template <class T>
MatView<const T> as_view(const Array2<T>& a) {
  return {a.data(), a.extent(1), a.extent(2)};
}
}  // namespace kvl

// The lettered names: m (4-byte integers), s, d (reals), e (8-byte integers).
#define KVL_P2P_NAMES(L, T)                                                                                   \
  inline void kvl_##L##snds(const kvl_ctxt_type& c, const T& d, int32_t dst) { kvl_snds<T>(c, d, dst); }      \
  inline void kvl_##L##sndv(const kvl_ctxt_type& c, std::span<const T> d, int32_t dst) { kvl_sndv<T>(c, d, dst); } \
  inline void kvl_##L##sndm(const kvl_ctxt_type& c, kvl::MatView<const T> d, int32_t dst,                     \
                            std::optional<int32_t> m = {}) {                                                  \
    kvl_sndm<T>(c, d, dst, m);                                                                                \
  }                                                                                                           \
  inline void kvl_##L##sndm(const kvl_ctxt_type& c, const kvl::Array2<T>& d, int32_t dst,                     \
                            std::optional<int32_t> m = {}) {                                                  \
    kvl_sndm<T>(c, kvl::as_view(d), dst, m);                                                                  \
  }                                                                                                           \
  inline void kvl_##L##rcvs(const kvl_ctxt_type& c, T& d, int32_t src) { kvl_rcvs<T>(c, d, src); }            \
  inline void kvl_##L##rcvv(const kvl_ctxt_type& c, std::span<T> d, int32_t src) { kvl_rcvv<T>(c, d, src); }  \
  inline void kvl_##L##rcvm(const kvl_ctxt_type& c, kvl::MatView<T> d, int32_t src,                           \
                            std::optional<int32_t> m = {}) {                                                  \
    kvl_rcvm<T>(c, d, src, m);                                                                                \
  }                                                                                                           \
  inline void kvl_##L##rcvm(const kvl_ctxt_type& c, kvl::Array2<T>& d, int32_t src,                           \
                            std::optional<int32_t> m = {}) {                                                  \
    kvl_rcvm<T>(c, kvl::as_view(d), src, m);                                                                  \
  }

KVL_P2P_NAMES(m, int32_t)
KVL_P2P_NAMES(s, float)
KVL_P2P_NAMES(d, double)
KVL_P2P_NAMES(e, int64_t)
#undef KVL_P2P_NAMES

// All-to-all-v exchanges: every process sends a block of its own length to every process
// of a context and receives one from each. Blocks are named per partner p, in rank order,
// by a count (`sdsz`, `rvsz`) and an offset counted from 0 (`bsdindx`, `brvindx`).
//
// The plain exchange moves one array through the queued sends and blocking receives; the
// triad exchange moves values with their row and column indices, straight from and into the
// caller's arrays. Every member process of the context takes part.
//
// `info` is written only on failure: 4001 when a count or offset array has fewer entries
// than the process count (nothing is exchanged). A block with a positive count that does
// not lie inside its array is reported on the error unit and the job is aborted, because
// returning alone would leave the partners waiting. Blocks with a count of 0 or less are
// neither sent nor received. A process outside the context exchanges nothing.
#pragma once

#include <cstdint>
#include <span>

#include "korvel/base/modules/kvl_const.hpp"

template <class T>
void kvl_simple_a2av(std::span<const T> valsnd, std::span<const int32_t> sdsz, std::span<const int32_t> bsdindx,
                     std::span<T> valrcv, std::span<const int32_t> rvsz, std::span<const int32_t> brvindx,
                     const kvl_ctxt_type& ctxt, int32_t& info);

// I is the index type: int64_t for the _e_ forms, int32_t for the _m_ forms.
template <class T, class I>
void kvl_simple_triad_a2av(std::span<const T> valsnd, std::span<const I> iasnd, std::span<const I> jasnd,
                           std::span<const int32_t> sdsz, std::span<const int32_t> bsdindx, std::span<T> valrcv,
                           std::span<I> iarcv, std::span<I> jarcv, std::span<const int32_t> rvsz,
                           std::span<const int32_t> brvindx, const kvl_ctxt_type& ctxt, int32_t& info);

// The lettered names: value letter L (m, s, d, e), index letter X (e, m) of the triad.
#define KVL_A2AV_TRIAD_NAME(L, T, X, I)                                                                        \
  inline void kvl_##L##_##X##_simple_triad_a2av(                                                              \
      std::span<const T> valsnd, std::span<const I> iasnd, std::span<const I> jasnd,                          \
      std::span<const int32_t> sdsz, std::span<const int32_t> bsdindx, std::span<T> valrcv, std::span<I> iarcv, \
      std::span<I> jarcv, std::span<const int32_t> rvsz, std::span<const int32_t> brvindx,                    \
      const kvl_ctxt_type& ctxt, int32_t& info) {                                                             \
    kvl_simple_triad_a2av<T, I>(valsnd, iasnd, jasnd, sdsz, bsdindx, valrcv, iarcv, jarcv, rvsz, brvindx, ctxt, \
                                info);                                                                        \
  }
#define KVL_A2AV_NAMES(L, T)                                                                                  \
  inline void kvl_##L##_simple_a2av(std::span<const T> valsnd, std::span<const int32_t> sdsz,                 \
                                    std::span<const int32_t> bsdindx, std::span<T> valrcv,                    \
                                    std::span<const int32_t> rvsz, std::span<const int32_t> brvindx,          \
                                    const kvl_ctxt_type& ctxt, int32_t& info) {                               \
    kvl_simple_a2av<T>(valsnd, sdsz, bsdindx, valrcv, rvsz, brvindx, ctxt, info);                             \
  }                                                                                                           \
  KVL_A2AV_TRIAD_NAME(L, T, e, int64_t)                                                                       \
  KVL_A2AV_TRIAD_NAME(L, T, m, int32_t)

KVL_A2AV_NAMES(m, int32_t)
KVL_A2AV_NAMES(s, float)
KVL_A2AV_NAMES(d, double)
KVL_A2AV_NAMES(e, int64_t)
#undef KVL_A2AV_NAMES
#undef KVL_A2AV_TRIAD_NAME

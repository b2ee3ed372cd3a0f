// Broadcasts and gathers over the processes of a context, for 4- and 8-byte integers (m, e)
// and reals (s, d).
// - kvl_?bcast{s,v,m}: `dat` of `root` (default 0; -1 is handed to MPI as it is) replaces
//   `dat` everywhere else.
// - kvl_?gather_s / _v: every process sends the same number n of elements; the block of
//   process p lands at resv[p*n .. p*n+n-1] on every process (root absent or -1) or on `root`.
// - kvl_?gatherv_v: process p sends szs[p] elements (szs read on the receiving processes);
//   the blocks lie back to back in rank order. A `szs` shorter than the process count writes
//   " Error: bad input sizes" to standard error and counts 0 for the missing processes.
// Counts and displacements beyond 2^31-1, negative counts and a `resv` too small for what it
// receives write a message and abort every process of the context.
#pragma once

#include <cstdint>
#include <span>

#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/penv/kvl_coll_args.hpp"

namespace kvl::penv {

// Instantiated for int32_t, int64_t, float and double.
template <class T>
void bcast(const kvl_ctxt_type& ctxt, const Section<T>& dat, const kvl_coll_args& args);
template <class T>
void gather(const kvl_ctxt_type& ctxt, const Section<const T>& dat, std::span<T> resv, const kvl_coll_args& args);
template <class T>
void gatherv(const kvl_ctxt_type& ctxt, const Section<const T>& dat, std::span<T> resv, std::span<const int32_t> szs,
             const kvl_coll_args& args);

}  // namespace kvl::penv

// The per-letter names: kvl_<L>bcast{s,v,m}, kvl_<L>gather_{s,v}, kvl_<L>gatherv_v.
#define KVL_BCAST_NAMES(L, T)                                                                              \
  inline void kvl_##L##bcasts(const kvl_ctxt_type& c, T& dat, const kvl_coll_args& a = {}) {               \
    kvl::penv::bcast(c, kvl::penv::one(dat), a);                                                           \
  }                                                                                                        \
  inline void kvl_##L##bcastv(const kvl_ctxt_type& c, kvl::penv::VecRef<T> dat, const kvl_coll_args& a = {}) { \
    kvl::penv::bcast(c, dat.section(), a);                                                                 \
  }                                                                                                        \
  inline void kvl_##L##bcastm(const kvl_ctxt_type& c, kvl::penv::MatRef<T> dat, const kvl_coll_args& a = {}) { \
    kvl::penv::bcast(c, dat.section(), a);                                                                 \
  }                                                                                                        \
  inline void kvl_##L##gather_s(const kvl_ctxt_type& c, const T& dat, std::span<T> resv,                   \
                                const kvl_coll_args& a = {}) {                                             \
    kvl::penv::gather(c, kvl::penv::one(dat), resv, a);                                                    \
  }                                                                                                        \
  inline void kvl_##L##gather_v(const kvl_ctxt_type& c, kvl::penv::VecRef<const T> dat, std::span<T> resv, \
                                const kvl_coll_args& a = {}) {                                             \
    kvl::penv::gather(c, dat.section(), resv, a);                                                          \
  }                                                                                                        \
  inline void kvl_##L##gatherv_v(const kvl_ctxt_type& c, kvl::penv::VecRef<const T> dat, std::span<T> resv, \
                                 std::span<const int32_t> szs, const kvl_coll_args& a = {}) {              \
    kvl::penv::gatherv(c, dat.section(), resv, szs, a);                                                    \
  }

KVL_BCAST_NAMES(m, int32_t)
KVL_BCAST_NAMES(e, int64_t)
KVL_BCAST_NAMES(s, float)
KVL_BCAST_NAMES(d, double)

#undef KVL_BCAST_NAMES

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

#include "base/modules/kvl_const.hpp"
#include "base/modules/penv/kvl_coll_args.hpp"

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

// m: int32_t
inline void kvl_mbcasts(const kvl_ctxt_type& c, int32_t& dat, const kvl_coll_args& a = {}) {
  kvl::penv::bcast(c, kvl::penv::one(dat), a);
}
inline void kvl_mbcastv(const kvl_ctxt_type& c, kvl::penv::VecRef<int32_t> dat, const kvl_coll_args& a = {}) {
  kvl::penv::bcast(c, dat.section(), a);
}
inline void kvl_mbcastm(const kvl_ctxt_type& c, kvl::penv::MatRef<int32_t> dat, const kvl_coll_args& a = {}) {
  kvl::penv::bcast(c, dat.section(), a);
}
inline void kvl_mgather_s(const kvl_ctxt_type& c, const int32_t& dat, std::span<int32_t> resv,
                           const kvl_coll_args& a = {}) {
  kvl::penv::gather(c, kvl::penv::one(dat), resv, a);
}
inline void kvl_mgather_v(const kvl_ctxt_type& c, kvl::penv::VecRef<const int32_t> dat, std::span<int32_t> resv,
                           const kvl_coll_args& a = {}) {
  kvl::penv::gather(c, dat.section(), resv, a);
}
inline void kvl_mgatherv_v(const kvl_ctxt_type& c, kvl::penv::VecRef<const int32_t> dat, std::span<int32_t> resv,
                            std::span<const int32_t> szs, const kvl_coll_args& a = {}) {
  kvl::penv::gatherv(c, dat.section(), resv, szs, a);
}

// e: int64_t
inline void kvl_ebcasts(const kvl_ctxt_type& c, int64_t& dat, const kvl_coll_args& a = {}) {
  kvl::penv::bcast(c, kvl::penv::one(dat), a);
}
inline void kvl_ebcastv(const kvl_ctxt_type& c, kvl::penv::VecRef<int64_t> dat, const kvl_coll_args& a = {}) {
  kvl::penv::bcast(c, dat.section(), a);
}
inline void kvl_ebcastm(const kvl_ctxt_type& c, kvl::penv::MatRef<int64_t> dat, const kvl_coll_args& a = {}) {
  kvl::penv::bcast(c, dat.section(), a);
}
inline void kvl_egather_s(const kvl_ctxt_type& c, const int64_t& dat, std::span<int64_t> resv,
                           const kvl_coll_args& a = {}) {
  kvl::penv::gather(c, kvl::penv::one(dat), resv, a);
}
inline void kvl_egather_v(const kvl_ctxt_type& c, kvl::penv::VecRef<const int64_t> dat, std::span<int64_t> resv,
                           const kvl_coll_args& a = {}) {
  kvl::penv::gather(c, dat.section(), resv, a);
}
inline void kvl_egatherv_v(const kvl_ctxt_type& c, kvl::penv::VecRef<const int64_t> dat, std::span<int64_t> resv,
                            std::span<const int32_t> szs, const kvl_coll_args& a = {}) {
  kvl::penv::gatherv(c, dat.section(), resv, szs, a);
}

// s: float
inline void kvl_sbcasts(const kvl_ctxt_type& c, float& dat, const kvl_coll_args& a = {}) {
  kvl::penv::bcast(c, kvl::penv::one(dat), a);
}
inline void kvl_sbcastv(const kvl_ctxt_type& c, kvl::penv::VecRef<float> dat, const kvl_coll_args& a = {}) {
  kvl::penv::bcast(c, dat.section(), a);
}
inline void kvl_sbcastm(const kvl_ctxt_type& c, kvl::penv::MatRef<float> dat, const kvl_coll_args& a = {}) {
  kvl::penv::bcast(c, dat.section(), a);
}
inline void kvl_sgather_s(const kvl_ctxt_type& c, const float& dat, std::span<float> resv,
                           const kvl_coll_args& a = {}) {
  kvl::penv::gather(c, kvl::penv::one(dat), resv, a);
}
inline void kvl_sgather_v(const kvl_ctxt_type& c, kvl::penv::VecRef<const float> dat, std::span<float> resv,
                           const kvl_coll_args& a = {}) {
  kvl::penv::gather(c, dat.section(), resv, a);
}
inline void kvl_sgatherv_v(const kvl_ctxt_type& c, kvl::penv::VecRef<const float> dat, std::span<float> resv,
                            std::span<const int32_t> szs, const kvl_coll_args& a = {}) {
  kvl::penv::gatherv(c, dat.section(), resv, szs, a);
}

// d: double
inline void kvl_dbcasts(const kvl_ctxt_type& c, double& dat, const kvl_coll_args& a = {}) {
  kvl::penv::bcast(c, kvl::penv::one(dat), a);
}
inline void kvl_dbcastv(const kvl_ctxt_type& c, kvl::penv::VecRef<double> dat, const kvl_coll_args& a = {}) {
  kvl::penv::bcast(c, dat.section(), a);
}
inline void kvl_dbcastm(const kvl_ctxt_type& c, kvl::penv::MatRef<double> dat, const kvl_coll_args& a = {}) {
  kvl::penv::bcast(c, dat.section(), a);
}
inline void kvl_dgather_s(const kvl_ctxt_type& c, const double& dat, std::span<double> resv,
                           const kvl_coll_args& a = {}) {
  kvl::penv::gather(c, kvl::penv::one(dat), resv, a);
}
inline void kvl_dgather_v(const kvl_ctxt_type& c, kvl::penv::VecRef<const double> dat, std::span<double> resv,
                           const kvl_coll_args& a = {}) {
  kvl::penv::gather(c, dat.section(), resv, a);
}
inline void kvl_dgatherv_v(const kvl_ctxt_type& c, kvl::penv::VecRef<const double> dat, std::span<double> resv,
                            std::span<const int32_t> szs, const kvl_coll_args& a = {}) {
  kvl::penv::gatherv(c, dat.section(), resv, szs, a);
}

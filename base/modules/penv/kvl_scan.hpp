// Prefix sums over the processes of a context, in rank order, for 4- and 8-byte integers
// (m, e) and reals (s, d): kvl_?scan_sum{s,v} gives process p the sum over processes 0..p,
// kvl_?exscan_sum{s,v} the sum over 0..p-1 and 0 on process 0. Array forms sum element by
// element. The result replaces `dat`; see kvl_coll_args.hpp for the non-blocking forms.
#pragma once

#include "base/modules/kvl_const.hpp"
#include "base/modules/penv/kvl_coll_args.hpp"

namespace kvl::penv {

// Instantiated for int32_t, int64_t, float and double.
template <class T>
void scan(const kvl_ctxt_type& ctxt, const Section<T>& dat, bool exclusive, const kvl_scan_args& args);

}  // namespace kvl::penv

// m: int32_t
inline void kvl_mscan_sums(const kvl_ctxt_type& c, int32_t& dat, const kvl_scan_args& a = {}) {
  kvl::penv::scan(c, kvl::penv::one(dat), false, a);
}
inline void kvl_mscan_sumv(const kvl_ctxt_type& c, kvl::penv::VecRef<int32_t> dat, const kvl_scan_args& a = {}) {
  kvl::penv::scan(c, dat.section(), false, a);
}
inline void kvl_mexscan_sums(const kvl_ctxt_type& c, int32_t& dat, const kvl_scan_args& a = {}) {
  kvl::penv::scan(c, kvl::penv::one(dat), true, a);
}
inline void kvl_mexscan_sumv(const kvl_ctxt_type& c, kvl::penv::VecRef<int32_t> dat, const kvl_scan_args& a = {}) {
  kvl::penv::scan(c, dat.section(), true, a);
}

// e: int64_t
inline void kvl_escan_sums(const kvl_ctxt_type& c, int64_t& dat, const kvl_scan_args& a = {}) {
  kvl::penv::scan(c, kvl::penv::one(dat), false, a);
}
inline void kvl_escan_sumv(const kvl_ctxt_type& c, kvl::penv::VecRef<int64_t> dat, const kvl_scan_args& a = {}) {
  kvl::penv::scan(c, dat.section(), false, a);
}
inline void kvl_eexscan_sums(const kvl_ctxt_type& c, int64_t& dat, const kvl_scan_args& a = {}) {
  kvl::penv::scan(c, kvl::penv::one(dat), true, a);
}
inline void kvl_eexscan_sumv(const kvl_ctxt_type& c, kvl::penv::VecRef<int64_t> dat, const kvl_scan_args& a = {}) {
  kvl::penv::scan(c, dat.section(), true, a);
}

// s: float
inline void kvl_sscan_sums(const kvl_ctxt_type& c, float& dat, const kvl_scan_args& a = {}) {
  kvl::penv::scan(c, kvl::penv::one(dat), false, a);
}
inline void kvl_sscan_sumv(const kvl_ctxt_type& c, kvl::penv::VecRef<float> dat, const kvl_scan_args& a = {}) {
  kvl::penv::scan(c, dat.section(), false, a);
}
inline void kvl_sexscan_sums(const kvl_ctxt_type& c, float& dat, const kvl_scan_args& a = {}) {
  kvl::penv::scan(c, kvl::penv::one(dat), true, a);
}
inline void kvl_sexscan_sumv(const kvl_ctxt_type& c, kvl::penv::VecRef<float> dat, const kvl_scan_args& a = {}) {
  kvl::penv::scan(c, dat.section(), true, a);
}

// d: double
inline void kvl_dscan_sums(const kvl_ctxt_type& c, double& dat, const kvl_scan_args& a = {}) {
  kvl::penv::scan(c, kvl::penv::one(dat), false, a);
}
inline void kvl_dscan_sumv(const kvl_ctxt_type& c, kvl::penv::VecRef<double> dat, const kvl_scan_args& a = {}) {
  kvl::penv::scan(c, dat.section(), false, a);
}
inline void kvl_dexscan_sums(const kvl_ctxt_type& c, double& dat, const kvl_scan_args& a = {}) {
  kvl::penv::scan(c, kvl::penv::one(dat), true, a);
}
inline void kvl_dexscan_sumv(const kvl_ctxt_type& c, kvl::penv::VecRef<double> dat, const kvl_scan_args& a = {}) {
  kvl::penv::scan(c, dat.section(), true, a);
}

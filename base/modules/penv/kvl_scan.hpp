// Prefix sums over the processes of a context, in rank order, for 4- and 8-byte integers
// (m, e) and reals (s, d): kvl_?scan_sum{s,v} gives process p the sum over processes 0..p,
// kvl_?exscan_sum{s,v} the sum over 0..p-1 and 0 on process 0. Array forms sum element by
// element. The result replaces `dat`; see kvl_coll_args.hpp for the non-blocking forms.
#pragma once

#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/penv/kvl_coll_args.hpp"

namespace kvl::penv {

// Instantiated for int32_t, int64_t, float and double.
template <class T>
void scan(const kvl_ctxt_type& ctxt, const Section<T>& dat, bool exclusive, const kvl_scan_args& args);

}  // namespace kvl::penv

// The per-letter names: kvl_<L>scan_sum{s,v} and kvl_<L>exscan_sum{s,v}.
#define KVL_SCAN_FORMS(L, T, OP, EXCLUSIVE)                                                                \
  inline void kvl_##L##OP##_sums(const kvl_ctxt_type& c, T& dat, const kvl_scan_args& a = {}) {            \
    kvl::penv::scan(c, kvl::penv::one(dat), EXCLUSIVE, a);                                                 \
  }                                                                                                        \
  inline void kvl_##L##OP##_sumv(const kvl_ctxt_type& c, kvl::penv::VecRef<T> dat, const kvl_scan_args& a = {}) { \
    kvl::penv::scan(c, dat.section(), EXCLUSIVE, a);                                                       \
  }
#define KVL_SCAN_NAMES(L, T) KVL_SCAN_FORMS(L, T, scan, false) KVL_SCAN_FORMS(L, T, exscan, true)

KVL_SCAN_NAMES(m, int32_t)
KVL_SCAN_NAMES(e, int64_t)
KVL_SCAN_NAMES(s, float)
KVL_SCAN_NAMES(d, double)

#undef KVL_SCAN_NAMES
#undef KVL_SCAN_FORMS

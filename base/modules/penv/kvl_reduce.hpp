// Collective reductions over the processes of a context: sum, maximum, minimum, absolute
// maximum and minimum (the contribution of largest or smallest magnitude, sign kept), and the
// 2-norm of partial 2-norms, for 4- and 8-byte integers (m, e) and reals (s, d), on a scalar,
// a one-dimensional (v) or a two-dimensional (m) `dat`. The result replaces `dat` in place on
// every process (root absent or -1) or on `root` alone; see kvl_coll_args.hpp for the
// non-blocking forms. Every blocking sum to all processes is one MPI_Allreduce, so equal
// inputs give bitwise equal sums.
#pragma once

#include <cstdint>

#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/penv/kvl_coll_args.hpp"

namespace kvl::penv {

enum RedOp { red_sum, red_max, red_min, red_amx, red_amn, red_nrm2 };

// One MPI reduction of the elements of `dat` (column-major); instantiated for int32_t,
// int64_t, float and double (red_nrm2 for the reals only).
template <class T>
void reduce(const kvl_ctxt_type& ctxt, const Section<T>& dat, RedOp op, const kvl_coll_args& args);

}  // namespace kvl::penv

// The per-letter names: kvl_<L><op>{s,v,m} for op in sum, max, min, amx, amn.
#define KVL_REDUCE_FORMS(L, T, OP, KIND)                                                               \
  inline void kvl_##L##OP##s(const kvl_ctxt_type& c, T& dat, const kvl_coll_args& a = {}) {            \
    kvl::penv::reduce(c, kvl::penv::one(dat), kvl::penv::KIND, a);                                     \
  }                                                                                                    \
  inline void kvl_##L##OP##v(const kvl_ctxt_type& c, kvl::penv::VecRef<T> dat, const kvl_coll_args& a = {}) { \
    kvl::penv::reduce(c, dat.section(), kvl::penv::KIND, a);                                           \
  }                                                                                                    \
  inline void kvl_##L##OP##m(const kvl_ctxt_type& c, kvl::penv::MatRef<T> dat, const kvl_coll_args& a = {}) { \
    kvl::penv::reduce(c, dat.section(), kvl::penv::KIND, a);                                           \
  }
#define KVL_REDUCE_NAMES(L, T)              \
  KVL_REDUCE_FORMS(L, T, sum, red_sum)      \
  KVL_REDUCE_FORMS(L, T, max, red_max)      \
  KVL_REDUCE_FORMS(L, T, min, red_min)      \
  KVL_REDUCE_FORMS(L, T, amx, red_amx)      \
  KVL_REDUCE_FORMS(L, T, amn, red_amn)
// The 2-norm of partial 2-norms, for the reals: kvl_<L>_nrm2{s,v}.
#define KVL_NRM2_NAMES(L, T)                                                                           \
  inline void kvl_##L##_nrm2s(const kvl_ctxt_type& c, T& dat, const kvl_coll_args& a = {}) {           \
    kvl::penv::reduce(c, kvl::penv::one(dat), kvl::penv::red_nrm2, a);                                 \
  }                                                                                                    \
  inline void kvl_##L##_nrm2v(const kvl_ctxt_type& c, kvl::penv::VecRef<T> dat, const kvl_coll_args& a = {}) { \
    kvl::penv::reduce(c, dat.section(), kvl::penv::red_nrm2, a);                                       \
  }

KVL_REDUCE_NAMES(m, int32_t)
KVL_REDUCE_NAMES(e, int64_t)
KVL_REDUCE_NAMES(s, float)
KVL_REDUCE_NAMES(d, double)
KVL_NRM2_NAMES(s, float)
KVL_NRM2_NAMES(d, double)

#undef KVL_NRM2_NAMES
#undef KVL_REDUCE_NAMES
#undef KVL_REDUCE_FORMS

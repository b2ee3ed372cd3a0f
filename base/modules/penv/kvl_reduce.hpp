// Collective reductions over the processes of a context: sum, maximum, minimum, absolute
// maximum and minimum (the contribution of largest or smallest magnitude, sign kept), and the
// 2-norm of partial 2-norms, for 4- and 8-byte integers (m, e) and reals (s, d), on a scalar,
// a one-dimensional (v) or a two-dimensional (m) `dat`. The result replaces `dat` in place on
// every process (root absent or -1) or on `root` alone; see kvl_coll_args.hpp for the
// non-blocking forms. Every blocking sum to all processes is one MPI_Allreduce, so equal
// inputs give bitwise equal sums.
#pragma once

#include <cstdint>

#include "base/modules/kvl_const.hpp"
#include "base/modules/penv/kvl_coll_args.hpp"

namespace kvl::penv {

enum RedOp { red_sum, red_max, red_min, red_amx, red_amn, red_nrm2 };

// One MPI reduction of the elements of `dat` (column-major); instantiated for int32_t,
// int64_t, float and double (red_nrm2 for the reals only).
template <class T>
void reduce(const kvl_ctxt_type& ctxt, const Section<T>& dat, RedOp op, const kvl_coll_args& args);

}  // namespace kvl::penv

// m: int32_t
inline void kvl_msums(const kvl_ctxt_type& c, int32_t& dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, kvl::penv::one(dat), kvl::penv::red_sum, a);
}
inline void kvl_msumv(const kvl_ctxt_type& c, kvl::penv::VecRef<int32_t> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_sum, a);
}
inline void kvl_msumm(const kvl_ctxt_type& c, kvl::penv::MatRef<int32_t> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_sum, a);
}
inline void kvl_mmaxs(const kvl_ctxt_type& c, int32_t& dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, kvl::penv::one(dat), kvl::penv::red_max, a);
}
inline void kvl_mmaxv(const kvl_ctxt_type& c, kvl::penv::VecRef<int32_t> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_max, a);
}
inline void kvl_mmaxm(const kvl_ctxt_type& c, kvl::penv::MatRef<int32_t> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_max, a);
}
inline void kvl_mmins(const kvl_ctxt_type& c, int32_t& dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, kvl::penv::one(dat), kvl::penv::red_min, a);
}
inline void kvl_mminv(const kvl_ctxt_type& c, kvl::penv::VecRef<int32_t> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_min, a);
}
inline void kvl_mminm(const kvl_ctxt_type& c, kvl::penv::MatRef<int32_t> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_min, a);
}
inline void kvl_mamxs(const kvl_ctxt_type& c, int32_t& dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, kvl::penv::one(dat), kvl::penv::red_amx, a);
}
inline void kvl_mamxv(const kvl_ctxt_type& c, kvl::penv::VecRef<int32_t> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_amx, a);
}
inline void kvl_mamxm(const kvl_ctxt_type& c, kvl::penv::MatRef<int32_t> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_amx, a);
}
inline void kvl_mamns(const kvl_ctxt_type& c, int32_t& dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, kvl::penv::one(dat), kvl::penv::red_amn, a);
}
inline void kvl_mamnv(const kvl_ctxt_type& c, kvl::penv::VecRef<int32_t> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_amn, a);
}
inline void kvl_mamnm(const kvl_ctxt_type& c, kvl::penv::MatRef<int32_t> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_amn, a);
}

// e: int64_t
inline void kvl_esums(const kvl_ctxt_type& c, int64_t& dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, kvl::penv::one(dat), kvl::penv::red_sum, a);
}
inline void kvl_esumv(const kvl_ctxt_type& c, kvl::penv::VecRef<int64_t> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_sum, a);
}
inline void kvl_esumm(const kvl_ctxt_type& c, kvl::penv::MatRef<int64_t> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_sum, a);
}
inline void kvl_emaxs(const kvl_ctxt_type& c, int64_t& dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, kvl::penv::one(dat), kvl::penv::red_max, a);
}
inline void kvl_emaxv(const kvl_ctxt_type& c, kvl::penv::VecRef<int64_t> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_max, a);
}
inline void kvl_emaxm(const kvl_ctxt_type& c, kvl::penv::MatRef<int64_t> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_max, a);
}
inline void kvl_emins(const kvl_ctxt_type& c, int64_t& dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, kvl::penv::one(dat), kvl::penv::red_min, a);
}
inline void kvl_eminv(const kvl_ctxt_type& c, kvl::penv::VecRef<int64_t> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_min, a);
}
inline void kvl_eminm(const kvl_ctxt_type& c, kvl::penv::MatRef<int64_t> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_min, a);
}
inline void kvl_eamxs(const kvl_ctxt_type& c, int64_t& dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, kvl::penv::one(dat), kvl::penv::red_amx, a);
}
inline void kvl_eamxv(const kvl_ctxt_type& c, kvl::penv::VecRef<int64_t> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_amx, a);
}
inline void kvl_eamxm(const kvl_ctxt_type& c, kvl::penv::MatRef<int64_t> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_amx, a);
}
inline void kvl_eamns(const kvl_ctxt_type& c, int64_t& dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, kvl::penv::one(dat), kvl::penv::red_amn, a);
}
inline void kvl_eamnv(const kvl_ctxt_type& c, kvl::penv::VecRef<int64_t> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_amn, a);
}
inline void kvl_eamnm(const kvl_ctxt_type& c, kvl::penv::MatRef<int64_t> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_amn, a);
}

// s: float
inline void kvl_ssums(const kvl_ctxt_type& c, float& dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, kvl::penv::one(dat), kvl::penv::red_sum, a);
}
inline void kvl_ssumv(const kvl_ctxt_type& c, kvl::penv::VecRef<float> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_sum, a);
}
inline void kvl_ssumm(const kvl_ctxt_type& c, kvl::penv::MatRef<float> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_sum, a);
}
inline void kvl_smaxs(const kvl_ctxt_type& c, float& dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, kvl::penv::one(dat), kvl::penv::red_max, a);
}
inline void kvl_smaxv(const kvl_ctxt_type& c, kvl::penv::VecRef<float> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_max, a);
}
inline void kvl_smaxm(const kvl_ctxt_type& c, kvl::penv::MatRef<float> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_max, a);
}
inline void kvl_smins(const kvl_ctxt_type& c, float& dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, kvl::penv::one(dat), kvl::penv::red_min, a);
}
inline void kvl_sminv(const kvl_ctxt_type& c, kvl::penv::VecRef<float> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_min, a);
}
inline void kvl_sminm(const kvl_ctxt_type& c, kvl::penv::MatRef<float> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_min, a);
}
inline void kvl_samxs(const kvl_ctxt_type& c, float& dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, kvl::penv::one(dat), kvl::penv::red_amx, a);
}
inline void kvl_samxv(const kvl_ctxt_type& c, kvl::penv::VecRef<float> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_amx, a);
}
inline void kvl_samxm(const kvl_ctxt_type& c, kvl::penv::MatRef<float> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_amx, a);
}
inline void kvl_samns(const kvl_ctxt_type& c, float& dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, kvl::penv::one(dat), kvl::penv::red_amn, a);
}
inline void kvl_samnv(const kvl_ctxt_type& c, kvl::penv::VecRef<float> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_amn, a);
}
inline void kvl_samnm(const kvl_ctxt_type& c, kvl::penv::MatRef<float> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_amn, a);
}
inline void kvl_s_nrm2s(const kvl_ctxt_type& c, float& dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, kvl::penv::one(dat), kvl::penv::red_nrm2, a);
}
inline void kvl_s_nrm2v(const kvl_ctxt_type& c, kvl::penv::VecRef<float> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_nrm2, a);
}

// d: double
inline void kvl_dsums(const kvl_ctxt_type& c, double& dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, kvl::penv::one(dat), kvl::penv::red_sum, a);
}
inline void kvl_dsumv(const kvl_ctxt_type& c, kvl::penv::VecRef<double> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_sum, a);
}
inline void kvl_dsumm(const kvl_ctxt_type& c, kvl::penv::MatRef<double> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_sum, a);
}
inline void kvl_dmaxs(const kvl_ctxt_type& c, double& dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, kvl::penv::one(dat), kvl::penv::red_max, a);
}
inline void kvl_dmaxv(const kvl_ctxt_type& c, kvl::penv::VecRef<double> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_max, a);
}
inline void kvl_dmaxm(const kvl_ctxt_type& c, kvl::penv::MatRef<double> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_max, a);
}
inline void kvl_dmins(const kvl_ctxt_type& c, double& dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, kvl::penv::one(dat), kvl::penv::red_min, a);
}
inline void kvl_dminv(const kvl_ctxt_type& c, kvl::penv::VecRef<double> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_min, a);
}
inline void kvl_dminm(const kvl_ctxt_type& c, kvl::penv::MatRef<double> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_min, a);
}
inline void kvl_damxs(const kvl_ctxt_type& c, double& dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, kvl::penv::one(dat), kvl::penv::red_amx, a);
}
inline void kvl_damxv(const kvl_ctxt_type& c, kvl::penv::VecRef<double> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_amx, a);
}
inline void kvl_damxm(const kvl_ctxt_type& c, kvl::penv::MatRef<double> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_amx, a);
}
inline void kvl_damns(const kvl_ctxt_type& c, double& dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, kvl::penv::one(dat), kvl::penv::red_amn, a);
}
inline void kvl_damnv(const kvl_ctxt_type& c, kvl::penv::VecRef<double> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_amn, a);
}
inline void kvl_damnm(const kvl_ctxt_type& c, kvl::penv::MatRef<double> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_amn, a);
}
inline void kvl_d_nrm2s(const kvl_ctxt_type& c, double& dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, kvl::penv::one(dat), kvl::penv::red_nrm2, a);
}
inline void kvl_d_nrm2v(const kvl_ctxt_type& c, kvl::penv::VecRef<double> dat, const kvl_coll_args& a = {}) {
  kvl::penv::reduce(c, dat.section(), kvl::penv::red_nrm2, a);
}

/*
 * Supplies what the index maps inherit: copying and release of the root fields, halo-owner and
 * neighbour lists, and one-value conversions built on the list conversions. A concrete class
 * overrides the list operations; the bodies here only record an error carrying the object's format
 * name. Scalar conversions settle the mask first, then hand a one-element list to the virtual
 * form, so a new class gets them without further code. Halo entries are counted from local_rows +
 * 1, which ties the owner list to the current local sizes. The settings at the end change only
 * through setters that drop values outside their range.
 */
#include "korvel/base/modules/desc/kvl_indx_map.hpp"

#include <algorithm>
#include <new>

#include "korvel/base/internals/kvi_fnd_owner.hpp"
#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/desc/kvl_map_forms.hpp"
#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/base/serial/sort/kvl_msort.hpp"

namespace {

int32_t cd_maxspace = -1;
int32_t samplesize = 32;
int32_t kvi_adj_alg = kvi_adj_fnd_irecv_;

}  // namespace

// ---- Object life ----

std::unique_ptr<kvl_indx_map> kvl_indx_map::mold() const { return kvl::maps::fresh_map<kvl_indx_map>(); }

// Stops at the first list that cannot be copied, leaving out with the scalars and the lists copied
// before it; callers decide whether such a partial map survives.
int32_t kvl_indx_map::copy_root_to(kvl_indx_map& out) const {
  out.state = state;
  out.ctxt = ctxt;
  out.mpic = mpic;
  out.global_rows = global_rows;
  out.global_cols = global_cols;
  out.local_rows = local_rows;
  out.local_cols = local_cols;
  out.parts = parts;
  int32_t info = 0;
  kvl_ab_cpy(tempvg, out.tempvg, info);
  if (info == 0) kvl_ab_cpy(oracle, out.oracle, info);
  if (info == 0) kvl_ab_cpy(halo_owner, out.halo_owner, info);
  if (info == 0) kvl_ab_cpy(p_adjcncy, out.p_adjcncy, info);
  return info;
}

void kvl_indx_map::cpy(std::unique_ptr<kvl_indx_map>& outmap, int32_t& info) const {
  kvl_err_scope es("base_cpy");
  info = 0;
  // Built apart and moved in last, so that cpy(x) into the holder of x itself reads x whole.
  std::unique_ptr<kvl_indx_map> fresh = outmap ? outmap->mold() : kvl_indx_map().mold();
  if (!fresh) {
    info = es.fail(kvl_err_alloc_dealloc_);
    return;
  }
  info = copy_root_to(*fresh);
  if (info != 0) es.mark_failed();
  // Runs after a failed copy as well, so outmap can end up holding a map without some of its
  // lists; info tells the two cases apart.
  outmap = std::move(fresh);
}

void kvl_indx_map::clone_as(std::unique_ptr<kvl_indx_map>& outmap, int32_t& info, std::string_view name) const {
  kvl_err_scope es(name);
  info = 0;
  // An output holding this very map is released only once the copy stands.
  const bool self = outmap.get() == this;
  // A different old map is freed before the copy is tried, so a later failure leaves outmap empty;
  // when outmap holds this map, a failure leaves it intact.
  if (outmap && !self) {
    outmap->free();
    outmap.reset();
  }
  std::unique_ptr<kvl_indx_map> fresh = mold();
  if (!fresh) {
    info = es.fail(kvl_err_alloc_dealloc_);
    return;
  }
  if (copy_root_to(*fresh) != 0 || copy_own_fields(*fresh) != 0) {
    info = es.fail(kvl_err_from_subroutine_);
    return;
  }
  // The next assignment destroys this map, so no member may be read from here on.
  if (self) outmap->free();
  outmap = std::move(fresh);
}

void kvl_indx_map::clone(std::unique_ptr<kvl_indx_map>& outmap, int32_t& info) const {
  (void)outmap;
  info = missing_override("base_clone");
}

void kvl_indx_map::set_null() {
  state = kvl_map_state_null_;
  ctxt.release();
  mpic.reset();
  global_rows = -1;
  global_cols = -1;
  local_rows = -1;
  local_cols = -1;
}

void kvl_indx_map::free() { set_null(); }

void kvl_indx_map::init_null(const kvl_ctxt_type& c, int32_t& info) {
  info = 0;
  // The order matters: set_null releases ctxt, so storing the new context first would lose it.
  set_null();
  ctxt = c;
}

void kvl_indx_map::init_vl(const kvl_ctxt_type& c, std::span<const int64_t> vl, int32_t& info) {
  (void)c;
  (void)vl;
  info = missing_override("base_init_vl");
}

void kvl_indx_map::asb(int32_t& info) { info = missing_override("base_asb"); }
void kvl_indx_map::reinit(int32_t& info) { info = missing_override("base_reinit"); }

int64_t kvl_indx_map::sizeof_() const { return 8 * kvl_sizeof_ip; }

int32_t kvl_indx_map::missing_override(std::string_view name) const {
  // get_fmt is virtual, so the record names the format of the actual object although this body
  // lives in the root.
  kvl_err_scope es(name);
  return es.fail(kvl_err_missing_override_method_, {.a_err = get_fmt()});
}

void kvl_indx_map::rank_np(int32_t& iam, int32_t& np) const { kvl_info_mpik(ctxt, iam, np); }

bool kvl::maps::usable_context(const kvl_ctxt_type& c, int32_t& iam, int32_t& np, std::string_view invalid) {
  kvl_info_mpik(c, iam, np);
  if (np >= 0) return true;
  write_line(kvl_err_unit, kvl::fmt::FreeLine() << invalid);
  return false;
}

// ---- Halo owners and neighbours ----

void kvl_indx_map::set_halo_owner(std::span<const int32_t> v, int32_t& info) {
  info = 0;
  const int64_t nhal = static_cast<int64_t>(local_cols) - local_rows;
  const int64_t nv = static_cast<int64_t>(v.size());
  // With local_rows 10 and local_cols 14 there are 4 halo places: a list of 3 is reported yet
  // stored as 3 owners, while one of 6 is cut to its first 4 without a message.
  if (nv < nhal) {
    kvl::maps::write_line(kvl::io::stderr_unit, kvl::fmt::FreeLine()
                                                    << "Error: set_halo_owner small size " << nv << nhal);
  }
  const int64_t n = std::max<int64_t>(0, std::min(nv, nhal));
  kvl::Array1<int32_t> h;
  if (kvl::alloc_fault::take_failure() || !h.allocate(n)) {
    info = kvl_err_alloc_dealloc_;
    return;
  }
  std::copy_n(v.begin(), n, h.begin());
  // Replaced only after the new list is complete, so a failed allocation keeps the previous
  // owners.
  halo_owner = std::move(h);
}

void kvl_indx_map::get_halo_owner(kvl::Array1<int32_t>& v, int32_t& info) const {
  info = 0;
  v.deallocate();
  if (halo_owner.allocated()) kvl_ab_cpy(halo_owner, v, info);
}

void kvl_indx_map::qry_halo_owner_s(int32_t xin, int32_t& xout, int32_t& info) const {
  info = 0;
  xout = -1;
  if (!halo_owner.allocated()) return;
  // The owner list can be shorter than the halo. With local_rows 10, local_cols 14 and 3 stored
  // owners, top is min(14, 13) = 13: local index 12 reads halo_owner(2), while 14 keeps -1.
  const int64_t top = std::min<int64_t>(local_cols, static_cast<int64_t>(local_rows) + halo_owner.size());
  if (local_rows < xin && xin <= top) xout = halo_owner(xin - local_rows);
}

void kvl_indx_map::qry_halo_owner_v(std::span<const int32_t> xin, std::span<int32_t> xout, int32_t& info) const {
  info = 0;
  // Filling the whole output first gives -1 to positions beyond the shorter list as well as to
  // indices with no known owner.
  std::fill(xout.begin(), xout.end(), -1);
  const std::size_t n = std::min(xin.size(), xout.size());
  for (std::size_t i = 0; i < n; ++i) qry_halo_owner_s(xin[i], xout[i], info);
}

kvl::Array1<int32_t> kvl_indx_map::get_p_adjcncy() const {
  kvl::Array1<int32_t> v;
  int32_t info = 0;
  kvl_ab_cpy(p_adjcncy, v, info);
  return v;
}

void kvl_indx_map::xtnd_p_adjcncy(std::span<const int32_t> val) {
  const int64_t isz = p_adjcncy.size(), nv = static_cast<int64_t>(val.size());
  kvl::Array1<int32_t> w;
  // A list that cannot grow is left as it was.
  if (kvl::alloc_fault::take_failure() || !w.allocate(isz + nv)) return;
  std::copy_n(p_adjcncy.begin(), isz, w.begin());
  std::copy_n(val.begin(), nv, w.begin() + isz);
  int32_t nout = 0;
  kvl_mmsort_u(kvl::StridedView<int32_t>(w.data(), w.size()), nout);
  if (nout == 0 && w.size() > 0) return;  // the sort could not run
  // The sort leaves the distinct values at the front, and only those are kept: merging 4, 2 into
  // 1, 4 gives w = 1, 4, 4, 2, then nout = 3 and the list 1, 2, 4.
  kvl::Array1<int32_t> r;
  if (!r.allocate(nout)) return;
  std::copy_n(w.begin(), nout, r.begin());
  p_adjcncy = std::move(r);
}

void kvl_indx_map::fnd_owner(std::span<const int64_t> idx, kvl::Array1<int32_t>& iprc, int32_t& info,
                             kvl::Array1<int32_t>* adj) {
  kvi_indx_map_fnd_owner(idx, iprc, *this, info, adj);
}

// ---- Conversions: the root has none ----

void kvl_indx_map::lg2lv1(std::span<int64_t>, int32_t& info, kvl_mask_v, bool) { info = missing_override("base_lg2l"); }
void kvl_indx_map::lg2lv2(std::span<const int64_t>, std::span<int32_t>, int32_t& info, kvl_mask_v, bool) {
  info = missing_override("base_lg2l");
}
void kvl_indx_map::lg2lv1_ins(std::span<int64_t>, int32_t& info, kvl_mask_v, kvl_lidx_v) {
  info = missing_override("base_lg2l_ins");
}
void kvl_indx_map::lg2lv2_ins(std::span<const int64_t>, std::span<int32_t>, int32_t& info, kvl_mask_v, kvl_lidx_v) {
  info = missing_override("base_lg2l_ins");
}
void kvl_indx_map::ll2gv1(std::span<int64_t>, int32_t& info, kvl_mask_v, bool) { info = missing_override("base_ll2g"); }
void kvl_indx_map::ll2gv2(std::span<const int32_t>, std::span<int64_t>, int32_t& info, kvl_mask_v, bool) {
  info = missing_override("base_ll2g");
}

// ---- Scalar forms: one-element lists of the one-argument list form of their family ----

namespace {
bool masked_out(const std::optional<bool>& mask) { return mask.has_value() && !*mask; }
}  // namespace

void kvl_indx_map::lg2ls1(int64_t& idx, int32_t& info, std::optional<bool> mask, bool owned) {
  info = 0;
  if (masked_out(mask)) return;
  lg2lv1(std::span<int64_t>(&idx, 1), info, {}, owned);
}

void kvl_indx_map::lg2ls2(int64_t idxin, int32_t& idxout, int32_t& info, std::optional<bool> mask, bool owned) {
  info = 0;
  if (masked_out(mask)) return;
  int64_t v = idxin;
  lg2lv1(std::span<int64_t>(&v, 1), info, {}, owned);
  // Stored even when info reports a failure, so idxout means something only after info has been
  // checked.
  idxout = static_cast<int32_t>(v);
}

void kvl_indx_map::lg2ls1_ins(int64_t& idx, int32_t& info, std::optional<bool> mask, std::optional<int32_t> lidx) {
  info = 0;
  if (masked_out(mask)) return;
  kvl_lidx_v l;
  // The span points into the by-value parameter lidx, which lives until the call below returns.
  if (lidx) l = std::span<const int32_t>(&*lidx, 1);
  lg2lv1_ins(std::span<int64_t>(&idx, 1), info, {}, l);
}

void kvl_indx_map::lg2ls2_ins(int64_t idxin, int32_t& idxout, int32_t& info, std::optional<bool> mask,
                              std::optional<int32_t> lidx) {
  info = 0;
  int64_t v = idxin;
  // The class chooses what a masked-out call leaves behind. With idxin 7 and mask false, this
  // branch stores 7 in idxout, since lg2ls1_ins returns with v unchanged; the other path leaves
  // idxout as it was.
  if (copies_before_mask(scalar_form::lg2ls2_ins)) {
    lg2ls1_ins(v, info, mask, lidx);
    idxout = static_cast<int32_t>(v);
    return;
  }
  if (masked_out(mask)) return;
  lg2ls1_ins(v, info, {}, lidx);
  idxout = static_cast<int32_t>(v);
}

void kvl_indx_map::ll2gs1(int64_t& idx, int32_t& info, std::optional<bool> mask, bool owned) {
  info = 0;
  if (masked_out(mask)) return;
  ll2gv1(std::span<int64_t>(&idx, 1), info, {}, owned);
}

void kvl_indx_map::ll2gs2(int32_t idxin, int64_t& idxout, int32_t& info, std::optional<bool> mask, bool owned) {
  info = 0;
  if (copies_before_mask(scalar_form::ll2gs2)) {
    // The conversion then works in place on idxout, so a masked-out call leaves the local number
    // there: 3 in gives 3 out.
    idxout = idxin;
    ll2gs1(idxout, info, mask, owned);
    return;
  }
  if (masked_out(mask)) return;
  int64_t v = idxin;
  ll2gv1(std::span<int64_t>(&v, 1), info, {}, owned);
  idxout = v;
}

// ---- Module settings ----

int32_t kvl_cd_get_maxspace() { return cd_maxspace; }
void kvl_cd_set_maxspace(int32_t ith) {
  if (ith > 0) cd_maxspace = ith;
}
int32_t kvl_cd_get_samplesize() { return samplesize; }
void kvl_cd_set_samplesize(int32_t ith) {
  if (ith > 0) samplesize = ith;
}
int32_t kvi_get_adj_alg() { return kvi_adj_alg; }
void kvi_set_adj_alg(int32_t ialg) {
  // Values outside 0..kvi_adj_alg_max_ are ignored without a report, which keeps the format switch
  // below off its default branch.
  if (ialg >= 0 && ialg <= kvi_adj_alg_max_) kvi_adj_alg = ialg;
}
kvl::FixedText<20> kvi_get_adj_alg_fmt() {
  switch (kvi_adj_alg) {
    case kvi_adj_fnd_irecv_:
      return kvl::FixedText<20>(std::string_view("MPI_ISEND/IRECV"));
    case kvi_adj_fnd_a2av_:
      return kvl::FixedText<20>(std::string_view("MPI_A2AV"));
    case kvi_adj_fnd_pbrcv_:
      return kvl::FixedText<20>(std::string_view("KVL_SND/RCV"));
    default:
      return kvl::FixedText<20>(std::string_view("Unknown ?"));
  }
}

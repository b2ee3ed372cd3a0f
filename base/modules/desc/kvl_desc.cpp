// The descriptor record: forwarding to the map, copies, moves, release, size and settings.
#include "korvel/base/modules/desc/kvl_desc.hpp"

#include <algorithm>
#include <new>
#include <numeric>

#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"

namespace {

// A size counts as large only when it exceeds this value; the setters accept positive values only.
int64_t cd_large_threshold = 1048576;
// Stays within 1..3, because the setter ignores other values.
int32_t sp_a2av_alg = 1;

// The four integer-vector copies, in the order halo, extended halo, overlap, overlap-to-master.
template <class D>
auto vectors(D& d) {
  // D deduces as const for a source and non-const for a destination. Copy and transfer pair the
  // entries of two such arrays by index, so both sides must get their order from here.
  return std::array{&d.v_halo_index, &d.v_ext_index, &d.v_ovrlap_index, &d.v_ovr_mst_idx};
}

// dst becomes a deep copy of src's arrays, map and vectors (each destination released first;
// an absent source leaves it absent). Returns 0, or the code of the first copy that failed
// with its callee's name in `failed`.
int32_t copy_record(const kvl_desc_type& src, kvl_desc_type& dst, std::string_view& failed) {
  dst.base_desc = src.base_desc;
  dst.alloc_failed = src.alloc_failed;
  int32_t info = 0;
  // Once one copy fails the later calls do nothing, so info and failed keep describing the first
  // failure.
  auto copy = [&](const auto& from, auto& to) {
    if (info != 0) return;
    // The array copy returns early on an unallocated source without touching its destination, so
    // without this release dst would keep its old array.
    to.deallocate();
    kvl_ab_cpy(from, to, info);
    if (info != 0) failed = "kvl_ab_cpy";
  };
  copy(src.halo_index, dst.halo_index);
  copy(src.ext_index, dst.ext_index);
  copy(src.ovrlap_index, dst.ovrlap_index);
  copy(src.bnd_elem, dst.bnd_elem);
  copy(src.ovrlap_elem, dst.ovrlap_elem);
  copy(src.ovr_mst_idx, dst.ovr_mst_idx);
  copy(src.lprm, dst.lprm);
  copy(src.idx_space, dst.idx_space);
  // A failure stops here with dst holding only the arrays copied so far; its map and vectors have
  // not been touched yet.
  if (info != 0) return info;
  if (src.indxmap) {
    src.indxmap->clone(dst.indxmap, info);
    if (info != 0) {
      failed = "clone";
      return info;
    }
  } else {
    dst.indxmap.reset();
  }
  const auto from = vectors(src);
  const auto to = vectors(dst);
  for (std::size_t k = 0; k < from.size(); ++k) {
    // The vector's clone reads its source only.
    const_cast<kvl_i_vect_type*>(from[k])->clone(*to[k], info);
    if (info != 0) {
      failed = "clone";
      return info;
    }
  }
  return 0;
}

// The flush after each line gets the trace out even if the process stops abruptly soon afterwards.
void trace(int32_t iam, std::string_view name, std::string_view what) {
  const int32_t unit = kvl_get_debug_unit();
  kvl::io::write_line(unit, (kvl::fmt::FreeLine() << iam << name << what).str());
  kvl::io::flush(unit);
}

// Runs f on the map under the routine `name`: 1122 without a map, the map's code pushed as
// it came.
template <class F>
void through_map(kvl_desc_type& d, std::string_view name, int32_t& info, F&& f) {
  // The scope opens before the map is tested, so a missing map is also recorded under the name of
  // the calling routine.
  kvl_err_scope es(name);
  info = 0;
  if (!d.indxmap) {
    info = es.fail(kvl_err_invalid_cd_state_);
    return;
  }
  f(*d.indxmap);
  if (info != 0) es.fail(info);
}

}  // namespace

// ---- Copies ----

kvl_desc_type::kvl_desc_type(const kvl_desc_type& o) {
  // A constructor has no info argument, so any failed copy, whatever its code, reaches the caller
  // as std::bad_alloc.
  std::string_view failed;
  if (copy_record(o, *this, failed) != 0) throw std::bad_alloc();
}

kvl_desc_type& kvl_desc_type::operator=(const kvl_desc_type& o) {
  if (this != &o) {
    // The copy is built apart and only then moved in, so a copy that throws leaves the target as
    // it was.
    kvl_desc_type tmp(o);
    *this = std::move(tmp);
  }
  return *this;
}

// ---- Queries ----

int64_t kvl_desc_type::sizeof_() const {
  // The elements of the eight arrays are counted together and charged at one size, kvl_sizeof_ip;
  // the map and the four vectors then add the sizes they report themselves.
  const int64_t n = halo_index.size() + ext_index.size() + bnd_elem.size() + ovrlap_index.size() +
                    ovrlap_elem.size() + ovr_mst_idx.size() + lprm.size() + idx_space.size();
  int64_t s = kvl_sizeof_ip * n;
  if (indxmap) s += indxmap->sizeof_();
  for (const kvl_i_vect_type* v : vectors(*this)) s += v->sizeof_();
  return s;
}

// Builds the local indices 1..n and lets the map convert them in place, where n is the owned rows
// (get_lr) or all local columns (get_lc).
kvl::Array1<int64_t> kvl_desc_type::get_global_indices(bool owned) const {
  kvl::Array1<int64_t> r;
  if (!indxmap) {
    // Without a map the result is an array of length zero, not an error.
    r.allocate(0);
    return r;
  }
  // A negative count from the map is treated as zero, so the allocation below never sees a
  // negative length.
  const int32_t n = std::max(0, owned ? indxmap->get_lr() : indxmap->get_lc());
  if (!r.allocate(n)) return r;
  // For n = 3 this writes 1 2 3, which ll2gv1 then overwrites with the global index of each.
  std::iota(r.begin(), r.end(), int64_t{1});
  int32_t info = 0;
  indxmap->ll2gv1(std::span<int64_t>(r.data(), r.size()), info, {}, owned);
  return r;
}

void kvl_desc_type::fnd_owner(std::span<const int64_t> idx, kvl::Array1<int32_t>& iprc, int32_t& info) {
  // The old result is dropped before the map is looked at, so a descriptor without a map returns
  // 1122 and an unallocated iprc.
  iprc.deallocate();
  through_map(*this, "cd_fnd_owner", info, [&](kvl_indx_map& m) { m.fnd_owner(idx, iprc, info); });
}

// ---- Conversions ----

void kvl_desc_type::g2ls1(int64_t& idx, int32_t& info, std::optional<bool> mask, bool owned) {
  // The forms ending in 1 overwrite their 64-bit argument, while those ending in 2 write a
  // separate 32-bit local index. All four report under the same routine name, so an error record
  // does not tell which one was called.
  through_map(*this, "cd_g2l", info, [&](kvl_indx_map& m) { m.lg2ls1(idx, info, mask, owned); });
}
void kvl_desc_type::g2ls2(int64_t idxin, int32_t& idxout, int32_t& info, std::optional<bool> mask, bool owned) {
  through_map(*this, "cd_g2l", info, [&](kvl_indx_map& m) { m.lg2ls2(idxin, idxout, info, mask, owned); });
}
void kvl_desc_type::g2lv1(std::span<int64_t> idx, int32_t& info, kvl_mask_v mask, bool owned) {
  through_map(*this, "cd_g2l", info, [&](kvl_indx_map& m) { m.lg2lv1(idx, info, mask, owned); });
}
void kvl_desc_type::g2lv2(std::span<const int64_t> idxin, std::span<int32_t> idxout, int32_t& info, kvl_mask_v mask,
                          bool owned) {
  through_map(*this, "cd_g2l", info, [&](kvl_indx_map& m) { m.lg2lv2(idxin, idxout, info, mask, owned); });
}
// The inserting forms take an optional lidx where the plain lookups take the owned flag; otherwise
// they go through the map in the same way.
void kvl_desc_type::g2ls1_ins(int64_t& idx, int32_t& info, std::optional<bool> mask, std::optional<int32_t> lidx) {
  through_map(*this, "cd_g2l_ins", info, [&](kvl_indx_map& m) { m.lg2ls1_ins(idx, info, mask, lidx); });
}
void kvl_desc_type::g2ls2_ins(int64_t idxin, int32_t& idxout, int32_t& info, std::optional<bool> mask,
                              std::optional<int32_t> lidx) {
  through_map(*this, "cd_g2l_ins", info, [&](kvl_indx_map& m) { m.lg2ls2_ins(idxin, idxout, info, mask, lidx); });
}
void kvl_desc_type::g2lv1_ins(std::span<int64_t> idx, int32_t& info, kvl_mask_v mask, kvl_lidx_v lidx) {
  through_map(*this, "cd_g2l_ins", info, [&](kvl_indx_map& m) { m.lg2lv1_ins(idx, info, mask, lidx); });
}
void kvl_desc_type::g2lv2_ins(std::span<const int64_t> idxin, std::span<int32_t> idxout, int32_t& info,
                              kvl_mask_v mask, kvl_lidx_v lidx) {
  through_map(*this, "cd_g2l_ins", info, [&](kvl_indx_map& m) { m.lg2lv2_ins(idxin, idxout, info, mask, lidx); });
}
void kvl_desc_type::l2gs1(int64_t& idx, int32_t& info, std::optional<bool> mask, bool owned) {
  through_map(*this, "cd_l2g", info, [&](kvl_indx_map& m) { m.ll2gs1(idx, info, mask, owned); });
}
void kvl_desc_type::l2gs2(int32_t idxin, int64_t& idxout, int32_t& info, std::optional<bool> mask, bool owned) {
  through_map(*this, "cd_l2g", info, [&](kvl_indx_map& m) { m.ll2gs2(idxin, idxout, info, mask, owned); });
}
void kvl_desc_type::l2gv1(std::span<int64_t> idx, int32_t& info, kvl_mask_v mask, bool owned) {
  through_map(*this, "cd_l2g", info, [&](kvl_indx_map& m) { m.ll2gv1(idx, info, mask, owned); });
}
void kvl_desc_type::l2gv2(std::span<const int32_t> idxin, std::span<int64_t> idxout, int32_t& info, kvl_mask_v mask,
                          bool owned) {
  through_map(*this, "cd_l2g", info, [&](kvl_indx_map& m) { m.ll2gv2(idxin, idxout, info, mask, owned); });
}

// ---- Life cycle ----

void kvl_desc_type::destroy() {
  halo_index.deallocate();
  ext_index.deallocate();
  bnd_elem.deallocate();
  ovrlap_index.deallocate();
  ovrlap_elem.deallocate();
  ovr_mst_idx.deallocate();
  lprm.deallocate();
  idx_space.deallocate();
  // The map releases its own contents before the object is deleted. The test lets destroy run on a
  // descriptor that never had a map or has already been destroyed.
  if (indxmap) {
    indxmap->free();
    indxmap.reset();
  }
  for (kvl_i_vect_type* v : {&v_halo_index, &v_ovrlap_index, &v_ext_index, &v_ovr_mst_idx}) {
    // The release code of each vector is dropped, since destroy has no way to report it and must
    // go on to the next vector.
    int32_t st = 0;
    v->free(st);
  }
  nullify();
  alloc_failed = false;
}

// Nothing in destroy reports a failure, so info is 0 on return.
void kvl_desc_type::free(int32_t& info) {
  kvl_err_scope es("kvl_cdfree");
  info = 0;
  destroy();
}

void kvl_cdfree(kvl_desc_type& desc, int32_t& info) { desc.free(info); }

void kvl_desc_type::clone(kvl_desc_type& desc_out, int32_t& info) const { kvl_cd_clone(*this, desc_out, info); }

void kvl_cd_clone(const kvl_desc_type& desc, kvl_desc_type& desc_out, int32_t& info) {
  // With an error already pending the routine returns before info is set, so info keeps the
  // caller's value and desc_out its contents.
  if (kvl_get_errstatus() != 0) return;
  const kvl_ctxt_type ctxt = desc.get_context();
  kvl_err_scope es("kvl_cdcpy", ctxt);
  info = 0;
  // This test must come before desc_out is freed, or cloning a descriptor onto itself would
  // destroy the source.
  if (&desc == &desc_out) return;
  const bool tracing = kvl_get_debug_level() >= 1;
  int32_t iam = -1, np = -1;
  kvl_info_mpik(ctxt, iam, np);
  if (tracing) trace(iam, es.name(), ": Entered");
  desc_out.free(info);
  // Set after the release because free clears the flag. An invalid source passes its flag on too,
  // although nothing else is copied from it.
  desc_out.alloc_failed = desc.alloc_failed;
  // An invalid source is not an error: desc_out ends up released and info stays 0.
  if (!desc.is_valid()) return;
  if (np == -1) {
    info = es.fail(kvl_err_context_error_);
    return;
  }
  std::string_view failed;
  // The code of the failed copy is not passed on; es.fail_from supplies info and receives the name
  // of the callee that failed.
  if (copy_record(desc, desc_out, failed) != 0) {
    info = es.fail_from(failed);
    return;
  }
  if (tracing) trace(iam, es.name(), ": Done");
}

// Moves the arrays, map and vector storage instead of copying them, then frees desc, so the source
// ends up empty. An invalid source just releases desc_out.
void kvl_cdtransfer(kvl_desc_type& desc, kvl_desc_type& desc_out, int32_t& info) {
  if (kvl_get_errstatus() != 0) return;
  kvl_err_scope es("kvl_cdtransfer");
  info = 0;
  if (&desc == &desc_out) return;
  if (desc.is_valid()) {
    int32_t iam = -1, np = -1;
    kvl_info_mpik(desc.get_context(), iam, np);
    desc_out.halo_index = std::move(desc.halo_index);
    desc_out.bnd_elem = std::move(desc.bnd_elem);
    desc_out.ovrlap_elem = std::move(desc.ovrlap_elem);
    desc_out.ovrlap_index = std::move(desc.ovrlap_index);
    desc_out.ovr_mst_idx = std::move(desc.ovr_mst_idx);
    desc_out.ext_index = std::move(desc.ext_index);
    desc_out.lprm = std::move(desc.lprm);
    desc_out.idx_space = std::move(desc.idx_space);
    // The map being replaced is freed explicitly, as destroy does, before the assignment deletes
    // it.
    if (desc_out.indxmap) desc_out.indxmap->free();
    desc_out.indxmap = std::move(desc.indxmap);
    // The storage objects move over; desc_out's vectors keep their own settings, as a clone
    // would leave them.
    const auto from = vectors(desc);
    const auto to = vectors(desc_out);
    for (std::size_t k = 0; k < from.size(); ++k) {
      int32_t st = 0;
      // The old storage is released through the vector while it still holds it; the next line then
      // replaces the pointer.
      to[k]->free(st);
      to[k]->v = std::move(from[k]->v);
    }
    if (kvl_get_debug_level() >= 1) trace(iam, es.name(), ": end");
  } else {
    kvl_cdfree(desc_out, info);
  }
  // Runs on both paths; after a transfer it clears what the moves left behind, including the
  // source vectors.
  kvl_cdfree(desc, info);
  info = 0;
}

void kvl_desc_type::cnv(const kvl_i_base_vect_type& mold) {
  // The class is taken first: mold may be one of the storage objects converted below.
  const std::unique_ptr<kvl_i_base_vect_type> proto = mold.make_empty();
  // When mold yields no empty object, all four vectors keep their present storage class.
  if (!proto) return;
  for (kvl_i_vect_type* v : vectors(*this)) v->cnv(proto.get());
}

void kvl_cd_set_ovl_asb(kvl_desc_type& desc, int32_t& info) {
  info = 0;
  // Only an assembled map changes state; with no map, or one in another state, the call does
  // nothing and still returns info 0.
  if (desc.indxmap && desc.indxmap->is_asb()) desc.indxmap->set_state(kvl_map_state_ovl_assembled_);
}

// ---- Settings ----

int64_t kvl_cd_get_large_threshold() { return cd_large_threshold; }
void kvl_l_cd_set_large_threshold(int64_t ith) {
  if (ith > 0) cd_large_threshold = ith;
}
void kvl_i_cd_set_large_threshold(int32_t ith) { kvl_l_cd_set_large_threshold(ith); }
bool kvl_cd_is_large_size(int64_t m) { return m > cd_large_threshold; }
bool kvl_cd_choose_large_state(const kvl_ctxt_type& ctxt, int64_t m) {
  int32_t iam = -1, np = -1;
  kvl_info_mpik(ctxt, iam, np);
  // Both conditions are needed: with the default threshold, m = 1048577 gives true on 3 processes
  // but false on 2.
  return kvl_cd_is_large_size(m) && np > 2;
}
void kvl_e_set_sp_a2av_alg(int64_t val) {
  // The range is tested in 64 bits before narrowing, so 4294967297 is ignored instead of being cut
  // down to 1.
  if (val >= 1 && val <= 3) sp_a2av_alg = static_cast<int32_t>(val);
}
void kvl_m_set_sp_a2av_alg(int32_t val) { kvl_e_set_sp_a2av_alg(val); }
int32_t kvl_m_get_sp_a2av_alg() { return sp_a2av_alg; }

// Descriptor assembly, the temporary halo and overlap builders, the element builders and
// reinitialisation.
#include "korvel/base/tools/kvl_cdasb.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <utility>
#include <vector>

#include "korvel/base/internals/kvi_common.hpp"
#include "korvel/base/internals/kvi_fnd_owner.hpp"
#include "korvel/base/internals/kvi_xch_lists.hpp"
#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/infra/kvl_text.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"

namespace {


// No copy is made: the span is valid only while the array is neither reallocated nor destroyed.
std::span<const int32_t> view(const kvl::Array1<int32_t>& a) {
  return {a.data(), static_cast<std::size_t>(a.size())};
}

// Calls f(receive indices, send indices) for each record of an assembled list; stops at -1
// or where a record would run past the end of the list.
template <class L, class F>
void each_assembled(L l, F&& f) {
  const auto n = static_cast<int64_t>(l.size());
  int64_t i = 0;
  // A record is process, receive count, receive indices, send count, send indices. In {2, 2, 5, 6,
  // 1, 3, -1} process 2 has receive indices 5, 6 and send index 3; the step is 2 + 1 + 3 = 6,
  // which lands on the -1.
  while (i < n && l[i] != -1) {
    if (i + 1 >= n) return;
    const int64_t nerv = l[i + 1];
    // The send count at i + 2 + nerv is read next, so it must lie inside the list, hence >=. The
    // test after it uses >, since a record may end exactly at the end of the list.
    if (nerv < 0 || i + 2 + nerv >= n) return;
    const int64_t nesd = l[i + 2 + nerv];
    if (nesd < 0 || i + 3 + nerv + nesd > n) return;
    f(l.subspan(static_cast<std::size_t>(i + 2), static_cast<std::size_t>(nerv)),
      l.subspan(static_cast<std::size_t>(i + 3 + nerv), static_cast<std::size_t>(nesd)), l[i]);
    i += nerv + nesd + 3;
  }
}

// An injected failure counts as a failed allocation, and the array is then left untouched.
bool make_list(kvl::Array1<int32_t>& a, int64_t n) {
  return !kvl::alloc_fault::take_failure() && a.allocate(n);
}

}  // namespace

void kvl_cdasb(kvl_desc_type& desc, int32_t& info, const kvl_i_base_vect_type* mold) {
  // A null-state map has nothing to assemble, so the call succeeds at once unless an earlier
  // allocation failed.
  if (kvl::trim_right(desc.get_fmt()) == "NULL") {
    info = 0;
    // What a failed allocation left is refused (on every process: they failed together).
    if (desc.alloc_failed) {
      kvl_err_scope es("kvl_cdasb");
      info = es.fail(kvl_err_invalid_cd_state_);
    }
    return;
  }
  kvl_icdasb(desc, info, false, mold);
}

void kvl_icdasb(kvl_desc_type& desc, int32_t& info, bool ext_hv, const kvl_i_base_vect_type* mold) {
  info = 0;
  const kvl_ctxt_type ctxt = desc.get_context();
  kvl_err_scope es("kvl_cdasb", ctxt);
  const bool tracing = kvl_get_debug_level() >= 1;
  int32_t me = -1, np = -1;
  if (!kvi::context_ranks(es, ctxt, me, np, info)) return;
  if (!desc.is_ok()) {
    info = es.fail(kvl_err_invalid_cd_state_);
    return;
  }
  if (kvl_err_scope::error_pending()) {
    info = es.fail(kvl_err_wrong_ins_);
    return;
  }
  if (tracing) kvi::trace(me, es.name(), kvl::fmt::FreeLine() << ": start");
  if (!desc.indxmap) {
    info = es.fail(kvl_err_invalid_cd_state_);
    return;
  }
  // With ext_hv set, the halo_index already in desc is used as it stands; otherwise it is rebuilt
  // from the local columns of the map.
  if (!ext_hv) {
    kvi_bld_tmphalo(desc, info);
    if (info != 0) {
      const int32_t st = info;
      es.fail_from("bld_tmphalo");
      // The others go on into the list exchange: take part until they know.
      const int32_t none = -1;
      int32_t ignored = 0;
      // Each input is an empty list and the last argument is true, so kvi_cnv_dsc joins the first
      // exchange and stops there. The result goes to ignored, which keeps the first error in st
      // for the caller.
      kvi_cnv_dsc({&none, 1}, {&none, 1}, {&none, 1}, desc, ignored, mold, true);
      info = st;
      return;
    }
  }
  // Recorded before the moves below take the lists away, but acted on only after the conversion,
  // so a process lacking a list still takes part in the exchanges.
  const bool present = desc.ovrlap_index.allocated() && desc.halo_index.allocated() && desc.ext_index.allocated();
  // kvi_cnv_dsc writes new lists into these same members while it reads the old ones. Moving the
  // old ones into locals keeps the spans passed to it valid.
  kvl::Array1<int32_t> ovrlap = std::move(desc.ovrlap_index);
  kvl::Array1<int32_t> halo = std::move(desc.halo_index);
  kvl::Array1<int32_t> ext = std::move(desc.ext_index);
  if (tracing) kvi::trace(me, es.name(), kvl::fmt::FreeLine() << ": Final conversion");
  kvi_cnv_dsc(view(halo), view(ovrlap), view(ext), desc, info, mold);
  if (info != 0) {
    const int32_t st = info;
    es.fail_from("kvi_cnv_dsc");
    info = st;
    return;
  }
  if (!present) {
    info = es.fail(kvl_err_alloc_dealloc_);
    return;
  }
  info = 0;
  int32_t st = 0;
  // The map is assembled only once the lists are converted, so a failed conversion returns before
  // the map's own assembly has begun.
  desc.indxmap->asb(st);
  if (st != 0) {
    kvl::io::write_line(kvl::io::stderr_unit, (kvl::fmt::FreeLine() << "Error from internal indxmap asb " << st).str());
    info = es.fail(kvl_err_from_subroutine_, {.a_err = "indxmap asb"});
    return;
  }
  desc.indxmap->tempvg.deallocate();
  if (tracing) kvi::trace(me, es.name(), kvl::fmt::FreeLine() << ": Done");
}

// Turns the local columns beyond the local rows into the temporary halo list: their global indices
// are looked up, the owner search names a process for each, and one triple per column is written.
// desc.halo_index is replaced only when everything has succeeded.
void kvi_bld_tmphalo(kvl_desc_type& desc, int32_t& info) {
  info = 0;
  const kvl_ctxt_type ctxt = desc.get_context();
  kvl_err_scope es("kvi_bld_tmphalo", ctxt);
  const int32_t nrow = desc.get_local_rows();
  const int32_t ncol = desc.get_local_cols();
  int32_t me = -1, np = -1;
  if (!kvi::context_ranks(es, ctxt, me, np, info)) return;
  if (!desc.indxmap) {
    info = es.fail(kvl_err_invalid_cd_state_);
    return;
  }
  kvl_indx_map& map = *desc.indxmap;
  // A failure before the owner search still takes part in it, with nothing to ask.
  auto leave = [&](int32_t st) {
    {
      // The guard must be alive during the owner search, and the inner block ends it straight
      // afterwards. Leaving without this call would keep the other processes waiting in theirs.
      const kvl::owners::local_failure failing;
      kvl::Array1<int32_t> none;
      int32_t ignored = 0;
      map.fnd_owner({}, none, ignored);
    }
    info = st;
  };
  if (!desc.is_bld()) {
    leave(es.fail(kvl_err_invalid_cd_state_));
    return;
  }
  // With 10 local rows and 13 local columns nh is 3, and the halo columns are the local indices
  // 11, 12 and 13.
  const int64_t nh = std::max<int64_t>(0, int64_t{ncol} - nrow);
  const auto unh = static_cast<std::size_t>(nh);
  kvl::Array1<int64_t> work;
  if (kvl::alloc_fault::take_failure() || !work.allocate(std::max<int64_t>(1, nh))) {
    es.fail(kvl_err_from_subroutine_, {.a_err = "Allocate"});
    leave(kvl_err_alloc_dealloc_);
    return;
  }
  for (int64_t i = 0; i < nh; ++i) work[i] = nrow + i + 1;
  const std::span<int64_t> glob(work.data(), unh);
  // Translates in place: from here on work holds global indices, while the local index of entry i
  // is recomputed as nrow + i + 1.
  map.ll2gv1(glob, info);
  if (info != 0) {
    const int32_t st = info;
    es.fail_from("fnd_owner");
    leave(st);
    return;
  }
  kvl::Array1<int32_t> hproc;
  // The search all processes share. Failures after this point return directly instead of through
  // leave(), which would start a second search.
  map.fnd_owner(glob, hproc, info);
  const std::span<const int32_t> owners(hproc.data(), static_cast<std::size_t>(hproc.size()));
  if (info == 0) map.set_halo_owner(owners, info);
  if (info != 0) {
    const int32_t st = info;
    es.fail_from("fnd_owner");
    info = st;
    return;
  }
  std::vector<int32_t> neighbours;
  // Many halo columns can have the same owner; the map needs each neighbouring process just once.
  if (!kvi::had_memory([&] { neighbours = kvi::distinct_sorted(owners); })) {
    info = kvl_err_alloc_dealloc_;
    es.fail(kvl_err_from_subroutine_, {.a_err = "Allocate"});
    return;
  }
  map.xtnd_p_adjcncy(neighbours);
  // The loop below reads hproc[i] for each i below nh, so a shorter answer must stop here.
  if (hproc.size() < nh) {
    info = es.fail(kvl_err_from_subroutine_, {.a_err = "nh > size(hproc)"});
    return;
  }
  kvl::Array1<int32_t> list;
  // Three entries per column and the closing -1 fit with room to spare: nh = 3 gives 13 entries,
  // of which 9 hold triples and the tenth the terminator.
  if (!make_list(list, 3 * nh + 4)) {
    info = kvl_err_alloc_dealloc_;
    es.fail(kvl_err_from_subroutine_, {.a_err = "Allocate"});
    return;
  }
  int64_t k = 0;
  for (int64_t i = 0; i < nh; ++i) {
    const int32_t p = hproc[i];
    if (p < 0) {
      kvl::io::write_line(kvl_err_unit, (kvl::fmt::FreeLine() << me << "Unrecoverable error: missing proc from asb"
                                                              << i + 1 << nh << nrow + i + 1 << work[i] << p)
                                            .str());
      info = es.fail(kvl_err_invalid_cd_state_);
      return;
    }
    // One record per column, with a count of 1 and no grouping by process: column 11 owned by
    // process 2 becomes 2, 1, 11.
    list[k++] = p;
    list[k++] = 1;
    list[k++] = static_cast<int32_t>(nrow + i + 1);
  }
  list[k] = -1;
  desc.halo_index = std::move(list);
}

// Walks iv twice, first to size the results and then to fill them. For iv = {7, 3, 0, 1, 2, -1} on
// process 1, the list becomes {0, 1, 7, 2, 1, 7, -1} and the element row is 7, 3, 0: index, number
// of sharing processes, lowest of them.
void kvi_bld_tmpovrl(std::span<const int32_t> iv, kvl_desc_type& desc, int32_t& info) {
  info = 0;
  const kvl_ctxt_type ctxt = desc.get_context();
  kvl_err_scope es("kvi_bld_tmpovrl", ctxt);
  int32_t me = -1, np = -1;
  if (!kvi::context_ranks(es, ctxt, me, np, info)) return;
  // Calls f(position, n) for each record (x, n, p1..pn) that lies whole in iv, up to the -1.
  const auto len = static_cast<int64_t>(iv.size());
  // Both passes must use this same walk. If their stopping rules differed, the second could write
  // past what the first had counted.
  auto each = [&](auto&& f) {
    for (int64_t i = 0; i < len && iv[i] != -1;) {
      if (i + 1 >= len) break;
      const int32_t n = iv[i + 1];
      if (n < 0 || i + 2 + n > len) break;
      f(i, n);
      i += int64_t{n} + 2;
    }
  };
  int64_t m = 0, others = 0;
  each([&](int64_t i, int32_t n) {
    ++m;
    for (int32_t k = 0; k < n; ++k) others += iv[i + 2 + k] != me;
  });
  // Three entries for each sharing process other than this one, plus the terminator.
  const int64_t l = 3 * others + 1;
  if (kvl_get_debug_level() >= 4)
    kvi::trace(me, es.name(), kvl::fmt::FreeLine() << ": Ov len" << l << m);
  kvl::Array1<int32_t> list;
  kvl::Array2<int32_t> elem;
  if (!make_list(list, l) || kvl::alloc_fault::take_failure() || !elem.allocate(m, 3)) {
    info = es.fail(kvl_err_from_subroutine_, {.a_err = "kvl_realloc"});
    return;
  }
  int64_t j = 0, r = 0;
  each([&](int64_t i, int32_t n) {
    const int32_t x = iv[i];
    // The lowest rank in the record becomes the master. A record with n = 0 keeps this starting
    // value.
    int32_t mst = INT32_MAX;
    for (int32_t k = 0; k < n; ++k) mst = std::min(mst, iv[i + 2 + k]);
    elem(r + 1, 1) = x;
    elem(r + 1, 2) = n;
    elem(r + 1, 3) = mst;
    for (int32_t k = 0; k < n; ++k) {
      const int32_t pk = iv[i + 2 + k];
      if (pk == me) continue;
      list[j++] = pk;
      list[j++] = 1;
      list[j++] = x;
    }
    ++r;
  });
  list[j] = -1;
  // Both members are replaced together, after the last step that can fail.
  desc.ovrlap_index = std::move(list);
  desc.ovrlap_elem = std::move(elem);
}

// Runs the list exchanges in a fixed order: halo, ext, overlap, overlap-to-master. All processes
// must keep to that order, as each exchange needs its counterpart elsewhere; a process with
// failed_here set joins only the first.
void kvi_cnv_dsc(std::span<const int32_t> halo_in, std::span<const int32_t> ovrlap_in, std::span<const int32_t> ext_in,
                 kvl_desc_type& cdesc, int32_t& info, const kvl_i_base_vect_type* mold, bool failed_here) {
  info = 0;
  const kvl_ctxt_type ctxt = cdesc.get_context();
  kvl_err_scope es("kvi_cnv_desc", ctxt);
  int32_t me = -1, np = -1;
  if (!kvi::context_ranks(es, ctxt, me, np, info)) return;
  const bool tracing = kvl_get_debug_level() >= 1;
  auto say = [&](std::string_view what) {
    if (tracing) kvi::trace(me, es.name(), kvl::fmt::FreeLine() << what);
  };
  int32_t nxch = 0, nsnd = 0, nrcv = 0;
  // The new list is built aside and moved into the descriptor only on success, so a failed
  // exchange leaves the target member as it was. The counts nxch, nsnd and nrcv are overwritten by
  // each call and not used here.
  auto assemble = [&](std::span<const int32_t> in, kvl::Array1<int32_t>& to, std::string_view callee) {
    kvl::Array1<int32_t> out;
    kvi_crea_index(cdesc, in, out, nxch, nsnd, nrcv, info, failed_here);
    if (failed_here) {
      es.mark_failed();
      return false;
    }
    if (info != 0) {
      const int32_t st = info;
      es.fail_from(callee);
      info = st;
      return false;
    }
    to = std::move(out);
    return true;
  };
  if (tracing) kvi::trace(me, es.name(), kvl::fmt::FreeLine() << "Calling crea_index on halo" << halo_in.size());
  if (!assemble(halo_in, cdesc.halo_index, "kvi_crea_index")) return;
  say("Done crea_index on halo");
  say("Calling crea_index on ext");
  if (!assemble(ext_in, cdesc.ext_index, "kvi_crea_index")) return;
  say("Done crea_index on ext");
  say("Calling crea_index on ovrlap");
  if (!assemble(ovrlap_in, cdesc.ovrlap_index, "kvi_crea_index")) return;
  // A local step that fails before the overlap-to-master list still takes part in its
  // exchange, with nothing, so that the others learn of it there.
  auto leave = [&](std::string_view callee) {
    const int32_t st = info;
    es.fail_from(callee);
    const int32_t none = -1;
    kvl::Array1<int32_t> out;
    int32_t ignored = 0;
    kvi_crea_index(cdesc, {&none, 1}, out, nxch, nsnd, nrcv, ignored, true);
    info = st;
  };
  say("Calling crea_ovr_elem");
  // The temporary table is discarded and rebuilt from the overlap list just assembled, not from
  // ovrlap_in.
  cdesc.ovrlap_elem.deallocate();
  kvi_crea_ovr_elem(me, view(cdesc.ovrlap_index), cdesc.ovrlap_elem, info);
  if (info != 0) {
    leave("kvi_crea_ovr_elem");
    return;
  }
  say("Done crea_ovr_elem");
  say("Calling bld_ovr_mst");
  kvl::Array1<int32_t> mst;
  kvi_bld_ovr_mst(me, cdesc.ovrlap_elem, mst, info);
  if (info != 0) {
    leave("kvi_bld_ovr_mst");
    return;
  }
  if (!assemble(view(mst), cdesc.ovr_mst_idx, "kvi_bld_ovr_mst")) return;
  say("Done crea_indx");
  kvl::Array1<int32_t> bnd;
  // A separate status lets the vector copies below be made even when the boundary list fails; the
  // error is reported at the very end, and bnd_elem is replaced only on success.
  int32_t bnd_info = 0;
  kvi_crea_bnd_elem(bnd, cdesc, bnd_info);
  if (bnd_info == 0) cdesc.bnd_elem = std::move(bnd);
  say("Done crea_bnd_elem");
  auto copy = [&](kvl_i_vect_type& v, const kvl::Array1<int32_t>& a) {
    v.bld_x(kvl::StridedView<const int32_t>(a.data(), a.size()), mold);
  };
  // The copies come after the last exchange, because they must hold the final contents of the
  // lists.
  copy(cdesc.v_halo_index, cdesc.halo_index);
  copy(cdesc.v_ext_index, cdesc.ext_index);
  copy(cdesc.v_ovrlap_index, cdesc.ovrlap_index);
  copy(cdesc.v_ovr_mst_idx, cdesc.ovr_mst_idx);
  if (bnd_info != 0) {
    es.fail_from("kvi_crea_bnd_elem");
    info = bnd_info;
  }
}

// Gathers one (local index, process) pair for each receive index of the overlap list, sorts the
// pairs by index and merges equal ones into rows of index, number of sharing processes and lowest
// rank. The rows come out in ascending order of index.
void kvi_crea_ovr_elem(int32_t me, std::span<const int32_t> desc_overlap, kvl::Array2<int32_t>& ovr_elem,
                       int32_t& info) {
  info = 0;
  kvl_err_scope es("kvi_crea_ovr_elem");
  std::vector<std::pair<int32_t, int32_t>> rows;  // (local index, process)
  std::vector<std::array<int32_t, 3>> out;
  const bool had = kvi::had_memory([&] {
    rows.reserve((desc_overlap.size() + 1) / 2);
    each_assembled(desc_overlap, [&](std::span<const int32_t> rcv, std::span<const int32_t>, int32_t p) {
      for (int32_t x : rcv) rows.emplace_back(x, p);
    });
    // Sorting brings pairs with the same index together, so the merge needs to compare only with
    // the last row written.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [x, p] : rows) {
      if (out.empty() || out.back()[0] != x) {
        // The count starts at 2, for this process and the first other one. On process 1, index 7
        // shared with 0 and 2 starts as {7, 2, 0} and ends as {7, 3, 0}.
        out.push_back({x, 2, std::min(me, p)});
      } else {
        out.back()[1] += 1;
        out.back()[2] = std::min(out.back()[2], p);
      }
    }
  });
  if (!had) {
    info = es.fail(kvl_err_alloc_dealloc_);
    return;
  }
  kvl::Array2<int32_t> t;
  if (kvl::alloc_fault::take_failure() || !t.allocate(static_cast<int64_t>(out.size()), 3)) {
    info = es.fail(kvl_err_alloc_dealloc_);
    return;
  }
  for (std::size_t r = 0; r < out.size(); ++r)
    for (int c = 0; c < 3; ++c) t(static_cast<int64_t>(r) + 1, c + 1) = out[r][static_cast<std::size_t>(c)];
  ovr_elem = std::move(t);
}

// Lists the overlap entries whose master is another process, in the temporary record form that
// kvi_cnv_dsc then assembles into ovr_mst_idx. The row {7, 3, 0} gives {0, 1, 7, -1} on process 1,
// but just the -1 on process 0.
void kvi_bld_ovr_mst(int32_t me, const kvl::Array2<int32_t>& ovrlap_elem, kvl::Array1<int32_t>& mst_idx,
                     int32_t& info) {
  info = 0;
  kvl_err_scope es("kvi_bld_ovr_mst");
  // A table that was never allocated counts as having no rows.
  const int64_t n = ovrlap_elem.allocated() ? ovrlap_elem.extent(1) : 0;
  // Sized for the case where no row is mastered here; entries not needed stay at -1.
  kvl_realloc(3 * n + 1, mst_idx, info);
  if (info != 0) {
    const int32_t st = info;
    es.fail(kvl_err_internal_error_, {.a_err = "reallocate"});
    info = st;
    return;
  }
  std::fill(mst_idx.begin(), mst_idx.end(), -1);
  int64_t j = 0;
  for (int64_t i = 1; i <= n; ++i) {
    if (ovrlap_elem(i, 3) == me) continue;
    mst_idx[j++] = ovrlap_elem(i, 3);
    mst_idx[j++] = 1;
    mst_idx[j++] = ovrlap_elem(i, 1);
  }
  mst_idx[j] = -1;
}

// Collects the local indices that this process sends in the halo exchange. desc_a.halo_index must
// be in assembled form, since the temporary triples have no send part and would be misread.
void kvi_crea_bnd_elem(kvl::Array1<int32_t>& bndel, const kvl_desc_type& desc_a, int32_t& info) {
  info = 0;
  kvl_err_scope es("kvi_crea_bnd_elem");
  std::vector<int32_t> w;
  if (!kvi::had_memory([&] {
        w.reserve(static_cast<std::size_t>(desc_a.halo_index.size()));
        each_assembled(view(desc_a.halo_index), [&](std::span<const int32_t>, std::span<const int32_t> snd, int32_t) {
          w.insert(w.end(), snd.begin(), snd.end());
        });
        // An index sent to several processes must appear once: 3, 5 for one and 5, 8 for another
        // give 3, 5, 8.
        kvi::sort_unique(w);
      })) {
    info = es.fail(kvl_err_alloc_dealloc_);
    return;
  }
  kvl_realloc(static_cast<int64_t>(w.size()), bndel, info);
  if (info != 0) {
    const int32_t st = info;
    es.fail(kvl_err_from_subroutine_, {.a_err = "Allocate"});
    info = st;
    return;
  }
  std::copy(w.begin(), w.end(), bndel.begin());
}

// Reads the assembled halo list afresh instead of copying desc.bnd_elem, so the descriptor must be
// assembled before this call.
void kvl_get_boundary(kvl::Array1<int32_t>& bndel, const kvl_desc_type& desc, int32_t& info) {
  kvi_crea_bnd_elem(bndel, desc, info);
}

// Takes an assembled descriptor back to its temporary lists and has the map reinitialise itself.
// In any other state it changes nothing and returns info 0.
void kvl_cd_reinit(kvl_desc_type& desc, int32_t& info) {
  info = 0;
  const kvl_ctxt_type ctxt = desc.get_context();
  kvl_err_scope es("kvl_cd_reinit", ctxt);
  int32_t me = -1, np = -1;
  kvl_info_mpik(ctxt, me, np);
  const bool tracing = kvl_get_debug_level() >= 2;
  if (tracing) kvi::trace(me, es.name(), kvl::fmt::FreeLine() << ": start");
  if (desc.is_asb()) {
    // The lists are gathered in locals because each call still reads the assembled ones from desc;
    // a failure in any of the three leaves desc with its old lists.
    kvl::Array1<int32_t> ov, ha, ex;
    kvl_cd_get_recv_idx(ov, desc, kvl_comm_ovr_, info);
    if (info == 0) kvl_cd_get_recv_idx(ha, desc, kvl_comm_halo_, info);
    if (info == 0) kvl_cd_get_recv_idx(ex, desc, kvl_comm_ext_, info);
    if (info != 0) {
      es.mark_failed();
      return;
    }
    desc.ovrlap_index = std::move(ov);
    desc.halo_index = std::move(ha);
    desc.ext_index = std::move(ex);
    // Comes after the lists are extracted, while the descriptor still counts as assembled.
    desc.indxmap->reinit(info);
    if (info != 0) {
      es.mark_failed();
      return;
    }
  }
  if (tracing) kvi::trace(me, es.name(), kvl::fmt::FreeLine() << ": end");
}

// Renumbers the local indices of an assembled list in place, with iperm read as 1-based. With
// iperm = {3, 1, 2}, the list {0, 2, 1, 4, 1, 3, -1} becomes {0, 2, 3, 4, 1, 2, -1}: index 4 lies
// beyond iperm and stays.
void kvi_i_renum_index(std::span<const int32_t> iperm, std::span<int32_t> idx, int32_t& info) {
  (void)info;
  const auto np = static_cast<int64_t>(iperm.size());
  auto renum = [&](std::span<int32_t> part) {
    for (int32_t& x : part)
      if (x >= 1 && x <= np) x = iperm[static_cast<std::size_t>(x - 1)];
  };
  // Only the index parts are rewritten. Process numbers and counts stay as they are, which keeps
  // the walk through the records valid while the list changes.
  each_assembled(idx, [&](std::span<int32_t> rcv, std::span<int32_t> snd, int32_t) {
    renum(rcv);
    renum(snd);
  });
}

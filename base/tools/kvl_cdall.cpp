// Descriptor allocation from any of its inputs; the build-state setters.
#include "korvel/base/tools/kvl_cdall.hpp"

#include <algorithm>
#include <numeric>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/desc/kvl_gen_block_map.hpp"
#include "korvel/base/modules/desc/kvl_repl_map.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/base/modules/penv/kvl_scan.hpp"
#include "korvel/base/tools/kvi_cdcrea.hpp"
#include "korvel/base/tools/kvl_cdasb.hpp"
#include "korvel/base/tools/kvl_cdcrea.hpp"

namespace {

// The input that decides, by precedence; empty when there is none.
std::string_view deciding_input(const kvl_cdall_args& a) {
  if (a.parts) return "parts";
  // Presence decides here, not the value: repl = false is still chosen ahead of vg, vl and nl, and
  // create() then rejects it for want of a usable argument.
  if (a.repl) return "repl";
  if (a.vg) return "vg";
  if (a.vl) return "vl";
  // usehash counts only together with nl. With nl = 5 and usehash true the allocation goes through
  // create(); usehash without nl yields the empty name and so a null-state map.
  if (a.nl) return a.usehash.value_or(false) ? "usehash" : "nl";
  return {};
}

// Runs init on a new map of class M and hands the map to desc even when init reports an error, so
// the caller must check the returned status. Only a failed allocation leaves desc without the new
// map.
template <class M, class Init>
int32_t new_map(kvl_desc_type& desc, Init&& init) {
  std::unique_ptr<kvl_indx_map> m = kvl::maps::fresh_map<M>();
  if (!m) return kvl_err_alloc_dealloc_;
  int32_t info = 0;
  init(static_cast<M&>(*m), info);
  desc.indxmap = std::move(m);
  return info;
}

// The deciding input's creation routine; for the hashed allocation also the overlap list.
int32_t create(const kvl_ctxt_type& ctxt, kvl_desc_type& desc, const kvl_cdall_args& a, std::string_view input,
               int32_t me, int32_t np, kvl_err_scope& es) {
  int32_t info = 0;
  if (input == "parts" || input == "repl") {
    if (!a.mg || (input == "repl" && !*a.repl)) return es.fail(kvl_err_no_optional_arg_);
    if (input == "parts") {
      kvl_cdals(*a.mg, a.ng.value_or(*a.mg), a.parts, ctxt, desc, info);
    } else {
      kvl_cdrep(*a.mg, ctxt, desc, info);
    }
  } else if (input == "vg") {
    auto nnv = static_cast<int64_t>(a.vg->size());
    // mg shortens the list but cannot lengthen it: with 10 entries, mg = 8 uses the first 8, mg =
    // 12 uses 10 and a negative mg uses none. The clamp keeps first() inside the span.
    if (a.mg) nnv = std::max<int64_t>(0, std::min(*a.mg, nnv));
    kvl_cdalv(a.vg->first(static_cast<std::size_t>(nnv)), ctxt, desc, info, a.flag.value_or(0));
  } else if (input == "vl") {
    auto nnl = static_cast<int64_t>(a.vl->size());
    // Next to vl, nl is no distribution of its own but a limit on the entries used, clamped in the
    // same way.
    if (a.nl) nnl = std::max<int64_t>(0, std::min<int64_t>(*a.nl, nnl));
    kvl_cd_inloc(a.vl->first(static_cast<std::size_t>(nnl)), ctxt, desc, info,
                 {.globalcheck = a.globalcheck, .idx = a.lidx});
  } else {
    // This process owns offset+1..offset+nl, the offset the count of the lower ranks. A count
    // below 0 or a list that cannot be had enters the creation with an entry out of range, so
    // that every process fails.
    if (np == -1) return es.fail(kvl_err_context_error_);
    const int32_t nl = *a.nl;
    // A negative count enters the sum as 0, so it does not shift the ranges of higher ranks.
    // Counts 3, 4, 2 give offsets 0, 3, 7, and rank 1 then owns 4..7.
    int64_t offset = std::max(0, nl);
    kvl_eexscan_sums(ctxt, offset);
    // Rank 0 has no lower ranks; its offset is set by hand, whatever the scan left in the
    // variable.
    if (me == 0) offset = 0;
    kvl::Array1<int64_t> list;
    // Global indices start at 1, so 0 is out of range. own keeps pointing at this entry unless the
    // real list gets filled below.
    const int64_t poison[1] = {0};
    std::span<const int64_t> own(poison, 1);
    if (nl < 0) {
      // There is no return after this failure or the next: control must still reach kvl_cd_inloc,
      // where the other processes are, and info is taken from that call.
      es.fail(kvl_err_iarg_neg_, {.e_err = {10, nl}});
    } else if (kvl::alloc_fault::take_failure() || !list.allocate(nl, kvl::first_fill::whole)) {
      es.fail(kvl_err_alloc_request_, {.a_err = "integer", .e_err = {nl}});
    } else {
      std::iota(list.begin(), list.end(), offset + 1);
      own = std::span<const int64_t>(list.data(), static_cast<std::size_t>(nl));
    }
    kvl_cd_inloc(own, ctxt, desc, info, {.globalcheck = false});
    if (info == 0) {
      // The overlap lists left by the creation are dropped and replaced by those of a descriptor
      // without overlap.
      desc.ovrlap_index.deallocate();
      desc.ovrlap_elem.deallocate();
      info = kvi::crea::no_overlap(desc);
      if (info != 0) info = es.fail(kvl_err_from_subroutine_, {.a_err = "kvi_bld_tmpovrl"});
    }
  }
  return info;
}

}  // namespace

void kvl_cdall(const kvl_ctxt_type& ctxt, kvl_desc_type& desc, int32_t& info, const kvl_cdall_args& args) {
  // The reset comes before the test for a pending error, so desc loses its old contents even when
  // the call stops there.
  desc.destroy();
  if (kvl_err_scope::error_pending()) return;
  kvl_err_scope es("kvl_cdall", ctxt);
  info = 0;
  const kvi::crea::fresh_on_failure fresh{desc, info};
  int32_t me = -1, np = -1;
  kvl_info_mpik(ctxt, me, np);
  desc.base_desc = nullptr;
  const std::string_view input = deciding_input(args);
  if (input.empty()) {
    std::unique_ptr<kvl_indx_map> m = kvl::maps::fresh_map<kvl_indx_map>();
    if (!m) {
      info = kvl_err_alloc_dealloc_;
      es.mark_failed();
      return;
    }
    m->init_null(ctxt, info);
    desc.indxmap = std::move(m);
    if (info != 0) es.mark_failed();
    // This path ends without halo lists and without kvl_cd_set_bld, so the map keeps its null
    // state.
    return;
  }
  // Only the plain nl allocation is built in this function. Both branches must leave a map in desc
  // when info is 0, because the common part below dereferences it.
  if (input != "nl") {
    info = create(ctxt, desc, args, input, me, np, es);
    if (info != 0) {
      es.mark_failed();
      return;
    }
  } else {
    const int32_t nl = *args.nl;
    if (np == 1) {
      info = new_map<kvl_repl_map>(desc, [&](kvl_repl_map& m, int32_t& st) { m.repl_map_init(ctxt, nl, st); });
    } else {
      // The block map's one sum carries a negative count of any process.
      info = new_map<kvl_gen_block_map>(desc,
                                        [&](kvl_gen_block_map& m, int32_t& st) { m.gen_block_map_init(ctxt, nl, st); });
    }
    // The order of the tests picks the most specific message. If one process passes nl = -3, it
    // reports its own argument, while those with a valid nl see -1 and report a failure elsewhere.
    if (info != 0) {
      if (np == -1) {
        info = es.fail(kvl_err_context_error_);  // after the map's "Invalid ctxt"
      } else if (nl < 0) {
        info = es.fail(kvl_err_iarg_neg_, {.e_err = {10, nl}});
      } else if (info == -1) {
        info = es.fail(kvl_err_from_subroutine_, {.a_err = "on another process"});
      } else {
        es.mark_failed();
      }
      return;
    }
    kvl::Array1<int32_t> empty;
    if (kvl::alloc_fault::take_failure() || !empty.allocate(1)) {
      kvl::io::write_line(kvl::io::stderr_unit, "Error reallocating itmspz");
      info = kvl_err_alloc_dealloc_;
      es.mark_failed();
      return;
    }
    // A list holding just the terminator has no records, so kvi_bld_tmpovrl produces a one-entry
    // overlap list {-1} and an element table of zero rows.
    empty[0] = -1;
    kvi_bld_tmpovrl(std::span<const int32_t>(empty.data(), 1), desc, info);
    if (info != 0) {
      es.mark_failed();
      return;
    }
  }
  const int32_t lr = desc.indxmap->get_lr();
  // halo_index is new (desc was reset). An ordinary block: the allocator serves the next
  // descriptor's from its heap, where an aligned huge-page block is mapped and unmapped afresh
  // at every descriptor.
  info = kvi_realloc_rk1<int32_t>(kvl::realloc_names::rk1<int32_t, int32_t>.view(), std::max(1, lr / 2), desc.halo_index,
                                  nullptr, 1, kvl::first_fill::any);
  if (info == 0) kvl_realloc(1, desc.ext_index, info);
  if (info != 0) {
    info = es.fail(kvl_err_from_subroutine_, {.a_err = "kvl_realloc"});
    return;
  }
  // A -1 in first place ends a list, so both lists now read as empty. The minimum length of 1
  // guarantees room for it even when lr is 0.
  std::fill(desc.halo_index.begin(), desc.halo_index.end(), -1);
  std::fill(desc.ext_index.begin(), desc.ext_index.end(), -1);
  kvl_cd_set_bld(desc, info);
  if (info != 0) es.mark_failed();
}

void kvl_cd_set_bld(kvl_desc_type& desc, int32_t& info) {
  if (kvl_err_scope::error_pending()) return;
  info = 0;
  if (!desc.indxmap) {
    info = kvl_err_invalid_cd_state_;
    return;
  }
  kvl_err_scope es("kvl_cd_set_bld");
  // The assembled lists must be turned back while the map still says it is assembled; once the
  // state is set to build, kvl_cd_reinit would do nothing.
  if (desc.is_asb()) kvl_cd_reinit(desc, info);
  desc.indxmap->set_state(kvl_map_state_build_);
}

void kvl_cd_set_ovl_bld(kvl_desc_type& desc, int32_t& info) {
  kvl_cd_set_bld(desc, info);
  // The map is tested as well because kvl_cd_set_bld returns on a pending error without writing
  // info, so info alone does not prove that there is a map to dereference.
  if (info != 0 || !desc.indxmap) return;
  if (desc.indxmap->row_extendable()) {
    desc.indxmap->set_state(kvl_map_state_ovl_build_);
  } else {
    info = kvl_err_invalid_cd_state_;
  }
}

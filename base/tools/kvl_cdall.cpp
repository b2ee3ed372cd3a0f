// Descriptor allocation from the number of local rows, or without input; the build-state
// setters.
#include "korvel/base/tools/kvl_cdall.hpp"

#include <algorithm>

#include "korvel/base/modules/desc/kvl_gen_block_map.hpp"
#include "korvel/base/modules/desc/kvl_repl_map.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/base/tools/kvl_cdasb.hpp"

namespace {

// The input that decides, by precedence; empty when there is none.
std::string_view deciding_input(const kvl_cdall_args& a) {
  if (a.parts) return "parts";
  if (a.repl) return "repl";
  if (a.vg) return "vg";
  if (a.vl) return "vl";
  if (a.nl) return a.usehash.value_or(false) ? "usehash" : "nl";
  return {};
}

template <class M, class Init>
int32_t new_map(kvl_desc_type& desc, Init&& init) {
  std::unique_ptr<kvl_indx_map> m = kvl::maps::fresh_map<M>();
  if (!m) return kvl_err_alloc_dealloc_;
  int32_t info = 0;
  init(static_cast<M&>(*m), info);
  desc.indxmap = std::move(m);
  return info;
}

}  // namespace

void kvl_cdall(const kvl_ctxt_type& ctxt, kvl_desc_type& desc, int32_t& info, const kvl_cdall_args& args) {
  desc.destroy();
  if (kvl_err_scope::error_pending()) return;
  kvl_err_scope es("kvl_cdall", ctxt);
  info = 0;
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
    return;
  }
  if (input != "nl") {
    info = es.fail(kvl_err_internal_error_, {.a_err = input});
    return;
  }
  const int32_t nl = *args.nl;
  if (np == 1) {
    info = new_map<kvl_repl_map>(desc, [&](kvl_repl_map& m, int32_t& st) { m.repl_map_init(ctxt, nl, st); });
  } else {
    info = new_map<kvl_gen_block_map>(desc,
                                      [&](kvl_gen_block_map& m, int32_t& st) { m.gen_block_map_init(ctxt, nl, st); });
  }
  if (info != 0) {
    es.mark_failed();
    return;
  }
  kvl::Array1<int32_t> empty;
  if (kvl::alloc_fault::take_failure() || !empty.allocate(1)) {
    kvl::io::write_line(kvl::io::stderr_unit, "Error reallocating itmspz");
    info = kvl_err_alloc_dealloc_;
    es.mark_failed();
    return;
  }
  empty[0] = -1;
  kvi_bld_tmpovrl(std::span<const int32_t>(empty.data(), 1), desc, info);
  if (info != 0) {
    es.mark_failed();
    return;
  }
  const int32_t lr = desc.indxmap->get_lr();
  kvl_realloc(std::max(1, lr / 2), desc.halo_index, info);
  if (info == 0) kvl_realloc(1, desc.ext_index, info);
  if (info != 0) {
    info = es.fail(kvl_err_from_subroutine_, {.a_err = "kvl_realloc"});
    return;
  }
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
  if (desc.is_asb()) kvl_cd_reinit(desc, info);
  desc.indxmap->set_state(kvl_map_state_build_);
}

void kvl_cd_set_ovl_bld(kvl_desc_type& desc, int32_t& info) {
  kvl_cd_set_bld(desc, info);
  if (info != 0 || !desc.indxmap) return;
  if (desc.indxmap->row_extendable()) {
    desc.indxmap->set_state(kvl_map_state_ovl_build_);
  } else {
    info = kvl_err_invalid_cd_state_;
  }
}

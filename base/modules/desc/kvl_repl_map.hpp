// The replicated map ("REPL"): every process owns every index; local and global numbers are
// the same and there is no halo. Its conversions are bounds checks around the identity.
#pragma once

#include <cstdint>
#include <span>

#include "korvel/base/modules/desc/kvl_indx_map.hpp"

class kvl_repl_map : public kvl_indx_map {
 public:
  // A replicated space of nl indices (0 <= nl <= 2^31-1); no communication.
  void repl_map_init(const kvl_ctxt_type& ctxt, int64_t nl, int32_t& info);

  std::unique_ptr<kvl_indx_map> mold() const override;
  void clone(std::unique_ptr<kvl_indx_map>& outmap, int32_t& info) const override;
  void asb(int32_t& info) override;
  void reinit(int32_t& info) override;
  std::string_view get_fmt() const override { return "REPL"; }
  bool is_repl() const override { return true; }
  bool g2l_undoes_l2g() const override { return local_rows <= global_rows; }
  int64_t owned_run_start() const override { return 1; }
  void fnd_owner(std::span<const int64_t> idx, kvl::Array1<int32_t>& iprc, int32_t& info,
                 kvl::Array1<int32_t>* adj = nullptr) override;

  KVL_MAP_LIST_FORMS_OVERRIDE
};

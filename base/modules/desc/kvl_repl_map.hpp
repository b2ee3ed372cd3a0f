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
  void fnd_owner(std::span<const int64_t> idx, kvl::Array1<int32_t>& iprc, int32_t& info,
                 kvl::Array1<int32_t>* adj = nullptr) override;

  void lg2lv1(std::span<int64_t> idx, int32_t& info, kvl_mask_v mask = {}, bool owned = false) override;
  void lg2lv2(std::span<const int64_t> idxin, std::span<int32_t> idxout, int32_t& info, kvl_mask_v mask = {},
              bool owned = false) override;
  void lg2lv1_ins(std::span<int64_t> idx, int32_t& info, kvl_mask_v mask = {}, kvl_lidx_v lidx = {}) override;
  void lg2lv2_ins(std::span<const int64_t> idxin, std::span<int32_t> idxout, int32_t& info, kvl_mask_v mask = {},
                  kvl_lidx_v lidx = {}) override;
  void ll2gv1(std::span<int64_t> idx, int32_t& info, kvl_mask_v mask = {}, bool owned = false) override;
  void ll2gv2(std::span<const int32_t> idxin, std::span<int64_t> idxout, int32_t& info, kvl_mask_v mask = {},
              bool owned = false) override;
};

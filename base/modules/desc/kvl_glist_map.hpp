// The global-list map ("GLIST"): a list map that also keeps the owner of every global index,
// so that owners are found by one table access. A global index owned by process p elsewhere
// has the local number -(np + p) - 1 until it enters the halo.
#pragma once

#include <cstdint>
#include <span>

#include "korvel/base/modules/desc/kvl_list_map.hpp"

class kvl_glist_map : public kvl_list_map {
 public:
  kvl::Array1<int32_t> vgp;  // owner of each global index

  // vg(g) is the owner of global index g, the same list on every process; no communication.
  // An owner outside 0..np-1 stops the scan with 580, the entries from it on left at -1.
  void glist_map_init(const kvl_ctxt_type& ctxt, std::span<const int32_t> vg, int32_t& info);

  std::unique_ptr<kvl_indx_map> mold() const override;
  void clone(std::unique_ptr<kvl_indx_map>& outmap, int32_t& info) const override;
  void free() override;
  int64_t sizeof_() const override;
  std::string_view get_fmt() const override { return "GLIST"; }
  void fnd_owner(std::span<const int64_t> idx, kvl::Array1<int32_t>& iprc, int32_t& info,
                 kvl::Array1<int32_t>* adj = nullptr) override;

 protected:
  int32_t copy_own_fields(kvl_indx_map& out) const override;
};

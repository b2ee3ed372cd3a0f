// The list map ("LIST"): each process owns an arbitrary list of global indices. Two full
// tables answer every conversion with one access: the global index of each local index, and
// the local index of each global index of the whole space (negative when it has none).
// Halo indices are numbered in order of first insertion.
#pragma once

#include <cstdint>
#include <span>

#include "korvel/base/modules/desc/kvl_indx_map.hpp"

class kvl_list_map : public kvl_indx_map {
 public:
  int32_t pnt_h = -1;                // copied by clone; otherwise unused
  kvl::Array1<int64_t> loc_to_glob;  // local -> global; created with the global size, cut by asb
  kvl::Array1<int32_t> glob_to_loc;  // global -> local, or negative

  // Collective over ctxt: vl holds this process's owned indices, in local order. Entries
  // below 1 or repeated within a list give -1 on every process, before anything is stored.
  void init_vl(const kvl_ctxt_type& ctxt, std::span<const int64_t> vl, int32_t& info) override;

  std::unique_ptr<kvl_indx_map> mold() const override;
  void clone(std::unique_ptr<kvl_indx_map>& outmap, int32_t& info) const override;
  void free() override;
  void asb(int32_t& info) override;
  void reinit(int32_t& info) override;
  int64_t sizeof_() const override;
  std::string_view get_fmt() const override { return "LIST"; }
  bool row_extendable() const override { return true; }

  KVL_MAP_LIST_FORMS_OVERRIDE
  bool copies_before_mask(scalar_form f) const override { return f == scalar_form::ll2gs2; }

 protected:
  int32_t copy_own_fields(kvl_indx_map& out) const override;

 private:
  template <class Out>
  void g2l(const int64_t* in, Out* out, int64_t n, const bool* mask, bool owned) const;
  template <class Out>
  int32_t g2l_ins(const int64_t* in, Out* out, int64_t n, const bool* mask, const int32_t* lidx);
  int32_t l2g(int64_t* idx, int64_t n, const bool* mask, bool owned) const;
};

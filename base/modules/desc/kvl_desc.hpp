// The communication descriptor: the index map of a distributed index space (owned, of any
// map class, or absent), the four exchange lists with their integer-vector copies, the
// overlap and boundary elements, and the module's process-wide settings.
//
// The descriptor's state is its map's state. Without a map every predicate is false, every
// numeric query -1 and the format "NULL". Queries and conversions forward to the map; the
// descriptor adds the check that a map exists (1122). Exchange lists end with -1: while the
// descriptor is built they hold records (process, count, indices), once it is assembled
// records (process, receive count, receive indices, send count, send indices).
#pragma once

#include <mpi.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "korvel/base/modules/desc/kvl_indx_map.hpp"
#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/serial/kvl_base_vect.hpp"
#include "korvel/base/modules/serial/kvl_vect.hpp"

// Exchange-list selectors of the list queries.
inline constexpr int32_t kvl_comm_halo_ = 1;
inline constexpr int32_t kvl_comm_ovr_ = 2;
inline constexpr int32_t kvl_comm_ext_ = 3;
inline constexpr int32_t kvl_comm_mov_ = 4;

class kvl_desc_type {
 public:
  std::unique_ptr<kvl_indx_map> indxmap;  // absent: no map (format "NULL")
  kvl::Array1<int32_t> halo_index;
  kvl::Array1<int32_t> ext_index;
  kvl::Array1<int32_t> ovrlap_index;
  kvl::Array1<int32_t> ovr_mst_idx;
  kvl_i_vect_type v_halo_index;
  kvl_i_vect_type v_ext_index;
  kvl_i_vect_type v_ovrlap_index;
  kvl_i_vect_type v_ovr_mst_idx;
  kvl::Array2<int32_t> ovrlap_elem;  // n x 3: local index, sharing processes, master
  kvl::Array1<int32_t> bnd_elem;
  kvl::Array1<int32_t> lprm;
  const kvl_desc_type* base_desc = nullptr;  // not owned
  kvl::Array1<int32_t> idx_space;
  // Left by a failed allocation (kvl_cdall or a creation routine): assembly refuses the
  // record until it is freed or allocated again.
  bool alloc_failed = false;

  kvl_desc_type() = default;
  // Copies are deep (the map by its clone, the vectors with their storage class); base_desc
  // is copied as a reference. A copy that cannot be had ends the run, as an array copy does.
  kvl_desc_type(const kvl_desc_type& o);
  kvl_desc_type& operator=(const kvl_desc_type& o);
  kvl_desc_type(kvl_desc_type&&) noexcept = default;
  kvl_desc_type& operator=(kvl_desc_type&&) noexcept = default;
  ~kvl_desc_type() = default;

  // ---- Queries ----
  std::optional<MPI_Comm> get_mpic() const { return indxmap ? indxmap->get_mpic() : std::nullopt; }
  int32_t get_dectype() const { return indxmap ? indxmap->get_state() : -1; }
  kvl_ctxt_type get_context() const { return indxmap ? indxmap->get_ctxt() : kvl_ctxt_type{}; }
  kvl_ctxt_type get_ctxt() const { return get_context(); }
  int64_t get_global_rows() const { return indxmap ? indxmap->get_gr() : -1; }
  int64_t get_global_cols() const { return indxmap ? indxmap->get_gc() : -1; }
  int32_t get_local_rows() const { return indxmap ? indxmap->get_lr() : -1; }
  int32_t get_local_cols() const { return indxmap ? indxmap->get_lc() : -1; }
  std::string_view get_fmt() const { return indxmap ? indxmap->get_fmt() : std::string_view("NULL"); }
  bool is_asb() const { return indxmap && indxmap->is_asb(); }
  bool is_bld() const { return indxmap && indxmap->is_bld(); }
  bool is_upd() const { return indxmap && indxmap->is_upd(); }
  bool is_ovl() const { return indxmap && indxmap->is_ovl(); }
  bool is_repl() const { return indxmap && indxmap->is_repl(); }
  bool is_valid() const { return indxmap && indxmap->is_valid(); }
  bool is_ok() const { return is_valid(); }
  kvl::Array1<int32_t> get_p_adjcncy() const { return indxmap ? indxmap->get_p_adjcncy() : kvl::Array1<int32_t>{}; }
  int64_t sizeof_() const;
  // 1..local rows (owned, the default) or 1..local columns, converted to global indices.
  kvl::Array1<int64_t> get_global_indices(bool owned = true) const;

  // ---- Updates forwarded to the map (nothing without one) ----
  void set_p_adjcncy(std::span<const int32_t> val) { xtnd_p_adjcncy(val); }
  void xtnd_p_adjcncy(std::span<const int32_t> val) {
    if (indxmap) indxmap->xtnd_p_adjcncy(val);
  }
  // The owner of each global index; iprc is released first.
  void fnd_owner(std::span<const int64_t> idx, kvl::Array1<int32_t>& iprc, int32_t& info);

  // ---- Conversions through the map (records "cd_g2l", "cd_g2l_ins", "cd_l2g") ----
  void g2ls1(int64_t& idx, int32_t& info, std::optional<bool> mask = {}, bool owned = false);
  void g2ls2(int64_t idxin, int32_t& idxout, int32_t& info, std::optional<bool> mask = {}, bool owned = false);
  void g2lv1(std::span<int64_t> idx, int32_t& info, kvl_mask_v mask = {}, bool owned = false);
  void g2lv2(std::span<const int64_t> idxin, std::span<int32_t> idxout, int32_t& info, kvl_mask_v mask = {},
             bool owned = false);
  void g2ls1_ins(int64_t& idx, int32_t& info, std::optional<bool> mask = {}, std::optional<int32_t> lidx = {});
  void g2ls2_ins(int64_t idxin, int32_t& idxout, int32_t& info, std::optional<bool> mask = {},
                 std::optional<int32_t> lidx = {});
  void g2lv1_ins(std::span<int64_t> idx, int32_t& info, kvl_mask_v mask = {}, kvl_lidx_v lidx = {});
  void g2lv2_ins(std::span<const int64_t> idxin, std::span<int32_t> idxout, int32_t& info, kvl_mask_v mask = {},
                 kvl_lidx_v lidx = {});
  void l2gs1(int64_t& idx, int32_t& info, std::optional<bool> mask = {}, bool owned = false);
  void l2gs2(int32_t idxin, int64_t& idxout, int32_t& info, std::optional<bool> mask = {}, bool owned = false);
  void l2gv1(std::span<int64_t> idx, int32_t& info, kvl_mask_v mask = {}, bool owned = false);
  void l2gv2(std::span<const int32_t> idxin, std::span<int64_t> idxout, int32_t& info, kvl_mask_v mask = {},
             bool owned = false);

  // ---- Exchange lists (selectors kvl_comm_*) ----
  // ipnt views the list (no copy) until the list changes; totals of the assembled form.
  void a_get_list(int32_t data, std::span<const int32_t>& ipnt, int32_t& totxch, int32_t& idxr, int32_t& idxs,
                  int32_t& info) const;
  // The same on the integer-vector copy; ipnt is its storage object.
  void v_get_list(int32_t data, const kvl_i_base_vect_type*& ipnt, int32_t& totxch, int32_t& idxr, int32_t& idxs,
                  int32_t& info) const;

  // ---- Life cycle ----
  void free(int32_t& info);
  // Releases everything; the record is then as new (alloc_failed false).
  void destroy();
  void nullify() { base_desc = nullptr; }
  void clone(kvl_desc_type& desc_out, int32_t& info) const;
  // The four integer-vector copies take mold's storage class.
  void cnv(const kvl_i_base_vect_type& mold);

  // The exchange list of a selector, or null for a selector outside 1..4.
  const kvl::Array1<int32_t>* list_of(int32_t data) const;
  const kvl_i_vect_type* vect_of(int32_t data) const;
};

// ---- Queries ----
inline std::optional<MPI_Comm> kvl_cd_get_mpic(const kvl_desc_type& d) { return d.get_mpic(); }
inline int32_t kvl_cd_get_dectype(const kvl_desc_type& d) { return d.get_dectype(); }
inline kvl_ctxt_type kvl_cd_get_context(const kvl_desc_type& d) { return d.get_context(); }
inline int64_t kvl_cd_get_global_rows(const kvl_desc_type& d) { return d.get_global_rows(); }
inline int64_t kvl_cd_get_global_cols(const kvl_desc_type& d) { return d.get_global_cols(); }
inline int32_t kvl_cd_get_local_rows(const kvl_desc_type& d) { return d.get_local_rows(); }
inline int32_t kvl_cd_get_local_cols(const kvl_desc_type& d) { return d.get_local_cols(); }
inline std::string_view cd_get_fmt(const kvl_desc_type& d) { return d.get_fmt(); }
inline bool kvl_is_asb_desc(const kvl_desc_type& d) { return d.is_asb(); }
inline bool kvl_is_bld_desc(const kvl_desc_type& d) { return d.is_bld(); }
inline bool kvl_is_upd_desc(const kvl_desc_type& d) { return d.is_upd(); }
inline bool kvl_is_ovl_desc(const kvl_desc_type& d) { return d.is_ovl(); }
inline bool kvl_is_repl_desc(const kvl_desc_type& d) { return d.is_repl(); }
inline bool kvl_is_ok_desc(const kvl_desc_type& d) { return d.is_ok(); }
inline bool kvl_is_valid_desc(const kvl_desc_type& d) { return d.is_valid(); }
inline kvl::Array1<int32_t> cd_get_p_adjcncy(const kvl_desc_type& d) { return d.get_p_adjcncy(); }
inline int64_t kvl_cd_sizeof(const kvl_desc_type& d) { return d.sizeof_(); }
inline kvl::Array1<int64_t> kvl_cd_get_global_indices(const kvl_desc_type& d, bool owned = true) {
  return d.get_global_indices(owned);
}
inline void cd_set_p_adjcncy(kvl_desc_type& d, std::span<const int32_t> val) { d.set_p_adjcncy(val); }
inline void cd_xtnd_p_adjcncy(kvl_desc_type& d, std::span<const int32_t> val) { d.xtnd_p_adjcncy(val); }

// ---- Exchange lists ----
inline void kvl_cd_get_list(int32_t data, const kvl_desc_type& d, std::span<const int32_t>& ipnt, int32_t& totxch,
                            int32_t& idxr, int32_t& idxs, int32_t& info) {
  d.a_get_list(data, ipnt, totxch, idxr, idxs, info);
}
inline void kvl_cd_v_get_list(int32_t data, const kvl_desc_type& d, const kvl_i_base_vect_type*& ipnt,
                              int32_t& totxch, int32_t& idxr, int32_t& idxs, int32_t& info) {
  d.v_get_list(data, ipnt, totxch, idxr, idxs, info);
}
// Totals of an assembled list: records, send and receive counts. Every position read is
// checked; a list that ends (or whose counts run out of it) before its -1 gives a warning
// on the error unit and the totals of the records read so far.
void kvl_get_xch_idx(std::span<const int32_t> idx, int32_t& totxch, int32_t& totsnd, int32_t& totrcv);
void kvl_get_v_xch_idx(const kvl_i_base_vect_type& idx, int32_t& totxch, int32_t& totsnd, int32_t& totrcv);
// One record (process, 1, index) per receive index of the selected list, ending with -1;
// tmp must come unallocated. The global form converts each index to its global index.
void kvl_cd_get_recv_idx(kvl::Array1<int32_t>& tmp, const kvl_desc_type& desc, int32_t data, int32_t& info);
void kvl_cd_get_recv_idx_glob(kvl::Array1<int64_t>& tmp, const kvl_desc_type& desc, int32_t data, int32_t& info);

// ---- Life cycle ----
inline void kvl_cd_destroy(kvl_desc_type& d) { d.destroy(); }
void kvl_cdfree(kvl_desc_type& desc, int32_t& info);
inline void nullify_desc(kvl_desc_type& d) { d.nullify(); }
inline void kvl_nullify_desc(kvl_desc_type& d) { d.nullify(); }
void kvl_cd_clone(const kvl_desc_type& desc, kvl_desc_type& desc_out, int32_t& info);
// desc_out takes desc's contents; desc ends empty.
void kvl_cdtransfer(kvl_desc_type& desc, kvl_desc_type& desc_out, int32_t& info);
inline void kvl_cd_cnv(kvl_desc_type& d, const kvl_i_base_vect_type& mold) { d.cnv(mold); }
// An assembled map becomes overlap-assembled; otherwise nothing changes.
void kvl_cd_set_ovl_asb(kvl_desc_type& desc, int32_t& info);

// ---- Settings ----
int64_t kvl_cd_get_large_threshold();
void kvl_l_cd_set_large_threshold(int64_t ith);
void kvl_i_cd_set_large_threshold(int32_t ith);
bool kvl_cd_is_large_size(int64_t m);
bool kvl_cd_choose_large_state(const kvl_ctxt_type& ctxt, int64_t m);
void kvl_m_set_sp_a2av_alg(int32_t val);
void kvl_e_set_sp_a2av_alg(int64_t val);
int32_t kvl_m_get_sp_a2av_alg();

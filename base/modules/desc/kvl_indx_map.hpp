// The root of the index-map classes: the state and sizes common to all maps, the halo-owner
// and adjacency lists, the conversion contract, and the module's process-wide settings of
// owner discovery.
//
// Conversions. Global indices are 8-byte, local ones 4-byte and 1-based (owned indices
// 1..local_rows, then the halo in order of first insertion). The list forms are the virtual
// operations of each class; the six scalar forms are written once, here, over the list forms
// of their family. An optional mask or lidx list that is absent (std::nullopt) is not an
// empty one. The root fails every class-specific operation with 700.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/infra/kvl_text.hpp"
#include "korvel/base/modules/kvl_const.hpp"

// Map states (shared with the descriptor).
inline constexpr int32_t kvl_map_state_null_ = -1;
inline constexpr int32_t kvl_map_state_build_ = 3100;
inline constexpr int32_t kvl_map_state_update_ = 3101;
inline constexpr int32_t kvl_map_state_assembled_ = 3099;
inline constexpr int32_t kvl_map_state_ovl_build_ = 3399;
inline constexpr int32_t kvl_map_state_ovl_assembled_ = 3400;

// Neighbour-exchange methods of the adjacency owner search, and dependency-list flags.
inline constexpr int32_t kvi_adj_fnd_irecv_ = 0;
inline constexpr int32_t kvi_adj_fnd_a2av_ = 1;
inline constexpr int32_t kvi_adj_fnd_pbrcv_ = 2;
inline constexpr int32_t kvi_adj_alg_max_ = 2;
inline constexpr int32_t kvi_symm_flag_norv_ = 0;
inline constexpr int32_t kvi_symm_flag_inrv_ = 1;

// A partition function: the nv owners (0..np-1) of global index i of m among np processes,
// written to pv(1..nv); pv holds exactly np entries. Copies of a map share it.
using kvl_parts_fn = std::function<void(int64_t i, int64_t m, int32_t np, std::span<int32_t> pv, int32_t& nv)>;

// Optional per-entry lists of the conversions.
using kvl_mask_v = std::optional<std::span<const bool>>;
using kvl_lidx_v = std::optional<std::span<const int32_t>>;

class kvl_indx_map {
 public:
  kvl_indx_map() = default;
  kvl_indx_map(const kvl_indx_map&) = delete;
  kvl_indx_map& operator=(const kvl_indx_map&) = delete;
  virtual ~kvl_indx_map() = default;

  // ---- Fields ----
  int32_t state = kvl_map_state_null_;
  kvl_ctxt_type ctxt;
  std::optional<MPI_Comm> mpic;  // the cached communicator; absent stands for -1
  int64_t global_rows = -1;
  int64_t global_cols = -1;
  int32_t local_rows = -1;
  int32_t local_cols = -1;
  kvl_parts_fn parts;
  kvl::Array1<int32_t> tempvg;
  kvl::Array2<int32_t> oracle;
  kvl::Array1<int32_t> halo_owner;
  kvl::Array1<int32_t> p_adjcncy;

  // ---- Object life ----
  // A new default object of this object's dynamic class (null when it cannot be had).
  virtual std::unique_ptr<kvl_indx_map> mold() const;
  // outmap becomes a fresh object of its own class (a root map when it holds none) and
  // receives a copy of the root part. Returns the failing copy's code through info.
  void cpy(std::unique_ptr<kvl_indx_map>& outmap, int32_t& info) const;
  // A deep copy of this map, of this map's class, in outmap (its old object freed first).
  virtual void clone(std::unique_ptr<kvl_indx_map>& outmap, int32_t& info) const;
  virtual void free();
  void set_null();
  void init_null(const kvl_ctxt_type& ctxt, int32_t& info);
  virtual void init_vl(const kvl_ctxt_type& ctxt, std::span<const int64_t> vl, int32_t& info);
  virtual void asb(int32_t& info);
  virtual void reinit(int32_t& info);
  virtual int64_t sizeof_() const;

  // ---- Queries ----
  virtual std::string_view get_fmt() const { return "NULL"; }
  int32_t get_state() const { return state; }
  int64_t get_gr() const { return global_rows; }
  int64_t get_gc() const { return global_cols; }
  int32_t get_lr() const { return local_rows; }
  int32_t get_lc() const { return local_cols; }
  kvl_ctxt_type get_ctxt() const { return ctxt; }
  std::optional<MPI_Comm> get_mpic() const { return mpic; }
  virtual bool is_null() const { return state == kvl_map_state_null_; }
  virtual bool is_bld() const { return state == kvl_map_state_build_ || state == kvl_map_state_ovl_build_; }
  virtual bool is_upd() const { return state == kvl_map_state_update_; }
  virtual bool is_asb() const { return state == kvl_map_state_assembled_ || state == kvl_map_state_ovl_assembled_; }
  virtual bool is_ovl() const { return state == kvl_map_state_ovl_build_ || state == kvl_map_state_ovl_assembled_; }
  bool is_valid() const { return is_bld() || is_upd() || is_asb(); }
  virtual bool is_repl() const { return false; }
  virtual bool row_extendable() const { return false; }
  // True when every local index that converts to a global index (local to global) comes back
  // from it (global to local, owned false) in the build and update states.
  virtual bool g2l_undoes_l2g() const { return false; }
  // The global indices of local indices 1..local_rows as one list, where the map keeps them
  // so (empty otherwise: ll2gv2 gives them).
  virtual std::span<const int64_t> owned_globals() const { return {}; }
  // The global index of local index 1 where local indices 1..local_rows convert to the
  // consecutive global indices from it; 0 where the map does not say so.
  virtual int64_t owned_run_start() const { return 0; }

  // ---- Setters (unchecked; the 8-byte local sizes keep their low four bytes) ----
  void set_state(int32_t val) { state = val; }
  void set_ctxt(const kvl_ctxt_type& val) { ctxt = val; }
  void set_mpic(std::optional<MPI_Comm> val) { mpic = val; }
  void set_gri(int32_t val) { global_rows = val; }
  void set_grl(int64_t val) { global_rows = val; }
  void set_gci(int32_t val) { global_cols = val; }
  void set_gcl(int64_t val) { global_cols = val; }
  void set_lri(int32_t val) { local_rows = val; }
  void set_lrl(int64_t val) { local_rows = static_cast<int32_t>(val); }
  void set_lci(int32_t val) { local_cols = val; }
  void set_lcl(int64_t val) { local_cols = static_cast<int32_t>(val); }
  void inc_lc() { local_cols += 1; }

  // ---- Halo owners and neighbours ----
  void set_halo_owner(std::span<const int32_t> v, int32_t& info);
  void get_halo_owner(kvl::Array1<int32_t>& v, int32_t& info) const;
  void qry_halo_owner_s(int32_t xin, int32_t& xout, int32_t& info) const;
  void qry_halo_owner_v(std::span<const int32_t> xin, std::span<int32_t> xout, int32_t& info) const;
  kvl::Array1<int32_t> get_p_adjcncy() const;
  // Both merge val into the list: appended, sorted ascending, repeats removed.
  void xtnd_p_adjcncy(std::span<const int32_t> val);
  void set_p_adjcncy(std::span<const int32_t> val) { xtnd_p_adjcncy(val); }

  // ---- Owner of each global index (iprc must come unallocated) ----
  virtual void fnd_owner(std::span<const int64_t> idx, kvl::Array1<int32_t>& iprc, int32_t& info,
                         kvl::Array1<int32_t>* adj = nullptr);

  // ---- Conversions: list forms ----
  virtual void lg2lv1(std::span<int64_t> idx, int32_t& info, kvl_mask_v mask = {}, bool owned = false);
  virtual void lg2lv2(std::span<const int64_t> idxin, std::span<int32_t> idxout, int32_t& info, kvl_mask_v mask = {},
                      bool owned = false);
  virtual void lg2lv1_ins(std::span<int64_t> idx, int32_t& info, kvl_mask_v mask = {}, kvl_lidx_v lidx = {});
  virtual void lg2lv2_ins(std::span<const int64_t> idxin, std::span<int32_t> idxout, int32_t& info,
                          kvl_mask_v mask = {}, kvl_lidx_v lidx = {});
  virtual void ll2gv1(std::span<int64_t> idx, int32_t& info, kvl_mask_v mask = {}, bool owned = false);
  virtual void ll2gv2(std::span<const int32_t> idxin, std::span<int64_t> idxout, int32_t& info, kvl_mask_v mask = {},
                      bool owned = false);

  // ---- Conversions: scalar forms, through the list forms ----
  void lg2ls1(int64_t& idx, int32_t& info, std::optional<bool> mask = {}, bool owned = false);
  void lg2ls2(int64_t idxin, int32_t& idxout, int32_t& info, std::optional<bool> mask = {}, bool owned = false);
  void lg2ls1_ins(int64_t& idx, int32_t& info, std::optional<bool> mask = {}, std::optional<int32_t> lidx = {});
  void lg2ls2_ins(int64_t idxin, int32_t& idxout, int32_t& info, std::optional<bool> mask = {},
                  std::optional<int32_t> lidx = {});
  void ll2gs1(int64_t& idx, int32_t& info, std::optional<bool> mask = {}, bool owned = false);
  void ll2gs2(int32_t idxin, int64_t& idxout, int32_t& info, std::optional<bool> mask = {}, bool owned = false);

  // The two-argument scalar forms that store idxin into idxout before the mask test.
  enum class scalar_form { ll2gs2, lg2ls2_ins };
  virtual bool copies_before_mask(scalar_form f) const {
    (void)f;
    return false;
  }

 protected:
  // The clone of a derived class: outmap's old object freed, a fresh object of this class,
  // the root part, then copy_own_fields; failures 4000 and 4010 under `name`.
  void clone_as(std::unique_ptr<kvl_indx_map>& outmap, int32_t& info, std::string_view name) const;
  // Copies the fields of the derived class into out (of the same class); returns info.
  virtual int32_t copy_own_fields(kvl_indx_map& out) const {
    (void)out;
    return 0;
  }
  // Record 700 under `name` with the format name as text; returns 700.
  int32_t missing_override(std::string_view name) const;
  // The rank and process count of this map's context.
  void rank_np(int32_t& iam, int32_t& np) const;

 private:
  int32_t copy_root_to(kvl_indx_map& out) const;
};

// The six list forms, as a derived class declares its overrides of them.
#define KVL_MAP_LIST_FORMS_OVERRIDE                                                                               \
  void lg2lv1(std::span<int64_t> idx, int32_t& info, kvl_mask_v mask = {}, bool owned = false) override;          \
  void lg2lv2(std::span<const int64_t> idxin, std::span<int32_t> idxout, int32_t& info, kvl_mask_v mask = {},     \
              bool owned = false) override;                                                                       \
  void lg2lv1_ins(std::span<int64_t> idx, int32_t& info, kvl_mask_v mask = {}, kvl_lidx_v lidx = {}) override;    \
  void lg2lv2_ins(std::span<const int64_t> idxin, std::span<int32_t> idxout, int32_t& info, kvl_mask_v mask = {}, \
                  kvl_lidx_v lidx = {}) override;                                                                 \
  void ll2gv1(std::span<int64_t> idx, int32_t& info, kvl_mask_v mask = {}, bool owned = false) override;          \
  void ll2gv2(std::span<const int32_t> idxin, std::span<int64_t> idxout, int32_t& info, kvl_mask_v mask = {},     \
              bool owned = false) override;

// Module settings of owner discovery.
int32_t kvl_cd_get_maxspace();
void kvl_cd_set_maxspace(int32_t ith);
int32_t kvl_cd_get_samplesize();
void kvl_cd_set_samplesize(int32_t ith);
int32_t kvi_get_adj_alg();
void kvi_set_adj_alg(int32_t ialg);
// The current method's name, 20 characters blank-padded.
kvl::FixedText<20> kvi_get_adj_alg_fmt();

namespace kvl::maps {
// A new default map of class M for mold(): null when it cannot be had.
template <class M>
std::unique_ptr<kvl_indx_map> fresh_map() {
  if (kvl::alloc_fault::take_failure()) return nullptr;
  return std::unique_ptr<kvl_indx_map>(new (std::nothrow) M);
}
// Whether an optional per-entry list holds at least n entries.
template <class T>
inline bool long_enough(const std::optional<std::span<const T>>& v, int64_t n) {
  return !v || static_cast<int64_t>(v->size()) >= n;
}
}  // namespace kvl::maps

// The hash map ("HASH"): each process owns an arbitrary set of global indices of a space too
// large for a table over it. Global to local goes through buckets of (global, local) rows:
// the bucket of g is g AND hashvmask, its rows sorted by global index and searched by
// bisection. Halo indices inserted since the buckets were last built are found in a hash
// table; assembly rebuilds the buckets over every local index and drops the table.
#pragma once

#include <cstdint>
#include <span>

#include "korvel/base/modules/desc/kvl_hash.hpp"
#include "korvel/base/modules/desc/kvl_indx_map.hpp"

class kvl_hash_map : public kvl_indx_map {
 public:
  int64_t hashvsize = 0;             // number of buckets: a power of two, 65536..4194304
  int64_t hashvmask = 0;             // hashvsize - 1
  kvl::Array1<int32_t> hashv;        // bounds 0..hashvsize: first row of each bucket, then one past
  kvl::Array2<int64_t> glb_lc;       // rows (global, local), grouped by bucket
  kvl::Array1<int64_t> loc_to_glob;  // local -> global; capacity may exceed local_cols
  kvl_hash_type hash;                // halo indices inserted since the buckets were built

  // Collective over ctxt: vl holds this process's owned indices, in local order. Entries
  // below 1 or repeated within a list give -1 on every process.
  void init_vl(const kvl_ctxt_type& ctxt, std::span<const int64_t> vl, int32_t& info) override;
  // vg(g) is the owner of global index g, the same list on every process; no communication.
  void hash_map_init(const kvl_ctxt_type& ctxt, std::span<const int32_t> vg, int32_t& info);
  // Rebuilds the buckets from loc_to_glob(1:local_cols).
  void bld_g2l_map(int32_t& info);

  std::unique_ptr<kvl_indx_map> mold() const override;
  void clone(std::unique_ptr<kvl_indx_map>& outmap, int32_t& info) const override;
  void free() override;
  void asb(int32_t& info) override;
  void reinit(int32_t& info) override;
  int64_t sizeof_() const override;
  std::string_view get_fmt() const override { return "HASH"; }
  bool row_extendable() const override { return true; }
  // A local index has one global index, which the buckets or the halo table give back: owned
  // entries are distinct, a halo index keeps the number it first received.
  bool g2l_undoes_l2g() const override { return true; }
  std::span<const int64_t> owned_globals() const override;

  KVL_MAP_LIST_FORMS_OVERRIDE

 protected:
  int32_t copy_own_fields(kvl_indx_map& out) const override;

 private:
  // ntot global indices, this process owning vl (nl entries).
  void init_common(const kvl_ctxt_type& ctxt, int64_t ntot, std::span<const int64_t> vl, int32_t& info);
  template <class Out>
  void g2l(const int64_t* in, Out* out, int64_t n, const bool* mask, bool owned);
  template <class Out>
  int32_t g2l_ins(const int64_t* in, Out* out, int64_t n, const bool* mask, const int32_t* lidx, int32_t& ended);
  int32_t l2g(int64_t* idx, int64_t n, const bool* mask, bool owned) const;
};

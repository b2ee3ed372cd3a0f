// The block map ("BLOCK"): every process owns one contiguous range of global indices, the
// ranges in rank order. Owned indices convert by arithmetic; halo indices are numbered in
// order of first insertion and found through a hash table while the map is built, through a
// table of (global index, halo position) rows sorted by global index once it is assembled.
#pragma once

#include <cstdint>
#include <span>

#include "korvel/base/modules/desc/kvl_hash.hpp"
#include "korvel/base/modules/desc/kvl_indx_map.hpp"

// Growth step of the list of halo global indices.
inline constexpr int32_t kvl_laddsz = 500;

class kvl_gen_block_map : public kvl_indx_map {
 public:
  int64_t min_glob_row = -1;
  int64_t max_glob_row = -1;
  kvl::Array1<int64_t> loc_to_glob;  // halo position j -> global index; unused positions -1
  kvl::Array2<int64_t> srt_g2l;      // (global index, halo position), sorted by global index
  kvl::Array1<int64_t> vnl;          // bounds 0..np: vnl(p) indices owned by ranks below p
  kvl_hash_type hash;

  // Collective over ctxt: this process owns nl indices.
  void gen_block_map_init(const kvl_ctxt_type& ctxt, int32_t nl, int32_t& info);

  std::unique_ptr<kvl_indx_map> mold() const override;
  void clone(std::unique_ptr<kvl_indx_map>& outmap, int32_t& info) const override;
  void free() override;
  void asb(int32_t& info) override;
  void reinit(int32_t& info) override;
  int64_t sizeof_() const override;
  std::string_view get_fmt() const override { return "BLOCK"; }
  bool g2l_undoes_l2g() const override { return true; }
  int64_t owned_run_start() const override { return min_glob_row; }
  void fnd_owner(std::span<const int64_t> idx, kvl::Array1<int32_t>& iprc, int32_t& info,
                 kvl::Array1<int32_t>* adj = nullptr) override;

  KVL_MAP_LIST_FORMS_OVERRIDE
  bool copies_before_mask(scalar_form f) const override {
    return f == scalar_form::ll2gs2 || f == scalar_form::lg2ls2_ins;
  }

 protected:
  int32_t copy_own_fields(kvl_indx_map& out) const override;

 private:
  template <class In, class Out>
  void g2l(const In* in, Out* out, int64_t n, const bool* mask, bool owned);
  template <class Out>
  int32_t g2l_ins(const int64_t* in, Out* out, int64_t n, const bool* mask, const int32_t* lidx, bool six);
  int32_t halo_room();
  template <class In>
  int32_t l2g(const In* in, int64_t* out, int64_t n, const bool* mask, bool owned) const;
};

namespace kvl::maps {
// The number r of leading entries of the ascending v(1..n) that are <= key: a linear scan for
// n <= 8, a bisection beyond; among equal entries the last one counts.
template <class T>
int32_t gen_block_search(T key, int32_t n, const T* v);
}  // namespace kvl::maps

inline int32_t l_gen_block_search(int64_t key, int32_t n, std::span<const int64_t> v) {
  return kvl::maps::gen_block_search<int64_t>(key, n, v.data());
}
inline int32_t i_gen_block_search(int32_t key, int32_t n, std::span<const int32_t> v) {
  return kvl::maps::gen_block_search<int32_t>(key, n, v.data());
}

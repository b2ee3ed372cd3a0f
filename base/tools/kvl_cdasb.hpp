// Descriptor assembly: halo owners, the assembled exchange lists, overlap and boundary
// elements and the integer-vector copies of the lists; the builders of the temporary halo
// and overlap lists; reinitialisation back to build form.
#pragma once

#include <cstdint>
#include <span>

#include "korvel/base/modules/desc/kvl_desc.hpp"
#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/serial/kvl_base_vect.hpp"

// Assembles desc (collective); a descriptor without a map is left alone with info 0. The
// copies take mold's storage class, else the registered default.
void kvl_cdasb(kvl_desc_type& desc, int32_t& info, const kvl_i_base_vect_type* mold = nullptr);
// ext_hv: halo_index already holds a temporary halo list.
void kvl_icdasb(kvl_desc_type& desc, int32_t& info, bool ext_hv = false, const kvl_i_base_vect_type* mold = nullptr);
// halo_index becomes (owner, 1, local index) for each halo index, then -1.
void kvi_bld_tmphalo(kvl_desc_type& desc, int32_t& info);
// iv: records (local index, n, p1..pn) ending with -1. Writes ovrlap_index and the
// creation-time ovrlap_elem.
void kvi_bld_tmpovrl(std::span<const int32_t> iv, kvl_desc_type& desc, int32_t& info);
// The three temporary lists become the descriptor's assembled lists; overlap elements, the
// overlap-to-master list, boundary elements and the copies follow. failed_here: this
// process failed before; it takes part until all processes know, then returns non-zero.
void kvi_cnv_dsc(std::span<const int32_t> halo_in, std::span<const int32_t> ovrlap_in, std::span<const int32_t> ext_in,
                 kvl_desc_type& cdesc, int32_t& info, const kvl_i_base_vect_type* mold = nullptr,
                 bool failed_here = false);
// Overlap elements (local index, sharing processes, master) of an assembled overlap list.
void kvi_crea_ovr_elem(int32_t me, std::span<const int32_t> desc_overlap, kvl::Array2<int32_t>& ovr_elem,
                       int32_t& info);
// (master, 1, local index) for each element whose master is another process, then -1.
void kvi_bld_ovr_mst(int32_t me, const kvl::Array2<int32_t>& ovrlap_elem, kvl::Array1<int32_t>& mst_idx,
                     int32_t& info);
// The distinct send indices of the assembled halo list, ascending.
void kvi_crea_bnd_elem(kvl::Array1<int32_t>& bndel, const kvl_desc_type& desc_a, int32_t& info);
void kvl_get_boundary(kvl::Array1<int32_t>& bndel, const kvl_desc_type& desc, int32_t& info);
// An assembled descriptor's lists become temporary lists again and its map leaves its
// assembled structures; the state is left to the caller.
void kvl_cd_reinit(kvl_desc_type& desc, int32_t& info);
// Every index of the assembled list idx becomes iperm(index).
void kvi_i_renum_index(std::span<const int32_t> iperm, std::span<int32_t> idx, int32_t& info);

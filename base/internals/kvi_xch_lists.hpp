// Exchange-list construction: a temporary list of records (process, count, local indices),
// ending with -1, becomes the assembled list of records (process, receive count, receive
// indices, send count, send indices), one per neighbour in ascending process order, ending
// with -1. Every routine here is collective over the descriptor's context.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "korvel/base/modules/desc/kvl_desc.hpp"
#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/kvl_const.hpp"

// index_out is replaced by the assembled form of index_in; nxch is the number of records,
// nsnd and nrcv the entries sent and received in total (left as they were when no process
// has a neighbour). The descriptor must be in build or update state.
// A process that failed before (failed_here) takes part with an empty list; then, as after
// any failure one process finds, every process returns non-zero: its own code, or 4010
// "on another process".
void kvi_crea_index(const kvl_desc_type& desc_a, std::span<const int32_t> index_in, kvl::Array1<int32_t>& index_out,
                    int32_t& nxch, int32_t& nsnd, int32_t& nrcv, int32_t& info, bool failed_here = false);
// This process's dependency list (ascending, distinct, symmetric over the context) and the
// length table length_dl(0..np) of every process's list (length_dl(np) = 0). A local
// failure (or failed_here) still takes part in the collectives with an empty list; the
// verdict rides in the length-table sum, so all processes fail together.
void kvi_xtr_loc_dl(const kvl_ctxt_type& ctxt, bool is_bld, bool is_upd, std::span<const int32_t> desc_str,
                    kvl::Array1<int32_t>& loc_dl, kvl::Array1<int32_t>& length_dl, int32_t& info,
                    bool failed_here = false);
// adj gains every process that lists this process: found by one all-to-all of flags, or
// given as rvsz(p) > 0 (rvsz indexed from 0, at least np entries).
void kvi_symm_dep_list(kvl::Array1<int32_t>& adj, const kvl_ctxt_type& ctxt, int32_t& info);
void kvi_symm_dep_list(std::span<const int32_t> rvsz, kvl::Array1<int32_t>& adj, const kvl_ctxt_type& ctxt,
                       int32_t& info);
// The exchange of the index lists between the processes of dep_list(1..length_dl), as
// global indices; desc_index is grown (never shrunk) and written. Indices asked of this
// process must be owned here (else 4010 "g2l"); one all-reduce at the end agrees on the
// outcome.
void kvi_desc_index(const kvl_desc_type& desc, std::span<const int32_t> index_in, std::span<const int32_t> dep_list,
                    int32_t length_dl, int32_t& nsnd, int32_t& nrcv, kvl::Array1<int32_t>& desc_index, int32_t& info);

namespace kvi::xch {
// The dependency list of desc_str made symmetric, with the counts exchanged with every
// process (rvsz(p) asked of p, sdsz(p) asked by p), in one all-to-all that also tells
// whether any process has a neighbour (the result) and whether one failed (info as
// kvi_xtr_loc_dl gives it; then dl is empty).
bool exchange_deps(const kvl_ctxt_type& ctxt, bool is_bld, bool is_upd, std::span<const int32_t> desc_str,
                   bool failed_here, std::vector<int32_t>& dl, std::vector<int32_t>& rvsz,
                   std::vector<int32_t>& sdsz, int32_t& info);
struct counts {
  std::span<const int32_t> rvsz, sdsz;
};
// kvi_desc_index over the dependency list dep; given counts take the place of its walk and
// all-to-all of counts.
void desc_index(const kvl_desc_type& desc, std::span<const int32_t> index_in, std::span<const int32_t> dep,
                int32_t& nsnd, int32_t& nrcv, kvl::Array1<int32_t>& desc_index, int32_t& info,
                std::optional<counts> given = std::nullopt);
}  // namespace kvi::xch

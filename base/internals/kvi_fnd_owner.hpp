// Owner discovery: which process owns each of a list of global indices. The queries ask
// the known neighbours or every process (a process answers with its rank for the indices
// its map owns; several claimants give the largest rank). The search bounds the number of
// collective rounds: one neighbour sweep, then one stage for what is left (see
// kvi_graph_fnd_owner). Answers are -1 where no owner is known.
#pragma once

#include <cstdint>
#include <span>

#include "korvel/base/modules/desc/kvl_indx_map.hpp"
#include "korvel/base/modules/infra/kvl_array.hpp"

// Asks the processes of adj (sorted, distinct); method from kvi_get_adj_alg. Collective.
void kvi_adjcncy_fnd_owner(std::span<const int64_t> idx, kvl::Array1<int32_t>& iprc, std::span<const int32_t> adj,
                           const kvl_indx_map& idxmap, int32_t& info);
// Asks every process; samesize promises the same nv everywhere. Collective.
void kvi_a2a_fnd_owner(std::span<const int64_t> idx, kvl::Array1<int32_t>& iprc, const kvl_indx_map& idxmap,
                       int32_t& info, bool samesize = false);
// The base map's owner search: the partition function, the owner vector or the recorded
// halo owners first, then the distributed search for what is left. adj, when given,
// receives the distinct answers in ascending order.
void kvi_indx_map_fnd_owner(std::span<const int64_t> idx, kvl::Array1<int32_t>& iprc, const kvl_indx_map& idxmap,
                            int32_t& info, kvl::Array1<int32_t>* adj = nullptr);
// The distributed search; ladj receives the owners found by its last stage. Collective.
// A process that failed before (failed_here) or fails its own checks takes part with
// nothing; then every process returns non-zero (the others 4010 "on another process").
void kvi_graph_fnd_owner(std::span<const int64_t> idx, kvl::Array1<int32_t>& iprc, kvl::Array1<int32_t>& ladj,
                         const kvl_indx_map& idxmap, int32_t& info, bool failed_here = false);
// Asks adj for the unknown queries, n_samples at a time, until every process is done.
void kvi_adj_fnd_sweep(std::span<const int64_t> idx, std::span<int32_t> iprc, std::span<const int32_t> adj,
                       const kvl_indx_map& idxmap, int32_t n_samples, int32_t& n_answers);
// The next unknown queries from position istart (1-based): positions into tsmpl, indices
// into tidx, at most ns_in; iend is the last position examined (nv when nothing is taken).
void kvi_get_sample(int32_t istart, std::span<const int64_t> idx, std::span<const int32_t> iprc,
                    kvl::Array1<int64_t>& tidx, kvl::Array1<int32_t>& tsmpl, int32_t ns_in, int32_t& iend,
                    int32_t& ns_out);

namespace kvl::owners {
// The stage kvi_graph_fnd_owner takes for what the neighbour sweep left: one all-to-all
// query pass while the global count left is at most maxspace, else a rendezvous through
// directory processes that each hold an even share of 1..global rows; either gives way to
// the gathered claims (every process receives every process's runs of owned indices and
// answers its own queries) while all the claims are no more than the average queries.
enum class stage { none, a2a, rendezvous, gathered };
// The stage of the last search on this process, and the collective calls it made.
stage last_stage();
int64_t last_collectives();
// While one lives, owner searches on this process fail at once, yet still take part in
// the collectives the others make (for a caller that failed before its search).
class local_failure {
 public:
  local_failure();
  ~local_failure();
  local_failure(const local_failure&) = delete;
  local_failure& operator=(const local_failure&) = delete;
};
}  // namespace kvl::owners

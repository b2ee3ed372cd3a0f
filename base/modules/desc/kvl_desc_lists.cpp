// Exchange-list access of the descriptor: the list of a selector, its totals, and the
// receive indices as temporary-list records.
#include <algorithm>
#include <string>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/desc/kvl_desc.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"

namespace {

// Maps a selector to one of the descriptor's lists, or to its vector copy, then walks that list
// record by record to sum the counts or pull out the receive indices. Both the totals and the
// receive records come from walk_records, which does the bounds checking, so its callers only
// handle records whose receive part lies inside the list. A bad selector fails before any output
// but info is written. A list that ends badly is no error: it gives a warning, and what was read
// up to that point stands.
void write_flushed(int32_t unit, std::string_view line) {
  kvl::io::write_line(unit, line);
  kvl::io::flush(unit);
}

void warn_out_of_size(std::string_view name) {
  write_flushed(kvl_err_unit, std::string(name) + ": Warning: out of size of input vector ");
}

// The selector-3 warnings, at debug level 1 or more.
void warn_ext(const kvl_desc_type& d, std::string_view name) {
  // Both conditions below are tested on their own, so one call may print two lines. Neither stops
  // the caller, which still hands out the list.
  if (kvl_get_debug_level() < 1) return;
  const std::string head = std::string(name) + ": Warning: trying to get ext_index on a descriptor ";
  const int32_t unit = kvl_get_debug_unit();
  if (!d.base_desc) write_flushed(unit, head + "which does not have a base_desc!");
  if (!(d.indxmap && d.indxmap->is_ovl())) write_flushed(unit, head + "which is not overlap-extended!");
}

enum class walk_end { ended, cut, stopped };

// Walks the records of an assembled list from its start: rec(ip, nerv, nesd) for each record
// whose counts lie inside the list (ip its 0-based start; the nerv receive indices follow at
// ip+2). `cut` when the list ends, or a count runs out of it or is negative, before a -1;
// `stopped` when rec returns false.
template <class Rec>
walk_end walk_records(std::span<const int32_t> l, Rec&& rec) {
  // Positions and counts are 64-bit so that ip + nerv + 2 cannot overflow on a corrupt 32-bit
  // count. An empty list never enters the loop and comes back as cut.
  const int64_t n = static_cast<int64_t>(l.size());
  int64_t ip = 0;
  while (ip < n) {
    if (l[ip] == -1) return walk_end::ended;
    if (ip + 1 >= n) return walk_end::cut;
    const int64_t nerv = l[ip + 1];
    // The send count sits just behind the receive indices, so this test also proves that all of
    // them can be read.
    if (nerv < 0 || ip + nerv + 2 >= n) return walk_end::cut;
    const int64_t nesd = l[ip + nerv + 2];
    if (nesd < 0) return walk_end::cut;
    // The send indices are not yet checked against the end here. If they run past it, the record
    // is still delivered and the loop then ends as cut.
    if (!rec(ip, nerv, nesd)) return walk_end::stopped;
    // Three is the process plus the two counts. In {2, 2, 5, 6, 1, 3, -1} nerv is 2 and nesd, at
    // position 4, is 1, so ip moves from 0 to 6 and finds the -1.
    ip += nerv + nesd + 3;
  }
  return walk_end::cut;
}

std::span<const int32_t> view(const kvl::Array1<int32_t>& a) { return {a.data(), static_cast<std::size_t>(a.size())}; }

constexpr std::string_view wrong_selector = "wrong Data selector";

template <class I>
void recv_idx(kvl::Array1<I>& tmp, const kvl_desc_type& desc, int32_t data, int32_t& info) {
  // The element width picks the form: 64-bit entries receive global indices, 32-bit ones the local
  // indices as stored.
  constexpr bool global = sizeof(I) == 8;
  const kvl_ctxt_type ctxt = desc.get_context();
  kvl_err_scope es("kvl_cd_get_recv_idx", ctxt);
  info = 0;
  const kvl::Array1<int32_t>* l = desc.list_of(data);
  if (!l) {
    info = es.fail(kvl_err_from_subroutine_, {.a_err = wrong_selector});
    return;
  }
  if (data == kvl_comm_mov_) write_flushed(kvl_err_unit, "Warning: unusual request getidx on ovr_mst_idx");
  // Only the global form needs the map; the local form also works on a descriptor without one.
  if (global && !desc.indxmap) {
    info = es.fail(kvl_err_invalid_cd_state_);
    return;
  }
  // At least one entry, so that the result always ends with -1.
  const int64_t len = std::max<int64_t>(1, 3 * l->size());
  // The tests run in this order, so a tmp that arrives allocated is refused with its contents
  // untouched.
  if (tmp.allocated() || kvl::alloc_fault::take_failure() || !tmp.allocate(len)) {
    info = es.fail_from("Allocate");
    return;
  }
  // tmp is not trimmed afterwards, so whatever follows the last record stays -1.
  std::fill(tmp.begin(), tmp.end(), I{-1});
  const std::span<const int32_t> v = view(*l);
  // j is the 1-based start of the next record in tmp, whereas ip counts from 0.
  int64_t j = 1;
  const walk_end end = walk_records(v, [&](int64_t ip, int64_t nerv, int64_t) {
    for (int64_t k = 0; k < nerv; ++k) {
      int32_t st = 0;
      kvl_ensure_size<I, int64_t>(j + 3, tmp, st, I{-1});
      if (st != 0) {
        info = es.fail_from("kvl_ensure_size");
        return false;
      }
      I x = v[ip + 2 + k];
      if constexpr (global) {
        int32_t ci = 0;
        desc.indxmap->ll2gs2(v[ip + 2 + k], x, ci);
        // The sign of the converted index decides, not ci. Returning false stops the walk, and tmp
        // keeps the records written before it.
        if (x < 0) {
          info = es.fail(-3);
          return false;
        }
      }
      tmp(j) = v[ip];
      tmp(j + 1) = 1;
      tmp(j + 2) = x;
      // Closes the list after each record; the next record's process overwrites it. Receive
      // indices 5 and 6 from process 2 give 2, 1, 5, 2, 1, 6, -1.
      tmp(j + 3) = -1;
      j += 3;
    }
    return true;
  });
  // A walk stopped by an error has already set info, so only a cut list warns here, and info then
  // stays 0.
  if (end == walk_end::cut) warn_out_of_size(es.name());
}

}  // namespace

const kvl::Array1<int32_t>* kvl_desc_type::list_of(int32_t data) const {
  switch (data) {
    case kvl_comm_halo_:
      return &halo_index;
    case kvl_comm_ovr_:
      return &ovrlap_index;
    case kvl_comm_ext_:
      return &ext_index;
    case kvl_comm_mov_:
      return &ovr_mst_idx;
    default:
      return nullptr;
  }
}

// Must pair each selector with the copy of the list that list_of returns for it, or the two list
// queries would disagree.
const kvl_i_vect_type* kvl_desc_type::vect_of(int32_t data) const {
  switch (data) {
    case kvl_comm_halo_:
      return &v_halo_index;
    case kvl_comm_ovr_:
      return &v_ovrlap_index;
    case kvl_comm_ext_:
      return &v_ext_index;
    case kvl_comm_mov_:
      return &v_ovr_mst_idx;
    default:
      return nullptr;
  }
}

void kvl_get_xch_idx(std::span<const int32_t> idx, int32_t& totxch, int32_t& totsnd, int32_t& totrcv) {
  totxch = 0;
  totsnd = 0;
  totrcv = 0;
  const walk_end end = walk_records(idx, [&](int64_t, int64_t nerv, int64_t nesd) {
    totxch += 1;
    totrcv += static_cast<int32_t>(nerv);
    totsnd += static_cast<int32_t>(nesd);
    return true;
  });
  // An empty list also warns, with all three totals 0.
  if (end != walk_end::ended) warn_out_of_size("kvl_get_xch_idx");
}

void kvl_get_v_xch_idx(const kvl_i_base_vect_type& idx, int32_t& totxch, int32_t& totsnd, int32_t& totrcv) {
  kvl_get_xch_idx(idx.values(), totxch, totsnd, totrcv);
}

void kvl_desc_type::a_get_list(int32_t data, std::span<const int32_t>& ipnt, int32_t& totxch, int32_t& idxr,
                               int32_t& idxs, int32_t& info) const {
  kvl_err_scope es("kvl_cd_get_list");
  info = 0;
  const kvl::Array1<int32_t>* l = list_of(data);
  if (!l) {
    info = es.fail(kvl_err_from_subroutine_, {.a_err = wrong_selector});
    return;
  }
  if (data == kvl_comm_ext_) warn_ext(*this, es.name());
  ipnt = view(*l);
  // The send total comes before the receive total in this call, the reverse of this method's own
  // parameters, hence idxs first.
  kvl_get_xch_idx(ipnt, totxch, idxs, idxr);
}

void kvl_desc_type::v_get_list(int32_t data, const kvl_i_base_vect_type*& ipnt, int32_t& totxch, int32_t& idxr,
                               int32_t& idxs, int32_t& info) const {
  kvl_err_scope es("kvl_cd_v_get_list");
  info = 0;
  const kvl_i_vect_type* v = vect_of(data);
  if (!v) {
    info = es.fail(kvl_err_from_subroutine_, {.a_err = wrong_selector});
    return;
  }
  if (data == kvl_comm_ext_) warn_ext(*this, es.name());
  // The holder exists even when no vector has been put in it; that case fails here, leaving ipnt
  // and the totals as they were.
  if (!v->v) {
    info = es.fail(kvl_err_inconsistent_index_lists_, {.a_err = wrong_selector});
    return;
  }
  ipnt = v->v.get();
  kvl_get_v_xch_idx(*ipnt, totxch, idxs, idxr);
}

void kvl_cd_get_recv_idx(kvl::Array1<int32_t>& tmp, const kvl_desc_type& desc, int32_t data, int32_t& info) {
  recv_idx(tmp, desc, data, info);
}

void kvl_cd_get_recv_idx_glob(kvl::Array1<int64_t>& tmp, const kvl_desc_type& desc, int32_t data, int32_t& info) {
  recv_idx(tmp, desc, data, info);
}

// Descriptor creation from a partition function, an owner vector or a replicated space, and
// the pieces the creation routines share.
#include "korvel/base/tools/kvl_cdcrea.hpp"

#include <algorithm>
#include <vector>

#include "korvel/base/internals/kvi_common.hpp"
#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/desc/kvl_glist_map.hpp"
#include "korvel/base/modules/desc/kvl_hash_map.hpp"
#include "korvel/base/modules/desc/kvl_repl_map.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/penv/kvl_bcast.hpp"
#include "korvel/base/modules/penv/kvl_reduce.hpp"
#include "korvel/base/tools/kvi_cdcrea.hpp"
#include "korvel/base/tools/kvl_cdasb.hpp"

namespace kvi::crea {

// Every process must make this call, also one that has already failed, because the broadcast from
// process 0 is collective. The received sizes are compared with the caller's own, so process 0
// cannot see a difference itself and hears of one through verdict. i_err tells which of the two
// sizes differs; a caller that passes one size twice can get 1 only.
void agree_sizes(const kvl_ctxt_type& ctxt, int32_t me, kvl_err_scope& es, int32_t& info, int64_t a, int64_t b,
                 bool adopt) {
  int64_t blk[3] = {a, b, kvl_cd_get_large_threshold()};
  kvl_ebcastv(ctxt, kvl::StridedView<int64_t>(blk, 3), {.root = 0});
  if (me == 0) return;
  // The threshold is taken over before info is tested, so a process that failed earlier still ends
  // up with the same value as the rest. Its earlier error then stays the one reported.
  if (adopt) kvl_l_cd_set_large_threshold(blk[2]);
  if (info != 0) return;
  if (blk[0] != a) {
    info = es.fail(kvl_err_parm_differs_among_procs_, {.i_err = {1}});
  } else if (blk[1] != b) {
    info = es.fail(kvl_err_parm_differs_among_procs_, {.i_err = {2}});
  }
}

// The maximum of the flags is 1 as soon as one process has failed, so all processes get the same
// answer and stop or go on together. With info 0, 4, 0 on three processes the flags 0, 1, 0 give 1
// and all three return false; the second keeps its 4 and the others get kvl_err_from_subroutine_.
bool verdict(const kvl_ctxt_type& ctxt, kvl_err_scope& es, int32_t& info) {
  int32_t failed = info != 0 ? 1 : 0;
  kvl_mmaxs(ctxt, failed);
  if (failed != 0 && info == 0) info = es.fail(kvl_err_from_subroutine_, {.a_err = "on another process"});
  return failed == 0;
}

// Turns records (global index, count, owners) into the same layout with local indices and hands
// them to kvi_bld_tmpovrl. desc.indxmap must already be set, since it supplies the local index.
// For rec {7, 2, 0, 3, -1} the first loop stops at n = 4 and iv becomes {local index of 7, 2, 0,
// 3, -1}.
int32_t overlap_from_records(std::span<const int64_t> rec, kvl_desc_type& desc) {
  // The records' length: up to the -1 where a record would begin.
  int64_t n = 0;
  const auto len = static_cast<int64_t>(rec.size());
  while (n < len && rec[n] != -1) {
    // The count must lie inside rec and not be negative before it is used to jump to the next
    // record. A record cut short shows up after the loop as n > len.
    if (n + 1 >= len || rec[n + 1] < 0) return kvl_err_internal_error_;
    n += rec[n + 1] + 2;
  }
  if (n > len) return kvl_err_internal_error_;
  kvl::Array1<int32_t> iv;
  // One entry more than the records fill, preset to -1, so that the list still has its end mark
  // after the copy.
  if (kvl::alloc_fault::take_failure() || !iv.allocate(n + 1)) return kvl_err_alloc_dealloc_;
  std::fill(iv.begin(), iv.end(), -1);
  for (int64_t i = 0; i < n;) {
    const int64_t k = rec[i + 1];
    int32_t loc = -1, st = 0;
    desc.indxmap->lg2ls2(rec[i], loc, st);
    // A recorded index must have a local number, so a result below 1 is an error even when st is
    // 0.
    if (st != 0 || loc < 1) return st != 0 ? st : kvl_err_internal_error_;
    iv[i] = loc;
    for (int64_t j = 1; j < k + 2; ++j) iv[i + j] = static_cast<int32_t>(rec[i + j]);
    i += k + 2;
  }
  int32_t info = 0;
  kvi_bld_tmpovrl(std::span<const int32_t>(iv.data(), static_cast<std::size_t>(iv.size())), desc, info);
  return info;
}

// A lone -1 is the empty list. It still goes through kvi_bld_tmpovrl so that the overlap
// structures of desc are written in this case too.
int32_t no_overlap(kvl_desc_type& desc) {
  const int32_t empty[1] = {-1};
  int32_t info = 0;
  kvi_bld_tmpovrl(empty, desc, info);
  return info;
}

}  // namespace kvi::crea

namespace {

// The owned indices of this process and the records of those with several owners, from
// parts; the first failure's code.
int32_t collect_parts(kvl_err_scope& es, const kvl_parts_fn& parts, int64_t m, int32_t me, int32_t np,
                      kvl::Array1<int64_t>& owned, int64_t& k, kvl::Array1<int64_t>& ovr, int64_t& used) {
  // The even share of the indices, rounded up: m = 10 on 4 processes gives 13 / 4 = 3. Twice this
  // is the first size of both lists, which grow in the loop when parts gives this process more.
  const int64_t nlp = std::max<int64_t>(1, (m + np - 1) / np);
  std::vector<int32_t> pv;
  try {
    pv.assign(static_cast<std::size_t>(np), 0);
  } catch (const std::bad_alloc&) {
    return es.fail(kvl_err_alloc_request_, {.a_err = "integer", .e_err = {np}});
  }
  if (kvl::alloc_fault::take_failure() || !ovr.allocate(std::max<int64_t>(1, 2 * nlp)) ||
      kvl::alloc_fault::take_failure() || !owned.allocate(std::min(m, 2 * nlp))) {
    return es.fail(kvl_err_alloc_request_, {.a_err = "integer", .e_err = {2 * nlp}});
  }
  std::fill(ovr.begin(), ovr.end(), -1);
  k = used = 0;
  const std::span<int32_t> pvs(pv);
  // Each process asks parts about the whole space and picks out its own indices, so no messages
  // are needed here. The ascending walk leaves owned in ascending order.
  for (int64_t i = 1; i <= m; ++i) {
    int32_t nv = 0;
    parts(i, m, np, pvs, nv);
    // nv bounds the reads of pv, which has np entries, so it is checked before the owners are
    // looked at. The owner check does not stop at a match with me, so a wrong process number is
    // reported even for an index that belongs to others.
    if (nv > np) return es.fail(kvl_err_partfunc_toomuchprocs_, {.e_err = {3, np, nv, i}});
    if (nv < 1) return es.fail(kvl_err_partfunc_toofewprocs_, {.e_err = {3, nv, i}});
    bool mine = false;
    for (int32_t j = 0; j < nv; ++j) {
      if (pv[j] < 0 || pv[j] >= np) return es.fail(kvl_err_partfunc_wrong_pid_, {.e_err = {3, pv[j], i}});
      mine = mine || pv[j] == me;
    }
    if (!mine) continue;
    int32_t st = 0;
    kvl_ensure_size(k + 1, owned, st, int64_t{-1});
    if (st != 0) return es.fail(kvl_err_from_subroutine_, {.a_err = "kvl_ensure_size"});
    owned[k++] = i;
    if (nv == 1) continue;
    // Room for the index, the count and the nv owners, plus one more entry. New entries are filled
    // with -1, so a -1 still follows the last record, where overlap_from_records stops.
    kvl_ensure_size(used + nv + 3, ovr, st, int64_t{-1});
    if (st != 0) return es.fail(kvl_err_from_subroutine_, {.a_err = "kvl_ensure_size"});
    ovr[used++] = i;
    ovr[used++] = nv;
    for (int32_t j = 0; j < nv; ++j) ovr[used++] = pv[j];
  }
  return 0;
}

bool one_zero(kvl::Array1<int32_t>& lprm) {
  if (kvl::alloc_fault::take_failure() || !lprm.allocate(1)) return false;
  lprm[0] = 0;
  return true;
}

}  // namespace

// Works in two stages with a verdict after each: first the checks and the lists from parts, then
// the map and the overlap. A local failure is carried along in info instead of returning at once,
// so that the failing process still meets the others in agree_sizes and verdict.
void kvl_cdals(int64_t m, int64_t n, const kvl_parts_fn& parts, const kvl_ctxt_type& ctxt, kvl_desc_type& desc,
               int32_t& info) {
  // The reset comes before the test for a pending error, so an early return does not leave the old
  // descriptor in place.
  desc.destroy();
  if (kvl_err_scope::error_pending()) return;
  kvi::crea::creation c("kvl_cdall", ctxt, desc, info);
  if (!c.ok) return;
  kvl_err_scope& es = c.es;
  const int32_t me = c.me, np = c.np;
  const auto trace = [&c](const kvl::fmt::FreeLine& what) { c.trace(what); };
  trace(kvl::fmt::FreeLine() << ": " << np);
  if (m < 1) {
    info = es.fail(kvl_err_iarg_neg_, {.e_err = {1, m}});
  } else if (n < 1) {
    info = es.fail(kvl_err_iarg_neg_, {.e_err = {2, n}});
  } else if (!parts) {
    info = es.fail(kvl_err_no_optional_arg_);
  }
  trace(kvl::fmt::FreeLine() << ":  doing global checks");
  kvi::crea::agree_sizes(ctxt, me, es, info, m, n, true);
  desc.nullify();

  kvl::Array1<int64_t> owned, ovr;
  kvl::Array1<int32_t> lprm;
  int64_t k = 0, used = 0;
  std::unique_ptr<kvl_indx_map> map;
  if (info == 0) {
    trace(kvl::fmt::FreeLine() << ":  starting main loop" << info);
    if (!one_zero(lprm)) info = es.fail(kvl_err_alloc_request_, {.a_err = "integer", .e_err = {1}});
    if (info == 0) info = collect_parts(es, parts, m, me, np, owned, k, ovr, used);
    trace(kvl::fmt::FreeLine() << ":  End main loop:" << k << used << info);
  }
  if (info == 0) {
    map = np == 1 ? kvl::maps::fresh_map<kvl_repl_map>() : kvl::maps::fresh_map<kvl_hash_map>();
    if (!map) info = es.fail(kvl_err_internal_error_);
  }
  // The hash map's initialisation is collective: every process enters it or none.
  if (!kvi::crea::verdict(ctxt, es, info)) return;
  int32_t st = 0;
  // On one process all indices are local and the owned list is not needed. Otherwise only its
  // first k entries are passed on, as the array may be longer.
  if (np == 1) {
    static_cast<kvl_repl_map&>(*map).repl_map_init(ctxt, m, st);
  } else {
    map->init_vl(ctxt, std::span<const int64_t>(owned.data(), static_cast<std::size_t>(k)), st);
    map->parts = parts;
  }
  trace(kvl::fmt::FreeLine() << ":  error check:" << st);
  if (st == 0) {
    // The map goes into desc first, because overlap_from_records looks up local indices through
    // desc.indxmap. It gets the whole of ovr, closing -1 included, and finds the end of the
    // records itself.
    desc.indxmap = std::move(map);
    st = kvi::crea::overlap_from_records(std::span<const int64_t>(ovr.data(), static_cast<std::size_t>(ovr.size())),
                                         desc);
  }
  if (st != 0) info = es.fail(kvl_err_alloc_dealloc_);
  if (!kvi::crea::verdict(ctxt, es, info)) return;
  // Handed over only after the second verdict, when all processes have succeeded.
  desc.lprm = std::move(lprm);
  trace(kvl::fmt::FreeLine() << ": end");
}

// v names one owner for each index, so there is no overlap to collect and the overlap list is
// empty. The length of v is the size of the space; it goes to agree_sizes twice, as there is no
// second size to compare.
void kvl_cdalv(std::span<const int32_t> v, const kvl_ctxt_type& ctxt, kvl_desc_type& desc, int32_t& info,
               std::optional<int32_t> flag) {
  desc.destroy();
  if (kvl_err_scope::error_pending()) return;
  kvi::crea::creation c("kvl_cdalv", ctxt, desc, info);
  if (!c.ok) return;
  kvl_err_scope& es = c.es;
  const int32_t me = c.me, np = c.np;
  const auto trace = [&c](const kvl::fmt::FreeLine& what) { c.trace(what); };
  trace(kvl::fmt::FreeLine() << ": " << np << me);
  const auto nv = static_cast<int64_t>(v.size());
  if (nv < 1) info = es.fail(kvl_err_iarg_neg_, {.e_err = {1, nv}});
  kvi::crea::agree_sizes(ctxt, me, es, info, nv, nv, true);
  desc.nullify();

  const int32_t f = flag.value_or(0);
  if (info == 0 && f != 0 && f != 1) info = es.fail(6);
  if (info == 0) {
    trace(kvl::fmt::FreeLine() << ":  starting main loop" << info);
    // The scan runs to the end and so keeps the last wrong entry. With v = {0, 5, 9}, flag 0 and 4
    // processes, bad ends as 2 and the error names owner 9 at index 3.
    int64_t bad = -1;
    for (int64_t i = 0; i < nv; ++i) {
      const int32_t p = v[i] - f;
      if (p < 0 || p >= np) bad = i;
    }
    if (bad >= 0) info = es.fail(kvl_err_partfunc_wrong_pid_, {.e_err = {3, v[bad] - f, bad + 1}});
  }
  std::unique_ptr<kvl_indx_map> map;
  if (info == 0) {
    if (np == 1) {
      map = kvl::maps::fresh_map<kvl_repl_map>();
    } else if (kvl_cd_choose_large_state(ctxt, nv)) {
      map = kvl::maps::fresh_map<kvl_hash_map>();
    } else {
      map = kvl::maps::fresh_map<kvl_glist_map>();
    }
    if (!map) info = es.fail(kvl_err_internal_error_);
  }
  if (info == 0) {
    // The owners from 0; the hash map keeps them as tempvg.
    kvl::Array1<int32_t> shifted;
    std::span<const int32_t> owners = v;
    const bool keep = np > 1 && typeid(*map) == typeid(kvl_hash_map);
    // A copy is made when the owners must be shifted, as {1, 1, 2} with flag 1 becomes {0, 0, 1},
    // or when the hash map is to keep them after the call. Otherwise owners stays a view of the
    // caller's v.
    if (f != 0 || keep) {
      if (kvl::alloc_fault::take_failure() || !shifted.allocate(nv, kvl::first_fill::whole)) {
        info = es.fail(kvl_err_alloc_request_, {.a_err = "integer", .e_err = {nv}});
      } else {
        std::transform(v.begin(), v.end(), shifted.begin(), [f](int32_t p) { return p - f; });
        owners = std::span<const int32_t>(shifted.data(), static_cast<std::size_t>(nv));
      }
    }
    int32_t st = 0;
    // Set before each step, so the error record names the step that failed.
    std::string_view callee;
    if (info == 0) {
      if (np == 1) {
        callee = "repl_init";
        static_cast<kvl_repl_map&>(*map).repl_map_init(ctxt, nv, st);
      } else if (keep) {
        callee = "hash_map_init";
        auto& h = static_cast<kvl_hash_map&>(*map);
        h.hash_map_init(ctxt, owners, st);
        // owners is a view of shifted here, so the array is moved away only after hash_map_init
        // has read it.
        h.tempvg = std::move(shifted);
      } else {
        callee = "glist_map_init";
        static_cast<kvl_glist_map&>(*map).glist_map_init(ctxt, owners, st);
      }
      if (st == 0) {
        desc.indxmap = std::move(map);
        callee = "kvi_bld_tmpovrl";
        st = kvi::crea::no_overlap(desc);
      }
      if (st != 0) info = es.fail(kvl_err_from_subroutine_, {.a_err = callee});
    }
  }
  if (!kvi::crea::verdict(ctxt, es, info)) return;
  trace(kvl::fmt::FreeLine() << ": end");
}

// The size alone describes the space. Process 0's threshold is not adopted, since the map is the
// replicated one whatever the size.
void kvl_cdrep(int64_t m, const kvl_ctxt_type& ctxt, kvl_desc_type& desc, int32_t& info) {
  desc.destroy();
  if (kvl_err_scope::error_pending()) return;
  kvi::crea::creation c("kvl_cdrep", ctxt, desc, info);
  if (!c.ok) return;
  kvl_err_scope& es = c.es;
  const int32_t me = c.me, np = c.np;
  const auto trace = [&c](const kvl::fmt::FreeLine& what) { c.trace(what); };
  trace(kvl::fmt::FreeLine() << ": " << np);
  if (m < 1) info = es.fail(kvl_err_iarg_neg_, {.e_err = {1, m}});
  trace(kvl::fmt::FreeLine() << ":  doing global checks");
  kvi::crea::agree_sizes(ctxt, me, es, info, m, m, false);
  desc.nullify();
  if (info == 0) {
    std::unique_ptr<kvl_indx_map> map = kvl::maps::fresh_map<kvl_repl_map>();
    int32_t st = 0;
    if (!map) {
      info = es.fail(kvl_err_internal_error_);
    } else {
      static_cast<kvl_repl_map&>(*map).repl_map_init(ctxt, m, st);
      if (st != 0) info = es.fail(kvl_err_from_subroutine_, {.a_err = "repl_init"});
    }
    if (info == 0) {
      desc.indxmap = std::move(map);
      if (kvi::crea::no_overlap(desc) != 0) info = es.fail(kvl_err_from_subroutine_, {.a_err = "kvi_bld_tmpovrl"});
    }
  }
  if (!kvi::crea::verdict(ctxt, es, info)) return;
  trace(kvl::fmt::FreeLine() << ": end");
}

// Exchange-list construction: dependency lists, their symmetrisation and the exchange of
// the index lists.
#include "korvel/base/internals/kvi_xch_lists.hpp"

#include <mpi.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "korvel/base/internals/kvi_common.hpp"
#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/penv/kvl_msg_queue.hpp"
#include "korvel/base/modules/penv/kvl_mpi_types.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/base/modules/penv/kvl_reduce.hpp"

namespace {

// Calls f(position, process, count) for each record of a temporary list (0-based position);
// stops at -1, or where a record would run past the end of the list.
template <class F>
void each_record(std::span<const int32_t> l, F&& f) {
  const auto n = static_cast<int64_t>(l.size());
  int64_t i = 0;
  while (i < n && l[i] != -1) {
    if (i + 1 >= n) return;
    const int32_t cnt = l[i + 1];
    if (cnt < 0 || i + 2 + cnt > n) return;
    if (!f(i, l[i], cnt)) return;
    i += int64_t{cnt} + 2;
    // Records of one index (as the halo builder writes them) are walked as a run: the next
    // position does not wait for the count to load.
    while (i + 2 < n && l[i + 1] == 1 && l[i] != -1) {
      if (!f(i, l[i], 1)) return;
      i += 3;
    }
  }
}


bool assign(kvl::Array1<int32_t>& a, const std::vector<int32_t>& v) {
  kvl::Array1<int32_t> t;
  if (kvl::alloc_fault::take_failure() || !t.allocate(static_cast<int64_t>(v.size()))) return false;
  std::copy(v.begin(), v.end(), t.begin());
  a = std::move(t);
  return true;
}

// The local part of the extraction: listed(p) for every process a taken record names and,
// when counts is given, counts(p) the indices the records ask of p. A process number out
// of range is 9999 (build state; update state for taken records), neither state 2020, flags
// that cannot be had 4000, each pushed under es; failed_here gives -1.
void walk_deps(kvl_err_scope& es, int32_t me, int32_t np, bool is_bld, bool is_upd, std::span<const int32_t> desc_str,
               bool failed_here, bool tracing, std::vector<char>& listed, std::vector<int32_t>* counts,
               int32_t& info) {
  if (failed_here) {
    info = -1;
    return;
  }
  if (!kvi::had_memory([&] {
        listed.assign(static_cast<std::size_t>(np), 0);
        if (counts != nullptr) counts->assign(static_cast<std::size_t>(np), 0);
      })) {
    info = es.fail(kvl_err_alloc_dealloc_);
    return;
  }
  if (!is_bld && !is_upd) {
    info = es.fail(2020);
    return;
  }
  const auto n = static_cast<int64_t>(desc_str.size());
  // The lines and the failure stay out of the loop's way.
  auto trace_record = [&](int64_t i, int32_t p, int32_t cnt) __attribute__((noinline, cold)) {
    if (is_bld) {
      kvi::trace(me, es.name(),
                 kvl::fmt::FreeLine() << " : looping " << i + 1 << p << cnt << (i + 2 < n ? desc_str[i + 2] : -1));
    } else {
      kvi::trace(me, es.name(), kvl::fmt::FreeLine() << ": looping " << i + 1 << p);
    }
  };
  auto refuse = [&](int64_t i, int32_t p) __attribute__((noinline, cold)) {
    if (tracing && is_bld) kvi::trace(me, es.name(), kvl::fmt::FreeLine() << ": error " << i + 1 << p);
    info = es.fail(9999, {.i_err = {static_cast<int32_t>(i + 1), p}});
    return false;
  };
  // The process of the current run is flagged once (the dependency list is then ascending
  // and without repeats); its count is kept apart until the run ends.
  int32_t last = -1, run = 0;
  auto close_run = [&] {
    if (counts != nullptr && last >= 0) (*counts)[static_cast<std::size_t>(last)] += run;
  };
  // A record counts when its count is not 0; in build state also when the entry after the
  // count is not 0.
  each_record(desc_str, [&](int64_t i, int32_t p, int32_t cnt) {
    if (tracing) trace_record(i, p, cnt);
    const bool taken = cnt != 0 || (is_bld && i + 2 < n && desc_str[i + 2] != 0);
    if (!taken) return true;
    if (p < 0 || p >= np) return refuse(i, p);
    if (p != last) {
      close_run();
      listed[static_cast<std::size_t>(p)] = 1;
      last = p;
      run = 0;
    }
    run += cnt;
    return true;
  });
  close_run();
}

}  // namespace

namespace kvi::xch {

bool exchange_deps(const kvl_ctxt_type& ctxt, bool is_bld, bool is_upd, std::span<const int32_t> desc_str,
                   bool failed_here, std::vector<int32_t>& dl, std::vector<int32_t>& rvsz,
                   std::vector<int32_t>& sdsz, int32_t& info) {
  kvl_err_scope es("kvi_extrct_dl");
  info = 0;
  int32_t me = -1, np = -1;
  if (!kvi::context_ranks(es, ctxt, me, np, info)) return false;
  const bool tracing = kvl_get_debug_level() >= 4;
  if (tracing) kvi::trace(me, es.name(), kvl::fmt::FreeLine() << ": start " << info);
  std::vector<char> listed;
  walk_deps(es, me, np, is_bld, is_upd, desc_str, failed_here, tracing, listed, &rvsz, info);
  const auto unp = static_cast<std::size_t>(np);
  // The results' room is had before the exchange, so that a failure rides on it.
  if (info == 0 && !kvi::had_memory([&] {
        dl.clear();
        dl.reserve(unp);
        sdsz.assign(unp, 0);
      })) {
    info = es.fail(kvl_err_alloc_dealloc_);
  }
  const bool nonempty = info == 0 && std::find(listed.begin(), listed.end(), 1) != listed.end();
  // To every process: whether this process lists it, the count asked of it, whether this
  // process lists anybody and whether it failed.
  constexpr std::size_t w = 4;
  bool any = false, others_failed = false;
  kvi::exchange_or_abort(ctxt, es.name(), [&] {
    std::vector<int32_t> out(w * unp), in(w * unp);
    for (std::size_t p = 0; p < unp; ++p) {
      out[w * p] = info == 0 ? listed[p] : 0;
      out[w * p + 1] = info == 0 ? rvsz[p] : 0;
      out[w * p + 2] = nonempty ? 1 : 0;
      out[w * p + 3] = info != 0 ? 1 : 0;
    }
    if (np > 1) {
      MPI_Alltoall(out.data(), static_cast<int>(w), kvl_mpi_mpk_, in.data(), static_cast<int>(w), kvl_mpi_mpk_,
                   kvl_m_get_mpi_comm(ctxt));
    } else {
      in = out;
    }
    for (std::size_t p = 0; p < unp; ++p) {
      any = any || in[w * p + 2] != 0;
      others_failed = others_failed || in[w * p + 3] != 0;
    }
    if (info != 0 || others_failed) return;
    for (std::size_t p = 0; p < unp; ++p) {
      sdsz[p] = in[w * p + 1];
      if (listed[p] != 0 || in[w * p] > 0) dl.push_back(static_cast<int32_t>(p));
    }
  });
  if (info == -1) {
    info = kvl_err_from_subroutine_;  // the caller's own failure; its record stands
  } else if (info == 0 && others_failed) {
    info = es.fail(kvl_err_from_subroutine_, {.a_err = "on another process"});
  }
  if (info != 0) {
    dl.clear();
    return false;
  }
  return any;
}

}  // namespace kvi::xch

void kvi_crea_index(const kvl_desc_type& desc_a, std::span<const int32_t> index_in, kvl::Array1<int32_t>& index_out,
                    int32_t& nxch, int32_t& nsnd, int32_t& nrcv, int32_t& info, bool failed_here) {
  const kvl_ctxt_type ctxt = desc_a.get_context();
  kvl_err_scope es("kvi_crea_index", ctxt);
  info = 0;
  int32_t me = -1, np = -1;
  if (!kvi::context_ranks(es, ctxt, me, np, info)) return;
  const bool tracing = kvl_get_debug_level() >= 4;
  if (tracing) kvi::trace(me, es.name(), kvl::fmt::FreeLine() << ": calling extract_loc_dl");
  // The list of a context without neighbours, had before the exchange so that its failure
  // rides on it.
  kvl::Array1<int32_t> t;
  const bool no_list = !failed_here && (kvl::alloc_fault::take_failure() || !t.allocate(1));
  if (no_list) es.fail(kvl_err_alloc_dealloc_);
  // One all-to-all gives the symmetric dependency list, the counts of the exchange, whether
  // any process has a neighbour and whether one failed.
  std::vector<int32_t> dl, rvsz, sdsz;
  const bool any = kvi::xch::exchange_deps(ctxt, desc_a.is_bld(), desc_a.is_upd(), index_in, failed_here || no_list,
                                           dl, rvsz, sdsz, info);
  if (info != 0) {
    es.mark_failed();  // the record of the failure stands
    if (no_list) info = kvl_err_alloc_dealloc_;
    return;
  }
  const auto ldl = static_cast<int32_t>(dl.size());
  if (!any) {
    t[0] = -1;
    index_out = std::move(t);
  } else {
    const std::span<const int32_t> dep(dl.data(), dl.size());
    if (tracing) {
      kvl::fmt::FreeLine l;
      l << ": calling kvi_desc_index" << ldl << ":";
      for (int32_t p : dep) l << p;
      kvi::trace(me, es.name(), l);
    }
    kvi::xch::desc_index(desc_a, index_in, dep, nsnd, nrcv, index_out, info, kvi::xch::counts{rvsz, sdsz});
    if (tracing)
      kvi::trace(me, es.name(), kvl::fmt::FreeLine() << ": out of  kvi_desc_index" << index_out.size());
    if (info != 0) {
      info = es.fail_from("kvi_desc_index");
      return;
    }
  }
  nxch = ldl;
  if (tracing) kvi::trace(me, es.name(), kvl::fmt::FreeLine() << ": done");
}

void kvi_xtr_loc_dl(const kvl_ctxt_type& ctxt, bool is_bld, bool is_upd, std::span<const int32_t> desc_str,
                    kvl::Array1<int32_t>& loc_dl, kvl::Array1<int32_t>& length_dl, int32_t& info, bool failed_here) {
  kvl_err_scope es("kvi_extrct_dl");
  info = 0;
  int32_t me = -1, np = -1;
  if (!kvi::context_ranks(es, ctxt, me, np, info)) return;
  const bool tracing = kvl_get_debug_level() >= 4;
  if (tracing) kvi::trace(me, es.name(), kvl::fmt::FreeLine() << ": start " << info);
  // The length table and, in its last entry, the number of processes that failed.
  kvl::Array1<int32_t> table;
  if (!table.allocate({0}, {int64_t{np} + 2}) || !length_dl.allocate({0}, {int64_t{np} + 1})) {
    kvl::io::write_line(kvl::io::stderr_unit, "kvi_extrct_dl: no memory for the length table");
    kvl_abort_mpik(ctxt);
    return;
  }
  std::fill(table.begin(), table.end(), 0);
  std::vector<char> listed;
  walk_deps(es, me, np, is_bld, is_upd, desc_str, failed_here, tracing, listed, nullptr, info);
  std::vector<int32_t> dl;
  if (info == 0 && !kvi::had_memory([&] {
        for (int32_t p = 0; p < np; ++p)
          if (listed[static_cast<std::size_t>(p)] != 0) dl.push_back(p);
      })) {
    info = es.fail(kvl_err_alloc_dealloc_);  // the others learn it from the length table
    dl.clear();
  }
  if (!assign(loc_dl, dl)) {
    kvl::io::write_line(kvl::io::stderr_unit, "kvi_extrct_dl: no memory for the dependency list");
    kvl_abort_mpik(ctxt);
    return;
  }
  if (np > 1) {
    int32_t st = 0;
    kvi_symm_dep_list(loc_dl, ctxt, st);
    if (st != 0 && info == 0) {
      es.mark_failed();
      info = st;
    }
  }
  table(me) = info == 0 ? static_cast<int32_t>(loc_dl.size()) : 0;
  table(int64_t{np} + 1) = info != 0 ? 1 : 0;
  kvl_msumv(ctxt, table);
  for (int64_t p = 0; p <= np; ++p) length_dl(p) = table(p);
  if (info == -1) {
    info = kvl_err_from_subroutine_;  // the caller's own failure; its record stands
  } else if (info == 0 && table(int64_t{np} + 1) > 0) {
    info = es.fail(kvl_err_from_subroutine_, {.a_err = "on another process"});
  }
}

void kvi_symm_dep_list(kvl::Array1<int32_t>& adj, const kvl_ctxt_type& ctxt, int32_t& info) {
  kvl_err_scope es("kvi_symm_dep_list", ctxt);
  info = 0;
  int32_t me = -1, np = -1;
  if (!kvi::context_ranks(es, ctxt, me, np, info)) return;
  std::vector<int32_t> sdsz, rvsz;
  kvi::exchange_or_abort(ctxt, es.name(), [&] {
    sdsz.assign(static_cast<std::size_t>(np), 0);
    rvsz.assign(static_cast<std::size_t>(np), 0);
  });
  int32_t bad = 0;
  for (int64_t k = 0; k < adj.size(); ++k) {
    const int32_t p = adj[k];
    if (p >= 0 && p < np) {
      sdsz[static_cast<std::size_t>(p)] = 1;
    } else if (bad == 0) {
      bad = 1;
      info = es.fail(9999, {.i_err = {static_cast<int32_t>(k + 1), p}});
    }
  }
  MPI_Alltoall(sdsz.data(), 1, kvl_mpi_mpk_, rvsz.data(), 1, kvl_mpi_mpk_, kvl_m_get_mpi_comm(ctxt));
  if (bad != 0) return;  // after the all-to-all: the partners are not left waiting
  kvi_symm_dep_list(rvsz, adj, ctxt, info);
  if (info != 0) info = es.fail(kvl_err_from_subroutine_, {.a_err = "inner call symm_dep"});
}

void kvi_symm_dep_list(std::span<const int32_t> rvsz, kvl::Array1<int32_t>& adj, const kvl_ctxt_type& ctxt,
                       int32_t& info) {
  kvl_err_scope es("kvi_symm_dep_list", ctxt);
  info = 0;
  int32_t me = -1, np = -1;
  if (!kvi::context_ranks(es, ctxt, me, np, info)) return;
  if (static_cast<int64_t>(rvsz.size()) < np) {
    info = es.fail(kvl_err_from_subroutine_, {.a_err = "invalid rvsz"});
    return;
  }
  std::vector<int32_t> w;
  if (!kvi::had_memory([&] {
        w.assign(adj.begin(), adj.end());
        for (int32_t p = 0; p < np; ++p)
          if (rvsz[static_cast<std::size_t>(p)] > 0) w.push_back(p);
        kvi::sort_unique(w);
      }) ||
      !assign(adj, w)) {
    info = es.fail(kvl_err_alloc_dealloc_);
  }
}

void kvi_desc_index(const kvl_desc_type& desc, std::span<const int32_t> index_in, std::span<const int32_t> dep_list,
                    int32_t length_dl, int32_t& nsnd, int32_t& nrcv, kvl::Array1<int32_t>& desc_index,
                    int32_t& info) {
  const auto dep = dep_list.first(std::min<std::size_t>(dep_list.size(), static_cast<std::size_t>(std::max(0, length_dl))));
  kvi::xch::desc_index(desc, index_in, dep, nsnd, nrcv, desc_index, info);
}

void kvi::xch::desc_index(const kvl_desc_type& desc, std::span<const int32_t> index_in, std::span<const int32_t> dep,
                          int32_t& nsnd, int32_t& nrcv, kvl::Array1<int32_t>& desc_index, int32_t& info,
                          std::optional<counts> given) {
  const kvl_ctxt_type ctxt = desc.get_context();
  kvl_err_scope es("kvi_desc_index", ctxt);
  info = 0;
  int32_t me = -1, np = -1;
  if (!kvi::context_ranks(es, ctxt, me, np, info)) return;
  const bool tracing = kvl_get_debug_level() >= 4;
  if (tracing) kvi::trace(me, es.name(), kvl::fmt::FreeLine() << ": start");
  kvi::exchange_or_abort(ctxt, es.name(), [&] {
    const MPI_Comm comm = kvl_m_get_mpi_comm(ctxt);
    const std::size_t unp = static_cast<std::size_t>(np);
    std::vector<int32_t> rvsz(unp, 0), sdsz(unp, 0), bsdindx(unp, 0), brvindx(unp, 0);
    if (given) {
      std::copy_n(given->rvsz.begin(), std::min(unp, given->rvsz.size()), rvsz.begin());
      std::copy_n(given->sdsz.begin(), std::min(unp, given->sdsz.size()), sdsz.begin());
    } else {
      // The count of the process of the current run of records is kept apart.
      int32_t cur = -1, run = 0;
      each_record(index_in, [&](int64_t, int32_t p, int32_t cnt) {
        if (p < 0 || p >= np) return true;
        if (p != cur) {
          if (cur >= 0) rvsz[static_cast<std::size_t>(cur)] += run;
          cur = p;
          run = 0;
        }
        run += cnt;
        return true;
      });
      if (cur >= 0) rvsz[static_cast<std::size_t>(cur)] += run;
      MPI_Alltoall(rvsz.data(), 1, kvl_mpi_mpk_, sdsz.data(), 1, kvl_mpi_mpk_, comm);
    }
    int64_t trcv = 0, tsnd = 0, lrcv = 0, lsnd = 0, k = 0;
    for (std::size_t p = 0; p < unp; ++p) {
      trcv += rvsz[p];
      tsnd += sdsz[p];
      if (rvsz[p] > 0 || sdsz[p] > 0) ++k;
    }
    auto offsets = [&] {
      lrcv = lsnd = 0;
      for (int32_t p : dep) {
        bsdindx[static_cast<std::size_t>(p)] = static_cast<int32_t>(lrcv);
        brvindx[static_cast<std::size_t>(p)] = static_cast<int32_t>(lsnd);
        lrcv += rvsz[static_cast<std::size_t>(p)];
        lsnd += sdsz[static_cast<std::size_t>(p)];
      }
    };
    offsets();
    nrcv = static_cast<int32_t>(trcv);
    nsnd = static_cast<int32_t>(tsnd);
    if (lrcv != trcv || lsnd != tsnd) {
      kvl::io::write_line(kvl_err_unit, (kvl::fmt::FreeLine() << me << es.name() << ": Warning: strange results?" << trcv
                                                              << lrcv << tsnd << lsnd)
                                            .str());
    }
    if (tracing) kvi::trace(me, es.name(), kvl::fmt::FreeLine() << ": computed sizes " << nsnd << nrcv);
    // The list or a buffer that cannot be had: partners in the exchange already wait for it, so
    // the job ends; without partners the failure goes into the closing sum of failures.
    auto cannot_have = [&](int32_t code, std::string_view text) {
      if (!dep.empty()) kvi::no_memory_for_exchange(ctxt, es.name());
      int32_t failures = 1;
      kvl_msums(ctxt, failures);
      info = text.empty() ? es.fail(code) : es.fail(code, {.a_err = text});
    };
    const int64_t need = tsnd + trcv + 3 * std::max<int64_t>(k, dep.size()) + 1;
    if (need > INT32_MAX) {
      cannot_have(kvl_err_from_subroutine_, "kvl_realloc");
      return;
    }
    kvl_ensure_size(static_cast<int32_t>(need), desc_index, info);
    if (info != 0) {
      cannot_have(kvl_err_from_subroutine_, "kvl_realloc");
      return;
    }
    if (tracing)
      kvi::trace(me, es.name(), kvl::fmt::FreeLine() << ": computed allocated workspace " << nsnd << nrcv);
    kvl::Array1<int64_t> sndbuf, rcvbuf;
    if (kvl::alloc_fault::take_failure() || !sndbuf.allocate(trcv) || !rcvbuf.allocate(tsnd)) {
      cannot_have(kvl_err_alloc_dealloc_, "");
      return;
    }
    // The local indices go in record order straight to the receive parts of the records of the
    // assembled list (in the order of the dependency list); each part then converts in one call.
    std::vector<int64_t> rpos(unp, -1);  // the receive part of process p in desc_index
    {
      int64_t at = 0;
      for (int32_t p : dep) {
        rpos[static_cast<std::size_t>(p)] = at + 2;
        at += int64_t{rvsz[static_cast<std::size_t>(p)]} + sdsz[static_cast<std::size_t>(p)] + 3;
      }
    }
    int32_t cinfo = 0;
    {
      // The place of the process of the current run of records is kept apart.
      std::vector<int64_t> fill(rpos);
      int32_t cur = -1;
      int64_t at = -1;
      each_record(index_in, [&](int64_t i, int32_t p, int32_t cnt) {
        if (p < 0 || p >= np) return true;
        if (p != cur) {
          if (cur >= 0) fill[static_cast<std::size_t>(cur)] = at;
          cur = p;
          at = fill[static_cast<std::size_t>(p)];
        }
        if (at < 0) return true;  // a process missing from the dependency list
        for (int32_t k = 0; k < cnt; ++k) desc_index[at + k] = index_in[static_cast<std::size_t>(i + 2 + k)];
        at += cnt;
        return true;
      });
      for (std::size_t j = 0; j < dep.size() && cinfo == 0; ++j) {
        const auto p = static_cast<std::size_t>(dep[j]);
        if (rvsz[p] > 0)
          desc.indxmap->ll2gv2(std::span<const int32_t>(desc_index.data() + rpos[p], static_cast<std::size_t>(rvsz[p])),
                               std::span<int64_t>(sndbuf.data() + bsdindx[p], static_cast<std::size_t>(rvsz[p])), cinfo);
      }
    }
    // A failed conversion still sends what the partners wait for; the verdict comes at the end.
    std::string_view local_failure = cinfo != 0 ? "l2g" : "";
    if (tracing) kvi::trace(me, es.name(), kvl::fmt::FreeLine() << ": prepared send buffer ");
    // Every send is started at once: blocking sends in the dependency order would all go to
    // the lowest neighbour first and wait on one another.
    std::vector<MPI_Request> req(2 * dep.size(), MPI_REQUEST_NULL);
    for (std::size_t j = 0; j < dep.size(); ++j) {
      const auto p = static_cast<std::size_t>(dep[j]);
      if (sdsz[p] > 0)
        MPI_Irecv(rcvbuf.data() + brvindx[p], sdsz[p], kvl_mpi_lpk_, kvl_m_get_mpi_rank(ctxt, dep[j]), kvl_long_tag,
                  comm, &req[j]);
    }
    for (std::size_t j = 0; j < dep.size(); ++j) {
      const auto p = static_cast<std::size_t>(dep[j]);
      if (rvsz[p] > 0)
        MPI_Isend(sndbuf.data() + bsdindx[p], rvsz[p], kvl_mpi_lpk_, kvl_m_get_mpi_rank(ctxt, dep[j]), kvl_long_tag,
                  comm, &req[dep.size() + j]);
    }
    MPI_Waitall(static_cast<int>(req.size()), req.data(), MPI_STATUSES_IGNORE);
    const int32_t nrow = desc.get_local_rows();
    // Where the map's conversions are inverse to each other and every index was placed and
    // converted, the receive parts keep the local indices sent.
    const bool keep_local = cinfo == 0 && lrcv == trcv && desc.indxmap->g2l_undoes_l2g();
    int64_t idx = 0;
    for (int32_t pp : dep) {
      const auto p = static_cast<std::size_t>(pp);
      desc_index[idx] = pp;
      desc_index[idx + 1] = rvsz[p];
      if (!keep_local) {
        desc.indxmap->lg2lv2(std::span<const int64_t>(sndbuf.data() + bsdindx[p], static_cast<std::size_t>(rvsz[p])),
                             std::span<int32_t>(desc_index.data() + idx + 2, static_cast<std::size_t>(rvsz[p])), cinfo);
      }
      desc_index[idx + rvsz[p] + 2] = sdsz[p];
      desc.indxmap->lg2lv2(std::span<const int64_t>(rcvbuf.data() + brvindx[p], static_cast<std::size_t>(sdsz[p])),
                           std::span<int32_t>(desc_index.data() + idx + rvsz[p] + 3, static_cast<std::size_t>(sdsz[p])),
                           cinfo);
      for (int64_t k = idx + 2; k < idx + 2 + rvsz[p]; ++k)
        if (desc_index[k] <= 0 && local_failure.empty()) local_failure = "g2l";
      for (int64_t k = idx + rvsz[p] + 3; k < idx + rvsz[p] + 3 + sdsz[p]; ++k)
        if ((desc_index[k] <= 0 || desc_index[k] > nrow) && local_failure.empty()) local_failure = "g2l";
      idx += int64_t{rvsz[p]} + sdsz[p] + 3;
    }
    desc_index[idx] = -1;
    int32_t failures = local_failure.empty() ? 0 : 1;
    kvl_msums(ctxt, failures);
    if (!local_failure.empty()) {
      info = es.fail(kvl_err_from_subroutine_, {.a_err = local_failure});
      return;
    }
    if (failures > 0) {
      info = es.fail(kvl_err_from_subroutine_, {.a_err = "on another process"});
      return;
    }
    info = 0;
    if (tracing) kvi::trace(me, es.name(), kvl::fmt::FreeLine() << ": done");
  });
}

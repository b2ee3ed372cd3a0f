// Owner queries (neighbours, everybody) and the owner search built on them.
#include "korvel/base/internals/kvi_fnd_owner.hpp"

#include <mpi.h>

#include <algorithm>
#include <climits>
#include <numeric>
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
#include "korvel/base/modules/penv/kvl_p2p.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/base/modules/penv/kvl_reduce.hpp"

namespace {

kvl::owners::stage g_stage = kvl::owners::stage::none;
int64_t g_colls = 0;
int32_t g_failing = 0;  // live local_failure guards on this process

// Marks queries that are not searched for (outside 1..global rows) during a search.
constexpr int32_t not_searched = -2;

bool valid_owner(int32_t p, int32_t np) { return p >= -1 && p < np; }

// out(k) = me where the map owns g(k), else -1.
void owned_answers(const kvl_indx_map& map, int32_t me, std::span<const int64_t> g, int32_t* out) {
  if (g.empty()) return;
  std::vector<int32_t> l(g.size(), -1);
  int32_t st = 0;
  const_cast<kvl_indx_map&>(map).lg2lv2(g, l, st, {}, true);
  const int32_t nrow = map.get_lr();
  for (std::size_t k = 0; k < g.size(); ++k) out[k] = (l[k] > 0 && l[k] <= nrow) ? me : -1;
}

// Exclusive prefix sums of counts (np + 1 entries); false when the total passes 2^31-1 or a
// count is negative.
bool offsets(const std::vector<int32_t>& cnt, std::vector<int32_t>& off) {
  off.assign(cnt.size() + 1, 0);
  int64_t s = 0;
  for (std::size_t p = 0; p < cnt.size(); ++p) {
    if (cnt[p] < 0) return false;
    off[p] = static_cast<int32_t>(s);
    s += cnt[p];
    if (s > INT32_MAX) return false;
  }
  off[cnt.size()] = static_cast<int32_t>(s);
  return true;
}

// Rank and process count, then the common checks: 2010 without a context, 4010
// "invalid idxmap".
bool query_checks(kvl_err_scope& es, const kvl_indx_map& map, int32_t& me, int32_t& np, int32_t& info) {
  if (!kvi::context_ranks(es, map.get_ctxt(), me, np, info)) return false;
  if (!map.is_valid()) {
    info = es.fail(kvl_err_from_subroutine_, {.a_err = "invalid idxmap"});
    return false;
  }
  return true;
}

bool fresh_answers(kvl::Array1<int32_t>& iprc, int64_t nv) {
  iprc.deallocate();
  if (kvl::alloc_fault::take_failure() || !iprc.allocate(nv)) return false;
  std::fill(iprc.begin(), iprc.end(), -1);
  return true;
}

// The start of both searches: the checks, then nv answers of -1 (4010 "kvl_realloc").
bool search_start(kvl_err_scope& es, const kvl_indx_map& map, int64_t nv, kvl::Array1<int32_t>& iprc, int32_t& me,
                  int32_t& np, int32_t& info) {
  if (!query_checks(es, map, me, np, info)) return false;
  if (fresh_answers(iprc, nv)) return true;
  info = es.fail(kvl_err_from_subroutine_, {.a_err = "kvl_realloc"});
  return false;
}

int32_t* data_or(std::vector<int32_t>& v, int32_t& dummy) { return v.empty() ? &dummy : v.data(); }

}  // namespace

namespace {
void adjcncy_exchange(std::span<const int64_t> idx, kvl::Array1<int32_t>& iprc, std::span<const int32_t> adj,
                      const kvl_indx_map& idxmap, kvl_err_scope& es, int32_t me, int32_t np, int32_t alg,
                      int32_t& info);
void a2a_exchange(std::span<const int64_t> idx, kvl::Array1<int32_t>& iprc, const kvl_indx_map& idxmap, int32_t me,
                  int32_t np, bool samesize);
}  // namespace

namespace kvl::owners {
stage last_stage() { return g_stage; }
int64_t last_collectives() { return g_colls; }
local_failure::local_failure() { ++g_failing; }
local_failure::~local_failure() { --g_failing; }
}  // namespace kvl::owners

void kvi_adjcncy_fnd_owner(std::span<const int64_t> idx, kvl::Array1<int32_t>& iprc, std::span<const int32_t> adj,
                           const kvl_indx_map& idxmap, int32_t& info) {
  info = 0;
  const kvl_ctxt_type ctxt = idxmap.get_ctxt();
  kvl_err_scope es("kvi_adjcncy_fnd_owne", ctxt);
  int32_t me = -1, np = -1;
  if (!query_checks(es, idxmap, me, np, info)) return;
  // Answers that cannot be had: this process asks nothing but still answers the others.
  std::span<const int64_t> asked = idx;
  if (!fresh_answers(iprc, static_cast<int64_t>(idx.size()))) {
    info = es.fail(kvl_err_from_subroutine_, {.a_err = "kvl_realloc"});
    asked = {};
  }
  const int32_t alg = kvi_get_adj_alg();
  if (alg < kvi_adj_fnd_irecv_ || alg > kvi_adj_fnd_pbrcv_) {
    info = es.fail(kvl_err_internal_error_, {.a_err = "invalid exchange alg choice"});
    return;
  }
  kvi::exchange_or_abort(ctxt, es.name(), [&] { adjcncy_exchange(asked, iprc, adj, idxmap, es, me, np, alg, info); });
}

namespace {

// The exchange of kvi_adjcncy_fnd_owner once its checks are passed.
void adjcncy_exchange(std::span<const int64_t> idx, kvl::Array1<int32_t>& iprc, std::span<const int32_t> adj,
                      const kvl_indx_map& idxmap, kvl_err_scope& es, int32_t me, int32_t np, int32_t alg,
                      int32_t& info) {
  const kvl_ctxt_type ctxt = idxmap.get_ctxt();
  const auto nv = static_cast<int32_t>(idx.size());
  const MPI_Comm comm = kvl_m_get_mpi_comm(ctxt);
  const auto unp = static_cast<std::size_t>(np);
  std::vector<int32_t> nb;  // the neighbours asked, in adj's order
  for (int32_t p : adj)
    if (p >= 0 && p < np) nb.push_back(p);
  std::vector<int32_t> sdsz(unp, 0), rvsz(unp, 0), rvidx, sdidx;
  for (int32_t p : nb) sdsz[static_cast<std::size_t>(p)] = nv;
  MPI_Alltoall(sdsz.data(), 1, kvl_mpi_mpk_, rvsz.data(), 1, kvl_mpi_mpk_, comm);
  ++g_colls;
  bool bad_peer = false;
  for (int32_t& c : rvsz)
    if (c < 0) c = 0, bad_peer = true;
  if (!offsets(rvsz, rvidx) || !offsets(sdsz, sdidx)) {
    // A buffer the exchange itself needs cannot be had: the partners would wait.
    kvl::io::write_line(kvl::io::stderr_unit, "kvi_adjcncy_fnd_owne: exchange too large");
    kvl_abort_mpik(ctxt);
    return;
  }
  const int32_t hsize = rvidx[unp];
  const auto nadj = static_cast<int64_t>(nb.size());
  std::vector<int64_t> rmtidx(static_cast<std::size_t>(hsize));
  std::vector<int32_t> lclidx(static_cast<std::size_t>(std::max<int64_t>(nadj * nv, hsize)), -1);
  std::vector<int32_t> tproc(static_cast<std::size_t>(std::max(hsize, nv)), -1);
  auto combine = [&](const int32_t* a) {
    for (int32_t k = 0; k < nv; ++k)
      if (valid_owner(a[k], np)) iprc[k] = std::max(iprc[k], a[k]);
  };
  auto answer = [&] { owned_answers(idxmap, me, rmtidx, tproc.data()); };
  if (alg == kvi_adj_fnd_irecv_) {
    std::vector<MPI_Request> rq;
    for (int32_t p = 0; p < np; ++p) {
      const auto up = static_cast<std::size_t>(p);
      if (rvsz[up] <= 0) continue;
      rq.emplace_back(MPI_REQUEST_NULL);
      MPI_Irecv(rmtidx.data() + rvidx[up], rvsz[up], kvl_mpi_lpk_, kvl_m_get_mpi_rank(ctxt, p), kvl_long_swap_tag,
                comm, &rq.back());
    }
    if (nv > 0)
      for (int32_t p : nb)
        MPI_Send(idx.data(), nv, kvl_mpi_lpk_, kvl_m_get_mpi_rank(ctxt, p), kvl_long_swap_tag, comm);
    MPI_Waitall(static_cast<int>(rq.size()), rq.data(), MPI_STATUSES_IGNORE);
    answer();
    rq.assign(nb.size(), MPI_REQUEST_NULL);
    if (nv > 0)
      for (std::size_t j = 0; j < nb.size(); ++j)
        MPI_Irecv(lclidx.data() + j * static_cast<std::size_t>(nv), nv, kvl_mpi_ipk_, kvl_m_get_mpi_rank(ctxt, nb[j]),
                  kvl_int_swap_tag, comm, &rq[j]);
    for (int32_t p = 0; p < np; ++p) {
      const auto up = static_cast<std::size_t>(p);
      if (rvsz[up] > 0)
        MPI_Send(tproc.data() + rvidx[up], rvsz[up], kvl_mpi_ipk_, kvl_m_get_mpi_rank(ctxt, p), kvl_int_swap_tag,
                 comm);
    }
    MPI_Waitall(static_cast<int>(rq.size()), rq.data(), MPI_STATUSES_IGNORE);
    if (nv > 0)
      for (std::size_t j = 0; j < nb.size(); ++j) combine(lclidx.data() + j * static_cast<std::size_t>(nv));
  } else if (alg == kvi_adj_fnd_a2av_) {
    std::vector<int32_t> zero(unp, 0);
    int64_t d64 = 0;
    int32_t di = 0;
    MPI_Alltoallv(nv > 0 ? idx.data() : &d64, sdsz.data(), zero.data(), kvl_mpi_lpk_,
                  rmtidx.empty() ? &d64 : rmtidx.data(), rvsz.data(), rvidx.data(), kvl_mpi_lpk_, comm);
    answer();
    MPI_Alltoallv(data_or(tproc, di), rvsz.data(), rvidx.data(), kvl_mpi_ipk_, data_or(lclidx, di), sdsz.data(),
                  sdidx.data(), kvl_mpi_ipk_, comm);
    g_colls += 2;
    if (nv > 0)
      for (int32_t p = 0; p < np; ++p)
        if (sdsz[static_cast<std::size_t>(p)] > 0) combine(lclidx.data() + sdidx[static_cast<std::size_t>(p)]);
  } else {
    if (nv > 0)
      for (int32_t p : nb) kvl_esndv(ctxt, idx, p);
    for (int32_t p = 0; p < np; ++p) {
      const auto up = static_cast<std::size_t>(p);
      if (rvsz[up] > 0)
        kvl_ercvv(ctxt, std::span<int64_t>(rmtidx.data() + rvidx[up], static_cast<std::size_t>(rvsz[up])), p);
    }
    answer();
    for (int32_t p = 0; p < np; ++p) {
      const auto up = static_cast<std::size_t>(p);
      if (rvsz[up] > 0)
        kvl_msndv(ctxt, std::span<const int32_t>(tproc.data() + rvidx[up], static_cast<std::size_t>(rvsz[up])), p);
    }
    if (nv > 0)
      for (int32_t p : nb) {
        kvl_mrcvv(ctxt, std::span<int32_t>(tproc.data(), static_cast<std::size_t>(nv)), p);
        combine(tproc.data());
      }
  }
  if (bad_peer) info = es.fail(kvl_err_from_subroutine_, {.a_err = "g2l"});
}

}  // namespace

void kvi_a2a_fnd_owner(std::span<const int64_t> idx, kvl::Array1<int32_t>& iprc, const kvl_indx_map& idxmap,
                       int32_t& info, bool samesize) {
  info = 0;
  const kvl_ctxt_type ctxt = idxmap.get_ctxt();
  kvl_err_scope es("kvi_a2a_fnd_owner", ctxt);
  int32_t me = -1, np = -1;
  if (!query_checks(es, idxmap, me, np, info)) return;
  // Answers that cannot be had: this process asks nothing but still answers the others (who
  // count its queries from the first gather; with the same size promised, they cannot).
  std::span<const int64_t> asked = idx;
  if (!fresh_answers(iprc, static_cast<int64_t>(idx.size()))) {
    if (samesize) kvi::no_memory_for_exchange(ctxt, es.name());
    info = 5014;
    es.fail(kvl_err_from_subroutine_, {.a_err = "Allocate"});
    asked = {};
  }
  kvi::exchange_or_abort(ctxt, es.name(), [&] { a2a_exchange(asked, iprc, idxmap, me, np, samesize); });
}

namespace {

// The exchange of kvi_a2a_fnd_owner once its answers are had.
void a2a_exchange(std::span<const int64_t> idx, kvl::Array1<int32_t>& iprc, const kvl_indx_map& idxmap, int32_t me,
                  int32_t np, bool samesize) {
  const kvl_ctxt_type ctxt = idxmap.get_ctxt();
  const MPI_Comm comm = kvl_m_get_mpi_comm(ctxt);
  const auto unp = static_cast<std::size_t>(np);
  const auto nv = static_cast<int32_t>(idx.size());
  int64_t d64 = 0;
  int32_t di = 0;
  std::vector<int32_t> hsz(unp, nv), hidx;
  if (!samesize) {
    MPI_Allgather(&nv, 1, kvl_mpi_mpk_, hsz.data(), 1, kvl_mpi_mpk_, comm);
    ++g_colls;
  }
  if (!offsets(hsz, hidx)) {
    kvl::io::write_line(kvl::io::stderr_unit, "kvi_a2a_fnd_owner: exchange too large");
    kvl_abort_mpik(ctxt);
    return;
  }
  const int32_t hsize = hidx[unp];
  std::vector<int64_t> rmtidx(static_cast<std::size_t>(hsize));
  std::vector<int32_t> lclidx(static_cast<std::size_t>(hsize), -1);
  const int64_t* sb = nv > 0 ? idx.data() : &d64;
  int32_t* rb = nv > 0 ? iprc.data() : &di;
  if (samesize) {
    MPI_Allgather(sb, nv, kvl_mpi_lpk_, rmtidx.empty() ? &d64 : rmtidx.data(), nv, kvl_mpi_lpk_, comm);
  } else {
    MPI_Allgatherv(sb, nv, kvl_mpi_lpk_, rmtidx.empty() ? &d64 : rmtidx.data(), hsz.data(), hidx.data(),
                   kvl_mpi_lpk_, comm);
  }
  owned_answers(idxmap, me, rmtidx, lclidx.data());
  if (samesize) {
    MPI_Reduce_scatter_block(data_or(lclidx, di), rb, nv, kvl_mpi_ipk_, MPI_MAX, comm);
  } else {
    MPI_Reduce_scatter(data_or(lclidx, di), rb, hsz.data(), kvl_mpi_ipk_, MPI_MAX, comm);
  }
  g_colls += 2;
  int64_t missing = 0;
  for (int32_t& p : iprc) {
    if (!valid_owner(p, np)) p = -1;
    missing += p < 0;
  }
  if (!samesize && missing > 0)
    kvl::io::write_line(kvl::io::stderr_unit,
                        (kvl::fmt::FreeLine() << me << " a2a_fnd: missing answers" << missing << hsize << nv).str());
}

}  // namespace

void kvi_get_sample(int32_t istart, std::span<const int64_t> idx, std::span<const int32_t> iprc,
                    kvl::Array1<int64_t>& tidx, kvl::Array1<int32_t>& tsmpl, int32_t ns_in, int32_t& iend,
                    int32_t& ns_out) {
  ns_out = 0;
  const auto nv = static_cast<int32_t>(idx.size());
  const int32_t ns = static_cast<int32_t>(std::min<int64_t>(ns_in, std::min(tsmpl.size(), tidx.size())));
  if (ns <= 0) {
    iend = nv;
    return;
  }
  iend = istart - 1;
  for (int32_t p = istart; p <= nv; ++p) {
    iend = p;
    if (iprc[static_cast<std::size_t>(p - 1)] == -1) {
      tsmpl[ns_out] = p;
      tidx[ns_out] = idx[static_cast<std::size_t>(p - 1)];
      ++ns_out;
    }
    if (ns_out >= ns) break;
  }
}

void kvi_adj_fnd_sweep(std::span<const int64_t> idx, std::span<int32_t> iprc, std::span<const int32_t> adj,
                       const kvl_indx_map& idxmap, int32_t n_samples, int32_t& n_answers) {
  const kvl_ctxt_type ctxt = idxmap.get_ctxt();
  const auto nv = static_cast<int32_t>(idx.size());
  kvl::Array1<int64_t> tidx;
  kvl::Array1<int32_t> tsmpl, ans;
  tidx.allocate(std::max(0, n_samples));
  tsmpl.allocate(std::max(0, n_samples));
  int32_t ipnt = 1;
  for (;;) {
    int32_t iend = 0, ns = 0, info = 0;
    kvi_get_sample(ipnt, idx, iprc, tidx, tsmpl, n_samples, iend, ns);
    const int32_t count = std::min(ns, n_samples);
    kvi_adjcncy_fnd_owner(std::span<const int64_t>(tidx.data(), static_cast<std::size_t>(count)), ans, adj, idxmap,
                          info);
    for (int32_t k = 0; k < count && k < ans.size(); ++k) {
      if (ans[k] == -1) continue;
      iprc[static_cast<std::size_t>(tsmpl[k] - 1)] = ans[k];
      ++n_answers;
    }
    ipnt = iend + 1;
    int32_t rem = nv - iend;
    kvl_mmaxs(ctxt, rem);
    ++g_colls;
    if (rem <= 0) break;
  }
}

namespace {

// The directories of the rendezvous: process d holds the share d*share+1..(d+1)*share of
// 1..gr (the last one the rest).
struct Directories {
  int64_t gr, share;
  int32_t np;
  Directories(int64_t global_rows, int32_t nproc)
      : gr(std::max<int64_t>(1, global_rows)), share((gr + nproc - 1) / nproc), np(nproc) {}
  int32_t of(int64_t g) const { return static_cast<int32_t>(std::min<int64_t>(np - 1, (g - 1) / share)); }
  // The last index of directory d's share (the last directory takes everything above).
  int64_t last(int32_t d) const { return d == np - 1 ? INT64_MAX : share * (d + 1); }
};

// This process's claims for the directories, as runs of consecutive owned indices: a single
// index is one word g, a run of two or more the words -first, length. Grouped by directory,
// cnt(d) words for d.
struct Claims {
  std::vector<int32_t> cnt;
  std::vector<int64_t> words;
};

// Calls f(d, first, length) for the run first..last split at the directories' edges.
template <class F>
void split_run(const Directories& dirs, int64_t first, int64_t last, F& f) {
  while (first <= last) {
    const int32_t d = dirs.of(first);
    const int64_t end = std::min(last, dirs.last(d));
    f(d, first, end - first + 1);
    first = end + 1;
  }
}

// Calls f(d, first, length) for each maximal run of consecutive owned indices (in local
// order) that lies in one directory's share; indices outside 1..gr are left out. The owned
// indices are read from the map's own list, or a block at a time through ll2gv2.
template <class F>
void each_claim_run(const kvl_indx_map& map, const Directories& dirs, F&& f) {
  constexpr int32_t block = 4096;
  const int32_t nrow = std::max(0, map.get_lr());
  const int64_t gr = dirs.gr;
  int64_t first = 0, last = -1;  // the run so far (none while last < first)
  // The run goes on through o[k..n) while o[j] = last + 1 + (j - k) within 1..gr.
  auto scan = [&](const int64_t* o, int64_t n) {
    int64_t k = 0;
    int64_t a = first, z = last;
    while (k < n) {
      if (a <= z) {
        const int64_t shift = z + 1 - k;  // o[j] == shift + j continues the run
        const int64_t top = std::min(n, gr - shift + 1);
        int64_t j = k;
        // Blocks compared without branches; the first that differs is walked.
        for (; j + 64 <= top; j += 64) {
          uint64_t diff = 0;
          for (int64_t i = j; i < j + 64; ++i) diff |= static_cast<uint64_t>(o[i] ^ (shift + i));
          if (diff != 0) break;
        }
        while (j < top && o[j] == shift + j) ++j;
        z = shift + j - 1;
        k = j;
        if (k == n) break;
      }
      split_run(dirs, a, z, f);
      a = 0, z = -1;
      const int64_t g = o[k++];
      if (g >= 1 && g <= gr) a = z = g;
    }
    first = a, last = z;
  };
  const std::span<const int64_t> list = map.owned_globals();
  if (static_cast<int64_t>(list.size()) == nrow && nrow > 0) {
    scan(list.data(), nrow);
  } else {
    std::vector<int32_t> lo(static_cast<std::size_t>(std::min(nrow, block)));
    std::vector<int64_t> own(lo.size());
    for (int32_t base = 0; base < nrow; base += block) {
      const auto n = static_cast<std::size_t>(std::min(block, nrow - base));
      std::iota(lo.begin(), lo.begin() + static_cast<std::ptrdiff_t>(n), base + 1);
      int32_t st = 0;
      const_cast<kvl_indx_map&>(map).ll2gv2(std::span<const int32_t>(lo.data(), n), std::span<int64_t>(own.data(), n),
                                            st);
      scan(own.data(), static_cast<int64_t>(n));
    }
  }
  split_run(dirs, first, last, f);
}

// One read of the owned indices: each directory's words apart, then joined.
bool build_claims(const kvl_indx_map& map, const Directories& dirs, Claims& c) {
  std::vector<std::vector<int64_t>> by_dir(static_cast<std::size_t>(dirs.np));
  each_claim_run(map, dirs, [&](int32_t d, int64_t first, int64_t len) {
    std::vector<int64_t>& w = by_dir[static_cast<std::size_t>(d)];
    if (len == 1) {
      w.push_back(first);
    } else {
      w.push_back(-first);
      w.push_back(len);
    }
  });
  std::size_t n = 0;
  for (const auto& w : by_dir) n += w.size();
  if (n > static_cast<std::size_t>(INT32_MAX)) return false;
  c.cnt.resize(by_dir.size());
  c.words.reserve(n);
  for (std::size_t d = 0; d < by_dir.size(); ++d) {
    c.cnt[d] = static_cast<int32_t>(by_dir[d].size());
    c.words.insert(c.words.end(), by_dir[d].begin(), by_dir[d].end());
  }
  return true;
}

// A claimed range first..last of one process at a directory.
struct ClaimRange {
  int64_t first, last;
  int32_t p;
};

// The claims a directory received from process p (words w), appended to r; false when the
// words are not a list of singles and runs.
bool decode_claims(std::span<const int64_t> w, int32_t p, std::vector<ClaimRange>& r) {
  bool sound = true;
  for (std::size_t k = 0; k < w.size(); ++k) {
    const int64_t x = w[k];
    if (x > 0) {
      r.push_back({x, x, p});
      continue;
    }
    if (x == 0 || x == INT64_MIN || k + 1 >= w.size() || w[k + 1] < 2 || w[k + 1] - 1 > INT64_MAX + x) {
      sound = false;
      continue;
    }
    r.push_back({-x, -x + w[k + 1] - 1, p});
    ++k;
  }
  return sound;
}

// Answers each query (g, position) with the largest process whose range holds g, else -1:
// ranges and queries in ascending order, the ranges that hold the current query in a heap
// by process (a range is dropped once the queries have passed it).
void answer_queries(std::vector<ClaimRange>& ranges, std::span<const int64_t> q, std::vector<int32_t>& ans) {
  std::sort(ranges.begin(), ranges.end(), [](const ClaimRange& a, const ClaimRange& b) { return a.first < b.first; });
  std::vector<std::pair<int64_t, int32_t>> order(q.size());
  for (std::size_t k = 0; k < q.size(); ++k) order[k] = {q[k], static_cast<int32_t>(k)};
  std::sort(order.begin(), order.end());
  auto lower = [](const ClaimRange& a, const ClaimRange& b) { return a.p < b.p; };
  std::vector<ClaimRange> live;
  std::size_t next = 0;
  for (const auto& [g, k] : order) {
    for (; next < ranges.size() && ranges[next].first <= g; ++next) {
      live.push_back(ranges[next]);
      std::push_heap(live.begin(), live.end(), lower);
    }
    while (!live.empty() && live.front().last < g) {
      std::pop_heap(live.begin(), live.end(), lower);
      live.pop_back();
    }
    ans[static_cast<std::size_t>(k)] = live.empty() ? -1 : live.front().p;
  }
}

// Directory stage: the claims (runs of owned indices) and the queries go to the process
// holding their share of 1..gr; it answers each query with the largest process that claimed
// the index.
void rendezvous(const kvl_indx_map& map, const Directories& dirs, const Claims& claims, std::span<const int64_t> q,
                std::span<int32_t> ans, bool& bad_peer) {
  const kvl_ctxt_type ctxt = map.get_ctxt();
  const MPI_Comm comm = kvl_m_get_mpi_comm(ctxt);
  const int32_t np = dirs.np;
  const auto unp = static_cast<std::size_t>(np);
  std::vector<int32_t> cnt(2 * unp, 0), rcnt(2 * unp, 0);
  for (std::size_t p = 0; p < unp; ++p) cnt[2 * p] = claims.cnt[p];
  for (int64_t g : q) ++cnt[2 * static_cast<std::size_t>(dirs.of(g)) + 1];
  MPI_Alltoall(cnt.data(), 2, kvl_mpi_mpk_, rcnt.data(), 2, kvl_mpi_mpk_, comm);
  std::vector<int32_t> sc(unp), sq(unp), rc(unp), rq(unp), oc, oq, orc, orq;
  for (std::size_t p = 0; p < unp; ++p) {
    sc[p] = cnt[2 * p], sq[p] = cnt[2 * p + 1];
    rc[p] = rcnt[2 * p], rq[p] = rcnt[2 * p + 1];
    if (rc[p] < 0 || rq[p] < 0) rc[p] = std::max(0, rc[p]), rq[p] = std::max(0, rq[p]), bad_peer = true;
  }
  if (!offsets(sc, oc) || !offsets(sq, oq) || !offsets(rc, orc) || !offsets(rq, orq)) {
    kvl::io::write_line(kvl::io::stderr_unit, "kvi_graph_fnd_owner: exchange too large");
    kvl_abort_mpik(ctxt);
    return;
  }
  std::vector<int64_t> sbuf_q(q.size());
  std::vector<int32_t> qpos(q.size());
  {
    std::vector<int32_t> fq(oq.begin(), oq.end() - 1);
    for (std::size_t k = 0; k < q.size(); ++k) {
      const int32_t at = fq[static_cast<std::size_t>(dirs.of(q[k]))]++;
      sbuf_q[static_cast<std::size_t>(at)] = q[k];
      qpos[static_cast<std::size_t>(at)] = static_cast<int32_t>(k);
    }
  }
  std::vector<int64_t> rbuf_c(static_cast<std::size_t>(orc[unp])), rbuf_q(static_cast<std::size_t>(orq[unp]));
  int64_t d64 = 0;
  int32_t di = 0;
  auto p64 = [&](std::vector<int64_t>& v) { return v.empty() ? &d64 : v.data(); };
  const int64_t* sbuf_c = claims.words.empty() ? &d64 : claims.words.data();
  MPI_Alltoallv(sbuf_c, sc.data(), oc.data(), kvl_mpi_lpk_, p64(rbuf_c), rc.data(), orc.data(), kvl_mpi_lpk_, comm);
  MPI_Alltoallv(p64(sbuf_q), sq.data(), oq.data(), kvl_mpi_lpk_, p64(rbuf_q), rq.data(), orq.data(), kvl_mpi_lpk_,
                comm);
  std::vector<ClaimRange> ranges;
  for (std::size_t p = 0; p < unp; ++p) {
    const std::span<const int64_t> w(rbuf_c.data() + orc[p], static_cast<std::size_t>(rc[p]));
    if (!decode_claims(w, static_cast<int32_t>(p), ranges)) bad_peer = true;
  }
  std::vector<int32_t> rans(rbuf_q.size(), -1), back(q.size(), -1);
  answer_queries(ranges, rbuf_q, rans);
  MPI_Alltoallv(data_or(rans, di), rq.data(), orq.data(), kvl_mpi_ipk_, data_or(back, di), sq.data(), oq.data(),
                kvl_mpi_ipk_, comm);
  g_colls += 4;
  for (std::size_t k = 0; k < q.size(); ++k) {
    const int32_t a = back[k];
    ans[static_cast<std::size_t>(qpos[k])] = valid_owner(a, np) ? a : -1;
  }
}

// The queries answered from ranges that do not overlap, sorted by their first index: one
// bisection each, no sort of the queries.
void answer_from_disjoint(const std::vector<ClaimRange>& ranges, std::span<const int64_t> q, std::span<int32_t> ans) {
  for (std::size_t k = 0; k < q.size(); ++k) {
    const int64_t g = q[k];
    auto it = std::upper_bound(ranges.begin(), ranges.end(), g,
                               [](int64_t x, const ClaimRange& r) { return x < r.first; });
    ans[k] = it != ranges.begin() && (it - 1)->last >= g ? (it - 1)->p : -1;
  }
}

// Gathered stage: every process's claims go to every process, which answers its own queries
// with the largest process that claimed the index.
void gathered(const kvl_indx_map& map, const Claims& claims, std::span<const int64_t> q, std::span<int32_t> ans,
              bool& bad_peer) {
  const kvl_ctxt_type ctxt = map.get_ctxt();
  const MPI_Comm comm = kvl_m_get_mpi_comm(ctxt);
  const auto unp = claims.cnt.size();
  const auto mine = static_cast<int32_t>(claims.words.size());
  std::vector<int32_t> cnt(unp, 0), off;
  MPI_Allgather(&mine, 1, kvl_mpi_mpk_, cnt.data(), 1, kvl_mpi_mpk_, comm);
  for (int32_t& c : cnt)
    if (c < 0) c = 0, bad_peer = true;
  if (!offsets(cnt, off)) {
    kvl::io::write_line(kvl::io::stderr_unit, "kvi_graph_fnd_owner: exchange too large");
    kvl_abort_mpik(ctxt);
    return;
  }
  std::vector<int64_t> all(static_cast<std::size_t>(off[unp]) + 1);
  int64_t d64 = 0;
  MPI_Allgatherv(mine > 0 ? claims.words.data() : &d64, mine, kvl_mpi_lpk_, all.data(), cnt.data(), off.data(),
                 kvl_mpi_lpk_, comm);
  g_colls += 2;
  std::vector<ClaimRange> ranges;
  for (std::size_t p = 0; p < unp; ++p) {
    const std::span<const int64_t> w(all.data() + off[p], static_cast<std::size_t>(cnt[p]));
    if (!decode_claims(w, static_cast<int32_t>(p), ranges)) bad_peer = true;
  }
  std::sort(ranges.begin(), ranges.end(), [](const ClaimRange& a, const ClaimRange& b) { return a.first < b.first; });
  bool disjoint = true;
  for (std::size_t k = 1; k < ranges.size() && disjoint; ++k) disjoint = ranges[k].first > ranges[k - 1].last;
  if (disjoint) {
    answer_from_disjoint(ranges, q, ans);
    return;
  }
  std::vector<int32_t> a(q.size(), -1);
  answer_queries(ranges, q, a);
  std::copy(a.begin(), a.end(), ans.begin());
}

// Whether every process receiving all the claim words costs no more than its average share
// of the queries, which either other stage costs it at least.
bool gathered_cheaper(int64_t total, int64_t claim_words, int32_t np) {
  return claim_words <= total / np;
}

// Whether the rendezvous answers total queries more cheaply than one all-to-all pass: each
// process looks up every query in the pass, a directory its share of claim words and queries
// in the rendezvous, which sorts them and makes two more exchanges (a factor of 4, measured
// with cheap look-ups; so never below 5 processes).
constexpr int32_t rendezvous_factor = 4;
// Owned indices read in order for the claims, against look-ups of the all-to-all pass: the
// pass is taken without claims while its look-ups (np times the most queries) cost less than
// reading the rows, this many times cheaper each (measured).
constexpr int64_t scan_per_lookup = 64;
bool rendezvous_cheaper(int64_t total, int64_t claim_words, int32_t np) {
  return rendezvous_factor * (claim_words + total) < static_cast<int64_t>(np) * total;
}

}  // namespace

void kvi_graph_fnd_owner(std::span<const int64_t> idx, kvl::Array1<int32_t>& iprc, kvl::Array1<int32_t>& ladj,
                         const kvl_indx_map& idxmap, int32_t& info, bool failed_here) {
  info = 0;
  g_colls = 0;
  g_stage = kvl::owners::stage::none;
  const kvl_ctxt_type ctxt = idxmap.get_ctxt();
  kvl_err_scope es("kvi_graph_fnd_owner", ctxt);
  int32_t me = -1, np = -1;
  // Without a context there is nobody to agree with.
  if (!kvi::context_ranks(es, ctxt, me, np, info)) return;
  // A local failure takes part with nothing; the verdict rides on the first maximum.
  int32_t own = 0;
  if (!failed_here && !idxmap.is_valid()) {
    own = es.fail(kvl_err_from_subroutine_, {.a_err = "invalid idxmap"});
  } else if (!failed_here && !fresh_answers(iprc, static_cast<int64_t>(idx.size()))) {
    own = es.fail(kvl_err_from_subroutine_, {.a_err = "kvl_realloc"});
  }
  const bool failed = failed_here || own != 0;
  const auto nv = failed ? 0 : static_cast<int32_t>(idx.size());
  const int64_t gr = failed ? 0 : idxmap.get_gr();
  int32_t unknown = 0;
  for (int32_t k = 0; k < nv; ++k) {
    if (idx[static_cast<std::size_t>(k)] < 1 || idx[static_cast<std::size_t>(k)] > gr) {
      iprc[k] = not_searched;
    } else {
      ++unknown;
    }
  }
  // The lists of the search, had before the first maximum so that a failure rides on it: the
  // neighbours asked and, for up to nv queries, the queries left, their positions and answers.
  std::vector<int32_t> adj, pos, found, owners;
  std::vector<int64_t> q;
  if (!failed && !kvi::had_memory([&] {
        for (int32_t p : idxmap.p_adjcncy)
          if (p >= 0 && p < np) adj.push_back(p);
        q.reserve(static_cast<std::size_t>(nv));
        pos.reserve(static_cast<std::size_t>(nv));
        found.reserve(static_cast<std::size_t>(nv));
        owners.reserve(static_cast<std::size_t>(nv));
      })) {
    own = es.fail(kvl_err_from_subroutine_, {.a_err = "kvl_realloc"});
  }
  const bool stopped = failed || own != 0;
  int64_t mx[5] = {stopped ? 0 : static_cast<int64_t>(adj.size()), stopped ? 0 : unknown,
                   stopped ? 0 : idxmap.get_lr(), kvl_cd_get_maxspace(), stopped ? 1 : 0};
  kvl_emaxv(ctxt, kvl::StridedView<int64_t>(mx, 5, 1));
  ++g_colls;
  // Every process returns non-zero once one failed: its own code, else "on another process".
  auto verdict = [&] {
    if (own != 0) {
      info = own;
    } else if (failed_here) {
      info = kvl_err_from_subroutine_;
      es.mark_failed();
    } else {
      info = es.fail(kvl_err_from_subroutine_, {.a_err = "on another process"});
    }
  };
  if (mx[4] != 0) {
    verdict();
    return;
  }
  const int64_t maxspace = std::min<int64_t>(INT32_MAX, std::max({mx[3], int64_t{np}, 4 * mx[2]}));
  int32_t n_answers = 0;
  const std::span<int32_t> ans(iprc.data(), static_cast<std::size_t>(nv));
  // The unknown queries (answer -1) and their positions, within the lists' room.
  auto take_unknown = [&] {
    q.clear();
    pos.clear();
    for (int32_t k = 0; k < nv; ++k)
      if (iprc[k] == -1) q.push_back(idx[static_cast<std::size_t>(k)]), pos.push_back(k);
  };
  if (mx[0] >= 1 && mx[1] >= 1 && mx[0] * mx[1] <= maxspace) {
    // One query of the neighbours with every unknown index.
    take_unknown();
    kvl::Array1<int32_t> a;
    int32_t st = 0;
    kvi_adjcncy_fnd_owner(q, a, adj, idxmap, st);
    for (std::size_t k = 0; k < q.size() && static_cast<int64_t>(k) < a.size(); ++k) {
      if (a[static_cast<int64_t>(k)] < 0) continue;
      ans[static_cast<std::size_t>(pos[k])] = a[static_cast<int64_t>(k)];
      ++n_answers;
    }
  }
  // What is left goes to one stage, chosen on the global counts. The claims are built first
  // (so that their size rides on the count sum, as does a failure to have them) unless the
  // all-to-all pass is bound to be taken: the count fits maxspace and the pass costs less than
  // reading the owned indices. Few claims are gathered by every process; else the rendezvous
  // or the pass, whichever is cheaper.
  take_unknown();
  const Directories dirs(gr, np);
  const int64_t most_left = int64_t{np} * mx[1];
  const bool claims_first = most_left > maxspace || most_left > mx[2] / scan_per_lookup;
  Claims claims;
  bool fits = true;
  if (claims_first && !kvi::had_memory([&] { fits = build_claims(idxmap, dirs, claims); })) {
    own = es.fail(kvl_err_from_subroutine_, {.a_err = "kvl_realloc"});
    claims = Claims{};
  }
  if (!fits) {
    kvl::io::write_line(kvl::io::stderr_unit, "kvi_graph_fnd_owner: exchange too large");
    kvl_abort_mpik(ctxt);
    return;
  }
  int64_t sums[3] = {own != 0 ? 0 : static_cast<int64_t>(q.size()), static_cast<int64_t>(claims.words.size()),
                     own != 0 ? 1 : 0};
  kvl_esumv(ctxt, kvl::StridedView<int64_t>(sums, 3, 1));
  ++g_colls;
  if (sums[2] != 0) {
    verdict();
    return;
  }
  const int64_t total = sums[0];
  found.assign(q.size(), -1);
  bool bad_peer = false;
  const bool gather = claims_first && gathered_cheaper(total, sums[1], np);
  const bool a2a = !gather && total <= maxspace && !(claims_first && rendezvous_cheaper(total, sums[1], np));
  if (total > 0 && gather) {
    g_stage = kvl::owners::stage::gathered;
    kvi::exchange_or_abort(ctxt, es.name(), [&] { gathered(idxmap, claims, q, found, bad_peer); });
  } else if (total > 0 && a2a) {
    g_stage = kvl::owners::stage::a2a;
    kvl::Array1<int32_t> a;
    int32_t st = 0;
    kvi_a2a_fnd_owner(q, a, idxmap, st);
    for (std::size_t k = 0; k < q.size() && static_cast<int64_t>(k) < a.size(); ++k) found[k] = a[static_cast<int64_t>(k)];
  } else if (total > 0) {
    g_stage = kvl::owners::stage::rendezvous;
    kvi::exchange_or_abort(ctxt, es.name(), [&] { rendezvous(idxmap, dirs, claims, q, found, bad_peer); });
  }
  int32_t nlansw = 0;
  for (std::size_t k = 0; k < q.size(); ++k) {
    if (found[k] < 0) continue;
    iprc[pos[k]] = found[k];
    owners.push_back(found[k]);
    ++nlansw;
  }
  if (!q.empty() && nlansw < static_cast<int32_t>(q.size()))
    kvl::io::write_line(kvl::io::stderr_unit, (kvl::fmt::FreeLine() << me << "Warning: indices not found by a2a_fnd_owner "
                                                                    << nlansw << static_cast<int32_t>(q.size()))
                                                  .str());
  for (int32_t& p : iprc)
    if (p == not_searched) p = -1;
  // After the last exchange nobody waits for this process: a failure here is its own.
  kvi::sort_unique_in_place(owners);
  ladj.deallocate();
  if (kvl::alloc_fault::take_failure() || !ladj.allocate(static_cast<int64_t>(owners.size()))) {
    info = es.fail(kvl_err_from_subroutine_, {.a_err = "kvl_realloc"});
    return;
  }
  std::copy(owners.begin(), owners.end(), ladj.begin());
  if (bad_peer) info = es.fail(kvl_err_from_subroutine_, {.a_err = "g2l"});
}

void kvi_indx_map_fnd_owner(std::span<const int64_t> idx, kvl::Array1<int32_t>& iprc, const kvl_indx_map& idxmap,
                            int32_t& info, kvl::Array1<int32_t>* adj) {
  info = 0;
  const kvl_ctxt_type ctxt = idxmap.get_ctxt();
  kvl_err_scope es("kvl_indx_map_fnd_own", ctxt);
  int32_t me = -1, np = -1;
  const auto nv = static_cast<int64_t>(idx.size());
  // The partition function and the owner vector answer here; the rest searches together.
  const bool together = !idxmap.parts && !idxmap.tempvg.allocated();
  if (g_failing > 0 || !search_start(es, idxmap, nv, iprc, me, np, info)) {
    const int32_t st = g_failing > 0 ? kvl_err_from_subroutine_ : info;
    if (together && (g_failing > 0 || np != -1)) {
      kvl::Array1<int32_t> none, ladj;
      int32_t ignored = 0;
      kvi_graph_fnd_owner({}, none, ladj, idxmap, ignored, true);
    }
    if (g_failing > 0) es.mark_failed();
    info = st;
    return;
  }
  const int64_t gr = idxmap.get_gr();
  // A work list that cannot be had: 5014 with 4010 "Allocate".
  auto no_work = [&] {
    es.fail(kvl_err_from_subroutine_, {.a_err = "Allocate"});
    info = 5014;
  };
  if (idxmap.parts) {
    std::vector<int32_t> pv;
    if (!kvi::had_memory([&] { pv.assign(static_cast<std::size_t>(std::max(1, np)), 0); })) {
      no_work();
      return;
    }
    for (int64_t k = 0; k < nv; ++k) {
      int32_t n = 0;
      idxmap.parts(idx[static_cast<std::size_t>(k)], gr, np, std::span<int32_t>(pv.data(), static_cast<std::size_t>(np)), n);
      iprc[k] = (n >= 1 && valid_owner(pv[0], np)) ? pv[0] : -1;
    }
  } else if (idxmap.tempvg.allocated()) {
    const int64_t n = idxmap.tempvg.size();
    for (int64_t k = 0; k < nv; ++k) {
      const int64_t g = idx[static_cast<std::size_t>(k)];
      const int32_t p = (g >= 1 && g <= n) ? idxmap.tempvg[g - 1] : -1;
      iprc[k] = valid_owner(p, np) ? p : -1;
    }
  } else if (idxmap.halo_owner.allocated()) {
    std::vector<int32_t> loc, own;
    std::vector<int64_t> rest;
    if (!kvi::had_memory([&] {
          loc.assign(static_cast<std::size_t>(nv), -1);
          own.assign(static_cast<std::size_t>(nv), -1);
          rest.reserve(static_cast<std::size_t>(nv));
        })) {
      // The others search together: take part with nothing.
      kvl::Array1<int32_t> none, ladj;
      int32_t ignored = 0;
      kvi_graph_fnd_owner({}, none, ladj, idxmap, ignored, true);
      no_work();
      return;
    }
    int32_t st = 0;
    if (nv > 0) {
      const_cast<kvl_indx_map&>(idxmap).lg2lv2(idx, loc, st);
      idxmap.qry_halo_owner_v(loc, own, st);
    }
    for (int64_t k = 0; k < nv; ++k) {
      const int32_t p = own[static_cast<std::size_t>(k)];
      iprc[k] = valid_owner(p, np) ? p : -1;
      if (iprc[k] < 0) rest.push_back(idx[static_cast<std::size_t>(k)]);
    }
    kvl::Array1<int32_t> found, ladj;
    kvi_graph_fnd_owner(rest, found, ladj, idxmap, info);
    if (found.size() != static_cast<int64_t>(rest.size())) {
      info = es.fail(kvl_err_internal_error_, {.a_err = "Wrong auxiliary count"});
      return;
    }
    int64_t j = 0;
    for (int64_t k = 0; k < nv; ++k)
      if (iprc[k] < 0) iprc[k] = found[j++];
  } else {
    kvl::Array1<int32_t> ladj;
    kvi_graph_fnd_owner(idx, iprc, ladj, idxmap, info);
  }
  if (info != 0) {
    es.mark_failed();
    return;
  }
  if (adj != nullptr) {
    std::vector<int32_t> v;
    adj->deallocate();
    if (!kvi::had_memory([&] {
          v.assign(iprc.begin(), iprc.end());
          kvi::sort_unique(v);
        }) ||
        kvl::alloc_fault::take_failure() || !adj->allocate(static_cast<int64_t>(v.size()))) {
      no_work();
      return;
    }
    std::copy(v.begin(), v.end(), adj->begin());
  }
}

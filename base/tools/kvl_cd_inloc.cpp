// Descriptor creation from the lists of global indices each process holds.
#include <algorithm>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "korvel/base/internals/kvi_common.hpp"
#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/desc/kvl_hash_map.hpp"
#include "korvel/base/modules/desc/kvl_list_map.hpp"
#include "korvel/base/modules/desc/kvl_repl_map.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/penv/kvl_reduce.hpp"
#include "korvel/base/tools/kvi_cdcrea.hpp"
#include "korvel/base/tools/kvl_cdcrea.hpp"

namespace {

constexpr std::string_view kName = "kvl_cd_inloc";

// A block that a reduction needs and cannot be had ends the job when partners wait in it;
// alone, false.
template <class T>
bool need(const kvl_ctxt_type& ctxt, int32_t np, kvl::Array1<T>& a, int64_t n) {
  if (!kvl::alloc_fault::take_failure() && a.allocate(n)) return true;
  if (np == 1) return false;
  kvl::io::write_line(kvl::io::stderr_unit, (kvl::fmt::FreeLine() << kName << ": Memory allocation failure" << n).str());
  kvl::io::flush(kvl::io::stderr_unit);
  kvl_abort_mpik(ctxt);
  return false;
}

// v without repetitions into out, in the order of ix: of a repeated index the first copy in
// v is kept, with its ix (both sorts are stable); the count kept (0 when the work space
// cannot be had).
int64_t distinct(std::span<const int64_t> v, std::span<const int32_t> ix, kvl::Array1<int64_t>& out) {
  const std::size_t n = v.size();
  std::vector<std::pair<int64_t, int64_t>> p;
  try {
    p.resize(n);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  for (std::size_t i = 0; i < n; ++i) p[i] = {v[i], ix[i]};
  std::stable_sort(p.begin(), p.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::size_t nlu = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (nlu == 0 || p[i].first != p[nlu - 1].first) p[nlu++] = p[i];
  }
  p.resize(nlu);
  std::stable_sort(p.begin(), p.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  for (std::size_t i = 0; i < nlu; ++i) out[static_cast<int64_t>(i)] = p[i].first;
  return static_cast<int64_t>(nlu);
}

// The global table over 1..m: the number of processes listing each index. (Nothing reads
// which processes; the shared-index table names them.) The counts are packed in lanes of
// `width` bits, the narrowest that holds np below its top bit, so no lane carries into the
// next nor makes its word negative in the one sum over all processes, which thus moves as
// few bytes as the process count allows.
class global_table {
 public:
  global_table(int64_t m, int32_t np) : m_(m) {
    while (width_ < 32 && np > (int32_t{1} << (width_ - 1)) - 1) width_ *= 2;
    lanes_log_ = 0;
    for (int32_t w = width_; w < 32; w *= 2) ++lanes_log_;
    lane_mask_ = width_ == 32 ? ~uint32_t{0} : (uint32_t{1} << width_) - 1;
  }
  int64_t m() const { return m_; }
  int64_t words() const { return (m_ + lanes() - 1) >> lanes_log_; }
  kvl::Array1<int32_t>& storage() { return t_; }
  bool allocated() const { return t_.allocated(); }
  void clear() { std::fill(t_.begin(), t_.end(), 0); }
  // This process lists g (1..m); false when it had already.
  bool mark(int64_t g) {
    uint32_t& w = word(g);
    const uint32_t bit = uint32_t{1} << shift(g);
    const bool fresh = (w & bit) == 0;
    w |= bit;
    return fresh;
  }
  int32_t count(int64_t g) const {
    if (g < 1 || g > m_) return 0;
    return static_cast<int32_t>((static_cast<uint32_t>(t_[(g - 1) >> lanes_log_]) >> shift(g)) & lane_mask_);
  }
  // After the sum: indices listed by no process, and those listed by several with the sum of
  // their counts.
  void tally(int64_t& orphans, int64_t& shared, int64_t& listings) const {
    orphans = shared = listings = 0;
    uint32_t ones = 0;
    for (int64_t k = 0; k < lanes(); ++k) ones |= uint32_t{1} << (k * width_);
    const int64_t whole = m_ >> lanes_log_;
    for (int64_t w = 0; w < whole; ++w) {
      if (static_cast<uint32_t>(t_[w]) == ones) continue;  // every lane listed once
      for (int64_t k = 0; k < lanes(); ++k) add(count((w << lanes_log_) + k + 1), orphans, shared, listings);
    }
    for (int64_t g = (whole << lanes_log_) + 1; g <= m_; ++g) add(count(g), orphans, shared, listings);
  }

 private:
  int64_t lanes() const { return int64_t{1} << lanes_log_; }
  int32_t shift(int64_t g) const { return static_cast<int32_t>(((g - 1) & (lanes() - 1)) * width_); }
  uint32_t& word(int64_t g) { return reinterpret_cast<uint32_t&>(t_[(g - 1) >> lanes_log_]); }
  static void add(int32_t c, int64_t& orphans, int64_t& shared, int64_t& listings) {
    orphans += c == 0 ? 1 : 0;
    if (c > 1) {
      ++shared;
      listings += c;
    }
  }
  kvl::Array1<int32_t> t_;
  int64_t m_;
  int32_t width_ = 2;
  int32_t lanes_log_ = 4;
  uint32_t lane_mask_ = 3;
};

// Rows (global index, process), one per listing of a shared index, sorted, the same on every
// process. Collective.
int32_t shared_rows(const kvl_ctxt_type& ctxt, kvl_err_scope& es, int32_t me, int32_t np, const global_table& gt,
                    std::span<const int64_t> vl, int64_t npr_ov, std::vector<std::pair<int64_t, int64_t>>& rows) {
  kvl::Array1<int64_t> nov;
  if (!need(ctxt, np, nov, int64_t{np} + 1)) return es.fail(kvl_err_alloc_request_, {.a_err = "integer", .e_err = {np + 1}});
  std::fill(nov.begin(), nov.end(), 0);
  int64_t mine = 0;
  for (const int64_t g : vl) mine += gt.count(g) > 1 ? 1 : 0;
  nov[me] = mine;
  kvl_esumv(ctxt, nov);
  // Start positions (from 0) of each process's rows.
  int64_t pos = 0;
  for (int32_t p = 0; p <= np; ++p) pos += std::exchange(nov[p], pos);
  int32_t info = 0;
  const bool fits = nov[np] == npr_ov;
  if (!fits) info = es.fail(kvl_err_internal_error_, {.a_err = "overlap count"});
  kvl::Array1<int64_t> tab;
  const int64_t nrow = fits ? npr_ov : 0;
  if (!need(ctxt, np, tab, std::max<int64_t>(1, 2 * nrow))) {
    return es.fail(kvl_err_alloc_request_, {.a_err = "integer", .e_err = {np + 2 * npr_ov}});
  }
  std::fill(tab.begin(), tab.end(), 0);
  if (fits) {
    int64_t r = nov[me];
    for (const int64_t g : vl) {
      if (gt.count(g) <= 1) continue;
      tab[2 * r] = g;
      tab[2 * r + 1] = me;
      ++r;
    }
    kvl_emaxv(ctxt, kvl::StridedView<int64_t>(tab.data(), 2 * nrow));
  }
  rows.resize(static_cast<std::size_t>(nrow));
  for (int64_t r = 0; r < nrow; ++r) rows[r] = {tab[2 * r], tab[2 * r + 1]};
  std::sort(rows.begin(), rows.end());
  return info;
}

}  // namespace

void kvl_cd_inloc(std::span<const int64_t> v, const kvl_ctxt_type& ctxt, kvl_desc_type& desc, int32_t& info,
                  const kvl_cd_inloc_args& args) {
  desc.destroy();
  if (kvl_err_scope::error_pending()) return;
  kvi::crea::creation c(kName, ctxt, desc, info);
  if (!c.ok) return;
  kvl_err_scope& es = c.es;
  const int32_t me = c.me, np = c.np;
  const auto trace = [&c](const kvl::fmt::FreeLine& what) { c.trace(what); };
  trace(kvl::fmt::FreeLine() << ": start" << np);
  const bool check = args.globalcheck.value_or(false);
  const bool usehash = args.usehash.value_or(false);
  const auto loc_row = static_cast<int64_t>(v.size());
  if (args.idx && args.idx->size() < v.size()) {
    info = es.fail(kvl_err_input_asize_invalid_i_, {.e_err = {6, static_cast<int64_t>(args.idx->size())}});
  }

  // The largest entry, and the smallest: when it is at least 1 no entry can be out of range.
  int64_t m = std::numeric_limits<int64_t>::min(), least = std::numeric_limits<int64_t>::max();
  for (const int64_t g : v) {
    m = std::max(m, g);
    least = std::min(least, g);
  }
  int64_t nrt = loc_row;
  kvl_emaxs(ctxt, m);
  kvl_esums(ctxt, nrt);
  if (m < 1) {
    // Known alike everywhere.
    info = es.fail(kvl_err_iarg_neg_, {.e_err = {1, m}});
    return;
  }
  kvi::crea::agree_sizes(ctxt, me, es, info, m, m, true);
  const bool islarge = kvl_cd_is_large_size(m);

  // Range check, and the global table when the checks run.
  global_table gt(m, np);
  const bool checked = check || !islarge;
  if (checked) {
    trace(kvl::fmt::FreeLine() << ":  doing global checks");
    if (!need(ctxt, np, gt.storage(), gt.words())) {
      info = es.fail(kvl_err_alloc_dealloc_);
      return;
    }
    gt.clear();
  }
  // The list without repetitions: in order of first appearance while the table is filled,
  // or, given idx, sorted afterwards. While nothing is dropped it is v itself, so kept is
  // written only from the first repetition on.
  const bool by_idx = args.idx && args.idx->size() >= v.size();
  const bool while_filling = check && !by_idx;
  kvl::Array1<int64_t> kept;
  int64_t nlu = 0;
  bool dropped = false;
  if (check && (kvl::alloc_fault::take_failure() || !kept.allocate(std::max<int64_t>(1, loc_row)))) {
    if (info == 0) info = es.fail(kvl_err_alloc_dealloc_);
  }
  const bool keep = while_filling && kept.allocated();
  int64_t bad = -1;
  if (checked || least < 1) {
    for (int64_t i = 0; i < loc_row; ++i) {
      const int64_t g = v[i];
      if (g < 1 || g > m) {
        bad = i;
        if (dropped) kept[nlu++] = g;
      } else if (checked && !gt.mark(g) && keep) {
        if (!dropped) {
          std::copy_n(v.begin(), i, kept.begin());
          nlu = i;
          dropped = true;
        }
      } else if (dropped) {
        kept[nlu++] = g;
      }
    }
  }
  if (keep && !dropped) nlu = loc_row;
  if (bad >= 0 && info == 0) {
    info = es.fail(kvl_err_entry_out_of_bounds_, {.e_err = {bad + 1, v[bad], loc_row, m}});
  }

  std::span<const int64_t> vl = v;
  std::vector<std::pair<int64_t, int64_t>> rows;
  int64_t novrl = 0;
  if (checked) {
    kvl_msumv(ctxt, kvl::StridedView<int32_t>(gt.storage().data(), gt.words()));
    int64_t orphans = 0, npr_ov = 0;
    gt.tally(orphans, novrl, npr_ov);
    if (orphans > 0 && info == 0) info = es.fail(kvl_err_inconsistent_index_lists_, {.e_err = {orphans, m}});
    if (check) {
      if (by_idx && kept.allocated()) {
        nlu = distinct(v, args.idx->first(v.size()), kept);
        if (nlu == 0 && loc_row > 0 && info == 0) info = es.fail(kvl_err_alloc_dealloc_);
      }
      if (kept.allocated() && (by_idx || dropped)) vl = std::span<const int64_t>(kept.data(), static_cast<std::size_t>(nlu));
      if (novrl > 0) {
        trace(kvl::fmt::FreeLine() << ": code for NOVRL>0" << novrl << npr_ov);
        const int32_t st = shared_rows(ctxt, es, me, np, gt, vl, npr_ov, rows);
        if (st != 0 && info == 0) info = st;
      }
    }
  } else if (m != nrt && me == 0) {
    kvl::io::write_line(kvl_err_unit, (kvl::fmt::FreeLine()
                                       << kName << " Warning: globalcheck=.false., but there is a mismatch")
                                          .str());
    kvl::io::write_line(kvl_err_unit,
                        (kvl::fmt::FreeLine() << kName << "        : in the global sizes!" << m << nrt).str());
  }

  // Overlap records (global index, k, the k processes), then -1.
  kvl::Array1<int64_t> rec;
  kvl::Array1<int32_t> lprm;
  int64_t used = 0;
  if (info == 0) {
    // Records only come from shared indices found by the checks.
    const int64_t nrec = check && novrl > 0 ? std::max<int64_t>(1, 2 * loc_row) : 1;
    if (kvl::alloc_fault::take_failure() || !rec.allocate(nrec) ||
        kvl::alloc_fault::take_failure() || !lprm.allocate(1)) {
      info = es.fail(kvl_err_alloc_request_, {.a_err = "integer", .e_err = {2 * m + 24}});
    } else {
      std::fill(rec.begin(), rec.end(), -1);
      lprm[0] = 0;
    }
  }
  if (info == 0 && check && novrl > 0) {
    trace(kvl::fmt::FreeLine() << ":  starting main loop" << info);
    std::size_t j = 0;
    for (const int64_t g : vl) {
      const int32_t k = gt.count(g);
      if (k <= 1) continue;
      while (j < rows.size() && rows[j].first != g) ++j;
      if (j + static_cast<std::size_t>(k) > rows.size()) {
        info = es.fail(kvl_err_internal_error_, {.a_err = "search ov_idx"});
        break;
      }
      int32_t st = 0;
      kvl_ensure_size(used + k + 3, rec, st, int64_t{-1});
      if (st != 0) {
        info = es.fail(kvl_err_from_subroutine_, {.a_err = "kvl_ensure_size"});
        break;
      }
      rec[used++] = g;
      rec[used++] = k;
      for (int32_t r = 0; r < k; ++r) rec[used++] = rows[j + r].second;
    }
  }
  gt.storage().deallocate();

  // The map: its object first, so that a process that cannot have one still agrees.
  std::unique_ptr<kvl_indx_map> map;
  if (info == 0) {
    if (np == 1) {
      map = kvl::maps::fresh_map<kvl_repl_map>();
    } else if (usehash || islarge) {
      map = kvl::maps::fresh_map<kvl_hash_map>();
    } else {
      map = kvl::maps::fresh_map<kvl_list_map>();
    }
    if (!map) info = es.fail(5014);
  }
  if (!kvi::crea::verdict(ctxt, es, info)) return;
  int32_t st = 0;
  if (np == 1) {
    static_cast<kvl_repl_map&>(*map).repl_map_init(ctxt, m, st);
    if (st != 0) info = es.fail(kvl_err_from_subroutine_, {.a_err = "repl_init"});
  } else {
    map->init_vl(ctxt, vl, st);
    if (st != 0) info = es.fail(kvl_err_from_subroutine_, {.a_err = "init_vl"});
  }
  if (info == 0) {
    desc.indxmap = std::move(map);
    const auto n = static_cast<std::size_t>(rec.size());
    if (kvi::crea::overlap_from_records(std::span<const int64_t>(rec.data(), n), desc) != 0) {
      info = es.fail(kvl_err_alloc_dealloc_);
    }
  }
  if (!kvi::crea::verdict(ctxt, es, info)) return;
  desc.lprm = std::move(lprm);
}

#include "korvel/base/comm/kvl_scatter.hpp"

#include <mpi.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/desc/kvl_desc_fronts.hpp"
#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/kvl_check_mod.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/penv/kvl_bcast.hpp"
#include "korvel/base/modules/penv/kvl_mpi_types.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/base/modules/penv/kvl_reduce.hpp"
#include "korvel/base/tools/kvl_geall.hpp"

namespace kvl::scatter {
namespace {

constexpr int64_t max_count = std::numeric_limits<int32_t>::max();

template <class A>
bool get(A& a, int64_t n) {
  return !alloc_fault::take_failure() && a.allocate(n);
}

// A buffer MPI reads or writes; a placeholder element stands in for an empty one.
template <class T>
T* buf(T* p, T& placeholder) {
  return p ? p : &placeholder;
}

[[noreturn]] void stop(const kvl_ctxt_type& ctxt, fmt::FreeLine& line) {
  io::write_line(kvl_err_unit, line.str());
  io::flush(kvl_err_unit);
  kvl_abort_mpik(ctxt, -1);
  std::abort();  // not reached: kvl_abort_mpik ends the job
}

std::string heading(std::string_view name) { return "Error in " + std::string(name) + ":"; }

// An error pending on entry: 4001 without a record, through the handler with an empty context.
bool pending_on_entry(std::string_view name, int32_t& info) {
  if (!kvl_err_scope::error_pending()) return false;
  const kvl_ctxt_type none;
  kvl_err_scope es(name, none);
  es.mark_failed();
  info = kvl_err_internal_error_;
  return true;
}

// Rank and process count of the context; false (2010) when this process is not a member.
bool member(kvl_err_scope& es, const kvl_ctxt_type& ctxt, int32_t& iam, int32_t& np, int32_t& info) {
  kvl_info_mpik(ctxt, iam, np);
  if (np != -1) return true;
  info = es.fail(kvl_err_context_error_);
  return false;
}

// The first of idx (1-based values) outside 1..rows, or -1.
int64_t first_outside(const int64_t* idx, int64_t n, int64_t rows) {
  bool bad = false;
  for (int64_t i = 0; i < n; ++i) bad |= (idx[i] < 1) | (idx[i] > rows);
  if (!bad) return -1;
  return std::find_if(idx, idx + n, [rows](int64_t g) { return g < 1 || g > rows; }) - idx;
}

// out[i] = col[idx[i] - 1]; every index checked beforehand.
template <class T>
void pack(const int64_t* idx, int64_t n, const T* col, T* out) {
  for (int64_t i = 0; i < n; ++i) out[i] = col[idx[i] - 1];
}

// What sets the two plain forms apart: the global array as columns, the sizing of locx and
// where its columns lie.
template <class T>
struct vector_form {
  static constexpr std::string_view name = "kvl_scatterv";
  static constexpr bool debug_line = true;
  Array1<T>& locx;
  // The column count: one, known everywhere.
  static int32_t columns(MatView<const T>, bool) { return 1; }
  static void agree_columns(const kvl_ctxt_type&, int32_t&, int32_t) {}
  // Sizes locx unless a local step failed before (info set, record pushed when it fails).
  void size(kvl_err_scope& es, const kvl_ctxt_type&, const kvl_desc_type& d, int32_t, int32_t, int32_t& info) {
    if (info != 0) return;
    locx.deallocate();
    int32_t st = 0;
    geall::allocv(locx, d, st, {});
    if (st != 0) info = es.fail_from("kvl_geall");
  }
  T* col(int64_t) { return locx.data(); }
};

template <class T>
struct matrix_form {
  static constexpr std::string_view name = "kvl_scatterm";
  static constexpr bool debug_line = false;
  Array2<T>& locx;
  // The column count of globx where it is held (0 if negative); with an exchange the
  // others take the root's.
  static int32_t columns(MatView<const T> g, bool holder) {
    return holder ? static_cast<int32_t>(std::clamp<int64_t>(g.cols, 0, max_count)) : 0;
  }
  static void agree_columns(const kvl_ctxt_type& ctxt, int32_t& k, int32_t iroot) {
    kvl_mbcasts(ctxt, k, {.root = iroot});
  }
  void size(kvl_err_scope& es, const kvl_ctxt_type& ctxt, const kvl_desc_type& d, int32_t np, int32_t k,
            int32_t& info) {
    if (info != 0) {
      // kvl_geall agrees on k with one broadcast from process 0, which a process that has
      // already failed (and so would leave kvl_geall at once) still meets.
      if (np > 1) kvl_mbcasts(ctxt, k);
      return;
    }
    locx.deallocate();
    int32_t st = 0;
    geall::alloc(locx, d, st, k, {});
    if (st != 0) info = es.fail_from("kvl_geall");
  }
  T* col(int64_t j) { return locx.data() + j * locx.extent(1); }
};

// The root's buffers of an exchange, of the whole global size: the gathered index lists and
// the packed values.
template <class T>
struct root_side {
  Array1<int64_t> l_t_g_all;
  Array1<T> send;
  int64_t total = 0;
};

template <class T, class Form>
void plain(Form f, MatView<const T> g, const kvl_desc_type& desc_a, int32_t& info, opt_root root) {
  info = 0;
  if (pending_on_entry(Form::name, info)) return;
  const kvl_ctxt_type ctxt = kvl_cd_get_context(desc_a);
  kvl_err_scope es(Form::name, ctxt);
  const int32_t debug_unit = kvl_get_debug_unit(), debug_level = kvl_get_debug_level();
  int32_t iam = -1, np = -1;
  if (!member(es, ctxt, iam, np, info)) return;
  const int32_t iroot = root.value_or(kvl_root_);
  if (iroot < -1 || iroot >= np) {
    info = es.fail(kvl_err_input_value_invalid_i_, {.i_err = {5, iroot}});
    return;
  }
  const MPI_Comm comm = kvl_m_get_mpi_comm(ctxt);
  const bool exchange = iroot != -1 && np > 1;
  const bool holder = iroot == -1 || iam == iroot;

  // Local steps. Once one fails the later ones are skipped; with an exchange ahead the
  // process still takes part in the collectives up to the agreement.
  int32_t k = Form::columns(g, holder);
  if (holder) {
    int32_t st = 0;
    kvl_chkglobvect(kvl_cd_get_global_rows(desc_a), kvl_cd_get_global_cols(desc_a),
                    static_cast<int32_t>(std::min(g.rows, max_count)), 1, 1, desc_a, st);
    if (st != 0) info = es.fail_from("kvl_chk(glob)vect");
  }
  const int32_t nrow = std::max(0, kvl_cd_get_local_rows(desc_a));
  Array1<int32_t> all_dim, displ;
  Array1<int64_t> ltg;
  if (info == 0 && (!get(all_dim, std::max(np, 1)) || !get(displ, std::max(np, 1)) || !get(ltg, nrow)))
    info = es.fail_from("Allocate");
  // Without an exchange, owned rows that are consecutive global rows are one block of globx.
  const int64_t run = !exchange && info == 0 && kvl_is_valid_desc(desc_a) ? desc_a.indxmap->owned_run_start() : 0;
  if (info == 0 && run < 1) {
    for (int32_t i = 0; i < nrow; ++i) ltg[i] = i + 1;
    int32_t st = 0;
    kvl_loc_to_glob1v(std::span<int64_t>(ltg.data(), static_cast<std::size_t>(nrow)), desc_a, st);
    if (st != 0) info = es.fail_from("kvl_loc_to_glob");
  }
  if (exchange) Form::agree_columns(ctxt, k, iroot);
  f.size(es, ctxt, desc_a, np, k, info);

  if (!exchange) {
    if (info != 0) return;
    if (run >= 1) {
      if (nrow > 0 && (run > g.rows || nrow - 1 > g.rows - run)) {
        info = es.fail_from("kvl_loc_to_glob");
        return;
      }
      for (int32_t j = 0; j < k; ++j) std::copy_n(g.col(j) + (run - 1), nrow, f.col(j));
      return;
    }
    if (first_outside(ltg.data(), nrow, g.rows) >= 0) {
      info = es.fail_from("kvl_loc_to_glob");
      return;
    }
    for (int32_t j = 0; j < k; ++j) pack(ltg.data(), nrow, g.col(j), f.col(j));
    return;
  }

  // One verdict for the local steps of every process before the first gather.
  int32_t failed = info != 0 ? 1 : 0;
  kvl_mmaxs(ctxt, failed);
  if (failed != 0) {
    if (info == 0) info = es.fail_from("on another process");
    return;
  }

  const int32_t rootrank = kvl_m_get_mpi_rank(ctxt, iroot);
  MPI_Gather(&nrow, 1, kvl_mpi_mpk_, all_dim.data(), 1, kvl_mpi_mpk_, rootrank, comm);
  root_side<T> rs;
  int64_t idx_placeholder = 0;
  T val_placeholder{};
  if (iam == iroot) {
    for (int32_t p = 0; p < np; ++p) {
      if (all_dim[p] < 0) {
        fmt::FreeLine line;
        line << heading(Form::name) << "process" << p << "sends a row count of" << all_dim[p];
        stop(ctxt, line);
      }
      displ[p] = static_cast<int32_t>(rs.total);
      rs.total += all_dim[p];
      if (rs.total > max_count) {
        fmt::FreeLine line;
        line << heading(Form::name) << "row count beyond 2147483647:" << rs.total;
        stop(ctxt, line);
      }
    }
    if (Form::debug_line && debug_level >= kvl_debug_inner_) {
      fmt::FreeLine line;
      line << iam << " " << Form::name << " displ:";
      for (int32_t p = 0; p < np; ++p) line << displ[p];
      line << " dim";
      for (int32_t p = 0; p < np; ++p) line << all_dim[p];
      line << rs.total;
      io::write_line(debug_unit, line.str());
      io::flush(debug_unit);
    }
    // Both buffers serve the collectives below, which the others have already entered.
    const int64_t len = std::max<int64_t>(1, rs.total);
    if (!get(rs.l_t_g_all, len) || !get(rs.send, len)) {
      fmt::FreeLine line;
      line << heading(Form::name) << "cannot allocate the send buffers of" << len << "entries";
      stop(ctxt, line);
    }
  }
  MPI_Gatherv(buf(ltg.data(), idx_placeholder), nrow, kvl_mpi_lpk_, buf(rs.l_t_g_all.data(), idx_placeholder),
              all_dim.data(), displ.data(), kvl_mpi_lpk_, rootrank, comm);
  if (iam == iroot) {
    const int64_t bad = first_outside(rs.l_t_g_all.data(), rs.total, g.rows);
    if (bad >= 0) {
      int32_t p = np - 1;
      while (p > 0 && displ[p] > bad) --p;
      fmt::FreeLine line;
      line << heading(Form::name) << "global index" << rs.l_t_g_all[bad] << "from process" << p << "outside 1 .."
           << g.rows;
      stop(ctxt, line);
    }
  }
  const MPI_Datatype type = penv::mpi_type<T>();
  for (int32_t j = 0; j < k; ++j) {
    if (iam == iroot) pack(rs.l_t_g_all.data(), rs.total, g.col(j), rs.send.data());
    MPI_Scatterv(buf(rs.send.data(), val_placeholder), all_dim.data(), displ.data(), type,
                 buf(f.col(j), val_placeholder), nrow, type, rootrank, comm);
  }
}

}  // namespace

template <class T>
void scatterv(std::span<const T> globx, Array1<T>& locx, const kvl_desc_type& desc_a, int32_t& info, opt_root root) {
  const auto n = static_cast<int64_t>(globx.size());
  plain<T>(vector_form<T>{locx}, MatView<const T>(globx.data(), n, 1), desc_a, info, root);
}

template <class T>
void scatterm(MatView<const T> globx, Array2<T>& locx, const kvl_desc_type& desc_a, int32_t& info, opt_root root) {
  plain<T>(matrix_form<T>{locx}, globx, desc_a, info, root);
}

template <class T>
void scatter_vect(std::span<const T> globx, vect<T>& locx, const kvl_desc_type& desc_a, int32_t& info, opt_root root,
                  const base_vect<T>* mold) {
  info = 0;
  if (pending_on_entry("kvl_scatter_vect", info)) return;
  const kvl_ctxt_type ctxt = kvl_cd_get_context(desc_a);
  kvl_err_scope es("kvl_scatter_vect", ctxt);
  int32_t iam = -1, np = -1;
  if (!member(es, ctxt, iam, np, info)) return;
  Array1<T> vlocx;
  scatterv(globx, vlocx, desc_a, info, root);
  if (info != 0) {
    info = es.fail_from("kvl_scatterv");
    return;
  }
  locx.bld_x(cview(vlocx), mold);
  if (!built_whole(locx, vlocx.size())) info = es.fail_from(lettered_name<T>("?_vect_bld_x"));
}

#define KVL_SCATTER_INST(L, T, ...)                                                                       \
  template void scatter_vect<T>(std::span<const T>, vect<T>&, const kvl_desc_type&, int32_t&, opt_root,  \
                                const base_vect<T>*);                                                    \
  template void scatterv<T>(std::span<const T>, Array1<T>&, const kvl_desc_type&, int32_t&, opt_root);   \
  template void scatterm<T>(MatView<const T>, Array2<T>&, const kvl_desc_type&, int32_t&, opt_root);
KVL_FOR_EACH_REAL_TYPE(KVL_SCATTER_INST)
#undef KVL_SCATTER_INST

}  // namespace kvl::scatter

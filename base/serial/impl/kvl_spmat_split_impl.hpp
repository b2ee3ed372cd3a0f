// The 4-byte sparse matrix containers' split into diagonal and off-diagonal blocks and the
// merge back (split_nd, merge_nd). Included by kvl_spmat_impl.cpp after
// kvl_spmat_life_impl.hpp and kvl_spmat_clip_impl.hpp.
//
// Every step runs whatever the one before it left in info; the outcome is read once at the
// end from the error status (4010 "kvl_split" with "cscnv" when fatal). The objects made here
// (blocks, new matrix) end the run when memory is short.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <utility>

#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_coo_storage.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_default_slot.hpp"
#include "korvel/base/modules/serial/kvl_spmat.hpp"
#include "korvel/base/serial/impl/kvl_coo_reach.hpp"
#include "korvel/base/serial/impl/kvl_spmat_frame.hpp"
#include "korvel/base/serial/kvl_coo_compact.hpp"

namespace kvl {

namespace spmat_detail {

inline constexpr char split_name[] = "kvl_split";

// A new empty object made by make(); one that cannot be had ends the run.
template <class T, class Make>
std::unique_ptr<T> must_have(Make&& make) {
  auto p = make();
  if (!p) vect_alloc_stop(sizeof(T));
  return std::unique_ptr<T>(static_cast<T*>(p.release()));
}

// The end of split and merge: a fatal status (this call's, or one pending before it) is
// 4010 "cscnv" under the routine's name.
inline void split_outcome(frame& f, int32_t& info) {
  if (kvl_err_scope::error_pending()) info = f.fail_from("cscnv");
}

}  // namespace spmat_detail

template <sparse_value V>
void spmat_width<V, int32_t>::split_nd(int32_t n_rows, int32_t n_cols, int32_t& info) {
  using namespace spmat_detail;
  using obj = base_mat<V, int32_t>;
  using ecsr = ecsr_sparse_mat<V>;
  constexpr int32_t top = std::numeric_limits<int32_t>::max();
  info = 0;
  frame f(mode::save, split_name);
  if (!f.check<state::present>(*this, &info)) return;
  // Both old blocks released first (no more memory held than the new ones need).
  release(ad);
  release(and_);
  typename common::coo acoo;
  this->a->csclip(acoo, info, {.jmax = n_rows, .rscale = false, .cscale = false});
  ad = must_have<obj>([&] { return this->a->make_empty(); });
  ad->mv_from_coo(acoo, info);
  // Columns n_rows+1..n_cols (none when n_rows is the largest index).
  const int32_t jmin = n_rows < top ? n_rows + 1 : top;
  const int32_t jmax = n_rows < top ? n_cols : top - 1;
  this->a->csclip(acoo, info, {.jmin = jmin, .jmax = jmax, .rscale = false, .cscale = false});
  auto off = must_have<ecsr>([] { return ecsr().make_empty(); });
  off->ecsr::mv_from_coo(acoo, info);
  and_ = std::move(off);
  split_outcome(f, info);
}

template <sparse_value V>
void spmat_width<V, int32_t>::merge_nd(int32_t n_rows, int32_t n_cols, int32_t& info) {
  using namespace spmat_detail;
  using obj = base_mat<V, int32_t>;
  using coo = typename common::coo;
  info = 0;
  frame f(mode::save, split_name);
  if (!ad || !and_) {
    info = f.fail(kvl_err_invalid_mat_state_);
    return;
  }
  coo acoo1, acoo2;
  ad->mv_to_coo(acoo1, info);
  acoo1.set_bld();
  acoo1.set_sort_status(kvl_unsorted_);
  acoo1.set_nrows(n_rows);
  acoo1.set_ncols(n_cols);
  // ad's entries outside the new shape are dropped, as the window drops and_'s.
  acoo1.set_count(coo_compact::keep_if(coo_reach(acoo1), acoo1.ia.data(), acoo1.ja.data(), acoo1.val.data(),
                                       coo_compact::inside<int32_t>{n_rows, n_cols}));
  and_->mv_to_coo(acoo2, info);
  const int32_t nz = coo_reach(acoo2);
  coo_csput_a<V, int32_t>(nz, std::span<const int32_t>(acoo2.ia.data(), nz),
                          std::span<const int32_t>(acoo2.ja.data(), nz), std::span<const V>(acoo2.val.data(), nz),
                          acoo1, 1, n_rows, 1, n_cols, info);
  release(this->a);
  this->a = must_have<obj>([&] { return ad->make_empty(); });
  this->a->mv_from_coo(acoo1, info);
  split_outcome(f, info);
}

}  // namespace kvl

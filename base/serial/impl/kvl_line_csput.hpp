// csput_a of compressed storage (CSR; CSC with its columns as lines), the update state only:
// each triplet's value added to (policy add) or written over (overwrite, error) the value
// stored at its position; positions not stored, and lines outside the matrix, are dropped
// without error. No entry is ever created.
//
// Checks in order, each a record under the routine's name with the argument's position (and,
// where the format reports it, nz or the array's length): nz < 1 is 10 (1); ia, ja, val
// shorter than nz are 35 (2, 3, 4). Then the
// object's sync; any state but update is 1121; the sorted flag false, or a policy but 0, 1 and
// 2, is 4001 (the object still marked host-resident). Values applied before a dropped triplet
// stay. The window is not used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/serial/impl/kvl_update_trace.hpp"
#include "korvel/base/serial/kvl_csr_view.hpp"
#include "korvel/base/serial/kvl_line_update.hpp"

namespace kvl::line_csput {

// The names of one member: its csput_a (records, the discard line) and its search step (the
// policy line).
struct names {
  std::string_view csput, search;
};

// The search-and-update step on nz triplets (nz entries of ia, ja, val are read): -1 when a is
// not flagged sorted, -2 for a policy but 0, 1, 2 (after its debug line under `search`), else
// line_update::apply's code (0; 2 some line outside; 3 some index not stored). No sync, no
// state check: csput_a makes them.
template <bool RowLines, class Fmt, class V, class I, class Take>
int32_t search(Fmt& a, std::string_view search_name, I nz, const I* ia, const I* ja, const V* val, Take take) {
  const int32_t dupl = a.get_dupl();
  if (!a.is_sorted()) return -1;
  if (!update_trace::policy_known(search_name, dupl)) return -2;
  const auto [v, out] = take();
  return line_update::apply<V, I>(nz, RowLines ? ia : ja, RowLines ? ja : ia, val, v, out, dupl == kvl_dupl_add_);
}

// The step on its own, as callers reach it: nz < 1 does nothing (0); ia, ja or val shorter than
// nz is -3; else search's code.
template <bool RowLines, class Fmt, class V, class I, class Take>
int32_t search_spans(Fmt& a, std::string_view search_name, I nz, std::span<const I> ia, std::span<const I> ja,
                     std::span<const V> val, Take take) {
  if (nz < 1) return 0;
  const auto count = static_cast<std::size_t>(nz);
  if (count > ia.size() || count > ja.size() || count > val.size()) return -3;
  return search<RowLines>(a, search_name, nz, ia.data(), ja.data(), val.data(), take);
}

// RowLines: the triplets' rows are the lines (CSR), else their columns (CSC). Sizes: the
// argument records carry the value found after the position (nz; the short array's length),
// as CSC reports them. take() gives {the view, its values' storage} after the sync.
template <bool RowLines, bool Sizes = false, class Fmt, class V, class I, class Take>
void put(Fmt& a, const names& n, I nz, std::span<const I> ia, std::span<const I> ja, std::span<const V> val,
         int32_t& info, Take take) {
  kvl_err_scope es(n.csput);
  info = 0;
  if (nz < 1) {
    info = es.fail(kvl_err_iarg_neg_, {.l_err = {1, Sizes ? static_cast<int64_t>(nz) : 0}});
    return;
  }
  const auto count = static_cast<std::size_t>(nz);
  if (count > ia.size() || count > ja.size() || count > val.size()) {
    const int32_t at = count > ia.size() ? 2 : count > ja.size() ? 3 : 4;
    const std::size_t len = at == 2 ? ia.size() : at == 3 ? ja.size() : val.size();
    info = es.fail(kvl_err_input_asize_invalid_i_, {.l_err = {at, Sizes ? static_cast<int64_t>(len) : 0}});
    return;
  }
  if (a.is_dev()) a.sync();
  if (!a.is_upd()) {
    info = es.fail(kvl_err_invalid_mat_state_);
    return;
  }
  const int32_t code = search<RowLines>(a, n.search, nz, ia.data(), ja.data(), val.data(), take);
  if (code < 0)
    info = kvl_err_internal_error_;
  else if (code > 0)
    update_trace::discarded(n.csput);
  a.set_host();
  if (info != 0) es.fail(info);
}

}  // namespace kvl::line_csput

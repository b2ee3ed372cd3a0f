// The frame of the triangle extraction (tril, triu) shared by the storage formats whose pass
// splits their own entries straight into the two COO outputs (COO, CSR, CSC), in both index
// widths. The format supplies the pass; the frame does the rest:
//   1. the outputs reset (one object given as both takes the main part only);
//   2. the error scope under the operation's name, info 0; the defaults (diag 0, rows
//      1..nrows, columns 1..ncols, rscale and cscale true);
//   3. the shape, the same for both outputs: rows imax - imin + 1 with rscale, else imax;
//      columns likewise; each max(0, ...) within the width, without a record;
//   4. each output allocated with room for `room` entries (all the source stores), the main
//      one first; an output left without max(room, 1) slots is 4010 "allocate_mnnz", nothing
//      written;
//   5. the pass, which splits the window's entries by their offset j - i in the source's
//      numbering (tril: <= diag to the main output; triu: >= diag) and writes them shifted;
//   6. the counts set, the complement normalised (fix) first, then the main output; a failed
//      normalisation ends the operation with its code;
//   7. a normalised output is flagged triangular, lower or upper, when its offsets allow it
//      (the flag table) and the window starts on the diagonal in the output's numbering too:
//      imin = jmin and (rscale = cscale or imin = 1).
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_base_mat.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_coo_reach.hpp"
#include "korvel/base/serial/kvl_coo_extract.hpp"

namespace kvl::tri_frame {

// Index arithmetic that cannot wrap: offsets, window sizes.
template <class I>
using wide_t = std::conditional_t<std::is_same_v<I, int32_t>, int64_t, __int128>;

// A shape max(0, n), within the width.
template <class I>
I shape(wide_t<I> n) {
  return static_cast<I>(std::clamp<wide_t<I>>(n, 0, std::numeric_limits<I>::max()));
}

// The arrays of an output (nulls for none).
template <class V, class I>
coo_extract::sink<V, I> sink_of(coo_sparse_mat<V, I>* c) {
  if (!c) return {nullptr, nullptr, nullptr};
  return {c->ia.data(), c->ja.data(), c->val.data()};
}

// What the pass is given: the window, diag, the side of the main output, the shifts of rows and
// columns, and the outputs' arrays (comp.ia null: the complement is dropped). Both outputs
// have room for `room` entries.
template <class V, class I>
struct split_request {
  coo_extract::window<I> w;
  I diag;
  bool lower;
  I rshift, cshift;
  coo_extract::sink<V, I> main, comp;
};

// lower: tril (main output on offsets <= diag), else triu. nrows, ncols: the source's shape
// (for the defaults); room: the entries it stores. pass(const split_request&) returns
// coo_extract::counts.
template <class V, class I, class Pass>
void run(bool lower, I nrows, I ncols, I room, coo_sparse_mat<V, I>& main, coo_sparse_mat<V, I>* comp, int32_t& info,
         const tri_opts<I>& o, std::string_view name, Pass&& pass) {
  using coo = coo_sparse_mat<V, I>;
  using W = wide_t<I>;
  if (comp == &main) comp = nullptr;  // one object cannot take both parts
  main = coo();
  if (comp) *comp = coo();

  kvl_err_scope es(name);
  info = 0;
  const I diag = o.diag.value_or(0);
  const I imin = o.imin.value_or(1), imax = o.imax.value_or(nrows);
  const I jmin = o.jmin.value_or(1), jmax = o.jmax.value_or(ncols);
  const bool rscale = o.rscale.value_or(true), cscale = o.cscale.value_or(true);
  const I mo = shape<I>(rscale ? W(imax) - imin + 1 : W(imax));
  const I no = shape<I>(cscale ? W(jmax) - jmin + 1 : W(jmax));
  room = std::max<I>(room, 0);

  for (coo* c : {&main, comp}) {
    if (!c) continue;
    c->allocate_mnnz(mo, no, room);
    if (coo_slots(*c) < std::max<I>(room, 1)) {
      info = es.fail_from("allocate_mnnz");
      return;
    }
  }
  const coo_extract::counts k = pass(split_request<V, I>{{imin, imax, jmin, jmax},
                                                         diag,
                                                         lower,
                                                         rscale ? static_cast<I>(imin - 1) : I{0},
                                                         cscale ? static_cast<I>(jmin - 1) : I{0},
                                                         sink_of(&main),
                                                         sink_of(comp)});
  main.set_count(static_cast<I>(k.main));
  if (comp) comp->set_count(static_cast<I>(k.comp));

  const bool aligned = imin == jmin && (rscale == cscale || imin == 1);
  // Normalised by rows; flagged lower or upper when the offsets it holds allow.
  const auto finish = [&](coo& c, bool low, bool triangular) {
    c.fix(info);
    if (info != 0) {
      es.mark_failed();
      return false;
    }
    if (aligned && triangular) {
      c.set_triangle(true);
      c.set_lower(low);
    }
    return true;
  };
  // Offsets: tril main <= diag, its complement >= diag + 1; triu main >= diag, its complement
  // <= diag - 1.
  const W top = lower ? W(diag) : W(diag) - 1;  // the lower output's largest offset
  if (comp && !finish(*comp, !lower, lower ? top >= -1 : top <= 0)) return;
  finish(main, lower, lower ? top <= 0 : top >= -1);
}

}  // namespace kvl::tri_frame

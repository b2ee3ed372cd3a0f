// The front shared by the row and pattern extraction of every storage format (csgetrow,
// csgetptn of COO, CSR, CSC): the error scope "csget", the options resolved into one request,
// the empty window returned before any option is checked, the refusals made before anything is
// written, and the one growth helper. Each format supplies only its worker, which finds and
// copies the window's entries (through coo_extract::renumber and sink).
//
// Order, for every format:
//   1. nz 0, info 0; an empty window (imax < imin, jmax_ < jmin_): return, nothing checked;
//   2. iren together with rscale_ or cscale_: 583 "iren (rscale.or.cscale)";
//   3. append with nzin below 0: 10 (argument position of nzin, nzin);
//   4. imin below 0: info 2, no record, the error exit;
//   5. the worker, which calls `checks` before it writes (iren coverage: 36 (position of iren,
//      length, index); arrays that do not grow (chksz false): 36 (5, 6 or 7, length, needed))
//      and grows through `grow` (4010 "kvl_ensure_size" for a length beyond the width, else
//      kvl_ensure_size's own code and record).
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/serial/kvl_coo_extract.hpp"

namespace kvl::extract_front {

// The resolved request of one extraction.
template <class I>
struct request {
  coo_extract::window<I> w;  // rows imin..imax, columns jmin_..jmax_
  I off;                     // nzin_: entries 1..off of the arrays are the caller's
  bool grow;                 // grow the arrays (chksz_)
  const I* iren;             // null: no renumbering
  int64_t niren;
  I rshift, cshift;          // imin - 1 with rscale_, jmin_ - 1 with cscale_, else 0
  int32_t at_iren;           // argument position of iren in the records

  coo_extract::renumber<I> renumbering() const { return {iren, rshift, cshift}; }
};

// The caller's arrays: ia, ja, and val when the values are extracted.
template <class V, class I>
struct outputs {
  Array1<I>& ia;
  Array1<I>& ja;
  Array1<V>* val;

  // The entries all of the arrays hold (an absent array holds none).
  int64_t capacity() const { return std::min({ia.size(), ja.size(), val ? val->size() : ia.size()}); }
  // The arrays from position off + 1 on.
  coo_extract::sink<V, I> at(I off) const {
    return {ia.data() + off, ja.data() + off, val ? val->data() + off : nullptr};
  }
  // Grows ia, ja, val in turn to len; the first failure (its records pushed) is returned.
  int32_t ensure(I len) const {
    int32_t info = 0;
    kvl_ensure_size(len, ia, info);
    if (info == 0) kvl_ensure_size(len, ja, info);
    if (info == 0 && val) kvl_ensure_size(len, *val, info);
    return info;
  }
};

// off + more, or -1 when the width cannot count it.
template <class I>
int64_t positions(I off, int64_t more) {
  int64_t len = 0;
  if (more < 0 || __builtin_add_overflow(static_cast<int64_t>(off), more, &len) ||
      len > static_cast<int64_t>(std::numeric_limits<I>::max()))
    return -1;
  return len;
}

// Grows the arrays to hold off + more entries; false (info set, the scope failed) when they
// cannot.
template <class V, class I>
bool grow(kvl_err_scope& es, const outputs<V, I>& out, I off, int64_t more, int32_t& info) {
  const int64_t len = positions(off, more);
  if (len < 0) {
    info = es.fail_from("kvl_ensure_size");
    return false;
  }
  info = out.ensure(static_cast<I>(len));
  if (info != 0) es.mark_failed();
  return info == 0;
}

// off + more in 64 bits, saturated.
template <class I>
int64_t needed(I off, int64_t more) {
  int64_t len = 0;
  return __builtin_add_overflow(static_cast<int64_t>(off), more, &len) ? std::numeric_limits<int64_t>::max() : len;
}

// The refusals made before the worker writes. bound: at most this many entries can come out
// of the window (the entries the selected rows store); survey(): a coo_extract::tally of the
// entries inside the window, called only when iren is given or arrays that do not grow are
// shorter than off + bound. False (info set, record pushed) on a refusal.
template <class V, class I, class Survey>
bool checks(kvl_err_scope& es, const request<I>& rq, const outputs<V, I>& out, int64_t bound, Survey&& survey,
            int32_t& info) {
  const bool fixed = out.val != nullptr && !rq.grow;
  // The first array (0 ia, 1 ja, 2 val) shorter than len, or -1.
  const auto short_one = [&](int64_t len) {
    const int64_t sizes[3] = {out.ia.size(), out.ja.size(), out.val->size()};
    for (int32_t k = 0; k < 3; ++k)
      if (sizes[k] < len) return k;
    return -1;
  };
  if (!rq.iren && !(fixed && short_one(needed(rq.off, bound)) >= 0)) return true;
  const coo_extract::tally<I> t = survey();
  if (rq.iren && t.count > 0 && (t.lo < 1 || t.hi > rq.niren)) {
    info = es.fail(kvl_err_input_asize_small_i_, {.l_err = {rq.at_iren, rq.niren, t.lo < 1 ? t.lo : t.hi}});
    return false;
  }
  if (fixed) {
    const int64_t len = needed(rq.off, t.count);
    if (const int32_t k = short_one(len); k >= 0) {
      const int64_t sizes[3] = {out.ia.size(), out.ja.size(), out.val->size()};
      info = es.fail(kvl_err_input_asize_small_i_, {.l_err = {5 + k, sizes[k], len}});
      return false;
    }
  }
  return true;
}

// The front of both operations on a (any storage format). at_nzin: the position of nzin in the
// argument list (that of iren is two less). worker(es, rq) runs the extraction proper, with nz
// 0 and info 0 on entry.
template <class Mat, class V, class I, class Opts, class Worker>
void run(const Mat& a, I imin, I imax, I& nz, const outputs<V, I>& out, int32_t& info, const Opts& o, bool grow,
         int32_t at_nzin, Worker&& worker) {
  kvl_err_scope es("csget");
  if (a.is_dev()) const_cast<Mat&>(a).sync();
  nz = 0;
  info = 0;
  const I jmin = o.jmin.value_or(1), jmax = o.jmax.value_or(a.get_ncols());
  if (imax < imin || jmax < jmin) return;
  const bool append = o.append.value_or(false);
  const I off = append && o.nzin ? *o.nzin : 0;
  const bool rscale = o.rscale.value_or(false), cscale = o.cscale.value_or(false);
  const I* iren = o.iren ? o.iren->data() : nullptr;  // a span without storage is no renumbering
  if (iren && (rscale || cscale)) {
    info = es.fail(kvl_err_many_optional_arg_, {.a_err = "iren (rscale.or.cscale)"});
    return;
  }
  if (off < 0) {
    info = es.fail(kvl_err_iarg_neg_, {.l_err = {at_nzin, off}});
    return;
  }
  if (imin < 0) {  // info 2 without a record
    info = 2;
    es.mark_failed();
    return;
  }
  const request<I> rq{{imin, imax, jmin, jmax},
                      off,
                      grow,
                      iren,
                      iren ? static_cast<int64_t>(o.iren->size()) : 0,
                      rscale ? static_cast<I>(imin - 1) : I{0},
                      cscale ? static_cast<I>(jmin - 1) : I{0},
                      at_nzin - 2};
  worker(es, rq);
}

}  // namespace kvl::extract_front

// Bodies of the sparse matrix header classes, the missing-override report, the width copies
// and the sparse-product selector.
#include <algorithm>
#include <limits>

#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/infra/kvl_text.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/serial/kvl_base_sparse_mat.hpp"
#include "korvel/base/serial/sort/kvl_msort.hpp"

namespace {
// Implements the header part of a sparse matrix for two index widths: dimensions, state and shape
// flags, with no entries of its own. Queries and setters work directly on those fields, while
// operations that need stored entries report a missing override and, where they return a count,
// give -1. The neighbourhood search is built on top of csgetptn, get_nrows and get_nzeros, so it
// works once a storage class supplies the row pattern. Free functions copy headers between the
// widths and keep the selected sparse-product implementation in one file-local variable, which
// starts as the serial one.
int32_t spspmm_impl = spspmm_serial;
}

// The accepted ids form a contiguous range, both ends included. Any other id prints a message to
// standard output and leaves the previous selection in force; the caller gets no status back.
void kvl_set_spspmm_impl(int32_t impl_id) {
  if (impl_id >= spspmm_serial && impl_id <= spspmm_omp_two_pass) {
    spspmm_impl = impl_id;
    return;
  }
  kvl::io::write_line(kvl::io::stdout_unit, (kvl::fmt::FreeLine() << "Invalid implementation id" << impl_id).str());
}

int32_t kvl_get_spspmm_impl() { return spspmm_impl; }

// The target keeps its own symmetric flag; the other header fields come from the source.
// Dimensions are narrowed without a range check, so lb.m and lb.n must fit in 32 bits.
void kvl_base_from_lbase(kvl_base_sparse_mat& ib, const kvl_lbase_sparse_mat& lb) {
  const bool sym = ib.symmetric;
  ib.m = static_cast<int32_t>(lb.m);
  ib.n = static_cast<int32_t>(lb.n);
  ib.state = lb.state, ib.duplicate = lb.duplicate, ib.triangle = lb.triangle, ib.upper = lb.upper;
  ib.unitd = lb.unitd, ib.sorted = lb.sorted, ib.repeatable_updates = lb.repeatable_updates;
  ib.symmetric = sym;
}

// Widening direction, so every dimension fits. As in the opposite copy, the symmetric flag of the
// target survives.
void kvl_lbase_from_base(kvl_lbase_sparse_mat& lb, const kvl_base_sparse_mat& ib) {
  const bool sym = lb.symmetric;
  lb.m = ib.m;
  lb.n = ib.n;
  lb.state = ib.state, lb.duplicate = ib.duplicate, lb.triangle = ib.triangle, lb.upper = ib.upper;
  lb.unitd = ib.unitd, lb.sorted = ib.sorted, lb.repeatable_updates = ib.repeatable_updates;
  lb.symmetric = sym;
}

namespace kvl {

// The scope puts the routine's name on the report. The format name is trimmed because such names
// can be padded, as "NULL " is.
int32_t report_missing_override(std::string_view routine, std::string_view fmt) {
  kvl_err_scope es(routine);
  return es.fail(kvl_err_missing_override_method_, {.a_err = trim_right(fmt)});
}

// ---- Queries ----
template <sparse_index I>
std::string_view header_core<I>::get_fmt() const {
  return "NULL ";
}
template <sparse_index I>
int32_t header_core<I>::get_dupl() const {
  return duplicate;
}
template <sparse_index I>
I header_core<I>::get_nrows() const {
  return m;
}
template <sparse_index I>
I header_core<I>::get_ncols() const {
  return n;
}
template <sparse_index I>
int32_t header_core<I>::get_state() const {
  return state;
}
template <sparse_index I>
bool header_core<I>::is_symmetric() const {
  return symmetric;
}
template <sparse_index I>
bool header_core<I>::is_triangle() const {
  return triangle;
}
template <sparse_index I>
bool header_core<I>::is_unit() const {
  return unitd;
}
template <sparse_index I>
bool header_core<I>::is_sorted() const {
  return sorted;
}
template <sparse_index I>
bool header_core<I>::is_repeatable_updates() const {
  return repeatable_updates;
}
template <sparse_index I>
bool header_core<I>::is_null() const {
  return state == kvl_spmat_null_;
}
template <sparse_index I>
bool header_core<I>::is_bld() const {
  return state == kvl_spmat_bld_;
}
template <sparse_index I>
bool header_core<I>::is_asb() const {
  return state == kvl_spmat_asb_;
}
template <sparse_index I>
bool header_core<I>::is_upd() const {
  return state == kvl_spmat_upd_;
}
template <sparse_index I>
bool header_core<I>::is_upper() const {
  // The upper flag means something only together with triangle: with triangle false, both is_upper
  // and is_lower answer false whatever upper holds.
  return triangle && upper;
}
template <sparse_index I>
bool header_core<I>::is_lower() const {
  return triangle && !upper;
}
template <sparse_index I>
bool header_core<I>::is_by_rows() const {
  return false;
}
template <sparse_index I>
bool header_core<I>::is_by_cols() const {
  return false;
}
template <sparse_index I>
bool header_core<I>::has_xt_tri() const {
  return false;
}
template <sparse_index I>
bool header_core<I>::has_update() const {
  return true;
}
template <sparse_index I>
int64_t header_core<I>::sizeof_() const {
  return 8;
}

// ---- Setters ----
template <sparse_index I>
void header_core<I>::set_state(I v) {
  state = static_cast<int32_t>(v);
}
template <sparse_index I>
void header_core<I>::set_dupl(int32_t v) {
  duplicate = v;
}
template <sparse_index I>
void header_core<I>::set_null() {
  state = kvl_spmat_null_;
}
template <sparse_index I>
void header_core<I>::set_bld() {
  state = kvl_spmat_bld_;
}
template <sparse_index I>
void header_core<I>::set_asb() {
  state = kvl_spmat_asb_;
}
template <sparse_index I>
void header_core<I>::set_upd() {
  state = kvl_spmat_upd_;
}
template <sparse_index I>
void header_core<I>::set_symmetric(bool val) {
  symmetric = val;
}
template <sparse_index I>
void header_core<I>::set_triangle(bool val) {
  triangle = val;
}
template <sparse_index I>
void header_core<I>::set_unit(bool val) {
  unitd = val;
}
template <sparse_index I>
void header_core<I>::set_sorted(bool val) {
  sorted = val;
}
template <sparse_index I>
void header_core<I>::set_repeatable_updates(bool val) {
  repeatable_updates = val;
}
template <sparse_index I>
void header_core<I>::set_upper(bool val) {
  upper = val;
}
template <sparse_index I>
void header_core<I>::set_lower(bool val) {
  // Both halves share one flag, so set_lower(false) marks the matrix upper. The triangle flag is
  // not touched and has to be set separately.
  upper = !val;
}

// ---- Host hooks (host storage only) ----
template <sparse_index I>
bool header_core<I>::is_host() const {
  return true;
}
template <sparse_index I>
bool header_core<I>::is_dev() const {
  return false;
}
template <sparse_index I>
bool header_core<I>::is_sync() const {
  return true;
}
template <sparse_index I>
void header_core<I>::set_host() {}
template <sparse_index I>
void header_core<I>::set_dev() {}
template <sparse_index I>
void header_core<I>::set_sync() {}
template <sparse_index I>
void header_core<I>::sync() {}

template <sparse_index I>
void header_core<I>::asb() {
  // Synchronising precedes the state change, so a storage class with data elsewhere has it brought
  // back before the matrix counts as assembled. With the host-only hook here it does nothing.
  sync();
  set_asb();
}

// ---- Transposes ----
template <sparse_index I>
void header_core<I>::transp_1mat() {
  // A 3 by 5 upper triangle becomes a 5 by 3 lower one. Entry order and any saved update pattern
  // belonged to the old orientation, so both flags are dropped; state, triangle and unitd stay
  // valid.
  std::swap(m, n);
  upper = !upper;
  sorted = false;
  repeatable_updates = false;
}
template <sparse_index I>
void header_core<I>::transc_1mat() {
  // Conjugation affects values only, and the header has none, so the plain transpose is enough.
  transp_1mat();
}
template <sparse_index I>
void header_core<I>::transp_2mat(base_sparse_mat<I>& b) const {
  const header_core a = *this;  // b may be this object
  // Resetting the target first leaves sorted and repeatable_updates at their defaults, since the
  // assignments below do not carry them over.
  static_cast<header_core&>(b).assign_header(header_core{});
  b.m = a.n;
  b.n = a.m;
  b.state = a.state;
  b.duplicate = a.duplicate;
  b.triangle = a.triangle;
  b.unitd = a.unitd;
  b.upper = !a.upper;
  if constexpr (std::is_same_v<I, int32_t>) b.symmetric = a.symmetric;
}
template <sparse_index I>
void header_core<I>::transc_2mat(base_sparse_mat<I>& b) const {
  transp_2mat(b);
}

// ---- Storage defaults ----
template <sparse_index I>
constexpr std::string_view width_name(std::string_view base4, std::string_view base8) {
  return std::is_same_v<I, int32_t> ? base4 : base8;
}

template <sparse_index I>
I header_core<I>::get_nz_row(I) const {
  missing(width_name<I>("base_get_nz_row", "lbase_get_nz_row"));
  return -1;
}
template <sparse_index I>
I header_core<I>::get_nzeros() const {
  missing(width_name<I>("base_get_nzeros", "lbase_get_nzeros"));
  // The negative count marks the failure for callers; get_neigh clamps it to 0 before using it in
  // a size estimate.
  return -1;
}
template <sparse_index I>
I header_core<I>::get_size() const {
  missing("get_size");
  return -1;
}
template <sparse_index I>
void header_core<I>::reinit(std::optional<bool>) {
  missing("reinit");
}
template <sparse_index I>
void header_core<I>::print(int32_t, opt_index_span<int64_t>, std::optional<std::string_view>, opt_index_span<int64_t>,
                           opt_index_span<int64_t>) const {
  missing("sparse_print");
}
template <sparse_index I>
void header_core<I>::csgetptn(I, I, I&, Array1<I>&, Array1<I>&, int32_t& info, const pattern_opts<I>&) {
  // Setting info lets a caller such as get_neigh stop before it reads the output arrays, which are
  // left untouched here.
  info = kvl_err_missing_override_method_;
  missing("csget");
}
template <sparse_index I>
void header_core<I>::allocate_mnnz(I, I, std::optional<I>) {
  missing("allocate_mnz");
}
template <sparse_index I>
void header_core<I>::reallocate_nz(I) {
  missing("reallocate_nz");
}
template <sparse_index I>
void header_core<I>::free() {
  missing("free");
}
template <sparse_index I>
void header_core<I>::trim() {}

// ---- Neighbourhood expansion ----
namespace {
// Limit in elements, not bytes: 16384 indices take 64 KiB at 4 bytes each and 128 KiB at 8.
constexpr int64_t keep_work = int64_t{1} << 14;

// Ascending, repeated values squeezed out; the count of distinct values. Short slices (the
// common case) sort in place; longer ones go through the merge sort.
template <class I>
I sort_unique(I* x, I n) {
  if (n < 64) {
    // Checking first saves the sort when a slice is already ascending, as a single ordered row is.
    if (!std::is_sorted(x, x + n)) std::sort(x, x + n);
    return static_cast<I>(std::unique(x, x + n) - x);
  }
  I u = 0;
  merge_sort_unique<I>(StridedView<I>(x, n), u, kvl_sort_up_);
  return u;
}
}
// Expands level by level: the first level is the pattern of row idx, and each later one appends
// the patterns of the rows found in the level before. With lev 2, row 1 holding {1,2} and row 2
// holding {1,2,3}, idx 1 gathers 1,2 then 1,2,3, and the final pass gives 1,2,3 with n_out 3. A
// lev below 1 acts like 1. On failure n_out stays 0.
template <sparse_index I>
void header_core<I>::get_neigh(I idx, Array1<I>& neigh, I& n_out, int32_t& info, std::optional<I> lev_opt) {
  kvl_err_scope es("get_neigh");
  info = 0;
  const I lev = lev_opt.value_or(1);
  n_out = 0;
  const I nr = get_nrows();
  // The work arrays are kept between calls (released when they have grown large).
  thread_local Array1<I> ia, ja;
  // A destructor does the release so that early error returns are covered as well as the normal
  // exit.
  struct Release {
    ~Release() {
      if (ia.size() > keep_work) ia = Array1<I>();
      if (ja.size() > keep_work) ja = Array1<I>();
    }
  } release;
  auto fail = [&] { es.fail(kvl_err_alloc_dealloc_); };

  I nz = 0;
  csgetptn(idx, idx, nz, ia, ja, info);
  if (info != 0) return fail();
  // One level: neigh gets exactly nz entries (an array of that shape is left as it is). More
  // levels grow it at once, so it is only grown here.
  if (lev > 1 && neigh.allocated() && neigh.lbound_read(1) == 1) {
    kvl_ensure_size(nz, neigh, info);
  } else if (!neigh.allocated() || neigh.size() != nz || neigh.lbound_read(1) != 1) {
    kvl_realloc(nz, neigh, info);
  }
  if (info != 0) return fail();
  std::copy_n(ja.data(), nz, neigh.data());
  // first and last are 1-based, inclusive bounds of the newest level inside neigh.
  I first = 1, last = nz;

  for (I level = 2; level <= lev; ++level) {
    // Advance estimate, in 64 bits, capped by the entry count (per-row growth below still
    // guarantees room).
    const int64_t slice = static_cast<int64_t>(last) - first + 1;
    // With 4 entries in the newest level, last 4 and 10 nonzeros, the estimate is 4 + min(16, 10)
    // = 14.
    const int64_t nzeros = std::max<int64_t>(0, get_nzeros());
    int64_t est = static_cast<int64_t>(last) + std::min<int64_t>(slice * slice, nzeros);
    est = std::min<int64_t>(est, std::numeric_limits<I>::max());
    kvl_ensure_size(static_cast<I>(est), neigh, info);
    if (info != 0) return fail();
    I added = 0;
    for (I i = first; i <= last; ++i) {
      const I c = neigh(i);
      // Row idx was read at level one, so reading it again adds nothing. Indices outside 1..nr,
      // possible when there are more columns than rows, have no row to expand, but they remain in
      // the result.
      if (c == idx || c <= 0 || c > nr) continue;
      csgetptn(c, c, nz, ia, ja, info);
      if (info != 0) return fail();
      // Summed in 64 bits so that a total too large for a 32-bit index is caught below rather than
      // wrapping.
      const int64_t need = static_cast<int64_t>(last) + added + nz;
      if (need > std::numeric_limits<I>::max()) info = kvl_err_alloc_dealloc_;  // beyond the index width
      if (info == 0) kvl_ensure_size(static_cast<I>(need), neigh, info);
      if (info != 0) return fail();
      // The destination is computed after the growth step because that may move the storage of
      // neigh.
      std::copy_n(ja.data(), nz, neigh.data() + (last + added));
      added += nz;
    }
    // Only the new slice is squeezed; sorting the earlier levels too would mix them into the range
    // to expand next. Repeats across levels therefore remain until the end. In the example above,
    // u is 3, so first becomes 3 and last 5. When nothing was added, first passes last and further
    // levels do no work.
    const I u = sort_unique(neigh.data() + last, added);
    first = last + 1;
    last = last + u;
  }
  // Merges all levels and removes repeats between them. The array is not shrunk, so only its first
  // n_out entries are the result.
  n_out = sort_unique(neigh.data(), last);
}

// The member bodies live in this source file, so both widths have to be instantiated here for
// other sources to link against them.
template class header_core<int32_t>;
template class header_core<int64_t>;

// ---- The width's own setters ----
void base_sparse_mat<int32_t>::set_nrows(int32_t v) { m = v; }
void base_sparse_mat<int32_t>::set_ncols(int32_t v) { n = v; }

// Takes 4-byte arguments for an 8-byte matrix and widens them. An absent nz is left out of the
// call, so allocate_mnnz applies its own default.
void base_sparse_mat<int64_t>::allocate_imnnz(int32_t mi, int32_t ni, std::optional<int32_t> nz) {
  if (nz) {
    allocate_mnnz(mi, ni, static_cast<int64_t>(*nz));
  } else {
    allocate_mnnz(mi, ni);
  }
}
void base_sparse_mat<int64_t>::reallocate_inz(int32_t nz) { reallocate_nz(nz); }
void base_sparse_mat<int64_t>::set_inrows(int32_t v) { m = v; }
void base_sparse_mat<int64_t>::set_incols(int32_t v) { n = v; }
void base_sparse_mat<int64_t>::set_lnrows(int64_t v) { m = v; }
void base_sparse_mat<int64_t>::set_lncols(int64_t v) { n = v; }

}  // namespace kvl

// COO storage classes: the small operations and the normalisation front and worker.
#include <algorithm>
#include <complex>
#include <cstdlib>
#include <limits>
#include <type_traits>
#include <utility>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_coo_fix.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"

namespace kvl {

namespace {

// Puts COO triplets into row or column order under a duplicate policy, and holds the small
// whole-object operations: length, byte size, release and transposition. The member fix bounds the
// count by the arrays and hands them to fix_coo_inner, which gets a link array and calls
// run_direction, the one place where coo_fix::normalise is run. fix_coo_inner_rowmajor reaches the
// same step for 4-byte row order, with a link array its caller may supply. These workers see only
// spans, so the object's count and state are set by fix once they have returned.
constexpr std::string_view fix_name = "kvl_fixcoo";

bool tracing() { return kvl_get_debug_level() >= kvl_debug_serial_; }

// Takes array lengths, not entry counts. Both fix and fix_coo_inner call it, so a member fix with
// two or more entries writes the line twice, and with fewer only once.
void trace_start(int64_t lia, int64_t lja) {
  if (tracing())
    io::write_line(kvl_get_debug_unit(), (fmt::FreeLine() << "kvl_fixcoo: start " << lia << lja).str());
}

// An owned array as a span over all its elements (empty when absent).
template <class T>
std::span<T> whole(Array1<T>& a) {
  return {a.data(), static_cast<std::size_t>(a.allocated() ? a.size() : 0)};
}

// The work array of the worker: nzin + 2 elements of the index width.
template <class I>
struct work {
  // Null after construction means the array could not be had; the users of work test it and report
  // the allocation code.
  I* p = nullptr;
  explicit work(I nz) {
    // A true result skips the allocation and leaves p null, just as a failed malloc would.
    if (alloc_fault::take_failure()) return;
    // Widened before the addition, so a count at the top of int32_t does not overflow: nz =
    // 2147483647 gives n = 2147483649.
    const auto n = static_cast<uint64_t>(nz) + 2;
    // Tested by division because n * sizeof(I) could itself wrap around and ask for too small a
    // block.
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(I)) return;
    p = static_cast<I*>(std::malloc(n * sizeof(I)));
  }
  // A copy would own the same block and free it a second time.
  work(const work&) = delete;
  work& operator=(const work&) = delete;
  ~work() { std::free(p); }
};

// One direction of the worker on key/sec (the row arrays for row order). Reports through
// `scope`; -7 writes its line and leaves the handler to the caller.
template <class V, class I>
void run_direction(kvl_err_scope& scope, I nk, I ns, I nz, int32_t dupl, I* key, I* sec, V* val, I* iaux,
                   I& nzout, int32_t& info, bool trace_end) {
  // The count goes to a local first, so nzout changes only on success and a failed run leaves the
  // caller's value standing.
  I out = 0;
  const coo_fix::outcome r = coo_fix::normalise<V, I>(nk, ns, nz, dupl, key, sec, val, iaux, out,
                                                      coo_fix::forced_path());
  // Stored before the tests, so -7 still reaches the caller through info although nothing is
  // recorded on scope here.
  info = r.info;
  if (info == -7) {
    io::write_line(kvl_err_unit, (fmt::FreeLine() << "Error in fix_coo: unsafe dupl" << dupl).str());
    return;
  }
  if (info != 0) {
    scope.fail(info);
    return;
  }
  nzout = out;
  // 8-byte column order closes only where the keys would have taken the merge path.
  if (tracing() && (trace_end || r.merge_like))
    io::write_line(kvl_get_debug_unit(), (fmt::FreeLine() << "kvl_fixcoo: end second loop").str());
}

}  // namespace

// Normalises in place and sets nzout to the number of entries left. With fewer than two usable
// entries it returns with info 0 and nzout unwritten, so the caller must preset nzout, as fix
// does.
template <class V, sparse_index I>
void fix_coo_inner(I nr, I nc, I nzin, int32_t dupl, std::span<I> ia, std::span<I> ja, std::span<V> val, I& nzout,
                   int32_t& info, std::optional<int32_t> idir) {
  kvl_err_scope scope(fix_name);
  info = 0;
  trace_start(static_cast<int64_t>(ia.size()), static_cast<int64_t>(ja.size()));
  const int32_t d = idir.value_or(kvl_row_major_);
  // The count is cut to the shortest span: nzin = 10 with spans of 12, 8 and 12 gives 8. A
  // negative nzin is raised to 0 before the unsigned cast, which would turn -1 into a huge number.
  const I nz = static_cast<I>(std::min<uint64_t>({static_cast<uint64_t>(std::max<I>(nzin, 0)), ia.size(),
                                                  ja.size(), val.size()}));
  if (nzin < 2 || nz < 2) return;
  work<I> iaux(nz);
  if (!iaux.p) {
    info = scope.fail(kvl_err_alloc_dealloc_);
    return;
  }
  if (d != kvl_row_major_ && d != kvl_col_major_) {
    io::write_line(kvl_get_debug_unit(), (fmt::FreeLine() << "kvl_fixcoo: unknown direction " << d).str());
    info = scope.fail(kvl_err_internal_error_);
    return;
  }
  // Column order is the row procedure with both index arrays and both dimensions exchanged: for a
  // 3 by 5 matrix the keys are then column indices up to 5 and the second indices are rows up to
  // 3.
  const bool rows = d == kvl_row_major_;
  run_direction<V, I>(scope, rows ? nr : nc, rows ? nc : nr, nz, dupl, rows ? ia.data() : ja.data(),
                      rows ? ja.data() : ia.data(), val.data(), iaux.p, nzout, info,
                      rows || std::is_same_v<I, int32_t>);
}

// Row order only, with the same bounding of the count and the same unwritten nzout below two
// entries as fix_coo_inner.
template <class V>
void fix_coo_inner_rowmajor(int32_t nr, int32_t nc, int32_t nzin, int32_t dupl, std::span<int32_t> ia,
                            std::span<int32_t> ja, std::span<V> val, std::span<int32_t> iaux, int32_t& nzout,
                            int32_t& info) {
  kvl_err_scope scope(fix_name);
  info = 0;
  const int32_t nz = static_cast<int32_t>(
      std::min<uint64_t>({static_cast<uint64_t>(std::max(nzin, 0)), ia.size(), ja.size(), val.size()}));
  if (nz < 2) return;
  // The caller's array serves only if it has nz + 2 elements: 10 entries need 12, so one of 11 is
  // passed over and an own array is allocated.
  int32_t* links = iaux.size() >= static_cast<std::size_t>(nz) + 2 ? iaux.data() : nullptr;
  // When iaux serves, this still asks for two elements, but the outcome does not matter: own.p is
  // looked at only if links is null.
  work<int32_t> own(links ? 0 : nz);
  if (!links && !(links = own.p)) {
    info = scope.fail(kvl_err_alloc_dealloc_);
    return;
  }
  run_direction<V, int32_t>(scope, nr, nc, nz, dupl, ia.data(), ja.data(), val.data(), links, nzout, info, true);
}

// ---- The class ----
template <class V, sparse_index I>
I coo_sparse_mat<V, I>::get_size() const {
  // -1 stands for no array seen yet. The first allocated array replaces it and later ones can only
  // lower it: lengths 10, absent and 8 give 8, and three absent arrays give -1.
  int64_t r = -1;
  const auto take = [&r](bool present, int64_t len) {
    if (present) r = r < 0 ? len : std::min(r, len);
  };
  take(ia.allocated(), ia.size());
  take(ja.allocated(), ja.size());
  take(val.allocated(), val.size());
  return static_cast<I>(r);
}

template <class V, sparse_index I>
int64_t coo_sparse_mat<V, I>::sizeof_() const {
  const int64_t isz = std::is_same_v<I, int32_t> ? kvl_sizeof_ip : kvl_sizeof_lp;
  using R = typename type_traits<V>::real_type;
  const int64_t vsz = (std::is_same_v<R, float> ? kvl_sizeof_sp : kvl_sizeof_dp) * (type_traits<V>::is_complex ? 2 : 1);
  const auto len = [](const auto& a) { return a.allocated() ? a.size() : int64_t(0); };
  // Counts allocated lengths, not nnz, so spare capacity is included.
  return 3 * isz + vsz * len(val) + isz * len(ia) + isz * len(ja);
}

template <class V, sparse_index I>
void coo_sparse_mat<V, I>::free() {
  ia.deallocate();
  ja.deallocate();
  val.deallocate();
  this->set_null();
  set_rows(0);
  set_cols(0);
  nnz = 0;
  set_sort_status(kvl_unsorted_);
}

// Exchanges the two index arrays and leaves the values in place. The order status is dropped, so a
// caller that needs ordered entries must run fix again.
template <class V, sparse_index I>
void coo_sparse_mat<V, I>::transp_1mat() {
  header::transp_1mat();  // the header transpose
  std::swap(ia, ja);
  this->set_sorted(false);
  set_sort_status(kvl_unsorted_);
}

template <class V, sparse_index I>
void coo_sparse_mat<V, I>::transc_1mat() {
  transp_1mat();
  if constexpr (type_traits<V>::is_complex) {
    // Runs over the whole array, slots behind nnz included; those hold no entries.
    if (val.allocated())
      for (V& v : std::span<V>(val.data(), static_cast<std::size_t>(val.size()))) v = std::conj(v);
  }
}

template <class V, sparse_index I>
void coo_sparse_mat<V, I>::fix(int32_t& info, std::optional<int32_t> idir) {
  kvl_err_scope scope(fix_name);
  info = 0;
  trace_start(ia.size(), ja.size());
  const int32_t d = idir.value_or(kvl_row_major_);
  if (this->is_dev()) this->sync();
  const I nr = this->get_nrows(), nc = this->get_ncols();
  // get_size gives -1 when no array is allocated; the inner max makes that 0, so such an object
  // skips the worker.
  const I nzin = std::min<I>(get_nzeros(), std::max<I>(get_size(), 0));
  // Preset because the worker is skipped below two entries and the count must then stay as it is.
  I nzout = nzin;
  if (nzin >= 2) {
    const int32_t dupl = this->get_dupl();
    // The whole arrays: the worker reads their first nzin entries and traces their lengths.
    fix_coo_inner<V, I>(nr, nc, nzin, dupl, whole(ia), whole(ja), whole(val), nzout, info, d);
    if (info != 0) {
      // Policy 2 reorders without merging: the entries stand, their order is lost.
      if (info == kvl_err_duplicate_coo) set_sort_status(kvl_unsorted_);
      // Marked only, since the worker has already reported the failure. The count is left alone on
      // this path.
      scope.mark_failed();
      return;
    }
  }
  // Reached with 0 or 1 entries too, which are in order without any work.
  set_sort_status(d);
  nnz = nzout;
  this->set_asb();
  this->set_host();
}

// Instantiating the class emits the members defined up to here; those defined in the norms, print,
// scale and storage sources are instantiated there one by one.
#define KVL_COO_INSTANTIATE(L, V)                                                                               \
  template class coo_sparse_mat<V, int32_t>;                                                                 \
  template class coo_sparse_mat<V, int64_t>;                                                                 \
  template void fix_coo_inner<V, int32_t>(int32_t, int32_t, int32_t, int32_t, std::span<int32_t>,            \
                                          std::span<int32_t>, std::span<V>, int32_t&, int32_t&,              \
                                          std::optional<int32_t>);                                           \
  template void fix_coo_inner<V, int64_t>(int64_t, int64_t, int64_t, int32_t, std::span<int64_t>,            \
                                          std::span<int64_t>, std::span<V>, int64_t&, int32_t&,              \
                                          std::optional<int32_t>);                                           \
  template void fix_coo_inner_rowmajor<V>(int32_t, int32_t, int32_t, int32_t, std::span<int32_t>,            \
                                          std::span<int32_t>, std::span<V>, std::span<int32_t>, int32_t&,    \
                                          int32_t&);
KVL_FOR_EACH_VALUE_TYPE(KVL_COO_INSTANTIATE)
#undef KVL_COO_INSTANTIATE

}  // namespace kvl

// COO copies, moves and conversions: within one index width, across the widths, and the fmt
// forms that hand the work to the other object's own transfer.
#include "korvel/base/modules/serial/kvl_coo_copy.hpp"

#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_coo_reach.hpp"
#include "korvel/base/serial/kvl_index_width.hpp"

namespace kvl {

namespace {

// ---- Kernels on plain arrays ----
template <class T>
void copy_block(const T* s, int64_t n, T* d) {
  // The guard keeps a null pointer of an empty array away from memcpy and stops a negative n from
  // turning into a huge size_t. The blocks must not overlap, and T must be trivially copyable.
  if (n > 0) std::memcpy(d, s, static_cast<std::size_t>(n) * sizeof(T));
}

// Both ends are included: 2147483647 fits, 2147483648 does not.
template <class I>
bool fits_4(I x) {
  return x >= std::numeric_limits<int32_t>::min() && x <= std::numeric_limits<int32_t>::max();
}

// ---- Steps shared by the transfers ----
template <class V, class I>
using coo = coo_sparse_mat<V, I>;

// Within one width all ten header fields; across the widths all but `symmetric`.
template <class V, class IS, class ID>
void copy_header(const coo<V, IS>& src, coo<V, ID>& dst) {
  // The cast restricts the assignment to the base_mat part, so dst keeps its own arrays. Callers
  // then set the sort status and the count separately.
  if constexpr (std::is_same_v<IS, ID>)
    static_cast<base_mat<V, ID>&>(dst) = src;  // the header record, field by field
  else if constexpr (std::is_same_v<ID, int64_t>)
    kvl_lbase_from_base(dst, src);
  else
    kvl_base_from_lbase(dst, src);
}

// Relies on the sort status, not on a look at the entries, so a transfer must carry that status
// over before calling this. Entries already by rows cost nothing more.
template <class V, class I>
int32_t normalise(coo<V, I>& a) {
  int32_t info = 0;
  if (!a.is_by_rows()) a.fix(info);
  return info;
}

// Stands in for the status that reallocate_nz does not return. At least one slot is required even
// without entries: nz 0 needs 1, nz 5 needs 5.
template <class V, class I>
bool holds(const coo<V, I>& a, I nz) {
  const int64_t need = nz < 1 ? 1 : nz;
  return a.ia.allocated() && a.ja.allocated() && a.val.allocated() && a.ia.size() >= need && a.ja.size() >= need &&
         a.val.size() >= need;
}

// src copied into dst (any widths); the status of the failing step. A narrowing failure has
// pushed its record (301, integers 8 and 4) under es's name.
template <class V, class IS, class ID>
int32_t copy_into(const coo<V, IS>& src, coo<V, ID>& dst, kvl_err_scope& es) {
  // Only equal widths can name the same object. Copying a matrix onto itself comes down to
  // normalising it in place.
  if constexpr (std::is_same_v<IS, ID>) {
    if (&src == &dst) return normalise(dst);
  }
  // Must come before the count and the arrays are read. The sync goes through a const_cast, so a
  // source passed as const can still have its host side updated.
  if (src.is_dev()) const_cast<coo<V, IS>&>(src).sync();
  const IS nz = coo_reach(src);  // the entries the source holds
  // Tested before dst is touched: a source with 3000000000 rows is refused, however few entries it
  // has, and dst keeps its old content.
  if constexpr (std::is_same_v<ID, int32_t> && !std::is_same_v<IS, ID>) {
    if (!fits_4(src.get_nrows()) || !fits_4(src.get_ncols()) || !fits_4(nz))
      return es.fail(kvl_err_bad_int_cnv_, {.i_err = {8, 4}});
  }
  copy_header(src, dst);
  dst.set_sort_status(src.get_sort_status());
  const ID dnz = static_cast<ID>(nz);
  // The count is the number of entries the source really holds, as found by coo_reach, and the
  // arrays are sized to match it.
  dst.set_count(dnz);
  dst.reallocate_nz(dnz);
  // The header has already been overwritten here, so dst is freed rather than left with a count
  // its arrays cannot back.
  if (!holds(dst, dnz)) {
    dst.free();
    return kvl_err_alloc_dealloc_;
  }
  // Both sides share the value type V, so the values go over as one block whatever the index
  // widths.
  copy_block(src.val.data(), nz, dst.val.data());
  if constexpr (std::is_same_v<IS, ID>) {
    copy_block(src.ia.data(), nz, dst.ia.data());
    copy_block(src.ja.data(), nz, dst.ja.data());
  } else if constexpr (std::is_same_v<ID, int64_t>) {
    // Widening cannot lose a value, so there is no result to test, unlike the narrowing below.
    widen_indices(src.ia.data(), nz, dst.ia.data());
    widen_indices(src.ja.data(), nz, dst.ja.data());
  } else if (!narrow_indices(src.ia.data(), nz, dst.ia.data()) || !narrow_indices(src.ja.data(), nz, dst.ja.data())) {
    // Extents that fit do not prove that each stored index does. One that fails the conversion
    // discards the partly filled dst, and the record is pushed here.
    dst.free();
    return es.fail(kvl_err_bad_int_cnv_, {.i_err = {8, 4}});
  }
  // The host arrays were just written, so they are marked as the current side before normalise may
  // reorder them.
  dst.set_host();
  return normalise(dst);
}

// src's arrays handed to dst; src freed before the normalisation.
template <class V, class I>
int32_t move_into(coo<V, I>& src, coo<V, I>& dst) {
  // Without this, the free of src further down would release the very matrix that was to be kept.
  if (&src == &dst) return normalise(dst);
  if (src.is_dev()) src.sync();
  // Header, sort status and count are taken while src still has them, since src.free() comes later
  // in this function.
  copy_header(src, dst);
  dst.set_sort_status(src.get_sort_status());
  dst.set_count(src.get_nzeros());
  dst.ia = std::move(src.ia);
  dst.ja = std::move(src.ja);
  dst.val = std::move(src.val);
  // From here src is empty. If the normalisation then fails, the entries are in dst and are not
  // handed back.
  src.free();
  dst.set_host();
  return normalise(dst);
}

// The status into info; a failure gets the operation's record (the callee's code) unless it
// has none or one stands already.
void close(kvl_err_scope& es, int32_t& info, int32_t code, bool own_record) {
  // info is set on success as well as on failure. A narrowing failure has already pushed its
  // record in copy_into, so es.failed() holds and no second one is added. Otherwise own_record
  // chooses between pushing the code and only marking the scope as failed.
  info = code;
  if (code == 0 || es.failed()) return;
  if (own_record)
    es.fail(code);
  else
    es.mark_failed();
}

}  // namespace

// ---- Within one width ----
template <class V, sparse_index I>
void coo_sparse_mat<V, I>::cp_to_coo(coo_sparse_mat& b, int32_t& info) const {
  // Passes false: a failure such as a missing allocation marks the scope but adds no "to_coo"
  // record, while cp_from_coo below adds one under its own name.
  kvl_err_scope es("to_coo");
  close(es, info, copy_into<V, I, I>(*this, b, es), false);
}

template <class V, sparse_index I>
void coo_sparse_mat<V, I>::cp_from_coo(const coo_sparse_mat& b, int32_t& info) {
  kvl_err_scope es("from_coo");
  close(es, info, copy_into<V, I, I>(b, *this, es), true);
}

template <class V, sparse_index I>
void coo_sparse_mat<V, I>::mv_to_coo(coo_sparse_mat& b, int32_t& info) {
  // This object is the source and ends up freed, unless b is this same object.
  kvl_err_scope es("to_coo");
  close(es, info, move_into<V, I>(*this, b), true);
}

template <class V, sparse_index I>
void coo_sparse_mat<V, I>::mv_from_coo(coo_sparse_mat& b, int32_t& info) {
  kvl_err_scope es("from_coo");
  close(es, info, move_into<V, I>(b, *this), true);
}

// ---- The other object's own transfer ----
namespace {
// call(status) under the routine `name`: a failure is pushed with the callee's code.
template <std::size_t N, class F>
void forwarded(const char (&name)[N], int32_t& info, F&& call) {
  // The callee writes to a local status that starts at 0, and info receives its value only through
  // close.
  kvl_err_scope es(name);
  int32_t st = 0;
  call(st);
  close(es, info, st, true);
}
}  // namespace

template <class V, sparse_index I>
void coo_sparse_mat<V, I>::cp_to_fmt(base_mat<V, I>& b, int32_t& info) const {
  // The direction turns round: copying this to b is done as b copying from this, because b's class
  // knows its own storage. The three forms below follow the same pattern.
  forwarded("to_coo", info, [&](int32_t& st) { b.cp_from_coo(*this, st); });
}

template <class V, sparse_index I>
void coo_sparse_mat<V, I>::cp_from_fmt(const base_mat<V, I>& b, int32_t& info) {
  forwarded("from_coo", info, [&](int32_t& st) { b.cp_to_coo(*this, st); });
}

template <class V, sparse_index I>
void coo_sparse_mat<V, I>::mv_to_fmt(base_mat<V, I>& b, int32_t& info) {
  forwarded("to_coo", info, [&](int32_t& st) { b.mv_from_coo(*this, st); });
}

template <class V, sparse_index I>
void coo_sparse_mat<V, I>::mv_from_fmt(base_mat<V, I>& b, int32_t& info) {
  forwarded("from_coo", info, [&](int32_t& st) { b.mv_to_coo(*this, st); });
}

// ---- Across the widths ----
template <class V, sparse_index I>
void cp_coo_from_other(coo_sparse_mat<V, I>& a, const coo_sparse_mat<V, other_index_t<I>>& b, int32_t& info) {
  kvl_err_scope es("from_coo");
  close(es, info, copy_into<V, other_index_t<I>, I>(b, a, es), true);
}

template <class V>
void coo_width<V, int32_t>::cp_to_lcoo(coo_sparse_mat<V, int64_t>& b, int32_t& info) const {
  // The downcast is valid only because a coo_width<V, int32_t> is used as the base part of a
  // coo_sparse_mat of the same types; a free-standing one must not get here.
  kvl_err_scope es("to_lcoo");
  close(es, info, copy_into<V, int32_t, int64_t>(static_cast<const coo<V, int32_t>&>(*this), b, es), false);
}

template <class V>
void coo_width<V, int32_t>::cp_from_lcoo(const coo_sparse_mat<V, int64_t>& b, int32_t& info) {
  cp_coo_from_other<V, int32_t>(static_cast<coo<V, int32_t>&>(*this), b, info);
}

template <class V>
void coo_width<V, int64_t>::cp_to_icoo(coo_sparse_mat<V, int32_t>& b, int32_t& info) const {
  // The narrowing direction: extents, entry count and each index must fit 4 bytes, otherwise info
  // carries the conversion error.
  kvl_err_scope es("to_icoo");
  close(es, info, copy_into<V, int64_t, int32_t>(static_cast<const coo<V, int64_t>&>(*this), b, es), false);
}

template <class V>
void coo_width<V, int64_t>::cp_from_icoo(const coo_sparse_mat<V, int32_t>& b, int32_t& info) {
  cp_coo_from_other<V, int64_t>(static_cast<coo<V, int64_t>&>(*this), b, info);
}

// ---- Entry points without a status ----
template <class V, sparse_index I>
void coo_cp_from(coo_sparse_mat<V, I>& a, const coo_sparse_mat<V, I>& b) {
  // The caller gets no status, so a failure shows only through the error scope: the record of the
  // inner "from_coo" and then one of "cp_from" with the same code.
  kvl_err_scope es("cp_from");
  int32_t info = 0;
  a.cp_from_coo(b, info);
  if (info != 0) es.fail(info);
}

template <class V, sparse_index I>
void coo_mv_from(coo_sparse_mat<V, I>& a, coo_sparse_mat<V, I>& b) {
  // As with the copy, errors show only through the scope; on success b is left empty unless it is
  // a itself.
  kvl_err_scope es("mv_from");
  int32_t info = 0;
  a.mv_from_coo(b, info);
  if (info != 0) es.fail(info);
}

#define KVL_COO_COPY_MEMBERS(V, I)                                                                                    \
  template void coo_sparse_mat<V, I>::cp_to_coo(coo_sparse_mat<V, I>&, int32_t&) const;                               \
  template void coo_sparse_mat<V, I>::cp_from_coo(const coo_sparse_mat<V, I>&, int32_t&);                             \
  template void coo_sparse_mat<V, I>::mv_to_coo(coo_sparse_mat<V, I>&, int32_t&);                                     \
  template void coo_sparse_mat<V, I>::mv_from_coo(coo_sparse_mat<V, I>&, int32_t&);                                   \
  template void coo_sparse_mat<V, I>::cp_to_fmt(base_mat<V, I>&, int32_t&) const;                                     \
  template void coo_sparse_mat<V, I>::cp_from_fmt(const base_mat<V, I>&, int32_t&);                                   \
  template void coo_sparse_mat<V, I>::mv_to_fmt(base_mat<V, I>&, int32_t&);                                           \
  template void coo_sparse_mat<V, I>::mv_from_fmt(base_mat<V, I>&, int32_t&);                                         \
  template void cp_coo_from_other<V, I>(coo_sparse_mat<V, I>&, const coo_sparse_mat<V, other_index_t<I>>&, int32_t&); \
  template void coo_cp_from<V, I>(coo_sparse_mat<V, I>&, const coo_sparse_mat<V, I>&);                                \
  template void coo_mv_from<V, I>(coo_sparse_mat<V, I>&, coo_sparse_mat<V, I>&);
// The width-specific members differ between the two specialisations, so they are listed outside
// the shared macro: two by name for 4 bytes, the whole class for 8 bytes.
#define KVL_COO_COPY_INSTANTIATE(L, V)                                                            \
  KVL_COO_COPY_MEMBERS(V, int32_t)                                                                \
  KVL_COO_COPY_MEMBERS(V, int64_t)                                                                \
  template void coo_width<V, int32_t>::cp_to_lcoo(coo_sparse_mat<V, int64_t>&, int32_t&) const;   \
  template void coo_width<V, int32_t>::cp_from_lcoo(const coo_sparse_mat<V, int64_t>&, int32_t&); \
  template class coo_width<V, int64_t>;
KVL_FOR_EACH_VALUE_TYPE(KVL_COO_COPY_INSTANTIATE)
#undef KVL_COO_COPY_INSTANTIATE
#undef KVL_COO_COPY_MEMBERS

}  // namespace kvl

// CSC storage: a sparse matrix by columns, for the values s d c z and the index widths 4
// (kvl_?_csc_sparse_mat) and 8 (kvl_l?_csc_sparse_mat) bytes. One class template,
// kvl::csc_sparse_mat<V, I>, derived through kvl::sparse_format from kvl::csc_width<V, I>
// (the layer of the operations that exist in one index width only).
//
// Column j holds the 1-based positions icp(j) .. icp(j+1) - 1 of ia (rows) and val; icp(1) = 1
// and icp(n+1) - 1 is the number of entries; ia and val may be longer (spare capacity). An
// absent array is not an empty one. allocate_mnnz leaves icp all 0 (no entries, get_nzeros -1)
// until a conversion fills it. CSC is CSR with rows and columns exchanged: its storage and
// conversion steps are CSR's, run with the columns as lines, and its passes read it through
// kvl::csr_view over (icp, ia, val).
//
// Conversions (kvl_csc_conv.cpp): COO is the hub. From COO: normalised by columns (fix), then
// one pass builds icp; entries outside the matrix are dropped; within a column the rows
// increase. To COO: sorted by rows (fix), assembled. Another object of exactly this class is
// copied or moved array by array; any other class goes through a temporary COO. A conversion
// that fails leaves nothing half-built.
#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/serial/kvl_base_mat.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"

namespace kvl {

// Per-member routine names of the CSC operations ("d_csc_...", "ld_csc_...").
template <class V, sparse_index I>
struct csc_names {
  static constexpr mat_name<V, I> reallocate_nz{"?_csc_reallocate_nz"};
  // Update-state insertion: the records, and the search step's debug line; the block
  // extraction's scope (no record of its own).
  static constexpr mat_name<V, I> csput_a{"?_csc_csput_a"}, srch_upd{"?_csc_srch_upd"}, csgetblk{"?_csc_csgetblk"};
  // Products.
  static constexpr mat_name<V, I> csmv{"?_csc_csmv"}, csmm{"?_csc_csmm"};
  // Triangular solves (4-byte members).
  static constexpr mat_name<V, I> cssv{"?_csc_cssv"}, cssm{"?_csc_cssm"};
};

// The CSC operations that exist in one index width only: none in 8 bytes; the 4-byte
// specialisation below, as kvl::coo_width has.
template <class V, sparse_index I>
class csc_width : public base_mat<V, I> {
 protected:
  csc_width() = default;
  csc_width(const csc_width&) = default;
  csc_width& operator=(const csc_width&) = default;
  csc_width(csc_width&&) noexcept = default;
  csc_width& operator=(csc_width&&) noexcept = default;
};

// The operations of the 4-byte members: products and triangular solves.
template <class V>
class csc_width<V, int32_t> : public base_mat<V, int32_t> {
 public:
  // Products (kvl_csc_mv_impl.cpp): y = alpha op(A) x + beta y, one pass over the stored
  // entries in storage order ("N" scatters the columns, "T" and "C" gather them). Records
  // under "?_csc_csmv", "?_csc_csmm": 1121 (not assembled, or icp not n + 1 pointers from 1
  // within ia and val), 36 (3, x's rows, n), 36 (5, y's rows, m), csmm's work row 4010
  // "allocate". Letters upper-cased: "T", "C" (conjugated in c and z, "T" in s and d),
  // anything else plain. csmm multiplies the min(x.cols, y.cols) columns both blocks have.
  void csmv(V alpha, std::span<const V> x, V beta, std::span<V> y, int32_t& info,
            std::optional<char> trans = {}) const override;
  void csmm(V alpha, MatView<const V> x, V beta, MatView<V> y, int32_t& info,
            std::optional<char> trans = {}) const override;
  // Triangular solves (kvl_csc_sv_impl.cpp): y = alpha inv(op(T)) x + beta y for a matrix
  // flagged triangular, of order m (the rows; columns past n are empty), the block form on the
  // columns x and y share (alpha 0: every column of y). CSR's front and sweeps with the
  // columns as lines. Checks in order: assembled, triangular, icp describing the arrays (1121
  // each), x then y long enough (36 with 3 or 5, the length or rows and m). Letters "T", "C"
  // (conjugated in c and z, the pivot too), any other the plain solve. A stored row is used
  // only where the triangle allows it (lower j < i <= m, upper 1 <= i < j); the pivot is the
  // column's entry in row j, a column without one divides by zero. Records under "?_csc_cssv",
  // "?_csc_cssm"; 4010 "allocate" when tmp cannot be had, "inner_cscsm" when the block sweep's
  // work row cannot (y untouched).
  void inner_cssv(V alpha, std::span<const V> x, V beta, std::span<V> y, int32_t& info,
                  std::optional<char> trans = {}) const override;
  void inner_cssm(V alpha, MatView<const V> x, V beta, MatView<V> y, int32_t& info,
                  std::optional<char> trans = {}) const override;

 protected:
  csc_width() = default;
  csc_width(const csc_width&) = default;
  csc_width& operator=(const csc_width&) = default;
  csc_width(csc_width&&) noexcept = default;
  csc_width& operator=(csc_width&&) noexcept = default;
};

template <class V, sparse_index I>
class csc_sparse_mat : public sparse_format<csc_sparse_mat<V, I>, csc_width<V, I>> {
 public:
  using header = base_sparse_mat<I>;
  using names = csc_names<V, I>;
  using object = base_mat<V, I>;
  using coo = coo_sparse_mat<V, I>;
  using real_type = typename type_traits<V>::real_type;

  Array1<I> icp, ia;
  Array1<V> val;

  csc_sparse_mat() = default;
  csc_sparse_mat(const csc_sparse_mat&) = default;  // deep: every present array duplicated
  csc_sparse_mat& operator=(const csc_sparse_mat&) = default;
  csc_sparse_mat(csc_sparse_mat&&) noexcept = default;
  csc_sparse_mat& operator=(csc_sparse_mat&&) noexcept = default;
  ~csc_sparse_mat() override = default;  // releases the arrays only

  std::string_view get_fmt() const override { return "CSC  "; }
  bool is_by_cols() const override { return true; }
  // icp(n+1) - 1; 0 when icp is absent or shorter than n + 1.
  I get_nzeros() const override;
  // icp(idx+1) - icp(idx) for 1 <= idx <= n; 0 otherwise and when icp is as above.
  virtual I get_nz_col(I idx) const;
  // The smaller length of ia and val among those present; -1 when both are absent.
  I get_size() const override;
  // 2 index sizes plus the present arrays' bytes, from the process-wide byte sizes.
  int64_t sizeof_() const override;
  // Releases icp, ia and val; null state, 0 x 0; policy and flags stay.
  void free() override;

  // Capacity and storage management (kvl_csc_impl.cpp). allocate_mnnz: m x n, icp of n + 1
  // zeros, capacity max(nz, 1) or max(7m, 7n, 1) (kvl::coo_capacity), build state;
  // reallocate_nz: capacity max(nz, 1, get_nzeros()), icp n + 1 long; trim: icp
  // max(n, 1) + 1 long, ia and val max(get_nzeros(), 1); reinit opens an assembled matrix for
  // updates (clear: all of val zeroed); mold puts a new null CSC object in b.
  void allocate_mnnz(I m, I n, std::optional<I> nz = {}) override;
  void reallocate_nz(I nz) override;
  void trim() override;
  void reinit(std::optional<bool> clear = {}) override;
  void mold(std::unique_ptr<object>& b, int32_t& info) const override;

  // Conversions (kvl_csc_conv.cpp); info is the failing step's code, no record of their own
  // (but cp_to_coo's 4010 "allocate_mnnz" under "to_coo" for a target without room).
  // cp_from_coo copies b's entries as they are and builds this matrix from the copy through
  // its (virtual) mv_from_coo.
  void cp_from_coo(const coo& b, int32_t& info) override;
  void mv_from_coo(coo& b, int32_t& info) override;
  void cp_to_coo(coo& b, int32_t& info) const override;
  void mv_to_coo(coo& b, int32_t& info) override;
  void cp_to_fmt(object& b, int32_t& info) const override;
  void cp_from_fmt(const object& b, int32_t& info) override;
  void mv_to_fmt(object& b, int32_t& info) override;
  void mv_from_fmt(object& b, int32_t& info) override;

  // Extraction, update-state insertion and printing (kvl_csc_getrow.cpp, kvl_csc_csput.cpp,
  // kvl_csc_print.cpp). csgetrow, csgetptn: the columns max(1, jmin_)..min(jmax_, n) scanned
  // once, the entries with rows in imin..imax written column by column in storage order,
  // nothing sorted or merged; the arrays grown to nzin_ + an estimate, then as the scan needs
  // (records under "csget"; chksz is not read). csput_a: each triplet adds to (policy add) or
  // overwrites (overwrite, error) the value stored at its position, found in its column's
  // stretch of ia; triplets elsewhere are dropped (info 0); 10, 35, 1121 (any state but
  // update), 4001 (not sorted, unknown policy) under "?_csc_csput_a". print: Matrix Market
  // text, columns in order, each column's entries in storage order.
  void csgetrow(I imin, I imax, I& nz, Array1<I>& ia, Array1<I>& ja, Array1<V>& val, int32_t& info,
                const row_opts<I>& opts = {}) const override;
  void csgetptn(I imin, I imax, I& nz, Array1<I>& ia, Array1<I>& ja, int32_t& info,
                const pattern_opts<I>& opts = {}) override;
  void csput_a(I nz, std::span<const I> ia, std::span<const I> ja, std::span<const V> val, I imin, I imax, I jmin,
               I jmax, int32_t& info) override;
  void print(int32_t iout, opt_index_span<int64_t> iv = {}, std::optional<std::string_view> head = {},
             opt_index_span<int64_t> ivr = {}, opt_index_span<int64_t> ivc = {}) const override;

  // Norms, sums and diagonal (kvl_csc_norms.cpp), scalings (kvl_csc_scale.cpp): CSR's passes
  // with the columns as lines (colsum, aclsum, spnm1 and column scaling by line; rowsum,
  // arwsum and row scaling by index). A unit diagonal is the start value 1 of every row and
  // column sum (also where no diagonal position exists), a candidate of maxval, ones in
  // get_diag; the scalings store it first (make_nonunit; 4010 "make_nonunit" when the flag
  // stays). icp not describing the arrays is 1121 under "maxval", "csnm1", "colsum", ...,
  // "get_diag", "scal", "scals" (result 0, d and values kept). A short d: 36 (1, size, n or m)
  // for the sums, 35 (2, size) for get_diag and scalv. colsum and aclsum write d(1:n);
  // rowsum and arwsum set all of d; get_diag zeroes d past min(m, n). spnmi is the base's,
  // over arwsum.
  real_type maxval() const override;
  real_type spnm1() const override;
  void colsum(std::span<V> d) const override;
  void aclsum(std::span<real_type> d) const override;
  void rowsum(std::span<V> d) const override;
  void arwsum(std::span<real_type> d) const override;
  void get_diag(std::span<V> d, int32_t& info) const override;
  void scalv(std::span<const V> d, int32_t& info, std::optional<char> side = {}) override;
  void scals(V d, int32_t& info) override;

  using header::set_cols;
  using header::set_rows;
};

// The search-and-update step of csput_a on its own, the columns as lines (kvl_csc_csput.cpp):
// no sync, no state check. 0, 2 (some column outside), 3 (some position not stored); -1 not
// flagged sorted, -2 a policy but 0, 1, 2 (its debug line first), -3 ia, ja or val shorter than
// nz. nz < 1 does nothing (0).
template <class V, sparse_index I>
int32_t csc_srch_upd(csc_sparse_mat<V, I>& a, I nz, std::span<const I> ia, std::span<const I> ja,
                     std::span<const V> val);

// The block extraction of the 8-byte members (kvl_l?_csc_csgetblk), bound to no virtual: rows
// imin..imax through a's csgetrow (the virtual table) into b's arrays, behind b's entries with
// append (nzin taken from b), then b's count and its fix by rows; b's shape is not touched. A
// failing csgetrow leaves b's count; a failing fix leaves it nzin + what came out.
template <class V>
void csc_getblk(int64_t imin, int64_t imax, const csc_sparse_mat<V, int64_t>& a, coo_sparse_mat<V, int64_t>& b,
                int32_t& info, const row_opts<int64_t>& opts = {});

#define KVL_CSC_EXTERN(V)                          \
  extern template class csc_width<V, int32_t>;     \
  extern template class csc_width<V, int64_t>;     \
  extern template class csc_sparse_mat<V, int32_t>; \
  extern template class csc_sparse_mat<V, int64_t>;
KVL_CSC_EXTERN(float)
KVL_CSC_EXTERN(double)
KVL_CSC_EXTERN(std::complex<float>)
KVL_CSC_EXTERN(std::complex<double>)
#undef KVL_CSC_EXTERN

}  // namespace kvl

// The per-member class names and procedures (kvl_?_csc_get_nz_col, ..., kvl_?_csc_allocate_mnnz,
// ..., kvl_?_mv_csc_from_coo, ...): the CSC bodies themselves, not a virtual call. P is the
// member's prefix ("d", "ld"); the matrix comes first but in allocate_mnnz (m, n, a, nz) and
// reallocate_nz (nz, a).
#define KVL_CSC_QUERY(P, V, I, R, op, body) \
  inline R kvl_##P##_csc_##op(const kvl::csc_sparse_mat<V, I>& a) { return a.kvl::csc_sparse_mat<V, I>::body(); }
#define KVL_CSC_MEMBER(P, V, I)                                                                                  \
  inline I kvl_##P##_csc_get_nz_col(const kvl::csc_sparse_mat<V, I>& a, I idx) {                                \
    return a.kvl::csc_sparse_mat<V, I>::get_nz_col(idx);                                                         \
  }                                                                                                              \
  KVL_CSC_QUERY(P, V, I, I, get_size, get_size)                                                                  \
  KVL_CSC_QUERY(P, V, I, I, get_nzeros, get_nzeros)                                                              \
  KVL_CSC_QUERY(P, V, I, bool, is_by_cols, is_by_cols)                                                           \
  KVL_CSC_QUERY(P, V, I, std::string_view, get_fmt, get_fmt)                                                     \
  KVL_CSC_QUERY(P, V, I, int64_t, sizeof, sizeof_)                                                               \
  inline void kvl_##P##_csc_free(kvl::csc_sparse_mat<V, I>& a) { a.kvl::csc_sparse_mat<V, I>::free(); }          \
  inline void kvl_##P##_csc_allocate_mnnz(I m, I n, kvl::csc_sparse_mat<V, I>& a, std::optional<I> nz = {}) {    \
    a.kvl::csc_sparse_mat<V, I>::allocate_mnnz(m, n, nz);                                                        \
  }                                                                                                              \
  inline void kvl_##P##_csc_reallocate_nz(I nz, kvl::csc_sparse_mat<V, I>& a) {                                  \
    a.kvl::csc_sparse_mat<V, I>::reallocate_nz(nz);                                                              \
  }                                                                                                              \
  inline void kvl_##P##_csc_trim(kvl::csc_sparse_mat<V, I>& a) { a.kvl::csc_sparse_mat<V, I>::trim(); }          \
  inline void kvl_##P##_csc_reinit(kvl::csc_sparse_mat<V, I>& a, std::optional<bool> clear = {}) {               \
    a.kvl::csc_sparse_mat<V, I>::reinit(clear);                                                                  \
  }                                                                                                              \
  inline void kvl_##P##_csc_mold(const kvl::csc_sparse_mat<V, I>& a, std::unique_ptr<kvl::base_mat<V, I>>& b,   \
                                 int32_t& info) {                                                                \
    a.kvl::csc_sparse_mat<V, I>::mold(b, info);                                                                  \
  }                                                                                                              \
  inline void kvl_##P##_cp_csc_from_coo(kvl::csc_sparse_mat<V, I>& a, const kvl::coo_sparse_mat<V, I>& b,        \
                                        int32_t& info) {                                                         \
    a.kvl::csc_sparse_mat<V, I>::cp_from_coo(b, info);                                                           \
  }                                                                                                              \
  inline void kvl_##P##_mv_csc_from_coo(kvl::csc_sparse_mat<V, I>& a, kvl::coo_sparse_mat<V, I>& b,              \
                                        int32_t& info) {                                                         \
    a.kvl::csc_sparse_mat<V, I>::mv_from_coo(b, info);                                                           \
  }                                                                                                              \
  inline void kvl_##P##_cp_csc_to_coo(const kvl::csc_sparse_mat<V, I>& a, kvl::coo_sparse_mat<V, I>& b,          \
                                      int32_t& info) {                                                           \
    a.kvl::csc_sparse_mat<V, I>::cp_to_coo(b, info);                                                             \
  }                                                                                                              \
  inline void kvl_##P##_mv_csc_to_coo(kvl::csc_sparse_mat<V, I>& a, kvl::coo_sparse_mat<V, I>& b, int32_t& info) { \
    a.kvl::csc_sparse_mat<V, I>::mv_to_coo(b, info);                                                             \
  }                                                                                                              \
  inline void kvl_##P##_cp_csc_to_fmt(const kvl::csc_sparse_mat<V, I>& a, kvl::base_mat<V, I>& b, int32_t& info) { \
    a.kvl::csc_sparse_mat<V, I>::cp_to_fmt(b, info);                                                             \
  }                                                                                                              \
  inline void kvl_##P##_cp_csc_from_fmt(kvl::csc_sparse_mat<V, I>& a, const kvl::base_mat<V, I>& b,              \
                                        int32_t& info) {                                                         \
    a.kvl::csc_sparse_mat<V, I>::cp_from_fmt(b, info);                                                           \
  }                                                                                                              \
  inline void kvl_##P##_mv_csc_to_fmt(kvl::csc_sparse_mat<V, I>& a, kvl::base_mat<V, I>& b, int32_t& info) {     \
    a.kvl::csc_sparse_mat<V, I>::mv_to_fmt(b, info);                                                             \
  }                                                                                                              \
  inline void kvl_##P##_mv_csc_from_fmt(kvl::csc_sparse_mat<V, I>& a, kvl::base_mat<V, I>& b, int32_t& info) {   \
    a.kvl::csc_sparse_mat<V, I>::mv_from_fmt(b, info);                                                           \
  }
// The extraction, insertion and printing procedures (kvl_?_csc_csgetrow, _csgetptn, _csput_a,
// _srch_upd, _print): the CSC bodies; kvl_l?_csc_csgetblk for the 8-byte members.
#define KVL_CSC_ACCESS_MEMBER(P, V, I)                                                                          \
  inline void kvl_##P##_csc_csgetrow(I imin, I imax, const kvl::csc_sparse_mat<V, I>& a, I& nz,                \
                                     kvl::Array1<I>& ia, kvl::Array1<I>& ja, kvl::Array1<V>& val,               \
                                     int32_t& info, const kvl::row_opts<I>& opts = {}) {                        \
    a.kvl::csc_sparse_mat<V, I>::csgetrow(imin, imax, nz, ia, ja, val, info, opts);                             \
  }                                                                                                             \
  inline void kvl_##P##_csc_csgetptn(I imin, I imax, kvl::csc_sparse_mat<V, I>& a, I& nz, kvl::Array1<I>& ia,   \
                                     kvl::Array1<I>& ja, int32_t& info, const kvl::pattern_opts<I>& opts = {}) { \
    a.kvl::csc_sparse_mat<V, I>::csgetptn(imin, imax, nz, ia, ja, info, opts);                                  \
  }                                                                                                             \
  inline void kvl_##P##_csc_csput_a(I nz, std::span<const I> ia, std::span<const I> ja, std::span<const V> val, \
                                    kvl::csc_sparse_mat<V, I>& a, I imin, I imax, I jmin, I jmax, int32_t& info) { \
    a.kvl::csc_sparse_mat<V, I>::csput_a(nz, ia, ja, val, imin, imax, jmin, jmax, info);                        \
  }                                                                                                             \
  inline void kvl_##P##_csc_srch_upd(I nz, std::span<const I> ia, std::span<const I> ja, std::span<const V> val, \
                                     kvl::csc_sparse_mat<V, I>& a, I, I, I, I, int32_t& info) {                  \
    info = kvl::csc_srch_upd(a, nz, ia, ja, val);                                                               \
  }                                                                                                             \
  inline void kvl_##P##_csc_print(int32_t iout, const kvl::csc_sparse_mat<V, I>& a,                            \
                                  kvl::opt_index_span<int64_t> iv = {}, std::optional<std::string_view> head = {}, \
                                  kvl::opt_index_span<int64_t> ivr = {}, kvl::opt_index_span<int64_t> ivc = {}) { \
    a.kvl::csc_sparse_mat<V, I>::print(iout, iv, head, ivr, ivc);                                               \
  }
#define KVL_CSC_GETBLK_MEMBER(P, V)                                                                            \
  inline void kvl_##P##_csc_csgetblk(int64_t imin, int64_t imax, const kvl::csc_sparse_mat<V, int64_t>& a,      \
                                     kvl::coo_sparse_mat<V, int64_t>& b, int32_t& info,                         \
                                     const kvl::row_opts<int64_t>& opts = {}) {                                 \
    kvl::csc_getblk<V>(imin, imax, a, b, info, opts);                                                           \
  }
#define KVL_CSC_NAMES(L, V)                                         \
  using kvl_##L##_csc_sparse_mat = kvl::csc_sparse_mat<V, int32_t>;  \
  using kvl_l##L##_csc_sparse_mat = kvl::csc_sparse_mat<V, int64_t>; \
  KVL_CSC_MEMBER(L, V, int32_t)                                     \
  KVL_CSC_MEMBER(l##L, V, int64_t)                                  \
  KVL_CSC_ACCESS_MEMBER(L, V, int32_t)                              \
  KVL_CSC_ACCESS_MEMBER(l##L, V, int64_t)                           \
  KVL_CSC_GETBLK_MEMBER(l##L, V)
KVL_FOR_EACH_VALUE_TYPE(KVL_CSC_NAMES)
#undef KVL_CSC_NAMES
#undef KVL_CSC_GETBLK_MEMBER
#undef KVL_CSC_ACCESS_MEMBER
#undef KVL_CSC_MEMBER
#undef KVL_CSC_QUERY

// CSR storage: a sparse matrix by rows, for the values s d c z and the index widths 4
// (kvl_?_csr_sparse_mat) and 8 (kvl_l?_csr_sparse_mat) bytes, and ECSR (kvl_?_ecsr_sparse_mat,
// 4-byte indices), a CSR that also lists its non-empty rows. One class template,
// kvl::csr_sparse_mat<V, I>, derived through kvl::sparse_format from kvl::csr_width<V, I>
// (the layer of the operations that exist in one index width only).
//
// Row i holds the 1-based positions irp(i) .. irp(i+1) - 1 of ja (columns) and val; irp(1) = 1
// and irp(m+1) - 1 is the number of entries; ja and val may be longer (spare capacity). An
// absent array is not an empty one. allocate_mnnz leaves irp all 0 (no entries, get_nzeros -1)
// until a conversion fills it. Conversions read the arrays through kvl::csr_view, so a matrix
// whose pointers do not describe its arrays converts as one without entries.
//
// Conversions (kvl_csr_conv.cpp): COO is the hub. From COO: a COO sorted by rows is taken as
// it is (its column order and repeated positions too); any other is normalised (fix) first;
// entries outside the matrix are dropped. To COO: sorted by rows, assembled. Another object of
// exactly this class is copied or moved array by array; any other class goes through a
// temporary COO. A conversion that fails leaves nothing half-built.
#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/serial/kvl_base_mat.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"

namespace kvl {

// Per-member routine names of the CSR operations ("d_csr_...", "ld_csr_...").
template <class V, sparse_index I>
struct csr_names {
  static constexpr mat_name<V, I> reallocate_nz{"?_csr_reallocate_nz"};
  // Row, pattern and triangle extraction.
  static constexpr mat_name<V, I> tril{"?_csr_tril"}, triu{"?_csr_triu"};
  // Update-state insertion: the records, and the search step's debug line.
  static constexpr mat_name<V, I> csput_a{"?_csr_csput_a"}, srch_upd{"?_csr_srch_upd"};
  // Products (the ECSR product reports under the CSR one's name).
  static constexpr mat_name<V, I> csmv{"?_csr_csmv"}, csmm{"?_csr_csmm"};
  // Triangular solves (4-byte members).
  static constexpr mat_name<V, I> cssv{"?_csr_cssv"}, cssm{"?_csr_cssm"};
};

// The CSR operations that exist in one index width only: none in 8 bytes; the 4-byte
// specialisation below, as kvl::coo_width has.
template <class V, sparse_index I>
class csr_width : public base_mat<V, I> {
 protected:
  csr_width() = default;
  csr_width(const csr_width&) = default;
  csr_width& operator=(const csr_width&) = default;
  csr_width(csr_width&&) noexcept = default;
  csr_width& operator=(csr_width&&) noexcept = default;
};

// The 4-byte members' products (below) and triangular solves (kvl_csr_sv_impl.cpp): y = alpha inv(op(T)) x +
// beta y for a matrix flagged triangular, on rows 1..m (the block form: on the columns x and
// y share; alpha 0 treats every column of y). Checks in order: assembled, triangular, pointers
// that describe the arrays (1121 each), x then y long enough (36 with 3 or 5, the length or
// rows and m). Letters "T", "C" (conjugated in c and z), any other the plain solve. A stored
// column is used only where the triangle allows it (lower 1 <= j < i, upper i < j <= m); the
// pivot is the row's entry in column i, a row without one divides by zero. Records under
// "?_csr_cssv", "?_csr_cssm"; 4010 "allocate" when tmp cannot be had, "inner_csrsm" when the
// block sweep's work row cannot (y untouched).
template <class V>
class csr_width<V, int32_t> : public base_mat<V, int32_t> {
 public:
  // Products (kvl_csr_mv_impl.cpp): y = alpha op(A) x + beta y, one pass over the stored
  // entries in storage order. Records under "?_csr_csmv", "?_csr_csmm": 1121 (not assembled,
  // or irp not m + 1 pointers from 1 within ja and val), 36 (3, x's rows, n), 36 (5, y's rows,
  // m), csmm's work row 4010 "allocate". Letters upper-cased: "T", "C" (conjugated in c and
  // z, "T" in s and d), anything else plain. csmm multiplies the min(x.cols, y.cols) columns
  // both blocks have.
  void csmv(V alpha, std::span<const V> x, V beta, std::span<V> y, int32_t& info,
            std::optional<char> trans = {}) const override;
  void csmm(V alpha, MatView<const V> x, V beta, MatView<V> y, int32_t& info,
            std::optional<char> trans = {}) const override;
  void inner_cssv(V alpha, std::span<const V> x, V beta, std::span<V> y, int32_t& info,
                  std::optional<char> trans = {}) const override;
  void inner_cssm(V alpha, MatView<const V> x, V beta, MatView<V> y, int32_t& info,
                  std::optional<char> trans = {}) const override;

 protected:
  csr_width() = default;
  csr_width(const csr_width&) = default;
  csr_width& operator=(const csr_width&) = default;
  csr_width(csr_width&&) noexcept = default;
  csr_width& operator=(csr_width&&) noexcept = default;
};

template <class V, sparse_index I>
class csr_sparse_mat : public sparse_format<csr_sparse_mat<V, I>, csr_width<V, I>> {
 public:
  using header = base_sparse_mat<I>;
  using names = csr_names<V, I>;
  using object = base_mat<V, I>;
  using coo = coo_sparse_mat<V, I>;
  using real_type = typename type_traits<V>::real_type;

  Array1<I> irp, ja;
  Array1<V> val;

  csr_sparse_mat() = default;
  csr_sparse_mat(const csr_sparse_mat&) = default;  // deep: every present array duplicated
  csr_sparse_mat& operator=(const csr_sparse_mat&) = default;
  csr_sparse_mat(csr_sparse_mat&&) noexcept = default;
  csr_sparse_mat& operator=(csr_sparse_mat&&) noexcept = default;
  ~csr_sparse_mat() override = default;  // releases the arrays only

  std::string_view get_fmt() const override { return "CSR  "; }
  bool is_by_rows() const override { return true; }
  // irp(m+1) - 1; 0 when irp is absent or shorter than m + 1.
  I get_nzeros() const override;
  // irp(idx+1) - irp(idx) for 1 <= idx <= m; 0 otherwise and when irp is as above.
  I get_nz_row(I idx) const override;
  // The smaller length of ja and val among those present; -1 when both are absent.
  I get_size() const override;
  // 2 index sizes plus the present arrays' bytes, from the process-wide byte sizes.
  int64_t sizeof_() const override;
  // Releases irp, ja and val; null state, 0 x 0; policy and flags stay.
  void free() override;

  // Capacity and storage management (kvl_csr_impl.cpp). allocate_mnnz: m x n, irp of m + 1
  // zeros, capacity max(nz, 1) or max(7m, 7n, 1) (kvl::coo_capacity), build state;
  // reallocate_nz: capacity max(nz, 1, get_nzeros()), irp m + 1 long; trim: irp
  // max(m, 1) + 1 long, ja and val max(get_nzeros(), 1); reinit opens an assembled matrix for
  // updates (clear: all of val zeroed); mold puts a new null CSR object in b.
  void allocate_mnnz(I m, I n, std::optional<I> nz = {}) override;
  void reallocate_nz(I nz) override;
  void trim() override;
  void reinit(std::optional<bool> clear = {}) override;
  void mold(std::unique_ptr<object>& b, int32_t& info) const override;

  // Conversions (kvl_csr_conv.cpp); info is the failing step's code, no record of their own
  // (but cp_to_coo's 4010 "allocate_mnnz" under "to_coo" for a target without room).
  void cp_from_coo(const coo& b, int32_t& info) override;
  void mv_from_coo(coo& b, int32_t& info) override;
  void cp_to_coo(coo& b, int32_t& info) const override;
  void mv_to_coo(coo& b, int32_t& info) override;
  void cp_to_fmt(object& b, int32_t& info) const override;
  void cp_from_fmt(const object& b, int32_t& info) override;
  void mv_to_fmt(object& b, int32_t& info) override;
  void mv_from_fmt(object& b, int32_t& info) override;

  // Extraction (kvl_csr_getrow.cpp, kvl_csr_tri.cpp): one pass over the rows of the window
  // through irp. csgetrow, csgetptn: row by row in storage order, nothing sorted or merged,
  // the arrays grown once to nzin_ + the entries those rows store (records under "csget").
  // tril, triu: the window's entries split by j - i into two COO outputs, shifted, normalised
  // and flagged (the complement first). A matrix whose pointers do not describe its arrays has
  // no rows to give.
  void csgetrow(I imin, I imax, I& nz, Array1<I>& ia, Array1<I>& ja, Array1<V>& val, int32_t& info,
                const row_opts<I>& opts = {}) const override;
  void csgetptn(I imin, I imax, I& nz, Array1<I>& ia, Array1<I>& ja, int32_t& info,
                const pattern_opts<I>& opts = {}) override;
  void tril(coo& l, int32_t& info, const tri_opts<I>& opts = {}, coo* u = nullptr) const override;
  void triu(coo& u, int32_t& info, const tri_opts<I>& opts = {}, coo* l = nullptr) const override;
  // Update-state insertion and printing (kvl_csr_csput.cpp, kvl_csr_print.cpp). csput_a: each
  // triplet adds to (policy add) or overwrites (overwrite, error) the value stored at its
  // position, found in its row's stretch of ja; triplets elsewhere are dropped (info 0); 10,
  // 35, 1121 (any state but update), 4001 (not sorted, unknown policy) under "?_csr_csput_a".
  // print: Matrix Market text, rows in order, each row's entries in storage order, the size
  // line's count the entries the pointers describe.
  void csput_a(I nz, std::span<const I> ia, std::span<const I> ja, std::span<const V> val, I imin, I imax, I jmin,
               I jmax, int32_t& info) override;
  void print(int32_t iout, opt_index_span<int64_t> iv = {}, std::optional<std::string_view> head = {},
             opt_index_span<int64_t> ivr = {}, opt_index_span<int64_t> ivc = {}) const override;

  // Norms, sums and diagonal (kvl_csr_norms.cpp), scalings (kvl_csr_scale.cpp); a unit
  // diagonal counts as the start value 1 of every row and column sum and of the diagonal (and
  // as a candidate of maxval and of every row of spnmi); the scalings store it first
  // (make_nonunit; 4010 "make_nonunit" when the flag stays). Pointers that do not describe the
  // arrays are 1121 under "maxval", "csnmi", "rowsum", ..., "get_diag", "scal", "scals"
  // (result 0, d and values kept). A short d: 36 (1, size, m or n) for the sums, 35 (2, size)
  // for get_diag and scalv. colsum and aclsum set all of d; get_diag zeroes d past min(m, n).
  real_type maxval() const override;
  real_type spnmi() const override;
  void rowsum(std::span<V> d) const override;
  void arwsum(std::span<real_type> d) const override;
  void colsum(std::span<V> d) const override;
  void aclsum(std::span<real_type> d) const override;
  void get_diag(std::span<V> d, int32_t& info) const override;
  void scalv(std::span<const V> d, int32_t& info, std::optional<char> side = {}) override;
  void scals(V d, int32_t& info) override;

  using header::set_cols;
  using header::set_rows;
};

// ECSR: nerwp(1:nnerws) the rows holding entries, increasing.
template <class V>
class ecsr_sparse_mat : public sparse_format<ecsr_sparse_mat<V>, csr_sparse_mat<V, int32_t>> {
 public:
  using csr = csr_sparse_mat<V, int32_t>;
  using coo = coo_sparse_mat<V, int32_t>;
  using object = base_mat<V, int32_t>;

  int32_t nnerws = 0;
  Array1<int32_t> nerwp;

  ecsr_sparse_mat() = default;
  ecsr_sparse_mat(const ecsr_sparse_mat&) = default;  // deep, the list too
  ecsr_sparse_mat& operator=(const ecsr_sparse_mat&) = default;
  ecsr_sparse_mat(ecsr_sparse_mat&&) noexcept = default;
  ecsr_sparse_mat& operator=(ecsr_sparse_mat&&) noexcept = default;
  ~ecsr_sparse_mat() override = default;

  std::string_view get_fmt() const override { return "ECSR "; }
  // Releases nerwp, nnerws 0, then the CSR release.
  void free() override;

  // The row list and the conversions into the class (kvl_ecsr_impl.cpp). Each conversion is the
  // CSR one on this object (the CSR bodies by name, never re-entering this class), then, when
  // it succeeded, cmp_nerwp through the virtual table; a failed one returns its code with the
  // list as it was. mold puts a new null ECSR object in b (4000 "ecsr_mold").
  void mold(std::unique_ptr<object>& b, int32_t& info) const override;
  void cp_from_coo(const coo& b, int32_t& info) override;
  void mv_from_coo(coo& b, int32_t& info) override;
  void cp_from_fmt(const object& b, int32_t& info) override;
  void mv_from_fmt(object& b, int32_t& info) override;
  // nerwp(1:nnerws) from irp: exactly the rows with irp(i+1) > irp(i), whatever their values
  // (none when the pointers do not describe the arrays). A list that cannot be had for m rows
  // is its 4025, nothing scanned, the list empty (nnerws 0, nerwp absent).
  virtual void cmp_nerwp(int32_t& info);

  // Product (kvl_csr_mv_impl.cpp): the CSR checks under "?_csr_csmv"; with beta exactly 1, the
  // plain letter and neither the triangle nor the unit flag, y(i) += alpha (row i) x over the
  // listed rows only (nerwp(1:min(nnerws, its length)), rows outside 1..m skipped), else the
  // CSR product itself.
  void csmv(V alpha, std::span<const V> x, V beta, std::span<V> y, int32_t& info,
            std::optional<char> trans = {}) const override;
};

// The search-and-update step of csput_a on its own (kvl_csr_csput.cpp): nz triplets into the
// values a stores; no sync, no state check. 0, 2 (some row outside), 3 (some position not
// stored); -1 not flagged sorted, -2 a policy but 0, 1, 2 (its debug line first), -3 ia, ja or
// val shorter than nz. nz < 1 does nothing (0).
template <class V, sparse_index I>
int32_t csr_srch_upd(csr_sparse_mat<V, I>& a, I nz, std::span<const I> ia, std::span<const I> ja,
                     std::span<const V> val);

#define KVL_CSR_EXTERN(V)                          \
  extern template class csr_width<V, int32_t>;     \
  extern template class csr_width<V, int64_t>;     \
  extern template class csr_sparse_mat<V, int32_t>; \
  extern template class csr_sparse_mat<V, int64_t>; \
  extern template class ecsr_sparse_mat<V>;
KVL_CSR_EXTERN(float)
KVL_CSR_EXTERN(double)
KVL_CSR_EXTERN(std::complex<float>)
KVL_CSR_EXTERN(std::complex<double>)
#undef KVL_CSR_EXTERN

}  // namespace kvl

// The per-member class names and procedures (kvl_?_csr_allocate_mnnz, ..., kvl_?_cp_csr_from_coo,
// ...): the CSR bodies themselves, not a virtual call. P is the member's prefix ("d", "ld").
#define KVL_CSR_MEMBER(P, V, I)                                                                                 \
  inline void kvl_##P##_csr_allocate_mnnz(I m, I n, kvl::csr_sparse_mat<V, I>& a, std::optional<I> nz = {}) {   \
    a.kvl::csr_sparse_mat<V, I>::allocate_mnnz(m, n, nz);                                                       \
  }                                                                                                             \
  inline void kvl_##P##_csr_reallocate_nz(I nz, kvl::csr_sparse_mat<V, I>& a) {                                 \
    a.kvl::csr_sparse_mat<V, I>::reallocate_nz(nz);                                                             \
  }                                                                                                             \
  inline void kvl_##P##_csr_trim(kvl::csr_sparse_mat<V, I>& a) { a.kvl::csr_sparse_mat<V, I>::trim(); }         \
  inline void kvl_##P##_csr_reinit(kvl::csr_sparse_mat<V, I>& a, std::optional<bool> clear = {}) {              \
    a.kvl::csr_sparse_mat<V, I>::reinit(clear);                                                                 \
  }                                                                                                             \
  inline void kvl_##P##_csr_mold(const kvl::csr_sparse_mat<V, I>& a, std::unique_ptr<kvl::base_mat<V, I>>& b,  \
                                 int32_t& info) {                                                               \
    a.kvl::csr_sparse_mat<V, I>::mold(b, info);                                                                 \
  }                                                                                                             \
  inline void kvl_##P##_cp_csr_from_coo(kvl::csr_sparse_mat<V, I>& a, const kvl::coo_sparse_mat<V, I>& b,       \
                                        int32_t& info) {                                                        \
    a.kvl::csr_sparse_mat<V, I>::cp_from_coo(b, info);                                                          \
  }                                                                                                             \
  inline void kvl_##P##_mv_csr_from_coo(kvl::csr_sparse_mat<V, I>& a, kvl::coo_sparse_mat<V, I>& b,             \
                                        int32_t& info) {                                                        \
    a.kvl::csr_sparse_mat<V, I>::mv_from_coo(b, info);                                                          \
  }                                                                                                             \
  inline void kvl_##P##_cp_csr_to_coo(const kvl::csr_sparse_mat<V, I>& a, kvl::coo_sparse_mat<V, I>& b,         \
                                      int32_t& info) {                                                          \
    a.kvl::csr_sparse_mat<V, I>::cp_to_coo(b, info);                                                            \
  }                                                                                                             \
  inline void kvl_##P##_mv_csr_to_coo(kvl::csr_sparse_mat<V, I>& a, kvl::coo_sparse_mat<V, I>& b, int32_t& info) { \
    a.kvl::csr_sparse_mat<V, I>::mv_to_coo(b, info);                                                            \
  }                                                                                                             \
  inline void kvl_##P##_cp_csr_to_fmt(const kvl::csr_sparse_mat<V, I>& a, kvl::base_mat<V, I>& b, int32_t& info) { \
    a.kvl::csr_sparse_mat<V, I>::cp_to_fmt(b, info);                                                            \
  }                                                                                                             \
  inline void kvl_##P##_cp_csr_from_fmt(kvl::csr_sparse_mat<V, I>& a, const kvl::base_mat<V, I>& b,             \
                                        int32_t& info) {                                                        \
    a.kvl::csr_sparse_mat<V, I>::cp_from_fmt(b, info);                                                          \
  }                                                                                                             \
  inline void kvl_##P##_mv_csr_to_fmt(kvl::csr_sparse_mat<V, I>& a, kvl::base_mat<V, I>& b, int32_t& info) {    \
    a.kvl::csr_sparse_mat<V, I>::mv_to_fmt(b, info);                                                            \
  }                                                                                                             \
  inline void kvl_##P##_mv_csr_from_fmt(kvl::csr_sparse_mat<V, I>& a, kvl::base_mat<V, I>& b, int32_t& info) {  \
    a.kvl::csr_sparse_mat<V, I>::mv_from_fmt(b, info);                                                          \
  }                                                                                                             \
  /* update-state insertion, its search step, and printing */                                                   \
  inline void kvl_##P##_csr_srch_upd(I nz, std::span<const I> ia, std::span<const I> ja, std::span<const V> val, \
                                     kvl::csr_sparse_mat<V, I>& a, I, I, I, I, int32_t& info) {                  \
    info = kvl::csr_srch_upd(a, nz, ia, ja, val);                                                               \
  }                                                                                                             \
  inline void kvl_##P##_csr_csput_a(I nz, std::span<const I> ia, std::span<const I> ja, std::span<const V> val, \
                                    kvl::csr_sparse_mat<V, I>& a, I imin, I imax, I jmin, I jmax, int32_t& info) { \
    a.kvl::csr_sparse_mat<V, I>::csput_a(nz, ia, ja, val, imin, imax, jmin, jmax, info);                        \
  }                                                                                                             \
  inline void kvl_##P##_csr_print(int32_t iout, const kvl::csr_sparse_mat<V, I>& a,                            \
                                  kvl::opt_index_span<int64_t> iv = {}, std::optional<std::string_view> head = {}, \
                                  kvl::opt_index_span<int64_t> ivr = {}, kvl::opt_index_span<int64_t> ivc = {}) { \
    a.kvl::csr_sparse_mat<V, I>::print(iout, iv, head, ivr, ivc);                                               \
  }
// The ECSR procedures (kvl_?_ecsr_cmp_nerwp, kvl_?_ecsr_mold, kvl_?_cp_ecsr_from_coo, ...): the
// ECSR bodies themselves. L is the member's letter.
#define KVL_ECSR_MEMBER(L, V)                                                                                   \
  inline void kvl_##L##_ecsr_cmp_nerwp(kvl::ecsr_sparse_mat<V>& a, int32_t& info) {                            \
    a.kvl::ecsr_sparse_mat<V>::cmp_nerwp(info);                                                                 \
  }                                                                                                             \
  inline void kvl_##L##_ecsr_mold(const kvl::ecsr_sparse_mat<V>& a, std::unique_ptr<kvl::base_mat<V, int32_t>>& b, \
                                  int32_t& info) {                                                              \
    a.kvl::ecsr_sparse_mat<V>::mold(b, info);                                                                   \
  }                                                                                                             \
  inline void kvl_##L##_cp_ecsr_from_coo(kvl::ecsr_sparse_mat<V>& a, const kvl::coo_sparse_mat<V, int32_t>& b,  \
                                         int32_t& info) {                                                       \
    a.kvl::ecsr_sparse_mat<V>::cp_from_coo(b, info);                                                            \
  }                                                                                                             \
  inline void kvl_##L##_mv_ecsr_from_coo(kvl::ecsr_sparse_mat<V>& a, kvl::coo_sparse_mat<V, int32_t>& b,        \
                                         int32_t& info) {                                                       \
    a.kvl::ecsr_sparse_mat<V>::mv_from_coo(b, info);                                                            \
  }                                                                                                             \
  inline void kvl_##L##_cp_ecsr_from_fmt(kvl::ecsr_sparse_mat<V>& a, const kvl::base_mat<V, int32_t>& b,        \
                                         int32_t& info) {                                                       \
    a.kvl::ecsr_sparse_mat<V>::cp_from_fmt(b, info);                                                            \
  }                                                                                                             \
  inline void kvl_##L##_mv_ecsr_from_fmt(kvl::ecsr_sparse_mat<V>& a, kvl::base_mat<V, int32_t>& b, int32_t& info) { \
    a.kvl::ecsr_sparse_mat<V>::mv_from_fmt(b, info);                                                            \
  }
// The extraction procedures (kvl_?_csr_csgetrow, _csgetptn, _tril, _triu): the CSR bodies.
#define KVL_CSR_EXTRACT_MEMBER(P, V, I)                                                                         \
  inline void kvl_##P##_csr_csgetrow(I imin, I imax, const kvl::csr_sparse_mat<V, I>& a, I& nz,                \
                                     kvl::Array1<I>& ia, kvl::Array1<I>& ja, kvl::Array1<V>& val,               \
                                     int32_t& info, const kvl::row_opts<I>& opts = {}) {                        \
    a.kvl::csr_sparse_mat<V, I>::csgetrow(imin, imax, nz, ia, ja, val, info, opts);                             \
  }                                                                                                             \
  inline void kvl_##P##_csr_csgetptn(I imin, I imax, kvl::csr_sparse_mat<V, I>& a, I& nz, kvl::Array1<I>& ia,   \
                                     kvl::Array1<I>& ja, int32_t& info, const kvl::pattern_opts<I>& opts = {}) { \
    a.kvl::csr_sparse_mat<V, I>::csgetptn(imin, imax, nz, ia, ja, info, opts);                                  \
  }                                                                                                             \
  inline void kvl_##P##_csr_tril(const kvl::csr_sparse_mat<V, I>& a, kvl::coo_sparse_mat<V, I>& l, int32_t& info, \
                                 const kvl::tri_opts<I>& opts = {}, kvl::coo_sparse_mat<V, I>* u = nullptr) {    \
    a.kvl::csr_sparse_mat<V, I>::tril(l, info, opts, u);                                                        \
  }                                                                                                             \
  inline void kvl_##P##_csr_triu(const kvl::csr_sparse_mat<V, I>& a, kvl::coo_sparse_mat<V, I>& u, int32_t& info, \
                                 const kvl::tri_opts<I>& opts = {}, kvl::coo_sparse_mat<V, I>* l = nullptr) {    \
    a.kvl::csr_sparse_mat<V, I>::triu(u, info, opts, l);                                                        \
  }
#define KVL_CSR_NAMES(L, V)                                         \
  using kvl_##L##_csr_sparse_mat = kvl::csr_sparse_mat<V, int32_t>;  \
  using kvl_l##L##_csr_sparse_mat = kvl::csr_sparse_mat<V, int64_t>; \
  using kvl_##L##_ecsr_sparse_mat = kvl::ecsr_sparse_mat<V>;         \
  KVL_CSR_MEMBER(L, V, int32_t)                                     \
  KVL_CSR_MEMBER(l##L, V, int64_t)                                  \
  KVL_CSR_EXTRACT_MEMBER(L, V, int32_t)                             \
  KVL_CSR_EXTRACT_MEMBER(l##L, V, int64_t)                          \
  KVL_ECSR_MEMBER(L, V)
KVL_FOR_EACH_VALUE_TYPE(KVL_CSR_NAMES)
#undef KVL_CSR_NAMES
#undef KVL_CSR_EXTRACT_MEMBER
#undef KVL_ECSR_MEMBER
#undef KVL_CSR_MEMBER

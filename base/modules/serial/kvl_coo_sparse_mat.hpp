// COO storage: a sparse matrix as a list of (row, column, value) triplets in three parallel
// owned arrays, for the values s d c z and the index widths 4 (kvl_?_coo_sparse_mat) and 8
// (kvl_l?_coo_sparse_mat) bytes. One class template, kvl::coo_sparse_mat<V, I>, derived from
// the value-typed class of its member through kvl::sparse_format.
//
// Entries are ia(1:nnz), ja(1:nnz), val(1:nnz); slots beyond nnz are spare. An absent array is
// not an empty one (get_size, sizeof_). sort_status: 0 unsorted, 1 by rows, 2 by columns; the
// COO queries read it alone, its setters also set the header's `sorted` flag.
//
// fix normalises in place: sorted by rows (idir 1) or columns (idir 2), entries sharing a
// position merged by the duplicate policy (kvl_coo_fix.hpp has the kernel and its paths).
// Products and solves of the 4-byte members: kvl_coo_width.hpp.
#pragma once

#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/serial/kvl_base_mat.hpp"
#include "korvel/base/modules/serial/kvl_coo_width.hpp"

namespace kvl {

// Per-member routine names of the COO operations ("d_coo_...", "ld_coo_...").
template <class V, sparse_index I>
struct coo_names {
  static constexpr mat_name<V, I> get_nzeros{"?_coo_get_nzeros"}, free{"?_coo_free"};
  static constexpr mat_name<V, I> reallocate_nz{"?_coo_reallocate_nz"}, ensure_size{"?_coo_ensure_size"};
  static constexpr mat_name<V, I> csput_a_impl{"?_coo_csput_a_impl"};
};

template <class V, sparse_index I>
class coo_sparse_mat : public sparse_format<coo_sparse_mat<V, I>, coo_width<V, I>> {
 public:
  using header = base_sparse_mat<I>;
  using names = coo_names<V, I>;

  I nnz = 0;
  Array1<I> ia, ja;
  Array1<V> val;
  int32_t sort_status = kvl_unsorted_;

  coo_sparse_mat() = default;
  coo_sparse_mat(const coo_sparse_mat&) = default;  // deep: every present array duplicated
  coo_sparse_mat& operator=(const coo_sparse_mat&) = default;
  coo_sparse_mat(coo_sparse_mat&&) noexcept = default;
  coo_sparse_mat& operator=(coo_sparse_mat&&) noexcept = default;
  ~coo_sparse_mat() override = default;  // releases the arrays only

  std::string_view get_fmt() const override { return "COO  "; }
  void free() override;
  I get_nzeros() const override { return nnz; }
  // The smallest length among the present arrays; -1 when all are absent.
  I get_size() const override;
  bool is_by_cols() const override { return sort_status == kvl_col_major_; }
  bool is_by_rows() const override { return sort_status == kvl_row_major_; }
  bool is_sorted() const override { return is_by_rows() || is_by_cols(); }
  // 3 index sizes plus the present arrays' bytes, from the process-wide byte sizes.
  int64_t sizeof_() const override;
  // The header transpose, then ia and ja exchanged whole; status unsorted. The complex members'
  // transc_1mat also conjugates all of the present val, spare slots included.
  void transc_1mat() override;
  void transp_1mat() override;

  // Capacity and storage management (kvl_coo_storage.cpp). allocate_mnnz: shape, capacity
  // max(nz, 1) or max(7m, 7n, 1), build state, status 0; reallocate_nz and trim give the three
  // arrays one exact length, ensure_size grows each by the 1.25 rule; reinit opens an assembled
  // matrix for updates; mold puts a new null COO object in b; clean_zeros drops stored zeros
  // off the diagonal (4 bytes: then fix), clean_negidx entries with an index below 1.
  void allocate_mnnz(I m, I n, std::optional<I> nz = {}) override;
  void reallocate_nz(I nz) override;
  virtual void ensure_size(I nz);
  void trim() override;
  void reinit(std::optional<bool> clear = {}) override;
  void mold(std::unique_ptr<base_mat<V, I>>& b, int32_t& info) const override;
  void clean_zeros(int32_t& info) override;
  virtual void clean_negidx(int32_t& info);
  I get_nz_row(I idx) const override;
  // Insertion (kvl_coo_csput.cpp): build state appends the triplets inside the window, update
  // state adds to or overwrites stored entries of row-sorted storage.
  void csput_a(I nz, std::span<const I> ia, std::span<const I> ja, std::span<const V> val, I imin, I imax, I jmin,
               I jmax, int32_t& info) override;

  // Norms, sums, diagonal, scalings, combination and comparison (kvl_coo_norms.cpp,
  // kvl_coo_scale.cpp, kvl_coo_combine.cpp): entries outside the matrix are skipped; a unit
  // diagonal counts as a start value of 1 (maxval: a candidate), the scalings store it first.
  using real_type = typename type_traits<V>::real_type;
  real_type maxval() const override;
  real_type spnmi() const override;
  real_type spnm1() const override;
  void rowsum(std::span<V> d) const override;
  void arwsum(std::span<real_type> d) const override;
  void colsum(std::span<V> d) const override;
  void aclsum(std::span<real_type> d) const override;
  void get_diag(std::span<V> d, int32_t& info) const override;
  void scalv(std::span<const V> d, int32_t& info, std::optional<char> side = {}) override;
  void scals(V d, int32_t& info) override;
  void scalpid(V d, int32_t& info) override;
  void spaxpby(V alpha, V beta, const base_mat<V, I>& b, int32_t& info) override;
  bool cmpval(V val, real_type tol, int32_t& info) const override;
  bool cmpmat(const base_mat<V, I>& b, real_type tol, int32_t& info) const override;

  // Copies, moves and the fmt forms (kvl_coo_copy.cpp): a copy leaves max(nnz, 1) slots, a move
  // hands the three arrays over, both normalise unless sorted by rows; the fmt forms call b's own.
  void cp_to_coo(coo_sparse_mat& b, int32_t& info) const override;
  void cp_from_coo(const coo_sparse_mat& b, int32_t& info) override;
  void mv_to_coo(coo_sparse_mat& b, int32_t& info) override;
  void mv_from_coo(coo_sparse_mat& b, int32_t& info) override;
  void cp_to_fmt(base_mat<V, I>& b, int32_t& info) const override;
  void cp_from_fmt(const base_mat<V, I>& b, int32_t& info) override;
  void mv_to_fmt(base_mat<V, I>& b, int32_t& info) override;
  void mv_from_fmt(base_mat<V, I>& b, int32_t& info) override;
  // Extraction and printing (kvl_coo_getrow.cpp, kvl_coo_tri.cpp, kvl_coo_print.cpp): rows and
  // patterns of a window, by bisection on row-sorted storage, else by one scan; the triangles
  // of the 4-byte members (the 8-byte ones keep the generic triangles); Matrix Market text.
  void csgetrow(I imin, I imax, I& nz, Array1<I>& ia, Array1<I>& ja, Array1<V>& val, int32_t& info,
                const row_opts<I>& opts = {}) const override;
  void csgetptn(I imin, I imax, I& nz, Array1<I>& ia, Array1<I>& ja, int32_t& info,
                const pattern_opts<I>& opts = {}) override;
  void tril(coo_sparse_mat& l, int32_t& info, const tri_opts<I>& opts = {},
            coo_sparse_mat* u = nullptr) const override;
  void triu(coo_sparse_mat& u, int32_t& info, const tri_opts<I>& opts = {},
            coo_sparse_mat* l = nullptr) const override;
  void print(int32_t iout, opt_index_span<int64_t> iv = {}, std::optional<std::string_view> head = {},
             opt_index_span<int64_t> ivr = {}, opt_index_span<int64_t> ivc = {}) const override;

  // Normal form in direction idir (1 rows, 2 columns; default 1); with fewer than two entries
  // only the count, status (idir unchecked), state and host flag are set.
  virtual void fix(int32_t& info, std::optional<int32_t> idir = {});
  virtual int32_t get_sort_status() const { return sort_status; }
  virtual void set_by_rows() {
    sort_status = kvl_row_major_;
    this->set_sorted();
  }
  virtual void set_by_cols() {
    sort_status = kvl_col_major_;
    this->set_sorted();
  }
  virtual void set_sort_status(int32_t ist) {
    sort_status = ist;
    this->set_sorted(ist == kvl_row_major_ || ist == kvl_col_major_);
  }

  // Count setters, unchecked (a virtual cannot carry the width's constraint).
  void set_nzeros(int32_t nz)
    requires std::is_same_v<I, int32_t>
  {
    nnz = nz;
  }
  void iset_nzeros(int32_t nz)
    requires std::is_same_v<I, int64_t>
  {
    nnz = nz;
  }
  void lset_nzeros(int64_t nz)
    requires std::is_same_v<I, int64_t>
  {
    nnz = nz;
  }
  // The count in the member's own width (set_nzeros or lset_nzeros), for code over both; the
  // shape: the header's set_rows and set_cols.
  void set_count(I nz) { nnz = nz; }
  using header::set_cols;
  using header::set_rows;
};

// The array worker: normalises the triplets ia(1:nzin), ja(1:nzin), val(1:nzin) (read no
// further than the shortest span) in direction idir and writes the merged count to nzout.
// With nzin < 2 it returns at once, nzout untouched. Records under "kvl_fixcoo".
template <class V, sparse_index I>
void fix_coo_inner(I nr, I nc, I nzin, int32_t dupl, std::span<I> ia, std::span<I> ja, std::span<V> val, I& nzout,
                   int32_t& info, std::optional<int32_t> idir = {});
// Row order of the 4-byte worker; iaux is used when it holds nzin + 2 elements.
template <class V>
void fix_coo_inner_rowmajor(int32_t nr, int32_t nc, int32_t nzin, int32_t dupl, std::span<int32_t> ia,
                            std::span<int32_t> ja, std::span<V> val, std::span<int32_t> iaux, int32_t& nzout,
                            int32_t& info);

#define KVL_COO_EXTERN(V)                          \
  extern template class coo_sparse_mat<V, int32_t>; \
  extern template class coo_sparse_mat<V, int64_t>;
KVL_COO_EXTERN(float)
KVL_COO_EXTERN(double)
KVL_COO_EXTERN(std::complex<float>)
KVL_COO_EXTERN(std::complex<double>)
#undef KVL_COO_EXTERN

}  // namespace kvl

// The per-member class names and normalisation routines.
#define KVL_COO_NAMES(L, V)                                                                                     \
  using kvl_##L##_coo_sparse_mat = kvl::coo_sparse_mat<V, int32_t>;                                           \
  using kvl_l##L##_coo_sparse_mat = kvl::coo_sparse_mat<V, int64_t>;                                          \
  inline void kvl_##L##_fix_coo(kvl_##L##_coo_sparse_mat& a, int32_t& info, std::optional<int32_t> idir = {}) { \
    a.fix(info, idir);                                                                                        \
  }                                                                                                           \
  inline void kvl_l##L##_fix_coo(kvl_l##L##_coo_sparse_mat& a, int32_t& info,                                 \
                                 std::optional<int32_t> idir = {}) {                                          \
    a.fix(info, idir);                                                                                        \
  }                                                                                                           \
  inline void kvl_##L##_fix_coo_inner(int32_t nr, int32_t nc, int32_t nzin, int32_t dupl,                     \
                                      std::span<int32_t> ia, std::span<int32_t> ja, std::span<V> val,         \
                                      int32_t& nzout, int32_t& info, std::optional<int32_t> idir = {}) {      \
    kvl::fix_coo_inner<V, int32_t>(nr, nc, nzin, dupl, ia, ja, val, nzout, info, idir);                       \
  }                                                                                                           \
  inline void kvl_l##L##_fix_coo_inner(int64_t nr, int64_t nc, int64_t nzin, int32_t dupl,                    \
                                       std::span<int64_t> ia, std::span<int64_t> ja, std::span<V> val,        \
                                       int64_t& nzout, int32_t& info, std::optional<int32_t> idir = {}) {     \
    kvl::fix_coo_inner<V, int64_t>(nr, nc, nzin, dupl, ia, ja, val, nzout, info, idir);                       \
  }                                                                                                           \
  inline void kvl_##L##_fix_coo_inner_rowmajor(int32_t nr, int32_t nc, int32_t nzin, int32_t dupl,            \
                                               std::span<int32_t> ia, std::span<int32_t> ja,                  \
                                               std::span<V> val, std::span<int32_t> iaux, int32_t& nzout,     \
                                               int32_t& info) {                                               \
    kvl::fix_coo_inner_rowmajor<V>(nr, nc, nzin, dupl, ia, ja, val, iaux, nzout, info);                       \
  }
KVL_COO_NAMES(s, float)
KVL_COO_NAMES(d, double)
KVL_COO_NAMES(c, std::complex<float>)
KVL_COO_NAMES(z, std::complex<double>)
#undef KVL_COO_NAMES

// The per-member extraction and printing procedures (kvl_?_coo_csgetrow, _csgetptn, _print, and
// kvl_?_coo_tril, _triu of the 4-byte members): the COO bodies, not a virtual call.
#define KVL_COO_EXTRACT_NAMES_W(P, V, I)                                                                      \
  inline void kvl_##P##_coo_csgetrow(I imin, I imax, const kvl::coo_sparse_mat<V, I>& a, I& nz,              \
                                     kvl::Array1<I>& ia, kvl::Array1<I>& ja, kvl::Array1<V>& val,             \
                                     int32_t& info, const kvl::row_opts<I>& opts = {}) {                      \
    a.kvl::coo_sparse_mat<V, I>::csgetrow(imin, imax, nz, ia, ja, val, info, opts);                           \
  }                                                                                                           \
  inline void kvl_##P##_coo_csgetptn(I imin, I imax, kvl::coo_sparse_mat<V, I>& a, I& nz, kvl::Array1<I>& ia, \
                                     kvl::Array1<I>& ja, int32_t& info, const kvl::pattern_opts<I>& opts = {}) { \
    a.kvl::coo_sparse_mat<V, I>::csgetptn(imin, imax, nz, ia, ja, info, opts);                                \
  }                                                                                                           \
  inline void kvl_##P##_coo_print(int32_t iout, const kvl::coo_sparse_mat<V, I>& a,                           \
                                  kvl::opt_index_span<int64_t> iv = {},                                       \
                                  std::optional<std::string_view> head = {},                                  \
                                  kvl::opt_index_span<int64_t> ivr = {}, kvl::opt_index_span<int64_t> ivc = {}) { \
    a.kvl::coo_sparse_mat<V, I>::print(iout, iv, head, ivr, ivc);                                             \
  }
#define KVL_COO_EXTRACT_NAMES(L, V)                                                                           \
  KVL_COO_EXTRACT_NAMES_W(L, V, int32_t)                                                                      \
  KVL_COO_EXTRACT_NAMES_W(l##L, V, int64_t)                                                                   \
  inline void kvl_##L##_coo_tril(const kvl::coo_sparse_mat<V, int32_t>& a, kvl::coo_sparse_mat<V, int32_t>& l, \
                                 int32_t& info, const kvl::tri_opts<int32_t>& opts = {},                      \
                                 kvl::coo_sparse_mat<V, int32_t>* u = nullptr) {                              \
    a.kvl::coo_sparse_mat<V, int32_t>::tril(l, info, opts, u);                                                \
  }                                                                                                           \
  inline void kvl_##L##_coo_triu(const kvl::coo_sparse_mat<V, int32_t>& a, kvl::coo_sparse_mat<V, int32_t>& u, \
                                 int32_t& info, const kvl::tri_opts<int32_t>& opts = {},                      \
                                 kvl::coo_sparse_mat<V, int32_t>* l = nullptr) {                              \
    a.kvl::coo_sparse_mat<V, int32_t>::triu(u, info, opts, l);                                                \
  }
KVL_FOR_EACH_VALUE_TYPE(KVL_COO_EXTRACT_NAMES)
#undef KVL_COO_EXTRACT_NAMES
#undef KVL_COO_EXTRACT_NAMES_W

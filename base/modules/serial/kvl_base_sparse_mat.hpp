// Sparse matrix header classes: the root of every sparse storage class, one template over the
// width of the sizes (kvl_base_sparse_mat: 4 bytes, kvl_lbase_sparse_mat: 8 bytes).
//
// The header holds the sizes, the life-cycle state, the duplicate policy and six flags; it
// answers and sets them (setters test nothing), transposes itself, and carries the host hooks.
// The storage operations (allocation, release, pattern extraction, counts, printing) have
// defaults that report a missing override (code 700, through kvl::report_missing_override);
// get_neigh works through the receiver's csgetptn, one virtual call per row.
//
//   header_core<I>        fields, queries, setters, hooks, transposes, storage defaults
//   base_sparse_mat<I>    the width's own setters (4 bytes: set_nrows/set_ncols; 8 bytes: the
//                         4-byte adapters set_inrows, allocate_imnnz, reallocate_inz, ...),
//                         and set_rows/set_cols, the shape through them in either width
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/kvl_const.hpp"

// Sparse-product implementations (the selector only stores the choice).
inline constexpr int32_t spspmm_serial = 0;
inline constexpr int32_t spspmm_omp_gustavson = 1;
inline constexpr int32_t spspmm_omp_gustavson_1d = 2;
inline constexpr int32_t spspmm_serial_rb_tree = 3;
inline constexpr int32_t spspmm_omp_rb_tree = 4;
inline constexpr int32_t spspmm_omp_two_pass = 5;

// 0..5 is stored; any other value keeps the selector and writes " Invalid implementation id"
// and the value as a free-form line on standard output.
void kvl_set_spspmm_impl(int32_t impl_id);
int32_t kvl_get_spspmm_impl();

namespace kvl {

template <class I>
concept sparse_index = std::is_same_v<I, int32_t> || std::is_same_v<I, int64_t>;

// The index width the other way round (the partner of the width conversions).
template <sparse_index I>
using other_index_t = std::conditional_t<std::is_same_v<I, int32_t>, int64_t, int32_t>;

// A caller's read-only index array, absent or present with its length.
template <class I>
using opt_index_span = std::optional<std::span<const I>>;

// The options of the pattern extraction (csgetptn), handed on whole. Absent stays absent:
// the callee's defaults apply.
template <sparse_index I>
struct pattern_opts {
  std::optional<I> jmin{}, jmax{};
  opt_index_span<I> iren{};
  std::optional<bool> append{};
  std::optional<I> nzin{};
  std::optional<bool> rscale{}, cscale{};
};

// The missing-override report: error 700 under `routine` with the trimmed format name as text
// and no integers, then the serial handler with the action in force. Returns 700.
int32_t report_missing_override(std::string_view routine, std::string_view fmt);

template <sparse_index I>
class base_sparse_mat;

template <sparse_index I>
class header_core {
 public:
  using index_type = I;

  // The header record, in declaration order, all zero.
  I m = 0;
  I n = 0;
  int32_t state = kvl_spmat_null_;
  int32_t duplicate = kvl_dupl_add_;
  bool symmetric = false;
  bool triangle = false;
  bool upper = false;
  bool unitd = false;
  bool sorted = false;
  bool repeatable_updates = false;

  virtual ~header_core() = default;

  virtual void asb();  // sync(), then set_asb(), both through the virtual table
  virtual void allocate_mnnz(I m, I n, std::optional<I> nz = {});
  // Rows imin..imax: nz entries, their indices in ia(1:nz), ja(1:nz) (grown as needed).
  virtual void csgetptn(I imin, I imax, I& nz, Array1<I>& ia, Array1<I>& ja, int32_t& info,
                        const pattern_opts<I>& opts = {});
  virtual std::string_view get_fmt() const;  // 5 characters, blank-padded
  virtual int32_t get_dupl() const;
  virtual void free();
  // The sorted distinct indices reached from row idx in up to lev levels (default 1) in
  // neigh(1:n). Indices outside 1..rows and idx itself are kept but not expanded.
  virtual void get_neigh(I idx, Array1<I>& neigh, I& n, int32_t& info, std::optional<I> lev = {});
  virtual I get_nrows() const;
  virtual I get_nzeros() const;
  virtual I get_nz_row(I idx) const;
  virtual bool has_update() const;
  virtual bool is_asb() const;
  virtual bool has_xt_tri() const;
  virtual int32_t get_state() const;
  virtual I get_size() const;
  virtual I get_ncols() const;
  virtual bool is_by_cols() const;
  virtual bool is_host() const;
  virtual bool is_dev() const;
  virtual bool is_lower() const;
  virtual bool is_by_rows() const;
  virtual bool is_repeatable_updates() const;
  virtual bool is_sorted() const;
  virtual bool is_symmetric() const;
  virtual bool is_triangle() const;
  virtual bool is_upd() const;
  virtual void print(int32_t iout, opt_index_span<int64_t> iv = {}, std::optional<std::string_view> head = {},
                     opt_index_span<int64_t> ivr = {}, opt_index_span<int64_t> ivc = {}) const;
  virtual bool is_upper() const;
  virtual bool is_unit() const;
  virtual bool is_sync() const;
  virtual bool is_null() const;
  virtual void reinit(std::optional<bool> clear = {});
  virtual void set_asb();
  virtual void reallocate_nz(I nz);
  virtual void set_dev();
  virtual void set_host();
  virtual void set_null();
  virtual void set_sorted(bool val = true);
  virtual void set_repeatable_updates(bool val = true);
  virtual void set_symmetric(bool val = true);
  virtual void set_state(I n);  // the 8-byte class keeps the low 32 bits
  virtual void set_triangle(bool val = true);
  virtual void set_upper(bool val = true);
  virtual void set_upd();
  virtual void set_unit(bool val = true);
  virtual int64_t sizeof_() const;
  virtual void sync();
  // Header transposes. transp_2mat reads this header before it resets b, so b may be *this.
  virtual void transc_2mat(base_sparse_mat<I>& b) const;
  virtual void transc_1mat();
  virtual void transp_1mat();
  virtual void trim();
  virtual void transp_2mat(base_sparse_mat<I>& b) const;
  virtual void set_sync();
  virtual void set_lower(bool val = true);  // upper = not val; triangle unchanged
  virtual void set_dupl(int32_t n);
  virtual void set_bld();
  virtual bool is_bld() const;

 protected:
  header_core() = default;
  header_core(const header_core&) = default;
  header_core& operator=(const header_core&) = default;
  header_core(header_core&&) noexcept = default;
  header_core& operator=(header_core&&) noexcept = default;

  // The ten fields of `o`, copied.
  void assign_header(const header_core& o) {
    m = o.m, n = o.n, state = o.state, duplicate = o.duplicate, symmetric = o.symmetric, triangle = o.triangle,
    upper = o.upper, unitd = o.unitd, sorted = o.sorted, repeatable_updates = o.repeatable_updates;
  }
  // The report of a missing override under `routine`, naming this object's format.
  int32_t missing(std::string_view routine) const { return report_missing_override(routine, get_fmt()); }
};

template <>
class base_sparse_mat<int32_t> : public header_core<int32_t> {
 public:
  base_sparse_mat() = default;
  base_sparse_mat(const base_sparse_mat&) = default;
  base_sparse_mat& operator=(const base_sparse_mat&) = default;
  base_sparse_mat(base_sparse_mat&&) noexcept = default;
  base_sparse_mat& operator=(base_sparse_mat&&) noexcept = default;

  virtual void set_nrows(int32_t m);
  virtual void set_ncols(int32_t n);
  // The shape in the width's own setters, for code over both widths.
  void set_rows(int32_t m) { set_nrows(m); }
  void set_cols(int32_t n) { set_ncols(n); }
};

template <>
class base_sparse_mat<int64_t> : public header_core<int64_t> {
 public:
  base_sparse_mat() = default;
  base_sparse_mat(const base_sparse_mat&) = default;
  base_sparse_mat& operator=(const base_sparse_mat&) = default;
  base_sparse_mat(base_sparse_mat&&) noexcept = default;
  base_sparse_mat& operator=(base_sparse_mat&&) noexcept = default;

  // 4-byte adapters: the values widened with their sign, then the 8-byte operation.
  virtual void allocate_imnnz(int32_t m, int32_t n, std::optional<int32_t> nz = {});
  virtual void reallocate_inz(int32_t nz);
  virtual void set_incols(int32_t n);
  virtual void set_inrows(int32_t m);
  virtual void set_lnrows(int64_t m);
  virtual void set_lncols(int64_t n);
  // The shape in the width's own setters, for code over both widths.
  void set_rows(int64_t m) { set_lnrows(m); }
  void set_cols(int64_t n) { set_lncols(n); }
};

extern template class header_core<int32_t>;
extern template class header_core<int64_t>;

}  // namespace kvl

using kvl_base_sparse_mat = kvl::base_sparse_mat<int32_t>;
using kvl_lbase_sparse_mat = kvl::base_sparse_mat<int64_t>;

// Header copies between the widths: sizes (ib gets the low 32 bits, lb the sign-extended
// values), state, policy and the flags but `symmetric`, which keeps the target's value.
void kvl_base_from_lbase(kvl_base_sparse_mat& ib, const kvl_lbase_sparse_mat& lb);
void kvl_lbase_from_base(kvl_lbase_sparse_mat& lb, const kvl_base_sparse_mat& ib);

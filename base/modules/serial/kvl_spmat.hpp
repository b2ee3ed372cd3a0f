// Sparse matrix containers: the handle through which users hold a sparse matrix, for the
// values s d c z and the index widths 4 (kvl_?spmat_type) and 8 (kvl_l?spmat_type) bytes. A
// container owns one polymorphic storage object `a` (any class derived from
// kvl::base_mat<V, I>: COO, CSR, ECSR, CSC), or none, and forwards nearly every operation to it
// after a state check; the matrix state is the storage's. The 4-byte containers also own the
// diagonal and off-diagonal blocks of a split (`ad`, `and_`), the remote-build setting and the
// remote-build buffer `rmta` (an 8-byte COO object).
//
// One class template in layers, as the storage classes:
//   spmat_common<V, I>  the operations of both widths;
//   spmat_width<V, I>   4 bytes: blocks, remote build, set_nrows/set_ncols;
//                       8 bytes: set_lnrows/set_lncols and the 4-byte adapters;
//   spmat<V, I>         the container itself.
// Every operation is virtual. Copies are exact: each present object through its own class's
// copy (make_copy), rmta through COO's; a copy that cannot be had ends the run. Moves hand the
// objects over.
//
// Frame of an operation (base/serial/impl/kvl_spmat_frame.hpp): the error action saved and
// switched to return, or only read (a scope opens on a failure), or none; a state check
// (storage present, not null, build or update) whose failure is 1121 under the operation's
// routine name; a failing storage operation goes to the serial handler with its own records.
// Without storage the queries give 0, -1 (get_dupl), "NULL ", true (is_null, is_host, is_sync)
// or false, and the operations with an error path push 1121 under their routine name.
//
// Extraction, triangles, products, solves, norms, sums, scalings and comparisons are the
// storage's own operations: the container tests that it holds a matrix, builds the COO objects
// that receive blocks and triangles, and allocates the result arrays of the sums.
//
// New storage objects are empty objects of a class (make_empty): a mold's dynamic class (its
// contents never read), a class of kvl::mat_classes, or the registered default
// (kvl_mat_defaults.hpp). A mold, or a source, that belongs to what an operation releases is
// taken first. A failed conversion keeps the matrix: the old object stays unless the move
// emptied it, and then the new one holds what the move left.
#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/serial/kvl_base_mat.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_mat_classes.hpp"
#include "korvel/base/modules/serial/kvl_mat_defaults.hpp"

namespace kvl {

template <class T>
class vect;

// Options of the container's block extraction (csgetblk), handed on to the storage's whole.
template <sparse_index I>
struct block_opts {
  std::optional<I> jmin{}, jmax{};
  opt_index_span<I> iren{};
  std::optional<bool> append{};
  std::optional<bool> rscale{}, cscale{};
};

// ---- Operations of both widths ----
template <sparse_value V, sparse_index I>
class spmat_common {
 public:
  using value_type = V;
  using index_type = I;
  using object = base_mat<V, I>;
  using holder = std::unique_ptr<object>;
  using coo = coo_sparse_mat<V, I>;
  using container = spmat<V, I>;

  holder a;  // the matrix; absent: the container holds none

  virtual ~spmat_common() = default;

  // ---- Life cycle ----
  // An empty nr x nc matrix in the build state with room for nz entries (the class's default
  // when absent), of mold's class, else of the class `type` names as given ("CSR", "CSC";
  // trailing blanks ignored; any other text COO), else COO. The matrix is released first.
  // nr or nc below 0: 10 (the storage's record); a storage left without room: 4010
  // "allocate_mnnz"; neither is built.
  virtual void csall(I nr, I nc, int32_t& info, std::optional<I> nz = {},
                     std::optional<std::string_view> type = {}, const object* mold = nullptr);
  virtual void reall(I nz);
  virtual void trim();
  // The matrix and (4 bytes) the remote-build buffer released, remote build 0; blocks kept.
  virtual void free();
  // Assembled, in mold's class, else in the registered default's (all blocks converted).
  virtual void asb(const object* mold = nullptr);
  virtual void reinit(std::optional<bool> clear = {});
  // b released, then given a new empty object of the matrix's class (of the base class
  // without storage); b stays absent when it cannot be had.
  virtual void mold(holder& b) const;
  // The storage object handed to b (b released first); only `a` moves.
  virtual void move_alloc(container& b, int32_t& info);
  // b released, then given a copy of the matrix in its class; only `a` is copied.
  virtual void clone(container& b, int32_t& info) const;
  virtual void get_neigh(I idx, Array1<I>& neigh, I& n, int32_t& info, std::optional<I> lev = {});

  // ---- State and duplicate policy ----
  virtual bool is_null() const;
  virtual bool is_bld() const;
  virtual bool is_upd() const;
  virtual bool is_asb() const;
  virtual void set_null();
  virtual void set_bld();
  virtual void set_upd();
  virtual void set_asb();
  virtual void set_dupl(int32_t n);

  // ---- Insertion (build or update state) ----
  virtual void csput_a(I nz, std::span<const I> ia, std::span<const I> ja, std::span<const V> val, I imin, I imax,
                       I jmin, I jmax, int32_t& info);
  virtual void csput_v(I nz, vect<I>& ia, vect<I>& ja, vect<V>& val, I imin, I imax, I jmin, I jmax, int32_t& info);

  // ---- Format conversion ----
  // b (released first) gets the matrix in the format `type` names (upper-cased: COO, CSR,
  // CSC) or mold's class, else (4 bytes) CSR or (8 bytes) the registered default; trimmed and
  // assembled. dupl (else add for a build-state source) is the policy the entries are merged
  // by. upd has no effect.
  virtual void cscnv_np(container& b, int32_t& info, std::optional<std::string_view> type = {},
                        const object* mold = nullptr, std::optional<int32_t> upd = {},
                        std::optional<int32_t> dupl = {}) const;
  virtual void cscnv_ip(int32_t& info, std::optional<std::string_view> type = {}, const object* mold = nullptr,
                        std::optional<int32_t> dupl = {});
  // b, reset in its own class, gets the matrix from a row-sorted, merged COO copy.
  virtual void cscnv_base(object& b, int32_t& info, std::optional<int32_t> dupl = {}) const;
  // Transfers with a storage object of the same width (no status: failures reach the stack).
  virtual void mv_from_b(object& b);
  virtual void cp_from_b(const object& b);
  virtual void mv_to_b(object& b);
  virtual void cp_to_b(object& b) const;

  // ---- Header queries ----
  virtual I get_nrows() const;
  virtual I get_ncols() const;
  virtual I get_nzeros() const;
  virtual I get_size() const;
  virtual I get_nz_row(I idx) const;
  virtual int32_t get_dupl() const;
  virtual std::string_view get_fmt() const;
  virtual int64_t sizeof_() const;  // `a` alone
  virtual bool is_sorted() const;
  virtual bool is_by_rows() const;
  virtual bool is_by_cols() const;
  virtual bool is_triangle() const;
  virtual bool is_symmetric() const;
  virtual bool is_unit() const;
  virtual bool is_upper() const;
  virtual bool is_lower() const;  // not is_upper: true for every matrix not flagged triangular
  virtual bool is_repeatable_updates() const;
  virtual bool is_sync() const;
  virtual bool is_host() const;
  virtual bool is_dev() const;

  // ---- Header setters (an absent val: the storage's default) ----
  virtual void set_sorted(std::optional<bool> val = {});
  virtual void set_triangle(std::optional<bool> val = {});
  virtual void set_symmetric(std::optional<bool> val = {});
  virtual void set_unit(std::optional<bool> val = {});
  virtual void set_lower(std::optional<bool> val = {});
  virtual void set_upper(std::optional<bool> val = {});
  // Without storage these do nothing and report nothing.
  virtual void set_repeatable_updates(std::optional<bool> val = {});
  virtual void set_sync();
  virtual void set_host();
  virtual void set_dev();
  virtual void sync();
  virtual void clean_zeros(int32_t& info);

  // ---- Printing: the storage's Matrix Market text, every option handed on as given ----
  // print_i writes on the connected unit iout. print_n opens fname (created, or replaced) on
  // the first unit above kvl_err_unit, kvl_inp_unit and kvl_out_unit not connected, up to 99,
  // prints and closes it; no such unit, or an open that fails, is only a line on kvl_err_unit.
  // Without storage both push 1121 "sparse_print" and touch no unit.
  virtual void print_i(int32_t iout, opt_index_span<int64_t> iv = {}, std::optional<std::string_view> head = {},
                       opt_index_span<int64_t> ivr = {}, opt_index_span<int64_t> ivc = {}) const;
  virtual void print_n(std::string_view fname, opt_index_span<int64_t> iv = {},
                       std::optional<std::string_view> head = {}, opt_index_span<int64_t> ivr = {},
                       opt_index_span<int64_t> ivc = {}) const;

  // ---- Extraction and triangles (base/serial/impl/kvl_spmat_extract_impl.hpp) ----
  // Rows imin..imax of the matrix through the storage's own operation, the options as given
  // (absent stays absent); 1121 "csget" without a matrix (null state included).
  virtual void csgetptn(I imin, I imax, I& nz, Array1<I>& ia, Array1<I>& ja, int32_t& info,
                        const pattern_opts<I>& opts = {}) const;
  virtual void csgetrow(I imin, I imax, I& nz, Array1<I>& ia, Array1<I>& ja, Array1<V>& val, int32_t& info,
                        const row_opts<I>& opts = {}) const;
  // b's matrix becomes the block in COO, assembled and sorted by rows (b's other parts kept).
  // With append, b's matrix (any class) comes first and the block is merged into it by b's
  // policy; when the extraction fails b keeps its matrix in its class. b may be this container.
  virtual void csgetblk(I imin, I imax, container& b, int32_t& info, const block_opts<I>& opts = {}) const;
  // The parts along the diagonal (defaults of the storage's tril/triu) in the outputs, each in
  // the source's class; the outputs are emptied first (blocks kept), the second part, when
  // asked for, filled first. An output may be this container.
  virtual void tril(container& l, int32_t& info, const tri_opts<I>& opts = {}, container* u = nullptr) const;
  virtual void triu(container& u, int32_t& info, const tri_opts<I>& opts = {}, container* l = nullptr) const;

  // ---- Norms, sums, diagonal, scalings, comparisons (kvl_spmat_measure_impl.hpp) ----
  // Without a matrix: 1121 under the routine name (maxval, csnmi, csnm1 read the action and
  // give 0). The result arrays start at zero, max(1, count) long, absent after a failure.
  using real_type = typename type_traits<V>::real_type;
  virtual real_type maxval() const;
  virtual real_type spnmi() const;
  virtual real_type spnm1() const;
  virtual Array1<V> rowsum(int32_t& info) const;
  virtual Array1<real_type> arwsum(int32_t& info) const;
  virtual Array1<V> colsum(int32_t& info) const;
  virtual Array1<real_type> aclsum(int32_t& info) const;
  virtual Array1<V> get_diag(int32_t& info) const;
  virtual void scalv(std::span<const V> d, int32_t& info, std::optional<char> side = {});
  virtual void scals(V d, int32_t& info);
  virtual void scalpid(V d, int32_t& info);
  // b must hold a matrix too (1121 under "spaxby" / "cmpmat", a unchanged, cmpmat false).
  virtual void spaxpby(V alpha, V beta, const container& b, int32_t& info);
  virtual bool cmpval(V val, real_type tol, int32_t& info) const;
  virtual bool cmpmat(const container& b, real_type tol, int32_t& info) const;

  // ---- Clipping and transposes (bodies: kvl_spmat_clip_impl.cpp) ----
  // The entries of the window opts (handed on whole to the storage's csclip, absent stays
  // absent) as a new COO matrix: into b (released first; b being this container: in place),
  // in place, or into the COO object b (reset first). A working object that cannot be had is
  // 4000 "csclip"; a failing clip is the storage's code, m_csclip's b then without storage,
  // the _ip form's matrix unchanged. Without a matrix: 1121 "csclip", b kept (b_csclip: reset).
  virtual void m_csclip(container& b, int32_t& info, const clip_opts<I>& opts = {}) const;
  virtual void m_csclip_ip(int32_t& info, const clip_opts<I>& opts = {});
  virtual void b_csclip(coo& b, int32_t& info, const clip_opts<I>& opts = {}) const;
  // The matrix without its stored diagonal, in COO with the matrix's header, the other
  // entries in row order: into b (released first), or in place. A copy or move into COO that
  // fails is 4000 "clip_diag" (b unchanged; in place: as the move left it); without a
  // matrix 1121 "clip_diag".
  virtual void clip_d(container& b, int32_t& info) const;
  virtual void clip_d_ip(int32_t& info);
  // Transpose and conjugate transpose, in place or into b (released first, then given a new
  // object of the matrix's class: 4000 when it cannot be had), by the storage's own
  // operation; the blocks stay as they are. Without a matrix 1121 "transp" / "transc", b kept.
  virtual void transp_1mat();
  virtual void transc_1mat();
  virtual void transp_2mat(container& b) const;
  virtual void transc_2mat(container& b) const;

 protected:
  spmat_common() = default;
  spmat_common(const spmat_common& o);
  spmat_common& operator=(const spmat_common& o);
  spmat_common(spmat_common&&) noexcept = default;
  spmat_common& operator=(spmat_common&&) noexcept = default;

  container& self() { return static_cast<container&>(*this); }
  const container& self() const { return static_cast<const container&>(*this); }
};

template <sparse_value V, sparse_index I>
class spmat_width;

// ---- 4-byte indices: blocks and remote build ----
template <sparse_value V>
class spmat_width<V, int32_t> : public spmat_common<V, int32_t> {
  using common = spmat_common<V, int32_t>;

 public:
  using typename common::holder;
  using remote_coo = coo_sparse_mat<V, int64_t>;

  holder ad;                            // diagonal block of a split
  holder and_;                          // off-diagonal block of a split
  int32_t remote_build = kvl_matbld_noremote_;
  std::unique_ptr<remote_coo> rmta;     // buffer of a remote build

  void free() override;
  virtual void set_nrows(int32_t m);
  virtual void set_ncols(int32_t n);
  virtual bool is_remote_build() const;  // remote_build is 1
  virtual void set_remote_build(int32_t val = kvl_matbld_remote_);  // any value is stored

  // ---- Extraction into 8-byte index arrays (base/serial/impl/kvl_spmat_extract_impl.hpp) ----
  // csgetptn / csgetrow through 4-byte stand-ins: with append, ia(1:nzin), ja(1:nzin) go in
  // (301 when one does not fit, nothing called), and the first max(nzin, nzin + nz) positions
  // come back widened; later positions keep their values.
  virtual void lcsgetptn(int32_t imin, int32_t imax, int32_t& nz, Array1<int64_t>& ia, Array1<int64_t>& ja,
                         int32_t& info, const pattern_opts<int32_t>& opts = {}) const;
  virtual void lcsgetrow(int32_t imin, int32_t imax, int32_t& nz, Array1<int64_t>& ia, Array1<int64_t>& ja,
                         Array1<V>& val, int32_t& info, const pattern_opts<int32_t>& opts = {}) const;

  // ---- Products and triangular solves (base/serial/impl/kvl_spmat_measure_impl.hpp) ----
  // The storage's operations with the arguments as given; 1121 without a matrix, then (vector
  // forms) 1124 for a vector without storage.
  virtual void csmv(V alpha, std::span<const V> x, V beta, std::span<V> y, int32_t& info,
                    std::optional<char> trans = {}) const;
  virtual void csmm(V alpha, MatView<const V> x, V beta, MatView<V> y, int32_t& info,
                    std::optional<char> trans = {}) const;
  virtual void csmv_v(V alpha, vect<V>& x, V beta, vect<V>& y, int32_t& info, std::optional<char> trans = {}) const;
  virtual void cssv(V alpha, std::span<const V> x, V beta, std::span<V> y, int32_t& info,
                    std::optional<char> trans = {}, std::optional<char> scale = {},
                    std::optional<std::span<const V>> d = {}) const;
  virtual void cssm(V alpha, MatView<const V> x, V beta, MatView<V> y, int32_t& info, std::optional<char> trans = {},
                    std::optional<char> scale = {}, std::optional<std::span<const V>> d = {}) const;
  virtual void cssv_v(V alpha, vect<V>& x, V beta, vect<V>& y, int32_t& info, std::optional<char> trans = {},
                      std::optional<char> scale = {}, vect<V>* d = nullptr) const;

  // ---- Index-width transfers and blocks (kvl_spmat_width_impl.cpp, kvl_spmat_split_impl.cpp) ----
  using wide = spmat<V, int64_t>;
  using wide_object = base_mat<V, int64_t>;
  // With the 8-byte container or storage object b, through the storage's lfmt operations: a
  // receiver without storage gets a new CSR object (4000 under the binding's name when it
  // cannot be had, nothing changed); one created and left unfilled is released again. A move
  // consumes its source only when the storage operation succeeded; a source container without
  // storage frees the destination (and, moving, itself). cp_from_l replaces the whole
  // container, blocks included, on success or without a source matrix.
  virtual void mv_from_l(wide& b);
  virtual void cp_from_l(const wide& b);
  virtual void mv_to_l(wide& b);
  virtual void cp_to_l(wide& b) const;
  virtual void mv_from_lb(wide_object& b);
  virtual void cp_from_lb(const wide_object& b);
  virtual void mv_to_lb(wide_object& b);
  virtual void cp_to_lb(wide_object& b) const;
  // ad (a's class) gets a's entries of columns 1..n_rows, and_ (ECSR) those of columns
  // n_rows+1..n_cols, both of a's size and indices; old blocks are released. merge_nd
  // rebuilds a (ad's class, n_rows x n_cols) from both blocks, which stay empty; entries
  // outside the window are dropped. No step looks at info; a fatal error status at the end is
  // 4010 "kvl_split" with "cscnv". Without a (split) or a block (merge): 1121 "kvl_split".
  virtual void split_nd(int32_t n_rows, int32_t n_cols, int32_t& info);
  virtual void merge_nd(int32_t n_rows, int32_t n_cols, int32_t& info);

 protected:
  spmat_width() = default;
  spmat_width(const spmat_width& o);
  spmat_width& operator=(const spmat_width& o);
  spmat_width(spmat_width&&) noexcept = default;
  spmat_width& operator=(spmat_width&&) noexcept = default;
};

// ---- 8-byte indices: the row and column setters of both widths of value ----
template <sparse_value V>
class spmat_width<V, int64_t> : public spmat_common<V, int64_t> {
 public:
  virtual void set_lnrows(int64_t m);
  virtual void set_inrows(int32_t m);
  virtual void set_lncols(int64_t n);
  virtual void set_incols(int32_t n);

  // ---- Index-width transfers (kvl_spmat_width_impl.cpp): the 4-byte ones mirrored ----
  using narrow = spmat<V, int32_t>;
  using narrow_object = base_mat<V, int32_t>;
  virtual void mv_from_i(narrow& b);
  virtual void cp_from_i(const narrow& b);
  virtual void mv_to_i(narrow& b);
  virtual void cp_to_i(narrow& b) const;
  virtual void mv_from_ib(narrow_object& b);
  virtual void cp_from_ib(const narrow_object& b);
  virtual void mv_to_ib(narrow_object& b);
  virtual void cp_to_ib(narrow_object& b) const;

 protected:
  spmat_width() = default;
  spmat_width(const spmat_width&) = default;
  spmat_width& operator=(const spmat_width&) = default;
  spmat_width(spmat_width&&) noexcept = default;
  spmat_width& operator=(spmat_width&&) noexcept = default;
};

template <class V, sparse_index I>
class spmat : public spmat_width<V, I> {
 public:
  spmat() = default;
  spmat(const spmat&) = default;
  spmat& operator=(const spmat&) = default;
  spmat(spmat&&) noexcept = default;
  spmat& operator=(spmat&&) noexcept = default;
  ~spmat() override = default;
};

#define KVL_SPMAT_EXTERN(V)                          \
  extern template class spmat_common<V, int32_t>;  \
  extern template class spmat_common<V, int64_t>;  \
  extern template class spmat_width<V, int32_t>;   \
  extern template class spmat_width<V, int64_t>;   \
  extern template class spmat<V, int32_t>;         \
  extern template class spmat<V, int64_t>;
KVL_SPMAT_EXTERN(float)
KVL_SPMAT_EXTERN(double)
KVL_SPMAT_EXTERN(std::complex<float>)
KVL_SPMAT_EXTERN(std::complex<double>)
#undef KVL_SPMAT_EXTERN

}  // namespace kvl

#include "korvel/base/modules/serial/kvl_spmat_names.hpp"
#include "korvel/base/modules/serial/kvl_spmat_ops_names.hpp"
// Clipping, transposes, index-width transfers, split and merge.
#include "korvel/base/modules/serial/kvl_spmat_reshape_names.hpp"

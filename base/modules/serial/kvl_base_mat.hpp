// Value-typed sparse storage classes: the interface every storage format (COO, CSR, ECSR, CSC)
// implements, for the values s d c z and the index widths 4 (kvl_?_base_sparse_mat) and 8
// (kvl_l?_base_sparse_mat) bytes. One template, kvl::base_mat<V, I>, on the header of its width;
// the operations come in layers, because a virtual function cannot carry a requires-clause:
//   base_mat_common<V, I>  the operations of both widths;
//   base_mat_width<V, I>   4 bytes: lcoo/lfmt conversions, products, solves;
//                          8 bytes: icoo/ifmt conversions (no products, no solves);
//   base_mat<V, I>         the class itself, through kvl::sparse_format (the factories).
// A format derives as `class my_fmt : public kvl::sparse_format<my_fmt<V, I>, kvl::base_mat<V, I>>`,
// which gives it the factories make_empty() (a new default object of its own class) and
// make_copy() (an exact copy, through its copy constructor).
//
// Every operation has a body. Those a format must provide report a missing override (700
// under the routine names of kvl::mat_names, through kvl::report_missing_override); counts
// return -1, `maxval` 0, and no argument but the status is touched. The other defaults work
// through the class's own operations or a temporary COO (bodies in base/serial/impl/).
//
// Arrays carry their lengths: owned ones are kvl::Array1, the caller's are spans or
// kvl::MatView; optional inputs are std::optional, optional outputs pointers. With beta zero
// the inner solves write all of y(1:m).
#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/modules/serial/kvl_base_sparse_mat.hpp"

namespace kvl {

template <class T>
class base_vect;

// The COO storage class of (V, I); an argument type here.
template <class V, sparse_index I>
class coo_sparse_mat;

template <class V, sparse_index I>
class base_mat;

template <class V>
concept sparse_value = type_traits<V>::letter != 0 && !type_traits<V>::is_integer;

// Options of the row extraction (csgetrow, csgetblk), handed on whole; chksz exists only
// in the 4-byte classes.
struct no_option {};
template <sparse_index I>
struct row_opts {
  std::optional<I> jmin{}, jmax{};
  opt_index_span<I> iren{};
  std::optional<bool> append{};
  std::optional<I> nzin{};
  std::optional<bool> rscale{}, cscale{};
  [[no_unique_address]] std::conditional_t<std::is_same_v<I, int32_t>, std::optional<bool>, no_option> chksz{};
};

// Options of the window extraction (csclip).
template <sparse_index I>
struct clip_opts {
  std::optional<I> imin{}, imax{}, jmin{}, jmax{};
  std::optional<bool> rscale{}, cscale{};
};

// Options of the triangle extraction (tril, triu).
template <sparse_index I>
struct tri_opts {
  std::optional<I> diag{}, imin{}, imax{}, jmin{}, jmax{};
  std::optional<bool> rscale{}, cscale{};
};

// Per-member routine names: '?' stands for the member's letters ("d", "ld").
template <class V, sparse_index I>
struct mat_name {
  char buf[40]{};
  std::size_t n = 0;
  constexpr explicit mat_name(std::string_view pattern) {
    for (char ch : pattern) {
      if (ch == '?') {
        if constexpr (std::is_same_v<I, int64_t>) buf[n++] = 'l';
        buf[n++] = type_traits<V>::letter;
      } else {
        buf[n++] = ch;
      }
    }
  }
  constexpr operator std::string_view() const { return {buf, n}; }  // NOLINT
};

template <class V, sparse_index I>
struct mat_names {
  static constexpr mat_name<V, I> csmm{"?_base_csmm"}, csmv{"?_base_csmv"};
  static constexpr mat_name<V, I> inner_cssm{"?_base_inner_cssm"}, inner_cssv{"?_base_inner_cssv"};
  static constexpr mat_name<V, I> scals{"?_scals"}, scalv{"?_scal"};
  static constexpr mat_name<V, I> transp{"?_base_transp"}, transc{"?_base_transc"};
  static constexpr mat_name<V, I> cssv{"?_cssv"}, cssm{"?_cssm"}, in_vect_sv{"?_base_inner_vect_sv"};
  static constexpr mat_name<V, I> scalpid{"?_scalplusidentity"};
};

// ---- Operations of both widths ----
template <sparse_value V, sparse_index I>
class base_mat_common : public base_sparse_mat<I> {
 public:
  using value_type = V;
  using real_type = typename type_traits<V>::real_type;
  using header = base_sparse_mat<I>;
  using object = base_mat<V, I>;
  using holder = std::unique_ptr<object>;
  using coo = coo_sparse_mat<V, I>;
  using names = mat_names<V, I>;

  // A new default object of this dynamic class; null when memory is short.
  virtual holder make_empty() const = 0;
  // An exact copy of this object in its dynamic class (its copy constructor); null when
  // memory is short.
  virtual holder make_copy() const = 0;

  // Header transposes, here for the whole matrix (b must be of this value type and width).
  void transc_2mat(header& b) const override;
  void transc_1mat() override;
  void transp_1mat() override;
  void transp_2mat(header& b) const override;

  // In slot order. Sums write d(1..m) by rows, d(1..n) by columns (a failure leaves d as it
  // was); COO is the hub of the conversions.
  virtual void arwsum(std::span<real_type> d) const;
  virtual void aclsum(std::span<real_type> d) const;
  virtual void clone(holder& b, int32_t& info) const;
  virtual bool cmpval(V val, real_type tol, int32_t& info) const;
  virtual bool cmpmat(const object& b, real_type tol, int32_t& info) const;
  virtual void cp_from_coo(const coo& b, int32_t& info);
  virtual void colsum(std::span<V> d) const;
  virtual void cp_from_fmt(const object& b, int32_t& info);
  virtual void cp_to_fmt(object& b, int32_t& info) const;
  virtual void csgetblk(I imin, I imax, coo& b, int32_t& info, const row_opts<I>& opts = {}) const;
  virtual void csgetrow(I imin, I imax, I& nz, Array1<I>& ia, Array1<I>& ja, Array1<V>& val, int32_t& info,
                        const row_opts<I>& opts = {}) const;
  virtual void csclip(coo& b, int32_t& info, const clip_opts<I>& opts = {}) const;
  virtual void cp_to_coo(coo& b, int32_t& info) const;
  virtual void get_diag(std::span<V> d, int32_t& info) const;
  virtual void make_nonunit();
  virtual real_type maxval() const;
  virtual void mv_from_coo(coo& b, int32_t& info);
  virtual void mold(holder& b, int32_t& info) const;
  virtual void mv_from_fmt(object& b, int32_t& info);
  virtual void csput_v(I nz, base_vect<I>& ia, base_vect<I>& ja, base_vect<V>& val, I imin, I imax, I jmin, I jmax,
                       int32_t& info);
  virtual void mv_to_fmt(object& b, int32_t& info);
  virtual void mv_to_coo(coo& b, int32_t& info);
  virtual void csput_a(I nz, std::span<const I> ia, std::span<const I> ja, std::span<const V> val, I imin, I imax,
                       I jmin, I jmax, int32_t& info);
  virtual void scalpid(V d, int32_t& info);
  virtual void rowsum(std::span<V> d) const;
  virtual void scals(V d, int32_t& info);
  virtual void spaxpby(V alpha, V beta, const object& b, int32_t& info);
  virtual real_type spnmi() const;
  virtual real_type spnm1() const;
  virtual void scalv(std::span<const V> d, int32_t& info, std::optional<char> side = {});
  virtual void clean_zeros(int32_t& info);
  virtual void triu(coo& u, int32_t& info, const tri_opts<I>& opts = {}, coo* l = nullptr) const;
  virtual void tril(coo& l, int32_t& info, const tri_opts<I>& opts = {}, coo* u = nullptr) const;

 protected:
  base_mat_common() = default;
  base_mat_common(const base_mat_common&) = default;
  base_mat_common& operator=(const base_mat_common&) = default;
  base_mat_common(base_mat_common&&) noexcept = default;
  base_mat_common& operator=(base_mat_common&&) noexcept = default;
  using header::missing;
};

template <sparse_value V, sparse_index I>
class base_mat_width;

// ---- 4-byte indices: the 8-byte partner, products and solves ----
template <sparse_value V>
class base_mat_width<V, int32_t> : public base_mat_common<V, int32_t> {
 public:
  using other = base_mat<V, int64_t>;
  using other_coo = coo_sparse_mat<V, int64_t>;

  // In slot order. Products y = alpha op(A) x + beta y, op by trans ("N", "T", "C"; default
  // "N"); solves scaled by d on the side `scale` ("L", "R"), the inner ones unscaled; the vect
  // forms on dense vector objects.
  virtual void cp_from_lcoo(const other_coo& b, int32_t& info);
  virtual void cp_to_lfmt(other& b, int32_t& info) const;
  virtual void csmm(V alpha, MatView<const V> x, V beta, MatView<V> y, int32_t& info,
                    std::optional<char> trans = {}) const;
  virtual void csmv(V alpha, std::span<const V> x, V beta, std::span<V> y, int32_t& info,
                    std::optional<char> trans = {}) const;
  virtual void cp_to_lcoo(other_coo& b, int32_t& info) const;
  virtual void cp_from_lfmt(const other& b, int32_t& info);
  virtual void cssv(V alpha, std::span<const V> x, V beta, std::span<V> y, int32_t& info,
                    std::optional<char> trans = {}, std::optional<char> scale = {},
                    std::optional<std::span<const V>> d = {}) const;
  virtual void cssm(V alpha, MatView<const V> x, V beta, MatView<V> y, int32_t& info, std::optional<char> trans = {},
                    std::optional<char> scale = {}, std::optional<std::span<const V>> d = {}) const;
  virtual void inner_cssv(V alpha, std::span<const V> x, V beta, std::span<V> y, int32_t& info,
                          std::optional<char> trans = {}) const;
  virtual void mv_from_lcoo(other_coo& b, int32_t& info);
  virtual void inner_cssm(V alpha, MatView<const V> x, V beta, MatView<V> y, int32_t& info,
                          std::optional<char> trans = {}) const;
  virtual void in_vect_sv(V alpha, base_vect<V>& x, V beta, base_vect<V>& y, int32_t& info,
                          std::optional<char> trans = {}) const;
  virtual void mv_from_lfmt(other& b, int32_t& info);
  virtual void mv_to_lfmt(other& b, int32_t& info);
  virtual void mv_to_lcoo(other_coo& b, int32_t& info);
  virtual void vect_mv(V alpha, base_vect<V>& x, V beta, base_vect<V>& y, int32_t& info,
                       std::optional<char> trans = {}) const;
  virtual void vect_cssv(V alpha, base_vect<V>& x, V beta, base_vect<V>& y, int32_t& info,
                         std::optional<char> trans = {}, std::optional<char> scale = {},
                         base_vect<V>* d = nullptr) const;

 protected:
  base_mat_width() = default;
  base_mat_width(const base_mat_width&) = default;
  base_mat_width& operator=(const base_mat_width&) = default;
  base_mat_width(base_mat_width&&) noexcept = default;
  base_mat_width& operator=(base_mat_width&&) noexcept = default;
};

// ---- 8-byte indices: the 4-byte partner ----
template <sparse_value V>
class base_mat_width<V, int64_t> : public base_mat_common<V, int64_t> {
 public:
  using other = base_mat<V, int32_t>;
  using other_coo = coo_sparse_mat<V, int32_t>;

  virtual void cp_from_icoo(const other_coo& b, int32_t& info);
  virtual void cp_from_ifmt(const other& b, int32_t& info);
  virtual void cp_to_ifmt(other& b, int32_t& info) const;
  virtual void cp_to_icoo(other_coo& b, int32_t& info) const;
  virtual void mv_from_ifmt(other& b, int32_t& info);
  virtual void mv_from_icoo(other_coo& b, int32_t& info);
  virtual void mv_to_ifmt(other& b, int32_t& info);
  virtual void mv_to_icoo(other_coo& b, int32_t& info);

 protected:
  base_mat_width() = default;
  base_mat_width(const base_mat_width&) = default;
  base_mat_width& operator=(const base_mat_width&) = default;
  base_mat_width(base_mat_width&&) noexcept = default;
  base_mat_width& operator=(base_mat_width&&) noexcept = default;
};

// The factories of a format: a new default object of Derived, and an exact copy of this one
// (null without memory; allocations ask kvl::alloc_fault first).
template <class Derived, class Base>
class sparse_format : public Base {
 public:
  using holder = typename Base::holder;
  holder make_empty() const override {
    if (alloc_fault::take_failure()) return nullptr;
    return holder(new (std::nothrow) Derived());
  }
  holder make_copy() const override {
    if (alloc_fault::take_failure()) return nullptr;
    try {
      return holder(new (std::nothrow) Derived(static_cast<const Derived&>(*this)));
    } catch (const std::bad_alloc&) {  // an array of the copy could not be had
      return nullptr;
    }
  }

 protected:
  sparse_format() = default;
  sparse_format(const sparse_format&) = default;
  sparse_format& operator=(const sparse_format&) = default;
  sparse_format(sparse_format&&) noexcept = default;
  sparse_format& operator=(sparse_format&&) noexcept = default;
};

// The value-typed class of (V, I): no fields of its own, the header copied by value.
template <class V, sparse_index I>
class base_mat : public sparse_format<base_mat<V, I>, base_mat_width<V, I>> {
 public:
  base_mat() = default;
  base_mat(const base_mat&) = default;
  base_mat& operator=(const base_mat&) = default;
  base_mat(base_mat&&) noexcept = default;
  base_mat& operator=(base_mat&&) noexcept = default;
};

// The Matrix Market entry descriptor (80 characters, blank-padded): two index groups of width
// W = floor(log10f(nmx)) + 2 around the value part, nmx the largest of 1, nr, nc and the
// magnitudes of iv(1:nc), ivr(1:nr), ivc(1:nc) (each read no further than its length).
template <class V, sparse_index I>
std::string get_print_frmt(I nr, I nc, I nz, opt_index_span<int64_t> iv = {}, opt_index_span<int64_t> ivr = {},
                           opt_index_span<int64_t> ivc = {});

#define KVL_BASE_MAT_EXTERN(V)                          \
  extern template class base_mat_common<V, int32_t>;  \
  extern template class base_mat_common<V, int64_t>;  \
  extern template class base_mat_width<V, int32_t>;   \
  extern template class base_mat_width<V, int64_t>;   \
  extern template class base_mat<V, int32_t>;         \
  extern template class base_mat<V, int64_t>;
KVL_BASE_MAT_EXTERN(float)
KVL_BASE_MAT_EXTERN(double)
KVL_BASE_MAT_EXTERN(std::complex<float>)
KVL_BASE_MAT_EXTERN(std::complex<double>)
#undef KVL_BASE_MAT_EXTERN

}  // namespace kvl

// The per-member class names and print-format functions.
#define KVL_BASE_MAT_NAMES(L, V)                                                                             \
  using kvl_##L##_base_sparse_mat = kvl::base_mat<V, int32_t>;                                               \
  using kvl_l##L##_base_sparse_mat = kvl::base_mat<V, int64_t>;                                              \
  inline std::string kvl_##L##_get_print_frmt(int32_t nr, int32_t nc, int32_t nz,                            \
                                              kvl::opt_index_span<int64_t> iv = {},                          \
                                              kvl::opt_index_span<int64_t> ivr = {},                         \
                                              kvl::opt_index_span<int64_t> ivc = {}) {                       \
    return kvl::get_print_frmt<V, int32_t>(nr, nc, nz, iv, ivr, ivc);                                        \
  }                                                                                                          \
  inline std::string kvl_l##L##_get_print_frmt(int64_t nr, int64_t nc, int64_t nz,                           \
                                               kvl::opt_index_span<int64_t> iv = {},                         \
                                               kvl::opt_index_span<int64_t> ivr = {},                        \
                                               kvl::opt_index_span<int64_t> ivc = {}) {                      \
    return kvl::get_print_frmt<V, int64_t>(nr, nc, nz, iv, ivr, ivc);                                        \
  }
KVL_BASE_MAT_NAMES(s, float)
KVL_BASE_MAT_NAMES(d, double)
KVL_BASE_MAT_NAMES(c, std::complex<float>)
KVL_BASE_MAT_NAMES(z, std::complex<double>)
#undef KVL_BASE_MAT_NAMES

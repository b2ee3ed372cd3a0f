// Base vector storage classes: the local part of a dense vector on one process, for the
// element types i, l (4- and 8-byte integers) and s, d, c, z (values).
//
// One class template, kvl::base_vect<T>, is the storage class of every family; it is the root
// of its storage tree (a storage class for other memory derives from it and overrides the
// host/device hooks and whatever else it needs). Its operations come in layers, chosen by T,
// over the root it shares with the multivectors (kvl::dense_storage: fields, tree services,
// mold, ids, buffer release, hooks):
//   base_vect_core<T>    life cycle, assembly, insertion, gathers, scatters, buffer
//                        (all six types; the whole of i and l);
//   base_vect_values<T>  dot products, norms, reductions, element-wise arithmetic (s d c z);
//   base_vect_real<T>    minreal, minquotient_*, mask_* (s d only).
// Every operation is virtual. Operations that hand work on (vector forms to the result's
// array form, gthzv_x to gthzv, absval2 to axpby_v and absval1, dot_v to y's dot_a) go
// through the virtual table, so a derived storage class takes part in them.
//
// Positions are 1-based; arrays are views (kvl::StridedView) counted from 1 in the
// operations' terms. Failures push a record and return (no saved action, no handler).
#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/modules/serial/kvl_dense_storage.hpp"

namespace kvl {

template <class T>
class base_vect;

using index_vect = base_vect<int32_t>;
using index_view = StridedView<const int32_t>;

// Views of an owned array (absent arrays give an empty view).
template <class T>
inline StridedView<const T> cview(const Array1<T>& a) {
  return {a.data(), a.size()};
}
template <class T>
inline StridedView<T> mview(Array1<T>& a) {
  return {a.data(), a.size()};
}

// ---- Operations of every storage class ----
// Fields (v, combuf, comid), tree services, mold, get_fmt, the ids, the buffer's release and
// the host hooks come from the root the multivectors share (kvl_dense_storage.hpp).
template <class T>
class base_vect_core : public dense_storage<T, base_vect, 1> {
  using root = dense_storage<T, base_vect, 1>;

 public:
  using typename root::holder;
  using typename root::value_type;
  using root::combuf;
  using root::comid;
  using root::v;  // the entries; the length is size(v)

  // Read-only view of the entries (empty when v is absent).
  std::span<const T> values() const { return {v.data(), static_cast<std::size_t>(v.size())}; }

  // Construction, assembly and change of contents.
  virtual void all(int32_t n, int32_t& info);
  virtual void bld_x(StridedView<const T> x);
  virtual void bld_mn(int32_t n);
  virtual void bld_en(int64_t n);
  virtual void asb_m(int32_t n, int32_t& info);
  virtual void asb_e(int64_t n, int32_t& info);
  virtual void ins_a(int32_t n, index_view irl, StridedView<const T> val, int32_t dupl, int32_t& info);
  virtual void ins_v(int32_t n, index_vect& irl, base_vect<T>& val, int32_t dupl, int32_t& info);
  virtual void set_vect(StridedView<const T> val, std::optional<int32_t> first = {},
                        std::optional<int32_t> last = {});
  virtual void set_scal(T val, std::optional<int32_t> first = {}, std::optional<int32_t> last = {});
  virtual void zero();
  virtual void free(int32_t& info);

  // Queries.
  virtual Array1<T> get_vect(std::optional<int32_t> n = {});
  virtual int32_t get_nrows() const;
  virtual int64_t sizeof_() const;

  // Gathers and scatters; the _x and _buf forms take positions idx.v(i..i+n-1).
  virtual void gthab(int32_t n, index_view idx, T alpha, T beta, StridedView<T> y);
  virtual void gthzv(int32_t n, index_view idx, StridedView<T> y);
  virtual void gthzv_x(int32_t i, int32_t n, index_vect& idx, StridedView<T> y);
  virtual void sctb(int32_t n, index_view idx, StridedView<const T> x, T beta);
  virtual void sctb_x(int32_t i, int32_t n, index_vect& idx, StridedView<const T> x, T beta);
  virtual void gthzbuf(int32_t i, int32_t n, index_vect& idx);
  virtual void sctb_buf(int32_t i, int32_t n, index_vect& idx, T beta);

  // Communication buffer of n entries.
  virtual void new_buffer(int32_t n, int32_t& info);

 protected:
  KVL_DEFAULT_COPIES(base_vect_core)

  // The reallocation of v the assembly forms share: v grown to n entries, never shortened
  // (through the reallocation form of n's width).
  template <class L>
  void grow_to(L n, int32_t& info);
};

// ---- Operations of the value classes s d c z ----
template <class T>
class base_vect_values : public base_vect_core<T> {
 public:
  using real_type = typename type_traits<T>::real_type;

  virtual T get_entry(int32_t index) const;

  // Dot products, norms, reductions over the leading n entries (clipped to the lengths).
  virtual T dot_v(int32_t n, base_vect<T>& y);
  virtual T dot_a(int32_t n, StridedView<const T> y);
  virtual real_type nrm2(int32_t n);
  virtual real_type asum(int32_t n);
  virtual real_type amax(int32_t n);

  // Linear combinations and fused updates (this is y, z or w).
  virtual void axpby_v(int32_t m, T alpha, base_vect<T>& x, T beta, int32_t& info);
  virtual void axpby_a(int32_t m, T alpha, StridedView<const T> x, T beta, int32_t& info);
  virtual void axpby_v2(int32_t m, T alpha, base_vect<T>& x, T beta, base_vect<T>& y, int32_t& info);
  virtual void axpby_a2(int32_t m, T alpha, StridedView<const T> x, T beta, StridedView<const T> y,
                        int32_t& info);
  virtual void upd_xyz(int32_t m, T alpha, T beta, T gamma, T delta, base_vect<T>& x, base_vect<T>& y,
                       int32_t& info);
  virtual void xyzw(int32_t m, T a, T b, T c, T d, T e, T f, base_vect<T>& x, base_vect<T>& y, base_vect<T>& z,
                    int32_t& info);

  // Element-wise products (this is the result).
  virtual void mlt_v(base_vect<T>& x, int32_t& info);
  virtual void mlt_a(StridedView<const T> x, int32_t& info);
  virtual void mlt_va(T alpha, base_vect<T>& x, StridedView<const T> y, T beta, int32_t& info);
  virtual void mlt_av(T alpha, StridedView<const T> x, base_vect<T>& y, T beta, int32_t& info);
  virtual void mlt_v_2(T alpha, base_vect<T>& x, base_vect<T>& y, T beta, int32_t& info,
                       std::optional<std::string_view> conjgx = {}, std::optional<std::string_view> conjgy = {});
  virtual void mlt_a_2(T alpha, StridedView<const T> x, StridedView<const T> y, T beta, int32_t& info);

  // Quotients and reciprocals; the check forms report a zero divisor as info 1.
  virtual void div_v(base_vect<T>& y, int32_t& info);
  virtual void div_v2(base_vect<T>& x, base_vect<T>& y, int32_t& info);
  virtual void div_v_check(base_vect<T>& y, int32_t& info, bool flag);
  virtual void div_v2_check(base_vect<T>& x, base_vect<T>& y, int32_t& info, bool flag);
  virtual void div_a2(StridedView<const T> x, StridedView<const T> y, int32_t& info);
  virtual void div_a2_check(StridedView<const T> x, StridedView<const T> y, int32_t& info, bool flag);
  virtual void inv_v(base_vect<T>& x, int32_t& info);
  virtual void inv_v_check(base_vect<T>& x, int32_t& info, bool flag);
  virtual void inv_a2(StridedView<const T> x, int32_t& info);
  virtual void inv_a2_check(StridedView<const T> x, int32_t& info, bool flag);

  // Threshold comparison, absolute values, constant shift, scaling.
  virtual void acmp_v2(base_vect<T>& x, real_type c, int32_t& info);
  virtual void acmp_a2(StridedView<const T> x, real_type c, int32_t& info);
  virtual void absval1();
  virtual void absval2(base_vect<T>& y);
  virtual void addconst_v2(base_vect<T>& x, real_type b, int32_t& info);
  virtual void addconst_a2(StridedView<const T> x, real_type b, int32_t& info);
  virtual void scal(T alpha);

 protected:
  KVL_DEFAULT_COPIES(base_vect_values)
};

// ---- Operations of the real value classes s d ----
template <class T>
class base_vect_real : public base_vect_values<T> {
 public:
  virtual T minreal(int32_t n);
  virtual T minquotient_v(base_vect<T>& y, int32_t& info);
  virtual T minquotient_a2(StridedView<const T> y, int32_t& info);
  // m(i) = 1 where x(i) violates the sign constraint coded by c(i), else 0; t false if any.
  virtual void mask_v(base_vect<T>& c, base_vect<T>& x, bool& t, int32_t& info);
  virtual void mask_a(StridedView<const T> c, StridedView<const T> x, bool& t, int32_t& info);

 protected:
  KVL_DEFAULT_COPIES(base_vect_real)
};

template <class T>
using base_vect_layer = layer_for<T, base_vect_core<T>, base_vect_values<T>, base_vect_real<T>>;

// ---- The storage class of a family ----
template <class T>
class base_vect : public base_vect_layer<T> {
 public:
  using holder = typename base_vect_core<T>::holder;

  KVL_DEFAULT_COPIES(base_vect)

  // A new object assembled to n entries (none for n <= 0), and one holding a copy of x.
  static base_vect size_const(int32_t n);
  static base_vect constructor(StridedView<const T> x);
};

KVL_FOR_EACH_TYPE(KVL_EXTERN_DENSE_STORAGE, base_vect, 1)
KVL_FOR_EACH_TYPE(KVL_EXTERN_CLASS, base_vect_core)
KVL_FOR_EACH_TYPE(KVL_EXTERN_CLASS, base_vect)
KVL_FOR_EACH_VALUE_TYPE(KVL_EXTERN_CLASS, base_vect_values)
KVL_FOR_EACH_REAL_TYPE(KVL_EXTERN_CLASS, base_vect_real)

}  // namespace kvl

// The per-letter names of a vector family whose class kvl::C<T> has the static functions
// size_const(n) and constructor(x): the class kvl_<L>_<C>_type and the module functions
// kvl_<L>_<C>_mod::size_const and ::constructor.
#define KVL_VECT_FAMILY_NAMES(L, T, C)                                                            \
  using kvl_##L##_##C##_type = kvl::C<T>;                                                         \
  namespace kvl_##L##_##C##_mod {                                                                 \
  inline kvl::C<T> size_const(int32_t n) { return kvl::C<T>::size_const(n); }                     \
  inline kvl::C<T> constructor(kvl::StridedView<const T> x) { return kvl::C<T>::constructor(x); } \
  }
KVL_FOR_EACH_TYPE(KVL_VECT_FAMILY_NAMES, base_vect)

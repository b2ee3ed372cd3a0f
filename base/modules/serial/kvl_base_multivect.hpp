// Base multivector storage classes: the local part of a dense block of equal-length columns
// on one process (rows are entries, columns separate vectors), for the element types i, l
// (4- and 8-byte integers) and s, d, c, z (values).
//
// One class template, kvl::base_multivect<T>, is the storage class of every family and the
// root of its storage tree. Its operations come in layers, chosen by T, over the root it
// shares with the base vectors (kvl::dense_storage: fields, tree services, mold, ids, buffer
// release, hooks):
//   base_multivect_core<T>    life cycle, assembly, row insertion, whole-block access,
//                             gathers, scatters, buffer (all six types; the whole of i and l);
//   base_multivect_values<T>  column-wise reductions, block axpby, scaling, absolute values,
//                             element-wise products (s d c z).
// Every operation is virtual. Operations that hand work on (the object forms to the target's
// array form, gthzv_x and gthzbuf to gthzv, sctb_x and sctb_buf to sctb, absval2 to axpby_v
// and absval1, dot_v to y's dot_a) go through the virtual table, so a derived storage class
// takes part in them.
//
// v is column-major with bounds 1; combuf holds blocks in packed layout (entry (i,j) of an
// n-row block at (j-1)*n + i). Row numbers are 1-based. Failures push a record and return (no
// saved action, no handler).
#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/modules/serial/kvl_base_vect.hpp"
#include "korvel/base/modules/serial/kvl_dense_storage.hpp"

namespace kvl {

template <class T>
class base_multivect;

// Views of an owned two-dimensional array (an absent array gives a 0 x 0 view).
template <class T>
inline MatView<const T> cview(const Array2<T>& a) {
  return {a.data(), a.allocated() ? a.extent(1) : 0, a.allocated() ? a.extent(2) : 0};
}
template <class T>
inline MatView<T> mview(Array2<T>& a) {
  return {a.data(), a.allocated() ? a.extent(1) : 0, a.allocated() ? a.extent(2) : 0};
}

// ---- Operations of every storage class ----
// Fields (v, combuf, comid), tree services, mold, get_fmt, the ids, the buffer's release and
// the host hooks come from the root the base vectors share (kvl_dense_storage.hpp).
template <class T>
class base_multivect_core : public dense_storage<T, base_multivect, 2> {
  using root = dense_storage<T, base_multivect, 2>;

 public:
  using typename root::holder;
  using typename root::value_type;
  using root::combuf;  // blocks in packed layout
  using root::comid;
  using root::v;  // v(i,j) is row i of column j

  // Construction, assembly and change of contents.
  virtual void all(int32_t m, int32_t n, int32_t& info);
  virtual void bld_x(MatView<const T> x);
  virtual void bld_n(int32_t m, int32_t n);
  // v becomes exactly m x n (leading block kept) when it has fewer rows or columns.
  virtual void asb(int32_t m, int32_t n, int32_t& info);
  // Rows val(i,:) into rows irl(i) of v, i = 1..n, by the duplicate policy.
  virtual void ins(int32_t n, index_view irl, MatView<const T> val, int32_t dupl, int32_t& info);
  virtual void set_vect(MatView<const T> val);
  virtual void set_scal(T val);
  virtual void zero();
  // Releases v only; combuf and comid stay.
  virtual void free(int32_t& info);

  // Queries.
  virtual Array2<T> get_vect();
  virtual int32_t get_nrows() const;
  virtual int32_t get_ncols() const;
  virtual int64_t sizeof_() const;

  // Gathers of rows idx(1..n) of every column (packed into y, or into y(1:n,:)) and scatters
  // into them; the _x and _buf forms take the rows idx.v(i..i+n-1), the _buf forms the buffer
  // from position ixb (iyb) on.
  virtual void gthab(int32_t n, index_view idx, T alpha, T beta, StridedView<T> y);
  virtual void gthzv(int32_t n, index_view idx, StridedView<T> y);
  virtual void gthzm(int32_t n, index_view idx, MatView<T> y);
  virtual void gthzv_x(int32_t i, int32_t n, index_vect& idx, StridedView<T> y);
  virtual void sctb(int32_t n, index_view idx, StridedView<const T> x, T beta);
  virtual void sctbr2(int32_t n, index_view idx, MatView<const T> x, T beta);
  virtual void sctb_x(int32_t i, int32_t n, index_vect& idx, StridedView<const T> x, T beta);
  virtual void gthzbuf(int32_t i, int32_t ixb, int32_t n, index_vect& idx);
  virtual void sctb_buf(int32_t i, int32_t iyb, int32_t n, index_vect& idx, T beta);

  // Communication buffer: n rows of every current column.
  virtual void new_buffer(int32_t n, int32_t& info);

 protected:
  KVL_DEFAULT_COPIES(base_multivect_core)
};

// ---- Operations of the value classes s d c z ----
template <class T>
class base_multivect_values : public base_multivect_core<T> {
 public:
  using real_type = typename type_traits<T>::real_type;

  // Column-wise reductions over the leading n rows (clipped to the rows): one entry per
  // column. Complex dot_v conjugates this object, dot_a the array.
  virtual Array1<T> dot_v(int32_t n, base_multivect<T>& y);
  virtual Array1<T> dot_a(int32_t n, MatView<const T> y);
  virtual Array1<real_type> nrm2(int32_t n);
  virtual Array1<real_type> amax(int32_t n);
  virtual Array1<real_type> asum(int32_t n);

  // this(1:m,1:nc) = alpha*x + beta*this; nc = n when given, else the common columns.
  virtual void axpby_v(int32_t m, T alpha, base_multivect<T>& x, T beta, int32_t& info,
                       std::optional<int32_t> n = {});
  virtual void axpby_a(int32_t m, T alpha, MatView<const T> x, T beta, int32_t& info,
                       std::optional<int32_t> n = {});

  // Scaling and absolute values (absval2: y = |this|, the rest of y to its own |.|).
  virtual void scal(T alpha);
  virtual void absval1();
  virtual void absval2(base_multivect<T>& y);

  // Element-wise products (this is the result).
  virtual void mlt_v_2(T alpha, base_multivect<T>& x, base_multivect<T>& y, T beta, int32_t& info,
                       std::optional<std::string_view> conjgx = {}, std::optional<std::string_view> conjgy = {});
  virtual void mlt_a_2(T alpha, MatView<const T> x, MatView<const T> y, T beta, int32_t& info);
  virtual void mlt_mv(base_multivect<T>& x, int32_t& info);
  virtual void mlt_ar2(MatView<const T> x, int32_t& info);
  // Row i of this scaled by x(i).
  virtual void mlt_mv_v(base_vect<T>& x, int32_t& info);
  virtual void mlt_ar1(StridedView<const T> x, int32_t& info);

 protected:
  KVL_DEFAULT_COPIES(base_multivect_values)
};

template <class T>
using base_multivect_layer = layer_for<T, base_multivect_core<T>, base_multivect_values<T>, base_multivect_values<T>>;

// ---- The storage class of a family ----
template <class T>
class base_multivect : public base_multivect_layer<T> {
 public:
  using holder = typename base_multivect_core<T>::holder;

  KVL_DEFAULT_COPIES(base_multivect)

  // A new object assembled to m x n, and one holding a copy of x.
  static base_multivect size_const(int32_t m, int32_t n);
  static base_multivect constructor(MatView<const T> x);
};

KVL_FOR_EACH_TYPE(KVL_EXTERN_DENSE_STORAGE, base_multivect, 2)
KVL_FOR_EACH_TYPE(KVL_EXTERN_CLASS, base_multivect_core)
KVL_FOR_EACH_TYPE(KVL_EXTERN_CLASS, base_multivect)
KVL_FOR_EACH_VALUE_TYPE(KVL_EXTERN_CLASS, base_multivect_values)

}  // namespace kvl

// The per-letter names of a multivector family whose class kvl::C<T> has the static functions
// size_const(m, n) and constructor(x): the class kvl_<L>_<C>_type and the module functions
// kvl_<L>_<C>_mod::size_const and ::constructor.
#define KVL_MULTIVECT_FAMILY_NAMES(L, T, C)                                                      \
  using kvl_##L##_##C##_type = kvl::C<T>;                                                        \
  namespace kvl_##L##_##C##_mod {                                                                \
  inline kvl::C<T> size_const(int32_t m, int32_t n) { return kvl::C<T>::size_const(m, n); }      \
  inline kvl::C<T> constructor(kvl::MatView<const T> x) { return kvl::C<T>::constructor(x); }    \
  }
KVL_FOR_EACH_TYPE(KVL_MULTIVECT_FAMILY_NAMES, base_multivect)

// Multivector containers: the handle through which the library holds the local part of a
// dense block of columns of one element type (i, l, s, d, c, z). A container owns one storage
// object of the type's multivector tree (kvl::base_multivect<T> or a class derived from it),
// or none, forwards its operations to it, and keeps the settings of the distributed
// multivector (duplicate policy, remote build, remote values). It offers none of the
// storage's arithmetic.
//
// Every operation is virtual, and the container's calls of its own operations (free in clone,
// all and asb in reall, bld_x in clone, get_dupl in ins) go through the virtual table.
// `all`, `bld_x` and `bld_n` first reset the whole container (storage destroyed, rmtv
// released, nrmv, remote_build and dupl 0), so `clone` from a container with storage resets
// the target's settings.
//
// New storage objects are empty objects of a class: the mold's dynamic class when a mold is
// given (never its values); otherwise `all` and `reall` take the plain class, the builds,
// `cnv` and the construction functions the type's registered default
// (kvl_multivect_defaults.hpp). Without storage, queries give 0 and "NULL ", operations that
// would touch values do nothing, and `ins` and `asb` give 1124. Containers push no records.
#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <string_view>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/serial/kvl_base_multivect.hpp"
#include "korvel/base/modules/serial/kvl_multivect_defaults.hpp"

namespace kvl {

template <class T>
class multivect {
 public:
  using value_type = T;
  using storage = base_multivect<T>;
  using holder = std::unique_ptr<base_multivect<T>>;

  holder v;                                     // the storage object; may be absent
  int32_t nrmv = 0;                             // entries held in the remote buffer
  int32_t remote_build = kvl_matbld_noremote_;
  int32_t dupl = kvl_dupl_def_;                 // policy handed to ins
  Array2<T> rmtv;                               // values of remote entries, one column per vector

  multivect() = default;
  // Copies are deep: the storage through its own class's clone.
  multivect(const multivect& o);
  multivect& operator=(const multivect& o);
  multivect(multivect&&) noexcept = default;
  multivect& operator=(multivect&&) noexcept = default;
  virtual ~multivect() = default;

  // Life cycle. mold lends only its dynamic class.
  virtual void all(int32_t m, int32_t n, int32_t& info, const storage* mold = nullptr);
  virtual void bld_x(MatView<const T> invect, const storage* mold = nullptr);
  virtual void bld_n(int32_t m, int32_t n, const storage* mold = nullptr);
  virtual void cnv(const storage* mold = nullptr);
  // y becomes a copy of this container's values, in storage of its class.
  virtual void clone(multivect& y, int32_t& info);
  virtual void free(int32_t& info);
  virtual void reall(int32_t m, int32_t n, int32_t& info);
  virtual void asb(int32_t m, int32_t n, int32_t& info);

  // Row insertion with the container's duplicate policy.
  virtual void ins(int32_t n, index_view irl, MatView<const T> val, int32_t& info);

  // Whole-block access and queries.
  virtual void set_vect(MatView<const T> val);
  virtual void set_scal(T val);
  virtual void zero();
  virtual Array2<T> get_vect();
  virtual int32_t get_nrows() const;
  virtual int32_t get_ncols() const;
  virtual int64_t sizeof_() const;
  virtual std::string_view get_fmt() const;
  virtual void sync();

  // Gathers from and scatters into this container's rows (packed layout).
  virtual void gthzv(int32_t n, index_view idx, StridedView<T> y);
  virtual void gthab(int32_t n, index_view idx, T alpha, T beta, StridedView<T> y);
  virtual void gthzv_x(int32_t i, int32_t n, index_vect& idx, StridedView<T> y);
  virtual void sctb(int32_t n, index_view idx, StridedView<const T> x, T beta);
  virtual void sctb_x(int32_t i, int32_t n, index_vect& idx, StridedView<const T> x, T beta);

  // Settings of the container itself.
  virtual int32_t get_dupl() const;
  virtual void set_dupl(int32_t val = kvl_dupl_def_);
  virtual bool is_remote_build() const;
  virtual void set_remote_build(int32_t val = kvl_matbld_remote_);

  // A new container whose storage (of the registered default class) is built m x n, or from a
  // copy of x; without storage when it cannot be created.
  static multivect size_const(int32_t m, int32_t n);
  static multivect constructor(MatView<const T> x);

 protected:
  // The reset that all, bld_x and bld_n start with.
  void reset_all();
  // The common steps of the builds: the prototype taken, the container reset, the new object
  // handed to build.
  template <class Build>
  void rebuild(const storage* mold, Build&& build);
};

extern template class multivect<int32_t>;
extern template class multivect<int64_t>;
extern template class multivect<float>;
extern template class multivect<double>;
extern template class multivect<std::complex<float>>;
extern template class multivect<std::complex<double>>;

}  // namespace kvl

// The per-letter container names and the module functions size_const and constructor.
#define KVL_MULTIVECT_NAMES(L, T)                                                            \
  using kvl_##L##_multivect_type = kvl::multivect<T>;                                        \
  namespace kvl_##L##_multivect_mod {                                                        \
  inline kvl_##L##_multivect_type size_const(int32_t m, int32_t n) {                         \
    return kvl::multivect<T>::size_const(m, n);                                              \
  }                                                                                          \
  inline kvl_##L##_multivect_type constructor(kvl::MatView<const T> x) {                     \
    return kvl::multivect<T>::constructor(x);                                                \
  }                                                                                          \
  }
KVL_MULTIVECT_NAMES(i, int32_t)
KVL_MULTIVECT_NAMES(l, int64_t)
KVL_MULTIVECT_NAMES(s, float)
KVL_MULTIVECT_NAMES(d, double)
KVL_MULTIVECT_NAMES(c, std::complex<float>)
KVL_MULTIVECT_NAMES(z, std::complex<double>)
#undef KVL_MULTIVECT_NAMES

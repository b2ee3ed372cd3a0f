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
#include "korvel/base/modules/serial/kvl_dense_container.hpp"
#include "korvel/base/modules/serial/kvl_multivect_defaults.hpp"

namespace kvl {

// The storage object, nrmv, remote_build, dupl, free, cnv, the forwarded queries, gathers
// and scatters and the settings' accessors come from the root the vector containers share
// (kvl_dense_container.hpp).
template <class T>
class multivect : public dense_container<base_multivect<T>, multivect<T>> {
  using root = dense_container<base_multivect<T>, multivect<T>>;

 public:
  using typename root::holder;
  using typename root::storage;
  using typename root::value_type;
  using root::dupl;
  using root::nrmv;  // entries held in the remote buffer
  using root::remote_build;
  using root::v;

  Array2<T> rmtv;  // values of remote entries, one column per vector

  // Copies are deep: the storage through its own class's clone.
  KVL_DEFAULT_COPIES(multivect)

  // Life cycle. mold lends only its dynamic class.
  virtual void all(int32_t m, int32_t n, int32_t& info, const storage* mold = nullptr);
  virtual void bld_x(MatView<const T> invect, const storage* mold = nullptr);
  virtual void bld_n(int32_t m, int32_t n, const storage* mold = nullptr);
  // y becomes a copy of this container's values, in storage of its class.
  virtual void clone(multivect& y, int32_t& info);
  virtual void reall(int32_t m, int32_t n, int32_t& info);
  virtual void asb(int32_t m, int32_t n, int32_t& info);

  // Row insertion with the container's duplicate policy.
  virtual void ins(int32_t n, index_view irl, MatView<const T> val, int32_t& info);

  // Whole-block access and queries.
  virtual void set_vect(MatView<const T> val);
  virtual void set_scal(T val);
  virtual Array2<T> get_vect();
  virtual int32_t get_ncols() const;

  // Gathers from and scatters into this container's rows (packed layout), from position i of idx.
  virtual void gthzv_x(int32_t i, int32_t n, index_vect& idx, StridedView<T> y);
  virtual void sctb_x(int32_t i, int32_t n, index_vect& idx, StridedView<const T> x, T beta);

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

KVL_FOR_EACH_TYPE(KVL_EXTERN_DENSE_CONTAINER, base_multivect, multivect)
KVL_FOR_EACH_TYPE(KVL_EXTERN_CLASS, multivect)

}  // namespace kvl

// The per-letter container names and the module functions size_const and constructor.
KVL_FOR_EACH_TYPE(KVL_MULTIVECT_FAMILY_NAMES, multivect)

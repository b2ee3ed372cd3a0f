// kvl::dense_container<S, Self>: the root that the vector containers (S = base_vect<T>, Self =
// vect<T>) and the multivector containers (S = base_multivect<T>, Self = multivect<T>) share.
// It owns the storage object and the settings both have (nrmv, remote_build, dupl), copies
// deeply, and holds the operations that are the same in both: release, conversion, the
// forwarded queries, gathers and scatters, and the settings' accessors; with them the common
// steps of cloning, reallocation and the construction functions, which each container
// completes with its own shapes.
//
// Without storage, the forwarded queries give 0 and "NULL " and the forwarded operations do
// nothing. New storage objects come from a mold's class, the plain class or the registered
// default (kvl::default_slot<S>).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/serial/kvl_base_vect.hpp"
#include "korvel/base/modules/serial/kvl_default_slot.hpp"

namespace kvl {

template <class S, class Self>
class dense_container {
 public:
  using value_type = typename S::value_type;
  using storage = S;
  using holder = std::unique_ptr<S>;

  holder v;                                // the storage object; may be absent
  int32_t nrmv = 0;                        // entries held in the remote buffers
  int32_t remote_build = kvl_matbld_noremote_;
  int32_t dupl = kvl_dupl_def_;            // policy handed to the insertions

  virtual ~dense_container() = default;

  // The storage object released (kept, with the status, when its own release fails).
  virtual void free(int32_t& info);
  // The storage moved to a new empty object of mold's class (else the registered default),
  // its values copied over; when the new object or the copy cannot be had the old one stays.
  virtual void cnv(const storage* mold = nullptr);

  // Forwarded to the storage object.
  virtual void zero();
  virtual int32_t get_nrows() const;
  virtual int64_t sizeof_() const;
  virtual std::string_view get_fmt() const;
  virtual void sync();
  virtual void gthzv(int32_t n, index_view idx, StridedView<value_type> y);
  virtual void gthab(int32_t n, index_view idx, value_type alpha, value_type beta, StridedView<value_type> y);
  virtual void sctb(int32_t n, index_view idx, StridedView<const value_type> x, value_type beta);

  // Settings of the container itself.
  virtual int32_t get_dupl() const;
  virtual void set_dupl(int32_t val = kvl_dupl_def_);
  virtual bool is_remote_build() const;
  virtual void set_remote_build(int32_t val = kvl_matbld_remote_);

 protected:
  dense_container() = default;
  // Copies are deep: the storage through its own class's clone (a copy that cannot be had
  // ends the run).
  dense_container(const dense_container& o);
  dense_container& operator=(const dense_container& o);
  dense_container(dense_container&&) noexcept = default;
  dense_container& operator=(dense_container&&) noexcept = default;

  Self& self() { return static_cast<Self&>(*this); }
  // A new empty object of mold's class, else of the plain class, or of the registered default
  // (null when memory is short).
  static holder from_mold_or_plain(const storage* mold);
  static holder from_mold_or_default(const storage* mold);

  // The steps of clone: y released, then built from a copy of the values in storage of this
  // object's class; without values, adopt_empty() gives y an empty object of that class.
  template <class AdoptEmpty>
  void clone_into(Self& y, int32_t& info, AdoptEmpty&& adopt_empty);
  // The steps of reall: `all` without storage, then `asb`, both to the given shape.
  template <class... Shape>
  void reall_to(int32_t& info, Shape... shape);
  // A new container with storage of the registered default class, handed to build (without
  // storage when it cannot be had).
  template <class Build>
  static Self made(Build&& build);
};

}  // namespace kvl

// Explicit instantiation of the root of the containers C over storage S for one member, and
// its extern declaration: KVL_FOR_EACH_TYPE(KVL_EXTERN_DENSE_CONTAINER, base_vect, vect).
#define KVL_INSTANTIATE_DENSE_CONTAINER(L, T, S, C) template class dense_container<S<T>, C<T>>;
#define KVL_EXTERN_DENSE_CONTAINER(L, T, S, C) extern template class dense_container<S<T>, C<T>>;

// kvl::dense_storage<T, Leaf, Rank>: the root that the base vector (Rank 1, Leaf base_vect) and
// base multivector (Rank 2, Leaf base_multivect) storage trees share. It holds the fields
// (values, communication buffer, communication ids) and the operations both families have
// alike: the tree services, mold, the format name, the ids, the buffer's release and the
// host/device hooks. Leaf<T> is the family's plain storage class; what differs between the
// families (the shape of v, the buffer's size) lives in their own layers.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/infra/kvl_type_traits.hpp"

// The defaulted construction, copies and moves of class C, with the access where the macro
// stands (protected in the layers, public in the classes made).
#define KVL_DEFAULT_COPIES(C)         \
  C() = default;                      \
  C(const C&) = default;              \
  C& operator=(const C&) = default;   \
  C(C&&) noexcept = default;          \
  C& operator=(C&&) noexcept = default;

namespace kvl {

// The layer of a family chosen by T: Core for i and l, Values for c and z, Real for s and d.
template <class T, class Core, class Values, class Real>
using layer_for = std::conditional_t<type_traits<T>::is_integer, Core,
                                     std::conditional_t<type_traits<T>::is_complex, Values, Real>>;

template <class T, template <class> class Leaf, int Rank>
class dense_storage {
 public:
  using value_type = T;
  using holder = std::unique_ptr<Leaf<T>>;

  Array<T, Rank> v;       // the values: v(i) an entry, or v(i,j) row i of column j
  Array1<T> combuf;       // communication buffer
  Array2<int32_t> comid;  // communication ids, n rows by 2 columns (sized and released only)

  virtual ~dense_storage() = default;

  // Tree services: a new empty object of this dynamic class, a deep copy (values, buffer and
  // ids), and the reset that `all` starts with (all three arrays released). The bodies here
  // serve the plain class; a derived class overrides all three, its reset resetting its own
  // fields and calling this one. make_empty and clone give null when memory is short.
  virtual holder make_empty() const;
  virtual holder clone() const;
  virtual void reset();
  // y gets a new empty object of the plain class whatever this object's class; 5014 when y
  // already holds one or memory is short.
  virtual void mold(holder& y, int32_t& info) const;
  virtual std::string_view get_fmt() const;

  // Communication ids (n rows by 2 columns) and the release of the buffer and the ids.
  virtual void new_comid(int32_t n, int32_t& info);
  virtual void free_buffer(int32_t& info);
  virtual void free_comid(int32_t& info);
  // The buffer released when the process-wide setting asks for it.
  virtual void maybe_free_buffer(int32_t& info);
  virtual bool use_buffer() const;

  // Host/device hooks: this class keeps its values on the host, and every hook is a no-op.
  virtual bool is_host() const;
  virtual bool is_dev() const;
  virtual bool is_sync() const;
  virtual void sync();
  virtual void set_host();
  virtual void set_dev();
  virtual void set_sync();
  virtual void device_wait() const;

 protected:
  KVL_DEFAULT_COPIES(dense_storage)

  Leaf<T>& self() { return static_cast<Leaf<T>&>(*this); }
};

}  // namespace kvl

// Explicit instantiation of the root of family C (rank R) for one member, and its extern
// declaration: KVL_FOR_EACH_TYPE(KVL_EXTERN_DENSE_STORAGE, base_vect, 1).
#define KVL_INSTANTIATE_DENSE_STORAGE(L, T, C, R) template class dense_storage<T, C, R>;
#define KVL_EXTERN_DENSE_STORAGE(L, T, C, R) extern template class dense_storage<T, C, R>;

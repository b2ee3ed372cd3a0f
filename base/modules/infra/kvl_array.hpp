// Owned arrays: absent, allocated-empty or allocated; a lower bound and an extent per
// dimension (64-bit); column-major storage; data() for MPI and BLAS.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <utility>

namespace kvl {

template <class T, int Rank>
class Array {
  static_assert(Rank == 1 || Rank == 2, "owned arrays have one or two dimensions");

 public:
  using value_type = T;
  using Shape = std::array<int64_t, Rank>;
  static constexpr int rank = Rank;

  Array() noexcept = default;
  Array(Array&& o) noexcept { steal(o); }
  Array& operator=(Array&& o) noexcept {
    if (this != &o) steal(o);
    return *this;
  }
  // Copying is deep, as assignment of an owned array is; a failed allocation ends the run.
  Array(const Array& o) { copy_from(o); }
  Array& operator=(const Array& o) {
    if (this != &o) copy_from(o);
    return *this;
  }
  ~Array() = default;

  // Allocates lower bounds lb and extents ext (negative extents count as 0). The old
  // contents are released first. Returns false, leaving the array absent, when the
  // storage cannot be had; never throws.
  bool allocate(const Shape& lb, const Shape& ext) noexcept {
    Shape e{};
    int64_t n = 1;
    for (int d = 0; d < Rank; ++d) {
      e[d] = ext[d] < 0 ? 0 : ext[d];
      if (e[d] != 0 && n > std::numeric_limits<int64_t>::max() / e[d]) return fail_alloc();
      n *= e[d];
    }
    if (n > static_cast<int64_t>(std::numeric_limits<int64_t>::max() / sizeof(T))) return fail_alloc();
    std::unique_ptr<T[]> b(new (std::nothrow) T[static_cast<std::size_t>(n)]);
    if (!b) return fail_alloc();
    buf_ = std::move(b);
    lb_ = lb;
    ext_ = e;
    allocated_ = true;
    return true;
  }
  // One-dimensional shorthand: allocate(n) gives bounds 1..n.
  bool allocate(int64_t n) noexcept
    requires(Rank == 1)
  {
    return allocate(Shape{1}, Shape{n});
  }
  bool allocate(int64_t m, int64_t n) noexcept
    requires(Rank == 2)
  {
    return allocate(Shape{1, 1}, Shape{m, n});
  }
  void deallocate() noexcept {
    buf_.reset();
    allocated_ = false;
    lb_ = {};
    ext_ = {};
  }

  bool allocated() const noexcept { return allocated_; }
  // Declared lower bound of dimension d (1-based d), as allocated.
  int64_t lbound(int d = 1) const noexcept { return lb_[d - 1]; }
  // Lower bound as compared: 1 in a dimension of extent 0.
  int64_t lbound_read(int d = 1) const noexcept { return ext_[d - 1] == 0 ? 1 : lb_[d - 1]; }
  int64_t ubound(int d = 1) const noexcept { return lb_[d - 1] + ext_[d - 1] - 1; }
  int64_t extent(int d = 1) const noexcept { return ext_[d - 1]; }
  int64_t size() const noexcept {
    int64_t n = 1;
    for (int d = 0; d < Rank; ++d) n *= ext_[d];
    return allocated_ ? n : 0;
  }
  const Shape& lbounds() const noexcept { return lb_; }
  const Shape& extents() const noexcept { return ext_; }
  bool empty() const noexcept { return size() == 0; }

  T* data() noexcept { return buf_.get(); }
  const T* data() const noexcept { return buf_.get(); }
  T* begin() noexcept { return buf_.get(); }
  T* end() noexcept { return buf_.get() + size(); }
  const T* begin() const noexcept { return buf_.get(); }
  const T* end() const noexcept { return buf_.get() + size(); }

  // Element access by the array's own bounds.
  T& operator()(int64_t i) noexcept
    requires(Rank == 1)
  {
    return buf_[i - lb_[0]];
  }
  const T& operator()(int64_t i) const noexcept
    requires(Rank == 1)
  {
    return buf_[i - lb_[0]];
  }
  T& operator()(int64_t i, int64_t j) noexcept
    requires(Rank == 2)
  {
    return buf_[(i - lb_[0]) + (j - lb_[1]) * ext_[0]];
  }
  const T& operator()(int64_t i, int64_t j) const noexcept
    requires(Rank == 2)
  {
    return buf_[(i - lb_[0]) + (j - lb_[1]) * ext_[0]];
  }
  // Zero-based access to the storage.
  T& operator[](int64_t k) noexcept { return buf_[k]; }
  const T& operator[](int64_t k) const noexcept { return buf_[k]; }

  // Changes the bounds without touching the storage (extents stay).
  void rebase(const Shape& lb) noexcept { lb_ = lb; }

 private:
  bool fail_alloc() noexcept {
    deallocate();
    return false;
  }
  void steal(Array& o) noexcept {
    buf_ = std::move(o.buf_);
    lb_ = o.lb_;
    ext_ = o.ext_;
    allocated_ = o.allocated_;
    o.allocated_ = false;
    o.lb_ = {};
    o.ext_ = {};
  }
  void copy_from(const Array& o) {
    if (!o.allocated_) {
      deallocate();
      return;
    }
    if (!allocate(o.lb_, o.ext_)) throw std::bad_alloc();
    std::copy(o.begin(), o.end(), begin());
  }

  std::unique_ptr<T[]> buf_;
  Shape lb_{};
  Shape ext_{};
  bool allocated_ = false;
};

template <class T>
using Array1 = Array<T, 1>;
template <class T>
using Array2 = Array<T, 2>;

}  // namespace kvl

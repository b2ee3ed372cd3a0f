// Owned arrays: absent, allocated-empty or allocated; a lower bound and an extent per
// dimension (64-bit); column-major storage; data() for MPI and BLAS.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace kvl {

// Element types whose storage may be moved bit for bit: held in malloc storage, so that
// resize_storage can hand a block to realloc (which may grow or move a large block by
// remapping its pages instead of copying it).
template <class T>
inline constexpr bool relocatable_element =
    std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T> && alignof(T) <= alignof(std::max_align_t);

// What a new block meets first: anything, or one pass that writes all of it (a full copy).
// A large block of the second kind gets huge pages, so that the pass faults once per 2 MiB
// instead of once per 4 KiB page, and its elements are not set up before the pass. Other
// blocks, which realloc may later move by remapping, keep ordinary pages, which move far
// faster.
enum class first_fill : bool { any, whole };

namespace array_detail {
// malloc and realloc of blocks, out of line (kvl_array.cpp), so that the compiler does not take
// a block filled after allocation for uninitialised memory at every later use.
void* block_alloc(std::size_t bytes) noexcept;
void* block_realloc(void* p, std::size_t bytes) noexcept;
// Blocks up to small_block come from the allocator's heap; from mapped_block up (the
// allocator's first threshold) a block may have a mapping of its own.
inline constexpr std::size_t small_block = std::size_t{64} << 10;
inline constexpr std::size_t mapped_block = std::size_t{128} << 10;
// Huge pages, and the block size from which blocks get them.
inline constexpr std::size_t huge_page = std::size_t{1} << 21;
inline constexpr std::size_t huge_from = 4 * huge_page;
// A block for first_fill::whole: from 8 MiB up aligned to 2 MiB and advised to huge pages
// (Linux); freed and resized as the others are.
void* block_alloc_whole(std::size_t bytes) noexcept;
// Asks for huge pages over the 2 MiB-aligned part of a block of at least 8 MiB (Linux).
void advise_huge(void* p, std::size_t bytes) noexcept;
struct free_deleter {
  void operator()(void* p) const noexcept { std::free(p); }
};
template <class T>
using storage = std::conditional_t<relocatable_element<T>, std::unique_ptr<T[], free_deleter>, std::unique_ptr<T[]>>;

// Elements as new T[] leaves them (default-initialised: complex values zero, plain numbers unset).
template <class T>
void default_init(T* p, int64_t n) noexcept {
  if constexpr (!std::is_trivially_default_constructible_v<T>) std::uninitialized_default_construct_n(p, n);
}
}  // namespace array_detail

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

  // Allocates lower bounds lb and extents ext (negative extents count as 0), replacing the
  // old contents. Returns false, leaving the array absent, when the storage cannot be had;
  // never throws. `fill` tells what writes the new storage first: with first_fill::whole the
  // caller writes every element next (relocatable elements are then not set up before).
  bool allocate(const Shape& lb, const Shape& ext, first_fill fill = first_fill::any) noexcept {
    Shape e{};
    const int64_t n = count(ext, e);
    if (n < 0) return fail_alloc();
    array_detail::storage<T> b;
    if constexpr (relocatable_element<T>) {
      const std::size_t nb = bytes(n);
      b.reset(static_cast<T*>(fill == first_fill::whole ? array_detail::block_alloc_whole(nb)
                                                        : array_detail::block_alloc(nb)));
      if (b && fill != first_fill::whole) array_detail::default_init(b.get(), n);
    } else {
      b.reset(new (std::nothrow) T[static_cast<std::size_t>(n)]);
      if (b && fill == first_fill::whole) array_detail::advise_huge(b.get(), bytes(n));
    }
    if (!b) return fail_alloc();
    buf_ = std::move(b);
    lb_ = lb;
    ext_ = e;
    allocated_ = true;
    return true;
  }
  // Gives an allocated array lower bounds lb and extents ext while its storage keeps the first
  // min(old, new size) elements at their offsets (realloc); added elements are as allocate()
  // leaves them. That is the kept block only where offsets do not move: one dimension, or an
  // unchanged leading extent. Returns false, leaving the array as it was, when the storage
  // cannot be had; never throws. A shrink never fails: should realloc refuse it, the old,
  // larger block is kept.
  bool resize_storage(const Shape& lb, const Shape& ext) noexcept
    requires relocatable_element<T>
  {
    if (!allocated_) return allocate(lb, ext);
    Shape e{};
    const int64_t n = count(ext, e), old = size();
    if (n < 0) return false;
    T* p = nullptr;
    if (n < old && bytes(n) <= array_detail::small_block && bytes(old) >= array_detail::mapped_block) {
      // A mapped block cut to a small one moves to a new block and is freed whole (realloc
      // would trim the mapping in place, and the allocator then maps every later block of the
      // old size afresh); without a new block the old one stays.
      p = static_cast<T*>(array_detail::block_alloc(bytes(n)));
      if (p) {
        std::memcpy(static_cast<void*>(p), buf_.get(), bytes(n));
        buf_.reset(p);
      }
      p = buf_.get();
    } else {
      p = static_cast<T*>(array_detail::block_realloc(buf_.get(), bytes(n)));
      if (!p && n > old) return false;
      if (p) {
        (void)buf_.release();
        buf_.reset(p);
      } else {
        p = buf_.get();
      }
    }
    if (n > old) array_detail::default_init(p + old, n - old);
    lb_ = lb;
    ext_ = e;
    return true;
  }
  // One-dimensional shorthand: allocate(n) gives bounds 1..n.
  bool allocate(int64_t n, first_fill fill = first_fill::any) noexcept
    requires(Rank == 1)
  {
    return allocate(Shape{1}, Shape{n}, fill);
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
  // Element count of extents ext (negative extents as 0, written to e), or -1 when its byte
  // size does not fit a signed 8-byte integer.
  static int64_t count(const Shape& ext, Shape& e) noexcept {
    int64_t n = 1;
    for (int d = 0; d < Rank; ++d) {
      e[d] = ext[d] < 0 ? 0 : ext[d];
      if (e[d] != 0 && n > std::numeric_limits<int64_t>::max() / e[d]) return -1;
      n *= e[d];
    }
    return n > static_cast<int64_t>(std::numeric_limits<int64_t>::max() / sizeof(T)) ? -1 : n;
  }
  // Byte size of n elements for malloc and realloc; never 0, so that an empty array still has
  // a block of its own (realloc to 0 bytes would free it).
  static std::size_t bytes(int64_t n) noexcept {
    return n == 0 ? 1 : static_cast<std::size_t>(n) * sizeof(T);
  }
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
    if (!allocate(o.lb_, o.ext_, first_fill::whole)) throw std::bad_alloc();
    std::copy(o.begin(), o.end(), begin());
  }

  array_detail::storage<T> buf_;
  Shape lb_{};
  Shape ext_{};
  bool allocated_ = false;
};

template <class T>
using Array1 = Array<T, 1>;
template <class T>
using Array2 = Array<T, 2>;

}  // namespace kvl

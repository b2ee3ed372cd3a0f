// Per-thread scratch memory for kernels that need a large temporary block on every call (the
// radix sort's buffers). Fresh large blocks come from the system as new mappings, and every page
// of them faults on its first touch; a block of up to `scratch_keep_bytes` is kept for the
// thread's next call instead. Nested leases each get their own block.
#pragma once

#include <cstddef>

namespace kvl::scratch {

// The largest block a thread keeps between calls.
inline constexpr std::size_t scratch_keep_bytes = std::size_t{16} << 20;

// Under the address sanitizer every lease is a heap block of its exact size, freed at its end,
// so that the sanitizer sees every access past it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool keep_blocks = false;
#else
inline constexpr bool keep_blocks = true;
#endif

// At least `bytes` bytes (aligned for any scalar), or none when they cannot be had.
class Lease {
 public:
  explicit Lease(std::size_t bytes);
  ~Lease();
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

  std::byte* data() const { return data_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  std::byte* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace kvl::scratch

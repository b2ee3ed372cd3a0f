// The plain code a program would write for global-to-local numbers: a flat open-addressing
// table (linear probing, a power of two of slots at most 3/4 full, multiplicative hash) of
// 8-byte keys above 0 and 4-byte values, in blocks on huge pages as the library's large blocks
// are, so that both sides pay the same kind of page faults.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace kvl_bench {

struct FreeDeleter {
  void operator()(void* p) const noexcept { std::free(p); }
};

// A block of n T aligned to 2 MiB and advised to huge pages; zeroed when asked.
template <class T>
std::unique_ptr<T[], FreeDeleter> huge_block(std::size_t n, bool zero) {
  constexpr std::size_t huge = std::size_t{1} << 21;
  const std::size_t bytes = (n > 0 ? n : 1) * sizeof(T);
  void* p = nullptr;
  if (posix_memalign(&p, huge, bytes) != 0) throw std::bad_alloc();
  madvise(p, bytes & ~(huge - 1), MADV_HUGEPAGE);
  if (zero) std::memset(p, 0, bytes);
  return std::unique_ptr<T[], FreeDeleter>(static_cast<T*>(p));
}

class FlatTable {
 public:
  // Room for n keys.
  explicit FlatTable(std::size_t n) {
    while (cap_ * 3 < n * 4) cap_ *= 2, ++bits_;
    keys_ = huge_block<int64_t>(cap_, true);
    vals_ = huge_block<int32_t>(cap_, false);
    mask_ = cap_ - 1;
  }
  // The value of key g (> 0); v inserted for an absent key, which then returns true.
  bool insert(int64_t g, int32_t v, int32_t& out) {
    std::size_t h = slot(g);
    while (keys_[h] != 0) {
      if (keys_[h] == g) {
        out = vals_[h];
        return false;
      }
      h = (h + 1) & mask_;
    }
    keys_[h] = g;
    vals_[h] = v;
    out = v;
    return true;
  }
  // The value of key g, -1 when absent.
  int32_t find(int64_t g) const {
    for (std::size_t h = slot(g);; h = (h + 1) & mask_) {
      if (keys_[h] == g) return vals_[h];
      if (keys_[h] == 0) return -1;
    }
  }
  void prefetch(int64_t g) const { __builtin_prefetch(keys_.get() + slot(g)); }

 private:
  std::size_t slot(int64_t g) const {
    return static_cast<std::size_t>((static_cast<uint64_t>(g) * 0x9E3779B97F4A7C15ULL) >> (64 - bits_));
  }
  std::size_t cap_ = 1024, mask_ = 0;
  int bits_ = 10;
  std::unique_ptr<int64_t[], FreeDeleter> keys_;
  std::unique_ptr<int32_t[], FreeDeleter> vals_;
};

}  // namespace kvl_bench

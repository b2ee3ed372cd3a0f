// Storage blocks of owned arrays of relocatable element types.
#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "korvel/base/modules/infra/kvl_array.hpp"

namespace kvl::array_detail {

void* block_alloc(std::size_t bytes) noexcept { return std::malloc(bytes); }
void* block_realloc(void* p, std::size_t bytes) noexcept { return std::realloc(p, bytes); }

void* block_alloc_whole(std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes >= huge_from) {
    // Aligned, so that every 2 MiB of the block can be one huge page (malloc's own blocks
    // start 16 bytes into a page, which leaves up to 4 MiB at both ends on small pages).
    void* p = nullptr;
    if (posix_memalign(&p, huge_page, bytes) != 0) return nullptr;
    advise_huge(p, bytes);
    return p;
  }
#endif
  return std::malloc(bytes);
}

void advise_huge(void* p, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t huge = huge_page;
  if (bytes < huge_from) return;
  const std::uintptr_t lo = (reinterpret_cast<std::uintptr_t>(p) + huge - 1) & ~(huge - 1);
  const std::uintptr_t hi = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(huge - 1);
  if (hi > lo) madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace kvl::array_detail

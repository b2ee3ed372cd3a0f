#include "korvel/base/modules/auxil/kvl_scratch.hpp"

#include <sys/mman.h>

#include <new>

namespace kvl::scratch {
namespace {

// Blocks that may be kept are mapped apart from the allocator's heap (a block kept there would
// split the free space that the heap hands to later large requests); larger ones come from the
// allocator, which may serve them again from its heap.
bool mapped(std::size_t bytes) { return keep_blocks && bytes <= scratch_keep_bytes; }

std::byte* get_block(std::size_t bytes) {
  if (!mapped(bytes)) return new (std::nothrow) std::byte[bytes];
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<std::byte*>(p);
}

void put_block(std::byte* p, std::size_t bytes) {
  if (mapped(bytes)) {
    munmap(p, bytes);
  } else {
    delete[] p;
  }
}

struct Kept {
  std::byte* block = nullptr;
  std::size_t size = 0;
  // A sort that runs later in the thread's exit (a static object's destructor) then finds no
  // block and takes its own.
  ~Kept() {
    if (block != nullptr) put_block(block, size);
    block = nullptr;
    size = 0;
  }
};

thread_local Kept kept;

}  // namespace

Lease::Lease(std::size_t bytes) {
  if (kept.block != nullptr && kept.size >= bytes) {
    data_ = kept.block;
    size_ = kept.size;
    kept.block = nullptr;
    kept.size = 0;
    return;
  }
  constexpr std::size_t page = 4096;
  const std::size_t least = bytes > 0 ? bytes : 1;
  const std::size_t size = mapped(least) ? (least + page - 1) / page * page : least;
  data_ = get_block(size);
  size_ = data_ != nullptr ? size : 0;
}

Lease::~Lease() {
  if (data_ == nullptr) return;
  if (mapped(size_) && size_ > kept.size) {
    // The larger of the two is kept.
    if (kept.block != nullptr) put_block(kept.block, kept.size);
    kept.block = data_;
    kept.size = size_;
    return;
  }
  put_block(data_, size_);
}

}  // namespace kvl::scratch

// Storage blocks of owned arrays of relocatable element types.
#include <cstdlib>

#include "korvel/base/modules/infra/kvl_array.hpp"

namespace kvl::array_detail {

void* block_alloc(std::size_t bytes) noexcept { return std::malloc(bytes); }
void* block_realloc(void* p, std::size_t bytes) noexcept { return std::realloc(p, bytes); }

}  // namespace kvl::array_detail

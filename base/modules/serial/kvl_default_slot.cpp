// The end of the run for an allocation that has no status.
#include "korvel/base/modules/serial/kvl_default_slot.hpp"

#include <cstdio>
#include <cstdlib>

namespace kvl {

void vect_alloc_stop(std::size_t bytes) {
  std::fflush(stdout);
  std::fprintf(stderr, "Error allocating %zu bytes\n", bytes);
  std::fflush(stderr);
  std::exit(1);
}

}  // namespace kvl

// Allocation fault injection for tests of the reallocation kernels' failure paths.
#pragma once

#include <cstdint>

namespace kvl::alloc_fault {

// The next `succeed` block allocations of the reallocation kernels succeed and the one after
// fails (once); disarm() cancels. Off unless armed.
void arm(int64_t succeed);
void disarm();
// Called by the kernels before each allocation: true when this one is to fail.
bool take_failure();

}  // namespace kvl::alloc_fault

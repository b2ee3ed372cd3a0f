// Allocation fault injection for tests of the failure paths of the reallocation kernels and
// of the merge sort's workspaces.
#pragma once

#include <cstdint>

namespace kvl::alloc_fault {

// The next `succeed` block allocations succeed and the one after fails (once); disarm()
// cancels. Off unless armed.
void arm(int64_t succeed);
void disarm();
// Called before each allocation: true when this one is to fail.
bool take_failure();

}  // namespace kvl::alloc_fault

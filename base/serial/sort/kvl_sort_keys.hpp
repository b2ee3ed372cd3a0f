// Key orders shared by the in-place integer sorts (insertion sort and quicksort).
#pragma once

#include <cstdint>


namespace kvl {

// The four orders of the direction codes kvl_sort_up_, kvl_sort_down_, kvl_asort_up_ and
// kvl_asort_down_: by value or by magnitude, ascending or descending.
enum class KeyOrder { up, down, abs_up, abs_down };

}  // namespace kvl

// The reordering loop behind kvl_ip_reord_*, over any arrays indexed from 0 (plain pointers
// or strided views), for the sources that reorder.
#pragma once

#include <cstdint>
#include <utility>

namespace kvl {

// Moves x and every companion into the order of the list iaux(0:n+1); see kvl_ip_reord.hpp.
template <class L, class XA, class... CA>
void ip_reord(int32_t n, L* iaux, XA x, CA... comp) {
  L lp = iaux[0];
  if (lp == 0) return;
  for (L k = 1; k <= n; ++k) {
    // Positions below k are filled; what stood at lp went on to iaux(lp).
    while (lp < k) lp = iaux[lp];
    std::swap(x[k - 1], x[lp - 1]);
    (std::swap(comp[k - 1], comp[lp - 1]), ...);
    const L next = iaux[lp];
    iaux[lp] = iaux[k];
    iaux[k] = lp;
    if (next == 0) break;
    lp = next;
  }
}

}  // namespace kvl

// In-place reordering by a link list: moves a value array and up to three integer
// companion arrays into the order of a list built by a merge-sort kernel.
//
// iaux(0:n+1) holds the list: iaux(0) the first position, iaux(p) the position after p,
// 0 at the end. On return x(i) and element i of each companion hold what stood at the
// i-th position of the list; iaux(1:n) then holds the exchange record (exchanging i and
// iaux(i) for i = 1..n in turn gives the new order from the old), iaux(0) and iaux(n+1)
// are unchanged. An empty list (iaux(0) = 0) changes nothing. No workspace, no checks.
//
// Pointers address position 1 of x and of the companions, and entry 0 of iaux.
// Names: kvl_ip_reord_<v>1<w><k>, v the value letter (m e s d c z), w the width of the
// companions and of the links (m 4-byte, e 8-byte), k the number of companions (none, 1-3).
#pragma once

#include <complex>
#include <cstdint>

#define KVL_IP_REORD_DECLARE_W(v, X, w, L)                              \
  void kvl_ip_reord_##v##1##w(int32_t n, X* x, L* iaux);                \
  void kvl_ip_reord_##v##1##w##1(int32_t n, X* x, L* indx, L* iaux);    \
  void kvl_ip_reord_##v##1##w##2(int32_t n, X* x, L* i1, L* i2, L* iaux); \
  void kvl_ip_reord_##v##1##w##3(int32_t n, X* x, L* i1, L* i2, L* i3, L* iaux);
#define KVL_IP_REORD_DECLARE(v, X)          \
  KVL_IP_REORD_DECLARE_W(v, X, m, int32_t) \
  KVL_IP_REORD_DECLARE_W(v, X, e, int64_t)

KVL_IP_REORD_DECLARE(m, int32_t)
KVL_IP_REORD_DECLARE(e, int64_t)
KVL_IP_REORD_DECLARE(s, float)
KVL_IP_REORD_DECLARE(d, double)
KVL_IP_REORD_DECLARE(c, std::complex<float>)
KVL_IP_REORD_DECLARE(z, std::complex<double>)

// In-place reordering by a link list, one template for all value types, link widths and
// companion counts.
#include "korvel/base/modules/auxil/kvl_ip_reord.hpp"

#include "korvel/base/modules/auxil/kvl_ip_reord_impl.hpp"

// The callers pass iaux last, but ip_reord takes it second because the companions form its
// trailing pack. With x = 30 10 20 and iaux = 2 0 3 1, x becomes 10 20 30 and iaux(1:3) the
// exchange record 2 3 3.
#define KVL_IP_REORD_DEFINE_W(v, X, w, L)                                                                  \
  void kvl_ip_reord_##v##1##w(int32_t n, X* x, L* iaux) { kvl::ip_reord(n, iaux, x); }                     \
  void kvl_ip_reord_##v##1##w##1(int32_t n, X* x, L* indx, L* iaux) { kvl::ip_reord(n, iaux, x, indx); }  \
  void kvl_ip_reord_##v##1##w##2(int32_t n, X* x, L* i1, L* i2, L* iaux) { kvl::ip_reord(n, iaux, x, i1, i2); } \
  void kvl_ip_reord_##v##1##w##3(int32_t n, X* x, L* i1, L* i2, L* i3, L* iaux) {                          \
    kvl::ip_reord(n, iaux, x, i1, i2, i3);                                                                  \
  }
// Each value type gets both link widths, so one line below defines eight functions.
#define KVL_IP_REORD_DEFINE(v, X)          \
  KVL_IP_REORD_DEFINE_W(v, X, m, int32_t) \
  KVL_IP_REORD_DEFINE_W(v, X, e, int64_t)

KVL_IP_REORD_DEFINE(m, int32_t)
KVL_IP_REORD_DEFINE(e, int64_t)
KVL_IP_REORD_DEFINE(s, float)
KVL_IP_REORD_DEFINE(d, double)
KVL_IP_REORD_DEFINE(c, std::complex<float>)
KVL_IP_REORD_DEFINE(z, std::complex<double>)

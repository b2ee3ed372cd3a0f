// The context shared by the collective tests: created once for the program by
// kvl_init_mpik (MPI is already running) and ended without closing the environment, since
// the test main still reduces the results and finalises MPI itself. And one array helper.
#pragma once

#include <cstdint>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/kvl_const.hpp"

const kvl_ctxt_type& coll_ctxt();
int32_t coll_rank();
int32_t coll_np();

// An owned array of `n` copies of `v`.
template <class T>
kvl::Array1<T> filled(int64_t n, T v) {
  kvl::Array1<T> a;
  a.allocate(n);
  for (auto& x : a) x = v;
  return a;
}

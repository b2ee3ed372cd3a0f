// Shared pieces of the tests of the containers' extraction, triangles, products and measures:
// the storage classes a source is held in, and readers of what the operations return.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "korvel/base/modules/serial/kvl_spmat.hpp"
#include "tests/base/modules/serial/spmat_test_support.hpp"

namespace spmat_test {

// The class a source matrix is held in. TFMT stands for a format with the row access and
// sums of its own but the generic triangles and solves; CSR cases wait for CSR's own
// operations (SPMAT_NEEDS_CSR_OWN).
enum class kind { coo, tfmt, csr };
inline std::string name_of(kind k) { return k == kind::coo ? "COO" : k == kind::tfmt ? "TFMT" : "CSR"; }
inline constexpr kind coo_and_tfmt[] = {kind::coo, kind::tfmt};
inline constexpr kind csr_only[] = {kind::csr};

// c holds the nr x nc matrix e, assembled, in the class of k.
template <class M>
void hold(typename M::mat& c, kind k, typename M::index nr, typename M::index nc,
          const Entries<typename M::index>& e) {
  using V = typename M::value;
  using I = typename M::index;
  c.free();
  if (k == kind::tfmt) {
    c.a = tfmt_of<V, I>(nr, nc, e);
    return;
  }
  build(c, nr, nc, e);
  int32_t info = -1;
  c.cscnv_ip(info, k == kind::coo ? "COO" : "CSR");
  ASSERT_EQ(info, 0);
}

// The first n positions of an array.
template <class T>
std::vector<T> head(const kvl::Array1<T>& x, int64_t n) {
  return std::vector<T>(x.data(), x.data() + n);
}

// The triplets ia(1:nz), ja(1:nz), val(1:nz) (real parts).
template <class V, class I>
Entries<I> triplets(const kvl::Array1<I>& ia, const kvl::Array1<I>& ja, const kvl::Array1<V>& val, I nz) {
  Entries<I> e;
  for (I k = 0; k < nz; ++k) e.push_back({ia[k], ja[k], static_cast<double>(std::real(val[k]))});
  return e;
}

}  // namespace spmat_test

// Shared pieces of the tests of the containers' clipping, transposes, index-width transfers,
// split and merge: the value types they run over and containers built in a given class.
#pragma once

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <string_view>

#include "tests/base/modules/serial/spmat_test_support.hpp"
#include "tests/support/kvl_test_compressed.hpp"

namespace spmat_test {

// The real and the complex member of 8-byte values, each width.
using DZ = ::testing::Types<double, std::complex<double>>;

// c holds an nr x nc matrix with the entries e, assembled in the format `type` ("COO", "CSR",
// "CSC").
template <class V, class I>
void in_class(kvl::spmat<V, I>& c, std::type_identity_t<I> nr, std::type_identity_t<I> nc,
              const Entries<std::type_identity_t<I>>& e, std::string_view type) {
  build(c, nr, nc, e);
  int32_t info = -1;
  c.cscnv_ip(info, type);
  ASSERT_EQ(info, 0);
}

// The entries of a container's matrix (none without one), and a check of compressed storage.
template <class V, class I>
Entries<I> entries_in(const kvl::spmat<V, I>& c) {
  if (!c.a) return {};
  if (auto* r = dynamic_cast<const kvl::csr_sparse_mat<V, I>*>(c.a.get())) {
    EXPECT_EQ(kvl_test::csr_fault(*r), "");
  }
  if (auto* s = dynamic_cast<const kvl::csc_sparse_mat<V, I>*>(c.a.get())) {
    EXPECT_EQ(kvl_test::csc_fault(*s), "");
  }
  return entries_of(*c.a);
}

}  // namespace spmat_test

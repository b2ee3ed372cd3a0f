// What the tests of the CSR and CSC solves, norms, sums and scalings build on: matrices set line
// by line (values as complex literals, the imaginary part dropped for s and d), exact-length
// arrays so that the address sanitizer sees any read or write past them, a fixture that leaves
// no allocation fault armed, and the members' routine names. The shared bodies and the
// per-member procedures are in compressed_pass_support.hpp (and the scale and solve ones).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "tests/base/modules/serial/coo_kernel_test_support.hpp"
#include "tests/base/modules/serial/csr_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace csr_pass_test {

using coo_kernel_test::cplx;
using coo_kernel_test::expect_one_record;
using coo_kernel_test::finite;
using coo_kernel_test::is_complex;
using coo_kernel_test::same_bits;
using coo_kernel_test::val;
using coo_kernel_test::vals;

// (column, value) of one stored entry; a row is its entries in storage order.
using stored = std::pair<int64_t, cplx>;
using row = std::vector<stored>;

template <class M>
struct KernelTest : kvl_test::ErrorStateTest {
  using V = typename M::value;
  using I = typename M::index;
  using R = typename kvl::type_traits<V>::real_type;
  using Mat = typename M::Mat;
  void TearDown() override {
    kvl::alloc_fault::disarm();
    kvl_test::ErrorStateTest::TearDown();
  }
};

// The pointer and index arrays of a CSR (rows as lines) or a CSC (columns as lines).
template <class M>
auto& line_ptrs(M& a) {
  if constexpr (requires { a.icp; }) {
    return a.icp;
  } else {
    return a.irp;
  }
}
template <class M>
auto& line_idx(M& a) {
  if constexpr (requires { a.icp; }) {
    return a.ia;
  } else {
    return a.ja;
  }
}

// a (CSR, ECSR or CSC) of nr x nc holding its lines (CSR's rows, CSC's columns) in order,
// assembled and sorted; the index arrays and val hold exactly the entries plus `spare` slots of
// value `fill` (index 1).
template <class M>
void load(M& a, int64_t nr, int64_t nc, const std::vector<row>& rows, int64_t spare = 0, cplx fill = 0) {
  auto& ptr = line_ptrs(a);
  auto& idx = line_idx(a);
  using I = typename std::remove_reference_t<decltype(ptr)>::value_type;
  using V = typename std::remove_reference_t<decltype(a.val)>::value_type;
  const int64_t nl = requires { a.icp; } ? nc : nr;
  int64_t nz = 0;
  for (const row& r : rows) nz += static_cast<int64_t>(r.size());
  ptr.allocate(nl + 1), idx.allocate(nz + spare), a.val.allocate(nz + spare);
  ptr[0] = 1;
  int64_t k = 0;
  for (int64_t i = 0; i < nl; ++i) {
    if (i < static_cast<int64_t>(rows.size()))
      for (const stored& e : rows[i]) idx[k] = static_cast<I>(e.first), a.val[k] = val<V>(e.second), ++k;
    ptr[i + 1] = static_cast<I>(k + 1);
  }
  for (int64_t s = 0; s < spare; ++s) idx[nz + s] = 1, a.val[nz + s] = val<V>(fill);
  a.m = static_cast<I>(nr), a.n = static_cast<I>(nc);
  a.state = kvl_spmat_asb_;
  a.sorted = true;
  a.triangle = a.upper = a.unitd = false;
}

// The first n stored values.
template <class M>
auto values(const M& a, int64_t n) {
  return csr_test::first(a.val, n);
}

// The routine name of the member: "?" stands for its prefix.
template <class V, class I>
std::string named(std::string pattern) {
  std::string out;
  for (char c : pattern) {
    if (c == '?') {
      if (std::is_same_v<I, int64_t>) out += 'l';
      out += kvl::type_traits<V>::letter;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace csr_pass_test

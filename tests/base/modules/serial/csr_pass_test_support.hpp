// What the tests of the CSR solves, norms, sums and scalings share: matrices set row by row
// (values as complex literals, the imaginary part dropped for s and d), exact-length arrays so
// that the address sanitizer sees any read or write past them, a fixture that leaves no
// allocation fault armed, and the per-member procedures.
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
#include "korvel/base/modules/serial/kvl_csr_norms.hpp"
#include "korvel/base/modules/serial/kvl_csr_solve.hpp"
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

// The per-member solve procedures (4-byte members).
template <class V>
struct solve_procs;
#define KVL_TEST_CSR_SOLVE_PROCS(L, V)                 \
  template <>                                          \
  struct solve_procs<V> {                              \
    static constexpr auto cssv = &kvl_##L##_csr_cssv;  \
    static constexpr auto cssm = &kvl_##L##_csr_cssm;  \
  };
KVL_FOR_EACH_VALUE_TYPE(KVL_TEST_CSR_SOLVE_PROCS)
#undef KVL_TEST_CSR_SOLVE_PROCS

// The per-member procedures of the norms, sums, diagonal and scalings of one class.
template <class V, class I>
struct procs;
#define KVL_TEST_CSR_PROCS_W(P, V, I)                         \
  template <>                                                 \
  struct procs<V, I> {                                        \
    static constexpr auto maxval = &kvl_##P##_csr_maxval;     \
    static constexpr auto csnmi = &kvl_##P##_csr_csnmi;       \
    static constexpr auto rowsum = &kvl_##P##_csr_rowsum;     \
    static constexpr auto arwsum = &kvl_##P##_csr_arwsum;     \
    static constexpr auto colsum = &kvl_##P##_csr_colsum;     \
    static constexpr auto aclsum = &kvl_##P##_csr_aclsum;     \
    static constexpr auto get_diag = &kvl_##P##_csr_get_diag; \
    static constexpr auto scal = &kvl_##P##_csr_scal;         \
    static constexpr auto scals = &kvl_##P##_csr_scals;       \
  };
#define KVL_TEST_CSR_PROCS(L, V) KVL_TEST_CSR_PROCS_W(L, V, int32_t) KVL_TEST_CSR_PROCS_W(l##L, V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_TEST_CSR_PROCS)
#undef KVL_TEST_CSR_PROCS
#undef KVL_TEST_CSR_PROCS_W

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

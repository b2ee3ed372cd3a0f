// Helpers of the CSR kernel tests: CSR matrices built by the conversion from a COO sorted by
// rows (their rows keep the given column order and repeats) and checked by the one-pass
// checker, random rows, the textbook complex product, and bit-for-bit comparison.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "tests/base/modules/serial/coo_kernel_test_support.hpp"
#include "tests/support/kvl_test_compressed.hpp"

namespace csr_kernel_test {

using coo_kernel_test::cplx;
using coo_kernel_test::is_complex;
using coo_kernel_test::val;

// Row i's entries (column, value) in storage order.
using rows_t = std::vector<std::vector<std::pair<int64_t, cplx>>>;

// a = the rows through a COO sorted by rows (assembled; the conversion keeps the order within
// each row), checked by the one-pass checker.
template <class M>
void build(M& a, int64_t nr, int64_t nc, const rows_t& rows) {
  using V = typename std::remove_reference_t<decltype(a.val)>::value_type;
  using I = typename std::remove_reference_t<decltype(a.irp)>::value_type;
  kvl::coo_sparse_mat<V, I> b;
  int64_t nz = 0;
  for (const auto& r : rows) nz += static_cast<int64_t>(r.size());
  b.ia.allocate(nz), b.ja.allocate(nz), b.val.allocate(nz);
  int64_t k = 0;
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (const auto& [j, v] : rows[i]) {
      b.ia[k] = static_cast<I>(i + 1), b.ja[k] = static_cast<I>(j), b.val[k] = val<V>(v);
      ++k;
    }
  b.m = static_cast<I>(nr), b.n = static_cast<I>(nc);
  b.nnz = static_cast<I>(nz);
  b.set_asb();
  b.set_sort_status(kvl_row_major_);
  int32_t info = -1;
  a.kvl::csr_sparse_mat<V, I>::cp_from_coo(b, info);
  ASSERT_EQ(info, 0);
  ASSERT_EQ(kvl_test::csr_fault(a), "");
  ASSERT_TRUE(a.is_asb());
}

// Random rows: about a quarter empty, the others up to `most` entries in random column order
// with repeated columns, values with fractional parts (rounding then depends on the order).
inline rows_t random_rows(int64_t nr, int64_t nc, uint32_t seed, int most = 6) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> count(0, most), col(1, static_cast<int>(nc));
  std::uniform_real_distribution<double> v(-2, 2);
  rows_t rows(nr);
  for (auto& r : rows) {
    if (gen() % 4 == 0) continue;
    const int n = count(gen);
    for (int k = 0; k < n; ++k) {
      const int j = col(gen);
      r.emplace_back(j, cplx(v(gen), v(gen)));
      if (gen() % 5 == 0) r.emplace_back(j, cplx(v(gen), v(gen)));  // the same column again
    }
  }
  return rows;
}

// A vector of n values with fractional parts.
template <class V>
std::vector<V> random_values(int64_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> v(-3, 3);
  std::vector<V> x;
  for (int64_t k = 0; k < n; ++k) x.push_back(val<V>({v(gen), v(gen)}));
  return x;
}

// The textbook product, written out.
template <class V>
V times(const V& a, const V& b) {
  if constexpr (is_complex<V>) {
    return V(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real());
  } else {
    return a * b;
  }
}

template <class R>
bool same_real(R a, R b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;  // -0 differs from +0
}
// The same bits (any NaN matching any NaN).
template <class V>
bool same(const V& a, const V& b) {
  if constexpr (is_complex<V>) {
    return same_real(a.real(), b.real()) && same_real(a.imag(), b.imag());
  } else {
    return same_real(a, b);
  }
}
template <class V>
::testing::AssertionResult same(const std::vector<V>& a, const std::vector<V>& b) {
  if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes " << a.size() << ", " << b.size();
  for (std::size_t k = 0; k < a.size(); ++k)
    if (!same(a[k], b[k])) return ::testing::AssertionFailure() << "position " << k << ": " << a[k] << " vs " << b[k];
  return ::testing::AssertionSuccess();
}

}  // namespace csr_kernel_test

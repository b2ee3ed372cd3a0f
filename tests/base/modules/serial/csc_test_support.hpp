// The CSC classes as a typed-test list, and the helpers of their tests: CSC objects set by
// hand, their entries, and dcsc, a class derived from CSC whose conversions log their calls
// (fmt_control, tag "DCSC") and run the CSC class's own. The COO and array helpers are the CSR
// tests' (csr_test_support.hpp).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"
#include "tests/base/modules/serial/csr_test_support.hpp"
#include "tests/support/kvl_test_compressed.hpp"
#include "tests/support/kvl_test_formats.hpp"

namespace csc_test {

using csr_test::T3;

template <class V, class I>
struct Member {
  using value = V;
  using index = I;
  using Mat = kvl::csc_sparse_mat<V, I>;
  using coo = kvl::coo_sparse_mat<V, I>;
  static constexpr bool wide = std::is_same_v<I, int64_t>;
  static std::string prefix() { return std::string(wide ? "l" : "") + kvl::type_traits<V>::letter; }
};
using Members = ::testing::Types<Member<float, int32_t>, Member<double, int32_t>, Member<std::complex<float>, int32_t>,
                                 Member<std::complex<double>, int32_t>, Member<float, int64_t>, Member<double, int64_t>,
                                 Member<std::complex<float>, int64_t>, Member<std::complex<double>, int64_t>>;

template <class V>
using Entries = std::vector<std::tuple<int64_t, int64_t, V>>;

// The entries of a CSC column by column, (row, column, value).
template <class V, class I>
Entries<V> entries(const kvl::csc_sparse_mat<V, I>& a) {
  Entries<V> t;
  for (int64_t j = 1; j <= a.n; ++j)
    for (int64_t k = a.icp[j - 1] - 1; k < a.icp[j] - 1; ++k) t.emplace_back(a.ia[k], j, a.val[k]);
  return t;
}
// The triplets as entries, in their order.
template <class V>
Entries<V> list(const std::vector<T3>& t) {
  Entries<V> l;
  for (const T3& x : t) l.emplace_back(x.i, x.j, V(x.v));
  return l;
}
// Ordered by columns, then rows.
template <class V>
Entries<V> by_cols(Entries<V> e) {
  std::stable_sort(e.begin(), e.end(), [](const auto& x, const auto& y) {
    return std::tie(std::get<1>(x), std::get<0>(x)) < std::tie(std::get<1>(y), std::get<0>(y));
  });
  return e;
}

// A CSC of nr x nc set by hand: pointers, rows, values; assembled and sorted.
template <class V, class I>
void set_csc(kvl::csc_sparse_mat<V, I>& a, int64_t nr, int64_t nc, const std::vector<int64_t>& icp,
             const std::vector<int64_t>& ia, const std::vector<double>& val) {
  a.icp.allocate(static_cast<int64_t>(icp.size()));
  a.ia.allocate(static_cast<int64_t>(ia.size()));
  a.val.allocate(static_cast<int64_t>(val.size()));
  for (std::size_t k = 0; k < icp.size(); ++k) a.icp[k] = static_cast<I>(icp[k]);
  for (std::size_t k = 0; k < ia.size(); ++k) a.ia[k] = static_cast<I>(ia[k]);
  for (std::size_t k = 0; k < val.size(); ++k) a.val[k] = V(val[k]);
  a.m = static_cast<I>(nr), a.n = static_cast<I>(nc);
  a.state = kvl_spmat_asb_;
  a.sorted = true;
}

// A CSC built from the triplets through a COO of capacity cap (-1: their number).
template <class V, class I>
void csc_of(kvl::csc_sparse_mat<V, I>& a, int64_t nr, int64_t nc, const std::vector<T3>& t, int64_t cap = -1) {
  kvl::coo_sparse_mat<V, I> b;
  csr_test::load_coo<V, I>(b, nr, nc, t, kvl_unsorted_, kvl_spmat_bld_, cap);
  int32_t info = -1;
  a.mv_from_coo(b, info);
  ASSERT_EQ(info, 0);
  ASSERT_EQ(kvl_test::csc_fault(a), "");
}

// A class derived from CSC: its conversions with COO log "DCSC.<op>" and run the CSC's own.
template <class V, class I>
class dcsc : public kvl::sparse_format<dcsc<V, I>, kvl::csc_sparse_mat<V, I>> {
  using csc = kvl::csc_sparse_mat<V, I>;
  using coo = kvl::coo_sparse_mat<V, I>;

 public:
  void cp_from_coo(const coo& b, int32_t& info) override {
    if (kvl_test::enter("DCSC", "cp_from_coo", &info) == kvl_test::route::own) csc::cp_from_coo(b, info);
  }
  void mv_from_coo(coo& b, int32_t& info) override {
    if (kvl_test::enter("DCSC", "mv_from_coo", &info) == kvl_test::route::own) csc::mv_from_coo(b, info);
  }
  void cp_to_coo(coo& b, int32_t& info) const override {
    if (kvl_test::enter("DCSC", "cp_to_coo", &info) == kvl_test::route::own) csc::cp_to_coo(b, info);
  }
  void mv_to_coo(coo& b, int32_t& info) override {
    if (kvl_test::enter("DCSC", "mv_to_coo", &info) == kvl_test::route::own) csc::mv_to_coo(b, info);
  }
};

}  // namespace csc_test

// What the tests of the COO norms, scalings and combinations share: the eight members,
// matrices of either width built from entry lists (values as complex literals, see
// coo_kernel_test_support.hpp) and a format that hands out a COO copy of what it holds.
#pragma once

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "tests/base/modules/serial/coo_kernel_test_support.hpp"
#include "tests/base/modules/serial/coo_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace coo_reduce_test {

using coo_kernel_test::action;
using coo_kernel_test::cplx;
using coo_kernel_test::expect_one_record;
using coo_kernel_test::is_complex;
using coo_kernel_test::val;
using coo_kernel_test::vals;

template <class M>
struct ReduceTest : kvl_test::ErrorStateTest {
  using V = typename M::value;
  using I = typename M::index;
  using R = typename kvl::type_traits<V>::real_type;
  using coo = kvl::coo_sparse_mat<V, I>;
  void TearDown() override {
    kvl::alloc_fault::disarm();
    kvl_test::ErrorStateTest::TearDown();
  }
};

struct entry {
  int64_t i, j;
  cplx v;
};

template <class V, class I>
std::vector<coo_test::Triplet<V, I>> triplets(const std::vector<entry>& e) {
  std::vector<coo_test::Triplet<V, I>> t;
  for (const entry& x : e) t.push_back({static_cast<I>(x.i), static_cast<I>(x.j), val<V>(x.v)});
  return t;
}

// a holds the entries in the given order, in the build state, sort status st, unit flag unit.
template <class V, class I>
void make(kvl::coo_sparse_mat<V, I>& a, int64_t nr, int64_t nc, const std::vector<entry>& e,
          int32_t st = kvl_unsorted_, bool unit = false) {
  coo_test::load<V, I>(a, static_cast<I>(nr), static_cast<I>(nc), triplets<V, I>(e));
  a.set_sort_status(st);
  a.set_unit(unit);
}

// A format holding a COO matrix; cp_to_coo hands out a copy, or (copies false) is the
// default, which reports a missing override.
template <class V, class I>
struct held : kvl::sparse_format<held<V, I>, kvl::base_mat<V, I>> {
  kvl::coo_sparse_mat<V, I> a;
  bool copies = true;
  std::string_view get_fmt() const override { return "HELD "; }
  void cp_to_coo(kvl::coo_sparse_mat<V, I>& b, int32_t& info) const override {
    if (!copies) return kvl::base_mat<V, I>::cp_to_coo(b, info);
    b = a;
    info = 0;
  }
  void set(const kvl::coo_sparse_mat<V, I>& x) {
    a = x;
    this->m = x.m, this->n = x.n;
  }
};

// The newest record (others below it dropped).
inline kvl_test::ErrorRecord newest_record() {
  auto recs = kvl_test::pop_error_records();
  return recs.empty() ? kvl_test::ErrorRecord{} : recs.front();
}

}  // namespace coo_reduce_test

// Shared pieces of the base multivector tests: column-major blocks built from columns of
// small numbers, the columns of an object, and a derived storage class that reports device
// data and counts its hooks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/serial/kvl_base_multivect.hpp"
#include "tests/base/modules/serial/base_vect_test_support.hpp"

namespace mv_test {

using bv_test::AllTypes;
using bv_test::ComplexTypes;
using bv_test::RealTypes;
using bv_test::ValueTypes;
using bv_test::val;
using bv_test::vals;
using bv_test::view;

// Columns of values, column 1 first.
template <class T>
using columns = std::vector<std::vector<T>>;

template <class T>
columns<T> cols(std::initializer_list<std::initializer_list<double>> l) {
  columns<T> c;
  for (const auto& col : l) c.push_back(vals<T>(col));
  return c;
}

// A column-major block holding the columns (all of one length).
template <class T>
struct block {
  std::vector<T> a;
  int64_t m = 0, n = 0;
  block() = default;
  explicit block(const columns<T>& c) : m(c.empty() ? 0 : static_cast<int64_t>(c[0].size())), n(static_cast<int64_t>(c.size())) {
    for (const auto& col : c) a.insert(a.end(), col.begin(), col.end());
  }
  block(std::initializer_list<std::initializer_list<double>> l) : block(cols<T>(l)) {}
  kvl::MatView<const T> view() const { return {a.data(), m, n}; }
  kvl::MatView<T> mview() { return {a.data(), m, n}; }
  T& operator()(int64_t i, int64_t j) { return a[(i - 1) + (j - 1) * m]; }
};

// The columns of a two-dimensional array (none when it is absent).
template <class T>
columns<T> columns_of(const kvl::Array2<T>& v) {
  columns<T> c;
  if (!v.allocated()) return c;
  for (int64_t j = 1; j <= v.extent(2); ++j) {
    std::vector<T> col;
    for (int64_t i = 1; i <= v.extent(1); ++i) col.push_back(v(i, j));
    c.push_back(col);
  }
  return c;
}

template <class T>
columns<T> columns_of(const kvl::base_multivect_core<T>& x) {
  return columns_of(x.v);
}

// A plain multivector holding the columns.
template <class T>
kvl::base_multivect<T> built(std::initializer_list<std::initializer_list<double>> l) {
  kvl::base_multivect<T> x;
  const block<T> b(l);
  x.bld_x(b.view());
  return x;
}

// m x n with entry (i,j) = 10*i + j.
template <class T>
kvl::base_multivect<T> numbered(int64_t m, int64_t n) {
  kvl::base_multivect<T> x;
  int32_t info = 0;
  x.all(static_cast<int32_t>(m), static_cast<int32_t>(n), info);
  for (int64_t j = 1; j <= n; ++j)
    for (int64_t i = 1; i <= m; ++i) x.v(i, j) = val<T>(static_cast<double>(10 * i + j));
  return x;
}

template <class T>
using counting_multivect = bv_test::counting_storage<kvl::base_multivect<T>>;

using BaseMultivectTest = bv_test::StorageTest;

}  // namespace mv_test

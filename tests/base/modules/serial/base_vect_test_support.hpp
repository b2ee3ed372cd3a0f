// Shared pieces of the base vector tests: the type lists, values built from doubles, views of
// std::vector (those of the kernel tests), and a derived storage class that reports device data and counts its hooks.
#pragma once

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/serial/kvl_base_vect.hpp"
#include "tests/base/serial/kernels/kernel_test_util.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace bv_test {

using AllTypes = ::testing::Types<int32_t, int64_t, float, double, std::complex<float>, std::complex<double>>;
using ValueTypes = ::testing::Types<float, double, std::complex<float>, std::complex<double>>;
using RealTypes = ::testing::Types<float, double>;
using ComplexTypes = ::testing::Types<std::complex<float>, std::complex<double>>;

// Values from doubles and views of std::vector, as the kernel tests build them.
using kt::val;
using kt::vals;
using kt::view;
template <class T>
kvl::StridedView<const T> view(const std::vector<T>& a) {
  return kt::cview(a);
}

// The entries of x (empty when v is absent).
template <class T>
std::vector<T> entries(const kvl::base_vect_core<T>& x) {
  return {x.values().begin(), x.values().end()};
}

// A plain vector built from the values.
template <class T>
kvl::base_vect<T> built(std::initializer_list<double> l) {
  kvl::base_vect<T> x;
  const auto a = vals<T>(l);
  x.bld_x(view(a));
  return x;
}

template <class V, class T = typename V::value_type>
void build(V& x, std::initializer_list<double> l) {
  const auto a = vals<T>(l);
  x.bld_x(view(a));
}

// A storage class of a storage tree (Base: a plain storage class) that claims device-resident
// data (when `dev`) and counts the hook calls; `marker` is a field of its own that `all` must
// reset.
template <class Base>
struct counting_storage : Base {
  using holder = typename Base::holder;
  bool dev = true;
  int syncs = 0, set_hosts = 0, marker = 0;
  bool is_dev() const override { return dev; }
  bool is_host() const override { return !dev; }
  void sync() override { ++syncs; }
  void set_host() override { ++set_hosts; }
  void reset() override {
    Base::reset();
    marker = 0;
  }
  holder make_empty() const override { return holder(new counting_storage); }
  holder clone() const override { return holder(new counting_storage(*this)); }
};

template <class T>
using counting_vect = counting_storage<kvl::base_vect<T>>;

// Resets the error state and disarms the allocation fault hook after each case.
struct StorageTest : kvl_test::ErrorStateTest {
  void TearDown() override {
    kvl::alloc_fault::disarm();
    kvl_test::ErrorStateTest::TearDown();
  }
};
using BaseVectTest = StorageTest;

}  // namespace bv_test

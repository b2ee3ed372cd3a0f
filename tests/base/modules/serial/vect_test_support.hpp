// Shared pieces of the container tests: storage classes of the tree to register and to mold
// with, one whose release fails, and a fixture that empties the default slots around a test.
#pragma once

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/serial/kvl_vect.hpp"
#include "tests/base/modules/serial/base_vect_test_support.hpp"

namespace vc_test {

using bv_test::AllTypes;
using bv_test::ValueTypes;
using bv_test::RealTypes;
using bv_test::val;
using bv_test::vals;
using bv_test::view;

// Storage classes of the tree to mold with and register: one of its own, one whose release
// fails (base_vect_test_support.hpp).
template <class T, int Tag = 0>
using other_vect = bv_test::other_storage<kvl::base_vect<T>, Tag>;
template <class T>
using failing_free_vect = bv_test::failing_free_storage<kvl::base_vect<T>>;
using bv_test::is_a;

// The entries of a container (empty without storage or values).
template <class T>
std::vector<T> entries(const kvl::vect<T>& x) {
  if (!x.v) return {};
  return bv_test::entries<T>(*x.v);
}

// A container whose storage, of class S, holds the values.
template <class T, class S = kvl::base_vect<T>>
kvl::vect<T> holding(std::initializer_list<double> l) {
  kvl::vect<T> x;
  x.v.reset(new S);
  const auto a = vals<T>(l);
  x.v->bld_x(view(a));
  return x;
}

template <class T>
void clear_default() {
  kvl::vect_defaults<T>::clear();
}

inline void clear_all_defaults() {
  clear_default<int32_t>();
  clear_default<int64_t>();
  clear_default<float>();
  clear_default<double>();
  clear_default<std::complex<float>>();
  clear_default<std::complex<double>>();
}

struct VectTest : kvl_test::ErrorStateTest {
  void SetUp() override {
    kvl_test::ErrorStateTest::SetUp();
    clear_all_defaults();
  }
  void TearDown() override {
    kvl::alloc_fault::disarm();
    clear_all_defaults();
    kvl_test::ErrorStateTest::TearDown();
  }
};

}  // namespace vc_test

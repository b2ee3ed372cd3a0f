// Helpers shared by the reallocation tests: building arrays with given bounds, and the
// error-stack fixture.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace realloc_test {

template <class T>
kvl::Array1<T> make1(int64_t lb, const std::vector<T>& vals) {
  kvl::Array1<T> a;
  EXPECT_TRUE(a.allocate({lb}, {static_cast<int64_t>(vals.size())}));
  std::copy(vals.begin(), vals.end(), a.data());
  return a;
}

// Column-major values of an m x n array with lower bounds lb1, lb2.
template <class T>
kvl::Array2<T> make2(int64_t lb1, int64_t lb2, int64_t m, int64_t n, const std::vector<T>& colmajor) {
  kvl::Array2<T> a;
  EXPECT_TRUE(a.allocate({lb1, lb2}, {m, n}));
  std::copy(colmajor.begin(), colmajor.end(), a.data());
  return a;
}

template <class T>
std::vector<T> values(const kvl::Array1<T>& a, int64_t count = -1) {
  return std::vector<T>(a.data(), a.data() + (count < 0 ? a.size() : count));
}
template <class T>
std::vector<T> values(const kvl::Array2<T>& a) {
  return std::vector<T>(a.data(), a.data() + a.size());
}

// Error codes are read from the stack: action 0 and a clean stack around every test, and no
// injected allocation failure left armed.
struct ErrorFixture : kvl_test::ErrorStateTest {
  void TearDown() override {
    kvl::alloc_fault::disarm();
    kvl_test::ErrorStateTest::TearDown();
  }
};

}  // namespace realloc_test

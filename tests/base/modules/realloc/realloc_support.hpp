// Helpers shared by the reallocation tests: building arrays with given bounds and reading
// the error stack.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/modules/auxil/kvl_alloc_fault.hpp"
#include "base/modules/kvl_error.hpp"
#include "base/modules/kvl_realloc.hpp"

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

struct Record {
  int32_t code = 0;
  std::string name, text;
  std::array<int64_t, 5> ints{};
};
// Pops the whole stack, newest first.
inline std::vector<Record> pop_all() {
  std::vector<Record> out;
  while (kvl_get_numerr() > 0) {
    Record r;
    kvl::RoutineName name;
    kvl::ErrorText text;
    kvl_errpop(r.code, name, r.ints, text);
    r.name = name.str();
    r.text = text.str();
    out.push_back(r);
  }
  return out;
}

// Error codes are read from the stack: action 0 and a clean stack around every test.
struct ErrorFixture : ::testing::Test {
  void SetUp() override {
    kvl_clean_errstack();
    kvl_set_erraction(kvl_act_ret_);
  }
  void TearDown() override {
    kvl::alloc_fault::disarm();
    kvl_clean_errstack();
  }
};

}  // namespace realloc_test

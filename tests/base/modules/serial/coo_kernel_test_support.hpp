// The four 4-byte COO members as a typed-test list, values written as complex literals (the
// imaginary part dropped for s and d), assembled matrices, and the checks the product and
// solve tests share.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "tests/base/modules/serial/coo_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace coo_kernel_test {

using Narrow = ::testing::Types<float, double, std::complex<float>, std::complex<double>>;

// Fixture: a clean error state, and no allocation fault left armed.
template <class V>
struct KernelTest : kvl_test::ErrorStateTest {
  void TearDown() override {
    kvl::alloc_fault::disarm();
    kvl_test::ErrorStateTest::TearDown();
  }
};
using cplx = std::complex<double>;

template <class V>
using coo = kvl::coo_sparse_mat<V, int32_t>;

template <class V>
constexpr bool is_complex = kvl::type_traits<V>::is_complex;

// A value of V from a complex literal.
template <class V>
V val(cplx v) {
  if constexpr (is_complex<V>) {
    return V(static_cast<typename V::value_type>(v.real()), static_cast<typename V::value_type>(v.imag()));
  } else {
    return static_cast<V>(v.real());
  }
}
template <class V>
std::vector<V> vals(const std::vector<cplx>& v) {
  std::vector<V> out;
  for (cplx e : v) out.push_back(val<V>(e));
  return out;
}

// Finite in every part.
template <class V>
bool finite(const V& v) {
  if constexpr (is_complex<V>) {
    return std::isfinite(v.real()) && std::isfinite(v.imag());
  } else {
    return std::isfinite(v);
  }
}

// Bitwise equality of value arrays (NaNs of the same bits equal, 0 and -0 not).
template <class T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// A repeatable stream of small integers: next(span) lies in 0..span-1.
struct lcg {
  uint64_t s;
  int next(int span) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<int>((s >> 33) % static_cast<uint64_t>(span));
  }
};

struct entry {
  int32_t i, j;
  cplx v;
};

// a holds the entries in the given order, assembled without normalisation (sort status 0);
// by_rows sets status 1 (the caller has listed them in normal form).
template <class V>
void assemble(coo<V>& a, int32_t nr, int32_t nc, const std::vector<entry>& e, bool by_rows = false) {
  std::vector<coo_test::Triplet<V, int32_t>> t;
  for (const entry& x : e) t.push_back({x.i, x.j, val<V>(x.v)});
  coo_test::load<V, int32_t>(a, nr, nc, t);
  a.set_asb();
  a.set_sort_status(by_rows ? kvl_row_major_ : kvl_unsorted_);
}

// The record on the stack is (code, routine, text, leading integers) and nothing else.
inline void expect_one_record(int32_t code, const std::string& name, const std::string& text = "",
                              std::vector<int64_t> ints = {}) {
  const auto recs = kvl_test::pop_error_records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].code, code);
  EXPECT_EQ(recs[0].name, name);
  EXPECT_EQ(recs[0].text, text);
  for (std::size_t k = 0; k < ints.size(); ++k) EXPECT_EQ(recs[0].ints[k], ints[k]) << "integer " << k + 1;
}

// The error action in force.
inline int32_t action() {
  int32_t a = -1;
  kvl_get_erraction(a);
  return a;
}

// The per-member procedures.
template <class V>
struct procs;
#define KVL_TEST_COO_PROCS(L, V)                             \
  template <>                                                \
  struct procs<V> {                                          \
    static constexpr auto csmv = &kvl_##L##_coo_csmv;        \
    static constexpr auto csmm = &kvl_##L##_coo_csmm;        \
    static constexpr auto cssv = &kvl_##L##_coo_cssv;        \
    static constexpr auto cssm = &kvl_##L##_coo_cssm;        \
  };
KVL_FOR_EACH_VALUE_TYPE(KVL_TEST_COO_PROCS)
#undef KVL_TEST_COO_PROCS

// Routine names of the member: "?" stands for its letter.
template <class V>
std::string named(std::string pattern) {
  for (char& c : pattern)
    if (c == '?') c = kvl::type_traits<V>::letter;
  return pattern;
}

}  // namespace coo_kernel_test

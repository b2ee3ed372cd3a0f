// Shared pieces of the base vector tests: the type lists, values built from doubles, views of
// std::vector (those of the kernel tests), NaN-aware equality, and derived storage classes of
// either tree: one that reports device data and counts its hooks, one of its own, one whose
// release fails.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <typeinfo>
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

// A storage class of its own over the plain class Base (creation through the allocation fault
// hook, as the plain one's); counts its destructions and names its format "OTHER".
template <class Base, int Tag = 0>
struct other_storage : Base {
  using holder = typename Base::holder;
  inline static int destroyed = 0;
  other_storage() = default;
  other_storage(const other_storage&) = default;
  ~other_storage() override { ++destroyed; }
  holder make_empty() const override {
    if (kvl::alloc_fault::take_failure()) return nullptr;
    return holder(new other_storage);
  }
  holder clone() const override { return holder(new other_storage(*this)); }
  std::string_view get_fmt() const override { return "OTHER"; }
};

// A storage class over Base whose release fails with status 77 and keeps its values.
template <class Base>
struct failing_free_storage : Base {
  using holder = typename Base::holder;
  holder make_empty() const override { return holder(new failing_free_storage); }
  holder clone() const override { return holder(new failing_free_storage(*this)); }
  void free(int32_t& info) override { info = 77; }
};

// Whether p (a pointer or holder) points to an object of exactly class t.
template <class P>
bool is_a(const P& p, const std::type_info& t) {
  return p != nullptr && typeid(*p) == t;
}

// Equality that also matches NaN with NaN; a complex value expected as (NaN, 0) matches any
// value with a NaN part (the textbook product spreads a NaN over both parts).
template <class T>
bool same(const T& a, const T& b) {
  if constexpr (kvl::type_traits<T>::is_complex) {
    if (std::isnan(b.real())) return std::isnan(a.real()) || std::isnan(a.imag());
    return same(a.real(), b.real()) && same(a.imag(), b.imag());
  } else {
    return a == b || (std::isnan(a) && std::isnan(b));
  }
}

// The complex mlt_v_2 cases of both families: z = x*y with x = (1,2), y = (3,4), z = 0, under
// the conjugation options and the sharing of objects among z, x and y.
template <class T>
struct conj_alias_case {
  const char* what;
  std::optional<std::string_view> cx, cy;
  int alias;  // 0 none, 1 z is x, 2 z is y, 3 x is y, 4 z is x is y
  T want;
};
template <class T>
std::vector<conj_alias_case<T>> conj_alias_cases() {
  return {
      {"plain", {}, {}, 0, T(-5, 10)},
      {"c on x", "c", {}, 0, T(11, -2)},
      {"C on y", {}, "C", 0, T(11, 2)},
      {"both", "c", "c", 0, T(-5, -10)},
      {"other letter", "n", "t", 0, T(-5, 10)},
      {"z is x", "c", {}, 1, T(11, -2)},
      {"z is y", {}, "c", 2, T(11, 2)},
      {"x is y, one option", "c", {}, 3, T(5, 0)},
      {"x is y, both", "c", "c", 3, T(-3, -4)},
      {"all one object", "c", {}, 4, T(5, 0)},
  };
}

// The operands of a case: z, x and y point into the three objects as the case shares them.
template <class S>
struct conj_alias_operands {
  S *z, *x, *y;
  conj_alias_operands(int alias, S& z0, S& x0, S& y0) : z(&z0), x(&x0), y(&y0) {
    if (alias == 1) z = x;
    if (alias == 2) z = y;
    if (alias == 3) y = x;
    if (alias == 4) y = z = x;
  }
};

// Resets the error state and disarms the allocation fault hook after each case.
struct StorageTest : kvl_test::ErrorStateTest {
  void TearDown() override {
    kvl::alloc_fault::disarm();
    kvl_test::ErrorStateTest::TearDown();
  }
};
using BaseVectTest = StorageTest;

}  // namespace bv_test

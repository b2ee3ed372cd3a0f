// Helpers shared by the in-place sort tests: views of vectors, the error record on top of the
// stack, random keys and a reference ordering by direction code.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace sorttest {

using KeyTypes = ::testing::Types<int32_t, int64_t>;

template <class T>
kvl::StridedView<T> view(std::vector<T>& v) {
  return {v.data(), static_cast<int64_t>(v.size())};
}

// Pops the newest record and expects it to be the only one.
inline kvl_test::ErrorRecord pop_only() {
  EXPECT_EQ(kvl_get_numerr(), 1);
  kvl_test::ErrorRecord r = kvl_test::pop_error_record();
  kvl_clean_errstack();
  return r;
}

// Error action 0 and a clean stack for every case.
using ReturnAction = kvl_test::ErrorStateTest;

template <class T>
std::vector<T> random_keys(std::size_t n, T lo, T hi, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_int_distribution<T> dist(lo, hi);
  std::vector<T> v(n);
  for (auto& k : v) k = dist(gen);
  return v;
}

// "a strictly before b" for a direction code; magnitudes unsigned.
template <class T>
bool strictly_before(int32_t dir, T a, T b) {
  using U = std::make_unsigned_t<T>;
  auto mag = [](T v) { return v < 0 ? U(0) - U(v) : U(v); };
  switch (dir) {
    case 1: return a < b;
    case -1: return a > b;
    case 3: return mag(a) < mag(b);
    default: return mag(a) > mag(b);
  }
}

inline constexpr int32_t all_dirs[] = {1, -1, 3, -3};

}  // namespace sorttest

#include "korvel/base/serial/sort/kvl_isort.hpp"
#include "korvel/base/serial/sort/kvl_qsort.hpp"

namespace sorttest {

// One driver family for typed tests: the insertion sort or the quicksort of one key width.
template <class T, bool Quick>
struct Family {
  using Key = T;
  static constexpr bool quick = Quick;
  static std::string name() { return std::string("kvl_") + (sizeof(T) == 4 ? "m" : "e") + (Quick ? "qsort" : "isort"); }
  static void sort(std::vector<T>& x, int32_t dir = kvl_sort_up_, int32_t flag = kvl_sort_ovw_idx_) {
    if constexpr (Quick && sizeof(T) == 4) kvl_mqsort(view(x), dir, flag);
    else if constexpr (Quick) kvl_eqsort(view(x), dir, flag);
    else if constexpr (sizeof(T) == 4) kvl_misort(view(x), dir, flag);
    else kvl_eisort(view(x), dir, flag);
  }
  static void sort(std::vector<T>& x, std::vector<T>& ix, int32_t dir = kvl_sort_up_,
                   int32_t flag = kvl_sort_ovw_idx_) {
    if constexpr (Quick && sizeof(T) == 4) kvl_mqsort(view(x), view(ix), dir, flag);
    else if constexpr (Quick) kvl_eqsort(view(x), view(ix), dir, flag);
    else if constexpr (sizeof(T) == 4) kvl_misort(view(x), view(ix), dir, flag);
    else kvl_eisort(view(x), view(ix), dir, flag);
  }
};

using Families = ::testing::Types<Family<int32_t, false>, Family<int64_t, false>, Family<int32_t, true>,
                                  Family<int64_t, true>>;
template <class T>
using Quicksorts = Family<T, true>;
template <class T>
using Insertions = Family<T, false>;

}  // namespace sorttest

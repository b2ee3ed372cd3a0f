// In-place reordering: every value type, both link widths, 0 to 3 companions.
#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "korvel/base/modules/auxil/kvl_ip_reord.hpp"

namespace {

// The eight routines of one value type X: [link width][companions].
template <class X>
struct Reord {
  // The m members take 32-bit links and companions, the e members 64-bit ones, and the digit is
  // the number of companions; n is int32_t in both. No two signatures agree, so a row listed in
  // the wrong order does not compile.
  void (*m0)(int32_t, X*, int32_t*);
  void (*m1)(int32_t, X*, int32_t*, int32_t*);
  void (*m2)(int32_t, X*, int32_t*, int32_t*, int32_t*);
  void (*m3)(int32_t, X*, int32_t*, int32_t*, int32_t*, int32_t*);
  void (*e0)(int32_t, X*, int64_t*);
  void (*e1)(int32_t, X*, int64_t*, int64_t*);
  void (*e2)(int32_t, X*, int64_t*, int64_t*, int64_t*);
  void (*e3)(int32_t, X*, int64_t*, int64_t*, int64_t*, int64_t*);
  template <class L>
  void call(int ncomp, int32_t n, X* x, L* c[3], L* iaux) const {
    // The branch has to be chosen at compile time: the other one would pass L* where a pointer of
    // the other width is expected.
    if constexpr (std::is_same_v<L, int32_t>) {
      if (ncomp == 0) m0(n, x, iaux);
      if (ncomp == 1) m1(n, x, c[0], iaux);
      if (ncomp == 2) m2(n, x, c[0], c[1], iaux);
      if (ncomp == 3) m3(n, x, c[0], c[1], c[2], iaux);
    } else {
      if (ncomp == 0) e0(n, x, iaux);
      if (ncomp == 1) e1(n, x, c[0], iaux);
      if (ncomp == 2) e2(n, x, c[0], c[1], iaux);
      if (ncomp == 3) e3(n, x, c[0], c[1], c[2], iaux);
    }
  }
};

// Pastes the type letter into the routine names, so d gives kvl_ip_reord_d1m to kvl_ip_reord_d1e3,
// in the member order of Reord.
#define KVL_REORD_ROW(v, X)                                                                           \
  template <>                                                                                         \
  constexpr Reord<X> kReord<X> = {kvl_ip_reord_##v##1m,  kvl_ip_reord_##v##1m1, kvl_ip_reord_##v##1m2, \
                                  kvl_ip_reord_##v##1m3, kvl_ip_reord_##v##1e,  kvl_ip_reord_##v##1e1, \
                                  kvl_ip_reord_##v##1e2, kvl_ip_reord_##v##1e3};
// The general case holds null pointers. A type added to Values without a row below would still
// compile, then call through null.
template <class X>
constexpr Reord<X> kReord{};
KVL_REORD_ROW(m, int32_t)
KVL_REORD_ROW(e, int64_t)
KVL_REORD_ROW(s, float)
KVL_REORD_ROW(d, double)
KVL_REORD_ROW(c, std::complex<float>)
KVL_REORD_ROW(z, std::complex<double>)

// Distinct values, among them bit patterns a comparison or conversion would not keep.
template <class X>
X value(int64_t i) {
  if constexpr (std::is_floating_point_v<X>) {
    if (i == 0) return -X(0);
    if (i == 1) return std::numeric_limits<X>::quiet_NaN();
    // The quarter would be lost in a trip through an integer type, and it is exact even in float
    // for the sizes used here.
    return X(i) + X(0.25);
  } else if constexpr (std::is_integral_v<X>) {
    return static_cast<X>(i * 7 - 3);
  } else {
    using R = typename X::value_type;
    return {value<R>(i), -value<R>(i + 3)};
  }
}

// Compares bytes because == takes -0 and 0 as equal and a NaN as different from itself.
template <class X>
bool same_bits(const std::vector<X>& a, const std::vector<X>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(X)) == 0;
}

template <class X>
struct Reorder : ::testing::Test {};
using Values = ::testing::Types<int32_t, int64_t, float, double, std::complex<float>, std::complex<double>>;
TYPED_TEST_SUITE(Reorder, Values);

template <class X, class L>
void check_width(uint64_t seed) {
  std::mt19937_64 gen(seed);
  for (int32_t n : {1, 2, 5, 333}) {
    // A list through a random order of 1..n.
    std::vector<L> order(n);
    std::iota(order.begin(), order.end(), L(1));
    std::shuffle(order.begin(), order.end(), gen);
    // Slot 0 holds the head, slot i the successor of i, and 0 ends the list. The order 3, 1, 2
    // gives list[0] = 3, list[3] = 1, list[1] = 2 and list[2] = 0, the last one left from the
    // initial fill.
    std::vector<L> list(n + 2, 0);
    list[0] = order[0];
    for (int32_t i = 0; i + 1 < n; ++i) list[order[i]] = order[i + 1];
    list[n + 1] = 0;
    std::vector<X> x0(n);
    std::vector<std::vector<L>> c0(3, std::vector<L>(n));
    for (int32_t i = 0; i < n; ++i) {
      x0[i] = value<X>(i);
      for (int j = 0; j < 3; ++j) c0[j][i] = static_cast<L>(100 * (j + 1) + i);
    }
    for (int ncomp = 0; ncomp <= 3; ++ncomp) {
      SCOPED_TRACE(::testing::Message() << "n " << n << " companions " << ncomp << " link bytes " << sizeof(L));
      std::vector<X> x = x0;
      std::vector<std::vector<L>> c = c0;
      L* cp[3] = {c[0].data(), c[1].data(), c[2].data()};
      // A fresh copy for each companion count, since the call replaces the links with its exchange
      // record.
      std::vector<L> iaux = list;
      kReord<X>.call(ncomp, n, x.data(), cp, iaux.data());
      std::vector<X> want(n);
      for (int32_t i = 0; i < n; ++i) want[i] = x0[order[i] - 1];
      EXPECT_TRUE(same_bits(x, want));
      for (int j = 0; j < 3; ++j) {
        for (int32_t i = 0; i < n; ++i) {
          // Companions not handed to the routine must keep their old content.
          const L expect = j < ncomp ? c0[j][order[i] - 1] : c0[j][i];
          ASSERT_EQ(c[j][i], expect) << "companion " << j << " at " << i;
        }
      }
      // iaux(0) and iaux(n+1) stay; iaux(1:n) is the exchange record.
      EXPECT_EQ(iaux[0], list[0]);
      EXPECT_EQ(iaux[n + 1], list[n + 1]);
      // Swapping place i with place iaux[i], for i rising from 1, must repeat the reordering on
      // untouched data. For the order 3, 1, 2 the record is 3, 3, 3: a b c becomes c b a, then c a
      // b, and the last swap does nothing.
      std::vector<X> replay = x0;
      for (int32_t i = 1; i <= n; ++i) {
        // Places before i are already final when step i runs, so a partner below i would undo
        // them.
        ASSERT_GE(iaux[i], i);
        std::swap(replay[i - 1], replay[iaux[i] - 1]);
      }
      EXPECT_TRUE(same_bits(replay, want));
    }
    // An empty list changes nothing.
    std::vector<X> x = x0;
    std::vector<std::vector<L>> c = c0;
    L* cp[3] = {c[0].data(), c[1].data(), c[2].data()};
    std::vector<L> empty(n + 2, 0);
    // A nonzero mark in a slot that would receive the record: with head 0 it must come back
    // unchanged.
    empty[1] = 1;
    kReord<X>.call(3, n, x.data(), cp, empty.data());
    EXPECT_TRUE(same_bits(x, x0));
    EXPECT_TRUE(c == c0);
    EXPECT_EQ(empty[1], 1);
  }
}

}  // namespace

TYPED_TEST(Reorder, MovesValuesAndCompanionsAndLeavesTheExchangeRecord) {
  // A failed ASSERT returns from check_width alone, so the 64-bit width is still tested, with its
  // own generator.
  check_width<TypeParam, int32_t>(1);
  check_width<TypeParam, int64_t>(2);
}

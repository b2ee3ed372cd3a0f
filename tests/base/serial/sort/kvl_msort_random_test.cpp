// Merge sort against std::stable_sort on random keys: every direction, with and without an
// index array, both key widths; the kernels' lists on inputs with ties and long runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "tests/base/serial/sort/msort_test_util.hpp"

using namespace msort_test;

namespace {

// Keys with many ties, both signs of equal magnitude, and the extremes of the width.
template <class T>
std::vector<T> random_keys(int64_t n, uint64_t seed, int64_t range) {
  std::mt19937_64 gen(seed);
  std::uniform_int_distribution<int64_t> d(-range, range);
  std::vector<T> k(static_cast<std::size_t>(n));
  for (T& v : k) v = static_cast<T>(d(gen));
  if (n > 8) {
    k[1] = std::numeric_limits<T>::min();
    k[n / 2] = std::numeric_limits<T>::max();
    k[n - 2] = std::numeric_limits<T>::min();
  }
  return k;
}

// Runs of ascending and descending stretches, to exercise the merges of whole lists.
template <class T>
std::vector<T> runs_keys(int64_t n, uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::vector<T> k(static_cast<std::size_t>(n));
  int64_t i = 0;
  while (i < n) {
    const int64_t len = 1 + static_cast<int64_t>(gen() % 200);
    const int64_t base = static_cast<int64_t>(gen() % 2000) - 1000;
    const bool up = gen() % 2;
    for (int64_t j = 0; j < len && i < n; ++j, ++i) k[i] = static_cast<T>(up ? base + j : base - j);
  }
  return k;
}

// Multiples of 4096 with few distinct values: the low digits are the same for every key.
template <class T>
std::vector<T> spaced_keys(int64_t n, uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::uniform_int_distribution<int64_t> d(-60, 60);
  std::vector<T> k(static_cast<std::size_t>(n));
  for (T& v : k) v = static_cast<T>(4096 * d(gen));
  return k;
}

// Keys in the order of positions, as stable_order gives them.
template <class T>
std::vector<T> ordered(const std::vector<T>& keys, const std::vector<int64_t>& order) {
  std::vector<T> v(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) v[i] = keys[order[i]];
  return v;
}

// The kernel's expected list: l(0) the first position, l(p) the next, 0 at the end and in l(n+1).
template <class T>
std::vector<T> list_of(const std::vector<int64_t>& order) {
  std::vector<T> want(order.size() + 2, 0);
  if (!order.empty()) want[0] = static_cast<T>(order[0] + 1);
  for (std::size_t i = 0; i + 1 < order.size(); ++i) want[order[i] + 1] = static_cast<T>(order[i + 1] + 1);
  return want;
}

template <class T>
struct MergeSortRandom : ErrorAction0 {
  void TearDown() override {
    kvl::alloc_fault::disarm();
    ErrorAction0::TearDown();
  }
};
TYPED_TEST_SUITE(MergeSortRandom, Widths);

}  // namespace

TYPED_TEST(MergeSortRandom, MatchesStableSortOnAMillionKeys) {
  using T = TypeParam;
  const int64_t n = 1'000'000;
  const std::vector<T> keys = random_keys<T>(n, 42, 30000);
  for (int32_t dir : kDirs) {
    SCOPED_TRACE(dir);
    const std::vector<int64_t> order = stable_order(keys, dir);
    std::vector<T> want(keys.size()), want_ix(keys.size());
    for (int64_t i = 0; i < n; ++i) {
      want[i] = keys[order[i]];
      want_ix[i] = static_cast<T>(order[i] + 1);
    }
    std::vector<T> x = keys;
    msort(x, dir);
    EXPECT_TRUE(x == want);
    x = keys;
    std::vector<T> ix(keys.size(), -1);
    msort(x, ix, dir);
    EXPECT_TRUE(x == want);
    EXPECT_TRUE(ix == want_ix);
  }
  EXPECT_TRUE(kvl_errstatus_ok());
}

TYPED_TEST(MergeSortRandom, KeptIndexMovesWithTheKeys) {
  using T = TypeParam;
  const int64_t n = 100'000;
  const std::vector<T> keys = random_keys<T>(n, 43, 3000);
  for (int32_t dir : kDirs) {
    const std::vector<int64_t> order = stable_order(keys, dir);
    std::vector<T> x = keys, ix(keys.size());
    for (int64_t i = 0; i < n; ++i) ix[i] = static_cast<T>(3 * i - 7);
    msort(x, ix, dir, kvl_sort_keep_idx_);
    bool same = true;
    for (int64_t i = 0; i < n && same; ++i) same = x[i] == keys[order[i]] && ix[i] == static_cast<T>(3 * order[i] - 7);
    EXPECT_TRUE(same) << dir;
  }
}

// The kernel's list names the stable order entry for entry: l(0) the first position, l(p) the
// next, 0 at the end and in l(n+1); iret 1 exactly when the keys are in order.
TYPED_TEST(MergeSortRandom, KernelListIsTheStableOrder) {
  using T = TypeParam;
  std::vector<std::vector<T>> inputs;
  for (int64_t n : {2, 3, 7, 63, 64, 1000, 4097}) {
    inputs.push_back(random_keys<T>(n, 7 + n, 5));
    inputs.push_back(runs_keys<T>(n, 11 + n));
  }
  inputs.push_back(spaced_keys<T>(3000, 17));
  for (const std::vector<T>& keys : inputs) {
    const auto n = static_cast<int32_t>(keys.size());
    for (int32_t dir : kDirs) {
      const std::vector<int64_t> order = stable_order(keys, dir);
      const std::vector<T> want = list_of<T>(order);
      bool sorted = true;
      for (int32_t i = 0; i < n; ++i) sorted = sorted && order[i] == i;
      std::vector<T> l(keys.size() + 2, -9);
      int32_t iret = -1;
      kernel<T>(dir, n, keys.data(), l.data(), iret);
      EXPECT_EQ(iret, sorted ? 1 : 0) << n << " " << dir;
      EXPECT_TRUE(l == want) << n << " " << dir;
    }
  }
}

namespace {

// The list merge step by step as published (two lists of natural runs, passes L2 to L8),
// kept apart from the library's code: l(0:n+1) and iret.
template <class T>
std::vector<int64_t> algorithm_l(int32_t dir, const std::vector<T>& k, int32_t& iret) {
  const auto n = static_cast<int64_t>(k.size());
  auto before = [&](int64_t p, int64_t q) {
    const T a = k[p - 1], b = k[q - 1];
    switch (dir) {
      case kvl_sort_up_: return a <= b;
      case kvl_sort_down_: return a >= b;
      case kvl_asort_up_: return mag(a) <= mag(b);
      default: return mag(a) >= mag(b);
    }
  };
  std::vector<int64_t> l(n + 2, -99);
  auto set_keep = [&](int64_t s, int64_t v) { l[s] = l[s] >= 0 ? v : -v; };
  iret = 0;
  l[0] = 1;
  int64_t t = n + 1;
  for (int64_t p = 1; p <= n - 1; ++p) {
    if (before(p, p + 1)) {
      l[p] = p + 1;
    } else {
      l[t] = -(p + 1);
      t = p;
    }
  }
  l[t] = 0;
  l[n] = 0;
  if (l[n + 1] == 0) {
    iret = 1;
    return l;
  }
  l[n + 1] = std::abs(l[n + 1]);
  for (;;) {  // L2
    int64_t s = 0, p = l[0], q = l[n + 1];
    t = n + 1;
    if (q == 0) return l;
    for (;;) {  // L3
      if (before(p, q)) {
        set_keep(s, p), s = p, p = l[p];  // L4
        if (p > 0) continue;
        l[s] = q, s = t;  // L5
        do t = q, q = l[q];
        while (q > 0);
      } else {
        set_keep(s, q), s = q, q = l[q];  // L6
        if (q > 0) continue;
        l[s] = p, s = t;  // L7
        do t = p, p = l[p];
        while (p > 0);
      }
      p = -p, q = -q;  // L8
      if (q == 0) {
        set_keep(s, p), l[t] = 0;
        break;
      }
    }
  }
}

}  // namespace

// Kernels (list merge below 64 keys, radix order above) and drivers against the published
// merge: the same links entry for entry, the same iret, and x and ix in the order of its list,
// on inputs full of ties (values and magnitudes) in every direction.
TYPED_TEST(MergeSortRandom, KernelsAndDriversFollowThePublishedMerge) {
  using T = TypeParam;
  std::vector<std::vector<T>> inputs{{}, {4}, {-2, 2}, {2, -2, 2, -2, 1, -1}};
  for (int64_t n : {3, 17, 63, 64, 65, 200, 5000}) {
    inputs.push_back(random_keys<T>(n, 31 + n, 3));
    inputs.push_back(runs_keys<T>(n, 37 + n));
  }
  inputs.push_back(spaced_keys<T>(2000, 41));
  for (const std::vector<T>& keys : inputs) {
    const auto n = static_cast<int32_t>(keys.size());
    for (int32_t dir : kDirs) {
      SCOPED_TRACE(::testing::Message() << "n " << n << " dir " << dir);
      int32_t want_iret = -1, iret = -1;
      const std::vector<int64_t> want = algorithm_l(dir, keys, want_iret);
      std::vector<T> l(keys.size() + 2, -9);
      kernel<T>(dir, n, keys.data(), l.data(), iret);
      EXPECT_EQ(iret, want_iret);
      EXPECT_TRUE(std::equal(l.begin(), l.end(), want.begin()));
      std::vector<T> x = keys, ix(keys.size(), -1), want_x, want_ix;
      for (int64_t p = want_iret ? (n > 0 ? 1 : 0) : want[0]; p != 0; p = want_iret ? (p < n ? p + 1 : 0) : want[p]) {
        want_x.push_back(keys[p - 1]);
        want_ix.push_back(static_cast<T>(p));
      }
      msort(x, ix, dir);
      EXPECT_EQ(x, want_x);
      EXPECT_EQ(ix, want_ix);
    }
  }
  EXPECT_TRUE(kvl_errstatus_ok());
}

TYPED_TEST(MergeSortRandom, PresortedInputStaysAndIndexIsTheIdentity) {
  using T = TypeParam;
  std::vector<T> keys = random_keys<T>(100000, 3, 1000);
  for (int32_t dir : kDirs) {
    std::vector<T> x = keys;
    msort(x, dir);  // now in order for dir
    const std::vector<T> sorted = x;
    std::vector<T> ix(x.size());
    msort(x, ix, dir);
    EXPECT_TRUE(x == sorted);
    bool identity = true;
    for (std::size_t i = 0; i < ix.size(); ++i) identity = identity && ix[i] == static_cast<T>(i + 1);
    EXPECT_TRUE(identity);
    std::vector<T> l(x.size() + 2);
    int32_t iret = 0;
    kernel<T>(dir, static_cast<int32_t>(x.size()), x.data(), l.data(), iret);
    EXPECT_EQ(iret, 1);
  }
}

TYPED_TEST(MergeSortRandom, PermutationCheckOnShuffles) {
  using T = TypeParam;
  std::mt19937_64 gen(5);
  for (int64_t n : {1, 2, 10, 1000}) {
    std::vector<T> p(static_cast<std::size_t>(n));
    for (int64_t i = 0; i < n; ++i) p[i] = static_cast<T>(i + 1);
    std::shuffle(p.begin(), p.end(), gen);
    EXPECT_TRUE(isaperm(static_cast<T>(n), p.data())) << n;
    if (n > 1) {
      p[0] = p[n - 1];  // one value now repeats, one is missing
      const std::vector<T> before = p;
      EXPECT_FALSE(isaperm(static_cast<T>(n), p.data())) << n;
      EXPECT_TRUE(p == before);
    }
  }
}

// Without the workspace of the long inputs the kernels and drivers fall back to the list
// merge and the in-place reorder, with the same results.
TYPED_TEST(MergeSortRandom, WithoutWorkspaceTheResultsAreTheSame) {
  using T = TypeParam;
  const std::vector<T> keys = random_keys<T>(20000, 21, 400);
  const auto n = static_cast<int32_t>(keys.size());
  for (int32_t dir : kDirs) {
    SCOPED_TRACE(dir);
    const std::vector<int64_t> order = stable_order(keys, dir);
    std::vector<T> l(keys.size() + 2, -9);
    int32_t iret = -1;
    kvl::alloc_fault::arm(0);
    kernel<T>(dir, n, keys.data(), l.data(), iret);
    EXPECT_FALSE(kvl::alloc_fault::take_failure());  // the failure was taken
    EXPECT_EQ(iret, 0);
    EXPECT_TRUE(l == list_of<T>(order));
    std::vector<T> x = keys, ix(keys.size());
    for (int32_t i = 0; i < n; ++i) ix[i] = static_cast<T>(5 * i);
    kvl::alloc_fault::arm(0);
    msort(x, ix, dir, kvl_sort_keep_idx_);
    EXPECT_FALSE(kvl::alloc_fault::take_failure());
    EXPECT_TRUE(x == ordered(keys, order));
    bool same = true;
    for (int32_t i = 0; i < n && same; ++i) same = ix[i] == static_cast<T>(5 * order[i]);
    EXPECT_TRUE(same);
    x = keys;  // a fresh index: set to 1..n before the reorder moves it
    std::fill(ix.begin(), ix.end(), T(-1));
    kvl::alloc_fault::arm(0);
    msort(x, ix, dir);
    EXPECT_FALSE(kvl::alloc_fault::take_failure());
    same = x == ordered(keys, order);
    for (int32_t i = 0; i < n && same; ++i) same = ix[i] == static_cast<T>(order[i] + 1);
    EXPECT_TRUE(same);
  }
  EXPECT_TRUE(kvl_errstatus_ok());
}

// Strided keys and index arrays of a long input: only every other element moves.
TYPED_TEST(MergeSortRandom, StridedArraysOfALongInput) {
  using T = TypeParam;
  const int64_t n = 5000;
  const std::vector<T> keys = spaced_keys<T>(n, 23);
  for (int32_t dir : kDirs) {
    SCOPED_TRACE(dir);
    const std::vector<int64_t> order = stable_order(keys, dir);
    std::vector<T> xs(2 * n, -1), is(2 * n, -1);
    for (int64_t i = 0; i < n; ++i) xs[2 * i] = keys[i], is[2 * i + 1] = static_cast<T>(i - 3);
    kvl::StridedView<T> xv(xs.data(), n, 2), iv(is.data() + 1, n, 2);
    if constexpr (std::is_same_v<T, int32_t>)
      kvl_mmsort(xv, iv, dir, kvl_sort_keep_idx_);
    else
      kvl_emsort(xv, iv, dir, kvl_sort_keep_idx_);
    bool same = true;
    for (int64_t i = 0; i < n && same; ++i) {
      same = xs[2 * i] == keys[order[i]] && xs[2 * i + 1] == -1 && is[2 * i] == -1 &&
             is[2 * i + 1] == static_cast<T>(order[i] - 3);
    }
    EXPECT_TRUE(same);
  }
}

namespace {

// 8-byte keys filling a range of unsigned images from end to end: biased values (key + 2^63)
// or magnitudes (each key of either sign), at the bottom of the width, centred on 0 or at
// its top, spread over `bits` bits; `distinct` values only when not 0.
struct WideCase {
  int64_t n;
  bool by_magnitude;
  enum { bottom, zero, top } at;
  int bits;
  int distinct = 0;
};

std::vector<int64_t> wide_keys(const WideCase& c, uint64_t seed) {
  std::mt19937_64 gen(seed);
  const uint64_t most = c.by_magnitude ? uint64_t{1} << 63 : ~uint64_t{0};
  const uint64_t span = std::min(c.bits == 64 ? ~uint64_t{0} : (uint64_t{1} << c.bits) - 1, most);
  const uint64_t lo = c.at == WideCase::top ? most - span
                      : c.at == WideCase::zero && !c.by_magnitude ? (uint64_t{1} << 63) - (span / 2 + 1)
                                                                  : 0;
  std::uniform_int_distribution<uint64_t> within(lo, lo + span);
  std::vector<uint64_t> values{lo, lo + span};
  for (int i = 2; i < c.distinct; ++i) values.push_back(within(gen));
  std::vector<uint64_t> u(static_cast<std::size_t>(c.n));
  for (uint64_t& v : u) v = c.distinct ? values[gen() % values.size()] : within(gen);
  u[gen() % u.size()] = lo;  // both ends present, anywhere
  u[gen() % u.size()] = lo + span;
  std::vector<int64_t> k(u.size());
  for (std::size_t i = 0; i < u.size(); ++i) {
    if (!c.by_magnitude) {
      k[i] = static_cast<int64_t>(u[i] ^ (uint64_t{1} << 63));
    } else {
      k[i] = static_cast<int64_t>(gen() % 2 ? uint64_t{0} - u[i] : u[i]);  // 2^63 is the least key
    }
  }
  return k;
}

}  // namespace

// Spreads whose bits and the positions' bits just fit in 64 (65 for the magnitudes, which keep
// the sign too) or just do not, keys at the extremes of the width, many ties, lengths just
// above the list merge's and around the digit changes: drivers (fresh and kept index) and
// kernels against std::stable_sort of (key, position), in every direction.
using MergeSortWideKeys = MergeSortRandom<int64_t>;
TEST_F(MergeSortWideKeys, SpreadsAroundTheWordLimitMatchStableSort) {
  constexpr bool V = false, M = true;
  const std::vector<WideCase> cases = {
      {64, V, WideCase::top, 57},         {65, V, WideCase::top, 58},        // 7 position bits
      {65, M, WideCase::top, 56},         {65, M, WideCase::top, 57},
      {100, V, WideCase::bottom, 57},     {100, V, WideCase::bottom, 58},
      {100, M, WideCase::bottom, 56},     {100, M, WideCase::bottom, 57},
      {100, V, WideCase::zero, 57},       {100, V, WideCase::zero, 58},
      {5000, V, WideCase::top, 51},       {5000, V, WideCase::bottom, 52},   // 13 position bits
      {5000, M, WideCase::top, 50},       {5000, M, WideCase::top, 51},
      {65535, V, WideCase::zero, 48},     {65536, V, WideCase::top, 47},     // 16, 17 position bits
      {65536, V, WideCase::bottom, 48},   {65536, M, WideCase::top, 46},
      {65536, M, WideCase::bottom, 47},   {3000, V, WideCase::bottom, 64},   // the whole width
      {3000, M, WideCase::bottom, 64},    {5000, V, WideCase::top, 40, 3},   // ties
      {5000, M, WideCase::top, 63, 2},    {70000, V, WideCase::bottom, 64, 4},
      {70000, M, WideCase::top, 20, 5},   {70000, V, WideCase::zero, 23, 9},
  };
  for (std::size_t ci = 0; ci < cases.size(); ++ci) {
    const WideCase& c = cases[ci];
    const std::vector<int64_t> keys = wide_keys(c, 100 + ci);
    const auto n = static_cast<int32_t>(keys.size());
    for (int32_t dir : kDirs) {
      SCOPED_TRACE(::testing::Message() << "case " << ci << " dir " << dir);
      const std::vector<int64_t> order = stable_order(keys, dir);
      std::vector<int64_t> want_ix(keys.size()), want_kept(keys.size());
      for (int32_t i = 0; i < n; ++i) want_ix[i] = order[i] + 1, want_kept[i] = 3 * order[i] - 7;
      std::vector<int64_t> x = keys, ix(keys.size(), -1);
      msort(x, ix, dir);
      EXPECT_TRUE(x == ordered(keys, order));
      EXPECT_TRUE(ix == want_ix);
      x = keys;
      for (int32_t i = 0; i < n; ++i) ix[i] = 3 * int64_t{i} - 7;
      msort(x, ix, dir, kvl_sort_keep_idx_);
      EXPECT_TRUE(x == ordered(keys, order));
      EXPECT_TRUE(ix == want_kept);
      std::vector<int64_t> l(keys.size() + 2, -9);
      int32_t iret = -1;
      kernel<int64_t>(dir, n, keys.data(), l.data(), iret);
      EXPECT_EQ(iret, 0);
      EXPECT_TRUE(l == list_of<int64_t>(order));
    }
  }
  EXPECT_TRUE(kvl_errstatus_ok());
}

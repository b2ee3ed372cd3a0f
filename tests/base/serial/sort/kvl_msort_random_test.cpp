// Merge sort against std::stable_sort on random keys: every direction, with and without an
// index array, both key widths; the kernels' lists on inputs with ties and long runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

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

template <class T>
struct MergeSortRandom : ErrorAction0 {};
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
  for (int64_t n : {2, 3, 7, 64, 1000, 4097}) {
    inputs.push_back(random_keys<T>(n, 7 + n, 5));
    inputs.push_back(runs_keys<T>(n, 11 + n));
  }
  for (const std::vector<T>& keys : inputs) {
    const auto n = static_cast<int32_t>(keys.size());
    for (int32_t dir : kDirs) {
      const std::vector<int64_t> order = stable_order(keys, dir);
      std::vector<T> want(keys.size() + 2, 0);
      want[0] = static_cast<T>(order[0] + 1);
      for (int32_t i = 0; i + 1 < n; ++i) want[order[i] + 1] = static_cast<T>(order[i + 1] + 1);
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

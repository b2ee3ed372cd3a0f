/*
 * Checks the insertion sorts in three ways: worked examples, direct kernel calls on partial and
 * strided arrays, and a comparison with std::stable_sort on random keys. The typed tests reach the
 * sorts through Insertions<T>::sort, with or without an index array, while the kernel tests call
 * one kernel each. Index entries are 1-based throughout, and equal keys must keep their input
 * order.
 */
#include <algorithm>
#include <numeric>

#include "sort_test_support.hpp"

namespace {
using namespace sorttest;

template <class T>
struct InsertionSort : ReturnAction {};
TYPED_TEST_SUITE(InsertionSort, KeyTypes);

struct Example {
  std::vector<int64_t> x, ix;  // ix empty: sorted without an index array
  int32_t dir, flag;
  std::vector<int64_t> x_out, ix_out;
};

TYPED_TEST(InsertionSort, WorkedExamples) {
  using T = TypeParam;
  // Flag 0 discards the given index and starts from 1..n, so {3, 1, 2} yields 2, 3, 1; flag 1
  // carries the caller's entries along, so 7, 8, 9 become 8, 9, 7. Directions 3 and -3 order by
  // magnitude. In the last row the fourth index entry has no key and stays 9.
  const Example cases[] = {
      {{3, 1, 2}, {0, 0, 0}, 1, 0, {1, 2, 3}, {2, 3, 1}},
      {{3, 1, 2}, {7, 8, 9}, 1, 1, {1, 2, 3}, {8, 9, 7}},
      {{2, 1, 2, 1}, {0, 0, 0, 0}, 1, 0, {1, 1, 2, 2}, {2, 4, 1, 3}},
      {{2, 1, 2, 1}, {0, 0, 0, 0}, -1, 0, {2, 2, 1, 1}, {1, 3, 2, 4}},
      {{-3, 1, 2, 3, -1}, {}, 3, 0, {1, -1, 2, -3, 3}, {}},
      {{-3, 1, 2, 3, -1}, {}, -3, 0, {-3, 3, 2, 1, -1}, {}},
      {{1, 2, 3}, {9, 9, 9, 9}, 1, 0, {1, 2, 3}, {1, 2, 3, 9}},
  };
  for (const auto& c : cases) {
    std::vector<T> x(c.x.begin(), c.x.end()), ix(c.ix.begin(), c.ix.end());
    if (ix.empty()) {
      Insertions<T>::sort(x, c.dir, c.flag);
    } else {
      Insertions<T>::sort(x, ix, c.dir, c.flag);
    }
    EXPECT_EQ(x, std::vector<T>(c.x_out.begin(), c.x_out.end())) << "dir " << c.dir;
    EXPECT_EQ(ix, std::vector<T>(c.ix_out.begin(), c.ix_out.end())) << "dir " << c.dir;
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
}

TEST_F(ReturnAction, InsertionKernelSortsOnlyTheFirstN) {
  // With n = 3 only 5, 4, 3 are sorted and the last two keys stay. One key, none or a negative
  // count changes nothing.
  for (int32_t n : {3, 1, 0, -5}) {
    std::vector<int32_t> x{5, 4, 3, 2, 1};
    kvi_misr_up(n, view(x));
    EXPECT_EQ(x, n == 3 ? std::vector<int32_t>({3, 4, 5, 2, 1}) : std::vector<int32_t>({5, 4, 3, 2, 1}));
  }
}

TEST_F(ReturnAction, InsertionKernelOnSectionsOfDifferentStrides) {
  // keys at every second element, index entries at every third
  std::vector<int64_t> x{9, -1, 7, -1, 8, -1, 7, -1};
  std::vector<int64_t> idx{1, -2, -2, 2, -2, -2, 3, -2, -2, 4};
  kvi_eisrx_up(4, kvl::StridedView<int64_t>(x.data(), 4, 2), kvl::StridedView<int64_t>(idx.data(), 4, 3));
  EXPECT_EQ(x, (std::vector<int64_t>{7, -1, 7, -1, 8, -1, 9, -1}));
  // The two 7s were the second and fourth keys and stay in that order, so the index reads 2, 4, 3,
  // 1, with each -2 between the entries untouched.
  EXPECT_EQ(idx, (std::vector<int64_t>{2, -2, -2, 4, -2, -2, 3, -2, -2, 1}));
}

// Against std::stable_sort: the same keys and, being stable, the same index order. Small keys
// give many ties, including -k and k in the magnitude orders.
TYPED_TEST(InsertionSort, MatchesStableSort) {
  using T = TypeParam;
  const std::vector<T> keys = random_keys<T>(3000, -40, 40, 7);
  for (int32_t dir : all_dirs) {
    std::vector<T> order(keys.size());
    // Positions start at 1 so that order can be compared directly with ix; the lookups into keys
    // therefore subtract 1.
    std::iota(order.begin(), order.end(), T(1));
    std::stable_sort(order.begin(), order.end(),
                     [&](T a, T b) { return strictly_before(dir, keys[a - 1], keys[b - 1]); });
    std::vector<T> expect(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) expect[k] = keys[order[k] - 1];

    std::vector<T> x = keys, ix(keys.size());
    Insertions<T>::sort(x, ix, dir);
    EXPECT_EQ(x, expect) << "dir " << dir;
    EXPECT_EQ(ix, order) << "dir " << dir;
    // The sort without an index array is checked separately against the same keys.
    std::vector<T> y = keys;
    Insertions<T>::sort(y, dir);
    EXPECT_EQ(y, expect) << "dir " << dir;
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

}  // namespace

/*
 * Tests the in-place quicksorts of 4-byte and 8-byte keys, with and without an index array that
 * tells where each key came from. Small worked cases come first, then a comparison with std::sort,
 * then a second writing of the partition that pins down the order of tied keys, and last the
 * argument checks shared with the insertion sort drivers. The fixtures start from the return
 * action and an empty error stack, so a test can ask at its end for no record or for exactly one.
 * Index entries count from 1.
 */
#include <algorithm>
#include <climits>
#include <numeric>

#include "sort_test_support.hpp"

namespace {
using namespace sorttest;

template <class T>
struct QuickSort : ReturnAction {};
TYPED_TEST_SUITE(QuickSort, KeyTypes);

TYPED_TEST(QuickSort, WorkedExamples) {
  using T = TypeParam;
  struct Case {
    int32_t dir, flag;
    std::vector<T> ix_in, x_out, ix_out;
  };
  // The keys are 5, -3, 9, 1, -7, 2. Ascending, -7 comes first and stood fifth, so with flag 0 the
  // index starts with 5 whatever it held before. With flag 1 the entries given are permuted
  // instead, so the 50 in fifth place comes first. Entries beyond the number of keys, 77 and 88,
  // stay.
  const Case cases[] = {
      {1, 0, {0, 0, 0, 0, 0, 0}, {-7, -3, 1, 2, 5, 9}, {5, 2, 4, 6, 1, 3}},
      {-1, 0, {0, 0, 0, 0, 0, 0}, {9, 5, 2, 1, -3, -7}, {3, 1, 6, 4, 2, 5}},
      {3, 0, {0, 0, 0, 0, 0, 0}, {1, 2, -3, 5, -7, 9}, {4, 6, 2, 1, 5, 3}},
      {-3, 0, {}, {9, -7, 5, -3, 2, 1}, {}},
      {1, 1, {10, 20, 30, 40, 50, 60}, {-7, -3, 1, 2, 5, 9}, {50, 20, 40, 60, 10, 30}},
      {1, 0, {0, 0, 0, 0, 0, 0, 77, 88}, {-7, -3, 1, 2, 5, 9}, {5, 2, 4, 6, 1, 3, 77, 88}},
  };
  for (const auto& c : cases) {
    std::vector<T> x{5, -3, 9, 1, -7, 2}, ix = c.ix_in;
    // An empty ix_in selects the overload without an index array, and ix is then compared with an
    // empty ix_out.
    if (ix.empty()) {
      Quicksorts<T>::sort(x, c.dir, c.flag);
    } else {
      Quicksorts<T>::sort(x, ix, c.dir, c.flag);
    }
    EXPECT_EQ(x, c.x_out) << "dir " << c.dir;
    EXPECT_EQ(ix, c.ix_out) << "dir " << c.dir;
  }
  std::vector<T> empty;
  Quicksorts<T>::sort(empty, empty);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// Against std::sort on 10^6 keys, every direction, with and without an index array. Keys tied
// in a magnitude order may come in either sign, so those compare magnitudes; the index array
// must name, at each position, the key that stands there.
TYPED_TEST(QuickSort, MatchesStdSort) {
  using T = TypeParam;
  using U = std::make_unsigned_t<T>;
  // The subtraction is unsigned, so the most negative key has a magnitude too; negating it as a
  // signed value would overflow.
  auto mag = [](T v) { return v < 0 ? U(0) - U(v) : U(v); };
  const std::vector<T> keys = random_keys<T>(1000000, -100000, 100000, 11);
  std::vector<T> ix(keys.size());
  std::vector<char> seen(keys.size());
  for (int32_t dir : all_dirs) {
    std::vector<T> expect = keys;
    std::sort(expect.begin(), expect.end(), [dir](T a, T b) { return strictly_before(dir, a, b); });
    const bool by_magnitude = dir == 3 || dir == -3;
    // Sorting once with and once without the index array must give equal vectors even for dir 3
    // and -3, where -5 and 5 tie and may stand in either order.
    std::vector<T> x = keys, y = keys;
    Quicksorts<T>::sort(x, ix, dir);
    Quicksorts<T>::sort(y, dir);
    EXPECT_EQ(x, y) << "dir " << dir;
    bool same = true, consistent = true;
    std::fill(seen.begin(), seen.end(), 0);
    for (std::size_t k = 0; k < keys.size(); ++k) {
      same = same && (by_magnitude ? mag(x[k]) == mag(expect[k]) : x[k] == expect[k]);
      const T p = ix[k];
      // The range test on p comes before p - 1 is used as a subscript. As each position may be
      // seen once only, n accepted entries form a permutation of 1..n.
      consistent = consistent && p >= 1 && p <= T(keys.size()) && !seen[p - 1] && keys[p - 1] == x[k];
      if (consistent) seen[p - 1] = 1;
    }
    EXPECT_TRUE(same) << "dir " << dir;
    EXPECT_TRUE(consistent) << "dir " << dir;
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// The partition written out with 1-based positions as the algorithm states it, ascending by
// value with an index array; the order of tied keys must come out the same.
void reference_qsrx_up(std::vector<int32_t>& x, std::vector<int32_t>& ix) {
  auto X = [&](int32_t p) -> int32_t& { return x[p - 1]; };
  auto swp = [&](int32_t a, int32_t b) {
    std::swap(x[a - 1], x[b - 1]);
    std::swap(ix[a - 1], ix[b - 1]);
  };
  auto isort = [&](int32_t lo, int32_t len) {
    std::vector<int32_t> pos(len);
    std::iota(pos.begin(), pos.end(), lo);
    // Sorting positions instead of keys lets the index follow the same order, and stability gives
    // the result of an insertion sort: tied keys keep their places relative to each other.
    std::stable_sort(pos.begin(), pos.end(), [&](int32_t a, int32_t b) { return X(a) < X(b); });
    std::vector<int32_t> xs(len), is(len);
    // Both arrays are gathered in full before anything is written back, since writing in place
    // would overwrite entries still to be read.
    for (int32_t k = 0; k < len; ++k) xs[k] = X(pos[k]), is[k] = ix[pos[k] - 1];
    for (int32_t k = 0; k < len; ++k) X(lo + k) = xs[k], ix[lo + k - 1] = is[k];
  };
  const int32_t n = static_cast<int32_t>(x.size());
  if (n <= 72) return isort(1, n);
  std::vector<std::pair<int32_t, int32_t>> stack{{1, n}};
  while (!stack.empty()) {
    // The bounds are copied out, because the top entry is overwritten below while ilx and iux are
    // still needed.
    auto [ilx, iux] = stack.back();
    const int32_t lpiv = (ilx + iux) / 2;
    // Three compares put the first, middle and last key in order, and the last swap moves the
    // median to the front as pivot. With 5, 1, 3 they become 1, 3, 5, and then 3, 1, 5 with pivot
    // 3.
    if (X(ilx) > X(lpiv)) swp(ilx, lpiv);
    if (X(lpiv) > X(iux)) swp(lpiv, iux);
    if (X(ilx) > X(lpiv)) swp(ilx, lpiv);
    swp(ilx, lpiv);
    const int32_t piv = X(ilx);
    // Both positions start one outside the range because the scans step before they compare.
    int32_t i = ilx - 1, j = iux + 1;
    while (true) {
      // This scan needs no bound: it first stops on the pivot at ilx, and later at the latest on
      // the key that the last swap moved right. Both scans stop on keys equal to the pivot, so
      // ties are swapped too, which settles their final order.
      do ++i;
      while (X(i) < piv);
      do --j;
      while (j > i && X(j) > piv);
      if (j <= i) break;
      swp(i, j);
    }
    // Keeps the left part from being empty; with n1 = 0 the right part would be the whole range
    // again and the loop would not advance.
    if (i == ilx) ++i;
    const int32_t n1 = i - ilx, n2 = iux - i + 1;
    if (std::max(n1, n2) <= 72) {
      isort(ilx, n1), isort(i, n2), stack.pop_back();
    } else if (n1 > n2) {
      // The larger part replaces the current entry and the smaller one goes on top, to be finished
      // first. Each pushed range is thus at most half of the one it came from, which keeps the
      // stack short.
      stack.back() = {ilx, i - 1};
      if (n2 > 72) stack.push_back({i, iux}); else isort(i, n2);
    } else {
      stack.back() = {i, iux};
      if (n1 > 72) stack.push_back({ilx, i - 1}); else isort(ilx, n1);
    }
  }
}

TEST_F(ReturnAction, QuicksortTieOrderFollowsThePartition) {
  // 73 keys are the fewest that reach the partition. The 1000 equal keys make every compare a tie.
  const std::vector<std::vector<int32_t>> inputs = {
      random_keys<int32_t>(73, 0, 3, 1), random_keys<int32_t>(1000, 1, 5, 2),
      std::vector<int32_t>(1000, 4), random_keys<int32_t>(100000, 0, 100, 3),
      random_keys<int32_t>(5000, -1000000, 1000000, 4)};
  for (const auto& keys : inputs) {
    std::vector<int32_t> x = keys, ix(keys.size()), rx = keys, rix(keys.size());
    // The reference only permutes its index and so needs 1..n to begin with, while the sort under
    // test is handed zeros and fills in the positions itself.
    std::iota(rix.begin(), rix.end(), 1);
    kvl_mqsort(view(x), view(ix));
    reference_qsrx_up(rx, rix);
    EXPECT_EQ(x, rx);
    EXPECT_EQ(ix, rix) << "n " << keys.size();
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// All kernels choose the same pivots and splits: descending on x permutes as ascending on -x,
// by magnitude as by value on |x|, and both widths alike.
TEST_F(ReturnAction, QuicksortKernelsSplitAlike) {
  // 20000 keys drawn from 101 values tie heavily, so equal index arrays show equal splits and not
  // just equal orders.
  const std::vector<int32_t> keys = random_keys<int32_t>(20000, -50, 50, 5);
  std::vector<int32_t> neg(keys.size()), abs(keys.size());
  std::transform(keys.begin(), keys.end(), neg.begin(), [](int32_t v) { return -v; });
  std::transform(keys.begin(), keys.end(), abs.begin(), [](int32_t v) { return v < 0 ? -v : v; });
  auto ix_of = [](std::vector<int32_t> x, int32_t dir) {
    std::vector<int32_t> ix(x.size());
    kvl_mqsort(view(x), view(ix), dir);
    return ix;
  };
  EXPECT_EQ(ix_of(keys, -1), ix_of(neg, 1));
  EXPECT_EQ(ix_of(keys, 3), ix_of(abs, 1));
  EXPECT_EQ(ix_of(keys, -3), ix_of(abs, -1));
  std::vector<int64_t> x64(keys.begin(), keys.end()), ix64(keys.size());
  kvl_eqsort(view(x64), view(ix64), -3);
  const std::vector<int32_t> ix32 = ix_of(keys, -3);
  EXPECT_TRUE(std::equal(ix64.begin(), ix64.end(), ix32.begin()));
}

// n = 72 is one insertion sort, which is stable.
TEST_F(ReturnAction, QuicksortUpTo72IsStable) {
  const std::vector<int32_t> keys = random_keys<int32_t>(72, 0, 4, 6);
  std::vector<int32_t> x = keys, ix(72), order(72);
  std::iota(order.begin(), order.end(), 1);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return keys[a - 1] < keys[b - 1]; });
  kvl_mqsort(view(x), view(ix));
  EXPECT_EQ(ix, order);
}

TEST_F(ReturnAction, QuicksortMostNegativeKeyHasTheLargestMagnitude) {
  std::vector<int32_t> x = random_keys<int32_t>(5000, INT_MIN, INT_MAX, 8);
  for (std::size_t k = 0; k < x.size(); k += 97) x[k] = INT_MIN;
  // Position 1 is not a multiple of 97, so INT_MAX is there to compete with INT_MIN: magnitude
  // 2147483647 against 2147483648.
  x[1] = INT_MAX;
  kvl_mqsort(view(x), kvl_asort_up_);
  EXPECT_EQ(x.back(), INT_MIN);
  kvl_mqsort(view(x), kvl_asort_down_);
  EXPECT_EQ(x.front(), INT_MIN);
  std::vector<int64_t> e{INT64_MIN, 3, INT64_MAX, -4};
  kvl_eqsort(view(e), kvl_asort_up_);
  EXPECT_EQ(e, (std::vector<int64_t>{3, -4, INT64_MAX, INT64_MIN}));
}

TEST_F(ReturnAction, QuicksortKernelOnStridedSections) {
  const int64_t n = 500;
  std::vector<int64_t> keys = random_keys<int64_t>(n, -300, 300, 9);
  // The gaps hold 12345, which is outside the key range, and -7, which is no position, so a write
  // that ignores the stride shows up.
  std::vector<int64_t> x(3 * n, 12345), idx(2 * n, -7);
  for (int64_t k = 0; k < n; ++k) x[3 * k] = keys[k], idx[2 * k] = k + 1;
  kvi_eqsrx_dw(n, kvl::StridedView<int64_t>(x.data(), n, 3), kvl::StridedView<int64_t>(idx.data(), n, 2));
  std::sort(keys.begin(), keys.end(), std::greater<>());
  for (int64_t k = 0; k < n; ++k) {
    EXPECT_EQ(x[3 * k], keys[k]);
    EXPECT_EQ(x[3 * k + 1], 12345);
    EXPECT_EQ(idx[2 * k + 1], -7);
  }
}

// The driver checks of both sort families, under action 0.
template <class F>
struct SortDriver : ReturnAction {};
TYPED_TEST_SUITE(SortDriver, Families);

TYPED_TEST(SortDriver, ChecksInOrder) {
  using T = typename TypeParam::Key;
  struct Case {
    std::vector<T> ix;  // empty: no index array
    int32_t dir, flag;
    int32_t code;
    int64_t arg, value;
    std::vector<T> ix_out;
  };
  // Each row breaks one or more rules, and the expected record tells which check came first: the
  // flag, then the length of ix, then the direction. Argument and value are the first two integers
  // of the record.
  const Case cases[] = {
      {{}, 1, 7, 30, 4, 7, {}},                     // flag checked with or without ix
      {{9, 9}, 2, 5, 30, 4, 5, {9, 9}},             // flag before a short ix and a bad dir
      {{9, 9}, 2, 0, 35, 2, 2, {9, 9}},             // short ix before a bad dir
      {{7, 8, 9}, 2, 0, 30, 3, 2, {1, 2, 3}},       // bad dir after ix has been reset
      {{7, 8, 9}, -2, 1, 30, 3, -2, {7, 8, 9}},     // kept ix stays
      {{}, 0, 0, 30, 3, 0, {}},
      {{7, 8, 9, 6}, 4, 2, 30, 4, 2, {7, 8, 9, 6}},
  };
  for (const auto& c : cases) {
    std::vector<T> x{3, 1, 2}, ix = c.ix;
    if (ix.empty()) {
      TypeParam::sort(x, c.dir, c.flag);
    } else {
      TypeParam::sort(x, ix, c.dir, c.flag);
    }
    const kvl_test::ErrorRecord r = pop_only();
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.name, TypeParam::name());
    EXPECT_EQ(r.ints[0], c.arg);
    EXPECT_EQ(r.ints[1], c.value);
    EXPECT_EQ(x, (std::vector<T>{3, 1, 2}));
    EXPECT_EQ(ix, c.ix_out);
    // A driver that fails must also leave the error action as it was.
    int32_t act = -1;
    kvl_get_erraction(act);
    EXPECT_EQ(act, kvl_act_ret_);
  }
}

TYPED_TEST(SortDriver, LeavesTheActionAsFound) {
  using T = typename TypeParam::Key;
  kvl_set_erraction(kvl_act_print_);
  std::vector<T> x{3, 1, 2};
  TypeParam::sort(x);
  int32_t act = -1;
  kvl_get_erraction(act);
  EXPECT_EQ(act, kvl_act_print_);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TEST_F(ReturnAction, DriverFailurePrintsUnderPrintAction) {
  kvl_set_erraction(kvl_act_print_);
  // Four index entries for six keys raise error 35. Under the print action the report goes to
  // standard error and no record stays on the stack.
  std::vector<int32_t> x{5, -3, 9, 1, -7, 2}, ix(4);
  ::testing::internal::CaptureStderr();
  kvl_mqsort(view(x), view(ix));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("KORVEL Error (35) in subroutine: kvl_mqsort"), std::string::npos) << err;
  EXPECT_EQ(kvl_get_numerr(), 0);
  EXPECT_EQ(x, (std::vector<int32_t>{5, -3, 9, 1, -7, 2}));
}

// A function of its own, so that the death test can run it in a child process; the abort action
// set here never reaches the other tests.
void sort_with_bad_direction() {
  kvl_set_erraction(kvl_act_abort_);
  std::vector<int32_t> x{3, 1, 2};
  kvl_mqsort(view(x), 2);
}

TEST(SortDriverDeathTest, DefaultActionStopsTheProcess) {
  EXPECT_EXIT(sort_with_bad_direction(), ::testing::ExitedWithCode(1),
              "KORVEL Error \\(30\\) in subroutine: kvl_mqsort");
}

}  // namespace

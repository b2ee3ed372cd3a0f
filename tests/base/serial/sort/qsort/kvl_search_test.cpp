#include <algorithm>
#include <limits>

#include "korvel/base/serial/sort/kvl_search.hpp"
#include "sort_test_support.hpp"

namespace {
using namespace sorttest;

template <class T>
int32_t bsrch(T key, const std::vector<T>& v, int32_t dir = kvl_sort_up_, int32_t find = kvl_find_any_,
              int32_t n = -99) {
  if (n == -99) n = static_cast<int32_t>(v.size());
  kvl::StridedView<const T> w(v.data(), static_cast<int64_t>(v.size()));
  if constexpr (sizeof(T) == 4) {
    return kvl_mbsrch(key, n, w, dir, find);
  } else {
    return kvl_ebsrch(key, n, w, dir, find);
  }
}

template <class T>
struct Search : ::testing::Test {};
TYPED_TEST_SUITE(Search, KeyTypes);

// Results for the modes any, first_ge and last_le.
TYPED_TEST(Search, WorkedExamples) {
  using T = TypeParam;
  struct Case {
    std::vector<T> v;
    T key;
    int32_t any, first_ge, last_le;
  };
  const Case cases[] = {
      {{1, 3, 5, 7, 9, 11}, 7, 4, 4, 4},
      {{1, 3, 5, 7, 9, 11}, 4, -1, 3, 2},
      {{1, 3, 5, 7, 9, 11}, 0, -1, 1, 0},
      {{1, 3, 5, 7, 9, 11}, 12, -1, 7, 6},
      {{1, 2, 2, 2, 2, 2, 2, 2, 3, 4}, 2, 5, 2, 8},  // any: the first probe, (1 + 10) / 2
      {{2, 2, 2}, 2, 1, 1, 3},                        // n <= 5: the linear scan
      {{1, 3, 5, 7, 9}, 4, -1, 3, 2},
      {{1, 3, 5, 7, 9}, 10, -1, 6, 5},
      {{1, 3, 5, 7, 9}, 0, -1, 1, 0},
      {{}, 3, -1, 1, 0},
  };
  ::testing::internal::CaptureStderr();
  for (const auto& c : cases) {
    EXPECT_EQ(bsrch(c.key, c.v), c.any) << "key " << c.key;
    EXPECT_EQ(bsrch(c.key, c.v, 1, kvl_find_first_ge_), c.first_ge) << "key " << c.key;
    EXPECT_EQ(bsrch(c.key, c.v, 1, kvl_find_last_le_), c.last_le) << "key " << c.key;
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TYPED_TEST(Search, NegativeCount) {
  using T = TypeParam;
  const std::vector<T> v{1, 2, 3};
  EXPECT_EQ(bsrch(T(2), v, 1, kvl_find_any_, -3), -1);
  EXPECT_EQ(bsrch(T(2), v, 1, kvl_find_first_ge_, -3), 1);
  EXPECT_EQ(bsrch(T(2), v, 1, kvl_find_last_le_, -3), -3);  // n itself
}

// Bad direction and mode: the line on standard error and the result.
TYPED_TEST(Search, DiagnosticsOnStandardError) {
  using T = TypeParam;
  struct Case {
    std::vector<T> v;
    T key;
    int32_t dir, find, result;
    std::string line;
  };
  const Case cases[] = {
      {{}, 1, 1, 3, -1, " Wrong FIND\n"},
      {{1, 2, 3, 4, 5, 6, 7}, 3, 1, 7, 3, " Wrong FIND\n"},
      {{1, 2, 3}, 2, -1, 1, -1, " bsrch on sort down not implemented\n"},
      {{1, 2, 3}, 2, 2, 1, -1, " bsrch wrong DIR  2 1 -1\n"},
      {{1, 2, 3}, 2, 2, 9, -1, " bsrch wrong DIR  2 1 -1\n"},  // the mode is not looked at
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(bsrch(c.key, c.v, c.dir, c.find), c.result);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
  }
}

// On sorted lists with repeats, of every length up to 40: first_ge and last_le are
// lower_bound and upper_bound; any names an equal element or gives -1.
TYPED_TEST(Search, ModesAgainstStdBounds) {
  using T = TypeParam;
  for (int n = 0; n <= 40; ++n) {
    std::vector<T> v = random_keys<T>(n, 0, 12, n);
    std::sort(v.begin(), v.end());
    for (T key = -1; key <= 13; ++key) {
      const auto lo = std::lower_bound(v.begin(), v.end(), key) - v.begin();
      const auto hi = std::upper_bound(v.begin(), v.end(), key) - v.begin();
      EXPECT_EQ(bsrch(key, v, 1, kvl_find_first_ge_), lo + 1) << n << " " << key;
      EXPECT_EQ(bsrch(key, v, 1, kvl_find_last_le_), hi) << n << " " << key;
      const int32_t any = bsrch(key, v);
      if (lo == hi) {
        EXPECT_EQ(any, -1);
      } else {
        EXPECT_TRUE(any > lo && any <= hi) << n << " " << key;
      }
    }
  }
}

// first_ge and last_le have one answer each, whatever the probe order: lists made of runs of
// equal keys, with keys inside a run, between runs and before or after every key.
TYPED_TEST(Search, UniqueAnswersOnRuns) {
  using T = TypeParam;
  struct Run {
    T value;
    int32_t count;
  };
  struct Case {
    std::vector<Run> runs;
    T key;
    int32_t first_ge, last_le;
  };
  const Case cases[] = {
      {{{4, 1}}, 4, 1, 1},
      {{{4, 1}}, 3, 1, 0},
      {{{4, 1}}, 5, 2, 1},
      {{{4, 2}}, 4, 1, 2},
      {{{7, 1000}}, 7, 1, 1000},
      {{{7, 1000}}, 6, 1, 0},
      {{{7, 1000}}, 8, 1001, 1000},
      {{{7, 1024}}, 7, 1, 1024},
      {{{7, 1023}}, 8, 1024, 1023},
      {{{3, 500}, {7, 500}}, 3, 1, 500},
      {{{3, 500}, {7, 500}}, 7, 501, 1000},
      {{{3, 500}, {7, 500}}, 5, 501, 500},
      {{{3, 1}, {7, 999}}, 7, 2, 1000},
      {{{3, 999}, {7, 1}}, 3, 1, 999},
      {{{3, 999}, {7, 1}}, 7, 1000, 1000},
      {{{1, 3}, {2, 3}, {3, 3}}, 2, 4, 6},  // n = 9: above the linear scan
      {{{1, 1}, {2, 4}}, 2, 2, 5},            // n = 5: the linear scan
      {{{-5, 2}, {0, 3}, {5, 2}}, -6, 1, 0},
      {{{-5, 2}, {0, 3}, {5, 2}}, 6, 8, 7},
      {{{-5, 2}, {0, 3}, {5, 2}}, 0, 3, 5},
  };
  ::testing::internal::CaptureStderr();
  for (const auto& c : cases) {
    std::vector<T> v;
    for (const Run& r : c.runs) v.insert(v.end(), r.count, r.value);
    EXPECT_EQ(bsrch(c.key, v, 1, kvl_find_first_ge_), c.first_ge) << v.size() << " keys, key " << c.key;
    EXPECT_EQ(bsrch(c.key, v, 1, kvl_find_last_le_), c.last_le) << v.size() << " keys, key " << c.key;
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// 8-byte keys are compared in full: keys that agree in their low 32 bits stay apart.
TEST(Search, EightByteKeysBeyondFourBytes) {
  const int64_t big = int64_t{1} << 40;
  const std::vector<int64_t> v{-big, 0, 1, big, big, big + 1, 3 * big};
  EXPECT_EQ(bsrch(big, v, 1, kvl_find_first_ge_), 4);
  EXPECT_EQ(bsrch(big, v, 1, kvl_find_last_le_), 5);
  EXPECT_EQ(bsrch(int64_t{1}, v, 1, kvl_find_last_le_), 3);
  EXPECT_EQ(bsrch(big + 2, v, 1, kvl_find_first_ge_), 7);
  EXPECT_EQ(bsrch(-big - 1, v, 1, kvl_find_last_le_), 0);
  EXPECT_EQ(bsrch(3 * big, v), 7);
}

TEST(Search, StridedList) {
  const int32_t v[] = {1, 0, 3, 0, 5, 0, 7, 0, 9, 0, 11, 0, 13};
  kvl::StridedView<const int32_t> w(v, 7, 2);
  EXPECT_EQ(kvl_mbsrch(9, 7, w), 5);
  EXPECT_EQ(kvl_mbsrch(0, 7, w), -1);
  EXPECT_EQ(kvl_mbsrch(8, 7, w, kvl_sort_up_, kvl_find_first_ge_), 5);
  // Every second element: (2, 2, 2, 5, 5, 5, 9); the gaps between them would change the answers.
  const int32_t d[] = {2, -1, 2, -1, 2, -1, 5, 99, 5, 99, 5, 99, 9};
  kvl::StridedView<const int32_t> u(d, 7, 2);
  EXPECT_EQ(kvl_mbsrch(5, 7, u, kvl_sort_up_, kvl_find_first_ge_), 4);
  EXPECT_EQ(kvl_mbsrch(5, 7, u, kvl_sort_up_, kvl_find_last_le_), 6);
  EXPECT_EQ(kvl_mbsrch(3, 7, u, kvl_sort_up_, kvl_find_last_le_), 3);
  EXPECT_EQ(kvl_mbsrch(10, 7, u, kvl_sort_up_, kvl_find_first_ge_), 8);
}

TEST(Search, Sequential) {
  const int32_t v[] = {4, 9, 4};
  EXPECT_EQ(kvl_mssrch(4, 3, kvl::StridedView<const int32_t>(v, 3)), 1);
  EXPECT_EQ(kvl_mssrch(5, 3, kvl::StridedView<const int32_t>(v, 3)), -1);
  EXPECT_EQ(kvl_mssrch(4, 0, kvl::StridedView<const int32_t>(v, 3)), -1);
  const int64_t w[] = {4, 9, 4, 9};
  EXPECT_EQ(kvl_essrch(9, 2, kvl::StridedView<const int64_t>(w, 2, 2)), -1);  // every second: (4, 4)
  EXPECT_EQ(kvl_essrch(9, 4, kvl::StridedView<const int64_t>(w, 4)), 2);
}

}  // namespace

// The longest list a 4-byte count can name (one key seen 2^31-1 times through a zero stride):
// the positions never step past n, and a key above every element is not found.
TEST(Search, LongestListStaysInRange) {
  const int32_t one[] = {1};
  const int32_t n = std::numeric_limits<int32_t>::max();
  kvl::StridedView<const int32_t> w(one, n, 0);
  EXPECT_EQ(kvl_mbsrch(2, n, w), -1);
  EXPECT_EQ(kvl_mbsrch(2, n, w, kvl_sort_up_, kvl_find_last_le_), n);
  EXPECT_EQ(kvl_mbsrch(0, n, w, kvl_sort_up_, kvl_find_first_ge_), 1);
  EXPECT_EQ(kvl_mssrch(2, n, w), -1);
}

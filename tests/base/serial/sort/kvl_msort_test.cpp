// Merge-sort drivers, sort and squeeze, kernels and permutation check: the documented
// examples, the errors and their records, and the printed reports.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/auxil/kvl_ip_reord.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "tests/base/serial/sort/msort_test_util.hpp"

using namespace msort_test;

namespace {

// Every test starts from the state ErrorAction0 sets up, an empty error stack and the return
// action, so a failing sort comes back to the test with its records still on the stack.
template <class T>
struct MergeSort : ErrorAction0 {};
TYPED_TEST_SUITE(MergeSort, Widths);

// Values are kept as int64_t and converted by as<T>, so one table serves both key widths. ix_out
// is compared only when ix is present.
struct DriverCase {
  const char* what;
  std::vector<int64_t> x;
  std::optional<std::vector<int64_t>> ix;  // absent: no index array
  int32_t dir;
  int32_t flag;
  std::vector<int64_t> x_out;
  std::vector<int64_t> ix_out;
};

// In "ties up", {2, 1, 2, 1} has its ones at positions 2 and 4 and its twos at 1 and 3. Equal keys
// keep their input order, so the index is 2, 4, 1, 3. In "long ix" the fourth entry lies beyond
// the three keys and stays 9. Flag 7 passes here only because there is no index array; kErrorCases
// has it rejected when there is one.
const DriverCase kDriverCases[] = {
    {"reset ix", {3, 1, 2}, std::vector<int64_t>{0, 0, 0}, kvl_sort_up_, kvl_sort_ovw_idx_, {1, 2, 3}, {2, 3, 1}},
    {"keep ix", {3, 1, 2}, std::vector<int64_t>{7, 8, 9}, kvl_sort_up_, kvl_sort_keep_idx_, {1, 2, 3}, {8, 9, 7}},
    {"ties up", {2, 1, 2, 1}, std::vector<int64_t>(4), kvl_sort_up_, kvl_sort_ovw_idx_, {1, 1, 2, 2}, {2, 4, 1, 3}},
    {"ties down", {2, 1, 2, 1}, std::vector<int64_t>(4), kvl_sort_down_, kvl_sort_ovw_idx_, {2, 2, 1, 1}, {1, 3, 2, 4}},
    {"abs up", {-3, 1, 2, 3, -1}, std::nullopt, kvl_asort_up_, 0, {1, -1, 2, -3, 3}, {}},
    {"abs down", {-3, 1, 2, 3, -1}, std::nullopt, kvl_asort_down_, 0, {-3, 3, 2, 1, -1}, {}},
    {"long ix", {1, 2, 3}, std::vector<int64_t>{9, 9, 9, 9}, kvl_sort_up_, kvl_sort_ovw_idx_, {1, 2, 3}, {1, 2, 3, 9}},
    {"flag ignored without ix", {2, 1}, std::nullopt, kvl_sort_up_, 7, {1, 2}, {}},
    {"no keys", {}, std::vector<int64_t>{}, kvl_sort_up_, kvl_sort_ovw_idx_, {}, {}},
    {"one key", {5}, std::vector<int64_t>{0}, kvl_sort_down_, kvl_sort_ovw_idx_, {5}, {1}},
    {"descending input, up", {5, 4, 3, 2, 1}, std::vector<int64_t>(5), kvl_sort_up_, 0, {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}},
};

// The braces pick the iterator-range constructor, which converts element by element; naming the
// int64_t values directly in braces would be a narrowing error for int32_t.
template <class T>
std::vector<T> as(const std::vector<int64_t>& v) {
  return {v.begin(), v.end()};
}

}  // namespace

TYPED_TEST(MergeSort, DocumentedExamples) {
  using T = TypeParam;
  for (const DriverCase& c : kDriverCases) {
    SCOPED_TRACE(c.what);
    std::vector<T> x = as<T>(c.x);
    // An empty vector still counts as present, so the "no keys" row goes through the overload with
    // an index array.
    if (c.ix) {
      std::vector<T> ix = as<T>(*c.ix);
      msort(x, ix, c.dir, c.flag);
      EXPECT_EQ(ix, as<T>(c.ix_out));
    } else {
      // The drivers are called directly because the msort helper without an index array has no
      // flag parameter, and the flag 7 row must reach them.
      if constexpr (std::is_same_v<T, int32_t>)
        kvl_mmsort(view(x), c.dir, c.flag);
      else
        kvl_emsort(view(x), c.dir, c.flag);
    }
    EXPECT_EQ(x, as<T>(c.x_out));
    EXPECT_TRUE(kvl_errstatus_ok());
  }
}

TYPED_TEST(MergeSort, MostNegativeKeyHasTheLargestMagnitude) {
  using T = TypeParam;
  // For int32_t, lo has magnitude 2^31, one more than hi and -hi, which tie. The tie keeps input
  // order, so hi stays ahead of -hi in both magnitude directions. Each sort works on the result of
  // the one before it.
  const T lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
  std::vector<T> x{lo, hi, -hi, 0, 1};
  msort(x, kvl_asort_up_);
  EXPECT_EQ(x, (std::vector<T>{0, 1, hi, -hi, lo}));
  msort(x, kvl_asort_down_);
  EXPECT_EQ(x, (std::vector<T>{lo, hi, -hi, 1, 0}));
  msort(x, kvl_sort_up_);
  EXPECT_EQ(x, (std::vector<T>{lo, -hi, 0, 1, hi}));
}

TYPED_TEST(MergeSort, StridedKeysAndIndex) {
  using T = TypeParam;
  // The keys are 30, 10, 20 at every second element of x, and the index view starts at element 1
  // of ix. The -1 and 0 entries between them must come out unchanged, which shows that the stride
  // is respected.
  std::vector<T> x{30, -1, 10, -1, 20, -1}, ix{0, 0, 0, 0, 0, 0};
  kvl::StridedView<T> xv(x.data(), 3, 2), iv(ix.data() + 1, 3, 2);
  if constexpr (std::is_same_v<T, int32_t>)
    kvl_mmsort(xv, iv);
  else
    kvl_emsort(xv, iv);
  EXPECT_EQ(x, (std::vector<T>{10, -1, 20, -1, 30, -1}));
  EXPECT_EQ(ix, (std::vector<T>{0, 2, 0, 3, 0, 1}));
}

TYPED_TEST(MergeSort, KernelLinksAndReorder) {
  using T = TypeParam;
  const std::vector<T> k{3, 1, 2};
  // The kernel fills n + 2 entries, here 5. The -7 fill makes an entry it does not write show up
  // in the comparison.
  std::vector<T> l(5, -7);
  int32_t iret = -1;
  kernel<T>(kvl_sort_up_, 3, k.data(), l.data(), iret);
  EXPECT_EQ(iret, 0);
  // Read as a chain, l[0] = 2 starts at key 1, l[2] = 3 leads to key 2, l[3] = 1 leads to key 3,
  // and l[1] = 0 ends it.
  EXPECT_EQ(l, (std::vector<T>{2, 0, 3, 1, 0}));
  std::vector<T> x = k;
  if constexpr (std::is_same_v<T, int32_t>)
    kvl_ip_reord_m1m(3, x.data(), l.data());
  else
    kvl_ip_reord_e1e(3, x.data(), l.data());
  EXPECT_EQ(x, (std::vector<T>{1, 2, 3}));
  // The reorder uses up the links, so the list cannot be walked again. Entries 1 to 3 now read as
  // swaps of position k with l[k]: 1 with 2 turns {3, 1, 2} into {1, 3, 2}, 2 with 3 gives {1, 2,
  // 3}, and 3 with 3 changes nothing.
  EXPECT_EQ(l, (std::vector<T>{2, 2, 3, 3, 0}));
}

TYPED_TEST(MergeSort, KernelInOrderGivesTheIdentityList) {
  using T = TypeParam;
  struct Case {
    int32_t dir;
    std::vector<int64_t> k, l;
  };
  // Neighbours that tie count as in order, by value in {1, 1, 2} and by magnitude in {1, -1, 2,
  // -3}. The chain then runs 1, 2, up to n and ends in 0, followed by the 0 of l(n+1). With no
  // keys just those two zeros remain.
  const Case cases[] = {
      {kvl_sort_up_, {1, 1, 2}, {1, 2, 3, 0, 0}},
      {kvl_sort_down_, {2, 1, 1}, {1, 2, 3, 0, 0}},
      {kvl_asort_up_, {1, -1, 2, -3}, {1, 2, 3, 4, 0, 0}},
      {kvl_asort_down_, {-3, 3, 2, -1}, {1, 2, 3, 4, 0, 0}},
      {kvl_sort_up_, {4}, {1, 0, 0}},
      {kvl_sort_up_, {}, {0, 0}},
  };
  for (const Case& c : cases) {
    const std::vector<T> k = as<T>(c.k);
    std::vector<T> l(k.size() + 2, -7);
    int32_t iret = -1;
    kernel<T>(c.dir, static_cast<int32_t>(k.size()), k.data(), l.data(), iret);
    EXPECT_EQ(iret, 1) << c.dir;
    EXPECT_EQ(l, as<T>(c.l)) << c.dir;
  }
}

TYPED_TEST(MergeSort, SortAndSqueeze) {
  using T = TypeParam;
  // Sorted, the keys are {1, 1, 2, 3, 3}. The three distinct ones move to the front, and the
  // entries past the returned count keep what the sort left there, 3 and 3.
  std::vector<T> x{3, 1, 3, 2, 1};
  EXPECT_EQ(msort_u(x), 3);
  EXPECT_EQ(x, (std::vector<T>{1, 2, 3, 3, 3}));
  // Duplicates are judged by value and only between neighbours, even in a magnitude order: the
  // sorted {1, 3, -3, 3} has no equal neighbours, so all four keys stay.
  x = {3, -3, 3, 1};
  EXPECT_EQ(msort_u(x, kvl_asort_up_), 4);
  EXPECT_EQ(x, (std::vector<T>{1, 3, -3, 3}));
  x = {};
  EXPECT_EQ(msort_u(x), 0);
  x = {4, 4, 4};
  EXPECT_EQ(msort_u(x, kvl_sort_down_), 1);
  EXPECT_TRUE(kvl_errstatus_ok());
}

namespace {

// A rejected direction records 3 and the direction, a rejected flag 4 and the flag, a short ix 2
// and its length. The entries of ints not listed are zero and are compared too.
struct ErrorCase {
  const char* what;
  std::vector<int64_t> x;
  std::optional<std::vector<int64_t>> ix;
  int32_t dir;
  int32_t flag;
  int32_t code;
  std::array<int64_t, 5> ints;
};

// The checks in their order: direction first, then the length of ix, then the flag.
const ErrorCase kErrorCases[] = {
    {"direction 2", {3, 1, 2}, std::nullopt, kvl_lsort_up_, 0, 30, {3, 2}},
    {"direction 0 beats a short ix", {3, 1, 2}, std::vector<int64_t>{5, 6}, 0, 0, 30, {3, 0}},
    {"direction -4", {3, 1, 2}, std::vector<int64_t>{5, 6, 7}, kvl_alsort_down_, 0, 30, {3, -4}},
    {"short ix", {3, 1, 2}, std::vector<int64_t>{5, 6}, kvl_sort_up_, 0, 35, {2, 2}},
    {"short ix beats a bad flag", {3, 1, 2}, std::vector<int64_t>{5}, kvl_sort_up_, 7, 35, {2, 1}},
    {"bad flag with ix", {3, 1, 2}, std::vector<int64_t>{5, 6, 7}, kvl_sort_down_, 7, 30, {4, 7}},
};

}  // namespace

TYPED_TEST(MergeSort, ErrorsLeaveTheArraysAndOneRecord) {
  using T = TypeParam;
  const std::string name = std::is_same_v<T, int32_t> ? "kvl_mmsort" : "kvl_emsort";
  for (const ErrorCase& c : kErrorCases) {
    SCOPED_TRACE(c.what);
    std::vector<T> x = as<T>(c.x);
    if (c.ix) {
      std::vector<T> ix = as<T>(*c.ix);
      msort(x, ix, c.dir, c.flag);
      // A rejected call must not even reset the index, unlike the failed allocation tested below.
      EXPECT_EQ(ix, as<T>(*c.ix));
    } else {
      msort(x, c.dir);
    }
    EXPECT_EQ(x, as<T>(c.x));
    EXPECT_TRUE(kvl_errstatus_fatal());
    ASSERT_EQ(kvl_get_numerr(), 1);
    const Record r = pop_record();
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.routine, name);
    EXPECT_EQ(r.ints, c.ints);
    // The next row expects exactly one record, so the stack is emptied here. The failed sort must
    // also have left the error action as SetUp chose it.
    kvl_clean_errstack();
    int32_t act = -1;
    kvl_get_erraction(act);
    EXPECT_EQ(act, kvl_act_ret_);
  }
}

// A link array that cannot be had: 4000 under the allocating routine's name with no integers;
// x stands, ix has been reset.
TYPED_TEST(MergeSort, FailedLinkArrayIsRecorded) {
  using T = TypeParam;
  std::vector<T> x{3, 1, 2}, ix{7, 8, 9};
  kvl::alloc_fault::arm(0);
  msort(x, ix);
  kvl::alloc_fault::disarm();
  EXPECT_EQ(x, (std::vector<T>{3, 1, 2}));
  // The index is reset before the link array is requested, so the caller's 7, 8, 9 are already
  // gone when the allocation fails.
  EXPECT_EQ(ix, (std::vector<T>{1, 2, 3}));
  ASSERT_EQ(kvl_get_numerr(), 1);
  const Record r = pop_record();
  EXPECT_EQ(r.code, 4000);
  EXPECT_EQ(r.routine, (std::is_same_v<T, int32_t> ? "kvl_m_msort" : "kvl_e_msort"));
  EXPECT_EQ(r.ints, (std::array<int64_t, 5>{}));
}

// A failed sort is reported by sort-and-squeeze and leaves x as it stood.
TYPED_TEST(MergeSort, SqueezeReportsAFailedSort) {
  using T = TypeParam;
  const bool m = std::is_same_v<T, int32_t>;
  std::vector<T> x{3, 1, 3, 2, 1};
  // The helper starts the count at -1, so the 0 shows that the routine sets it on failure too.
  EXPECT_EQ(msort_u(x, kvl_lsort_down_), 0);
  EXPECT_EQ(x, (std::vector<T>{3, 1, 3, 2, 1}));
  ASSERT_EQ(kvl_get_numerr(), 2);
  // Records come off newest first: the squeeze's own, whose text names the sort it called, then
  // the sort's with the rejected direction -2.
  const Record outer = pop_record();
  EXPECT_EQ(outer.code, 4010);
  EXPECT_EQ(outer.routine, m ? "kvl_mmsort_u" : "kvl_emsort_u");
  EXPECT_EQ(outer.text, m ? "kvl_mmsort" : "kvl_emsort");
  const Record inner = pop_record();
  EXPECT_EQ(inner.code, 30);
  EXPECT_EQ(inner.routine, m ? "kvl_mmsort" : "kvl_emsort");
  EXPECT_EQ(inner.ints, (std::array<int64_t, 5>{3, -2}));
}

namespace {

// Produces the expected report by calling kvl_errmsg directly, with the flush inside the capture
// so that buffered text is not lost.
std::string report_of(int32_t code, std::string_view routine, std::array<int64_t, 5> ints, std::string_view text) {
  ::testing::internal::CaptureStderr();
  kvl_errmsg(0, code, routine, ints, text);
  kvl::io::flush(0);
  return ::testing::internal::GetCapturedStderr();
}

}  // namespace

TEST_F(ErrorAction0, PrintActionReportsAndGoesOn) {
  kvl_set_erraction(kvl_act_print_);
  std::vector<int32_t> x{3, 1, 2};
  ::testing::internal::CaptureStderr();
  kvl_mmsort(view(x), kvl_lsort_up_);
  const std::string out = ::testing::internal::GetCapturedStderr();
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(out.rfind("KORVEL Error (30) in subroutine: kvl_mmsort\n", 0), 0u) << out;
  EXPECT_EQ(out, report_of(30, "kvl_mmsort", {3, 2}, ""));
  EXPECT_EQ(x, (std::vector<int32_t>{3, 1, 2}));
  // Under the print action the record is consumed by printing, so nothing is left on the stack.
  EXPECT_EQ(kvl_get_numerr(), 0);
  int32_t act = -1;
  kvl_get_erraction(act);
  EXPECT_EQ(act, kvl_act_print_);
  // TearDown cleans the stack but does not restore the action.
  kvl_set_erraction(kvl_act_ret_);
}

TEST(MergeSortDeath, SqueezeStopsOnAFailedSortUnderTheAbortAction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The body sits in a lambda because the comma in x{2, 1} would split the macro's arguments.
  auto run = [] {
    kvl_set_erraction(kvl_act_abort_);
    std::vector<int64_t> x{2, 1};
    int64_t nout = 0;
    kvl_emsort_u(view(x), nout, 5);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "KORVEL Error \\(4010\\) in subroutine: kvl_emsort_u");
}

namespace {

struct PermCase {
  std::vector<int64_t> eip;
  bool result;
  std::string line;  // on the error unit
};

// A repeated value gives false silently; a value outside 1..n also prints a line with that value
// and then n, as in "5 3".
const PermCase kPermCases[] = {
    {{2, 3, 1}, true, ""},
    {{2, 2}, false, ""},
    {{1, 1}, false, ""},
    {{2, 5, 1}, false, " Out of bounds in isaperm 5 3\n"},
    {{0, 1}, false, " Out of bounds in isaperm 0 2\n"},
    {{3, 3, 9}, false, " Out of bounds in isaperm 9 3\n"},  // the range is checked before repeats
    {{4, 1, 2, 3, 5}, true, ""},
    {{2, 1, 4, 3, 4}, false, ""},
    {{}, true, ""},
};

}  // namespace

TYPED_TEST(MergeSort, PermutationCheck) {
  using T = TypeParam;
  for (const PermCase& c : kPermCases) {
    const std::vector<T> eip = as<T>(c.eip);
    const T n = static_cast<T>(eip.size());
    ::testing::internal::CaptureStderr();
    const bool r = isaperm(n, eip.data());
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, c.result) << ::testing::PrintToString(c.eip);
    EXPECT_EQ(out, c.line);
    EXPECT_EQ(eip, as<T>(c.eip));
  }
  // A length of zero or less counts as a permutation, and the null pointer is accepted with it.
  EXPECT_TRUE(isaperm<T>(0, nullptr));
  EXPECT_TRUE(isaperm<T>(-3, nullptr));
}

// Failures: negative lengths, failed allocations (too many bytes, or refused), pending errors,
// the records pushed and what the arrays look like afterwards.
#include <functional>
#include <limits>

#include "realloc_support.hpp"

using realloc_test::ErrorFixture;
using realloc_test::make1;
using realloc_test::make2;
using kvl_test::pop_error_records;
using realloc_test::values;

namespace {

// Forces reallocations, growth and copies to fail, then checks three things: the code in info, the
// arrays afterwards and the error records. Failures come from negative lengths, from byte counts
// that overflow, or from kvl::alloc_fault, which refuses a chosen allocation. Records pop newest
// first, so the outer routine's record precedes that of the reallocation it called. Popping also
// empties the stack, which lets loops check one case at a time. The last test starts from an error
// that is already pending.
constexpr int64_t i64max = std::numeric_limits<int64_t>::max();

// The first integer of a record, e1, holds the requested element count for a 4025 and is 0 for the
// outer records checked here.
void expect_record(const kvl_test::ErrorRecord& r, int32_t code, const std::string& name, int64_t e1,
                   const std::string& text) {
  EXPECT_EQ(r.code, code);
  EXPECT_EQ(r.name, name);
  EXPECT_EQ(r.ints[0], e1);
  EXPECT_EQ(r.text, text);
}

// The length is rejected before the array is touched, so storage, bound and values stay, and the
// pad of 5.0 is not applied.
TEST_F(ErrorFixture, NegativeLengthLeavesArray) {
  kvl::Array1<double> a = make1<double>(1, {1, 2});
  const double* before = a.data();
  int32_t info = 0;
  kvl_realloc(-2, a, info, 5.0);
  EXPECT_EQ(info, 4025);
  EXPECT_EQ(a.data(), before);
  EXPECT_EQ(a.lbound(), 1);
  EXPECT_EQ(values(a), (std::vector<double>{1, 2}));
  const auto recs = pop_error_records();
  ASSERT_EQ(recs.size(), 1u);
  expect_record(recs[0], 4025, "kvl_r_m_d_rk1", -2, "real(kvl_dpk_)");
}

TEST_F(ErrorFixture, NegativeLengthReport) {
  kvl::Array1<double> a;
  int32_t info = 0;
  // The print action writes the report to stderr and still returns to the caller, so both the text
  // and info can be checked.
  kvl_set_erraction(kvl_act_print_);
  testing::internal::CaptureStderr();
  kvl_realloc(-2, a, info);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(info, 4025);
  EXPECT_FALSE(a.allocated());
  EXPECT_NE(err.find("KORVEL Error (4025) in subroutine: kvl_r_m_d_rk1"), std::string::npos) << err;
  EXPECT_NE(err.find("Error on allocation request for -2 items of type real(kvl_dpk_)"), std::string::npos) << err;
}

// The abort action ends the process, so the call runs in the child process of a death test, and
// the action set there does not reach the other tests. The parentheses are escaped because the
// expected text is a regular expression.
TEST(ReallocDeath, NegativeLengthStopsUnderDefaultAction) {
  EXPECT_EXIT(
      {
        kvl_set_erraction(kvl_act_abort_);
        kvl::Array1<double> a;
        int32_t info = 0;
        kvl_realloc(int64_t{-3}, a, info);
      },
      ::testing::ExitedWithCode(1), "Error on allocation request for -3 items of type real\\(kvl_dpk_\\)");
}

TEST_F(ErrorFixture, NegativeExtentsReportFirstOneFirst) {
  kvl::Array2<double> a;
  int32_t info = 0;
  // Both extents are negative and the record must carry -1, the first one. The next call has a
  // valid first extent, so its record carries -4.
  kvl_realloc(-1, -3, a, info);
  EXPECT_EQ(info, 4025);
  kvl_realloc(int64_t{3}, int32_t{-4}, a, info);
  EXPECT_EQ(info, 4025);
  EXPECT_FALSE(a.allocated());
  const auto recs = pop_error_records();
  ASSERT_EQ(recs.size(), 2u);
  expect_record(recs[0], 4025, "kvl_r_em_d_rk2", -4, "real(kvl_dpk_)");
  expect_record(recs[1], 4025, "kvl_r_m_d_rk2", -1, "real(kvl_dpk_)");
}

TEST_F(ErrorFixture, TooManyBytesIsAFailedAllocation) {
  kvl::Array1<double> a = make1<double>(1, {1, 2});
  const double* before = a.data();
  // This is 2^60 elements; at 8 bytes each that makes 2^63 bytes, one more than int64_t can hold.
  const int64_t n = i64max / 8 + 1;
  int32_t info = 0;
  kvl_realloc(n, a, info, 0.0);
  EXPECT_EQ(info, 4025);
  EXPECT_EQ(a.data(), before);
  EXPECT_EQ(values(a), (std::vector<double>{1, 2}));
  kvl::Array2<double> m;
  // The element count 2^31 * 2^31 = 2^62 still fits in int64_t and can be recorded, but the byte
  // count, 2^65, does not.
  const int64_t half = int64_t{1} << 31;
  kvl_realloc(half, half, m, info);
  EXPECT_EQ(info, 4025);
  EXPECT_FALSE(m.allocated());
  const auto recs = pop_error_records();
  ASSERT_EQ(recs.size(), 2u);
  expect_record(recs[0], 4025, "kvl_r_e_d_rk2", half * half, "real(kvl_dpk_)");
  expect_record(recs[1], 4025, "kvl_r_e_d_rk1", n, "real(kvl_dpk_)");
}

TEST_F(ErrorFixture, RefusedAllocationKeepsOldBlock) {
  kvl::Array2<double> m = make2<double>(1, 1, 1, 2, {1, 2});
  const double* before = m.data();
  int32_t info = 0;
  // The argument is the number of allocations to let through before one is refused, so 0 refuses
  // the next one. The fault is armed again ahead of each call that must fail.
  kvl::alloc_fault::arm(0);
  kvl_realloc(3, 4, m, info, 9.0);
  EXPECT_EQ(info, 4025);
  EXPECT_EQ(m.data(), before);
  EXPECT_EQ(values(m), (std::vector<double>{1, 2}));
  kvl::Array1<double> a;
  kvl::alloc_fault::arm(0);
  kvl_realloc(4, a, info);
  EXPECT_EQ(info, 4025);
  EXPECT_FALSE(a.allocated());
  const auto recs = pop_error_records();
  ASSERT_EQ(recs.size(), 2u);
  expect_record(recs[0], 4025, "kvl_r_m_d_rk1", 4, "real(kvl_dpk_)");
  // In two dimensions the record counts elements, 3 * 4 = 12, not a single extent.
  expect_record(recs[1], 4025, "kvl_r_m_d_rk2", 12, "real(kvl_dpk_)");
}

// A refused resize of an existing block (one dimension, or the leading extent kept): the old
// block, bounds and contents stay, and the record counts the requested elements.
TEST_F(ErrorFixture, RefusedResizeKeepsOldBlock) {
  // Bounds other than 1 matter here: a successful call without new bounds would renumber from 1,
  // so a bound that still reads 0 or 2 shows nothing was changed.
  kvl::Array1<double> a = make1<double>(0, {1, 2});
  kvl::Array2<double> m = make2<double>(2, 1, 2, 2, {1, 2, 3, 4});
  const double *a_before = a.data(), *m_before = m.data();
  int32_t info = 0;
  kvl::alloc_fault::arm(0);
  kvl_realloc(5, a, info, 9.0);
  EXPECT_EQ(info, 4025);
  kvl::alloc_fault::arm(0);
  kvl_realloc(int64_t{2}, int64_t{3}, m, info, 9.0);
  EXPECT_EQ(info, 4025);
  EXPECT_EQ(a.data(), a_before);
  EXPECT_EQ(a.lbound(), 0);
  EXPECT_EQ(values(a), (std::vector<double>{1, 2}));
  EXPECT_EQ(m.data(), m_before);
  EXPECT_EQ(m.lbound(1), 2);
  EXPECT_EQ(m.extent(2), 2);
  EXPECT_EQ(values(m), (std::vector<double>{1, 2, 3, 4}));
  const auto recs = pop_error_records();
  ASSERT_EQ(recs.size(), 2u);
  expect_record(recs[0], 4025, "kvl_r_e_d_rk2", 6, "real(kvl_dpk_)");
  expect_record(recs[1], 4025, "kvl_r_m_d_rk1", 5, "real(kvl_dpk_)");
}

// A refused change of the leading extent, whichever way rows and the block go: nothing has
// moved yet, so the old block, bounds and contents stay.
TEST_F(ErrorFixture, RefusedNewLeadingExtentKeepsOldBlock) {
  struct Shape {
    int64_t len1, len2;
  };
  // The old block is 3 x 2, six elements. The shapes cover more rows in a larger block (12), more
  // rows in a smaller one (4), fewer rows in a smaller one (3) and fewer rows in a larger one
  // (10). A request that shrinks the block can be refused as well.
  for (const Shape s : {Shape{4, 3}, Shape{4, 1}, Shape{1, 3}, Shape{2, 5}}) {
    SCOPED_TRACE(::testing::Message() << s.len1 << " x " << s.len2);
    kvl::Array2<double> m = make2<double>(2, 0, 3, 2, {1, 2, 3, 4, 5, 6});
    const double* before = m.data();
    int32_t info = 0;
    kvl::alloc_fault::arm(0);
    kvl_realloc(s.len1, s.len2, m, info, 9.0);
    EXPECT_EQ(info, 4025);
    EXPECT_EQ(m.data(), before);
    EXPECT_EQ(m.lbound(1), 2);
    EXPECT_EQ(m.lbound(2), 0);
    EXPECT_EQ(m.extent(1), 3);
    EXPECT_EQ(values(m), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    const auto recs = pop_error_records();
    ASSERT_EQ(recs.size(), 1u);
    expect_record(recs[0], 4025, "kvl_r_e_d_rk2", s.len1 * s.len2, "real(kvl_dpk_)");
  }
}

TEST_F(ErrorFixture, TwoArraysSecondFails) {
  kvl::Array1<double> x = make1<double>(0, {1, 2}), y = make1<double>(1, {8});
  int32_t info = 0;
  // Lets the allocation for x succeed and refuses the one for y.
  kvl::alloc_fault::arm(1);
  kvl_realloc(3, x, y, info, 4.0);
  EXPECT_EQ(info, 4025);
  // There is no rollback: after a failure the two arrays can differ in length, and a caller has to
  // allow for that.
  EXPECT_EQ(values(x), (std::vector<double>{1, 2, 4}));  // already resized
  EXPECT_EQ(values(y), (std::vector<double>{8}));
  const auto recs = pop_error_records();
  ASSERT_EQ(recs.size(), 2u);
  // The two-array form adds its own 4000 record, without count or text, on top of the 4025 from
  // the array that failed.
  expect_record(recs[0], 4000, "kvl_r_m_2_d_rk1", 0, "");
  expect_record(recs[1], 4025, "kvl_r_m_d_rk1", 3, "real(kvl_dpk_)");
}

TEST_F(ErrorFixture, TwoArraysFirstFails) {
  kvl::Array1<double> x = make1<double>(0, {1, 2}), y;
  int32_t info = 0;
  // The failure on x ends the call: a single 4025 lies under the 4000, so y was not tried.
  kvl_realloc(int64_t{-1}, x, y, info);
  EXPECT_EQ(info, 4025);
  EXPECT_EQ(x.lbound(), 0);
  EXPECT_FALSE(y.allocated());
  const auto recs = pop_error_records();
  ASSERT_EQ(recs.size(), 2u);
  expect_record(recs[0], 4000, "kvl_r_e_2_d_rk1", 0, "");
  expect_record(recs[1], 4025, "kvl_r_e_d_rk1", -1, "real(kvl_dpk_)");
}

// Growth and copies: the reallocation's 4025 record under a 4010 naming "kvl_realloc".
TEST_F(ErrorFixture, GrowthAndCopyFailuresStackTwoRecords) {
  struct Case {
    const char* outer;
    const char* inner;
    int64_t e1;
    std::function<void(int32_t&)> call;
  };
  // Each call must really need an allocation, or the armed fault would not be hit: v holds 4
  // elements, so lengths 5 and 6 outgrow it and a copy of the 3 in src has to resize it.
  kvl::Array1<double> v = make1<double>(1, {1, 2, 3, 4}), src = make1<double>(-1, {1, 2, 3});
  kvl::Array2<double> m = make2<double>(2, 2, 1, 2, {1, 2}), mout;
  // The e1 column is the size after the growth rule, not the length asked for: 4 * 1.25 = 5 in the
  // first row, and newsz gives 20 in the second although the length is 6.
  const Case cases[] = {
      {"kvl_ensure_m_sz_d_rk", "kvl_r_m_d_rk1", 5, [&](int32_t& info) { kvl_ensure_size(5, v, info); }},
      {"kvl_ensure_e_sz_d_rk", "kvl_r_e_d_rk1", 20,
       [&](int32_t& info) { kvl_ensure_size(int64_t{6}, v, info, {}, {}, int64_t{20}); }},
      {"kvl_cpy_d_rk1", "kvl_r_m_d_rk1", 3, [&](int32_t& info) { kvl_cpy(src, v, info); }},
      {"kvl_safe_cpy", "kvl_r_m_d_rk2", 2, [&](int32_t& info) { kvl_cpy(m, mout, info); }},
      {"kvl_ab_cpy_d_rk1", "kvl_r_m_d_rk1", 3, [&](int32_t& info) { kvl_ab_cpy(src, v, info); }},
      {"kvl_ab_cpy_d_rk2", "kvl_r_m_d_rk2", 2, [&](int32_t& info) { kvl_ab_cpy(m, mout, info); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outer);
    const std::vector<double> before = values(v);
    int32_t info = 0;
    kvl::alloc_fault::arm(0);
    c.call(info);
    EXPECT_EQ(info, 4010);
    // Beyond checking the failed call, this gives every later row the same starting array of 4
    // elements.
    EXPECT_EQ(values(v), before);
    EXPECT_FALSE(mout.allocated());
    const auto recs = pop_error_records();
    ASSERT_EQ(recs.size(), 2u);
    expect_record(recs[0], 4010, c.outer, 0, "kvl_realloc");
    expect_record(recs[1], 4025, c.inner, c.e1, "real(kvl_dpk_)");
  }
}

// With a fatal error pending, the routines that test for it return 4010 and push nothing.
TEST_F(ErrorFixture, PendingErrorStopsBeforeAnyChange) {
  kvl::Array1<double> v = make1<double>(1, {1, 2}), y, src = make1<double>(3, {5});
  kvl::Array2<double> m = make2<double>(1, 1, 1, 1, {7}), mout;
  kvl_scalar<double> s = 1.0, sout;
  const std::function<void(int32_t&)> calls[] = {
      [&](int32_t& info) { kvl_ensure_size(1, v, info); },
      [&](int32_t& info) { kvl_ensure_size(int64_t{9}, v, info, 0.0); },
      [&](int32_t& info) { kvl_realloc(5, v, y, info); },
      [&](int32_t& info) { kvl_cpy(src, v, info); },
      [&](int32_t& info) { kvl_cpy(m, mout, info); },
      [&](int32_t& info) { kvl_ab_cpy(src, v, info); },
      [&](int32_t& info) { kvl_ab_cpy(m, mout, info); },
      [&](int32_t& info) { kvl_ab_cpy(s, sout, info); },
  };
  // Any error on the stack will do as the pending one; its single record must still be the only
  // one after each call.
  kvl_errpush(30, "caller", {.i_err = {1, 2}});
  for (std::size_t k = 0; k < std::size(calls); ++k) {
    SCOPED_TRACE(k);
    int32_t info = 0;
    calls[k](info);
    EXPECT_EQ(info, 4010);
    EXPECT_EQ(kvl_get_numerr(), 1);
    EXPECT_EQ(values(v), (std::vector<double>{1, 2}));
    EXPECT_EQ(v.lbound(), 1);
    EXPECT_FALSE(y.allocated());
    EXPECT_FALSE(mout.allocated());
    EXPECT_FALSE(sout.has_value());
  }
  // The early returns must also leave the error action as it was, still set to return.
  int32_t act = -1;
  kvl_get_erraction(act);
  EXPECT_EQ(act, kvl_act_ret_);
  // The plain forms do not test for a pending error.
  int32_t info = -1;
  // Success means info 0 and a real resize from 2 to 3 elements, even though the record pushed
  // above is still on the stack.
  kvl_realloc(3, v, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(v.size(), 3);
}

}  // namespace

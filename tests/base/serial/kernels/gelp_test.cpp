// Row permutation: the four forms over the six element types, the error records, the pending
// error return, the trace line and the stop under the default action.
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/serial/kvl_gelp.hpp"
#include "tests/base/serial/kernels/kernel_test_util.hpp"
#include "tests/support/kvl_test_error.hpp"

// Lets the work-space test ask for more memory than exists and see the allocation fail.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

using namespace kt;

namespace {

using Record = kvl_test::ErrorRecord;
using kvl_test::pop_error_record;

struct ErrorActionReturn {
  ErrorActionReturn() {
    kvl_test::reset_error_state();
    kvl_set_debug_level(0);
  }
  ~ErrorActionReturn() {
    kvl_clean_errstack();
    kvl_set_debug_level(0);
  }
};

// The four forms: two-dimensional or one-dimensional, 4-byte or 8-byte list.
enum class Form { m2, e2, m1, e1 };
constexpr Form kForms[] = {Form::m2, Form::e2, Form::m1, Form::e1};

// Runs one form on x (rows x cols, leading dimension ld; the one-dimensional forms see
// x(1..rows)) with the list given as 8-byte values.
template <class T>
int32_t run(Form f, char trans, const std::vector<int64_t>& list, std::vector<T>& x, int64_t rows, int64_t cols = 1,
            int64_t ld = -1, int32_t info_in = -99) {
  if (ld < 0) ld = rows;
  int32_t info = info_in;
  const std::vector<int32_t> l32(list.begin(), list.end());
  const kvl::MatView<T> xm(x.data(), rows, cols, ld);
  const kvl::StridedView<T> xv(x.data(), rows);
  switch (f) {
    case Form::m2: kvl::gelp<T, int32_t>(trans, cview(l32), xm, info); break;
    case Form::e2: kvl::gelp<T, int64_t>(trans, cview(list), xm, info); break;
    case Form::m1: kvl::gelpv<T, int32_t>(trans, cview(l32), xv, info); break;
    case Form::e1: kvl::gelpv<T, int64_t>(trans, cview(list), xv, info); break;
  }
  return info;
}

template <class T>
struct RowPermutation : ::testing::Test {
  ErrorActionReturn guard;
};
TYPED_TEST_SUITE(RowPermutation, ElementTypes);

TYPED_TEST(RowPermutation, GatherAndScatter) {
  using T = TypeParam;
  const std::vector<int64_t> perm = {3, 1, 2};
  // Two columns of three rows with one padding row: each column is permuted the same way.
  const auto data = [] { return std::vector<T>{val<T>(1, 1), val<T>(2, 2), val<T>(3, 3), val<T>(-1),
                                               val<T>(4, 4), val<T>(5, 5), val<T>(6, 6), val<T>(-1)}; };
  const auto expect = [](std::initializer_list<int> order, bool two_d) {
    std::vector<T> w;
    for (int v : order) w.push_back(v < 0 ? val<T>(-1) : val<T>(v, v));
    if (!two_d) std::copy_n(std::vector<T>{val<T>(4, 4), val<T>(5, 5), val<T>(6, 6), val<T>(-1)}.begin(), 4,
                            std::back_inserter(w));
    return w;
  };
  for (Form f : kForms) {
    const bool two_d = f == Form::m2 || f == Form::e2;
    SCOPED_TRACE(static_cast<int>(f));
    for (char n : {'N', 'n'}) {
      std::vector<T> x = data();
      EXPECT_EQ(run(f, n, perm, x, 3, 2, 4), 0);
      EXPECT_TRUE(all_same(x, two_d ? expect({3, 1, 2, -1, 6, 4, 5, -1}, true) : expect({3, 1, 2, -1}, false)));
    }
    for (char t : {'T', 't'}) {
      std::vector<T> x = data();
      EXPECT_EQ(run(f, t, perm, x, 3, 2, 4), 0);
      EXPECT_TRUE(all_same(x, two_d ? expect({2, 3, 1, -1, 5, 6, 4, -1}, true) : expect({2, 3, 1, -1}, false)));
    }
    // "T" undoes "N" with the same list.
    std::vector<T> x = data();
    run(f, 'N', {2, 3, 1}, x, 3, 2, 4);
    run(f, 'T', {2, 3, 1}, x, 3, 2, 4);
    EXPECT_TRUE(all_same(x, data()));
  }
}

TEST(RowPermutationLists, LengthsOfListAndArray) {
  ErrorActionReturn guard;
  int32_t info = -1;
  // One-dimensional: a longer list uses its first size(x) entries; a shorter one permutes x's
  // leading part only.
  std::vector<double> x = {1, 2, 3};
  const std::vector<int32_t> longer = {2, 3, 1, 0, 0};
  kvl_m_dgelpv('N', cview(longer), view(x), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(x, (std::vector<double>{2, 3, 1}));
  const std::vector<int64_t> shorter = {2, 1};
  kvl_e_dgelpv('N', cview(shorter), view(x), info);
  EXPECT_EQ(x, (std::vector<double>{3, 2, 1}));
  // An empty list or an empty x: nothing moves, 0 with a valid letter.
  kvl_m_dgelpv('T', kvl::StridedView<const int32_t>(), view(x), info);
  EXPECT_EQ(info, 0);
  // Two-dimensional: entries beyond the rows take no part.
  std::vector<double> m = {1, 2, 3, 4};
  const std::vector<int32_t> extra = {2, 1, 99};
  kvl_m_dgelp('N', cview(extra), kvl::MatView<double>(m.data(), 2, 2), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(m, (std::vector<double>{2, 1, 4, 3}));
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// Failures: the code in info, one record with the routine's name, no change to x, and the
// line of the list test for an entry out of range.
TEST(RowPermutationErrors, Records) {
  ErrorActionReturn guard;
  struct Case {
    Form form;
    std::vector<int64_t> list;
    char trans;
    int64_t rows, cols;
    int32_t code;
    std::string name;
    std::array<int64_t, 5> ints;
    std::string text, line;
  };
  const Case cases[] = {
      {Form::m1, {1, 1, 2}, 'N', 3, 1, 70, "kvl_dgelpv", {2, 0, 0, 0, 0}, "", ""},
      {Form::m1, {0, 1, 2}, 'N', 3, 1, 70, "kvl_dgelpv", {2, 0, 0, 0, 0}, "", " Out of bounds in isaperm 0 3\n"},
      {Form::e1, {1, 4, 2}, 'T', 3, 1, 70, "kvl_dgelp", {2, 0, 0, 0, 0}, "", " Out of bounds in isaperm 4 3\n"},
      {Form::m2, {3, 1, 2}, 'X', 3, 2, 4010, "kvl_dgelp", {}, "dgelp", ""},
      {Form::e1, {3, 1, 2}, 'x', 3, 1, 4010, "kvl_dgelp", {}, "dgelp", ""},
      {Form::m1, {}, 'X', 3, 1, 4010, "kvl_dgelpv", {}, "dgelp", ""},
      {Form::e2, {1, 1, 2}, 'X', 3, 2, 70, "kvl_dgelp", {2, 0, 0, 0, 0}, "", ""},  // the list test comes first
      {Form::m2, {2, 2}, 'N', 2, 0, 70, "kvl_dgelp", {2, 0, 0, 0, 0}, "", ""},     // rows but no columns
      {Form::m2, {2, 1}, 'N', 3, 2, 36, "kvl_dgelp", {2, 2, 3, 0, 0}, "", ""},     // list shorter than the rows
      {Form::e2, {}, 'N', 3, 2, 36, "kvl_dgelp", {2, 0, 3, 0, 0}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " code " + std::to_string(c.code) + " case " + std::to_string(&c - cases));
    std::vector<double> x = {1, 2, 3, 4, 5, 6};
    const std::vector<double> x0 = x;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run(c.form, c.trans, c.list, x, c.rows, c.cols), c.code);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(x, x0);
    ASSERT_EQ(kvl_get_numerr(), 1);
    const Record r = pop_error_record();
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(r.ints, c.ints);
    EXPECT_EQ(r.text, c.text);
    kvl_clean_errstack();
  }
  // The types' own names and texts.
  std::vector<int32_t> xi = {1, 2};
  int32_t info = 0;
  kvl_m_mgelpv('Q', cview(std::vector<int32_t>{1, 2}), view(xi), info);
  Record r = pop_error_record();
  EXPECT_EQ(r.name + " " + r.text, "kvl_mgelpv mgelp");
  std::vector<std::complex<float>> xc(2);
  kvl_e_cgelp('Q', cview(std::vector<int64_t>{1, 2}), kvl::MatView<std::complex<float>>(xc.data(), 2, 1), info);
  r = pop_error_record();
  EXPECT_EQ(r.name + " " + r.text, "kvl_cgelp cgelp");
}

// With an error pending (even a warning) the routine returns 4001 at once: no record, no
// trace line, no change.
TEST(RowPermutationErrors, PendingError) {
  ErrorActionReturn guard;
  for (bool warning : {false, true}) {
    if (warning) {
      kvl_warning_push(5, "earlier");
    } else {
      kvl_errpush(5, "earlier");
    }
    kvl_set_debug_level(kvl_debug_serial_);
    for (Form f : kForms) {
      std::vector<double> x = {1, 2, 3};
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(run(f, 'N', {3, 1, 2}, x, 3, 1, 3, 0), kvl_err_internal_error_);
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
      EXPECT_EQ(x, (std::vector<double>{1, 2, 3}));
      EXPECT_EQ(kvl_get_numerr(), 1);
    }
    kvl_clean_errstack();
  }
}

// At debug level 8 the trace line comes before the checks, so failing calls write it too;
// the one-dimensional form with an 8-byte list writes the two-dimensional name.
TEST(RowPermutationErrors, TraceLine) {
  ErrorActionReturn guard;
  kvl_set_debug_level(kvl_debug_serial_);
  struct Case {
    Form form;
    std::vector<int64_t> list;
    std::string line;
  };
  const Case cases[] = {
      {Form::m2, {2, 1}, " kvl_dgelp: size 2 3\n"},
      {Form::e2, {2, 1}, " kvl_dgelp: size 2 3\n"},
      {Form::m1, {2, 1}, " kvl_dgelpv: size 2\n"},
      {Form::e1, {2, 1}, " kvl_dgelp: size 2\n"},
      {Form::m1, {2, 2}, " kvl_dgelpv: size 2\n"},
  };
  for (const Case& c : cases) {
    std::vector<double> x(6, 1.0);
    ::testing::internal::CaptureStderr();
    run(c.form, 'N', c.list, x, 2, 3);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
  }
}

TEST(RowPermutationErrors, NoWorkSpace) {
  ErrorActionReturn guard;
  // A view of far more rows than memory can hold: the work column cannot be had, nothing is read.
  const int64_t rows = int64_t{1} << 42;
  double x = 0;
  const int64_t list = 1;
  int32_t info = 0;
  kvl_e_dgelp('N', kvl::StridedView<const int64_t>(&list, rows), kvl::MatView<double>(&x, rows, 1), info);
  EXPECT_EQ(info, 2040);
  const Record r = pop_error_record();
  EXPECT_EQ(r.code, 2040);
  EXPECT_EQ(r.name, "kvl_dgelp");
}

// Under the default action a failure prints the stack and stops the process.
void repeated_entry_under_default_action() {
  kvl_set_erraction(kvl_act_abort_);
  std::vector<double> x = {1, 2};
  const std::vector<int32_t> list = {1, 1};
  int32_t info = 0;
  kvl_m_dgelpv('N', cview(list), view(x), info);
  std::fprintf(stderr, "not reached\n");
}
TEST(RowPermutationDeathTest, StopsUnderDefaultAction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(repeated_entry_under_default_action(), ::testing::ExitedWithCode(1),
              "KORVEL Error \\(70\\) in subroutine: kvl_dgelpv");
}

}  // namespace

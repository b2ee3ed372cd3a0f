// Error-state helpers of the tests: the state that tests of error codes start from, a
// fixture base that sets it around every test, the records popped from the stack, and
// standard error captured around a call.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "korvel/base/modules/kvl_error.hpp"

namespace kvl_test {

// A clean stack, error action 0 (return) and verbosity 1.
inline void reset_error_state() {
  kvl_clean_errstack();
  kvl_set_erraction(kvl_act_ret_);
  kvl_set_errverbosity(1);
}

// Fixture base: the error state reset before and after every test.
struct ErrorStateTest : ::testing::Test {
  void SetUp() override { reset_error_state(); }
  void TearDown() override { reset_error_state(); }
};

// One record of the stack, its texts without the padding.
struct ErrorRecord {
  int32_t code = 0;
  std::string name, text;
  std::array<int64_t, 5> ints{};
};

// Pops the newest record.
inline ErrorRecord pop_error_record() {
  ErrorRecord r;
  kvl::RoutineName name;
  kvl::ErrorText text;
  kvl_errpop(r.code, name, r.ints, text);
  r.name = name.str();
  r.text = text.str();
  return r;
}

// Pops the whole stack, newest first.
inline std::vector<ErrorRecord> pop_error_records() {
  std::vector<ErrorRecord> out;
  while (kvl_get_numerr() > 0) out.push_back(pop_error_record());
  return out;
}

// One record as a test expects it; ints are the leading integers (the others unchecked).
struct ExpectedRecord {
  int32_t code = 0;
  std::string name, text;
  std::vector<int64_t> ints{};
};

// Pops the whole stack and compares it, newest first, with `want`.
inline void expect_error_records(const std::vector<ExpectedRecord>& want) {
  const auto got = pop_error_records();
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) {
    SCOPED_TRACE("record " + std::to_string(k + 1));
    EXPECT_EQ(got[k].code, want[k].code);
    EXPECT_EQ(got[k].name, want[k].name);
    EXPECT_EQ(got[k].text, want[k].text);
    for (std::size_t i = 0; i < want[k].ints.size() && i < got[k].ints.size(); ++i)
      EXPECT_EQ(got[k].ints[i], want[k].ints[i]) << "integer " << i + 1;
  }
}

// Standard error written while f runs.
template <class F>
std::string stderr_of(F&& f) {
  ::testing::internal::CaptureStderr();
  std::forward<F>(f)();
  std::fflush(stderr);
  return ::testing::internal::GetCapturedStderr();
}

}  // namespace kvl_test

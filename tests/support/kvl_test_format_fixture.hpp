// The fixture of tests over the test formats.
#pragma once

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "tests/support/kvl_test_error.hpp"
#include "tests/support/kvl_test_formats.hpp"

namespace kvl_test {

// A fixture over the formats: error state and call record reset around each test, any armed
// allocation fault disarmed.
struct FormatTest : ErrorStateTest {
  void SetUp() override {
    ErrorStateTest::SetUp();
    fmt_control().reset();
  }
  void TearDown() override {
    kvl::alloc_fault::disarm();
    fmt_control().reset();
    ErrorStateTest::TearDown();
  }
};

}  // namespace kvl_test

// The error settings as a process starts, before anything changes them (a program of its own).
#include <gtest/gtest.h>

#include "korvel/base/modules/kvl_error.hpp"

TEST(ErrorDefaults, StartUpValues) {
  EXPECT_TRUE(kvl_is_erract_abort());
  EXPECT_EQ(kvl_get_errverbosity(), 1);
  EXPECT_EQ(kvl_get_debug_level(), 0);
  EXPECT_EQ(kvl_get_serial_debug_level(), 0);
  EXPECT_EQ(kvl_get_debug_unit(), 0);
  EXPECT_FALSE(kvl_get_global_checks());
  EXPECT_TRUE(kvl_errstatus_ok());
  EXPECT_EQ(kvl_get_numerr(), 0);
}

#include <gtest/gtest.h>

#include <string>

#include "korvel/base/modules/infra/kvl_text.hpp"

namespace {

// A text assigned from a part of itself (a shift left or right, or its own trimmed form).
TEST(FixedText, AssignedFromItsOwnCharacters) {
  kvl::RoutineName n("abcdef");
  n = n.full().substr(2);
  EXPECT_EQ(n.full(), "cdef                ");
  n = n.trimmed();
  EXPECT_EQ(n.full(), "cdef                ");
  kvl::ErrorText t("xyz");
  t.assign(std::string(" ") + std::string(t.trimmed()));
  EXPECT_EQ(t, " xyz");
  t = t.full().substr(0, 2);
  EXPECT_EQ(t.full(), " x" + std::string(38, ' '));
}

}  // namespace

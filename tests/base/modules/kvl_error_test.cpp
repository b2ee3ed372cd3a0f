#include <gtest/gtest.h>

#include "base/modules/kvl_error.hpp"

namespace {
struct ErrorStack : ::testing::Test {
  void SetUp() override {
    kvl_clean_errstack();
    kvl_set_erraction(kvl_act_ret_);
    kvl_set_errverbosity(1);
  }
  void TearDown() override { kvl_clean_errstack(); }
};
}  // namespace

TEST_F(ErrorStack, IntegerFillOrder) {
  kvl_errpush(30, "r", {.i_err = {7, 8}, .m_err = {1, 2, 3}});
  int32_t code = 0;
  kvl::RoutineName name;
  std::array<int64_t, 5> ints{};
  kvl::ErrorText text;
  kvl_errpop(code, name, ints, text);
  EXPECT_EQ(code, 30);
  EXPECT_EQ(ints, (std::array<int64_t, 5>{7, 8, 3, 0, 0}));
  EXPECT_TRUE(kvl_errstatus_ok());
}

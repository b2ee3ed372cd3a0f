/*
 * Checks the context type, the pointer difference helper and the constants, all without starting
 * the parallel environment.
 */
#include <gtest/gtest.h>

#include "korvel/base/modules/kvl_const.hpp"

TEST(Context, DefaultHoldsNoHandle) {
  kvl_ctxt_type c;
  int32_t ictxt = 0, info = 0;
  kvl_get_i_ctxt(c, ictxt, info);
  EXPECT_EQ(ictxt, -1);
  EXPECT_EQ(info, 400);
}

TEST(Context, Compare) {
  kvl_ctxt_type none1, none2, a, b;
  a.ctxt = MPI_COMM_WORLD;
  b.ctxt = MPI_COMM_SELF;
  EXPECT_TRUE(kvl_cmp_ctxt(none1, none2));
  EXPECT_FALSE(kvl_cmp_ctxt(none1, a));
  EXPECT_FALSE(kvl_cmp_ctxt(a, none1));
  kvl_ctxt_type copy = a;
  EXPECT_TRUE(kvl_cmp_ctxt(a, copy));
  EXPECT_FALSE(kvl_cmp_ctxt(a, b));
  // Releasing a must leave the handle in copy, so the two do not share one state.
  a.release();
  EXPECT_TRUE(copy.ctxt.has_value());
  EXPECT_EQ(*copy.ctxt, MPI_COMM_WORLD);
}

TEST(Context, DiffAdd) {
  double v[2]{};
  int64_t d = 0;
  kvi_c_diffadd(&v[0], &v[1], &d);
  EXPECT_EQ(d, 8);
  kvi_c_diffadd(&v[1], &v[0], &d);
  EXPECT_EQ(d, -8);
  const char* base = reinterpret_cast<const char*>(0x1000);
  // The distance 2^31 does not fit a signed 32-bit integer, so the result wraps to -2^31 although
  // d has 64 bits.
  kvi_c_diffadd(base, base + (int64_t{1} << 31), &d);
  EXPECT_EQ(d, INT32_MIN);
}

TEST(Constants, ValuesAndSizesBeforeStartUp) {
  EXPECT_EQ(mone, 1);
  EXPECT_EQ(mmone, -1);
  EXPECT_EQ(kvl_version_string_, "3.9.0");
  EXPECT_EQ(kvl_upd_perm_, 98765);
  // These two sizes are still zero here, so code that runs before start-up must not rely on them.
  EXPECT_EQ(kvl_sizeof_sp, 0);
  EXPECT_EQ(kvl_sizeof_dp, 0);
  EXPECT_EQ(kvl_sizeof_ip, 4);
  EXPECT_EQ(kvl_sizeof_ep, 8);
  EXPECT_EQ(s_epstol, 5.0e-8f);
  EXPECT_EQ(d_epstol, 1.1e-16);
}

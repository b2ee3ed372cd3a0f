// Failure paths that every storage format's extraction shares (the front's growth, the
// triangle frame's steps), checked through any format: each helper takes the source and
// checks what the shared code leaves.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/infra/kvl_array.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace extract_test {

// csgetrow of rows imin..imax into absent arrays, with the first, second and third allocation
// failing in turn: 4010 from the growth (its record "kvl_realloc" newest), nz 0, the arrays
// before the failing one grown.
template <class V, class I, class Src>
void expect_failed_growth(const Src& a, I imin, I imax) {
  for (int64_t succeed = 0; succeed < 3; ++succeed) {
    SCOPED_TRACE(testing::Message() << "allocation " << succeed + 1 << " fails");
    kvl::Array1<I> ia, ja;
    kvl::Array1<V> val;
    I nz = -7;
    int32_t info = -1;
    kvl::alloc_fault::arm(succeed);
    a.csgetrow(imin, imax, nz, ia, ja, val, info);
    kvl::alloc_fault::disarm();
    EXPECT_EQ(info, 4010);
    EXPECT_EQ(nz, 0);
    EXPECT_EQ(ia.allocated(), succeed > 0);
    EXPECT_FALSE(val.allocated());
    const auto recs = kvl_test::pop_error_records();
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs[0].code, 4010);
    EXPECT_EQ(recs[0].text, "kvl_realloc");
  }
}

// The triangle steps' failures on a source holding every position of a 3 x 3 matrix, not in
// row order, whose triangles record under prefix + "_tril" ("d_coo", "ld_csr", ...):
//   an output without room after its allocation: 4010 "allocate_mnnz", nothing written;
//   the complement's normalisation failing: its code, the main output left unnormalised;
//   the main output's normalisation failing: its code.
template <class Coo, class Src>
void expect_triangle_step_failures(const Src& a, const std::string& prefix) {
  // Allocations: the main output's three arrays, the complement's three, then the work array
  // of each normalisation.
  for (const int64_t succeed : {0, 2, 3, 5}) {
    SCOPED_TRACE(testing::Message() << "allocation " << succeed + 1 << " fails");
    Coo l, u;
    int32_t info = -1;
    kvl::alloc_fault::arm(succeed);
    a.tril(l, info, {}, &u);
    kvl::alloc_fault::disarm();
    EXPECT_EQ(info, 4010);
    const auto recs = kvl_test::pop_error_records();
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs[0].code, 4010);
    EXPECT_EQ(recs[0].name, prefix + "_tril");
    EXPECT_EQ(recs[0].text, "allocate_mnnz");
    EXPECT_EQ(l.get_nzeros(), 0);
    EXPECT_EQ(u.get_nzeros(), 0);
  }
  {
    Coo l, u;
    int32_t info = -1;
    kvl::alloc_fault::arm(6);
    a.triu(u, info, {.diag = 1}, &l);
    kvl::alloc_fault::disarm();
    EXPECT_EQ(info, 4000);
    const auto recs = kvl_test::pop_error_records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].name, "kvl_fixcoo");
    EXPECT_TRUE(l.is_bld());
    EXPECT_EQ(l.get_nzeros(), 6);
    EXPECT_TRUE(u.is_bld());
    EXPECT_EQ(u.get_nzeros(), 3);
    EXPECT_FALSE(u.is_by_rows());
  }
  {
    Coo l;
    int32_t info = -1;
    kvl::alloc_fault::arm(3);
    a.tril(l, info);
    kvl::alloc_fault::disarm();
    EXPECT_EQ(info, 4000);
    EXPECT_TRUE(l.is_bld());
    EXPECT_EQ(l.get_nzeros(), 6);
    kvl_test::pop_error_records();
  }
}

}  // namespace extract_test

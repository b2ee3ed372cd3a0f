// CSC triangular solves inner_cssv and inner_cssm of the 4-byte members, typed over s d c z,
// through the bodies shared with CSR (compressed_solve_support.hpp): worked examples as vector
// solves, through the procedures and in every column of blocks of 1, 3 and 5 columns; storage
// the ordered form does not describe (a missing pivot, a pivot not first, entries the triangle
// excludes, fewer columns than rows; exact-length arrays, so the address sanitizer sees a stray
// access); the failures in order with their records; random triangles (exact solutions, block
// against vector bit for bit); and the base class's solves reaching these through the virtual
// table.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>

#include "tests/base/modules/serial/compressed_solve_support.hpp"

namespace {

using lines_test::cols;
namespace pass = lines_test::pass;

using Narrow = ::testing::Types<csc_test::Member<float, int32_t>, csc_test::Member<double, int32_t>,
                                csc_test::Member<std::complex<float>, int32_t>,
                                csc_test::Member<std::complex<double>, int32_t>>;

template <class M>
using CscSolve = csr_pass_test::KernelTest<M>;
TYPED_TEST_SUITE(CscSolve, Narrow);

TYPED_TEST(CscSolve, WorkedExamplesAsVectorsAndInEveryColumnOfABlock) {
  pass::worked_examples<cols, TypeParam>();
}

TYPED_TEST(CscSolve, BlockColumnsAreThoseXAndYShare) { pass::block_columns_shared<cols, TypeParam>(); }

TYPED_TEST(CscSolve, StoredRowsAreUsedOnlyWhereTheTriangleAllowsThem) {
  pass::stored_entries_used_only_where_the_triangle_allows<cols, TypeParam>();
}

TYPED_TEST(CscSolve, FailuresAreReportedInOrderAndLeaveYUntouched) { pass::failures_in_order<cols, TypeParam>(); }

// No comparison with COO: the column sweeps sum in another order than its row sums.
TYPED_TEST(CscSolve, RandomTriangles) {
  pass::random_triangles<cols, TypeParam>(4041, [](bool, char) { return false; });
}

TYPED_TEST(CscSolve, BaseSolvesReachTheCscSolve) { pass::base_solves_reach_the_format<cols, TypeParam>(); }

}  // namespace

// CSR triangular solves inner_cssv and inner_cssm of the 4-byte CSR and ECSR members, typed
// over s d c z, through the bodies shared with CSC (compressed_solve_support.hpp): worked
// examples as vector solves, through the procedures and in every column of blocks of 1, 3 and 5
// columns; the triangle rule on storage the ordered form does not describe (exact-length arrays,
// so the address sanitizer sees a stray access); the failures in order with their records;
// random triangles (exact solutions, block against vector and CSR against COO bit for bit); and
// the base class's solves reaching these through the virtual table.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>

#include "tests/base/modules/serial/compressed_solve_support.hpp"

namespace {

using lines_test::rows;
namespace pass = lines_test::pass;

using Narrow = ::testing::Types<csr_test::Member<float, int32_t>, csr_test::Member<double, int32_t>,
                                csr_test::Member<std::complex<float>, int32_t>,
                                csr_test::Member<std::complex<double>, int32_t>,
                                csr_test::Member<float, int32_t, true>, csr_test::Member<double, int32_t, true>,
                                csr_test::Member<std::complex<float>, int32_t, true>,
                                csr_test::Member<std::complex<double>, int32_t, true>>;

template <class M>
using CsrSolve = csr_pass_test::KernelTest<M>;
TYPED_TEST_SUITE(CsrSolve, Narrow);

TYPED_TEST(CsrSolve, WorkedExamplesAsVectorsAndInEveryColumnOfABlock) {
  pass::worked_examples<rows, TypeParam>();
}

TYPED_TEST(CsrSolve, BlockColumnsAreThoseXAndYShare) { pass::block_columns_shared<rows, TypeParam>(); }

TYPED_TEST(CsrSolve, StoredColumnsAreUsedOnlyWhereTheTriangleAllowsThem) {
  pass::stored_entries_used_only_where_the_triangle_allows<rows, TypeParam>();
}

TYPED_TEST(CsrSolve, FailuresAreReportedInOrderAndLeaveYUntouched) { pass::failures_in_order<rows, TypeParam>(); }

// The COO solve sums a row of an upper triangle backwards; elsewhere the order is one.
TYPED_TEST(CsrSolve, RandomTriangles) {
  pass::random_triangles<rows, TypeParam>(2024, [](bool lower, char op) { return lower || op != 'N'; });
}

TYPED_TEST(CsrSolve, BaseSolvesReachTheCsrSolve) { pass::base_solves_reach_the_format<rows, TypeParam>(); }

}  // namespace

// CSR largest modulus, infinity norm, row and column sums and diagonal, typed over the eight
// CSR members and the four ECSR ones, through the bodies shared with CSC
// (compressed_pass_support.hpp) with rows as the lines: pointers that do not describe the
// arrays, the NaN rule of the maxima, the unit diagonal as a start value, rectangular shapes, a
// short or long d, and random matrices on which the norms, the sums and COO's answers agree bit
// for bit.
#include <gtest/gtest.h>

#include "tests/base/modules/serial/compressed_pass_support.hpp"

namespace {

using lines_test::rows;
namespace pass = lines_test::pass;

template <class M>
using CsrNorms = csr_pass_test::KernelTest<M>;
TYPED_TEST_SUITE(CsrNorms, csr_test::Classes);

TYPED_TEST(CsrNorms, PointersThatDoNotDescribeTheArraysAreRefused) {
  pass::broken_pointers_refused<rows, TypeParam>();
}

TYPED_TEST(CsrNorms, LargestModulus) { pass::largest_modulus<rows, TypeParam>(); }

TYPED_TEST(CsrNorms, InfinityAndOneNorms) { pass::norms<rows, TypeParam>(); }

TYPED_TEST(CsrNorms, RowAndColumnSums) { pass::sums<rows, TypeParam>(); }

TYPED_TEST(CsrNorms, Diagonal) { pass::diagonal<rows, TypeParam>(); }

TYPED_TEST(CsrNorms, RandomMatricesAgreeWithTheirRowSumsAndWithCoo) {
  pass::random_sums_agree_with_coo<rows, TypeParam>();
}

}  // namespace

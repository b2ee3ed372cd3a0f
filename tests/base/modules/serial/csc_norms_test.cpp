// CSC largest modulus, 1-norm, column and row sums and diagonal, typed over the eight CSC
// members, through the bodies shared with CSR (compressed_pass_support.hpp) with columns as the
// lines: pointers that do not describe the arrays, the NaN rule of the maxima, the unit diagonal
// as a start value (also on rows without a diagonal position), a short or long d, sums in the
// values' precision, and random matrices on which the norms, the sums and COO's answers agree
// bit for bit.
#include <gtest/gtest.h>

#include "tests/base/modules/serial/compressed_pass_support.hpp"

namespace {

using lines_test::cols;
namespace pass = lines_test::pass;

template <class M>
using CscNorms = csr_pass_test::KernelTest<M>;
TYPED_TEST_SUITE(CscNorms, csc_test::Members);

TYPED_TEST(CscNorms, PointersThatDoNotDescribeTheArraysAreRefused) {
  pass::broken_pointers_refused<cols, TypeParam>();
}

TYPED_TEST(CscNorms, LargestModulus) { pass::largest_modulus<cols, TypeParam>(); }

TYPED_TEST(CscNorms, OneNorm) { pass::norms<cols, TypeParam>(); }

TYPED_TEST(CscNorms, ColumnAndRowSums) { pass::sums<cols, TypeParam>(); }

TYPED_TEST(CscNorms, Diagonal) { pass::diagonal<cols, TypeParam>(); }

TYPED_TEST(CscNorms, RandomMatricesAgreeWithTheirSumsAndWithCoo) {
  pass::random_sums_agree_with_coo<cols, TypeParam>();
}

}  // namespace

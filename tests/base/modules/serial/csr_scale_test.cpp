// CSR scalings scalv and scals, typed over the eight CSR members and the four ECSR ones, through
// the bodies shared with CSC (compressed_scale_support.hpp): the side letters, a short d, a unit
// diagonal stored first (also when d is short, and when it cannot be), zeros and spare capacity
// kept, complex products, and pointers that do not describe the arrays.
#include <gtest/gtest.h>

#include "tests/base/modules/serial/compressed_scale_support.hpp"

namespace {

using lines_test::rows;
namespace pass = lines_test::pass;

template <class M>
using CsrScale = csr_pass_test::KernelTest<M>;
TYPED_TEST_SUITE(CsrScale, csr_test::Classes);

TYPED_TEST(CsrScale, SideLettersChooseRowsOrColumns) { pass::side_letters<rows, TypeParam>(); }

TYPED_TEST(CsrScale, ScalarAndZerosAndComplexProducts) {
  pass::scalar_zeros_and_complex_products<rows, TypeParam>();
}

TYPED_TEST(CsrScale, UnitDiagonalIsStoredFirst) { pass::unit_diagonal_stored_first<rows, TypeParam>(); }

TYPED_TEST(CsrScale, PointersThatDoNotDescribeTheArraysAreRefused) {
  pass::scalings_refuse_broken_pointers<rows, TypeParam>();
}

}  // namespace

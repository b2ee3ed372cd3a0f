// CSC scalings scalv and scals, typed over the eight CSC members, through the bodies shared with
// CSR (compressed_scale_support.hpp): the side letters, a short d, a unit diagonal stored first
// (also when d is short, and when it cannot be), zeros and spare capacity kept, complex
// products, and pointers that do not describe the arrays.
#include <gtest/gtest.h>

#include "tests/base/modules/serial/compressed_scale_support.hpp"

namespace {

using lines_test::cols;
namespace pass = lines_test::pass;

template <class M>
using CscScale = csr_pass_test::KernelTest<M>;
TYPED_TEST_SUITE(CscScale, csc_test::Members);

TYPED_TEST(CscScale, SideLettersChooseRowsOrColumns) { pass::side_letters<cols, TypeParam>(); }

TYPED_TEST(CscScale, ScalarAndZeros) { pass::scalar_zeros_and_complex_products<cols, TypeParam>(); }

TYPED_TEST(CscScale, UnitDiagonalIsStoredFirst) { pass::unit_diagonal_stored_first<cols, TypeParam>(); }

TYPED_TEST(CscScale, PointersThatDoNotDescribeTheArraysAreRefused) {
  pass::scalings_refuse_broken_pointers<cols, TypeParam>();
}

}  // namespace

// Helpers of the CSC kernel tests: a CSC object on the arrays of a CSR one (the CSC matrix of
// the transpose: the CSR rows become the columns), so the CSC kernels can be held against the
// CSR ones on the same arrays, and a CSC built from columns given entry by entry.
#pragma once

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>

#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "tests/base/modules/serial/csr_kernel_test_support.hpp"
#include "tests/support/kvl_test_compressed.hpp"

namespace csc_kernel_test {

using csr_kernel_test::rows_t;

// c = the CSC matrix whose columns are r's rows (r's transpose), on copies of r's arrays.
template <class V, class I>
void transpose_of(kvl::csc_sparse_mat<V, I>& c, const kvl::csr_sparse_mat<V, I>& r) {
  c = kvl::csc_sparse_mat<V, I>{};
  c.icp = r.irp, c.ia = r.ja, c.val = r.val;
  c.m = r.n, c.n = r.m;
  c.set_asb();
}

// c = nr x nc with column j holding cols[j-1] (row, value) in the order given (repeats and
// unsorted rows kept), through a CSR of its transpose.
template <class V, class I>
void columns(kvl::csc_sparse_mat<V, I>& c, int64_t nr, int64_t nc, const rows_t& cols) {
  kvl::csr_sparse_mat<V, I> r;
  csr_kernel_test::build(r, nc, nr, cols);
  transpose_of(c, r);
  ASSERT_EQ(kvl_test::compressed_fault(c.icp, c.ia, c.val, c.n, c.m), "");
}

}  // namespace csc_kernel_test

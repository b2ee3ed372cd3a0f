// One-pass check of compressed storage: entries grouped by lines (the rows of CSR; the columns
// of CSC, with rows and columns exchanged) through line pointers. Sound when the pointers hold
// nlines + 1 entries starting at 1, never decrease, end within the index and value arrays, and
// every stored index lies in 1..nidx (a CSC also needs its rows strictly increasing within each
// column). The result is "" when sound, else the first fault found.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"

namespace kvl_test {

template <class I, class V>
std::string compressed_fault(const kvl::Array1<I>& ptr, const kvl::Array1<I>& idx, const kvl::Array1<V>& val,
                             int64_t nlines, int64_t nidx) {
  if (nlines < 0) return "negative line count";
  if (ptr.size() < nlines + 1) return "pointers: " + std::to_string(ptr.size()) + " < " + std::to_string(nlines + 1);
  if (ptr[0] != 1) return "first pointer " + std::to_string(ptr[0]);
  for (int64_t l = 1; l <= nlines; ++l)
    if (ptr[l] < ptr[l - 1]) return "pointer " + std::to_string(l + 1) + " decreases";
  const int64_t nz = static_cast<int64_t>(ptr[nlines]) - 1;
  if (nz > std::min(idx.size(), val.size())) return "entries beyond the arrays: " + std::to_string(nz);
  for (int64_t k = 0; k < nz; ++k)
    if (idx[k] < 1 || idx[k] > nidx) return "index " + std::to_string(idx[k]) + " at " + std::to_string(k + 1);
  return "";
}

// A CSR object: rows are the lines, columns the indices.
template <class V, class I>
std::string csr_fault(const kvl::csr_sparse_mat<V, I>& a) {
  return compressed_fault(a.irp, a.ja, a.val, a.m, a.n);
}

// A CSC object: columns are the lines, rows the indices; within each column the rows strictly
// increase, as every conversion leaves them.
template <class V, class I>
std::string csc_fault(const kvl::csc_sparse_mat<V, I>& a) {
  std::string f = compressed_fault(a.icp, a.ia, a.val, a.n, a.m);
  if (!f.empty()) return f;
  for (int64_t j = 1; j <= a.n; ++j)
    for (int64_t k = a.icp[j - 1]; k < a.icp[j] - 1; ++k)
      if (a.ia[k] <= a.ia[k - 1]) return "rows not increasing in column " + std::to_string(j);
  return "";
}

}  // namespace kvl_test

// What the conversion tests compare: a COO object's header, sort status and count, its array
// lengths, and its entries with 8-byte indices, so that the two widths compare.
#pragma once

#include <cstdint>
#include <tuple>
#include <vector>

#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"

namespace coo_test {

struct Head {
  int64_t m, n;
  int32_t state, dupl;
  bool symmetric, triangle, upper, unitd, sorted, repeatable;
  int32_t status;
  int64_t nnz;
  bool operator==(const Head&) const = default;
};

template <class V, class I>
Head head(const kvl::coo_sparse_mat<V, I>& a) {
  return {a.m,     a.n,     a.state,  a.duplicate,          a.symmetric,         a.triangle,
          a.upper, a.unitd, a.sorted, a.repeatable_updates, a.get_sort_status(), a.nnz};
}

// ia, ja, val lengths, -1 for an absent array.
template <class V, class I>
std::vector<int64_t> lengths(const kvl::coo_sparse_mat<V, I>& a) {
  const auto len = [](const auto& x) { return x.allocated() ? x.size() : int64_t(-1); };
  return {len(a.ia), len(a.ja), len(a.val)};
}

template <class V>
using wide_list = std::vector<std::tuple<int64_t, int64_t, V>>;

template <class V, class I>
wide_list<V> wide_entries(const kvl::coo_sparse_mat<V, I>& a) {
  wide_list<V> t;
  for (int64_t k = 0; k < a.nnz; ++k) t.emplace_back(a.ia[k], a.ja[k], a.val[k]);
  return t;
}

}  // namespace coo_test

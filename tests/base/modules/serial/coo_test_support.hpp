// The eight COO members as a typed-test list, and triplet helpers.
#pragma once

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace coo_test {

template <class V, class I>
struct Member {
  using value = V;
  using index = I;
  using coo = kvl::coo_sparse_mat<V, I>;
  static constexpr bool wide = std::is_same_v<I, int64_t>;
  static std::string prefix() { return std::string(wide ? "l" : "") + kvl::type_traits<V>::letter; }
};
// The eight members as a typed-test list of M<V, I>, and the four with 4-byte indices.
template <template <class, class> class M>
using members_of = ::testing::Types<M<float, int32_t>, M<double, int32_t>, M<std::complex<float>, int32_t>,
                                    M<std::complex<double>, int32_t>, M<float, int64_t>, M<double, int64_t>,
                                    M<std::complex<float>, int64_t>, M<std::complex<double>, int64_t>>;
template <template <class, class> class M>
using narrow_members_of =
    ::testing::Types<M<float, int32_t>, M<double, int32_t>, M<std::complex<float>, int32_t>, M<std::complex<double>, int32_t>>;
using Members = members_of<Member>;
using NarrowMembers = narrow_members_of<Member>;

template <class V, class I>
struct Triplet {
  I i, j;
  V v;
  bool operator==(const Triplet&) const = default;
};

// Loads the triplets into a (capacity = their number, or `cap`), rows nr, columns nc.
template <class V, class I>
void load(kvl::coo_sparse_mat<V, I>& a, I nr, I nc, const std::vector<Triplet<V, I>>& t, int64_t cap = -1) {
  const int64_t n = cap < 0 ? static_cast<int64_t>(t.size()) : cap;
  a.ia.allocate(n), a.ja.allocate(n), a.val.allocate(n);
  for (std::size_t k = 0; k < t.size(); ++k) a.ia[k] = t[k].i, a.ja[k] = t[k].j, a.val[k] = t[k].v;
  a.m = nr, a.n = nc;
  a.nnz = static_cast<I>(t.size());
  a.state = kvl_spmat_bld_;
}

// The entries 1..nnz of a.
template <class V, class I>
std::vector<Triplet<V, I>> entries(const kvl::coo_sparse_mat<V, I>& a) {
  std::vector<Triplet<V, I>> t;
  for (int64_t k = 0; k < a.nnz; ++k) t.push_back({a.ia[k], a.ja[k], a.val[k]});
  return t;
}

// Codes and routine names of the error records, popped newest first.
inline std::vector<std::pair<int32_t, std::string>> records() {
  std::vector<std::pair<int32_t, std::string>> out;
  for (const auto& r : kvl_test::pop_error_records()) out.emplace_back(r.code, r.name);
  return out;
}

}  // namespace coo_test

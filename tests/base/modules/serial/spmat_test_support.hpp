// Shared pieces of the sparse matrix container tests: the eight members as a typed-test list,
// a fixture that resets the error state, the test formats' record and the default slots, and
// helpers that build and read matrices.
#pragma once

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_mat_classes.hpp"
#include "korvel/base/modules/serial/kvl_mat_defaults.hpp"
#include "korvel/base/modules/serial/kvl_spmat.hpp"
#include "tests/base/modules/serial/coo_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"
#include "tests/support/kvl_test_format_fixture.hpp"
#include "tests/support/kvl_test_formats.hpp"

namespace spmat_test {

// A member (V, I): the COO tests' member (value, index, coo, prefix) with the container's types.
template <class V, class I>
struct Member : coo_test::Member<V, I> {
  using mat = kvl::spmat<V, I>;
  using object = kvl::base_mat<V, I>;
  using holder = std::unique_ptr<object>;
  using tfmt = kvl_test::tfmt<V, I>;
  static constexpr bool narrow = std::is_same_v<I, int32_t>;
};
using Members = coo_test::members_of<Member>;
using NarrowMembers = coo_test::narrow_members_of<Member>;

// Whether the catalogue names a class of their own for CSR and CSC yet.
template <class M>
constexpr bool has_csr = !std::is_same_v<kvl::csr_class<typename M::value, typename M::index>, typename M::coo>;
template <class M>
constexpr bool has_csc = !std::is_same_v<kvl::csc_class<typename M::value, typename M::index>, typename M::coo>;
#define SPMAT_NEEDS_CSR(M) \
  if constexpr (!::spmat_test::has_csr<M>) GTEST_SKIP() << "needs the CSR storage class (kvl::csr_class is COO)"
#define SPMAT_NEEDS_CSC(M) \
  if constexpr (!::spmat_test::has_csc<M>) GTEST_SKIP() << "needs the CSC storage class (kvl::csc_class is COO)"

// Whether the CSR class has an operation `op` of its own yet (until then CSR answers 700 from
// the base class): the member pointer names the class that declares op. The CSR cases of an
// operation wait for it (SPMAT_NEEDS_CSR_OWN); nothing is to be edited when it lands.
#define SPMAT_CSR_HAS_OWN(M, op)                                                             \
  (!std::is_same_v<decltype(&::kvl::csr_class<typename M::value, typename M::index>::op),   \
                   decltype(&::kvl::base_mat<typename M::value, typename M::index>::op)>)
#define SPMAT_NEEDS_CSR_OWN(M, op) \
  if constexpr (!SPMAT_CSR_HAS_OWN(M, op)) GTEST_SKIP() << "needs CSR's own " #op " (CSR answers 700 until then)"

template <class V>
V val(double re) {
  return static_cast<V>(re);
}

template <class I>
struct Entry {
  I i, j;
  double v;
  bool operator==(const Entry&) const = default;
};
template <class I>
using Entries = std::vector<Entry<I>>;

// The entries of a COO object as stored (no normalisation).
template <class V, class I>
Entries<I> stored(const kvl::coo_sparse_mat<V, I>& c) {
  Entries<I> out;
  for (const auto& t : kvl_test::entries(c)) out.push_back({t.i, t.j, static_cast<double>(std::real(t.v))});
  return out;
}

// The entries of any storage object, through its copy into COO (sorted by rows, merged).
template <class V, class I>
Entries<I> entries_of(const kvl::base_mat<V, I>& x) {
  kvl::coo_sparse_mat<V, I> c;
  int32_t info = -1;
  x.cp_to_coo(c, info);
  EXPECT_EQ(info, 0);
  return stored(c);
}

// c holds an nr x nc COO matrix in the build state with the entries e appended in order.
template <class V, class I>
void build(kvl::spmat<V, I>& c, std::type_identity_t<I> nr, std::type_identity_t<I> nc,
           const Entries<std::type_identity_t<I>>& e, std::optional<std::type_identity_t<I>> nz = {}) {
  int32_t info = -1;
  c.csall(nr, nc, info, nz);
  ASSERT_EQ(info, 0);
  for (const auto& t : e) {
    const V v = val<V>(t.v);
    c.csput_a(1, std::span(&t.i, 1), std::span(&t.j, 1), std::span(&v, 1), 1, nr, 1, nc, info);
    ASSERT_EQ(info, 0);
  }
}

// A new TFMT object holding e (assembled).
template <class V, class I>
std::unique_ptr<kvl::base_mat<V, I>> tfmt_of(std::type_identity_t<I> nr, std::type_identity_t<I> nc,
                                             const Entries<std::type_identity_t<I>>& e) {
  auto t = std::make_unique<kvl_test::tfmt<V, I>>();
  std::vector<kvl_test::triplet<V, I>> tr;
  for (const auto& x : e) tr.push_back({x.i, x.j, val<V>(x.v)});
  kvl_test::load(*t, nr, nc, tr);
  return t;
}

// The dynamic class of a present object (typeid(void) when absent).
template <class H>
const std::type_info& class_of(const H& p) {
  return p ? typeid(*p) : typeid(void);
}

// A COO class without update support.
template <class V, class I>
class no_update : public kvl::sparse_format<no_update<V, I>, kvl::coo_sparse_mat<V, I>> {
 public:
  bool has_update() const override { return false; }
};

// A COO class that counts its destructions.
template <class V, class I>
class counted : public kvl::sparse_format<counted<V, I>, kvl::coo_sparse_mat<V, I>> {
 public:
  static inline int destroyed = 0;
  counted() = default;
  counted(const counted&) = default;
  ~counted() override { ++destroyed; }
};

template <class V, class I>
void clear_default() {
  kvl::mat_defaults<V, I>::clear();
}
inline void clear_all_defaults() {
  clear_default<float, int32_t>(), clear_default<double, int32_t>();
  clear_default<std::complex<float>, int32_t>(), clear_default<std::complex<double>, int32_t>();
  clear_default<float, int64_t>(), clear_default<double, int64_t>();
  clear_default<std::complex<float>, int64_t>(), clear_default<std::complex<double>, int64_t>();
}

// Error state, test formats' record and default slots reset around each test.
struct SpmatTest : kvl_test::FormatTest {
  void SetUp() override {
    kvl_test::FormatTest::SetUp();
    clear_all_defaults();
  }
  void TearDown() override {
    clear_all_defaults();
    kvl_test::FormatTest::TearDown();
  }
};

// Codes and routine names of the records, popped newest first.
using coo_test::records;
using Records = std::vector<std::pair<int32_t, std::string>>;

}  // namespace spmat_test

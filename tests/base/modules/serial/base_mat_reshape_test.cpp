// Default zero cleaning, unit-diagonal expansion, transposes and clone of the value-typed sparse
// classes, typed over the eight members on the test formats: what reaches the matrix, the
// class kept, the records of the failures, the entries given back when a COO step fails, and
// the aliasing of source and target.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <complex>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "tests/support/kvl_test_error.hpp"
#include "tests/support/kvl_test_formats.hpp"

namespace {

using kvl_test::fmt_control;
using kvl_test::pop_error_records;

template <class V, class I>
struct Member {
  using value = V;
  using index = I;
  using tf = kvl_test::tfmt<V, I>;
  using coo = kvl::coo_sparse_mat<V, I>;
  using trip = kvl_test::triplet<V, I>;
  using holder = std::unique_ptr<kvl::base_mat<V, I>>;
  // The other precision of the same kind (an object of the wrong value type).
  using other_value = std::conditional_t<
      kvl::type_traits<V>::is_complex,
      std::conditional_t<std::is_same_v<V, std::complex<float>>, std::complex<double>, std::complex<float>>,
      std::conditional_t<std::is_same_v<V, float>, double, float>>;
  static std::string prefix() { return std::string(std::is_same_v<I, int64_t> ? "l" : "") + kvl::type_traits<V>::letter; }
};
using Members = ::testing::Types<Member<float, int32_t>, Member<double, int32_t>, Member<std::complex<float>, int32_t>,
                                 Member<std::complex<double>, int32_t>, Member<float, int64_t>,
                                 Member<double, int64_t>, Member<std::complex<float>, int64_t>,
                                 Member<std::complex<double>, int64_t>>;

// A format that keeps its entries in a COO object and hands that over whole in both moves, so
// a test can give the defaults any temporary.
template <class V, class I>
struct stash : kvl::sparse_format<stash<V, I>, kvl::base_mat<V, I>> {
  using coo = kvl::coo_sparse_mat<V, I>;
  coo held;
  std::string_view get_fmt() const override { return "STASH"; }
  void mv_to_coo(coo& b, int32_t& info) override {
    info = 0;
    b = std::move(held);
    kvl_test::copy_header(b, *this);
    held = coo();
  }
  void mv_from_coo(coo& b, int32_t& info) override {
    info = 0;
    kvl_test::copy_header(*this, b);
    held = std::move(b);
    b = coo();
  }
};

template <class M>
struct Reshape : kvl_test::ErrorStateTest {
  using V = typename M::value;
  using I = typename M::index;
  using T = typename M::trip;
  void SetUp() override {
    kvl_test::ErrorStateTest::SetUp();
    fmt_control().reset();
  }
  void TearDown() override {
    kvl::alloc_fault::disarm();
    fmt_control().reset();
    kvl_test::ErrorStateTest::TearDown();
  }
  // A value with an imaginary part in the complex members.
  static V w(double re, double im) {
    if constexpr (kvl::type_traits<V>::is_complex)
      return V(static_cast<typename V::value_type>(re), static_cast<typename V::value_type>(im));
    else
      return V(static_cast<V>(re));
  }
  static V conj(V v) {
    if constexpr (kvl::type_traits<V>::is_complex)
      return std::conj(v);
    else
      return v;
  }
  // Entries in (row, column, real part) order: a refused normalisation leaves the order of
  // repeats open.
  static std::vector<T> ordered(std::vector<T> t) {
    std::sort(t.begin(), t.end(), [](const T& x, const T& y) {
      return std::tuple(x.i, x.j, std::real(x.v)) < std::tuple(y.i, y.j, std::real(y.v));
    });
    return t;
  }
  // 2 x 3 upper triangle (1,1), (1,3), (2,2), (2,3).
  static std::vector<T> upper23() { return {{1, 1, w(1, 1)}, {1, 3, w(2, -1)}, {2, 2, w(3, 2)}, {2, 3, w(4, 0)}}; }
  static void make_upper23(typename M::tf& a) {
    kvl_test::load(a, 2, 3, upper23());
    a.set_triangle(true), a.set_upper(true);
  }
  // The transpose of upper23 by rows, values conjugated when asked.
  static std::vector<T> upper23_t(bool c) {
    const auto f = [&](V v) { return c ? conj(v) : v; };
    return {{1, 1, f(w(1, 1))}, {2, 2, f(w(3, 2))}, {3, 1, f(w(2, -1))}, {3, 2, f(w(4, 0))}};
  }
};
TYPED_TEST_SUITE(Reshape, Members);

TYPED_TEST(Reshape, CleanZerosDropsOnlyOffDiagonalZeros) {
  using V = typename TypeParam::value;
  typename TypeParam::tf a;
  kvl_test::load(a, 3, 3,
                 std::vector<typename TypeParam::trip>{
                     {1, 1, V(0)}, {1, 2, V(0)}, {2, 2, V(3)}, {2, 3, V(-0.0f)}, {3, 1, V(5)}, {3, 3, V(0)}});
  a.set_triangle(true), a.set_dupl(kvl_dupl_ovwrt_);
  int32_t info = -1;
  a.clean_zeros(info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(typeid(a), typeid(typename TypeParam::tf));
  EXPECT_EQ(a.entries(), (std::vector<typename TypeParam::trip>{{1, 1, V(0)}, {2, 2, V(3)}, {3, 1, V(5)}, {3, 3, V(0)}}));
  EXPECT_TRUE(a.is_triangle());
  EXPECT_EQ(a.get_dupl(), kvl_dupl_ovwrt_);
  EXPECT_EQ(fmt_control().calls, (std::vector<std::string>{"TFMT.mv_to_coo", "TFMT.mv_from_coo"}));
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(Reshape, CleanZerosGivesTheEntriesBackWhenTheCooStepFails) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  typename TypeParam::tf a;
  kvl_test::load(a, 3, 3,
                 std::vector<typename TypeParam::trip>{{1, 1, V(1)}, {2, 1, V(2)}, {2, 1, V(4)}, {2, 3, V(0)}});
  a.set_dupl(kvl_dupl_err_);
  int32_t info = -1;
  a.clean_zeros(info);
  // The zero is gone in both widths; only the 4-byte COO normalises, and refuses the repeat.
  const std::vector<typename TypeParam::trip> kept = {{1, 1, V(1)}, {2, 1, V(2)}, {2, 1, V(4)}};
  EXPECT_EQ(this->ordered(a.entries()), kept);
  EXPECT_EQ(typeid(a), typeid(typename TypeParam::tf));
  if constexpr (std::is_same_v<I, int32_t>) {
    EXPECT_EQ(info, 130);
    EXPECT_EQ(fmt_control().calls, (std::vector<std::string>{"TFMT.mv_to_coo", "TFMT.mv_from_coo"}));
  } else {
    EXPECT_EQ(info, 0);
  }

  // The conversion to COO fails: its code, a untouched.
  fmt_control().reset();
  fmt_control().fail["TFMT.mv_to_coo"] = 77;
  const auto before = a.entries();
  a.clean_zeros(info);
  EXPECT_EQ(info, 77);
  EXPECT_EQ(a.entries(), before);
  EXPECT_EQ(fmt_control().calls, std::vector<std::string>{"TFMT.mv_to_coo"});
}

TYPED_TEST(Reshape, MakeNonunitAddsTheDiagonalOnTopOfStoredEntries) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  using T = typename TypeParam::trip;
  struct Case {
    const char* what;
    I m, n;
    std::vector<T> given, want;
  };
  const std::vector<Case> cases = {
      {"3 x 5 lower",
       3,
       5,
       {{2, 1, V(2)}, {3, 1, V(3)}, {3, 2, V(4)}},
       {{1, 1, V(1)}, {2, 1, V(2)}, {2, 2, V(1)}, {3, 1, V(3)}, {3, 2, V(4)}, {3, 3, V(1)}}},
      {"stored (2,2)", 3, 3, {{2, 2, V(5)}, {3, 1, V(7)}}, {{1, 1, V(1)}, {2, 2, V(6)}, {3, 1, V(7)}, {3, 3, V(1)}}},
      {"5 x 2", 5, 2, {{4, 1, V(2)}}, {{1, 1, V(1)}, {2, 2, V(1)}, {4, 1, V(2)}}},
      {"0 rows", 0, 4, {}, {}},
  };
  for (const auto& c : cases) {
    typename TypeParam::tf a;
    kvl_test::load(a, c.m, c.n, c.given);
    a.set_triangle(true), a.set_lower(true), a.set_unit(true);
    a.make_nonunit();
    EXPECT_EQ(a.entries(), c.want) << c.what;
    EXPECT_FALSE(a.is_unit()) << c.what;
    EXPECT_TRUE(a.is_triangle() && a.is_lower()) << c.what;
    EXPECT_EQ(a.m, c.m) << c.what;
    EXPECT_EQ(kvl_get_numerr(), 0) << c.what;
  }

  // Without the unit flag nothing is converted.
  fmt_control().reset();
  typename TypeParam::tf a;
  kvl_test::load(a, 2, 2, std::vector<T>{{1, 2, V(3)}});
  a.make_nonunit();
  EXPECT_TRUE(fmt_control().calls.empty());
  EXPECT_EQ(a.entries(), (std::vector<T>{{1, 2, V(3)}}));
}

TYPED_TEST(Reshape, MakeNonunitThatCannotGrowKeepsTheMatrixAndTheFlag) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  using T = typename TypeParam::trip;
  const std::string p = TypeParam::prefix();
  {
    // The growth is refused: its record stands, a as it was.
    typename TypeParam::tf a;
    kvl_test::load(a, 3, 3, std::vector<T>{{2, 1, V(2)}, {3, 2, V(4)}});
    a.set_unit(true);
    kvl::alloc_fault::arm(0);
    a.make_nonunit();
    kvl::alloc_fault::disarm();
    EXPECT_EQ(a.entries(), (std::vector<T>{{2, 1, V(2)}, {3, 2, V(4)}}));
    EXPECT_TRUE(a.is_unit());
    auto recs = pop_error_records();
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs.front().name, p + "_coo_reallocate_nz");
    EXPECT_EQ(recs.front().code, kvl_err_alloc_dealloc_);
  }
  {
    // A count that nz + min(m, n) would carry beyond the index width: nothing is written.
    stash<V, I> a;
    a.held.ia.allocate(1), a.held.ja.allocate(1), a.held.val.allocate(1);
    a.held.ia[0] = 1, a.held.ja[0] = 2, a.held.val[0] = V(9);
    a.held.nnz = std::numeric_limits<I>::max() - 1;
    a.m = 3, a.n = 3;
    a.set_unit(true);
    a.make_nonunit();
    EXPECT_TRUE(a.is_unit());
    EXPECT_EQ(a.held.nnz, std::numeric_limits<I>::max() - 1);
    EXPECT_EQ(a.held.ia.size(), 1);
    EXPECT_EQ(a.held.ja[0], 2);
    const auto recs = pop_error_records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].code, kvl_err_alloc_dealloc_);
    EXPECT_EQ(recs[0].name, p + "_coo_reallocate_nz");
  }
}

TYPED_TEST(Reshape, MakeNonunitMovesBackAfterAFailedNormalisation) {
  using V = typename TypeParam::value;
  using T = typename TypeParam::trip;
  typename TypeParam::tf a;
  kvl_test::load(a, 2, 2, std::vector<T>{{2, 2, V(5)}});
  a.set_unit(true), a.set_dupl(kvl_dupl_err_);
  a.make_nonunit();
  // The repeat at (2,2) is refused; the expanded entries are in a all the same.
  EXPECT_EQ(this->ordered(a.entries()), (std::vector<T>{{1, 1, V(1)}, {2, 2, V(1)}, {2, 2, V(5)}}));
  EXPECT_FALSE(a.is_unit());
  EXPECT_EQ(pop_error_records().front().code, 130);
}

TYPED_TEST(Reshape, InPlaceTransposesKeepTheClass) {
  for (const bool c : {false, true}) {
    typename TypeParam::tf a;
    this->make_upper23(a);
    if (c)
      a.transc_1mat();
    else
      a.transp_1mat();
    EXPECT_EQ(typeid(a), typeid(typename TypeParam::tf));
    EXPECT_EQ(a.m, 3);
    EXPECT_EQ(a.n, 2);
    EXPECT_TRUE(a.is_triangle());
    EXPECT_FALSE(a.is_upper());
    // transc conjugates in the complex members; in the real ones it is the transpose.
    EXPECT_EQ(a.entries(), this->upper23_t(c)) << c;
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
}

TYPED_TEST(Reshape, InPlaceTransposeFailuresAre700WithTheFormat) {
  const std::string p = TypeParam::prefix();
  struct Case {
    const char* hook;
    bool conj;
  };
  for (const Case c : {Case{"TFMT.mv_to_coo", false}, Case{"TFMT.mv_from_coo", true}}) {
    fmt_control().reset();
    fmt_control().fail[c.hook] = 77;
    typename TypeParam::tf a;
    this->make_upper23(a);
    if (c.conj)
      a.transc_1mat();
    else
      a.transp_1mat();
    const auto recs = pop_error_records();
    ASSERT_EQ(recs.size(), 2u) << c.hook;
    EXPECT_EQ(recs[0].code, 700) << c.hook;
    EXPECT_EQ(recs[0].name, p + (c.conj ? "_base_transc" : "_base_transp")) << c.hook;
    EXPECT_EQ(recs[0].text, "TFMT") << c.hook;
    EXPECT_EQ(recs[0].ints, (std::array<int64_t, 5>{})) << c.hook;
    EXPECT_EQ(recs[1].code, 77) << c.hook;
  }
}

TYPED_TEST(Reshape, TwoMatrixTransposes) {
  for (const bool c : {false, true}) {
    typename TypeParam::tf a, b;
    this->make_upper23(a);
    kvl_test::load(b, 4, 4, std::vector<typename TypeParam::trip>{{4, 4, this->w(9, 9)}});
    if (c)
      a.transc_2mat(b);
    else
      a.transp_2mat(b);
    EXPECT_EQ(b.entries(), this->upper23_t(c)) << c;
    EXPECT_EQ(b.m, 3);
    EXPECT_TRUE(b.is_triangle() && !b.is_upper());
    EXPECT_EQ(a.entries(), this->upper23());  // a copied once, never changed
    EXPECT_TRUE(a.is_upper());
    EXPECT_EQ(fmt_control().count("TFMT.cp_to_coo"), 1);
    EXPECT_EQ(fmt_control().count("TFMT.mv_to_coo"), 0);
    fmt_control().reset();
  }
  // b being a: the transpose in place.
  for (const bool c : {false, true}) {
    typename TypeParam::tf a;
    this->make_upper23(a);
    if (c)
      a.transc_2mat(a);
    else
      a.transp_2mat(a);
    EXPECT_EQ(a.entries(), this->upper23_t(c)) << c;
    EXPECT_EQ(a.m, 3);
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
}

TYPED_TEST(Reshape, TwoMatrixTransposeFailuresNameTheTarget) {
  using I = typename TypeParam::index;
  const std::string p = TypeParam::prefix();
  for (const bool c : {false, true}) {
    const std::string name = p + (c ? "_base_transc" : "_base_transp");
    // b of another value type: 701, b reset, a unchanged.
    typename TypeParam::tf a;
    this->make_upper23(a);
    kvl_test::tfmt<typename TypeParam::other_value, I> b;
    kvl_test::load(b, 2, 2, std::vector<kvl_test::triplet<typename TypeParam::other_value, I>>{{1, 1, 1}});
    b.set_unit(true);
    if (c)
      a.transc_2mat(b);
    else
      a.transp_2mat(b);
    EXPECT_TRUE(b.is_null());
    EXPECT_FALSE(b.irp.allocated() || b.val.allocated() || b.is_unit());
    EXPECT_EQ(a.entries(), this->upper23());
    auto recs = pop_error_records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].code, kvl_err_invalid_dynamic_type_);
    EXPECT_EQ(recs[0].name, name);
    EXPECT_EQ(recs[0].ints[0], 1);
    EXPECT_EQ(recs[0].text, "TFMT");

    // A failing copy: its code, with b's format (BARE here).
    fmt_control().fail["TFMT.cp_to_coo"] = 55;
    kvl_test::bare<typename TypeParam::value, I> bb;
    if (c)
      a.transc_2mat(bb);
    else
      a.transp_2mat(bb);
    recs = pop_error_records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].code, 55);
    EXPECT_EQ(recs[0].name, name);
    EXPECT_EQ(recs[0].ints[0], 1);
    EXPECT_EQ(recs[0].text, "BARE");
    EXPECT_EQ(recs[1].name, "tfmt_cp_to_coo");
    EXPECT_EQ(a.entries(), this->upper23());
    fmt_control().reset();
  }
}

TYPED_TEST(Reshape, CloneIntoAnotherClassIntoItselfAndWithoutMemory) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  typename TypeParam::tf a;
  this->make_upper23(a);
  int32_t info = -1;

  // A slot of another class: freed and released, then a TFMT copy.
  typename TypeParam::holder b = std::make_unique<kvl_test::bare<V, I>>();
  a.clone(b, info);
  ASSERT_EQ(info, 0);
  ASSERT_TRUE(b);
  ASSERT_EQ(typeid(*b), typeid(typename TypeParam::tf));
  EXPECT_EQ(static_cast<typename TypeParam::tf&>(*b).entries(), this->upper23());
  EXPECT_TRUE(b->is_upper());
  EXPECT_EQ(fmt_control().count("BARE.free"), 1);
  EXPECT_EQ(fmt_control().count("TFMT.cp_from_fmt"), 1);

  // Into the slot that holds the source itself: copied first, the old object released after.
  const auto* old = b.get();
  b->clone(b, info);
  ASSERT_EQ(info, 0);
  ASSERT_TRUE(b);
  EXPECT_NE(b.get(), old);
  EXPECT_EQ(static_cast<typename TypeParam::tf&>(*b).entries(), this->upper23());

  // Without memory: 4000, b empty, no record.
  kvl::alloc_fault::arm(0);
  a.clone(b, info);
  kvl::alloc_fault::disarm();
  EXPECT_EQ(info, kvl_err_alloc_dealloc_);
  EXPECT_FALSE(b);
  EXPECT_EQ(kvl_get_numerr(), 0);
  EXPECT_EQ(a.entries(), this->upper23());

  // A failing copy: its code, b the partly filled new object.
  fmt_control().fail["TFMT.cp_from_fmt"] = 66;
  a.clone(b, info);
  EXPECT_EQ(info, 66);
  ASSERT_TRUE(b);
  EXPECT_EQ(typeid(*b), typeid(typename TypeParam::tf));
  pop_error_records();
}

}  // namespace

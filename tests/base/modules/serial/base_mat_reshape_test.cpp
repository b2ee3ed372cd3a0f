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
#include <utility>
#include <memory>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "tests/base/modules/serial/coo_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"
#include "tests/support/kvl_test_format_fixture.hpp"
#include "tests/support/kvl_test_formats.hpp"

namespace {

using kvl_test::fmt_control;
using kvl_test::pop_error_records;

using coo_test::Members;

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

// The transpose or, with c, the conjugate transpose: in place, or of a into b.
template <class A>
void transpose(A& a, bool c) {
  if (c)
    a.transc_1mat();
  else
    a.transp_1mat();
}
template <class A, class B>
void transpose(const A& a, B& b, bool c) {
  if (c)
    a.transc_2mat(b);
  else
    a.transp_2mat(b);
}

template <class M>
struct Reshape : kvl_test::FormatTest {
  using V = typename M::value;
  using I = typename M::index;
  using tf = kvl_test::tfmt<V, I>;
  using trip = kvl_test::triplet<V, I>;
  using T = trip;
  using holder = std::unique_ptr<kvl::base_mat<V, I>>;
  // The other precision of the same kind (an object of the wrong value type).
  using other_value = std::conditional_t<
      kvl::type_traits<V>::is_complex,
      std::conditional_t<std::is_same_v<V, std::complex<float>>, std::complex<double>, std::complex<float>>,
      std::conditional_t<std::is_same_v<V, float>, double, float>>;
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
  static void make_upper23(tf& a) {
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

// The storage classes the defaults serve: the test formats and COO itself.
enum class Kind { tfmt, bare, coo, dcoo };
constexpr Kind kinds[] = {Kind::tfmt, Kind::bare, Kind::coo, Kind::dcoo};
inline const char* kind_name(Kind k) {
  return k == Kind::tfmt ? "TFMT" : k == Kind::bare ? "BARE" : k == Kind::coo ? "COO" : "DCOO";
}

template <class M>
std::unique_ptr<kvl::base_mat<typename M::value, typename M::index>> make(Kind k) {
  using V = typename M::value;
  using I = typename M::index;
  switch (k) {
    case Kind::tfmt:
      return std::make_unique<kvl_test::tfmt<V, I>>();
    case Kind::bare:
      return std::make_unique<kvl_test::bare<V, I>>();
    case Kind::coo:
      return std::make_unique<kvl::coo_sparse_mat<V, I>>();
    case Kind::dcoo:
      return std::make_unique<kvl_test::dcoo<V, I>>();
  }
  return nullptr;
}

// a filled from the triplets through its cp_from_coo (an unsorted COO in build state).
template <class M>
void put(kvl::base_mat<typename M::value, typename M::index>& a, typename M::index m, typename M::index n,
         const std::vector<kvl_test::triplet<typename M::value, typename M::index>>& t) {
  typename M::coo c;
  c.allocate_mnnz(m, n, static_cast<typename M::index>(t.size()));
  for (std::size_t k = 0; k < t.size(); ++k) c.ia[k] = t[k].i, c.ja[k] = t[k].j, c.val[k] = t[k].v;
  c.nnz = static_cast<typename M::index>(t.size());
  int32_t info = -1;
  a.cp_from_coo(c, info);
  ASSERT_EQ(info, 0);
}

// a's entries through its cp_to_coo, in (row, column, real part) order.
template <class M>
std::vector<kvl_test::triplet<typename M::value, typename M::index>> got(const kvl::base_mat<typename M::value, typename M::index>& a) {
  typename M::coo c;
  int32_t info = -1;
  a.cp_to_coo(c, info);
  EXPECT_EQ(info, 0);
  auto t = kvl_test::entries(c);
  std::sort(t.begin(), t.end(), [](const auto& x, const auto& y) {
    return std::tuple(x.i, x.j, std::real(x.v)) < std::tuple(y.i, y.j, std::real(y.v));
  });
  return t;
}

TYPED_TEST(Reshape, CleanZerosDropsOnlyOffDiagonalZeros) {
  using V = typename TypeParam::value;
  typename TestFixture::tf a;
  kvl_test::load(a, 3, 3,
                 std::vector<typename TestFixture::trip>{
                     {1, 1, V(0)}, {1, 2, V(0)}, {2, 2, V(3)}, {2, 3, V(-0.0f)}, {3, 1, V(5)}, {3, 3, V(0)}});
  a.set_triangle(true), a.set_dupl(kvl_dupl_ovwrt_);
  int32_t info = -1;
  a.clean_zeros(info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(typeid(a), typeid(typename TestFixture::tf));
  EXPECT_EQ(a.entries(), (std::vector<typename TestFixture::trip>{{1, 1, V(0)}, {2, 2, V(3)}, {3, 1, V(5)}, {3, 3, V(0)}}));
  EXPECT_TRUE(a.is_triangle());
  EXPECT_EQ(a.get_dupl(), kvl_dupl_ovwrt_);
  EXPECT_EQ(fmt_control().calls, (std::vector<std::string>{"TFMT.mv_to_coo", "TFMT.mv_from_coo"}));
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(Reshape, CleanZerosGivesTheEntriesBackWhenTheCooStepFails) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  typename TestFixture::tf a;
  kvl_test::load(a, 3, 3,
                 std::vector<typename TestFixture::trip>{{1, 1, V(1)}, {2, 1, V(2)}, {2, 1, V(4)}, {2, 3, V(0)}});
  a.set_dupl(kvl_dupl_err_);
  int32_t info = -1;
  a.clean_zeros(info);
  // The zero is gone in both widths; only the 4-byte COO normalises, and refuses the repeat.
  const std::vector<typename TestFixture::trip> kept = {{1, 1, V(1)}, {2, 1, V(2)}, {2, 1, V(4)}};
  EXPECT_EQ(this->ordered(a.entries()), kept);
  EXPECT_EQ(typeid(a), typeid(typename TestFixture::tf));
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
  using T = typename TestFixture::trip;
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
    typename TestFixture::tf a;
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
  typename TestFixture::tf a;
  kvl_test::load(a, 2, 2, std::vector<T>{{1, 2, V(3)}});
  a.make_nonunit();
  EXPECT_TRUE(fmt_control().calls.empty());
  EXPECT_EQ(a.entries(), (std::vector<T>{{1, 2, V(3)}}));
}

TYPED_TEST(Reshape, MakeNonunitThatCannotGrowKeepsTheMatrixAndTheFlag) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  using T = typename TestFixture::trip;
  const std::string p = TypeParam::prefix();
  {
    // The growth is refused: its record stands, a as it was.
    typename TestFixture::tf a;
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
  using T = typename TestFixture::trip;
  typename TestFixture::tf a;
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
    typename TestFixture::tf a;
    this->make_upper23(a);
    transpose(a, c);
    EXPECT_EQ(typeid(a), typeid(typename TestFixture::tf));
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
    typename TestFixture::tf a;
    this->make_upper23(a);
    transpose(a, c.conj);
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
    typename TestFixture::tf a, b;
    this->make_upper23(a);
    kvl_test::load(b, 4, 4, std::vector<typename TestFixture::trip>{{4, 4, this->w(9, 9)}});
    transpose(a, b, c);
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
    typename TestFixture::tf a;
    this->make_upper23(a);
    transpose(a, a, c);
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
    typename TestFixture::tf a;
    this->make_upper23(a);
    kvl_test::tfmt<typename TestFixture::other_value, I> b;
    kvl_test::load(b, 2, 2, std::vector<kvl_test::triplet<typename TestFixture::other_value, I>>{{1, 1, 1}});
    b.set_unit(true);
    transpose(a, b, c);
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
    transpose(a, bb, c);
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
  typename TestFixture::tf a;
  this->make_upper23(a);
  int32_t info = -1;

  // A slot of another class: freed and released, then a TFMT copy.
  typename TestFixture::holder b = std::make_unique<kvl_test::bare<V, I>>();
  a.clone(b, info);
  ASSERT_EQ(info, 0);
  ASSERT_TRUE(b);
  ASSERT_EQ(typeid(*b), typeid(typename TestFixture::tf));
  EXPECT_EQ(static_cast<typename TestFixture::tf&>(*b).entries(), this->upper23());
  EXPECT_TRUE(b->is_upper());
  EXPECT_EQ(fmt_control().count("BARE.free"), 1);
  EXPECT_EQ(fmt_control().count("TFMT.cp_from_fmt"), 1);

  // Into the slot that holds the source itself: copied first, the old object released after.
  const auto* old = b.get();
  b->clone(b, info);
  ASSERT_EQ(info, 0);
  ASSERT_TRUE(b);
  EXPECT_NE(b.get(), old);
  EXPECT_EQ(static_cast<typename TestFixture::tf&>(*b).entries(), this->upper23());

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
  EXPECT_EQ(typeid(*b), typeid(typename TestFixture::tf));
  pop_error_records();
}

}  // namespace

namespace {

TYPED_TEST(Reshape, EveryClassGetsTheSameDiagonalAndTransposes) {
  using V = typename TypeParam::value;
  using T = typename TestFixture::trip;
  const std::vector<T> lower = {{2, 1, V(2)}, {2, 2, V(5)}, {3, 1, V(3)}};
  for (const Kind k : kinds) {
    SCOPED_TRACE(kind_name(k));
    auto a = make<TypeParam>(k);
    put<TypeParam>(*a, 3, 5, lower);
    a->set_triangle(true), a->set_lower(true), a->set_unit(true);
    a->make_nonunit();
    EXPECT_EQ(got<TypeParam>(*a), (std::vector<T>{{1, 1, V(1)}, {2, 1, V(2)}, {2, 2, V(6)}, {3, 1, V(3)},
                                                   {3, 3, V(1)}}));
    EXPECT_FALSE(a->is_unit());
    EXPECT_TRUE(a->is_triangle() && a->is_lower());

    for (const bool c : {false, true}) {
      auto t = make<TypeParam>(k);
      put<TypeParam>(*t, 2, 3, this->upper23());
      t->set_triangle(true), t->set_upper(true);
      transpose(*t, c);
      EXPECT_EQ(typeid(*t), typeid(*make<TypeParam>(k)));
      EXPECT_EQ(t->get_nrows(), 3);
      EXPECT_EQ(t->get_ncols(), 2);
      EXPECT_FALSE(t->is_upper());
      EXPECT_EQ(got<TypeParam>(*t), this->upper23_t(c)) << c;
    }
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
}

TYPED_TEST(Reshape, TwoMatrixTransposesBetweenClasses) {
  for (const Kind ka : kinds) {
    for (const Kind kb : kinds) {
      for (const bool c : {false, true}) {
        SCOPED_TRACE(std::string(kind_name(ka)) + " into " + kind_name(kb) + (c ? " conjugated" : ""));
        auto a = make<TypeParam>(ka);
        auto b = make<TypeParam>(kb);
        put<TypeParam>(*a, 2, 3, this->upper23());
        a->set_triangle(true), a->set_upper(true);
        put<TypeParam>(*b, 1, 1, {{1, 1, this->w(9, 9)}});
        transpose(*a, *b, c);
        EXPECT_EQ(typeid(*b), typeid(*make<TypeParam>(kb)));
        EXPECT_EQ(b->get_nrows(), 3);
        EXPECT_TRUE(b->is_triangle() && !b->is_upper());
        EXPECT_EQ(got<TypeParam>(*b), this->upper23_t(c));
        EXPECT_EQ(got<TypeParam>(*a), this->upper23());
        EXPECT_TRUE(a->is_upper());
        EXPECT_EQ(kvl_get_numerr(), 0);
      }
    }
    // b being a.
    auto a = make<TypeParam>(ka);
    put<TypeParam>(*a, 2, 3, this->upper23());
    a->transp_2mat(*a);
    EXPECT_EQ(got<TypeParam>(*a), this->upper23_t(false)) << kind_name(ka);
  }
}

TYPED_TEST(Reshape, CleanZerosThroughTheGeneralMoves) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  using T = typename TestFixture::trip;
  // BARE has no moves of its own: the default ones carry the entries there and back.
  kvl_test::bare<V, I> a;
  put<TypeParam>(a, 3, 3, {{1, 2, V(0)}, {2, 2, V(0)}, {3, 1, V(4)}});
  int32_t info = -1;
  a.clean_zeros(info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(got<TypeParam>(a), (std::vector<T>{{2, 2, V(0)}, {3, 1, V(4)}}));

  // The 4-byte cleaning refuses a repeat under the error policy; the entries come back.
  kvl_test::bare<V, I> r;
  put<TypeParam>(r, 2, 2, {{2, 1, V(2)}, {1, 2, V(0)}, {2, 1, V(3)}});
  r.set_dupl(kvl_dupl_err_);
  r.clean_zeros(info);
  EXPECT_EQ(info, (std::is_same_v<I, int32_t> ? 130 : 0));
  EXPECT_EQ(got<TypeParam>(r), (std::vector<T>{{2, 1, V(2)}, {2, 1, V(3)}}));
  EXPECT_EQ(typeid(r), typeid(kvl_test::bare<V, I>));
  pop_error_records();
}

TYPED_TEST(Reshape, CloneKeepsTheClass) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  for (const Kind k : kinds) {
    SCOPED_TRACE(kind_name(k));
    auto a = make<TypeParam>(k);
    put<TypeParam>(*a, 2, 3, this->upper23());
    a->set_triangle(true), a->set_upper(true);
    typename TestFixture::holder b = std::make_unique<kvl_test::tfmt<V, I>>();
    int32_t info = -1;
    a->clone(b, info);
    ASSERT_EQ(info, 0);
    ASSERT_TRUE(b);
    EXPECT_EQ(typeid(*b), typeid(*a));
    EXPECT_TRUE(b->is_upper());
    EXPECT_EQ(got<TypeParam>(*b), got<TypeParam>(*a));
    // Into itself: the copy is made before the old object goes.
    b->clone(b, info);
    ASSERT_EQ(info, 0);
    EXPECT_EQ(typeid(*b), typeid(*a));
    EXPECT_EQ(got<TypeParam>(*b), got<TypeParam>(*a));
  }
}

}  // namespace

namespace {

// A COO matrix whose move into the temporary of a default (the reshaping ones, scalpid,
// spaxpby) fails in its normalisation (each allocation in turn): the entries it already
// handed over come back, so none is lost.
TYPED_TEST(Reshape, AFailedMoveIntoTheTemporaryLosesNoEntry) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  using coo = kvl::coo_sparse_mat<V, I>;
  const std::vector<coo_test::Triplet<V, I>> given = {{3, 1, V(0)}, {1, 2, V(2)}, {2, 2, V(5)}};
  const std::vector<std::pair<const char*, void (*)(coo&)>> ops = {
      {"clean_zeros", [](coo& a) { int32_t info = 0; a.kvl::template base_mat<V, I>::clean_zeros(info); }},
      {"transp_1mat", [](coo& a) { a.kvl::template base_mat<V, I>::transp_1mat(); }},
      {"make_nonunit", [](coo& a) { a.kvl::template base_mat<V, I>::make_nonunit(); }},
      {"scalpid", [](coo& a) { int32_t info = 0; a.kvl::template base_mat<V, I>::scalpid(V(2), info); }},
      {"spaxpby",
       [](coo& a) {
         coo b;
         coo_test::load(b, I(3), I(3), {{1, 1, V(1)}});
         int32_t info = 0;
         a.kvl::template base_mat<V, I>::spaxpby(V(1), V(1), b, info);
       }},
  };
  for (const auto& [what, op] : ops) {
    int64_t faults = 0;
    for (int64_t n = 0; n < 16; ++n) {
      coo a;
      coo_test::load(a, I(3), I(3), given);
      a.set_unit(true);
      kvl_test::reset_error_state();
      kvl::alloc_fault::arm(n);
      op(a);
      kvl::alloc_fault::disarm();
      const bool hit = kvl_get_numerr() > 0;
      if (!hit) continue;
      ++faults;
      // Whatever failed, every stored entry is still in a (transposed or not).
      EXPECT_GE(a.nnz, 2) << what << " fault " << n;
      EXPECT_EQ(a.m, 3) << what << " fault " << n;
    }
    EXPECT_GT(faults, 0) << what;
  }
}

}  // namespace

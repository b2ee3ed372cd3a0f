// What the base vector and base multivector classes share through their common root: the
// queries and hooks of the host class, the reset of `all`, mold, the factory and clone, the
// ids and the buffer's release. Typed over both families and the six element types; values
// go in as one column.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "tests/base/modules/serial/base_multivect_test_support.hpp"

namespace {

using bv_test::counting_storage;
using bv_test::val;
using bv_test::vals;

// The steps the shared cases take in each family's own terms.
template <class S>
struct family;

// The vector's side of the shared steps. Both functions take the core class by reference, so a
// test can pass an object of a derived class and still see what its own class does.
template <class T>
struct family<kvl::base_vect<T>> {
  static void build(kvl::base_vect_core<T>& x, std::initializer_list<double> l) { bv_test::build(x, l); }
  static void all(kvl::base_vect_core<T>& x, int32_t m, int32_t& info) { x.all(m, info); }
  static kvl::base_vect<T> plain() { return bv_test::built<T>({4, 5}); }
};

// The multivector's side. A list becomes a block of one column, so the values lie in storage order
// just as in a vector, while `all` asks for two columns and leaves the row count as the figure
// both families share.
template <class T>
struct family<kvl::base_multivect<T>> {
  static void build(kvl::base_multivect_core<T>& x, std::initializer_list<double> l) {
    x.bld_x(mv_test::block<T>(mv_test::columns<T>{vals<T>(l)}).view());
  }
  static void all(kvl::base_multivect_core<T>& x, int32_t m, int32_t& info) { x.all(m, 2, info); }
  static kvl::base_multivect<T> plain() { return mv_test::built<T>({{4}, {5}}); }
};

// The values of v in storage order (one column: the entries).
template <class S>
std::vector<typename S::value_type> values_of(const S& x) {
  // A copy, so a result taken earlier does not follow later writes to x.
  return {x.v.begin(), x.v.end()};
}

// The extents of v (rows, and columns where there are any).
template <class S>
std::vector<int64_t> shape_of(const S& x) {
  std::vector<int64_t> e;
  // Dimensions are counted from 1: a vector gives {rows}, a multivector {rows, columns}.
  for (int d = 1; d <= decltype(x.v)::rank; ++d) e.push_back(x.v.extent(d));
  return e;
}

template <class S>
struct DenseStorage : bv_test::StorageTest {
  using T = typename S::value_type;
  using F = family<S>;
  static S built(std::initializer_list<double> l) {
    S x;
    F::build(x, l);
    return x;
  }
};

// One use expands to two type arguments, so the six uses below give twelve instantiations of each
// test.
#define KVL_STORAGE_PAIR(L, T) kvl::base_vect<T>, kvl::base_multivect<T>
using Storages = ::testing::Types<KVL_STORAGE_PAIR(i, int32_t), KVL_STORAGE_PAIR(l, int64_t),
                                  KVL_STORAGE_PAIR(s, float), KVL_STORAGE_PAIR(d, double),
                                  KVL_STORAGE_PAIR(c, std::complex<float>),
                                  KVL_STORAGE_PAIR(z, std::complex<double>)>;
#undef KVL_STORAGE_PAIR
TYPED_TEST_SUITE(DenseStorage, Storages);

TYPED_TEST(DenseStorage, QueriesAndHooksOfTheHostClass) {
  TypeParam x;
  EXPECT_EQ(x.get_fmt(), std::string_view("BASE "));
  EXPECT_EQ(x.get_fmt().size(), 5u);
  EXPECT_TRUE(x.is_host());
  EXPECT_TRUE(x.is_sync());
  EXPECT_FALSE(x.is_dev());
  EXPECT_TRUE(x.use_buffer());
  EXPECT_EQ(x.get_nrows(), 0);
  // Only a family that has the query is asked; for the other the branch is discarded and never
  // instantiated.
  if constexpr (requires { x.get_ncols(); }) {
    EXPECT_EQ(x.get_ncols(), 0);
  }
  EXPECT_EQ(x.sizeof_(), 0);
  // Starting from -1, a 0 afterwards can only have been written by the call. Here the object was
  // never built, and freeing it still succeeds.
  int32_t info = -1;
  x.free(info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(DenseStorage, AllResetsToANewObjectOfItsOwnClass) {
  using F = typename TestFixture::F;
  int32_t info = -1;
  counting_storage<TypeParam> x;
  // A field of the derived class: it goes from 7 back to 0 only if the reset reaches the whole
  // object, although `all` is called through a reference to the core class.
  x.marker = 7;
  F::build(x, {1, 2});
  x.new_buffer(4, info);
  x.new_comid(3, info);
  F::all(x, 3, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(x.marker, 0);
  EXPECT_FALSE(x.combuf.allocated());
  EXPECT_FALSE(x.comid.allocated());
  EXPECT_EQ(x.get_nrows(), 3);
}

TYPED_TEST(DenseStorage, MoldGivesThePlainClass) {
  counting_storage<TypeParam> x;
  typename TypeParam::holder y;
  int32_t info = -1;
  // The source is a derived object, yet the result has exactly the class under test and no
  // storage.
  x.mold(y, info);
  EXPECT_EQ(info, 0);
  ASSERT_TRUE(y);
  EXPECT_EQ(typeid(*y), typeid(TypeParam));
  EXPECT_FALSE(y->v.allocated());

  // Kept to show that a mold into an occupied holder reports 5014 and leaves the object already
  // there.
  auto* held = y.get();
  x.mold(y, info);
  EXPECT_EQ(info, 5014);
  EXPECT_EQ(y.get(), held);

  typename TypeParam::holder w;
  // The next allocation fails. The code is again 5014, the holder stays empty, and nothing is
  // added to the error stack.
  kvl::alloc_fault::arm(0);
  x.mold(w, info);
  EXPECT_EQ(info, 5014);
  EXPECT_FALSE(w);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(DenseStorage, FactoryAndCloneKeepTheDynamicClass) {
  using T = typename TestFixture::T;
  using F = typename TestFixture::F;
  counting_storage<TypeParam> x;
  F::build(x, {1, 2, 3});
  int32_t info = 0;
  x.new_buffer(2, info);
  // Through this reference the static type is the plain class, so the derived type found below
  // comes from virtual dispatch.
  const TypeParam& base = x;
  auto e = base.make_empty();
  ASSERT_TRUE(e);
  EXPECT_EQ(typeid(*e), typeid(counting_storage<TypeParam>));
  EXPECT_FALSE(e->v.allocated());
  auto c = base.clone();
  ASSERT_TRUE(c);
  EXPECT_EQ(typeid(*c), typeid(counting_storage<TypeParam>));
  // Written after the clone: the copy still reads 1, 2, 3, so it has storage of its own. It also
  // took the buffer of 2.
  x.v[0] = val<T>(5);
  EXPECT_EQ(values_of(*c), vals<T>({1, 2, 3}));
  EXPECT_EQ(c->combuf.size(), 2);

  const auto p = F::plain();
  auto pc = p.clone();
  ASSERT_TRUE(pc);
  EXPECT_EQ(typeid(*pc), typeid(TypeParam));
  EXPECT_EQ(values_of(*pc), vals<T>({4, 5}));
  EXPECT_EQ(shape_of(*pc), shape_of(p));
  EXPECT_FALSE(pc->comid.allocated());
  // Without memory the factory returns an empty holder and raises no error.
  kvl::alloc_fault::arm(0);
  EXPECT_FALSE(p.make_empty());
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(DenseStorage, BufferAndIdsLife) {
  int32_t info = -1;
  auto x = TestFixture::built({1});
  x.new_comid(4, info);
  // One row for each id asked for, and two columns: 4 x 2.
  EXPECT_EQ(x.comid.extent(1), 4);
  EXPECT_EQ(x.comid.extent(2), 2);
  // With no buffer to release, the call succeeds under either setting.
  for (const bool setting : {false, true}) {
    kvl_set_maybe_free_buffer(setting);
    info = -1;
    x.maybe_free_buffer(info);  // no buffer yet
    EXPECT_EQ(info, 0);
  }

  x.new_buffer(3, info);
  EXPECT_EQ(x.combuf.size(), 3);
  // While the setting is off the call reports success but keeps the buffer; once on, the same call
  // releases it.
  kvl_set_maybe_free_buffer(false);
  info = -1;
  x.maybe_free_buffer(info);
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(x.combuf.allocated());
  kvl_set_maybe_free_buffer(true);
  x.maybe_free_buffer(info);
  EXPECT_FALSE(x.combuf.allocated());

  info = -1;
  x.free_buffer(info);  // none left
  EXPECT_EQ(info, 0);
  info = -1;
  x.free_comid(info);
  EXPECT_EQ(info, 0);
  EXPECT_FALSE(x.comid.allocated());
  // Releasing twice is allowed: the second call finds no ids and still sets info to 0.
  info = -1;
  x.free_comid(info);  // none left
  EXPECT_EQ(info, 0);
}

}  // namespace

// Container life cycle: the storage class each creation chooses, release failures, clone,
// conversion, reallocation, aliasing of a container with its own storage, insertion with the
// container's policy, and deep copies.
#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

#include "tests/base/modules/serial/vect_test_support.hpp"

namespace {

using namespace vc_test;

// Typed tests take kvl::vect from creation to copy and compare the class, values and address of
// the storage it holds. Most containers come from holding, which puts an object of a chosen class
// in place without consulting the default slot. That slot is shared per element type, so the
// fixture empties it around a test, and a case that needs a registered class sets it itself.
// Allocation faults are armed just before the call they should hit.
template <class T>
struct VectLife : VectTest {};
TYPED_TEST_SUITE(VectLife, AllTypes);

TYPED_TEST(VectLife, CreationsTakeTheMoldOrTheRegisteredOrThePlainClass) {
  using T = TypeParam;
  using Other = other_vect<T>;
  const auto& plain = typeid(kvl::base_vect<T>);
  const auto& other = typeid(Other);
  // Registering a class other than the plain one tells the two sources apart; with an empty slot
  // both would give base_vect.
  kvl::vect_defaults<T>::set(Other());
  const auto a = vals<T>({1, 2, 3});

  kvl::vect<T> x;
  x.bld_x(view(a));
  EXPECT_TRUE(is_a(x.v.get(), other));
  EXPECT_EQ(entries(x), a);
  x.bld_mn(4);
  EXPECT_TRUE(is_a(x.v.get(), other));
  EXPECT_EQ(x.get_nrows(), 4);
  x.bld_en(int64_t{5});
  EXPECT_TRUE(is_a(x.v.get(), other));
  EXPECT_EQ(x.get_nrows(), 5);
  EXPECT_TRUE(is_a(kvl::vect<T>::constructor(view(a)).v.get(), other));
  EXPECT_TRUE(is_a(kvl::vect<T>::size_const(2).v.get(), other));
  kvl::vect<T> c = holding<T>({1, 2});
  c.cnv();
  EXPECT_TRUE(is_a(c.v.get(), other));

  // all and reall take the plain class, also over storage of another class.
  int32_t info = -5;
  x.all(3, info);
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(is_a(x.v.get(), plain));
  EXPECT_EQ(x.get_nrows(), 3);
  kvl::vect<T> r;
  r.reall(2, info);
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(is_a(r.v.get(), plain));

  // A mold lends its class, never its values.
  const auto m = holding<T, other_vect<T, 1>>({9, 9, 9, 9});
  kvl::vect<T> y;
  // Tag 1 makes a class distinct from the registered one, so the mold is seen to win over the
  // slot. Two rows instead of four show that its size is not taken either.
  y.all(2, info, m.v.get());
  EXPECT_TRUE(is_a(y.v.get(), typeid(other_vect<T, 1>)));
  EXPECT_EQ(y.get_nrows(), 2);
  y.bld_x(view(a), m.v.get());
  EXPECT_TRUE(is_a(y.v.get(), typeid(other_vect<T, 1>)));
  EXPECT_EQ(entries(y), a);
  kvl::vect<T> z;
  z.bld_mn(0, m.v.get());
  EXPECT_TRUE(is_a(z.v.get(), typeid(other_vect<T, 1>)));
  EXPECT_EQ(z.get_nrows(), 0);

  // After a clear the builds take the plain class again.
  kvl::vect_defaults<T>::clear();
  x.bld_x(view(a));
  EXPECT_TRUE(is_a(x.v.get(), plain));
}

// free hands on the storage's own code, 77, while all turns the same failure into
// kvl_err_alloc_dealloc_. Either way the container keeps its old object.
TYPED_TEST(VectLife, AFailingReleaseKeepsTheObject) {
  using T = TypeParam;
  kvl::vect<T> x = holding<T, failing_free_vect<T>>({1, 2});
  const auto* held = x.v.get();
  const auto a = vals<T>({5});
  int32_t info = 0;
  x.free(info);
  EXPECT_EQ(info, 77);
  EXPECT_EQ(x.v.get(), held);
  x.all(3, info);
  EXPECT_EQ(info, kvl_err_alloc_dealloc_);
  EXPECT_EQ(x.v.get(), held);
  // bld_x has no info argument, so the failed release shows only in the unchanged object: 1, 2
  // stay and the 5 is dropped.
  x.bld_x(view(a));
  EXPECT_EQ(x.v.get(), held);
  EXPECT_EQ(entries(x), vals<T>({1, 2}));
  kvl::vect<T> y = holding<T>({3});
  x.clone(y, info);  // y releases fine; x's class is copied
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(is_a(y.v.get(), typeid(failing_free_vect<T>)));
  y.clone(x, info);  // x cannot release
  EXPECT_EQ(info, 77);
  EXPECT_EQ(x.v.get(), held);
}

TYPED_TEST(VectLife, NoNewObjectMeans4000ForAllAndNothingForTheBuilds) {
  using T = TypeParam;
  const auto a = vals<T>({1, 2});
  kvl::vect_defaults<T>::get();  // the slot is filled before the faults
  int32_t info = 0;
  kvl::vect<T> x = holding<T>({1, 2});
  kvl::alloc_fault::arm(0);
  // all releases the old storage before it gets the new one, so a failure leaves x empty and not
  // with its former values.
  x.all(3, info);
  EXPECT_EQ(info, kvl_err_alloc_dealloc_);
  EXPECT_FALSE(x.v);
  for (int k = 0; k < 3; ++k) {
    kvl::vect<T> y;
    kvl::alloc_fault::arm(0);
    if (k == 0) y.bld_x(view(a));
    if (k == 1) y.bld_mn(2);
    if (k == 2) y.bld_en(int64_t{2});
    EXPECT_FALSE(y.v);
  }
  kvl::alloc_fault::arm(0);
  EXPECT_FALSE(kvl::vect<T>::constructor(view(a)).v);
  kvl::alloc_fault::arm(0);
  EXPECT_FALSE(kvl::vect<T>::size_const(2).v);
  // The builds and factory functions push no error either. A container without storage is the only
  // sign, so a caller has to test v.
  EXPECT_EQ(kvl_get_numerr(), 0);

  // cnv without a new object leaves the container as it was.
  kvl::vect<T> c = holding<T>({4, 5});
  const auto* held = c.v.get();
  kvl::alloc_fault::arm(0);
  // cnv gives up the old object only once it has the new one, the reverse of the order in all.
  c.cnv();
  EXPECT_EQ(c.v.get(), held);
  EXPECT_EQ(entries(c), vals<T>({4, 5}));
}

TYPED_TEST(VectLife, CloneCopiesClassAndValuesAndKeepsTheTargetsFields) {
  using T = TypeParam;
  // These fields belong to the container and not to its storage, so clone must leave the target's
  // own settings alone.
  auto with_fields = [](kvl::vect<T>& y) {
    y.set_dupl(1);
    y.set_nrmv(3);
    y.set_remote_build(1);
    y.rmtv.allocate(2);
    y.rmidx.allocate(4);
  };
  auto fields_kept = [](const kvl::vect<T>& y) {
    EXPECT_EQ(y.dupl, 1);
    EXPECT_EQ(y.nrmv, 3);
    EXPECT_EQ(y.remote_build, 1);
    EXPECT_EQ(y.rmtv.size(), 2);
    EXPECT_EQ(y.rmidx.size(), 4);
  };
  int32_t info = -5;
  kvl::vect<T> empty, y = holding<T>({7});
  with_fields(y);
  // Cloning a container without storage drops the target's storage, here the one holding 7, and
  // counts as success.
  empty.clone(y, info);
  EXPECT_EQ(info, 0);
  EXPECT_FALSE(y.v);
  fields_kept(y);

  const auto x = holding<T, other_vect<T>>({1, 2, 3});
  auto& xs = const_cast<kvl::vect<T>&>(x);
  xs.clone(y, info);
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(is_a(y.v.get(), typeid(other_vect<T>)));
  EXPECT_NE(y.v.get(), x.v.get());
  EXPECT_EQ(entries(y), vals<T>({1, 2, 3}));
  fields_kept(y);

  // Storage without values gives an empty object of its class.
  kvl::vect<T> novals;
  novals.v.reset(new other_vect<T>);
  novals.clone(y, info);
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(is_a(y.v.get(), typeid(other_vect<T>)));
  EXPECT_FALSE(y.v->v.allocated());

  // The copy of the values is had, y's object is not.
  kvl::alloc_fault::arm(1);
  xs.clone(y, info);
  EXPECT_EQ(info, kvl_err_alloc_dealloc_);
  EXPECT_FALSE(y.v);

  // Onto itself: nothing changes.
  const auto* held = x.v.get();
  // Releasing the target first would destroy the source here, so clone has to leave the object in
  // place.
  xs.clone(xs, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(x.v.get(), held);
  EXPECT_EQ(entries(x), vals<T>({1, 2, 3}));
}

TYPED_TEST(VectLife, CnvKeepsTheValuesAndChangesTheClass) {
  using T = TypeParam;
  kvl::vect<T> x = holding<T>({1, -2, 3});
  x.set_dupl(1);
  x.cnv();  // to the registered default, here the plain class
  EXPECT_TRUE(is_a(x.v.get(), typeid(kvl::base_vect<T>)));
  const other_vect<T> m;
  x.cnv(&m);
  EXPECT_TRUE(is_a(x.v.get(), typeid(other_vect<T>)));
  EXPECT_EQ(entries(x), vals<T>({1, -2, 3}));
  EXPECT_EQ(x.dupl, 1);
  kvl::vect<T> e;
  // With nothing to convert, cnv still creates an object of the mold's class but leaves its values
  // unallocated.
  e.cnv(&m);
  EXPECT_TRUE(is_a(e.v.get(), typeid(other_vect<T>)));
  EXPECT_FALSE(e.v->v.allocated());
}

TYPED_TEST(VectLife, ReallGrowsAndNeverShrinks) {
  using T = TypeParam;
  kvl::vect<T> x;
  int32_t info = -5;
  x.reall(4, info);
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(is_a(x.v.get(), typeid(kvl::base_vect<T>)));
  EXPECT_EQ(x.get_nrows(), 4);
  const auto a = vals<T>({1, 2, 3, 4});
  x.set_vect(view(a));
  x.reall(6, info);
  EXPECT_EQ(x.get_nrows(), 6);
  const auto grown = entries(x);
  // A fatal check, since the next line forms begin() + 4. Nothing is asked of the two added
  // entries, only that the first four survive.
  ASSERT_EQ(grown.size(), 6u);
  EXPECT_EQ(std::vector<T>(grown.begin(), grown.begin() + 4), a);
  x.reall(2, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(x.get_nrows(), 6);
}

// The container's own storage as mold, and its own entries as input (the sanitizer build
// catches a use after release).
TYPED_TEST(VectLife, OwnStorageAsMoldAndOwnEntriesAsInput) {
  using T = TypeParam;
  const auto& other = typeid(other_vect<T>);
  kvl::vect<T> x = holding<T, other_vect<T>>({1, 2, 3});
  int32_t info = -5;
  // The mold is the very object being replaced, so the new one has to be created from it before
  // the old one is released.
  x.all(2, info, x.v.get());
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(is_a(x.v.get(), other));
  EXPECT_EQ(x.get_nrows(), 2);
  const auto a = vals<T>({4, 5, 6});
  x.bld_x(view(a), x.v.get());
  EXPECT_TRUE(is_a(x.v.get(), other));
  x.bld_mn(3, x.v.get());
  EXPECT_TRUE(is_a(x.v.get(), other));
  x.bld_x(view(a), x.v.get());
  // Input view and mold both point into the storage being replaced, so the entries must be copied
  // out before it goes.
  x.bld_x(kvl::cview(x.v->v), x.v.get());
  EXPECT_TRUE(is_a(x.v.get(), other));
  EXPECT_EQ(entries(x), a);
  x.cnv(x.v.get());
  EXPECT_TRUE(is_a(x.v.get(), other));
  EXPECT_EQ(entries(x), a);
}

TYPED_TEST(VectLife, InsertionUsesTheContainersPolicy) {
  using T = TypeParam;
  const std::vector<int32_t> pos{2, 2};
  const auto a = vals<T>({7, 9});
  int32_t info = -5;
  kvl::vect<T> x = holding<T>({1, 2, 3});
  x.set_dupl(kvl_dupl_ovwrt_);
  // Positions count from 1. Both values aim at entry 2 and are applied in order, so overwriting
  // leaves the last, 9.
  x.ins_a(2, {pos.data(), 2}, view(a), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(entries(x), vals<T>({1, 9, 3}));
  // Without an argument set_dupl selects adding: 9 + 7 + 9 = 25.
  x.set_dupl();
  x.ins_a(2, {pos.data(), 2}, view(a), info);
  EXPECT_EQ(entries(x), vals<T>({1, 25, 3}));

  kvl::vect<int32_t> irl = holding<int32_t>({3, 1});
  kvl::vect<T> val = holding<T>({10, 20});
  // Positions 3 and 1 take 10 and 20: 3 + 10 = 13 and 1 + 20 = 21.
  x.ins_v(2, irl, val, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(entries(x), vals<T>({21, 25, 13}));
  x.set_dupl(kvl_dupl_ovwrt_);
  x.ins_v(2, irl, val, info);
  EXPECT_EQ(entries(x), vals<T>({20, 25, 10}));
  // A policy the storage refuses comes back from it.
  x.set_dupl(2);
  x.ins_a(2, {pos.data(), 2}, view(a), info);
  EXPECT_EQ(info, 321);
}

TYPED_TEST(VectLife, CopiesAreDeep) {
  using T = TypeParam;
  kvl::vect<T> x = holding<T, other_vect<T>>({1, 2});
  x.set_dupl(1);
  x.set_nrmv(2);
  x.set_remote_build();
  ASSERT_TRUE(x.rmtv.allocate(2));
  x.rmtv[0] = val<T>(8);
  ASSERT_TRUE(x.rmidx.allocate(1));
  x.rmidx[0] = 42;
  kvl::vect<T> y(x);
  EXPECT_TRUE(is_a(y.v.get(), typeid(other_vect<T>)));
  EXPECT_NE(y.v.get(), x.v.get());
  EXPECT_EQ(entries(y), vals<T>({1, 2}));
  EXPECT_EQ(y.dupl, 1);
  EXPECT_EQ(y.nrmv, 2);
  EXPECT_EQ(y.remote_build, 1);
  EXPECT_NE(y.rmtv.data(), x.rmtv.data());
  EXPECT_EQ(y.rmtv[0], val<T>(8));
  EXPECT_EQ(y.rmidx[0], 42);
  y.v->v[0] = val<T>(5);
  EXPECT_EQ(entries(x), vals<T>({1, 2}));

  kvl::vect<T> z;
  z = x;
  EXPECT_EQ(entries(z), vals<T>({1, 2}));
  const auto* held = x.v.get();
  auto& same = x;
  // Self-assignment must keep the same object; releasing the old storage before copying would lose
  // the source.
  x = same;
  EXPECT_EQ(x.v.get(), held);
  EXPECT_EQ(entries(x), vals<T>({1, 2}));
  kvl::vect<T> e, f(e);
  EXPECT_FALSE(f.v);
}

template <class T>
struct VectLifeValues : VectTest {};
TYPED_TEST_SUITE(VectLifeValues, ValueTypes);

TYPED_TEST(VectLifeValues, Absval2GivesAnEmptyTargetTheRegisteredClass) {
  using T = TypeParam;
  kvl::vect_defaults<T>::set(other_vect<T>());
  kvl::vect<T> x = holding<T>({-1, 2, -3}), y;
  // x holds plain storage, so y's class shows that the slot decides and not the source.
  x.absval2(y);
  EXPECT_TRUE(is_a(y.v.get(), typeid(other_vect<T>)));
  EXPECT_EQ(entries(y), vals<T>({1, 2, 3}));
  EXPECT_EQ(entries(x), vals<T>({-1, 2, -3}));
  // A target that cannot get storage stays without it.
  kvl::vect<T> z;
  kvl::alloc_fault::arm(0);
  x.absval2(z);
  EXPECT_FALSE(z.v);
}

// The container's dot product is the storage's, bit for bit.
TYPED_TEST(VectLifeValues, DotForwardsToTheStorage) {
  using T = TypeParam;
  // Fractions such as 0.1 have no exact binary form, so summing in another order could change the
  // last bit and break the equality.
  kvl::vect<T> x = holding<T>({0.1, 0.2, 0.3}), y = holding<T>({3, 0.7, 1e-3});
  EXPECT_EQ(x.dot_v(3, y), x.v->dot_v(3, *y.v));
  EXPECT_EQ(x.dot_v(2, y), x.v->dot_v(2, *y.v));
}

}  // namespace

namespace {

using namespace vc_test;

template <class T>
struct VectLifeReal : VectTest {};
TYPED_TEST_SUITE(VectLifeReal, RealTypes);

// The reductions reach the storage operation each names (nrm2std: nrm2).
TYPED_TEST(VectLifeReal, ReductionsThroughTheContainer) {
  using T = TypeParam;
  kvl::vect<T> x = holding<T>({3, -4, 12});
  // The argument limits the entries used: with 2 the 12 stays out, giving sqrt(9 + 16) = 5 here
  // and 3 + 4 = 7 below.
  EXPECT_EQ(x.nrm2std(2), T(5));
  EXPECT_EQ(x.asum(2), T(7));
  EXPECT_EQ(x.amax(3), T(12));
  EXPECT_EQ(x.minreal(3), T(-4));
  EXPECT_EQ(x.get_entry(2), T(-4));
  kvl::vect<T> y = holding<T>({1, 2, 4});
  int32_t info = -5;
  // The quotients x/y are 3, -2 and 3, so the smallest, sign included, is -2.
  EXPECT_EQ(x.minquotient_v(y, info), T(-2));
  EXPECT_EQ(info, 0);
}

// mask_v takes the constraint codes from c and the tested values from x.
TYPED_TEST(VectLifeReal, MaskTakesCodesFromCAndValuesFromX) {
  using T = TypeParam;
  kvl::vect<T> c = holding<T>({2, 1, -1, -2, 5}), x = holding<T>({0, 0, 0, 0, -9}), m = holding<T>({7, 7, 7, 7, 7});
  bool t = true;
  int32_t info = -5;
  // Against a value of 0, codes 2 and -2 fail and are marked 1, while 1 and -1 pass. Code 5 marks
  // nothing, even for -9. The sevens in m show that unmarked entries are written as 0 too.
  m.mask_v(c, x, t, info);
  EXPECT_EQ(info, 0);
  EXPECT_FALSE(t);
  EXPECT_EQ(entries(m), vals<T>({1, 0, 0, 1, 0}));
  EXPECT_EQ(entries(c), vals<T>({2, 1, -1, -2, 5}));
}

}  // namespace

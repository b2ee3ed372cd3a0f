// Multivector containers of the six element types and their default storage slots: missing
// storage, class choice, life cycle, settings, insertion, aliasing, and the runs that end for
// lack of memory.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/serial/kvl_multivect.hpp"
#include "tests/base/modules/serial/base_multivect_test_support.hpp"

namespace {

using namespace mv_test;

// Storage classes of the tree to mold with and register: one of its own, one whose release
// fails (base_vect_test_support.hpp).
template <class T, int Tag = 0>
using other_multivect = bv_test::other_storage<kvl::base_multivect<T>, Tag>;
// Releasing this storage reports code 77 in the tests below, and the container must then keep both
// the object and its values.
template <class T>
using failing_free_multivect = bv_test::failing_free_storage<kvl::base_multivect<T>>;
using bv_test::is_a;

// A container without storage reads as no columns, so the comparisons never dereference an absent
// object.
template <class T>
columns<T> columns_in(const kvl::multivect<T>& x) {
  return x.v ? columns_of(*x.v) : columns<T>();
}

// A container whose storage, of class S, holds the columns.
template <class T, class S = kvl::base_multivect<T>>
kvl::multivect<T> holding(std::initializer_list<std::initializer_list<double>> l) {
  // The storage is put in place directly, not through the container's own bld_x, so its class is S
  // whatever the default slot holds.
  kvl::multivect<T> x;
  x.v.reset(new S);
  x.v->bld_x(block<T>(l).view());
  return x;
}

// Gives the settings values that a reset would change: nrmv is 5, rmtv is allocated, and the
// callers pass nonzero dupl and rb. The checks read only whether rmtv is allocated, not its
// extents.
template <class T>
void settings(kvl::multivect<T>& x, int32_t dupl, int32_t rb) {
  x.set_dupl(dupl);
  x.set_remote_build(rb);
  x.nrmv = 5;
  int32_t info = 0;
  kvl_realloc(int32_t{2}, int32_t{1}, x.rmtv, info);
}

// The default slot is shared by all containers of one element type and outlives a test. It is
// cleared on both sides of each test, since a class left registered would decide what bld_x and
// bld_n create in the next one.
template <class T>
struct MultivectContainer : BaseMultivectTest {
  void SetUp() override {
    BaseMultivectTest::SetUp();
    kvl::multivect_defaults<T>::clear();
  }
  void TearDown() override {
    kvl::multivect_defaults<T>::clear();
    BaseMultivectTest::TearDown();
  }
};
TYPED_TEST_SUITE(MultivectContainer, AllTypes);

TYPED_TEST(MultivectContainer, WithoutStorage) {
  using T = TypeParam;
  kvl::multivect<T> x;
  EXPECT_EQ(x.get_nrows(), 0);
  EXPECT_EQ(x.get_ncols(), 0);
  EXPECT_EQ(x.sizeof_(), 0);
  EXPECT_EQ(x.get_fmt(), std::string_view("NULL "));
  EXPECT_FALSE(x.get_vect().allocated());
  x.zero();
  x.sync();
  x.set_scal(val<T>(1));
  x.set_vect(block<T>{{1}}.view());
  // These values must come back unchanged: the gathers have nothing to read, so they may not write
  // to the buffer either.
  std::vector<T> y = vals<T>({3, 4});
  const std::vector<int32_t> idx = {1, 1};
  auto pos = bv_test::built<int32_t>({1, 1});
  x.gthzv(2, view(idx), view(y));
  x.gthab(2, view(idx), val<T>(1), val<T>(1), view(y));
  x.gthzv_x(1, 2, pos, view(y));
  x.sctb(2, view(idx), view(y), val<T>(1));
  x.sctb_x(1, 2, pos, view(y), val<T>(1));
  EXPECT_EQ(y, vals<T>({3, 4}));
  EXPECT_FALSE(x.v);

  int32_t info = -1;
  // The count is 0, yet the call still fails with 1124, so missing storage is an error even when
  // there is nothing to insert.
  x.ins(0, view(idx), block<T>{{1}}.view(), info);
  EXPECT_EQ(info, 1124);
  info = -1;
  x.asb(2, 2, info);
  EXPECT_EQ(info, 1124);
  // info still holds 1124 from asb here, so the 0 checked next must be written by free itself.
  x.free(info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(kvl_get_numerr(), 0);  // containers push nothing
}

TYPED_TEST(MultivectContainer, SettingsAndTheirResets) {
  using T = TypeParam;
  kvl::multivect<T> x;
  x.set_remote_build();
  EXPECT_EQ(x.remote_build, 1);
  EXPECT_TRUE(x.is_remote_build());
  // Only the value 1 is shown to count as a remote build; 2 is stored but answers false.
  x.set_remote_build(2);
  EXPECT_FALSE(x.is_remote_build());
  x.set_dupl(1);
  x.set_dupl();
  EXPECT_EQ(x.get_dupl(), 0);

  // all, bld_x and bld_n reset every setting; free keeps them.
  for (int op = 0; op < 3; ++op) {
    SCOPED_TRACE(op);
    // Set again in each round, because the operation before has just reset them. From the second
    // round on, x also holds storage that the operation has to replace.
    settings(x, 1, 1);
    int32_t info = -1;
    if (op == 0) x.all(3, 2, info);
    if (op == 1) x.bld_x(block<T>{{1, 2}}.view());
    if (op == 2) x.bld_n(2, 2);
    EXPECT_EQ(x.get_dupl(), 0);
    EXPECT_EQ(x.remote_build, 0);
    EXPECT_EQ(x.nrmv, 0);
    EXPECT_FALSE(x.rmtv.allocated());
    ASSERT_TRUE(x.v);
  }
  settings(x, 1, 1);
  int32_t info = -1;
  x.free(info);
  EXPECT_EQ(info, 0);
  EXPECT_FALSE(x.v);
  EXPECT_EQ(x.get_dupl(), 1);
  EXPECT_TRUE(x.is_remote_build());
  EXPECT_EQ(x.nrmv, 5);
  EXPECT_TRUE(x.rmtv.allocated());
}

TYPED_TEST(MultivectContainer, ClassChoice) {
  using T = TypeParam;
  using A = other_multivect<T, 0>;
  kvl::multivect_defaults<T>::set(A());
  int32_t info = -1;
  kvl::multivect<T> x;
  x.bld_x(block<T>{{1, 2}}.view());
  EXPECT_TRUE(is_a(x.v, typeid(A)));
  x.bld_n(3, 2);
  EXPECT_TRUE(is_a(x.v, typeid(A)));
  // Without a mold, all and reall create the base class, although A is registered and x holds an A
  // at this point. bld_x, bld_n, cnv, size_const and constructor take the registered class
  // instead.
  x.all(3, 2, info);
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(is_a(x.v, typeid(kvl::base_multivect<T>)));
  kvl::multivect<T> r;
  r.reall(4, 1, info);
  EXPECT_TRUE(is_a(r.v, typeid(kvl::base_multivect<T>)));
  EXPECT_EQ(r.get_nrows(), 4);
  EXPECT_EQ(r.get_ncols(), 1);
  // x holds base storage after all, so the change of class to A can only come from this
  // conversion.
  x.cnv();
  EXPECT_TRUE(is_a(x.v, typeid(A)));
  EXPECT_TRUE(is_a(kvl::multivect<T>::size_const(2, 2).v, typeid(A)));
  const auto c = kvl::multivect<T>::constructor(block<T>{{1, 2}, {3, 4}}.view());
  EXPECT_TRUE(is_a(c.v, typeid(A)));
  EXPECT_EQ(columns_in(c), cols<T>({{1, 2}, {3, 4}}));

  // A mold lends its class, never its values.
  const auto m = holding<T, other_multivect<T, 1>>({{7, 7, 7}});
  x.all(2, 1, info, m.v.get());
  EXPECT_TRUE(is_a(x.v, typeid(other_multivect<T, 1>)));
  EXPECT_EQ(x.get_nrows(), 2);
  x.bld_n(1, 1, m.v.get());
  EXPECT_TRUE(is_a(x.v, typeid(other_multivect<T, 1>)));
  EXPECT_EQ(x.get_nrows(), 1);
  // A container's own storage as the mold.
  x.bld_x(block<T>{{5}}.view(), x.v.get());
  // The mold was the very object being replaced, so its class has to be read before that object is
  // released.
  EXPECT_TRUE(is_a(x.v, typeid(other_multivect<T, 1>)));
  EXPECT_EQ(columns_in(x), cols<T>({{5}}));
  x.all(1, 1, info, x.v.get());
  EXPECT_TRUE(is_a(x.v, typeid(other_multivect<T, 1>)));
  // A build from the container's own values.
  x.bld_x(block<T>{{1, 2, 3}}.view());
  // The view points into the array that this build replaces, so the values must be carried over
  // before the old storage goes.
  x.bld_x(kvl::cview(x.v->v));
  EXPECT_EQ(columns_in(x), cols<T>({{1, 2, 3}}));
}

TYPED_TEST(MultivectContainer, AllocationOfTheStorageObjectFails) {
  using T = TypeParam;
  auto x = holding<T>({{1, 2}});
  settings(x, 1, 1);
  int32_t info = -1;
  // The next allocation fails, which is the one for the storage object. all has by then dropped
  // the old storage and reset the settings, so x is left empty and not as it was.
  kvl::alloc_fault::arm(0);
  x.all(2, 2, info);
  EXPECT_EQ(info, 4000);
  EXPECT_FALSE(x.v);
  EXPECT_EQ(x.get_dupl(), 0);

  // cnv that cannot create its object keeps the container as it was.
  auto y = holding<T>({{1, 2}});
  // Creates the slot's object before the fault is armed. SetUp emptied the slot, so otherwise the
  // failure would hit the slot's own allocation, which ends the run.
  kvl::multivect_defaults<T>::get();
  kvl::alloc_fault::arm(0);
  y.cnv();
  ASSERT_TRUE(y.v);
  EXPECT_EQ(columns_in(y), cols<T>({{1, 2}}));

  kvl::alloc_fault::arm(0);
  // bld_n has no info argument: an empty container is the sign of failure here, and no error
  // record is pushed.
  y.bld_n(2, 2);
  EXPECT_FALSE(y.v);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(MultivectContainer, CloneAndCopies) {
  using T = TypeParam;
  using A = other_multivect<T, 0>;
  int32_t info = -1;
  {
    SCOPED_TRACE("from full: class and values, y's settings reset");
    auto x = holding<T, A>({{1, 2}, {3, 4}});
    settings(x, 1, 1);
    kvl::multivect<T> y;
    settings(y, 1, 1);
    x.clone(y, info);
    EXPECT_EQ(info, 0);
    EXPECT_TRUE(is_a(y.v, typeid(A)));
    EXPECT_EQ(columns_in(y), cols<T>({{1, 2}, {3, 4}}));
    EXPECT_EQ(y.get_dupl(), 0);
    EXPECT_EQ(y.remote_build, 0);
    EXPECT_FALSE(y.rmtv.allocated());
    // Changing the source after the clone shows that y has its own array: y keeps 1 where x now
    // has 9.
    x.v->v(1, 1) = val<T>(9);
    EXPECT_EQ(y.v->v(1, 1), val<T>(1));
    x.clone(x, info);  // changes nothing
    EXPECT_EQ(info, 0);
    EXPECT_EQ(columns_in(x), cols<T>({{9, 2}, {3, 4}}));
  }
  {
    SCOPED_TRACE("from empty: y empty, its settings kept");
    kvl::multivect<T> x;
    auto y = holding<T>({{1}});
    settings(y, 1, 1);
    x.clone(y, info);
    EXPECT_EQ(info, 0);
    EXPECT_FALSE(y.v);
    EXPECT_EQ(y.get_dupl(), 1);
    EXPECT_TRUE(y.is_remote_build());
  }
  {
    SCOPED_TRACE("from storage without values: an empty object of x's class");
    kvl::multivect<T> x;
    // A storage object whose array was never allocated, which is a different state from a
    // container with no object at all.
    x.v.reset(new A);
    auto y = holding<T>({{1}});
    x.clone(y, info);
    EXPECT_EQ(info, 0);
    EXPECT_TRUE(is_a(y.v, typeid(A)));
    EXPECT_FALSE(y.v->v.allocated());
  }
  {
    SCOPED_TRACE("y's release fails: nothing copied");
    auto x = holding<T>({{1}});
    auto y = holding<T, failing_free_multivect<T>>({{2}});
    // The release of y comes first and its code is handed back in info, so y still holds 2 and not
    // the 1 of x.
    x.clone(y, info);
    EXPECT_EQ(info, 77);
    EXPECT_EQ(columns_in(y), cols<T>({{2}}));
    y.free(info);
    EXPECT_EQ(info, 77);
    EXPECT_TRUE(y.v);
  }
  {
    SCOPED_TRACE("copy construction and assignment are deep");
    auto x = holding<T, A>({{1, 2}});
    settings(x, 1, 1);
    kvl::multivect<T> c(x);
    EXPECT_TRUE(is_a(c.v, typeid(A)));
    // Copy construction carries the settings over, whereas clone from a full container resets
    // them.
    EXPECT_EQ(c.get_dupl(), 1);
    EXPECT_TRUE(c.rmtv.allocated());
    x.v->v(1, 1) = val<T>(5);
    EXPECT_EQ(c.v->v(1, 1), val<T>(1));
    // Self-assignment must not release the storage before copying from it.
    c = c;
    EXPECT_EQ(columns_in(c), cols<T>({{1, 2}}));
  }
}

TYPED_TEST(MultivectContainer, ConversionReallocationAndInsertion) {
  using T = TypeParam;
  using A = other_multivect<T, 0>;
  int32_t info = -1;
  auto x = holding<T>({{1, 2}, {3, 4}});
  settings(x, 1, 1);
  // The mold is a temporary that lives until the end of this statement, long enough for the call.
  // Unlike a build, the conversion keeps values and settings.
  x.cnv(A().make_empty().get());
  EXPECT_TRUE(is_a(x.v, typeid(A)));
  EXPECT_EQ(columns_in(x), cols<T>({{1, 2}, {3, 4}}));
  EXPECT_EQ(x.get_dupl(), 1);
  EXPECT_TRUE(x.is_remote_build());
  kvl::multivect<T> e;
  e.cnv(A().make_empty().get());
  EXPECT_TRUE(is_a(e.v, typeid(A)));
  EXPECT_FALSE(e.v->v.allocated());

  // reall: the storage's assembly rule (exactly m x n when short in either extent).
  x.reall(2, 2, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(columns_in(x), cols<T>({{1, 2}, {3, 4}}));
  // Storage of 2 x 2 is short in rows, so it becomes exactly 3 x 1: the second column is dropped
  // although it was there, and the value 2 at row 2 of column 1 survives.
  x.reall(3, 1, info);
  EXPECT_EQ(x.get_nrows(), 3);
  EXPECT_EQ(x.get_ncols(), 1);
  EXPECT_EQ(x.v->v(2, 1), val<T>(2));

  // ins hands on the container's policy.
  auto y = holding<T>({{0, 0}, {0, 0}});
  // Both inserted rows go to row 2. The lists in the block are columns, so the first row is (7, 1)
  // and the second (9, 2).
  const std::vector<int32_t> twice = {2, 2};
  const block<T> rows{{7, 9}, {1, 2}};
  // Policy 1 overwrites, so the later row (9, 2) stays.
  y.set_dupl(1);
  y.ins(2, view(twice), rows.view(), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(columns_in(y), cols<T>({{0, 9}, {0, 2}}));
  // Policy 0 adds to what is there: 9 + 7 + 9 = 25 in column 1 and 2 + 1 + 2 = 5 in column 2.
  y.set_dupl(0);
  y.ins(2, view(twice), rows.view(), info);
  EXPECT_EQ(columns_in(y), cols<T>({{0, 25}, {0, 5}}));
  // Policy 2 is refused with 321. The record carries the storage's routine name, since the
  // container only passes the call on.
  y.set_dupl(2);
  y.ins(1, view(twice), rows.view(), info);
  EXPECT_EQ(info, 321);
  EXPECT_EQ(kvl_test::pop_error_record().name, "base_mlv_vect_ins");

  // Forwarded access.
  EXPECT_EQ(y.get_fmt(), std::string_view("BASE "));
  y.set_scal(val<T>(3));
  // One gathered row of two columns needs two places.
  std::vector<T> g(2);
  y.gthzv(1, view(std::vector<int32_t>{2}), view(g));
  EXPECT_EQ(g, vals<T>({3, 3}));
  y.zero();
  EXPECT_EQ(columns_of(y.get_vect()), cols<T>({{0, 0}, {0, 0}}));
}

TYPED_TEST(MultivectContainer, DefaultSlot) {
  using T = TypeParam;
  using A = other_multivect<T, 0>;
  using B = other_multivect<T, 1>;
  // The slot was cleared in SetUp, so this first call creates the base object; later calls must
  // return the same one, which the address comparisons check.
  const auto& first = kvl::multivect_defaults<T>::get();
  EXPECT_EQ(typeid(first), typeid(kvl::base_multivect<T>));
  EXPECT_FALSE(first.v.allocated());
  EXPECT_EQ(&kvl::multivect_defaults<T>::get(), &first);
  const kvl::multivect<T> any;
  EXPECT_EQ(&kvl::multivect_defaults<T>::get(), &first);

  const auto with_values = holding<T, A>({{1, 2, 3}});
  // Only the class is registered: the object in the slot has no array, although the one passed in
  // holds three values.
  kvl::multivect_defaults<T>::set(*with_values.v);
  EXPECT_EQ(typeid(kvl::multivect_defaults<T>::get()), typeid(A));
  EXPECT_FALSE(kvl::multivect_defaults<T>::get().v.allocated());
  // The counter is static and also counts objects destroyed earlier, so only its difference across
  // the next set means anything.
  const int destroyed = A::destroyed;
  kvl::multivect_defaults<T>::set(B());
  EXPECT_EQ(A::destroyed, destroyed + 1);  // the first object is released
  EXPECT_EQ(typeid(kvl::multivect_defaults<T>::get()), typeid(B));
  // The argument is the slot's own object, so the replacement has to be made from it before it is
  // released.
  kvl::multivect_defaults<T>::set(kvl::multivect_defaults<T>::get());
  EXPECT_EQ(typeid(kvl::multivect_defaults<T>::get()), typeid(B));
}

// There is no fixture here, so the test clears the slot of double itself, before and after.
TEST(MultivectDefaultNames, PerLetterRoutinesReachTheSlots) {
  kvl::multivect_defaults<double>::clear();
  kvl_d_set_multivect_default(other_multivect<double>());
  const kvl_d_multivect_type any;
  EXPECT_EQ(&kvl_d_get_multivect_default(any), &kvl_d_get_base_multivect_default());
  EXPECT_EQ(typeid(kvl_d_get_base_multivect_default()), typeid(other_multivect<double>));
  // Each element type has its own slot: registering a class for double leaves the complex one at
  // the base class.
  EXPECT_EQ(typeid(kvl_c_get_base_multivect_default()), typeid(kvl_c_base_multivect_type));
  kvl::multivect_defaults<double>::clear();
}

TEST(MultivectDefaultDeath, SlotObjectThatCannotBeHadEndsTheRun) {
  // With this style the child process runs the test binary anew up to the death statement, instead
  // of going on from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The slot is cleared first so that the getter has to allocate. It has no info argument to
  // report a failure through, so the run ends with status 1 and a message on stderr. The clearing
  // and the armed fault stay in the child process.
  EXPECT_EXIT(
      {
        kvl::multivect_defaults<float>::clear();
        kvl::alloc_fault::arm(0);
        (void)kvl_s_get_base_multivect_default();
      },
      ::testing::ExitedWithCode(1), "Error allocating [0-9]+ bytes");
  // No clearing is needed here, because set allocates a new object whatever the slot holds.
  EXPECT_EXIT(
      {
        kvl::alloc_fault::arm(0);
        kvl_z_set_multivect_default(other_multivect<std::complex<double>>());
      },
      ::testing::ExitedWithCode(1), "Error allocating [0-9]+ bytes");
}

}  // namespace

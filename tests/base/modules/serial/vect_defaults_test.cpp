// The default vector storage slots of the six element types.
#include <gtest/gtest.h>

#include <typeinfo>

#include "korvel/base/modules/penv/kvl_storage_defaults.hpp"
#include "tests/base/modules/serial/vect_test_support.hpp"

namespace {

using namespace vc_test;

// Exercises the per-type slot holding the object whose class new vector containers take. A get on
// an empty slot registers the plain class, a set replaces the object with an empty one of the
// argument's class, and a clear empties the slot. The slots are shared by the whole process, so
// what one step registers is what the next one finds.
template <class T>
struct VectDefaults : VectTest {};
TYPED_TEST_SUITE(VectDefaults, AllTypes);

TYPED_TEST(VectDefaults, GetRegistersThePlainClassOnce) {
  using T = TypeParam;
  const auto& first = kvl::vect_defaults<T>::get();
  EXPECT_EQ(typeid(first), typeid(kvl::base_vect<T>));
  EXPECT_FALSE(first.v.allocated());
  // The same address shows that a second get returns the registered object and does not make
  // another.
  EXPECT_EQ(&kvl::vect_defaults<T>::get(), &first);
  const kvl::vect<T> any = holding<T>({1});
  EXPECT_EQ(&kvl::vect_defaults<T>::get(), &first);
  // After a clear, a get registers a new plain object.
  kvl::vect_defaults<T>::clear();
  // The reference first is not used past the clear, which ends the life of the object it names.
  // Only the class is compared, as a new object may land at the old address.
  EXPECT_EQ(typeid(kvl::vect_defaults<T>::get()), typeid(kvl::base_vect<T>));
}

TYPED_TEST(VectDefaults, SetRegistersAnEmptyObjectOfTheClass) {
  using T = TypeParam;
  using A = other_vect<T, 0>;
  using B = other_vect<T, 1>;
  // The argument holds three values, yet only its class matters: the registered object has class A
  // and no array.
  const kvl::vect<T> with_values = holding<T, A>({1, 2, 3});
  kvl::vect_defaults<T>::set(*with_values.v);
  EXPECT_EQ(typeid(kvl::vect_defaults<T>::get()), typeid(A));
  EXPECT_FALSE(kvl::vect_defaults<T>::get().v.allocated());
  // Classes A and B count their destructions separately, so the temporary B() cannot disturb this
  // number.
  const int destroyed = A::destroyed;
  kvl::vect_defaults<T>::set(B());
  EXPECT_EQ(A::destroyed, destroyed + 1);  // the first object is released
  EXPECT_EQ(typeid(kvl::vect_defaults<T>::get()), typeid(B));
  // The registered object itself as the argument.
  kvl::vect_defaults<T>::set(kvl::vect_defaults<T>::get());
  EXPECT_EQ(typeid(kvl::vect_defaults<T>::get()), typeid(B));
  // Containers built earlier keep their class.
  kvl::vect<T> x;
  // The container takes class B from the slot when it is built. Registering A afterwards affects
  // later containers only.
  x.bld_mn(1);
  kvl::vect_defaults<T>::set(A());
  EXPECT_EQ(typeid(*x.v), typeid(B));
}

TYPED_TEST(VectDefaults, ClearsAreHarmless) {
  using T = TypeParam;
  kvl::vect_defaults<T>::clear();
  // The second clear finds the slot already empty.
  kvl::vect_defaults<T>::clear();
  kvl::vect_defaults<T>::set(other_vect<T>());
  kvl::vect_defaults<T>::clear();
  kvl::vect_defaults<T>::clear();
  EXPECT_EQ(typeid(kvl::vect_defaults<T>::get()), typeid(kvl::base_vect<T>));
}

using VectDefaultNames = VectTest;

TEST_F(VectDefaultNames, PerLetterRoutinesAndStartUpRegistration) {
  kvl_d_set_vect_default(other_vect<double>());
  const kvl_d_vect_type x;
  // The container argument has no storage; the routine answers with the registered object itself,
  // not a copy.
  EXPECT_EQ(&kvl_d_get_vect_default(x), &kvl_d_get_base_vect_default());
  EXPECT_EQ(typeid(kvl_d_get_base_vect_default()), typeid(other_vect<double>));
  kvl_c_set_vect_default(other_vect<std::complex<float>>());
  // Start-up registration replaces what is there: both slots set above return to the plain class.
  kvl_init_vect_defaults();
  EXPECT_EQ(typeid(kvl_i_get_base_vect_default()), typeid(kvl_i_base_vect_type));
  EXPECT_EQ(typeid(kvl_d_get_base_vect_default()), typeid(kvl_d_base_vect_type));
  EXPECT_EQ(typeid(kvl_c_get_base_vect_default()), typeid(kvl_c_base_vect_type));
  EXPECT_EQ(kvl_c_get_base_vect_default().get_fmt(), "BASE ");
  kvl_s_set_vect_default(other_vect<float>());
  // Read after the set, when the temporary argument is already gone, so the clear accounts for
  // exactly one more.
  const int destroyed = other_vect<float>::destroyed;
  kvl_clear_vect_defaults();
  EXPECT_EQ(other_vect<float>::destroyed, destroyed + 1);
  kvl_clear_vect_defaults();
}

using VectDefaultsDeath = VectTest;

TEST_F(VectDefaultsDeath, AnObjectThatCannotBeHadEndsTheRun) {
  // The statement runs in a child process, so the armed fault cannot reach the tests that follow.
  // The slot has to be empty, or get would return without allocating anything.
  EXPECT_EXIT(
      {
        kvl::alloc_fault::arm(0);
        kvl::vect_defaults<float>::get();
      },
      ::testing::ExitedWithCode(1), "Error allocating [0-9]+ bytes");
  EXPECT_EXIT(
      {
        kvl::alloc_fault::arm(0);
        kvl_z_set_vect_default(kvl_z_base_vect_type());
      },
      ::testing::ExitedWithCode(1), "Error allocating [0-9]+ bytes");
  // Built before the fault is armed, which leaves the copy as the only allocation that can fail.
  const kvl::vect<int64_t> x = holding<int64_t>({1, 2});
  EXPECT_EXIT(
      {
        kvl::alloc_fault::arm(0);
        const kvl::vect<int64_t> copy(x);
      },
      ::testing::ExitedWithCode(1), "Error allocating [0-9]+ bytes");
}

}  // namespace

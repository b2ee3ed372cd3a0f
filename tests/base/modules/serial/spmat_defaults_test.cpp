// The default sparse matrix storage slots of the eight members: the lazy CSR class, sets from
// a filled model and from the registered object, clears, and the per-letter routines with the
// start-up pair (s d c z only).
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <typeinfo>

#include "korvel/base/modules/penv/kvl_storage_defaults.hpp"
#include "korvel/base/modules/serial/kvl_mat_defaults.hpp"
#include "tests/base/modules/serial/spmat_test_support.hpp"

namespace {

using namespace spmat_test;

// Checks the registered default storage object that each value and index type pair has, reached
// through a static get, set and clear. A read from an empty slot creates the CSR class, a set
// replaces the object by a fresh one of the argument's class, and a clear destroys it. The slots
// outlive single calls, so what each check expects depends on the calls before it.
template <class M>
struct SpmatDefaults : SpmatTest {};
TYPED_TEST_SUITE(SpmatDefaults, Members);

TYPED_TEST(SpmatDefaults, AGetRegistersTheCsrClassOnce) {
  using M = TypeParam;
  using V = typename M::value;
  using I = typename M::index;
  using slot = kvl::mat_defaults<V, I>;
  const auto& first = slot::get();
  EXPECT_EQ(typeid(first), typeid(kvl::csr_class<V, I>));
  EXPECT_TRUE(first.is_null());
  EXPECT_EQ(&slot::get(), &first);
  // The second clear meets an empty slot and must do nothing; the next get then creates the CSR
  // object again.
  slot::clear();
  slot::clear();
  EXPECT_EQ(typeid(slot::get()), typeid(kvl::csr_class<V, I>));
  if constexpr (has_csr<M>) {
    EXPECT_EQ(slot::get().get_fmt(), "CSR  ");
  }
}

TYPED_TEST(SpmatDefaults, ASetRegistersAnEmptyObjectOfTheModelsClass) {
  using M = TypeParam;
  using V = typename M::value;
  using I = typename M::index;
  using slot = kvl::mat_defaults<V, I>;
  const auto model = tfmt_of<V, I>(3, 3, {{1, 1, 1.0}, {2, 3, 2.0}});
  slot::set(*model);
  ASSERT_EQ(typeid(slot::get()), typeid(typename M::tfmt));
  EXPECT_TRUE(slot::get().is_null());
  EXPECT_TRUE(static_cast<const typename M::tfmt&>(slot::get()).entries().empty());
  // Only the class is taken over, so the model still holds both of its entries.
  EXPECT_EQ(entries_of(*model).size(), 2u);
  // Twice, then the registered object itself.
  using C = counted<V, I>;
  // The counter is static, so the checks use differences from this starting value.
  const int destroyed = C::destroyed;
  slot::set(C());
  slot::set(C());
  EXPECT_EQ(C::destroyed, destroyed + 3);  // two arguments, the first registered one
  // The argument is the registered object itself, so its replacement has to exist before it is
  // destroyed. This adds the fourth destruction and the clear below the fifth.
  slot::set(slot::get());
  EXPECT_EQ(typeid(slot::get()), typeid(C));
  slot::clear();
  EXPECT_EQ(C::destroyed, destroyed + 5);
  EXPECT_EQ(typeid(slot::get()), typeid(kvl::csr_class<V, I>));
}

using SpmatDefaultNames = SpmatTest;

TEST_F(SpmatDefaultNames, PerLetterRoutinesAndTheStartUpPair) {
  kvl_d_set_mat_default(kvl_test::tfmt<double, int32_t>());
  const kvl_dspmat_type d;
  EXPECT_EQ(&kvl_d_get_mat_default(d), &kvl_d_get_base_mat_default());
  EXPECT_EQ(&kvl_d_base_mat_default::get(), &kvl_d_get_base_mat_default());
  EXPECT_EQ(typeid(kvl_d_get_base_mat_default()), typeid(kvl_test::tfmt<double, int32_t>));
  kvl_lz_set_mat_default(kvl_test::tfmt<std::complex<double>, int64_t>());
  const auto& lazy = kvl_ls_get_base_mat_default();
  // Replaces the d object set above, while the lz slot keeps its own class.
  kvl_init_mat_defaults();
  EXPECT_EQ(typeid(kvl_s_get_base_mat_default()), typeid(kvl::csr_class<float, int32_t>));
  EXPECT_EQ(typeid(kvl_d_get_base_mat_default()), typeid(kvl::csr_class<double, int32_t>));
  EXPECT_EQ(typeid(kvl_c_get_base_mat_default()), typeid(kvl::csr_class<std::complex<float>, int32_t>));
  EXPECT_EQ(typeid(kvl_z_get_base_mat_default()), typeid(kvl::csr_class<std::complex<double>, int32_t>));
  EXPECT_EQ(typeid(kvl_lz_get_base_mat_default()), typeid(kvl_test::tfmt<std::complex<double>, int64_t>));
  using C = counted<float, int32_t>;
  kvl_s_set_mat_default(C());
  // Read after the temporary argument has died, so the one further destruction is the registered
  // object's, and the second clear adds none.
  const int destroyed = C::destroyed;
  kvl_clear_mat_defaults();
  kvl_clear_mat_defaults();
  EXPECT_EQ(C::destroyed, destroyed + 1);
  // An unchanged address shows that the common clear left the ls slot alone.
  EXPECT_EQ(&kvl_ls_get_base_mat_default(), &lazy);
  EXPECT_EQ(typeid(kvl_lz_get_base_mat_default()), typeid(kvl_test::tfmt<std::complex<double>, int64_t>));
  kvl_lz_clear_mat_default();
  EXPECT_EQ(typeid(kvl_lz_get_base_mat_default()), typeid(kvl::csr_class<std::complex<double>, int64_t>));
}

}  // namespace

// The weighted 2-norms of the value containers, with and without a work vector and a mask.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/base/modules/serial/vect_test_support.hpp"

namespace {

using namespace vc_test;

// Checks nrm2weight and nrm2weightmask, which multiply entries by weights, drop those whose mask
// entry is zero, and take the 2-norm of the products. The products go into the caller's work
// vector if one is passed, otherwise into a temporary, so weights and values stay unchanged. Bad
// operands give -1, and the masked form adds a code in info.
template <class T>
struct VectNorm : VectTest {};
TYPED_TEST_SUITE(VectNorm, ValueTypes);

TYPED_TEST(VectNorm, WeightedNormsFromTheTable) {
  using T = TypeParam;
  using R = typename kvl::type_traits<T>::real_type;
  const R nan = std::numeric_limits<R>::quiet_NaN();
  kvl::vect<T> w = holding<T>({3, 4}), x = holding<T>({1, 1}), empty;
  // 1*3 and 1*4 give sqrt(9 + 16) = 5. A container without storage has norm 0, but missing weights
  // give -1.
  EXPECT_EQ(x.nrm2weight(2, w), R(5));
  EXPECT_EQ(empty.nrm2weight(2, w), R(0));
  EXPECT_EQ(x.nrm2weight(2, empty), R(-1));
  EXPECT_EQ(entries(w), vals<T>({3, 4}));
  EXPECT_EQ(entries(x), vals<T>({1, 1}));

  struct Case {
    std::vector<R> id;
    R expected;
  };
  // A zero mask entry, -0.0 included, drops its product; NaN does not count as zero. Entries past
  // the end of a short mask count, so {0} gives 4, and mask entries beyond n are ignored.
  const std::vector<Case> cases{
      {{0, 1}, 4}, {{0, 0}, 0}, {{-0.0, 1}, 4}, {{nan, 1}, 5}, {{1, 1}, 5}, {{1}, 5}, {{0}, 4}, {{2, 0, 7}, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.id));
    kvl::vect<T> id;
    std::vector<T> a;
    for (R r : c.id) a.push_back(T(r));
    id.bld_x(view(a));
    int32_t info = -5;
    EXPECT_EQ(x.nrm2weightmask(2, w, id, info), c.expected);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(entries(w), vals<T>({3, 4}));
  }
  int32_t info = -5;
  EXPECT_EQ(x.nrm2weightmask(2, empty, x, info), R(-1));
  EXPECT_EQ(info, -1);
  info = -5;
  EXPECT_EQ(empty.nrm2weightmask(2, w, x, info), R(0));
  EXPECT_EQ(info, 0);
  info = -5;
  // A mask without storage gives 0, unlike one that is merely too short.
  EXPECT_EQ(x.nrm2weightmask(2, w, empty, info), R(0));
  EXPECT_EQ(info, 0);
}

TYPED_TEST(VectNorm, TheWorkVectorKeepsTheProducts) {
  using T = TypeParam;
  using R = typename kvl::type_traits<T>::real_type;
  kvl::vect<T> w = holding<T>({3, 4}), x = holding<T>({1, 2}), aux = holding<T>({0, 0, 7});
  // Products 3 and 8 overwrite the first two entries; the 7 beyond n must survive.
  EXPECT_EQ(x.nrm2weight(2, w, &aux), std::sqrt(R(9 + 64)));
  EXPECT_EQ(entries(aux), vals<T>({3, 8, 7}));
  kvl::vect<T> id = holding<T>({1, 0, 1});
  aux = holding<T>({0, 0, 7});
  int32_t info = -5;
  EXPECT_EQ(x.nrm2weightmask(2, w, id, info, &aux), R(3));
  EXPECT_EQ(info, 0);
  EXPECT_EQ(entries(aux), vals<T>({3, 0, 7}));
}

TYPED_TEST(VectNorm, AShortOrMissingWorkVectorGivesMinusOne) {
  using T = TypeParam;
  using R = typename kvl::type_traits<T>::real_type;
  kvl::vect<T> w = holding<T>({3, 4}), x = holding<T>({1, 1}), id = holding<T>({1, 1});
  kvl::vect<T> shorter = holding<T>({0}), none;
  EXPECT_EQ(x.nrm2weight(2, w, &shorter), R(-1));
  EXPECT_EQ(x.nrm2weight(2, w, &none), R(-1));
  kvl_test::reset_error_state();
  struct Case {
    int32_t n;
    kvl::vect<T>* aux;
    bool pending;
    int32_t info;
  };
  // In the last case one entry suffices for n = 1, so the failure comes from the error pushed
  // beforehand.
  for (const Case& c : {Case{2, &shorter, false, 36}, Case{-1, &shorter, false, 10}, Case{2, &none, false, 1124},
                        Case{1, &shorter, true, 4001}}) {
    SCOPED_TRACE(c.info);
    if (c.pending) kvl_errpush(4010, "earlier");
    int32_t info = -5;
    EXPECT_EQ(x.nrm2weightmask(c.n, w, id, info, c.aux), R(-1));
    EXPECT_EQ(info, c.info);
    kvl_test::reset_error_state();
  }
}

// A weight vector whose storage holds no values gives an empty work copy.
TYPED_TEST(VectNorm, WeightsWithoutValues) {
  using T = TypeParam;
  using R = typename kvl::type_traits<T>::real_type;
  kvl::vect<T> w, x = holding<T>({1, 1}), id = holding<T>({1, 1});
  // Storage that exists but holds no values yields 0, not the -1 given for missing storage.
  w.v.reset(new other_vect<T>);
  EXPECT_EQ(x.nrm2weight(2, w), R(0));
  int32_t info = -5;
  EXPECT_EQ(x.nrm2weightmask(2, w, id, info), R(0));
  EXPECT_EQ(info, 0);
}

template <class T>
struct VectNormComplex : VectTest {};
TYPED_TEST_SUITE(VectNormComplex, bv_test::ComplexTypes);

// Complex weights and masks count by their moduli.
TYPED_TEST(VectNormComplex, ModuliWeightAndMask) {
  using T = TypeParam;
  using R = typename T::value_type;
  kvl::vect<T> w, x = holding<T>({1, 1}), id;
  // Both first entries are purely imaginary: real parts alone would lose the weight 3 and mask out
  // its product.
  const std::vector<T> wa{T(0, 3), T(4, 0)}, ia{T(0, 1), T(0, 0)};
  w.bld_x(view(wa));
  id.bld_x(view(ia));
  EXPECT_EQ(x.nrm2weight(2, w), R(5));
  int32_t info = -5;
  EXPECT_EQ(x.nrm2weightmask(2, w, id, info), R(3));
  EXPECT_EQ(info, 0);
}

using VectNormDeath = VectTest;

TEST_F(VectNormDeath, AWorkVectorThatCannotBeHadEndsTheRun) {
  kvl::vect<double> w = holding<double>({3, 4}), x = holding<double>({1, 1});
  // The statement runs in a child process, so neither the armed fault nor the exit reaches the
  // test program itself.
  EXPECT_EXIT(
      {
        kvl::alloc_fault::arm(0);
        x.nrm2weight(2, w);
      },
      ::testing::ExitedWithCode(1), "Error allocating [0-9]+ bytes");
}

}  // namespace

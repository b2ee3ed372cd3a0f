// COO storage classes over the eight members: the default object, the size queries and the
// memory estimate, the status accessors, the transposes, free, deep copies, and the defaults
// of the value-typed class that take a COO argument.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "tests/base/modules/serial/coo_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using coo_test::Members;

// Checks the COO storage classes as containers: what an object answers before it holds arrays, how
// size, order and memory estimate follow from its arrays and status, and what transposing, freeing
// and copying keep or drop. The arrays ia, ja and val can be absent independently, and absent
// differs from present with length 0. The order is held in a sort status, and the queries answer
// from it rather than from the header's sorted flag. A second suite calls base-class defaults that
// take a COO argument and expects an error from each.
template <class M>
struct CooClass : kvl_test::ErrorStateTest {};
TYPED_TEST_SUITE(CooClass, Members);

TYPED_TEST(CooClass, DefaultObjectAnswersFromItsEmptyState) {
  typename TypeParam::coo a;
  // -1 says that no array is present, as opposed to 0 for a present but empty one.
  EXPECT_EQ(a.get_size(), -1);
  EXPECT_EQ(a.get_nzeros(), 0);
  EXPECT_EQ(a.get_sort_status(), 0);
  EXPECT_FALSE(a.is_sorted() || a.is_by_rows() || a.is_by_cols());
  EXPECT_TRUE(a.is_null());
  EXPECT_EQ(a.get_fmt(), "COO  ");
  EXPECT_EQ(a.sizeof_(), TypeParam::wide ? 24 : 12);
}

TYPED_TEST(CooClass, SizeIsTheShortestPresentArray) {
  typename TypeParam::coo a;
  a.ia.allocate(10), a.ja.allocate(8), a.val.allocate(12);
  // The shortest of 10, 8 and 12 counts, since an entry needs a slot in all three arrays.
  EXPECT_EQ(a.get_size(), 8);
  typename TypeParam::coo b;
  b.val.allocate(5);
  EXPECT_EQ(b.get_size(), 5);
  b.ja.allocate(0);  // present and empty is not absent
  EXPECT_EQ(b.get_size(), 0);
}

TYPED_TEST(CooClass, SizeofCountsThePresentArraysAfterStartUp) {
  const int64_t sp = kvl_sizeof_sp, dp = kvl_sizeof_dp;
  // The value sizes come from these globals, so the test sets them and puts the old ones back at
  // the end for the tests that follow. For s the sum is 12 + 200 * 4 for the indices + 100 * 4 =
  // 1212, for z 12 + 200 * 4 + 100 * 16 = 2412.
  kvl_sizeof_sp = 4, kvl_sizeof_dp = 8;
  typename TypeParam::coo a;
  a.ia.allocate(100), a.ja.allocate(100), a.val.allocate(100);
  const std::string p = TypeParam::prefix();
  const int64_t want = p == "s" ? 1212 : p == "d" || p == "c" ? 1612 : p == "z" ? 2412 : p == "ls" ? 2024
                       : p == "ld" || p == "lc"                 ? 2424
                                                                : 3224;
  EXPECT_EQ(a.sizeof_(), want) << p;
  kvl_sizeof_sp = sp, kvl_sizeof_dp = dp;
}

TYPED_TEST(CooClass, SortStatusDrivesTheQueriesAndTheHeaderFlag) {
  typename TypeParam::coo a;
  a.set_sort_status(2);
  EXPECT_TRUE(a.is_by_cols() && a.is_sorted() && a.sorted);
  EXPECT_FALSE(a.is_by_rows());
  // An unknown status is stored as given, but it counts as no order, and the header flag follows
  // it to false.
  a.set_sort_status(7);
  EXPECT_EQ(a.get_sort_status(), 7);
  EXPECT_FALSE(a.is_sorted() || a.is_by_rows() || a.is_by_cols() || a.sorted);
  a.set_by_rows();
  EXPECT_TRUE(a.is_by_rows() && a.sorted);
  a.set_sorted(false);  // the header flag alone
  EXPECT_TRUE(a.is_sorted());
  a.set_by_cols();
  EXPECT_TRUE(a.is_by_cols() && a.sorted);
  if constexpr (TypeParam::wide) {
    // The 8-byte members have a setter for each integer width; 2^40 does not fit in 32 bits and
    // shows that the count is not narrowed.
    a.iset_nzeros(-1);
    EXPECT_EQ(a.get_nzeros(), -1);
    a.lset_nzeros(int64_t(1) << 40);
    EXPECT_EQ(a.get_nzeros(), int64_t(1) << 40);
  } else {
    a.set_nzeros(-1);
    EXPECT_EQ(a.get_nzeros(), -1);
  }
  EXPECT_EQ(a.get_state(), kvl_spmat_null_);
}

TYPED_TEST(CooClass, TransposeSwapsTheIndexArraysAndForgetsTheOrder) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  typename TypeParam::coo a;
  coo_test::load<V, I>(a, 3, 5, {{1, 2, V(1)}, {3, 5, V(2)}});
  a.set_by_rows();
  a.set_asb();
  a.duplicate = 1;
  // Set before the transpose to see which survive: upper must flip, while the other three hold for
  // the transpose as well.
  a.triangle = a.upper = a.unitd = a.symmetric = true;
  const I* rows = a.ia.data();
  a.transp_1mat();
  EXPECT_EQ(a.m, 5);
  EXPECT_EQ(a.n, 3);
  EXPECT_EQ(a.ja.data(), rows);  // exchanged, not copied
  EXPECT_EQ((coo_test::entries(a)), (std::vector<coo_test::Triplet<V, I>>{{2, 1, V(1)}, {5, 3, V(2)}}));
  EXPECT_EQ(a.get_sort_status(), 0);
  EXPECT_FALSE(a.sorted || a.upper);
  EXPECT_TRUE(a.triangle && a.unitd && a.symmetric && a.is_asb());
  EXPECT_EQ(a.get_dupl(), 1);
  // Two transposes give back the shape, the entries and upper, but not the row order, which the
  // first one discarded.
  a.transp_1mat();
  EXPECT_EQ(a.m, 3);
  EXPECT_EQ((coo_test::entries(a)), (std::vector<coo_test::Triplet<V, I>>{{1, 2, V(1)}, {3, 5, V(2)}}));
  EXPECT_TRUE(a.upper);
  EXPECT_EQ(a.get_sort_status(), 0);
}

TYPED_TEST(CooClass, ConjugateTransposeConjugatesEverySlotOfComplexValues) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  typename TypeParam::coo a;
  V v{};
  if constexpr (kvl::type_traits<V>::is_complex) v = V(1, 2); else v = V(3);
  // One entry in arrays of length 4, with every value slot filled next: the conjugation runs over
  // the array length, not the count of 1.
  coo_test::load<V, I>(a, 2, 4, {{1, 3, v}}, 4);
  for (int64_t k = 0; k < 4; ++k) a.val[k] = v;
  a.transc_1mat();
  EXPECT_EQ(a.m, 4);
  EXPECT_EQ(a.ia[0], 3);
  for (int64_t k = 0; k < 4; ++k) {
    if constexpr (kvl::type_traits<V>::is_complex) EXPECT_EQ(a.val[k], V(1, -2)) << k;
    else EXPECT_EQ(a.val[k], v);
  }
  typename TypeParam::coo b;  // no values: transposed only
  b.m = 2;
  // Without values there is nothing to conjugate; the sizes are exchanged all the same and no
  // error is raised.
  b.transc_1mat();
  EXPECT_EQ(b.n, 2);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(CooClass, FreeKeepsThePolicyAndTheFlags) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  typename TypeParam::coo a;
  coo_test::load<V, I>(a, 3, 3, {{1, 1, V(1)}, {2, 2, V(2)}});
  a.set_by_rows();
  a.set_asb();
  a.set_dupl(1);
  a.set_upper(true);
  a.set_triangle(true);
  // The arrays, sizes, count and sort status go, but the duplicate policy and the triangle and
  // upper flags stay.
  a.free();
  EXPECT_TRUE(a.is_null());
  EXPECT_EQ(a.m, 0);
  EXPECT_EQ(a.n, 0);
  EXPECT_EQ(a.nnz, 0);
  EXPECT_FALSE(a.ia.allocated() || a.ja.allocated() || a.val.allocated());
  EXPECT_EQ(a.get_sort_status(), 0);
  EXPECT_FALSE(a.sorted);
  EXPECT_EQ(a.get_dupl(), 1);
  EXPECT_TRUE(a.upper && a.triangle);
  a.free();  // again, and on a default object
  typename TypeParam::coo().free();
  EXPECT_EQ(a.get_size(), -1);
}

TYPED_TEST(CooClass, CopiesAreDeepAndKeepAbsentArraysAbsent) {
  using V = typename TypeParam::value;
  typename TypeParam::coo a;
  a.val.allocate(4);
  for (int64_t k = 0; k < 4; ++k) a.val[k] = V(k + 1);
  a.nnz = 4;
  a.m = 7;
  a.set_by_cols();
  typename TypeParam::coo b(a);
  EXPECT_FALSE(b.ia.allocated() || b.ja.allocated());
  ASSERT_EQ(b.val.size(), 4);
  EXPECT_NE(b.val.data(), a.val.data());
  b.val[0] = V(9);
  EXPECT_EQ(a.val[0], V(1));
  EXPECT_EQ(b.m, 7);
  EXPECT_EQ(b.nnz, 4);
  EXPECT_EQ(b.get_sort_status(), 2);
  typename TypeParam::coo c;
  c.ia.allocate(3);
  // Assignment has to release the ia that c already owns, because a has none.
  c = a;
  EXPECT_FALSE(c.ia.allocated());
  EXPECT_EQ(c.val[3], V(4));
}

TYPED_TEST(CooClass, FactoryAndCloneMakeCooObjects) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  typename TypeParam::coo a;
  coo_test::load<V, I>(a, 2, 2, {{2, 1, V(5)}});
  // The new object is of the COO class itself but takes nothing over: a holds an entry, e has no
  // arrays.
  auto e = a.make_empty();
  ASSERT_TRUE(e);
  EXPECT_EQ(typeid(*e), typeid(typename TypeParam::coo));
  EXPECT_EQ(e->get_size(), -1);
}

// The defaults of the value-typed class that take a COO object: reached with one, they
// report a missing override under their own names and leave the COO object alone.
template <class M>
struct CooArguments : kvl_test::ErrorStateTest {};
TYPED_TEST_SUITE(CooArguments, Members);

TYPED_TEST(CooArguments, ReachTheDefaultsAndAnswerSevenHundred) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  using Mat = kvl::base_mat<V, I>;
  using Coo = typename TypeParam::coo;
  struct Row {
    std::string name;
    std::function<int32_t(Mat&, Coo&)> call;
  };
  // Each call returns info, which starts at -1, so a default that did not set it could not pass
  // for 700. tril and triu are also given their optional second output.
  std::vector<Row> rows = {
      {"to_coo", [](Mat& a, Coo& b) { int32_t i = -1; return a.cp_to_coo(b, i), i; }},
      {"from_coo", [](Mat& a, Coo& b) { int32_t i = -1; return a.cp_from_coo(b, i), i; }},
      {"csgetblk", [](Mat& a, Coo& b) { int32_t i = -1; return a.csgetblk(1, 1, b, i), i; }},
      {"csclip", [](Mat& a, Coo& b) { int32_t i = -1; return a.csclip(b, i), i; }},
      {"tril", [](Mat& a, Coo& b) { int32_t i = -1; Coo u; return a.tril(b, i, {}, &u), i; }},
      {"triu", [](Mat& a, Coo& b) { int32_t i = -1; Coo l; return a.triu(b, i, {}, &l), i; }},
  };
  const auto check = [](const std::string& name, auto&& call, auto& b) {
    Mat a;
    // One entry at (1, 2) gives the checks something to lose: a default that cleared or rebuilt b
    // would change nnz, ja or the state.
    coo_test::load(b, decltype(b.m)(2), decltype(b.m)(2), {{1, 2, V(3)}});
    EXPECT_EQ(call(a, b), 700) << name;
    const auto recs = kvl_test::pop_error_records();
    ASSERT_EQ(recs.size(), 1u) << name;
    EXPECT_EQ(recs[0].name, name);
    EXPECT_EQ(recs[0].text, "NULL");
    EXPECT_EQ(b.nnz, 1) << name;
    EXPECT_EQ(b.ja[0], 2) << name;
    EXPECT_EQ(b.get_state(), kvl_spmat_bld_) << name;
  };
  for (auto& r : rows) {
    Coo b;
    check(r.name, r.call, b);
  }
}

}  // namespace

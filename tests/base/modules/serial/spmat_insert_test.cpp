// Insertion into the sparse matrix containers over the eight members: COO's build state
// appends inside the window, the update state after reinit adds or overwrites by the policy,
// the state checks, and the vector form with its vectors' storage checked.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "korvel/base/modules/serial/kvl_spmat.hpp"
#include "korvel/base/modules/serial/kvl_vect.hpp"
#include "tests/base/modules/serial/spmat_test_support.hpp"

namespace {

using namespace spmat_test;

template <class M>
struct SpmatInsert : SpmatTest {};
TYPED_TEST_SUITE(SpmatInsert, Members);

// Three arrays of triplets.
template <class V, class I>
struct Batch {
  // Parallel arrays: element k of ia, ja and val together make triplet k.
  std::vector<I> ia, ja;
  std::vector<V> val;
  Batch(const Entries<I>& e) {  // NOLINT
    for (const auto& t : e) ia.push_back(t.i), ja.push_back(t.j), val.push_back(val_of(t.v));
  }
  // The member val hides the support function of that name inside this struct, hence the qualified
  // call.
  static V val_of(double x) { return spmat_test::val<V>(x); }
  I size() const { return static_cast<I>(ia.size()); }
};

TYPED_TEST(SpmatInsert, BuildStateAppendsTheTripletsInsideTheWindow) {
  using M = TypeParam;
  using V = typename M::value;
  using I = typename M::index;
  typename M::mat c;
  int32_t info = -1;
  c.csall(4, 4, info);
  // Against the window of rows 2 to 3 and columns 1 to 3, (1, 1) and (4, 2) fail on the row and
  // (3, 4) on the column. The other two stay in the order given, unsorted.
  const Batch<V, I> b({{1, 1, 1.0}, {4, 2, 2.0}, {2, 3, 3.0}, {3, 4, 4.0}, {2, 2, 5.0}});
  c.csput_a(b.size(), b.ia, b.ja, b.val, 2, 3, 1, 3, info);  // rows 2..3, columns 1..3
  EXPECT_EQ(info, 0);
  EXPECT_EQ(stored(static_cast<const typename M::coo&>(*c.a)), (Entries<I>{{2, 3, 3.0}, {2, 2, 5.0}}));
  // A count of zero is a success that adds nothing, even with filled arrays and the whole matrix
  // as window.
  c.csput_a(0, b.ia, b.ja, b.val, 1, 4, 1, 4, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(c.get_nzeros(), I(2));
  EXPECT_TRUE(c.is_bld());
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(SpmatInsert, UpdatesNeedReinitAndFollowThePolicy) {
  using M = TypeParam;
  using V = typename M::value;
  using I = typename M::index;
  const Batch<V, I> b({{1, 2, 10.0}, {2, 2, 20.0}});
  for (int32_t policy : {kvl_dupl_add_, kvl_dupl_ovwrt_}) {
    SCOPED_TRACE(policy);
    typename M::mat c;
    build(c, 2, 2, {{1, 2, 1.0}, {2, 1, 2.0}});
    int32_t info = -1;
    c.cscnv_ip(info, "COO");
    ASSERT_EQ(info, 0);
    // The conversion has ended the build state and no update state is open yet, so the container
    // refuses and leaves a record under its own name.
    c.csput_a(b.size(), b.ia, b.ja, b.val, 1, 2, 1, 2, info);
    EXPECT_EQ(info, kvl_err_invalid_mat_state_);
    EXPECT_EQ(records(), (Records{{kvl_err_invalid_mat_state_, "csput_a"}}));
    // False keeps the stored values. With them cleared, adding and overwriting would both give 10
    // at (1, 2); kept, adding gives 1 + 10 = 11 and the policies can be told apart.
    c.reinit(false);
    c.set_dupl(policy);
    c.csput_a(b.size(), b.ia, b.ja, b.val, 1, 2, 1, 2, info);
    EXPECT_EQ(info, 0);
    // (2, 2) is not stored: dropped.
    EXPECT_EQ(stored(static_cast<const typename M::coo&>(*c.a)),
              (Entries<I>{{1, 2, policy == kvl_dupl_add_ ? 11.0 : 10.0}, {2, 1, 2.0}}));
  }
}

TYPED_TEST(SpmatInsert, CompressedClassesRefuseTheBuildStateThemselves) {
  using M = TypeParam;
  SPMAT_NEEDS_CSR(M);
  SPMAT_NEEDS_CSC(M);
  using V = typename M::value;
  using I = typename M::index;
  const Batch<V, I> b({{1, 1, 1.0}});
  for (const char* type : {"CSR", "CSC"}) {
    SCOPED_TRACE(type);
    typename M::mat c;
    int32_t info = -1;
    c.csall(2, 2, info, std::nullopt, type);
    // The container lets a matrix in the build state through, whatever its class; here the refusal
    // comes from the compressed storage, which takes no new entries in that state.
    c.csput_a(b.size(), b.ia, b.ja, b.val, 1, 2, 1, 2, info);
    EXPECT_EQ(info, kvl_err_invalid_mat_state_);
    const auto r = records();
    ASSERT_EQ(r.size(), 1u);  // the storage's record alone
    EXPECT_EQ(r[0].first, kvl_err_invalid_mat_state_);
  }
}

TYPED_TEST(SpmatInsert, TheVectorFormTakesTheVectorsArrays) {
  using M = TypeParam;
  using V = typename M::value;
  using I = typename M::index;
  const Batch<V, I> b({{1, 1, 1.0}, {3, 2, 2.0}, {2, 2, 3.0}});
  // Builds a vect from a std::vector through a view of its elements. The decay strips the const
  // reference that a[0] yields, leaving the element type for both index and value arrays.
  const auto vec = [](const auto& a) {
    kvl::vect<std::decay_t<decltype(a[0])>> x;
    x.bld_x(kvl::StridedView<const std::decay_t<decltype(a[0])>>(a.data(), static_cast<int64_t>(a.size())));
    return x;
  };
  auto ia = vec(b.ia), ja = vec(b.ja);
  auto vv = vec(b.val);
  typename M::mat c;
  int32_t info = -1;
  c.csall(3, 3, info);
  // Rows 1 to 2 leave out (3, 2), the second triplet, so the matrix ends with two entries.
  c.csput_v(3, ia, ja, vv, 1, 2, 1, 3, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(stored(static_cast<const typename M::coo&>(*c.a)), (Entries<I>{{1, 1, 1.0}, {2, 2, 3.0}}));
  // More triplets than the vectors hold: the storage's 35.
  c.csput_v(4, ia, ja, vv, 1, 3, 1, 3, info);
  EXPECT_EQ(info, 35);
  const auto r = records();
  ASSERT_FALSE(r.empty());
  // Only the first record is checked, as callers may add records around the storage's.
  EXPECT_EQ(r.front().first, 35);
  // A vector without storage: 1121 with a record of the container's.
  kvl::vect<I> none;
  c.csput_v(1, none, ja, vv, 1, 3, 1, 3, info);
  EXPECT_EQ(info, kvl_err_invalid_mat_state_);
  EXPECT_EQ(records(), (Records{{kvl_err_invalid_mat_state_, "csput_v"}}));
  // Still the two entries of the first call: neither failed insertion added anything.
  EXPECT_EQ(c.get_nzeros(), I(2));
}

}  // namespace

// A sparse matrix container without storage, over the eight members: the queries' neutral
// answers, one 1121 record under each operation's routine name, and the operations that push
// nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "korvel/base/modules/serial/kvl_spmat.hpp"
#include "korvel/base/modules/serial/kvl_vect.hpp"
#include "tests/base/modules/serial/spmat_test_support.hpp"

namespace {

using namespace spmat_test;

// Runs the container interface on objects that were just default constructed and so hold no
// storage. Operations fall into two groups: those that report the invalid state through one error
// record, and those that succeed or do nothing silently. Queries belong to the silent group and
// return fixed values. The error stack is shared state, so the tests compare its whole content or
// its count, which also catches surplus records.
template <class M>
struct SpmatEmpty : SpmatTest {};
TYPED_TEST_SUITE(SpmatEmpty, Members);

TYPED_TEST(SpmatEmpty, QueriesGiveTheirNeutralAnswers) {
  using M = TypeParam;
  using I = typename M::index;
  const typename M::mat c;
  EXPECT_EQ(c.get_nrows(), I(0));
  EXPECT_EQ(c.get_ncols(), I(0));
  EXPECT_EQ(c.get_nzeros(), I(0));
  EXPECT_EQ(c.get_size(), I(0));
  EXPECT_EQ(c.get_nz_row(1), I(0));
  EXPECT_EQ(c.sizeof_(), 0);
  EXPECT_EQ(c.get_dupl(), -1);
  EXPECT_EQ(c.get_fmt(), "NULL ");
  EXPECT_TRUE(c.is_null());
  EXPECT_TRUE(c.is_host());
  EXPECT_TRUE(c.is_sync());
  // The loop folds all these flags into one check. Host and sync are absent because they answer
  // true without storage.
  for (bool f : {c.is_bld(), c.is_upd(), c.is_asb(), c.is_sorted(), c.is_by_rows(), c.is_by_cols(), c.is_triangle(),
                 c.is_symmetric(), c.is_unit(), c.is_upper(), c.is_lower(), c.is_repeatable_updates(), c.is_dev()})
    EXPECT_FALSE(f);
  if constexpr (M::narrow) {
    EXPECT_FALSE(c.is_remote_build());
    EXPECT_FALSE(c.ad || c.and_ || c.rmta);
  }
  // Checked last, so it covers every query above: none may push a record.
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// Table-driven: each row pairs an operation with the routine name its record must carry. That name
// can differ from the method called, as reall reports "reallocate_nz" and asb adds the member's
// prefix.
TYPED_TEST(SpmatEmpty, EachOperationWithAnErrorPathPushesOne1121) {
  using M = TypeParam;
  using I = typename M::index;
  using V = typename M::value;
  using mat = typename M::mat;
  struct row {
    std::string name;
    std::function<int32_t(mat&)> op;  // returns the status (1121 where there is none)
  };
  const I one = 1;
  const V v{};
  // Adapts operations that return no status by returning the expected code itself. For these rows
  // the status check holds trivially and the record comparison does the work. The inner lambda
  // copies f because it outlives this call.
  const auto none = [](auto f) {
    return [f](mat& c) {
      f(c);
      return kvl_err_invalid_mat_state_;
    };
  };
  std::vector<row> rows = {
      {"reallocate_nz", none([](mat& c) { c.reall(10); })},
      {"trim", none([](mat& c) { c.trim(); })},
      {M::prefix() + "_asb", none([](mat& c) { c.asb(); })},
      {"reinit", none([](mat& c) { c.reinit(); })},
      {"set_null", none([](mat& c) { c.set_null(); })},
      {"set_bld", none([](mat& c) { c.set_bld(); })},
      {"set_upd", none([](mat& c) { c.set_upd(); })},
      {"set_asb", none([](mat& c) { c.set_asb(); })},
      {"set_dupl", none([](mat& c) { c.set_dupl(kvl_dupl_ovwrt_); })},
      {"set_sorted", none([](mat& c) { c.set_sorted(); })},
      {"set_triangle", none([](mat& c) { c.set_triangle(true); })},
      {"set_symmetric", none([](mat& c) { c.set_symmetric(); })},
      {"set_unit", none([](mat& c) { c.set_unit(false); })},
      {"set_lower", none([](mat& c) { c.set_lower(); })},
      {"set_upper", none([](mat& c) { c.set_upper(); })},
      {"csput_a",
       [&](mat& c) {
         // Starts at -1, so a call that never writes its status cannot pass for one that reports
         // 1121.
         int32_t info = -1;
         c.csput_a(1, std::span(&one, 1), std::span(&one, 1), std::span(&v, 1), 1, 1, 1, 1, info);
         return info;
       }},
      {"csput_v",
       [](mat& c) {
         // The vectors stay without any content, since the missing storage has to be noticed
         // before they matter.
         kvl::vect<I> ia, ja;
         kvl::vect<V> vv;
         int32_t info = -1;
         c.csput_v(1, ia, ja, vv, 1, 1, 1, 1, info);
         return info;
       }},
      {"cscnv",
       [](mat& c) {
         // Conversion into a container and conversion into a storage object (the next row) both
         // report "cscnv"; only the in-place form has a name of its own.
         mat b;
         int32_t info = -1;
         c.cscnv_np(b, info, "COO");
         return info;
       }},
      {"cscnv",
       [](mat& c) {
         typename M::tfmt b;
         int32_t info = -1;
         c.cscnv_base(b, info);
         return info;
       }},
      {"cscnv_ip",
       [](mat& c) {
         int32_t info = -1;
         c.cscnv_ip(info);
         return info;
       }},
  };
  if constexpr (M::narrow) {
    rows.push_back({"set_nrows", none([](mat& c) { c.set_nrows(3); })});
    rows.push_back({"set_ncols", none([](mat& c) { c.set_ncols(3); })});
  } else {
    // Wide members have two setters per dimension, one for each index width, and both report the
    // same routine name.
    rows.push_back({"set_nrows", none([](mat& c) { c.set_lnrows(3); })});
    rows.push_back({"set_nrows", none([](mat& c) { c.set_inrows(3); })});
    rows.push_back({"set_ncols", none([](mat& c) { c.set_lncols(3); })});
    rows.push_back({"set_ncols", none([](mat& c) { c.set_incols(3); })});
  }
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // A new container for each row keeps one operation from affecting the next. Nothing else here
    // clears the error stack, so records() has to empty it for the single-record comparison to
    // hold on every pass.
    mat c;
    EXPECT_EQ(r.op(c), kvl_err_invalid_mat_state_);
    EXPECT_EQ(records(), (Records{{kvl_err_invalid_mat_state_, r.name}}));
    // A refused operation must not create storage as a side effect.
    EXPECT_FALSE(c.a);
  }
}

TYPED_TEST(SpmatEmpty, GetNeighLeavesNeighAsItWas) {
  using M = TypeParam;
  using I = typename M::index;
  typename M::mat c;
  kvl::Array1<I> neigh;
  neigh.allocate(2);
  // The values 7 and 8, and -5 for the count, are markers: finding them afterwards shows that
  // neither the array nor the count was written.
  neigh[0] = 7, neigh[1] = 8;
  I n = -5;
  int32_t info = -1;
  c.get_neigh(1, neigh, n, info);
  EXPECT_EQ(info, kvl_err_invalid_mat_state_);
  EXPECT_EQ(records(), (Records{{kvl_err_invalid_mat_state_, "get_neigh"}}));
  ASSERT_EQ(neigh.size(), 2);
  EXPECT_EQ(neigh[0], I(7));
  EXPECT_EQ(neigh[1], I(8));
  EXPECT_EQ(n, I(-5));
}

TYPED_TEST(SpmatEmpty, TheOtherOperationsPushNothing) {
  using M = TypeParam;
  typename M::mat c, b;
  int32_t info = -1;
  c.set_repeatable_updates();
  c.set_sync();
  c.set_host();
  c.set_dev();
  c.sync();
  c.free();
  c.clean_zeros(info);
  EXPECT_EQ(info, 0);
  // Reset before each call, so a 0 left by the previous one cannot satisfy the next check.
  info = -1;
  c.move_alloc(b, info);
  EXPECT_EQ(info, 0);
  info = -1;
  c.clone(b, info);
  EXPECT_EQ(info, 0);
  // Cloning a container without storage succeeds and yields another one without storage.
  EXPECT_FALSE(b.a);
  if constexpr (M::narrow) {
    c.set_remote_build();
    EXPECT_TRUE(c.is_remote_build());
    c.free();  // only the remote-build setting changes
    EXPECT_FALSE(c.is_remote_build());
  }
  // Covers the whole sequence, including the narrow-only part: no call above may have left a
  // record.
  EXPECT_EQ(kvl_get_numerr(), 0);
  EXPECT_FALSE(c.a);
}

}  // namespace

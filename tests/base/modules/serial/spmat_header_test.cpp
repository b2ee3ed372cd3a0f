// Header queries and setters of the sparse matrix containers with storage, over the eight
// members: each answer is the storage's (is_lower: not is_upper), the flag setters' defaults,
// the row and column setters, the remote-build pair and sizeof.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "korvel/base/modules/serial/kvl_spmat.hpp"
#include "tests/base/modules/serial/spmat_test_support.hpp"

namespace {

using namespace spmat_test;

// An empty fixture of its own, so that the typed suite below runs each TYPED_TEST body once for
// each entry of Members, with TypeParam as M.
template <class M>
struct SpmatHeader : SpmatTest {};
TYPED_TEST_SUITE(SpmatHeader, Members);

// Runs one comparison lambda over three storages in turn: COO in the build state, COO after an
// in-place conversion, and TFMT. The container is read on one side and its storage on the other,
// so an accessor that kept a stale answer of its own would differ after a change of storage.
TYPED_TEST(SpmatHeader, QueriesAnswerAsTheStorage) {
  using M = TypeParam;
  using V = typename M::value;
  using I = typename M::index;
  typename M::mat c;
  // The last argument is the room asked for: get_size must say 9 below although three entries are
  // stored.
  build(c, 3, 4, {{1, 1, 1.0}, {2, 3, 2.0}, {2, 1, 3.0}}, I(9));
  // The flags are set on the storage, not through the container, so a true answer from the
  // container can only come from forwarding.
  c.a->set_triangle(true), c.a->set_upper(true), c.a->set_symmetric(true), c.a->set_unit(true);
  c.a->set_repeatable_updates(true), c.a->set_dupl(kvl_dupl_err_);
  const auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    const auto& s = *c.a;
    EXPECT_EQ(c.get_nrows(), s.get_nrows());
    EXPECT_EQ(c.get_ncols(), s.get_ncols());
    EXPECT_EQ(c.get_nzeros(), s.get_nzeros());
    EXPECT_EQ(c.get_size(), s.get_size());
    EXPECT_EQ(c.get_nz_row(2), s.get_nz_row(2));
    EXPECT_EQ(c.get_dupl(), s.get_dupl());
    EXPECT_EQ(c.get_fmt(), s.get_fmt());
    EXPECT_EQ(c.sizeof_(), s.sizeof_());
    EXPECT_EQ(c.is_sorted(), s.is_sorted());
    EXPECT_EQ(c.is_by_rows(), s.is_by_rows());
    EXPECT_EQ(c.is_by_cols(), s.is_by_cols());
    EXPECT_EQ(c.is_triangle(), s.is_triangle());
    EXPECT_EQ(c.is_symmetric(), s.is_symmetric());
    EXPECT_EQ(c.is_unit(), s.is_unit());
    EXPECT_EQ(c.is_upper(), s.is_upper());
    // The one query compared with a negation instead of its namesake: the container's is_lower and
    // the storage's differ once the triangle flag is off, as LowerIsNotUpper shows.
    EXPECT_EQ(c.is_lower(), !s.is_upper());
    EXPECT_EQ(c.is_repeatable_updates(), s.is_repeatable_updates());
    EXPECT_EQ(c.is_sync(), s.is_sync());
    EXPECT_EQ(c.is_host(), s.is_host());
    EXPECT_EQ(c.is_dev(), s.is_dev());
  };
  check("build state");
  // Fixed values, since the comparisons above would also pass if both sides were wrong: row 2
  // holds (2, 3) and (2, 1), so the count is 2.
  EXPECT_EQ(c.get_nz_row(2), I(2));
  EXPECT_EQ(c.get_size(), I(9));
  EXPECT_TRUE(c.is_upper());
  int32_t info = -1;
  c.cscnv_ip(info, "COO");
  check("assembled");
  EXPECT_TRUE(c.is_by_rows());
  c.a = tfmt_of<V, I>(2, 2, {{1, 1, 1.0}});
  check("TFMT");
  kvl_clean_errstack();  // TFMT has no row count of its own
}

TYPED_TEST(SpmatHeader, LowerIsNotUpper) {
  using M = TypeParam;
  typename M::mat c;
  build(c, 3, 3, {{2, 1, 1.0}});
  // Called without an argument the setter means true. The raw field changes, yet is_upper stays
  // false until the triangle flag is on as well.
  c.set_upper();
  EXPECT_TRUE(c.a->upper);
  EXPECT_FALSE(c.is_upper());  // not flagged triangular
  EXPECT_TRUE(c.is_lower());
  EXPECT_FALSE(c.a->is_lower());
  // Turns both container answers round without touching the upper field.
  c.set_triangle();
  EXPECT_TRUE(c.is_upper());
  EXPECT_FALSE(c.is_lower());
  c.set_lower();
  EXPECT_TRUE(c.is_lower());
  EXPECT_FALSE(c.is_upper());
  // True first, so that the false on the next line has something to undo.
  c.set_upper(true);
  c.set_upper(false);
  EXPECT_TRUE(c.is_lower());
  EXPECT_TRUE(c.a->is_lower());
  // Not lower means upper: the setter stores the negated argument in the same flag.
  c.set_lower(false);
  EXPECT_TRUE(c.is_upper());
  c.set_triangle(false);
  c.set_sorted(false);
  c.set_symmetric();
  c.set_unit();
  c.set_repeatable_updates();
  EXPECT_FALSE(c.is_triangle());
  EXPECT_FALSE(c.a->sorted);
  EXPECT_TRUE(c.is_symmetric());
  EXPECT_TRUE(c.is_unit());
  EXPECT_TRUE(c.is_repeatable_updates());
  c.set_repeatable_updates(false);
  EXPECT_FALSE(c.is_repeatable_updates());
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(SpmatHeader, RowColumnAndStateSetters) {
  using M = TypeParam;
  using I = typename M::index;
  typename M::mat c;
  build(c, 3, 3, {});
  // The narrow members take their dimensions through set_nrows and set_ncols, the others through
  // an i pair and an l pair. Both branches end at 5 x 6, so the checks after them are shared.
  if constexpr (M::narrow) {
    c.set_nrows(5), c.set_ncols(6);
  } else {
    c.set_inrows(7);
    EXPECT_EQ(c.get_nrows(), I(7));
    // 2^33 is 8589934592, beyond 32 bits, so a setter that narrowed its argument would fail the
    // next check.
    c.set_lnrows(int64_t{1} << 33), c.set_lncols(int64_t{1} << 34);
    EXPECT_EQ(c.get_nrows(), int64_t{1} << 33);
    c.set_inrows(5), c.set_incols(6);
  }
  EXPECT_EQ(c.get_nrows(), I(5));
  EXPECT_EQ(c.get_ncols(), I(6));
  c.set_asb();
  EXPECT_TRUE(c.is_asb());
  c.set_upd();
  EXPECT_TRUE(c.is_upd());
  c.set_null();
  EXPECT_TRUE(c.is_null());
  c.set_bld();
  EXPECT_TRUE(c.is_bld());
  c.set_dupl(kvl_dupl_ovwrt_);
  EXPECT_EQ(c.get_dupl(), kvl_dupl_ovwrt_);
  c.set_host(), c.set_sync(), c.set_dev(), c.sync();
  EXPECT_TRUE(c.is_host());
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(SpmatHeader, ABaseObjectHasNoRowCounts) {
  using M = TypeParam;
  using I = typename M::index;
  typename M::mat c;
  // A plain M::object has no override, so the query reaches the base implementation: -1 and one
  // record.
  c.a = std::make_unique<typename M::object>();
  EXPECT_EQ(c.get_nz_row(1), I(-1));
  EXPECT_EQ(records(), (Records{{kvl_err_missing_override_method_, M::narrow ? "base_get_nz_row" : "lbase_get_nz_row"}}));
}

TYPED_TEST(SpmatHeader, CscHasNoRowCounts) {
  using M = TypeParam;
  SPMAT_NEEDS_CSC(M);
  using I = typename M::index;
  typename M::mat c;
  int32_t info = -1;
  c.csall(3, 3, info, std::nullopt, "CSC");
  EXPECT_EQ(c.get_nz_row(1), I(-1));
  const auto r = records();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].first, kvl_err_missing_override_method_);
}

TYPED_TEST(SpmatHeader, CleanZerosForwards) {
  using M = TypeParam;
  using I = typename M::index;
  typename M::mat c;
  // Of the two stored zeros only (1, 2) goes; (2, 2) lies on the diagonal and is kept.
  build(c, 2, 2, {{1, 2, 0.0}, {2, 2, 0.0}, {2, 1, 3.0}});
  int32_t info = -1;
  c.clean_zeros(info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(entries_of(*c.a), (Entries<I>{{2, 1, 3.0}, {2, 2, 0.0}}));
}

template <class M>
struct SpmatHeader4 : SpmatTest {};
TYPED_TEST_SUITE(SpmatHeader4, NarrowMembers);

TYPED_TEST(SpmatHeader4, RemoteBuildAndSizeof) {
  using M = TypeParam;
  typename M::mat c;
  c.set_remote_build();
  EXPECT_TRUE(c.is_remote_build());
  c.set_remote_build(0);
  EXPECT_FALSE(c.is_remote_build());
  // The number is stored as given, but 5 does not count as true: the query is not a test for
  // nonzero.
  c.set_remote_build(5);
  EXPECT_EQ(c.remote_build, 5);
  EXPECT_FALSE(c.is_remote_build());
  build(c, 4, 4, {{1, 1, 1.0}});
  // Measured before the blocks are added. Each then gets room for 100 entries, so counting any of
  // them would change the sum.
  const int64_t alone = c.sizeof_();
  c.ad = std::make_unique<typename M::coo>();
  c.ad->allocate_mnnz(4, 4, 100);
  c.and_ = std::make_unique<typename M::coo>();
  c.and_->allocate_mnnz(4, 4, 100);
  c.rmta = std::make_unique<typename M::mat::remote_coo>();
  c.rmta->allocate_mnnz(4, 4, 100);
  EXPECT_EQ(c.sizeof_(), alone);
  EXPECT_EQ(c.sizeof_(), c.a->sizeof_());
}

}  // namespace

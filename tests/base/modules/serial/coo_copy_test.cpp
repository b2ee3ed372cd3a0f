// COO copies, moves and conversions over the eight members: the transfers within one width
// (cp/mv x to/from x coo/fmt and the two entry points), the copies across the widths, the
// aliasing of source and target, and the failures: normalisation, a failing fmt target,
// narrowing out of the 4-byte range and a short reallocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_coo_copy.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "tests/base/modules/serial/coo_copy_test_support.hpp"
#include "tests/base/modules/serial/coo_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using coo_test::Members;
using Rec = std::vector<std::pair<int32_t, std::string>>;

using coo_test::head;
using coo_test::Head;
using coo_test::lengths;
using coo_test::wide_entries;

// The fixture is typed over a value type V and an index width I, and Other is the same value type
// with the other width. Its two tables, transfers() and across(), wrap the operations into
// callables of one signature, so a test loops over the table, names the operation through
// SCOPED_TRACE and states its expectations once.
template <class M>
struct CooCopy : kvl_test::ErrorStateTest {
  using V = typename M::value;
  using I = typename M::index;
  using Coo = typename M::coo;
  using T = coo_test::Triplet<V, I>;
  using P = kvl::other_index_t<I>;
  using Other = kvl::coo_sparse_mat<V, P>;
  // A test that arms the allocation fault may end with it still armed, and the fault state does
  // not belong to the fixture object. Disarming comes first, so the base teardown and the next
  // test allocate normally.
  void TearDown() override {
    kvl::alloc_fault::disarm();
    kvl_test::ErrorStateTest::TearDown();
  }

  // A 3 x 4 matrix with every flag set but `symmetric` as given.
  static void build(Coo& a, const std::vector<T>& t, int32_t status, int32_t state, int32_t dupl = 0,
                    int64_t cap = -1) {
    // A cap of -1 leaves the arrays exactly as long as the triplet list; a larger cap gives spare
    // slots behind the entries. Status and state are written by hand after the load, so the caller
    // must pass triplets that really are in the order that status claims (1 by rows, 2 by columns,
    // 0 unsorted).
    coo_test::load<V, I>(a, 3, 4, t, cap);
    a.set_sort_status(status);
    a.state = state;
    a.duplicate = dupl;
    a.triangle = a.upper = a.unitd = a.repeatable_updates = true;
  }
  // Entry (1, 2) occurs twice with the values 1 and 2, which tells the policies apart: adding
  // gives 3, overwriting gives 2, and an untouched matrix still has four entries. shuffled() holds
  // the same four triplets with 1 still ahead of 2, so the last one wins under overwrite.
  static std::vector<T> row_sorted() { return {{1, 2, V(1)}, {1, 2, V(2)}, {2, 1, V(3)}, {3, 4, V(4)}}; }
  static std::vector<T> shuffled() { return {{3, 4, V(4)}, {1, 2, V(1)}, {2, 1, V(3)}, {1, 2, V(2)}}; }

  // One transfer of src into dst; the status it returns.
  struct Transfer {
    const char* name;
    // True when the source must come out freed; the tests choose between the two sets of
    // expectations by this flag.
    bool move;
    // The arguments are source then target, whichever of the two objects the wrapped method is
    // called on.
    std::function<int32_t(Coo& src, Coo& dst)> run;
  };
  static std::vector<Transfer> transfers() {
    // Adapts a routine with an info argument to one that returns it. Starting from -1 means a
    // routine that forgets to set info cannot pass for a success, which is 0.
    const auto call = [](auto f) {
      return [f](Coo& s, Coo& d) {
        int32_t info = -1;
        f(s, d, info);
        return info;
      };
    };
    // The "to" forms are called on the source and the "from" forms on the target. In the fmt forms
    // both objects are COO as well, so these rows exercise the generic route with a target that
    // does have its own transfers.
    return {
        {"cp_to_coo", false, call([](Coo& s, Coo& d, int32_t& i) { s.cp_to_coo(d, i); })},
        {"cp_from_coo", false, call([](Coo& s, Coo& d, int32_t& i) { d.cp_from_coo(s, i); })},
        {"mv_to_coo", true, call([](Coo& s, Coo& d, int32_t& i) { s.mv_to_coo(d, i); })},
        {"mv_from_coo", true, call([](Coo& s, Coo& d, int32_t& i) { d.mv_from_coo(s, i); })},
        {"cp_to_fmt", false, call([](Coo& s, Coo& d, int32_t& i) { s.cp_to_fmt(d, i); })},
        {"cp_from_fmt", false, call([](Coo& s, Coo& d, int32_t& i) { d.cp_from_fmt(s, i); })},
        {"mv_to_fmt", true, call([](Coo& s, Coo& d, int32_t& i) { s.mv_to_fmt(d, i); })},
        {"mv_from_fmt", true, call([](Coo& s, Coo& d, int32_t& i) { d.mv_from_fmt(s, i); })},
        {"coo_cp_from", false,
         [](Coo& s, Coo& d) {
           // This entry point has no status argument, so the wrapper returns a fixed 0 and a
           // failure shows in the error records alone.
           kvl::coo_cp_from<V, I>(d, s);
           return 0;
         }},
        {"coo_mv_from", true,
         [](Coo& s, Coo& d) {
           kvl::coo_mv_from<V, I>(d, s);
           return 0;
         }},
    };
  }
  // The copies from this member's width into the other's; the status.
  static std::vector<std::pair<const char*, std::function<int32_t(const Coo&, Other&)>>> across() {
    // The route depends on the member: from 4-byte indices the copy widens, from 8-byte ones it
    // narrows. The method names follow the width of the other operand, so a wide target reads a
    // narrow source with cp_from_icoo.
    if constexpr (std::is_same_v<I, int32_t>) {
      return {{"cp_to_lcoo",
               [](const Coo& s, Other& d) {
                 int32_t i = -1;
                 s.cp_to_lcoo(d, i);
                 return i;
               }},
              {"cp_from_icoo",
               [](const Coo& s, Other& d) {
                 int32_t i = -1;
                 d.cp_from_icoo(s, i);
                 return i;
               }},
              {"cp_coo_from_other", [](const Coo& s, Other& d) {
                 int32_t i = -1;
                 // The explicit index argument is the width of the target d, not that of the
                 // source; the narrowing branch passes int32_t for the same reason.
                 kvl::cp_coo_from_other<V, int64_t>(d, s, i);
                 return i;
               }}};
    } else {
      return {{"cp_to_icoo",
               [](const Coo& s, Other& d) {
                 int32_t i = -1;
                 s.cp_to_icoo(d, i);
                 return i;
               }},
              {"cp_from_lcoo",
               [](const Coo& s, Other& d) {
                 int32_t i = -1;
                 d.cp_from_lcoo(s, i);
                 return i;
               }},
              {"cp_coo_from_other", [](const Coo& s, Other& d) {
                 int32_t i = -1;
                 kvl::cp_coo_from_other<V, int32_t>(d, s, i);
                 return i;
               }}};
    }
  }
};
TYPED_TEST_SUITE(CooCopy, Members);

// A source in each starting order: the target's header, order, count, state and array
// lengths; the source kept by a copy, freed by a move.
TYPED_TEST(CooCopy, TransfersGiveTheRowSortedFormWithinOneWidth) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  using Coo = typename TestFixture::Coo;
  using E = std::vector<std::tuple<int64_t, int64_t, V>>;
  // One source and what the target must hold afterwards; status and state describe the source,
  // want and want_state the target.
  struct Case {
    const char* what;
    std::vector<typename TestFixture::T> t;
    int32_t status, state;
    E want;  // the target's entries
    int32_t want_state;
  };
  // The two possible outcomes for the same four triplets: merged has the repeat at (1, 2) added up
  // to 1 + 2 = 3, kept still has both of its entries.
  const E merged = {{1, 2, V(3)}, {2, 1, V(3)}, {3, 4, V(4)}};
  const E kept = {{1, 2, V(1)}, {1, 2, V(2)}, {2, 1, V(3)}, {3, 4, V(4)}};
  // A source marked as sorted by rows is taken as it stands, so its repeat and its state survive.
  // With status 0 or 2 the target is normalised: rows sorted, repeats merged by policy 0, state
  // assembled.
  const std::vector<Case> cases = {
      {"row-sorted build state keeps its repeat", TestFixture::row_sorted(), 1, kvl_spmat_bld_, kept, kvl_spmat_bld_},
      {"row-sorted update state", TestFixture::row_sorted(), 1, kvl_spmat_upd_, kept, kvl_spmat_upd_},
      {"unsorted, policy add", TestFixture::shuffled(), 0, kvl_spmat_bld_, merged, kvl_spmat_asb_},
      {"sorted by columns",
       {{2, 1, V(3)}, {1, 2, V(1)}, {1, 2, V(2)}, {3, 4, V(4)}},
       2,
       kvl_spmat_asb_,
       merged,
       kvl_spmat_asb_},
  };
  for (const auto& tr : TestFixture::transfers()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(tr.name) + ": " + c.what);
      Coo src, dst;
      // Six slots for four entries separate the two kinds of transfer: a move hands over arrays of
      // length 6, a copy allocates new ones of length 4.
      TestFixture::build(src, c.t, c.status, c.state, 0, 6);  // spare capacity
      // build() leaves this flag alone. Within one width it has to come across, unlike in the
      // copies between widths.
      src.symmetric = true;
      // The target starts with another shape, an entry of its own and longer arrays, so anything
      // left over from it would show up in the comparisons below.
      coo_test::load<V, I>(dst, 9, 9, {{5, 5, V(5)}}, 10);  // capacity 10, to be replaced
      // The snapshots are taken before the run because a move empties the source.
      const Head before = head(src);
      const auto src_entries = wide_entries(src);
      const V* src_val = src.val.data();
      ASSERT_EQ(tr.run(src, dst), 0);
      EXPECT_EQ(kvl_get_numerr(), 0);
      // The expected header starts as the source's, which demands equal shape, policy and flags.
      // Just the state, the order marks and the count may differ.
      Head want = before;
      want.state = c.want_state, want.status = 1, want.sorted = true, want.nnz = static_cast<int64_t>(c.want.size());
      EXPECT_EQ(head(dst), want);
      EXPECT_EQ(wide_entries(dst), c.want);
      if (tr.move) {
        EXPECT_EQ(dst.val.data(), src_val);  // handed over with its length
        EXPECT_EQ(lengths(dst), (std::vector<int64_t>{6, 6, 6}));
        EXPECT_EQ(lengths(src), (std::vector<int64_t>{-1, -1, -1}));
        EXPECT_EQ(src.m, 0);
        EXPECT_EQ(src.n, 0);
        EXPECT_EQ(src.nnz, 0);
        EXPECT_TRUE(src.state == kvl_spmat_null_ && src.get_sort_status() == 0 && !src.sorted);
        EXPECT_TRUE(src.symmetric && src.triangle && src.unitd);  // not touched by free
      } else {
        // The target is sized before repeats are merged: four slots are allocated even where
        // merging leaves nnz at 3.
        EXPECT_EQ(lengths(dst), (std::vector<int64_t>(3, static_cast<int64_t>(c.t.size())))) << "the source's count";
        EXPECT_EQ(head(src), before);
        EXPECT_EQ(wide_entries(src), src_entries);
      }
    }
  }
}

// Null state: an empty assembled target sorted by rows with the source's shape; a copy gives
// one slot per array, a move none.
TYPED_TEST(CooCopy, NullSourceGivesAnEmptyAssembledTarget) {
  using Coo = typename TestFixture::Coo;
  for (const auto& tr : TestFixture::transfers()) {
    SCOPED_TRACE(tr.name);
    Coo src, dst;
    // A default object is in the null state and has no arrays; the shape is all there is to carry
    // over.
    src.m = 3, src.n = 4;
    ASSERT_EQ(tr.run(src, dst), 0);
    EXPECT_EQ(dst.m, 3);
    EXPECT_EQ(dst.n, 4);
    EXPECT_EQ(dst.nnz, 0);
    EXPECT_TRUE(dst.is_asb());
    EXPECT_TRUE(dst.is_by_rows() && dst.sorted);
    EXPECT_EQ(lengths(dst), (std::vector<int64_t>(3, tr.move ? -1 : 1)));
  }
}

// Source and target one object: nothing changes but the normalisation (arrays, capacity and a
// row-sorted order kept).
TYPED_TEST(CooCopy, SelfTransferOnlyNormalises) {
  using V = typename TestFixture::V;
  using Coo = typename TestFixture::Coo;
  using E = std::vector<std::tuple<int64_t, int64_t, V>>;
  for (const auto& tr : TestFixture::transfers()) {
    SCOPED_TRACE(tr.name);
    Coo a;
    // The state is still "build" here, and the header comparison below requires it to stay so: a
    // matrix already sorted by rows is not turned into an assembled one.
    TestFixture::build(a, TestFixture::row_sorted(), 1, kvl_spmat_bld_, 0, 6);
    const Head h = head(a);
    const V* v = a.val.data();
    ASSERT_EQ(tr.run(a, a), 0);
    EXPECT_EQ(head(a), h);
    EXPECT_EQ(a.val.data(), v);
    EXPECT_EQ(lengths(a), (std::vector<int64_t>{6, 6, 6}));
    // The repeat at (1, 2) is still there, since no merging takes place on a row-sorted matrix.
    EXPECT_EQ(wide_entries(a).size(), 4u);

    Coo b;
    TestFixture::build(b, TestFixture::shuffled(), 0, kvl_spmat_bld_, 0, 6);
    ASSERT_EQ(tr.run(b, b), 0);
    EXPECT_EQ(wide_entries(b), (E{{1, 2, V(3)}, {2, 1, V(3)}, {3, 4, V(4)}}));
    EXPECT_TRUE(b.is_asb() && b.is_by_rows());
    // A move frees its source after the transfer. With one object on both sides that would wipe
    // the result, so the shape and the array lengths are checked after the self-move too.
    EXPECT_EQ(b.m, 3);
    EXPECT_EQ(lengths(b), (std::vector<int64_t>{6, 6, 6}));
  }
}

// Across the widths: everything but `symmetric` (which the target keeps), the entries in order.
TYPED_TEST(CooCopy, WidthCopiesCarryAllButSymmetric) {
  using V = typename TestFixture::V;
  using Coo = typename TestFixture::Coo;
  using Other = typename TestFixture::Other;
  for (const auto& [name, run] : TestFixture::across()) {
    // The source gets the opposite flag, so a copy that carried `symmetric` over would fail in one
    // direction whether it was copied as true or as false.
    for (const bool target_symmetric : {false, true}) {
      SCOPED_TRACE(std::string(name) + (target_symmetric ? ", symmetric target" : ""));
      Coo src;
      // Capacity 7 with four entries: the target's arrays are expected at length 4, so the copy
      // allocates for the count and not for the source's capacity.
      TestFixture::build(src, TestFixture::row_sorted(), 1, kvl_spmat_bld_, 1, 7);
      src.symmetric = !target_symmetric;
      Other dst;
      dst.symmetric = target_symmetric;
      ASSERT_EQ(run(src, dst), 0);
      Head want = head(src);
      want.symmetric = target_symmetric;
      EXPECT_EQ(head(dst), want);
      EXPECT_EQ(wide_entries(dst), wide_entries(src));
      EXPECT_EQ(lengths(dst), (std::vector<int64_t>{4, 4, 4}));
    }
    // An unsorted source is normalised in the target (policy overwrite).
    Coo src;
    TestFixture::build(src, TestFixture::shuffled(), 0, kvl_spmat_bld_, 1);
    Other dst;
    ASSERT_EQ(run(src, dst), 0);
    // Policy 1 lets the later triplet win: in shuffled() the entry (1, 2) comes with 1 and then
    // with 2, so 2 remains.
    EXPECT_EQ(wide_entries(dst),
              (std::vector<std::tuple<int64_t, int64_t, V>>{{1, 2, V(2)}, {2, 1, V(3)}, {3, 4, V(4)}}));
    EXPECT_TRUE(dst.is_asb() && dst.is_by_rows());
    // The source is const and still unsorted: sorting and merging work on the target's arrays.
    EXPECT_EQ(head(src).status, 0);
  }
}

// 8 -> 4 -> 8 (or 4 -> 8 -> 4): the same count, entries, order and header but `symmetric`.
TYPED_TEST(CooCopy, WidthRoundTripKeepsTheMatrix) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  using Coo = typename TestFixture::Coo;
  using Other = typename TestFixture::Other;
  Coo src;
  TestFixture::build(src, {{1, 1, V(1)}, {1, 4, V(2)}, {2, 2, V(-3)}, {3, 1, V(4)}, {3, 3, V(5)}}, 1, kvl_spmat_asb_,
                     2);
  // Set on the source so that its loss is visible: neither hop copies the flag, and both mid and
  // back keep their own default of false.
  src.symmetric = true;
  Other mid;
  Coo back;
  int32_t info = -1;
  // The outward hop is the one that leaves this member's width. info is reused, so the first hop
  // is checked before the second overwrites it.
  if constexpr (std::is_same_v<I, int32_t>) {
    src.cp_to_lcoo(mid, info);
    ASSERT_EQ(info, 0);
    mid.cp_to_icoo(back, info);
  } else {
    src.cp_to_icoo(mid, info);
    ASSERT_EQ(info, 0);
    mid.cp_to_lcoo(back, info);
  }
  ASSERT_EQ(info, 0);
  Head want = head(src);
  want.symmetric = false;
  EXPECT_EQ(head(back), want);
  EXPECT_EQ(wide_entries(back), wide_entries(src));
}

// A failing normalisation (policy error with a repeat): fix's code; only the operations with a
// routine name add a record above fix's.
TYPED_TEST(CooCopy, FailingNormalisationReportsTheCodeOfFix) {
  using Coo = typename TestFixture::Coo;
  // Records the operation itself adds, latest first, so a list reads from the outer routine to the
  // inner one. For cp_to_fmt the stack is to_coo, from_coo, kvl_fixcoo: the forwarder, the
  // target's copy, then the failing normalisation. cp_to_coo has no row here and expects nothing
  // but the record of kvl_fixcoo.
  const std::map<std::string, Rec> own = {{"cp_from_coo", {{130, "from_coo"}}},
                                          {"mv_to_coo", {{130, "to_coo"}}},
                                          {"mv_from_coo", {{130, "from_coo"}}},
                                          {"cp_to_fmt", {{130, "to_coo"}, {130, "from_coo"}}},
                                          {"cp_from_fmt", {{130, "from_coo"}}},
                                          {"mv_to_fmt", {{130, "to_coo"}, {130, "from_coo"}}},
                                          {"mv_from_fmt", {{130, "from_coo"}, {130, "to_coo"}}},
                                          {"coo_cp_from", {{130, "cp_from"}, {130, "from_coo"}}},
                                          {"coo_mv_from", {{130, "mv_from"}, {130, "from_coo"}}}};
  for (const auto& tr : TestFixture::transfers()) {
    SCOPED_TRACE(tr.name);
    Coo src, dst;
    // The source must be unsorted for this test: a row-sorted one is not normalised, so its repeat
    // would go unnoticed even under the error policy.
    TestFixture::build(src, TestFixture::shuffled(), 0, kvl_spmat_bld_, kvl_dupl_err_);
    const int32_t info = tr.run(src, dst);
    // The two coo_ entry points are wrapped with a fixed return of 0, so there is no code to
    // compare.
    if (std::string(tr.name).rfind("coo_", 0) != 0) {
      EXPECT_EQ(info, 130);
    }
    Rec want = own.count(tr.name) ? own.at(tr.name) : Rec{};
    want.emplace_back(130, "kvl_fixcoo");
    EXPECT_EQ(coo_test::records(), want);
    // The transfer itself is complete when normalisation fails: all four entries have arrived, and
    // the order mark stays unset so that nobody takes them for sorted.
    EXPECT_EQ(dst.nnz, 4);  // the entries stand, not normalised
    EXPECT_FALSE(dst.is_by_rows());
    if (tr.move) {
      EXPECT_EQ(lengths(src), (std::vector<int64_t>{-1, -1, -1}));  // freed all the same
    }
  }
  for (const auto& [name, run] : TestFixture::across()) {  // across the widths
    SCOPED_TRACE(name);
    Coo src;
    TestFixture::build(src, TestFixture::shuffled(), 0, kvl_spmat_bld_, kvl_dupl_err_);
    typename TestFixture::Other dst;
    EXPECT_EQ(run(src, dst), 130);
    const std::string n = name;
    // The cp_to_ forms pass the code on without a record of their own; the two reading forms add
    // one under from_coo.
    Rec want = n.rfind("cp_to_", 0) == 0 ? Rec{} : Rec{{130, "from_coo"}};
    want.emplace_back(130, "kvl_fixcoo");
    EXPECT_EQ(coo_test::records(), want);
  }
}

// A fmt target without its own transfers: the missing override's 700 ("NULL"), then the
// forwarder's record with the callee's code; the COO object is untouched.
TYPED_TEST(CooCopy, FmtFormsReportTheTargetsFailure) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  using Coo = typename TestFixture::Coo;
  using Op = std::function<void(Coo&, kvl::base_mat<V, I>&, int32_t&)>;
  // op takes the COO object first in both directions; info and want are the final code and the
  // record stack, latest first.
  struct Case {
    const char* name;
    Op op;
    int32_t info;
    Rec want;
  };
  // In cp_to_fmt the call lands in the target's cp_from_coo, whose default records 700 under
  // from_coo; the forwarder then records the same code under to_coo. cp_from_fmt mirrors this with
  // the names swapped.
  const std::vector<Case> cases = {
      {"cp_to_fmt", [](Coo& a, auto& b, int32_t& i) { a.cp_to_fmt(b, i); }, 700, {{700, "to_coo"}, {700, "from_coo"}}},
      {"cp_from_fmt", [](Coo& a, auto& b, int32_t& i) { a.cp_from_fmt(b, i); }, 700,
       {{700, "from_coo"}, {700, "to_coo"}}},
      // The moves land in the base defaults, which add 4010 above the copy's 700.
      {"mv_to_fmt", [](Coo& a, auto& b, int32_t& i) { a.mv_to_fmt(b, i); }, 4010,
       {{4010, "to_coo"}, {4010, "from_coo"}, {700, "from_coo"}}},
      {"mv_from_fmt", [](Coo& a, auto& b, int32_t& i) { a.mv_from_fmt(b, i); }, 4010,
       {{4010, "from_coo"}, {4010, "to_coo"}, {700, "to_coo"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Coo a;
    TestFixture::build(a, TestFixture::row_sorted(), 1, kvl_spmat_bld_);
    const Head h = head(a);
    // A plain base_mat has no overrides, so a transfer into or out of it runs the base defaults.
    kvl::base_mat<V, I> bare;
    int32_t info = -1;
    c.op(a, bare, info);
    EXPECT_EQ(info, c.info);
    const auto recs = kvl_test::pop_error_records();
    ASSERT_EQ(recs.size(), c.want.size());
    // The stack is popped latest first, so the last record is the first one raised, by the missing
    // override.
    EXPECT_EQ(recs.back().text, "NULL");
    Rec got;
    for (const auto& r : recs) got.emplace_back(r.code, r.name);
    EXPECT_EQ(got, c.want);
    // This holds for the moves as well: no data was transferred, so the source must not be freed.
    // A move whose normalisation fails differs, since its data has already changed hands.
    EXPECT_EQ(head(a), h);
    EXPECT_EQ(lengths(a), (std::vector<int64_t>{4, 4, 4}));
  }
}

// A reallocation that leaves an array short: 4000 above the reallocation's records, no entry
// written, the target freed.
TYPED_TEST(CooCopy, ShortReallocationFreesTheTarget) {
  using Coo = typename TestFixture::Coo;
  using Other = typename TestFixture::Other;
  const std::string realloc_name = std::string(TestFixture::Coo::names::reallocate_nz);
  const std::string other_realloc = std::string(Other::names::reallocate_nz);
  // The target needs three arrays, so letting 0, 1 or 2 allocations succeed makes the first,
  // second or third one fail. The clean-up has to cope with none, some or nearly all of them
  // present.
  for (const int64_t succeed : {0, 1, 2}) {
    for (const bool from : {false, true}) {
      SCOPED_TRACE(testing::Message() << "allocations before the failure " << succeed << (from ? ", from" : ", to"));
      Coo src, dst;
      TestFixture::build(src, TestFixture::row_sorted(), 1, kvl_spmat_bld_);
      // A nonzero row count makes the later check for m == 0 meaningful: it proves the target was
      // reset and not just left at its default.
      dst.m = 7;
      int32_t info = -1;
      kvl::alloc_fault::arm(succeed);
      from ? dst.cp_from_coo(src, info) : src.cp_to_coo(dst, info);
      EXPECT_EQ(info, 4000);
      Rec r = coo_test::records();
      ASSERT_FALSE(r.empty());
      // The oldest record is 4025, raised by the failed allocation. It is taken off here so that
      // the remaining stack can be compared as a whole.
      EXPECT_EQ(r.back().first, 4025);
      r.pop_back();
      // The "to" form returns the code without a record of its own, so the reallocation's record
      // is on top there.
      EXPECT_EQ(r, from ? (Rec{{4000, "from_coo"}, {4000, realloc_name}}) : (Rec{{4000, realloc_name}}));
      EXPECT_EQ(lengths(dst), (std::vector<int64_t>{-1, -1, -1}));
      EXPECT_EQ(dst.nnz, 0);
      EXPECT_TRUE(dst.is_null() && dst.m == 0);
      EXPECT_EQ(wide_entries(src).size(), 4u);
    }
  }
  for (const auto& [name, run] : TestFixture::across()) {
    SCOPED_TRACE(name);
    Coo src;
    TestFixture::build(src, TestFixture::row_sorted(), 1, kvl_spmat_bld_);
    Other dst;
    // Armed again for each operation, so that the second of the target's allocations fails.
    kvl::alloc_fault::arm(1);
    EXPECT_EQ(run(src, dst), 4000);
    Rec r = coo_test::records();
    // Two records are the reallocation's 4000 above the allocation's 4025; the reading forms put
    // from_coo on top and make it three.
    ASSERT_EQ(r.size(), std::string(name).rfind("cp_to_", 0) == 0 ? 2u : 3u);
    EXPECT_EQ(r.back().first, 4025);
    // The name is that of the target's width, because it is the target that reallocates.
    EXPECT_EQ(r[r.size() - 2], (std::pair<int32_t, std::string>{4000, other_realloc}));
    EXPECT_EQ(lengths(dst), (std::vector<int64_t>{-1, -1, -1}));
    EXPECT_TRUE(dst.is_null());
  }
}

// Narrowing: a size or an index beyond the 4-byte range is 301 (8, 4) under the operation's
// name; the target stays null.
template <class M>
struct CooNarrow : CooCopy<M> {};
using WideMembers =
    ::testing::Types<coo_test::Member<float, int64_t>, coo_test::Member<double, int64_t>,
                     coo_test::Member<std::complex<float>, int64_t>, coo_test::Member<std::complex<double>, int64_t>>;
// Limited to the members with 8-byte indices, so that Other is the 4-byte matrix and the copy
// really narrows.
TYPED_TEST_SUITE(CooNarrow, WideMembers);

TYPED_TEST(CooNarrow, OutOfRangeIsRefused) {
  using V = typename TestFixture::V;
  using Coo = typename TestFixture::Coo;
  using Small = typename TestFixture::Other;
  // 2^31 = 2147483648 is one more than the largest 4-byte value, and -big - 1 = -2147483649 is one
  // less than the smallest, so the size cases test directly beyond both ends.
  constexpr int64_t big = int64_t{1} << 31;
  struct Case {
    const char* what;
    // Applied to a freshly built matrix, so a case has exactly one value out of range. The index
    // cases hit different slots, among them the last one, and so require the whole of both arrays
    // to be examined.
    std::function<void(Coo&)> spoil;
  };
  const std::vector<Case> cases = {
      {"rows 2^31", [](Coo& a) { a.m = big; }},
      {"columns 2^31", [](Coo& a) { a.n = big; }},
      {"rows below the range", [](Coo& a) { a.m = -big - 1; }},
      {"row index 3e9", [](Coo& a) { a.ia[2] = 3000000000; }},
      {"column index 3e9", [](Coo& a) { a.ja[3] = 3000000000; }},
      {"negative column index beyond 4 bytes", [](Coo& a) { a.ja[0] = -3000000000; }},
  };
  using Op = std::function<void(const Coo&, Small&, int32_t&)>;
  // The last member is the routine name expected in the record. cp_to_icoo reports a range failure
  // under its own name, although it adds no record when the normalisation or the reallocation
  // fails.
  const std::vector<std::tuple<const char*, Op, const char*>> ops = {
      {"cp_to_icoo", [](const Coo& a, Small& b, int32_t& i) { a.cp_to_icoo(b, i); }, "to_icoo"},
      {"cp_from_lcoo", [](const Coo& a, Small& b, int32_t& i) { b.cp_from_lcoo(a, i); }, "from_coo"},
      {"kvl_?_cp_coo_from_lcoo",
       [](const Coo& a, Small& b, int32_t& i) { kvl::cp_coo_from_other<V, int32_t>(b, a, i); }, "from_coo"},
  };
  for (const auto& [op_name, op, routine] : ops) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(op_name) + ": " + c.what);
      Coo a;
      TestFixture::build(a, TestFixture::row_sorted(), 1, kvl_spmat_asb_);
      c.spoil(a);
      Small b;
      int32_t info = -1;
      op(a, b, info);
      EXPECT_EQ(info, 301);
      const auto recs = kvl_test::pop_error_records();
      ASSERT_EQ(recs.size(), 1u);
      EXPECT_EQ(recs[0].code, 301);
      EXPECT_EQ(recs[0].name, routine);
      EXPECT_EQ(recs[0].ints[0], 8);
      EXPECT_EQ(recs[0].ints[1], 4);
      EXPECT_TRUE(b.is_null());
      EXPECT_EQ(lengths(b), (std::vector<int64_t>{-1, -1, -1}));
      EXPECT_EQ(b.nnz, 0);
    }
  }
  // The largest values that fit pass.
  Coo a;
  TestFixture::build(a, {{1, 1, V(1)}, {int64_t{INT32_MAX}, int64_t{INT32_MAX}, V(2)}}, 1, kvl_spmat_asb_);
  // build() gives a 3 x 4 shape, so the sizes are raised by hand to put them at the limit along
  // with the indices.
  a.m = a.n = INT32_MAX;
  Small b;
  int32_t info = -1;
  a.cp_to_icoo(b, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(b.ia[1], INT32_MAX);
  EXPECT_EQ(b.m, INT32_MAX);
}

// The per-member names run the COO bodies.
TEST(CooCopyNames, PerMemberNamesReachTheCooBodies) {
  // This is a plain TEST without the fixture, so the error state is cleared by hand; the count at
  // the end then covers this test alone.
  kvl_test::reset_error_state();
  kvl_d_coo_sparse_mat a, b;
  coo_test::load<double, int32_t>(a, 2, 2, {{2, 1, 1.0}, {1, 2, 2.0}});
  int32_t info = -1;
  kvl_d_cp_coo_to_coo(a, b, info);
  ASSERT_EQ(info, 0);
  // The entries were loaded with row 2 first, so a 1 in front shows that the copy sorted them.
  EXPECT_EQ(b.ia[0], 1);
  kvl_ld_coo_sparse_mat l;
  kvl_d_cp_coo_to_lcoo(b, l, info);
  ASSERT_EQ(info, 0);
  kvl_z_coo_sparse_mat z;
  kvl_lz_coo_sparse_mat lz;
  // The source is a default object in the null state, which gives an empty but assembled target.
  kvl_lz_cp_coo_from_icoo(lz, z, info);
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(lz.is_asb());
  kvl_d_coo_sparse_mat c;
  kvl_d_cp_coo_from_lcoo(c, l, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(c.nnz, 2);
  // The target comes first here, in contrast to kvl_d_cp_coo_to_coo: b takes over the arrays of c,
  // and c ends up null.
  kvl_d_coo_mv_from(b, c);
  EXPECT_EQ(b.nnz, 2);
  EXPECT_TRUE(c.is_null());
  EXPECT_EQ(kvl_get_numerr(), 0);
}

}  // namespace

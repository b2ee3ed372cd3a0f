// The sparse matrix containers' life cycle over the eight members: csall's class choice, room,
// state and failures; asb into the registered default or a mold, and its failures; reinit,
// free, mold, move_alloc, clone, deep copy and get_neigh; operations whose mold or source
// belongs to what they release.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_spmat.hpp"
#include "tests/base/modules/serial/spmat_test_support.hpp"

namespace {

using namespace spmat_test;

template <class M>
struct SpmatLife : SpmatTest {};
TYPED_TEST_SUITE(SpmatLife, Members);

// For tests that touch ad, and_, rmta or the remote-build flag, which the tests here use with the
// narrow members alone.
template <class M>
struct SpmatLife4 : SpmatTest {};
TYPED_TEST_SUITE(SpmatLife4, NarrowMembers);

// Gives the type expected for a class number with the member's own value and index types. The coo
// case leaves the switch and shares the final return, so control cannot run off the end.
template <class M>
const std::type_info& catalogue(kvl::mat_class k) {
  using V = typename M::value;
  using I = typename M::index;
  switch (k) {
    case kvl::mat_class::csr:
      return typeid(kvl::csr_class<V, I>);
    case kvl::mat_class::csc:
      return typeid(kvl::csc_class<V, I>);
    case kvl::mat_class::coo:
      break;
  }
  return typeid(typename M::coo);
}

// A name counts only in capitals and from its first character; trailing blanks do no harm.
// Anything else gives COO, and so does "ECSR", which is reached by mold only. A mold outranks the
// name: "CSR" with a TFMT mold gives TFMT.
TYPED_TEST(SpmatLife, CsallTakesTheMoldsClassElseTheNameAsGiven) {
  using M = TypeParam;
  const typename M::tfmt model;
  struct row {
    std::optional<std::string_view> type;
    bool mold;
    // A reference, because type_info cannot be copied; what typeid refers to lives until the
    // program ends.
    const std::type_info& want;
  };
  const row rows[] = {
      {std::nullopt, false, typeid(typename M::coo)},
      {"CSR", false, catalogue<M>(kvl::mat_class::csr)},
      {"CSR   ", false, catalogue<M>(kvl::mat_class::csr)},
      {"csr", false, typeid(typename M::coo)},
      {" CSR", false, typeid(typename M::coo)},
      {"ECSR", false, typeid(typename M::coo)},
      {"CSC", false, catalogue<M>(kvl::mat_class::csc)},
      {"CSR", true, typeid(typename M::tfmt)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.type.value_or("(none)")) + (r.mold ? " + TFMT mold" : ""));
    typename M::mat c;
    int32_t info = -1;
    // info is not checked, since the TFMT row ends in an error; the class of the object is what
    // counts here.
    c.csall(3, 4, info, std::nullopt, r.type, r.mold ? &model : nullptr);
    EXPECT_EQ(class_of(c.a), r.want);
    kvl_clean_errstack();  // TFMT has no allocation of its own
  }
}

TYPED_TEST(SpmatLife, CsallGivesRoomAndTheBuildState) {
  using M = TypeParam;
  using I = typename M::index;
  typename M::mat c;
  int32_t info = -1;
  c.csall(3, 4, info);
  EXPECT_EQ(info, 0);
  // Without a room argument 3 x 4 gives 28, which is 7 * 4. The 3 x 3 matrices further down get
  // 21, which is 7 * 3.
  EXPECT_EQ(c.get_size(), I(28));
  EXPECT_EQ(c.get_nrows(), I(3));
  EXPECT_EQ(c.get_ncols(), I(4));
  EXPECT_TRUE(c.is_bld());
  // A second csall on the same container starts afresh: the room is the 5 asked for, not the
  // earlier 28.
  c.csall(3, 4, info, I(5));
  EXPECT_EQ(info, 0);
  EXPECT_EQ(c.get_size(), I(5));
  EXPECT_EQ(c.a->get_state(), kvl_spmat_bld_);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(SpmatLife4, CsallOverASplitContainerReleasesTheRemoteBufferAndKeepsTheBlocks) {
  using M = TypeParam;
  typename M::mat c;
  build(c, 3, 3, {{1, 1, 1.0}});
  c.ad = std::make_unique<typename M::coo>();
  c.and_ = std::make_unique<typename M::coo>();
  c.rmta = std::make_unique<typename M::mat::remote_coo>();
  c.rmta->allocate_mnnz(3, 3, 4);
  c.set_remote_build();
  // Plain addresses for the comparison after csall; the container still owns both objects.
  const auto* ad = c.ad.get();
  const auto* od = c.and_.get();
  int32_t info = -1;
  // Replaces the matrix, releases rmta and lowers the flag, but leaves ad and and_ standing, so
  // the caller must not take the container for empty after a new csall.
  c.csall(2, 2, info);
  EXPECT_EQ(info, 0);
  EXPECT_FALSE(c.rmta);
  EXPECT_FALSE(c.is_remote_build());
  EXPECT_EQ(c.ad.get(), ad);
  EXPECT_EQ(c.and_.get(), od);
  EXPECT_EQ(c.get_nzeros(), 0);
}

TYPED_TEST(SpmatLife, CsallFailuresLeaveNoBuiltMatrix) {
  using M = TypeParam;
  using I = typename M::index;
  {
    SCOPED_TRACE("negative rows, then columns");
    for (int pos : {1, 2}) {
      typename M::mat c;
      int32_t info = -1;
      // pos is the argument that gets -1: 1 for rows, 2 for columns. The record's first integer
      // must name the same position.
      c.csall(pos == 1 ? I(-1) : I(3), pos == 2 ? I(-1) : I(3), info);
      EXPECT_EQ(info, kvl_err_iarg_neg_);
      const auto r = kvl_test::pop_error_records();
      ASSERT_EQ(r.size(), 1u);
      EXPECT_EQ(r[0].code, kvl_err_iarg_neg_);
      EXPECT_EQ(r[0].name, "allocate_mnz");
      EXPECT_EQ(r[0].ints[0], pos);
      EXPECT_EQ(r[0].ints[1], 0);
      EXPECT_FALSE(c.is_bld());
    }
  }
  {
    SCOPED_TRACE("no new object");
    typename M::mat c;
    // Starts from a filled container, to show that the old matrix is already gone when the new
    // object cannot be had: c.a ends empty.
    build(c, 2, 2, {{1, 1, 1.0}});
    int32_t info = -1;
    // Zero allocations are let through, so the very first one in csall fails.
    kvl::alloc_fault::arm(0);
    c.csall(3, 3, info);
    EXPECT_EQ(info, kvl_err_alloc_dealloc_);
    EXPECT_EQ(records(), (Records{{kvl_err_alloc_dealloc_, "csall"}}));
    EXPECT_FALSE(c.a);
  }
  {
    SCOPED_TRACE("no room in allocate_mnnz");
    typename M::mat c;
    int32_t info = -1;
    kvl::alloc_fault::arm(1);  // the object, then its first array
    c.csall(3, 3, info);
    EXPECT_EQ(info, kvl_err_from_subroutine_);
    const auto r = kvl_test::pop_error_records();
    // The outermost caller comes first: csall's own record names the failed step, and those of the
    // inner calls follow.
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(r[0].code, kvl_err_from_subroutine_);
    EXPECT_EQ(r[0].name, "csall");
    EXPECT_EQ(r[0].text, "allocate_mnnz");
    EXPECT_FALSE(c.is_bld());
  }
}

using SpmatLifeDeath = SpmatTest;

TEST_F(SpmatLifeDeath, CsallWithNegativeRowsStopsUnderTheInitialAction) {
  // The statement runs in a child process, so ending it leaves the other tests alone. exit(0) is
  // reached only if csall returns, and the expected code 1 then fails the test.
  EXPECT_EXIT(
      {
        kvl_set_erraction(kvl_act_abort_);
        kvl_dspmat_type c;
        int32_t info = 0;
        c.csall(-1, 3, info);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "KORVEL Error \\(10\\) in subroutine: allocate_mnz");
}

// ---- asb ----

TYPED_TEST(SpmatLife, AsbIntoTheDefaultCsrMergesAndTrims) {
  using M = TypeParam;
  SPMAT_NEEDS_CSR(M);
  typename M::mat c;
  // The default policy adds repeated entries: 1 + 1 = 2 at (1, 1). One entry is left and the spare
  // room is trimmed away, so the size is 1.
  build(c, 2, 2, {{1, 1, 1.0}, {1, 1, 1.0}});
  c.asb();
  // The format name is padded with blanks to five characters, so a comparison with plain "CSR"
  // would fail.
  EXPECT_EQ(c.get_fmt(), "CSR  ");
  EXPECT_TRUE(c.is_asb());
  EXPECT_EQ(entries_of(*c.a), (Entries<typename M::index>{{1, 1, 2.0}}));
  EXPECT_EQ(c.get_size(), 1);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(SpmatLife, AsbOfStorageAlreadyInTheTargetClassOnlyChangesTheState) {
  using M = TypeParam;
  using I = typename M::index;
  const typename M::tfmt model;
  for (bool with_mold : {false, true}) {
    SCOPED_TRACE(with_mold ? "mold" : "registered");
    // TFMT is the registered default in both rounds, so the call without a mold has the same
    // target class as the one with it.
    kvl::mat_defaults<typename M::value, I>::set(model);
    typename M::mat c;
    c.a = tfmt_of<typename M::value, I>(2, 2, {{1, 2, 3.0}});
    c.set_bld();
    const auto* before = c.a.get();
    // Building the matrix may have logged calls too. After this, an empty log means asb called
    // none of the TFMT methods that log themselves.
    kvl_test::fmt_control().calls.clear();
    c.asb(with_mold ? &model : nullptr);
    EXPECT_EQ(c.a.get(), before);
    EXPECT_TRUE(c.is_asb());
    EXPECT_EQ(kvl_test::fmt_control().calls, std::vector<std::string>{});
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
}

TYPED_TEST(SpmatLife, AsbBringsCooIntoTheRegisteredClassOnce) {
  using M = TypeParam;
  using I = typename M::index;
  kvl::mat_defaults<typename M::value, I>::set(typename M::tfmt());
  typename M::mat c;
  // (2, 1) comes twice, so the sum 1 + 4 = 5 shows the duplicates were merged on the way into
  // TFMT.
  build(c, 3, 3, {{2, 1, 1.0}, {1, 3, 2.0}, {2, 1, 4.0}});
  c.asb();
  ASSERT_EQ(class_of(c.a), typeid(typename M::tfmt));
  EXPECT_TRUE(c.is_asb());
  EXPECT_EQ(entries_of(*c.a), (Entries<I>{{1, 3, 2.0}, {2, 1, 5.0}}));
  const auto* once = c.a.get();
  // Cleared between the two calls, so the count covers the second asb alone, which must find the
  // class already right.
  kvl_test::fmt_control().calls.clear();
  c.asb();
  EXPECT_EQ(c.a.get(), once);
  EXPECT_EQ(kvl_test::fmt_control().count("TFMT.mv_from_fmt"), 0);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// A class derived from COO (its trim is COO's) as the target: the mold branch converts a
// alone and leaves the room csall gave; the registered default goes through the whole
// in-place conversion, blocks and trim included.
TYPED_TEST(SpmatLife4, AsbWithAMoldConvertsTheMatrixAloneUntrimmed) {
  using M = TypeParam;
  using V = typename M::value;
  using I = typename M::index;
  using D = kvl_test::dcoo<V, I>;
  for (bool with_mold : {true, false}) {
    SCOPED_TRACE(with_mold ? "mold" : "registered");
    // The mold round runs first, before this test registers D, so there the class must come from
    // the mold.
    if (!with_mold) kvl::mat_defaults<V, I>::set(D());
    typename M::mat c;
    build(c, 3, 3, {{1, 1, 1.0}, {3, 2, 2.0}});
    c.ad = std::make_unique<typename M::coo>();
    c.ad->allocate_mnnz(3, 3);
    const auto* ad = c.ad.get();
    const D model;
    c.asb(with_mold ? &model : nullptr);
    ASSERT_EQ(class_of(c.a), typeid(D));
    EXPECT_TRUE(c.is_asb());
    EXPECT_EQ(entries_of(*c.a), (Entries<I>{{1, 1, 1.0}, {3, 2, 2.0}}));
    // 21 is the room csall gave a 3 x 3 matrix; the registered path trims it to the two stored
    // entries.
    EXPECT_EQ(c.get_size(), with_mold ? I(21) : I(2));
    // With a mold ad must be the very same object. Otherwise it has been replaced by one of class
    // D.
    EXPECT_EQ(c.ad.get() == ad, with_mold);
    EXPECT_EQ(class_of(c.ad), with_mold ? typeid(typename M::coo) : typeid(D));
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
}

// A class derived from COO counts as a class of its own; a TFMT mold converts the matrix alone.
TYPED_TEST(SpmatLife, AsbWithAMoldOfAnotherClassConverts) {
  using M = TypeParam;
  using V = typename M::value;
  using I = typename M::index;
  const kvl_test::dcoo<V, I> derived;
  const typename M::tfmt tfmt;
  // The casts give both elements one pointer type, without which the braced list could not be
  // deduced.
  for (const typename M::object* model : {static_cast<const typename M::object*>(&derived),
                                          static_cast<const typename M::object*>(&tfmt)}) {
    typename M::mat c;
    build(c, 2, 2, {{2, 2, 1.0}, {1, 2, 3.0}});
    if constexpr (M::narrow) c.and_ = std::make_unique<typename M::coo>();
    c.asb(model);
    EXPECT_EQ(class_of(c.a), typeid(*model));
    EXPECT_EQ(entries_of(*c.a), (Entries<I>{{1, 2, 3.0}, {2, 2, 1.0}}));
    if constexpr (M::narrow) {
      // and_ is still COO: the mold was applied to a only.
      EXPECT_EQ(class_of(c.and_), typeid(typename M::coo));
    }
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// An assembled CSR matrix given an ECSR mold moves into ECSR, which lists its non-empty rows.
TYPED_TEST(SpmatLife4, AsbWithAnEcsrMoldOnCsrConverts) {
  using M = TypeParam;
  using V = typename M::value;
  using I = typename M::index;
  SPMAT_NEEDS_CSR(M);
  using E = kvl::ecsr_sparse_mat<V>;
  typename M::mat c;
  // (1, 2) is given twice and sums to 3. Rows 2 and 4 stay empty, so the ECSR row list must hold
  // just 1 and 3.
  build(c, 4, 4, {{3, 1, 1.0}, {1, 2, 2.0}, {3, 3, 4.0}, {1, 2, 1.0}});
  c.asb();
  ASSERT_EQ(class_of(c.a), typeid(kvl::csr_class<V, I>));
  const E model;
  // The matrix is assembled already, but its class differs from the mold's, so asb converts again
  // instead of only setting the state.
  c.asb(&model);
  ASSERT_EQ(class_of(c.a), typeid(E));
  EXPECT_TRUE(c.is_asb());
  EXPECT_EQ(entries_of(*c.a), (Entries<I>{{1, 2, 3.0}, {3, 1, 1.0}, {3, 3, 4.0}}));
  const auto& e = static_cast<const E&>(*c.a);
  EXPECT_EQ(e.nnerws, 2);
  ASSERT_EQ(e.nerwp.size(), 2);
  EXPECT_EQ(e.nerwp[0], 1);
  EXPECT_EQ(e.nerwp[1], 3);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// The two failures of asb: the matrix is kept and the handler runs with the caller's action.
TYPED_TEST(SpmatLife, AsbFailuresKeepTheMatrixAndEndThroughTheHandler) {
  using M = TypeParam;
  using V = typename M::value;
  using I = typename M::index;
  // What the registered path prints in both failures below: cscnv_ip reports the step that failed,
  // not the cause beneath it.
  const std::string cscnv_ip_lines =
      "KORVEL Error (4010) in subroutine: cscnv_ip\nError from call to subroutine mv_from\n";
  {
    SCOPED_TRACE("policy 2 with a repeated entry, TFMT registered");
    kvl::mat_defaults<V, I>::set(typename M::tfmt());
    typename M::mat c;
    build(c, 2, 2, {{1, 1, 1.0}, {1, 1, 2.0}});
    c.set_dupl(kvl_dupl_err_);
    // asb has no info argument, so its errors end in the handler. Under the print action that
    // writes the message and empties the stack, which is why no errors are counted afterwards.
    kvl_set_erraction(kvl_act_print_);
    const std::string err = kvl_test::stderr_of([&] { c.asb(); });
    EXPECT_EQ(err, cscnv_ip_lines);
    EXPECT_EQ(kvl_get_numerr(), 0);
    // The move emptied the COO: the TFMT object holds both entries.
    ASSERT_EQ(class_of(c.a), typeid(typename M::tfmt));
    // Both entries are there, unmerged. A failed asb may thus leave the matrix in the new class,
    // so callers cannot count on finding COO.
    EXPECT_EQ(static_cast<const typename M::tfmt&>(*c.a).entries().size(), 2u);
    // Back to the returning action, under which errors stay on the stack as records instead of
    // being printed.
    kvl_set_erraction(kvl_act_ret_);
  }
  for (bool with_mold : {false, true}) {
    SCOPED_TRACE(with_mold ? "failing TFMT conversion, mold" : "failing TFMT conversion, registered");
    kvl::mat_defaults<V, I>::set(typename M::tfmt());
    typename M::mat c;
    build(c, 2, 2, {{2, 1, 3.0}});
    const auto* before = c.a.get();
    // Makes TFMT's conversion from COO fail with this code. Unlike the repeated entry above, the
    // failure comes before the source is emptied.
    kvl_test::fmt_control().fail["mv_from_coo"] = kvl_err_alloc_dealloc_;
    kvl_set_erraction(kvl_act_print_);
    const typename M::tfmt model;
    const std::string err = kvl_test::stderr_of([&] { c.asb(with_mold ? &model : nullptr); });
    kvl_test::fmt_control().fail.clear();
    // The mold path calls the conversion directly, so TFMT's own message appears; the registered
    // path shows that of cscnv_ip.
    EXPECT_EQ(err, with_mold ? "KORVEL Error (4000) in subroutine: tfmt_mv_from_coo\nAllocation/deallocation error\n"
                             : cscnv_ip_lines);
    EXPECT_EQ(kvl_get_numerr(), 0);
    // The same object with its entry intact: the old matrix is given up only once the new one is
    // complete.
    EXPECT_EQ(c.a.get(), before);
    EXPECT_EQ(stored(static_cast<const typename M::coo&>(*c.a)), (Entries<I>{{2, 1, 3.0}}));
    kvl_set_erraction(kvl_act_ret_);
  }
}

TYPED_TEST(SpmatLife, AsbOfPolicyTwoIntoCsrKeepsBothEntriesInCoo) {
  using M = TypeParam;
  SPMAT_NEEDS_CSR(M);
  typename M::mat c;
  build(c, 2, 2, {{1, 1, 1.0}, {1, 1, 2.0}});
  // Repeated entries are now an error instead of being summed. CSR cannot be built from them, and
  // unlike with TFMT above the entries stay in COO.
  c.set_dupl(kvl_dupl_err_);
  c.asb();
  EXPECT_EQ(class_of(c.a), typeid(typename M::coo));
  EXPECT_EQ(stored(static_cast<const typename M::coo&>(*c.a)).size(), 2u);
  const auto r = kvl_test::pop_error_records();
  ASSERT_FALSE(r.empty());
  // The innermost record comes last, so the cause is found there, behind those of the callers.
  EXPECT_EQ(r.back().code, kvl_err_duplicate_coo);
}

// ---- reinit, free, mold, move_alloc, clone ----

TYPED_TEST(SpmatLife, ReinitOpensAnAssembledMatrixForUpdates) {
  using M = TypeParam;
  using V = typename M::value;
  using I = typename M::index;
  // No argument, true and false: leaving it out must act like true.
  for (std::optional<bool> clear : {std::optional<bool>(), std::optional<bool>(true), std::optional<bool>(false)}) {
    typename M::mat c;
    build(c, 2, 2, {{1, 2, 3.0}, {2, 1, 4.0}});
    int32_t info = -1;
    c.cscnv_ip(info, "COO");
    ASSERT_EQ(info, 0);
    c.reinit(clear);
    EXPECT_TRUE(c.is_upd());
    // Only the values are cleared, not the pattern: with true or nothing 3 and 4 become 0 at the
    // same positions, and with false they stay.
    const double k = clear.value_or(true) ? 0.0 : 1.0;
    EXPECT_EQ(stored(static_cast<const typename M::coo&>(*c.a)), (Entries<I>{{1, 2, 3.0 * k}, {2, 1, 4.0 * k}}));
  }
  typename M::mat c;
  // A storage class that does not support updates. reinit returns nothing, so its failure shows
  // only in the record and in the state, which stays at build.
  c.a = std::make_unique<no_update<V, I>>();
  c.a->allocate_mnnz(2, 2);
  c.reinit();
  EXPECT_TRUE(c.is_bld());
  const auto r = kvl_test::pop_error_records();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].code, kvl_err_missing_override_method_);
  EXPECT_EQ(r[0].name, "reinit");
  EXPECT_EQ(r[0].text, "COO");
}

TYPED_TEST(SpmatLife, FreeReleasesTheMatrix) {
  using M = TypeParam;
  typename M::mat c;
  build(c, 2, 2, {{1, 1, 1.0}});
  if constexpr (M::narrow) {
    c.ad = std::make_unique<typename M::coo>();
    c.rmta = std::make_unique<typename M::mat::remote_coo>();
    c.set_remote_build();
  }
  // Releases the matrix and the remote buffer and lowers the flag; ad survives, as it does in
  // csall.
  c.free();
  EXPECT_FALSE(c.a);
  // The query must cope with a container that has no storage and count that as null.
  EXPECT_TRUE(c.is_null());
  if constexpr (M::narrow) {
    EXPECT_FALSE(c.rmta);
    EXPECT_FALSE(c.is_remote_build());
    EXPECT_TRUE(c.ad);
  }
}

TYPED_TEST(SpmatLife, MoldGivesAnEmptyObjectOfTheClass) {
  using M = TypeParam;
  using V = typename M::value;
  using I = typename M::index;
  typename M::mat empty, c;
  typename M::holder b;
  // With no matrix to take a class from, b gets a plain base object, whose query fails with -1 and
  // a record.
  empty.mold(b);
  ASSERT_EQ(class_of(b), typeid(kvl::base_mat<V, I>));
  EXPECT_EQ(b->get_nzeros(), I(-1));
  EXPECT_EQ(records(), (Records{{kvl_err_missing_override_method_, M::narrow ? "base_get_nzeros" : "lbase_get_nzeros"}}));

  c.a = tfmt_of<V, I>(2, 2, {{1, 1, 1.0}});
  // b is filled beforehand, so that the single TFMT.free in the log proves its old object was
  // released.
  b = tfmt_of<V, I>(2, 2, {{2, 2, 1.0}});
  kvl_test::fmt_control().calls.clear();
  c.mold(b);
  EXPECT_EQ(kvl_test::fmt_control().count("TFMT.free"), 1);  // b's object
  ASSERT_EQ(class_of(b), typeid(typename M::tfmt));
  EXPECT_TRUE(b->is_null());
  EXPECT_TRUE(static_cast<const typename M::tfmt&>(*b).entries().empty());
  // The container's own slot as b: the class is taken first.
  c.mold(c.a);
  ASSERT_EQ(class_of(c.a), typeid(typename M::tfmt));
  EXPECT_TRUE(c.is_null());
}

TYPED_TEST(SpmatLife, MoveAllocHandsOverTheObjectAndItsArrays) {
  using M = TypeParam;
  typename M::mat a, b;
  build(a, 2, 2, {{1, 1, 1.0}});
  build(b, 3, 3, {{2, 2, 2.0}});
  const auto* obj = a.a.get();
  // The address of the value array. Finding it again in b shows that the arrays were handed over,
  // not copied.
  const auto* arr = static_cast<const typename M::coo&>(*a.a).val.data();
  if constexpr (M::narrow) {
    a.ad = std::make_unique<typename M::coo>();
    a.set_remote_build();
    b.and_ = std::make_unique<typename M::coo>();
  }
  int32_t info = -1;
  a.move_alloc(b, info);
  EXPECT_EQ(info, 0);
  EXPECT_FALSE(a.a);
  EXPECT_EQ(b.a.get(), obj);
  EXPECT_EQ(static_cast<const typename M::coo&>(*b.a).val.data(), arr);
  if constexpr (M::narrow) {
    // Only a travels: the source keeps its ad and flag, and the target keeps its and_ without
    // gaining an ad.
    EXPECT_TRUE(a.ad);
    EXPECT_TRUE(a.is_remote_build());
    EXPECT_TRUE(b.and_);
    EXPECT_FALSE(b.ad);
  }
  info = -1;
  // Moving onto itself must do nothing, else the matrix would be released along with the target's
  // old content.
  b.move_alloc(b, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(b.a.get(), obj);
}

TYPED_TEST(SpmatLife, CloneCopiesTheMatrixAlone) {
  using M = TypeParam;
  using V = typename M::value;
  using I = typename M::index;
  typename M::mat a, b;
  // TFMT rather than COO, so the clone must take the class of its source and not fall back on a
  // default.
  a.a = tfmt_of<V, I>(3, 3, {{1, 2, 1.0}, {3, 3, 2.0}});
  if constexpr (M::narrow) {
    a.ad = std::make_unique<typename M::coo>();
    a.set_remote_build();
    // Raised in the target on purpose: clone has to lower it, and an untouched default would prove
    // nothing.
    b.set_remote_build();
  }
  int32_t info = -1;
  a.clone(b, info);
  EXPECT_EQ(info, 0);
  ASSERT_EQ(class_of(b.a), typeid(typename M::tfmt));
  EXPECT_NE(b.a.get(), a.a.get());
  EXPECT_EQ(entries_of(*b.a), (Entries<I>{{1, 2, 1.0}, {3, 3, 2.0}}));
  if constexpr (M::narrow) {
    EXPECT_FALSE(b.ad);
    EXPECT_FALSE(b.is_remote_build());
  }
  const auto* obj = a.a.get();
  // Cloning onto itself keeps the very same object instead of replacing it.
  a.clone(a, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(a.a.get(), obj);
  typename M::mat none;
  // A source without a matrix is no error: the target's matrix is released and info is 0.
  none.clone(b, info);
  EXPECT_EQ(info, 0);
  EXPECT_FALSE(b.a);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(SpmatLife, DeepCopyIsExact) {
  using M = TypeParam;
  using I = typename M::index;
  typename M::mat a;
  // Unsorted and with (2, 2) twice, so any sorting or merging during the copy would show.
  build(a, 3, 3, {{2, 2, 1.0}, {1, 1, 2.0}, {2, 2, 3.0}});
  if constexpr (M::narrow) {
    a.ad = std::make_unique<typename M::coo>();
    a.and_ = tfmt_of<typename M::value, I>(3, 3, {{1, 3, 4.0}});
    a.rmta = std::make_unique<typename M::mat::remote_coo>();
    a.rmta->allocate_mnnz(3, 3, 2);
    // Filled by hand: one entry, (3, 1) with value 5, in room for two, so nnz and size differ in
    // the copy as well.
    a.rmta->nnz = 1, a.rmta->ia[0] = 3, a.rmta->ja[0] = 1, a.rmta->val[0] = typename M::value(5);
    a.set_remote_build();
  }
  typename M::mat b(a);
  const auto& x = static_cast<const typename M::coo&>(*a.a);
  const auto& y = static_cast<const typename M::coo&>(*b.a);
  EXPECT_EQ(class_of(b.a), typeid(typename M::coo));
  EXPECT_EQ(y.sort_status, kvl_unsorted_);
  EXPECT_TRUE(y.is_bld());
  EXPECT_EQ(stored(y), (Entries<I>{{2, 2, 1.0}, {1, 1, 2.0}, {2, 2, 3.0}}));
  // Different addresses show that the copy owns its arrays and that changing one matrix leaves the
  // other alone.
  EXPECT_NE(y.ia.data(), x.ia.data());
  EXPECT_NE(y.val.data(), x.val.data());
  EXPECT_EQ(y.get_size(), x.get_size());
  if constexpr (M::narrow) {
    ASSERT_TRUE(b.ad && b.and_ && b.rmta);
    EXPECT_NE(b.ad.get(), a.ad.get());
    EXPECT_EQ(class_of(b.and_), typeid(typename M::tfmt));
    EXPECT_EQ(entries_of(*b.and_), entries_of(*a.and_));
    EXPECT_EQ(b.rmta->nnz, a.rmta->nnz);
    EXPECT_NE(b.rmta->ia.data(), a.rmta->ia.data());
    EXPECT_TRUE(b.is_remote_build());
  }
  // Assignment over held objects, and to itself.
  typename M::mat c;
  build(c, 1, 1, {{1, 1, 9.0}});
  // The target already holds a matrix, which the assignment has to replace.
  c = a;
  EXPECT_EQ(stored(static_cast<const typename M::coo&>(*c.a)), stored(x));
  const auto* obj = c.a.get();
  // Goes through a reference, as compilers may warn about a plain c = c.
  auto& same = c;
  c = same;
  EXPECT_EQ(c.a.get(), obj);
}

TYPED_TEST(SpmatLife, GetNeighListsTheRowsNeighbours) {
  using M = TypeParam;
  using I = typename M::index;
  typename M::mat c;
  Entries<I> e;
  // A band one entry wide on each side of the diagonal, cut off at 1 and 10. Row 5 thus has
  // columns 4, 5 and 6.
  for (I i = 1; i <= 10; ++i)
    for (I j = std::max<I>(1, i - 1); j <= std::min<I>(10, i + 1); ++j) e.push_back({i, j, 1.0});
  build(c, 10, 10, e);
  int32_t info = -1;
  c.cscnv_ip(info, "COO");
  kvl::Array1<I> neigh;
  I n = 0;
  c.get_neigh(5, neigh, n, info);
  EXPECT_EQ(info, 0);
  ASSERT_EQ(n, I(3));
  // Reads just the first three elements: n tells how many count, and the array itself may be
  // longer.
  EXPECT_EQ(std::vector<I>(neigh.data(), neigh.data() + 3), (std::vector<I>{4, 5, 6}));
}

// ---- Operations on their own container's objects (run under the address sanitizer too) ----

TYPED_TEST(SpmatLife, OwnObjectsAsMoldOrSourceAreTakenFirst) {
  using M = TypeParam;
  using V = typename M::value;
  using I = typename M::index;
  const Entries<I> e{{1, 2, 1.0}, {2, 1, 2.0}};
  // Makes a fresh container for each block, since the operations below replace or empty what they
  // work on. The narrow members get ad too, for it is converted and released along with a.
  const auto tfmt_mat = [&] {
    typename M::mat c;
    c.a = tfmt_of<V, I>(2, 2, e);
    if constexpr (M::narrow) c.ad = tfmt_of<V, I>(2, 2, e);
    return c;
  };
  int32_t info = -1;
  {
    SCOPED_TRACE("csall with its own storage as mold");
    auto c = tfmt_mat();
    // The mold is the object csall is about to replace, so its class must be read before the
    // release.
    c.csall(2, 2, info, std::nullopt, std::nullopt, c.a.get());
    EXPECT_EQ(class_of(c.a), typeid(typename M::tfmt));
    kvl_clean_errstack();
  }
  {
    SCOPED_TRACE("cscnv_ip with its own storage as mold");
    auto c = tfmt_mat();
    // The same mold also serves for ad, after a has been dealt with, so it must not be used once
    // the old a is gone.
    c.cscnv_ip(info, std::nullopt, c.a.get());
    EXPECT_EQ(info, 0);
    EXPECT_EQ(entries_of(*c.a), e);
    if constexpr (M::narrow) {
      EXPECT_EQ(entries_of(*c.ad), e);
    }
  }
  {
    SCOPED_TRACE("cscnv_np into itself, and with b's storage as mold");
    auto c = tfmt_mat();
    // Source and target are one container: clearing the target first would lose the entries.
    c.cscnv_np(c, info, "COO");
    EXPECT_EQ(info, 0);
    EXPECT_EQ(class_of(c.a), typeid(typename M::coo));
    EXPECT_EQ(entries_of(*c.a), e);
    auto d = tfmt_mat();
    typename M::mat b = tfmt_mat();
    // Here the mold belongs to the target, whose old storage the conversion replaces.
    d.cscnv_np(b, info, std::nullopt, b.a.get());
    EXPECT_EQ(info, 0);
    EXPECT_EQ(class_of(b.a), typeid(typename M::tfmt));
    EXPECT_EQ(entries_of(*b.a), e);
  }
  {
    SCOPED_TRACE("transfers with its own storage");
    auto c = tfmt_mat();
    // Source and destination are the same object in these three transfers; a move that emptied its
    // source would lose the matrix.
    c.mv_from_b(*c.a);
    c.mv_to_b(*c.a);
    c.cp_to_b(*c.a);
    EXPECT_EQ(entries_of(*c.a), e);
    c.cp_from_b(*c.a);
    ASSERT_TRUE(c.a);
    EXPECT_EQ(entries_of(*c.a), e);
    if constexpr (M::narrow) {
      auto d = tfmt_mat();
      // The source is the container's own ad, which this call also releases: the entries must be
      // in a before ad goes.
      d.cp_from_b(*d.ad);
      EXPECT_EQ(entries_of(*d.a), e);
      EXPECT_FALSE(d.ad);
    }
    typename M::tfmt t;
    c.cscnv_base(*c.a, info);  // its own storage as the target
    EXPECT_EQ(info, 0);
    EXPECT_EQ(entries_of(*c.a), e);
  }
  {
    SCOPED_TRACE("asb and mold with their own storage");
    auto c = tfmt_mat();
    c.set_bld();
    // A mold of the storage's own class, being the storage itself, leaves asb only the state to
    // change.
    c.asb(c.a.get());
    EXPECT_TRUE(c.is_asb());
  }
  // Covers all the blocks; only the records of the csall block were cleared on the way.
  EXPECT_EQ(kvl_get_numerr(), 0);
}

}  // namespace

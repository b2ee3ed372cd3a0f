// Value-typed sparse storage classes, typed over the eight members: every operation without a
// format reports a missing override (routine name, status or result, one record naming the
// receiver's format, outputs untouched), the report's lines at actions 1 and 2, the width-
// specific operation sets, the factory, clone and copies by value.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_base_mat.hpp"
#include "korvel/base/modules/serial/kvl_base_vect.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using kvl_test::pop_error_records;

// Packs a value type and an index type into one type, because a typed test takes a single
// parameter. The prefix is an optional "l" for 8-byte indices followed by the value letter, so the
// scaling routine of the double, 8-byte member is expected under the name "ld_scals".
template <class V, class I>
struct Member {
  using value = V;
  using index = I;
  using mat = kvl::base_mat<V, I>;
  static std::string prefix() {
    std::string p = std::is_same_v<I, int64_t> ? "l" : "";
    return p + kvl::type_traits<V>::letter;
  }
};
using Members = ::testing::Types<Member<float, int32_t>, Member<double, int32_t>, Member<std::complex<float>, int32_t>,
                                 Member<std::complex<double>, int32_t>, Member<float, int64_t>,
                                 Member<double, int64_t>, Member<std::complex<float>, int64_t>,
                                 Member<std::complex<double>, int64_t>>;

// A format that provides nothing but its name.
template <class V, class I>
struct TestFmt : kvl::sparse_format<TestFmt<V, I>, kvl::base_mat<V, I>> {
  // The trailing blank matters: the reports are expected to carry "TEST", so the padding of a
  // format name has to be dropped on the way into the record.
  std::string_view get_fmt() const override { return "TEST "; }
};

// One operation called on an object: its routine name, and what it returns as status (or
// as result); `untouched` checks the outputs it was given.
template <class M>
struct Op {
  std::string name;
  // Operations with a status return info, functions return their own result, and void operations
  // return 0 through the comma operator, so one signature fits them all.
  std::function<int64_t(typename M::mat&)> call;  // the status or the result
  int64_t want;
};

// Builds the table that the test walks for each receiver: 20 entries for the 8-byte members and 24
// for the 4-byte ones, which also have products and solves. The arguments are function statics
// because the lambdas run after this function has returned.
template <class M>
std::vector<Op<M>> operations() {
  using V = typename M::value;
  using I = typename M::index;
  using Mat = typename M::mat;
  using R = typename Mat::real_type;
  const std::string p = M::prefix();
  // Only the first two routine names put the "l" in front of "base" themselves. The value-specific
  // names further down get it from the prefix, and the rest are the same for both index widths.
  const bool l = std::is_same_v<I, int64_t>;
  static std::vector<V> d(4, V(7));
  static std::vector<R> dr(4, R(7));
  static std::vector<I> idx = {1, 2};
  std::vector<Op<M>> ops = {
      // the storage operations of the header
      {l ? "lbase_get_nz_row" : "base_get_nz_row", [](Mat& a) { return a.get_nz_row(1); }, -1},
      {l ? "lbase_get_nzeros" : "base_get_nzeros", [](Mat& a) { return a.get_nzeros(); }, -1},
      {"get_size", [](Mat& a) { return a.get_size(); }, -1},
      {"reinit", [](Mat& a) { return a.reinit(true), 0; }, 0},
      {"sparse_print", [](Mat& a) { return a.print(6), 0; }, 0},
      {"csget",
       [](Mat& a) {
         // The starting values 5 and -1 are markers: nz must still be 5 afterwards, and an info
         // that was never set would show as -1 instead of 700.
         I nz = 5;
         int32_t info = -1;
         kvl::Array1<I> ia, ja;
         a.csgetptn(1, 2, nz, ia, ja, info);
         EXPECT_EQ(nz, 5);
         EXPECT_FALSE(ia.allocated() || ja.allocated());
         return info;
       },
       700},
      {"allocate_mnz", [](Mat& a) { return a.allocate_mnnz(3, 3, 4), 0; }, 0},
      {"reallocate_nz", [](Mat& a) { return a.reallocate_nz(4), 0; }, 0},
      {"free", [](Mat& a) { return a.free(), 0; }, 0},
      // the operations every format provides
      {"csput",
       [](Mat& a) {
         int32_t info = -1;
         a.csput_a(2, idx, idx, std::span<const V>(d.data(), 2), 1, 2, 1, 2, info);
         return info;
       },
       700},
      {"csget",
       [](Mat& a) {
         I nz = 5;
         int32_t info = -1;
         kvl::Array1<I> ia, ja;
         kvl::Array1<V> val;
         a.csgetrow(1, 1, nz, ia, ja, val, info, {.append = true});
         EXPECT_EQ(nz, 5);
         EXPECT_FALSE(ia.allocated() || ja.allocated() || val.allocated());
         return info;
       },
       700},
      {"base_mold",
       [](Mat& a) {
         // The target already owns an object marked with m = 42. Finding the same pointer and the
         // same mark afterwards shows that a failing mold neither replaces nor resets what the
         // holder had.
         typename Mat::holder b(new Mat);
         b->m = 42;
         const Mat* before = b.get();
         int32_t info = -1;
         a.mold(b, info);
         EXPECT_EQ(b.get(), before);
         EXPECT_EQ(b->m, 42);
         return info;
       },
       700},
      {p + "_scals", [](Mat& a) { int32_t info = -1; return a.scals(V(2), info), info; }, 700},
      {p + "_scal", [](Mat& a) { int32_t info = -1; return a.scalv(d, info, 'R'), info; }, 700},
      {"maxval", [](Mat& a) { return int64_t(a.maxval()); }, 0},
      {"rowsum", [](Mat& a) { return a.rowsum(d), 0; }, 0},
      {"colsum", [](Mat& a) { return a.colsum(d), 0; }, 0},
      {"arwsum", [](Mat& a) { return a.arwsum(dr), 0; }, 0},
      {"aclsum", [](Mat& a) { return a.aclsum(dr), 0; }, 0},
      {"get_diag", [](Mat& a) { int32_t info = -1; return a.get_diag(d, info), info; }, 700},
  };
  // The 8-byte classes do not declare these members, so the entries must sit in a discarded
  // branch; an ordinary if would fail to compile for them.
  if constexpr (!std::is_same_v<I, int64_t>) {
    static std::vector<V> x(4, V(1)), y(4, V(9));
    // The views are captured by value in the lambdas below but still point at x and y, which is
    // why those vectors are static.
    const kvl::MatView<const V> xm(x.data(), 2, 2, 2);
    const kvl::MatView<V> ym(y.data(), 2, 2, 2);
    const std::vector<Op<M>> width = {
        {p + "_base_csmv", [](Mat& a) { int32_t info = -1; return a.csmv(V(1), x, V(0), y, info, 'T'), info; }, 700},
        {p + "_base_csmm", [=](Mat& a) { int32_t info = -1; return a.csmm(V(1), xm, V(0), ym, info), info; }, 700},
        {p + "_base_inner_cssv", [](Mat& a) { int32_t info = -1; return a.inner_cssv(V(1), x, V(0), y, info), info; },
         700},
        {p + "_base_inner_cssm",
         [=](Mat& a) { int32_t info = -1; return a.inner_cssm(V(1), xm, V(0), ym, info), info; }, 700},
    };
    ops.insert(ops.end(), width.begin(), width.end());
  }
  return ops;
}

template <class M>
struct Missing : kvl_test::ErrorStateTest {};
TYPED_TEST_SUITE(Missing, Members);

TYPED_TEST(Missing, EveryOperationReportsItsRoutineAndTheReceiversFormat) {
  using M = TypeParam;
  using V = typename M::value;
  using I = typename M::index;
  typename M::mat plain;
  TestFmt<V, I> sub;
  // The first element spells out the pair type so that the list type can be deduced; the second
  // then converts its derived pointer to the base pointer. An object of the plain class reports
  // its format as "NULL".
  for (auto [obj, text] : {std::pair<typename M::mat*, std::string>{&plain, "NULL"}, {&sub, "TEST"}}) {
    for (const auto& op : operations<M>()) {
      SCOPED_TRACE(op.name + " on " + text);
      EXPECT_EQ(op.call(*obj), op.want);
      EXPECT_TRUE(kvl_errstatus_fatal());
      // Popping also empties the stack, so the next operation starts from nothing and the count of
      // one record stays exact for each table entry.
      const auto recs = pop_error_records();
      // This has to be an ASSERT, since the lines below index the first record.
      ASSERT_EQ(recs.size(), 1u);
      EXPECT_EQ(recs[0].code, 700);
      EXPECT_EQ(recs[0].name, op.name);
      EXPECT_EQ(recs[0].text, text);
      EXPECT_EQ(recs[0].ints, (std::array<int64_t, 5>{}));
      EXPECT_EQ(kvl_get_numerr(), 0);
    }
    // Checked once after the whole table has run, so it covers reinit, allocate_mnnz and free as
    // well: none of them may change the header when the override is missing.
    EXPECT_EQ(obj->m, 0);  // nothing but the status is touched
    EXPECT_TRUE(obj->is_null());
  }
}

TYPED_TEST(Missing, SumsLeaveTheirOutputAndTrimRecordsNothing) {
  using M = TypeParam;
  using V = typename M::value;
  using R = typename M::mat::real_type;
  typename M::mat a;
  std::vector<V> d = {V(3), V(-1)};
  std::vector<R> dr = {R(5), R(6)};
  // The four sums have no status argument, so a caller learns of the failure only from the error
  // stack. The records are left there on purpose and counted together as 4 below.
  a.rowsum(d);
  a.colsum(d);
  a.arwsum(dr);
  a.aclsum(dr);
  EXPECT_EQ(d, (std::vector<V>{V(3), V(-1)}));
  EXPECT_EQ(dr, (std::vector<R>{R(5), R(6)}));
  EXPECT_EQ(kvl_get_numerr(), 4);
  // Clears those four records so that the zero after trim belongs to trim alone. Unlike the
  // operations in the table, trim may be left without an override and stays silent.
  kvl_clean_errstack();
  a.trim();
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// The exact text of one report: the error line, then the explanation naming routine and format.
// Both tests below compare against it in full, so a change of wording or of a line end breaks them
// together.
const char* const kCsmvLines =
    "KORVEL Error (700) in subroutine: d_base_csmv\n"
    "Base class method d_base_csmv called: the class for NULL is missing an overriding implementation\n";

using MissingLines = kvl_test::ErrorStateTest;

TEST_F(MissingLines, PrintAtActionOneAndGoOn) {
  kvl_set_erract_print();
  kvl_d_base_sparse_mat a;
  // y starts at 5.0 so that any write by the product would show; with a factor of 0.0 on y its old
  // content would not survive a real product.
  std::vector<double> x(2, 1.0), y(2, 5.0);
  int32_t info = -1;
  const std::string err = kvl_test::stderr_of([&] { a.csmv(1.0, x, 0.0, y, info); });
  EXPECT_EQ(err, kCsmvLines);
  EXPECT_EQ(info, 700);
  EXPECT_EQ(y, (std::vector<double>{5.0, 5.0}));
  EXPECT_EQ(kvl_get_numerr(), 0);  // printed and emptied
  // Printing the report must not change the action that was set; later errors are still printed.
  EXPECT_TRUE(kvl_is_erract_print());
}

// Sets the abort action inside the function that the death test runs, so the setting is made in
// the child process and does not leak into the tests that follow in the parent.
void csmv_at_abort() {
  kvl_set_erract_abort();
  kvl_d_base_sparse_mat a;
  std::vector<double> x(2), y(2);
  int32_t info = 0;
  a.csmv(1.0, x, 0.0, y, info);
}

TEST(MissingDeathTest, MissingOverrideStopsAtActionTwoWithStatusOne) {
  // In this style the child starts the test binary afresh instead of continuing from a bare fork,
  // which keeps the test valid if other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Eq compares the child's whole error output, so an extra line before the exit would fail the
  // test as well as a wrong exit code.
  EXPECT_EXIT(csmv_at_abort(), testing::ExitedWithCode(1), testing::Eq(std::string(kCsmvLines)));
}

// The 8-byte classes have no products, no solves and no 4-byte-partner conversions.
template <class M>
concept has_products = requires { &M::csmv; } || requires { &M::csmm; } || requires { &M::cssv; } ||
                       requires { &M::cssm; } || requires { &M::inner_cssv; } || requires { &M::inner_cssm; } ||
                       requires { &M::in_vect_sv; } || requires { &M::vect_mv; } || requires { &M::vect_cssv; };
// Both members are needed for the concept to hold, so the negated form below already passes when
// one of the two is absent.
template <class M>
concept has_lcoo = requires { &M::cp_to_lcoo; } && requires { &M::cp_to_lfmt; };
template <class M>
concept has_icoo = requires { &M::cp_to_icoo; } && requires { &M::cp_to_ifmt; };
// The concept holds as soon as one of the nine members is found, so this line proves little by
// itself. The negated form after it is the strict one: all nine checks have to fail.
static_assert(has_products<kvl_d_base_sparse_mat> && has_products<kvl_z_base_sparse_mat>);
static_assert(!has_products<kvl_ld_base_sparse_mat> && !has_products<kvl_lc_base_sparse_mat>);
static_assert(has_lcoo<kvl_s_base_sparse_mat> && !has_icoo<kvl_s_base_sparse_mat>);
static_assert(has_icoo<kvl_lz_base_sparse_mat> && !has_lcoo<kvl_lz_base_sparse_mat>);
// Compiles only while row_opts stays an aggregate with a chksz member; adding a constructor would
// break the callers that use designated initializers.
static_assert(requires { kvl::row_opts<int32_t>{.chksz = false}; });

template <class M>
struct Factory : kvl_test::ErrorStateTest {
  // Disarms the fault before the common teardown. A failed ASSERT can leave the test between
  // arming and the allocation that was meant to use the fault up, which would otherwise strike in
  // a later test.
  void TearDown() override {
    kvl::alloc_fault::disarm();
    kvl_test::ErrorStateTest::TearDown();
  }
};
TYPED_TEST_SUITE(Factory, Members);

TYPED_TEST(Factory, MakesTheReceiversClassOrNullWithoutMemory) {
  using M = TypeParam;
  using V = typename M::value;
  using I = typename M::index;
  typename M::mat plain;
  TestFmt<V, I> sub;
  // Both pointers are cast to the same base type, since a braced list in a range loop needs one
  // element type.
  for (const typename M::mat* a : {static_cast<const typename M::mat*>(&plain),
                                   static_cast<const typename M::mat*>(&sub)}) {
    auto e = a->make_empty();
    ASSERT_TRUE(e);
    // typeid on a dereferenced polymorphic object gives the dynamic type, so the second pass
    // requires a TestFmt and not merely its base.
    EXPECT_EQ(typeid(*e), typeid(*a));
    EXPECT_TRUE(e->is_null());
    // Makes the next allocation fail, once: the second pass allocates again without disarming.
    // Running out of memory is told by the empty holder alone, and no record is pushed, as the
    // count after the loop confirms.
    kvl::alloc_fault::arm(0);
    EXPECT_FALSE(a->make_empty());
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(Factory, CloneFillsANewObjectThroughItsOwnCopy) {
  using M = TypeParam;
  using V = typename M::value;
  using I = typename M::index;
  TestFmt<V, I> a;
  typename M::mat::holder b;
  int32_t info = -1;
  a.clone(b, info);  // the copy into the new object fails: the class has no cp_to_coo
  // The status reports the failed copy, yet b keeps the new object of the receiver's class. A
  // caller must therefore look at info and not at whether the holder is filled.
  EXPECT_EQ(info, 4010);
  ASSERT_TRUE(b);
  EXPECT_EQ(typeid(*b), typeid(a));
  auto recs = pop_error_records();
  ASSERT_EQ(recs.size(), 2u);
  // Records come off newest first, so from_fmt, which reports the failure of its inner call,
  // precedes to_coo, where the error arose.
  EXPECT_EQ(recs[0].name, "from_fmt");
  EXPECT_EQ(recs[1].name, "to_coo");

  // Into the slot that holds the receiver itself: the old object goes only after the copy.
  typename M::mat::holder self(new TestFmt<V, I>);
  // Receiver and target slot are the same object here. If clone released the slot first, it would
  // go on copying from a destroyed receiver.
  self->clone(self, info);
  EXPECT_EQ(info, 4010);
  ASSERT_TRUE(self);
  EXPECT_EQ(typeid(*self), typeid(TestFmt<V, I>));
  recs = pop_error_records();
  ASSERT_EQ(recs.size(), 3u);
  // "free" is popped first and so was pushed last, which proves the order: copy first, release of
  // the old object after it. It is recorded at all because TestFmt does not override free.
  EXPECT_EQ(recs[0].name, "free");
  EXPECT_EQ(recs[1].name, "from_fmt");
  EXPECT_EQ(recs[2].name, "to_coo");

  // b still holds the object left by the first clone, so this covers a failed allocation with an
  // occupied target: status 4000 and an empty holder, with the old object gone.
  kvl::alloc_fault::arm(0);
  a.clone(b, info);
  EXPECT_EQ(info, 4000);
  EXPECT_FALSE(b);
  recs = pop_error_records();  // only the release of the object b held reports
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].name, "free");
}

TYPED_TEST(Factory, CopiesByValueReproduceTheHeader) {
  using M = TypeParam;
  typename M::mat a;
  // m and n differ, so a copy that mixed them up would be noticed.
  a.m = 3, a.n = 7, a.state = kvl_spmat_upd_, a.duplicate = kvl_dupl_err_;
  a.symmetric = a.triangle = a.upper = a.unitd = a.sorted = a.repeatable_updates = true;
  const typename M::mat b = a;
  EXPECT_EQ(b.m, 3);
  EXPECT_EQ(b.n, 7);
  EXPECT_EQ(b.state, kvl_spmat_upd_);
  EXPECT_EQ(b.duplicate, kvl_dupl_err_);
  EXPECT_TRUE(b.symmetric && b.triangle && b.upper && b.unitd && b.sorted && b.repeatable_updates);
}

}  // namespace

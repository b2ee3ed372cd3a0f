// Containers without storage: the neutral answers, the no-ops, and the operations that report
// the missing storage with 1124; for every element type.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tests/base/modules/serial/vect_test_support.hpp"

namespace {

using namespace vc_test;

// Calls the vector container operations with storage missing and pins down four kinds of outcome:
// a neutral value, no effect at all, info 0 with nothing done, or info set to 1124. Each test
// pairs empty containers with filled ones, then checks that the filled ones kept their values and
// the empty ones gained no storage. Which outcome applies depends on the operation and sometimes
// on which operand is empty, so the cases are listed one by one.
template <class T>
struct VectEmpty : VectTest {};
TYPED_TEST_SUITE(VectEmpty, AllTypes);

// It differs from both 0 and 1124, so a call that leaves info alone fails either check.
constexpr int32_t stale = 99;  // what info holds before a call

TYPED_TEST(VectEmpty, QueriesGiveNeutralAnswers) {
  using T = TypeParam;
  const kvl::vect<T> x;
  EXPECT_EQ(x.get_nrows(), 0);
  EXPECT_EQ(x.sizeof_(), 0);
  EXPECT_EQ(x.get_fmt(), "NULL ");
  // Without storage the container counts as on the host and in step, never as on the device.
  EXPECT_FALSE(x.is_dev());
  EXPECT_TRUE(x.is_host());
  EXPECT_TRUE(x.is_sync());
  kvl::vect<T> y;
  EXPECT_FALSE(y.get_vect().allocated());
  EXPECT_FALSE(y.get_vect(3).allocated());
  // The remaining members belong to the container itself, so they have values even while v is
  // empty.
  EXPECT_EQ(x.nrmv, 0);
  EXPECT_EQ(x.remote_build, kvl_matbld_noremote_);
  EXPECT_EQ(x.dupl, kvl_dupl_def_);
  EXPECT_FALSE(x.rmtv.allocated());
  EXPECT_FALSE(x.rmidx.allocated());
}

TYPED_TEST(VectEmpty, AccessGathersAndScattersDoNothing) {
  using T = TypeParam;
  kvl::vect<T> x;
  const auto a = vals<T>({1, 2, 3});
  // Different from the values in a, so any gather that wrote to y would show.
  std::vector<T> y = vals<T>({5, 6, 7});
  const std::vector<int32_t> idx{1, 2, 3};
  const kvl::index_view iv{idx.data(), 3};
  x.zero();
  x.sync();
  x.set_host();
  // Even marking the device side as current is ignored, as there is no storage to carry the mark.
  x.set_dev();
  x.set_sync();
  x.set_vect(view(a));
  x.set_scal(val<T>(4));
  x.gthzv(3, iv, view(y));
  x.gthab(3, iv, val<T>(1), val<T>(1), view(y));
  x.sctb(3, iv, view(a), val<T>(1));
  EXPECT_FALSE(x.v);
  EXPECT_EQ(y, vals<T>({5, 6, 7}));
  int32_t info = stale;
  // Freeing nothing counts as success: info goes from 99 to 0.
  x.free(info);
  EXPECT_EQ(info, 0);
  EXPECT_FALSE(x.v);
}

TYPED_TEST(VectEmpty, AssemblyAndInsertionReportTheMissingStorage) {
  using T = TypeParam;
  kvl::vect<T> x, full = holding<T>({1, 2, 3});
  kvl::vect<int32_t> irl, irl_full = holding<int32_t>({1, 2});
  kvl::vect<T> val_full = holding<T>({7, 9});
  const std::vector<int32_t> pos{1, 2};
  const auto a = vals<T>({7, 9});

  int32_t info = stale;
  // Assembly does not create storage, even with a length given; it reports the state and leaves v
  // empty.
  x.asb(3, info);
  EXPECT_EQ(info, kvl_err_invalid_vect_state_);
  EXPECT_FALSE(x.v);
  info = stale;
  x.ins_a(2, {pos.data(), 2}, view(a), info);
  EXPECT_EQ(info, kvl_err_invalid_vect_state_);
  // ins_v: x, irl or val without storage, each alone.
  struct Case {
    // Pointers, so that the cases work on the containers above and the check of full after the
    // loop sees any change made to it.
    kvl::vect<T>* x;
    kvl::vect<int32_t>* irl;
    kvl::vect<T>* val;
  };
  kvl::vect<T> val_empty;
  // One operand is empty in each case and the other two are filled, so every test for missing
  // storage is reached alone.
  for (const Case& c : {Case{&x, &irl_full, &val_full}, Case{&full, &irl, &val_full}, Case{&full, &irl_full, &val_empty}}) {
    info = stale;
    c.x->ins_v(2, *c.irl, *c.val, info);
    EXPECT_EQ(info, kvl_err_invalid_vect_state_);
  }
  EXPECT_EQ(entries(full), vals<T>({1, 2, 3}));
  // The missing storage is reported through info only; no error record is raised for it.
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(VectEmpty, SettingsOfTheContainer) {
  using T = TypeParam;
  kvl::vect<T> x;
  x.set_dupl(1);
  EXPECT_EQ(x.get_dupl(), 1);
  // Without an argument the policy goes back to 0.
  x.set_dupl();
  EXPECT_EQ(x.get_dupl(), 0);
  x.set_remote_build();
  EXPECT_EQ(x.remote_build, 1);
  EXPECT_TRUE(x.is_remote_build());
  // Only the value 1 counts as a remote build: 2 is accepted as a setting, but the query still
  // answers false.
  x.set_remote_build(2);
  EXPECT_FALSE(x.is_remote_build());
  x.set_remote_build(0);
  EXPECT_FALSE(x.is_remote_build());
  x.set_nrmv(5);
  EXPECT_EQ(x.get_nrmv(), 5);
  EXPECT_FALSE(x.v);
}

template <class T>
struct VectEmptyValues : VectTest {};
TYPED_TEST_SUITE(VectEmptyValues, ValueTypes);

TYPED_TEST(VectEmptyValues, ReductionsGiveZero) {
  using T = TypeParam;
  using R = typename kvl::type_traits<T>::real_type;
  kvl::vect<T> x, full = holding<T>({1, 2, 3});
  const auto a = vals<T>({1, 2, 3});
  EXPECT_EQ(x.asum(3), R(0));
  EXPECT_EQ(x.amax(3), R(0));
  EXPECT_EQ(x.nrm2std(3), R(0));
  EXPECT_EQ(x.get_entry(1), T(0));
  EXPECT_EQ(x.dot_a(3, view(a)), T(0));
  // The empty container is tried on both sides of the product, since receiver and argument have to
  // be tested separately.
  EXPECT_EQ(x.dot_v(3, full), T(0));
  EXPECT_EQ(full.dot_v(3, x), T(0));
  x.absval1();
  x.scal(val<T>(2));
  EXPECT_FALSE(x.v);
}

// Operations that set info to 0 and act only when their operands hold storage: with the
// receiver or an operand missing, info is 0 and nothing changes.
TYPED_TEST(VectEmptyValues, OperationsWithAMissingOperandSetZeroAndDoNothing) {
  using T = TypeParam;
  using R = typename kvl::type_traits<T>::real_type;
  // Three roles: e is the empty one, f a filled operand, and r a filled receiver whose values must
  // survive.
  kvl::vect<T> e, f = holding<T>({1, 2, 3}), r = holding<T>({4, 5, 6});
  const auto a = vals<T>({1, 2, 3});
  const T one = val<T>(1);
  using Op = std::function<void(kvl::vect<T>& recv, kvl::vect<T>& x, int32_t& info)>;
  // Forms with two vector operands get the same container for both, so each operation fits one
  // signature and the loop can make either the operands or the receiver empty.
  const std::vector<std::pair<std::string, Op>> ops{
      {"addconst_v2", [](auto& z, auto& x, auto& i) { z.addconst_v2(x, R(1), i); }},
      {"acmp_v2", [](auto& z, auto& x, auto& i) { z.acmp_v2(x, R(1), i); }},
      {"div_v", [](auto& z, auto& x, auto& i) { z.div_v(x, i); }},
      {"div_v_check", [](auto& z, auto& x, auto& i) { z.div_v_check(x, i, true); }},
      {"div_v2", [](auto& z, auto& x, auto& i) { z.div_v2(x, x, i); }},
      {"div_v2_check", [](auto& z, auto& x, auto& i) { z.div_v2_check(x, x, i, true); }},
      {"inv_v", [](auto& z, auto& x, auto& i) { z.inv_v(x, i); }},
      {"inv_v_check", [](auto& z, auto& x, auto& i) { z.inv_v_check(x, i, true); }},
      {"mlt_v", [](auto& z, auto& x, auto& i) { z.mlt_v(x, i); }},
      {"mlt_va", [&](auto& z, auto& x, auto& i) { z.mlt_va(one, x, view(a), one, i); }},
      {"mlt_av", [&](auto& z, auto& x, auto& i) { z.mlt_av(one, view(a), x, one, i); }},
      {"mlt_v_2", [&](auto& z, auto& x, auto& i) { z.mlt_v_2(one, x, x, one, i); }},
  };
  for (const auto& [name, op] : ops) {
    SCOPED_TRACE(name);
    int32_t info = stale;
    op(r, e, info);  // an operand missing
    EXPECT_EQ(info, 0);
    EXPECT_EQ(entries(r), vals<T>({4, 5, 6}));
    // Set back to 99 so that the 0 from the first call cannot pass for the second.
    info = stale;
    op(e, f, info);  // the receiver missing
    EXPECT_EQ(info, 0);
    EXPECT_FALSE(e.v);
  }
  // The array forms test only the receiver.
  const std::vector<std::pair<std::string, std::function<void(kvl::vect<T>&, int32_t&)>>> array_ops{
      {"addconst_a2", [&](auto& z, auto& i) { z.addconst_a2(view(a), R(1), i); }},
      {"acmp_a2", [&](auto& z, auto& i) { z.acmp_a2(view(a), R(1), i); }},
      {"div_a2", [&](auto& z, auto& i) { z.div_a2(view(a), view(a), i); }},
      {"div_a2_check", [&](auto& z, auto& i) { z.div_a2_check(view(a), view(a), i, true); }},
      {"inv_a2", [&](auto& z, auto& i) { z.inv_a2(view(a), i); }},
      {"inv_a2_check", [&](auto& z, auto& i) { z.inv_a2_check(view(a), i, true); }},
      {"mlt_a", [&](auto& z, auto& i) { z.mlt_a(view(a), i); }},
      {"mlt_a_2", [&](auto& z, auto& i) { z.mlt_a_2(one, view(a), view(a), one, i); }},
  };
  for (const auto& [name, op] : array_ops) {
    SCOPED_TRACE(name);
    int32_t info = stale;
    op(e, info);
    EXPECT_EQ(info, 0);
    EXPECT_FALSE(e.v);
  }
}

// The combinations and updates set 1124 when any container operand lacks storage.
TYPED_TEST(VectEmptyValues, CombinationsReportTheMissingStorage) {
  using T = TypeParam;
  // The values of g and f differ, so the checks in the loop can tell which of them an operation
  // changed.
  kvl::vect<T> e, f = holding<T>({1, 2, 3}), g = holding<T>({1, 1, 1});
  const auto a = vals<T>({1, 2, 3});
  const T one = val<T>(1), two = val<T>(2);
  struct Case {
    std::string name;
    std::function<void(int32_t&)> op;
  };
  // The empty e takes each container position in turn. The last operand of a formula is the
  // receiver: y in axpby_v, z in axpby_v2 and upd_xyz, w in xyzw.
  const std::vector<Case> cases{
      {"axpby_v x", [&](auto& i) { g.axpby_v(3, one, e, one, i); }},
      {"axpby_v y", [&](auto& i) { e.axpby_v(3, one, f, one, i); }},
      {"axpby_v2 x", [&](auto& i) { g.axpby_v2(3, one, e, one, f, i); }},
      {"axpby_v2 y", [&](auto& i) { g.axpby_v2(3, one, f, one, e, i); }},
      {"axpby_v2 z", [&](auto& i) { e.axpby_v2(3, one, f, one, f, i); }},
      {"axpby_a", [&](auto& i) { e.axpby_a(3, one, view(a), one, i); }},
      {"axpby_a2", [&](auto& i) { e.axpby_a2(3, one, view(a), one, view(a), i); }},
      {"upd_xyz x", [&](auto& i) { g.upd_xyz(3, one, one, one, one, e, f, i); }},
      {"upd_xyz y", [&](auto& i) { g.upd_xyz(3, one, one, one, one, f, e, i); }},
      {"upd_xyz z", [&](auto& i) { e.upd_xyz(3, one, one, one, one, f, f, i); }},
      {"xyzw x", [&](auto& i) { g.xyzw(3, one, two, one, two, one, two, e, f, f, i); }},
      {"xyzw y", [&](auto& i) { g.xyzw(3, one, two, one, two, one, two, f, e, f, i); }},
      {"xyzw z", [&](auto& i) { g.xyzw(3, one, two, one, two, one, two, f, f, e, i); }},
      {"xyzw w", [&](auto& i) { e.xyzw(3, one, two, one, two, one, two, f, f, f, i); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t info = stale;
    c.op(info);
    EXPECT_EQ(info, kvl_err_invalid_vect_state_);
    // The refusal has to come before any update. Take upd_xyz with only y missing: z must still be
    // 1, 1, 1, not partly computed.
    EXPECT_EQ(entries(g), vals<T>({1, 1, 1}));
    EXPECT_EQ(entries(f), vals<T>({1, 2, 3}));
    // All cases share e, so an operation that gave it storage would also spoil the cases after it.
    EXPECT_FALSE(e.v);
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

template <class T>
struct VectEmptyReal : VectTest {};
TYPED_TEST_SUITE(VectEmptyReal, RealTypes);

TYPED_TEST(VectEmptyReal, MinimaAndMasks) {
  using T = TypeParam;
  // The largest finite value is what a minimum over no quotients starts from, so it is the neutral
  // answer. minreal has no info argument and answers 0 instead.
  constexpr T huge = std::numeric_limits<T>::max();
  kvl::vect<T> e, f = holding<T>({1, 2}), m = holding<T>({5, 5});
  const auto a = vals<T>({1, 2});
  EXPECT_EQ(e.minreal(2), T(0));
  int32_t info = stale;
  EXPECT_EQ(e.minquotient_a2(view(a), info), huge);
  EXPECT_EQ(info, kvl_err_invalid_vect_state_);
  info = stale;
  EXPECT_EQ(e.minquotient_v(f, info), huge);
  EXPECT_EQ(info, kvl_err_invalid_vect_state_);
  info = stale;
  // The filled receiver with an empty operand gives the same answer as the reverse, so both sides
  // are tested.
  EXPECT_EQ(f.minquotient_v(e, info), huge);
  EXPECT_EQ(info, kvl_err_invalid_vect_state_);

  // Starts as false, so that the true expected below must have been written by the call.
  bool t = false;
  info = stale;
  e.mask_v(f, f, t, info);  // m missing
  EXPECT_EQ(info, kvl_err_invalid_vect_state_);
  EXPECT_TRUE(t);
  // With m filled and c or x empty the outcome changes: info is 0 instead of 1124, t is still
  // true, and m keeps its 5s.
  for (const auto& cx : {std::pair{&e, &f}, std::pair{&f, &e}}) {
    t = false;
    info = stale;
    m.mask_v(*cx.first, *cx.second, t, info);  // c or x missing
    EXPECT_EQ(info, 0);
    EXPECT_TRUE(t);
    EXPECT_EQ(entries(m), vals<T>({5, 5}));
  }
  t = false;
  info = stale;
  // The array form is milder than mask_v about an empty receiver: it sets info to 0, not 1124, and
  // t to true.
  e.mask_a(view(a), view(a), t, info);
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(t);
  EXPECT_FALSE(e.v);
}

}  // namespace

// Default norms, scaled sum, comparisons and scale-plus-identity, typed over the eight members
// on the TFMT test format: the maxima of the format's absolute sums (NaNs, no rows), failing
// sums and work array, shapes compared before anything is converted, and each failure of the
// steps through the temporary COO with the matrix given back to its format.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_base_mat.hpp"
#include "tests/support/kvl_test_error.hpp"
#include "tests/support/kvl_test_format_fixture.hpp"
#include "tests/support/kvl_test_formats.hpp"

namespace {

// Bundles what the tests need for one value/index pair. Each typed test reads these aliases from
// TypeParam, so one test body covers real and complex values with both index widths.
template <class V, class I>
struct Member {
  using value = V;
  using index = I;
  using mat = kvl_test::tfmt<V, I>;
  using real = typename kvl::type_traits<V>::real_type;
  // A routine name with '?' standing for the member's letters.
  static std::string named(std::string pattern) {
    // Each '?' becomes 'l' for a 64-bit index and nothing for a 32-bit one, then the letter of the
    // value type. A pattern without '?', such as "spaxpby", comes back unchanged.
    std::string out;
    for (char c : pattern) {
      if (c != '?') {
        out += c;
        continue;
      }
      if (std::is_same_v<I, int64_t>) out += 'l';
      out += kvl::type_traits<V>::letter;
    }
    return out;
  }
};
using Members = ::testing::Types<Member<float, int32_t>, Member<double, int32_t>, Member<std::complex<float>, int32_t>,
                                 Member<std::complex<double>, int32_t>, Member<float, int64_t>,
                                 Member<double, int64_t>, Member<std::complex<float>, int64_t>,
                                 Member<std::complex<double>, int64_t>>;

template <class M>
struct NormsTest : kvl_test::FormatTest {
};
TYPED_TEST_SUITE(NormsTest, Members);

// Kept as a double and converted in load: a float stays NaN, and a complex value gets NaN as its
// real part and 0 as its imaginary part.
const double nan = std::numeric_limits<double>::quiet_NaN();

// A 1-based position with a real value. Using int64_t and double for every member lets one table
// of cases serve all of them.
struct entry {
  int64_t i, j;
  double v;
};

template <class M>
void load(typename M::mat& a, int64_t m, int64_t n, const std::vector<entry>& e) {
  using V = typename M::value;
  using I = typename M::index;
  // Indices and values are narrowed to the member's own types here, so a value such as 0.1 is
  // rounded to float in the single precision members.
  std::vector<kvl_test::triplet<V, I>> t;
  for (const entry& x : e) t.push_back({static_cast<I>(x.i), static_cast<I>(x.j), static_cast<V>(x.v)});
  kvl_test::load(a, static_cast<I>(m), static_cast<I>(n), t);
}

using record = kvl_test::ExpectedRecord;

// The stack against `want`, '?' in the names standing for the member's letters (names keep
// 20 characters).
template <class M>
void expect_records(std::vector<record> want) {
  // The letters are filled in before the cut, since they count towards the 20 characters that a
  // record keeps.
  for (record& r : want) r.name = M::named(r.name).substr(0, 20);
  kvl_test::expect_error_records(want);
}

template <class R>
void expect_norm(R got, double want) {
  // NaN compares unequal even to itself, so an expected NaN needs isnan instead of EXPECT_EQ.
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got));
  } else {
    EXPECT_EQ(got, static_cast<R>(want));
  }
}

TYPED_TEST(NormsTest, NormsAreTheLargestAbsoluteSums) {
  using M = TypeParam;
  struct norm_case {
    std::string name;
    int64_t m, n;
    std::vector<entry> e;
    double inf, one;
  };
  // A NaN sum is passed over while an ordinary sum exists, wherever it stands, and the result is
  // NaN only when all sums are NaN. A maximum started at 0 would fail "all NaN" by giving 0; one
  // started at the first sum and updated by '>' would stay NaN in "NaN first and last", where 3 is
  // wanted.
  const std::vector<norm_case> cases = {
      // rows (3, 7, 5), columns (4, 9, 2)
      {"sums", 3, 3, {{1, 1, 1}, {1, 2, -2}, {2, 1, -3}, {2, 2, 2}, {2, 3, 2}, {3, 2, -5}}, 7, 9},
      // rows (NaN, 3, NaN), columns (NaN, 0, NaN)
      {"NaN first and last", 3, 3, {{1, 1, nan}, {2, 1, 3}, {3, 3, nan}}, 3, 0},
      // rows (1, NaN, 4), columns (NaN, 0, 0)
      {"NaN after the first", 3, 3, {{1, 1, 1}, {2, 1, nan}, {3, 1, -4}}, 4, 0},
      {"all NaN", 2, 2, {{1, 1, nan}, {2, 2, nan}}, nan, nan},
      {"no rows", 0, 3, {}, 0, 0},
      {"no columns", 3, 0, {}, 0, 0},
  };
  for (const norm_case& c : cases) {
    SCOPED_TRACE(c.name);
    typename M::mat a;
    load<M>(a, c.m, c.n, c.e);
    expect_norm(a.spnmi(), c.inf);
    expect_norm(a.spnm1(), c.one);
    // Neither a NaN result nor an empty shape counts as an error.
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
  // One call of the format's own sums each.
  EXPECT_EQ(kvl_test::fmt_control().count("TFMT.arwsum"), std::ssize(cases));
  // The counts include the two empty shapes, so the sums are called even when there is nothing to
  // add.
  EXPECT_EQ(kvl_test::fmt_control().count("TFMT.aclsum"), std::ssize(cases));
}

TYPED_TEST(NormsTest, AFailingSumOrWorkArrayGivesZero) {
  using M = TypeParam;
  typename M::mat a;
  load<M>(a, 2, 2, {{1, 1, 5}, {2, 2, 6}});
  auto& ctl = kvl_test::fmt_control();
  // The sums without an override, then failing in the format.
  ctl.defaulted = {"arwsum", "aclsum"};
  EXPECT_EQ(a.spnmi(), 0);
  // Records are listed from the outermost routine inwards: the norm names the step that failed,
  // and the record below gives the cause. The norms return no status, so a 0 from a failure can be
  // told from a true 0 only by these records.
  expect_records<M>({{4010, "csnmi", "arwsum"}, {700, "arwsum", "TFMT"}});
  EXPECT_EQ(a.spnm1(), 0);
  expect_records<M>({{4010, "csnm1", "aclsum"}, {700, "aclsum", "TFMT"}});
  ctl.defaulted.clear();
  // Different codes for the two sums show that each norm reports the failure of its own sum.
  ctl.fail = {{"arwsum", 55}, {"aclsum", 56}};
  EXPECT_EQ(a.spnmi(), 0);
  expect_records<M>({{4010, "csnmi", "arwsum"}, {55, "tfmt_arwsum", ""}});
  EXPECT_EQ(a.spnm1(), 0);
  expect_records<M>({{4010, "csnm1", "aclsum"}, {56, "tfmt_aclsum", ""}});
  // Drops the injected failures and starts the call counts afresh, which the zero count after the
  // loop relies on.
  ctl.reset();
  // The work array without memory: 4000 over the allocation's record; no sums taken.
  for (int pass = 0; pass < 2; ++pass) {
    // Armed anew in each pass, because the fault is used up by the allocation it refuses. The
    // successful norm after the loop needs no disarm for the same reason.
    kvl::alloc_fault::arm(0);
    EXPECT_EQ(pass == 0 ? a.spnmi() : a.spnm1(), 0);
    const auto recs = kvl_test::pop_error_records();
    // An ASSERT, since the lines below index both records and must not run on a shorter list.
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].code, 4000);
    EXPECT_EQ(recs[0].name, pass == 0 ? "csnmi" : "csnm1");
    EXPECT_EQ(recs[0].text, "");
    EXPECT_EQ(recs[1].code, 4025);
  }
  EXPECT_EQ(ctl.count("TFMT.arwsum") + ctl.count("TFMT.aclsum"), 0);
  // Success again: the action restored each time.
  EXPECT_EQ(a.spnmi(), 6);
  int32_t act = -1;
  kvl_get_erraction(act);
  EXPECT_EQ(act, kvl_act_ret_);
}

TYPED_TEST(NormsTest, ShapesAreComparedBeforeAnythingIsConverted) {
  using M = TypeParam;
  using V = typename M::value;
  using R = typename M::real;
  typename M::mat a;
  load<M>(a, 3, 3, {{1, 1, 1}, {2, 3, 2}});
  const auto before = a.entries();
  // Against the 3 x 3 matrix, one shape differs only in its columns and the other only in its
  // rows, so a check of a single dimension would be caught.
  for (auto [m, n] : {std::pair<int64_t, int64_t>{3, 2}, {2, 3}}) {
    SCOPED_TRACE(std::to_string(m) + " x " + std::to_string(n));
    typename M::mat b;
    load<M>(b, m, n, {{1, 1, 1}});
    // Forgets the calls made so far, so that the emptiness check below speaks only of the sum and
    // the comparison.
    kvl_test::fmt_control().calls.clear();
    int32_t info = -1;
    a.spaxpby(V(1), V(1), b, info);
    EXPECT_EQ(info, 4010);
    expect_records<M>({{4010, "spaxpby", ""}});
    info = -1;
    // For the sum a different shape is an error, but for the comparison it is an ordinary answer:
    // false, status 0 and no record.
    EXPECT_FALSE(a.cmpmat(b, R(1), info));
    EXPECT_EQ(info, 0);
    EXPECT_EQ(kvl_get_numerr(), 0);
    EXPECT_TRUE(kvl_test::fmt_control().calls.empty());  // nothing converted
    EXPECT_EQ(a.entries(), before);
    EXPECT_EQ(a.get_nrows(), 3);
  }
}

// The four operations through the temporary COO, their status.
template <class M>
int32_t call(const std::string& op, typename M::mat& a, const typename M::mat& b) {
  using V = typename M::value;
  using R = typename M::real;
  // The value stays -1 if op matches none of the names, so a mistyped operation cannot pass for a
  // success.
  int32_t info = -1;
  if (op == "scalpid") a.scalpid(V(2), info);
  if (op == "spaxpby") a.spaxpby(V(1), V(1), b, info);
  if (op == "cmpval") (void)a.cmpval(V(1), R(0), info);
  if (op == "cmpmat") (void)a.cmpmat(b, R(0), info);
  return info;
}

TYPED_TEST(NormsTest, AFailingConversionOfAIsNamed) {
  using M = TypeParam;
  struct fail_case {
    std::string op, hook;
    record top;
  };
  // The operations that change the matrix move it into the temporary, while the comparisons leave
  // it alone and work on a copy. Each therefore fails in a different hook.
  const std::vector<fail_case> cases = {
      {"scalpid", "mv_to_coo", {4010, "?_scalplusidentity", "mv_to_coo"}},
      {"spaxpby", "mv_to_coo", {4010, "spaxpby", "mv_to_coo"}},
      {"cmpval", "cp_to_coo", {4010, "cmpval", "cp_to_coo"}},
      {"cmpmat", "cp_to_coo", {4010, "cmpmat", "cp_to_coo"}},
  };
  for (const fail_case& c : cases) {
    SCOPED_TRACE(c.op);
    typename M::mat a, b;
    load<M>(a, 2, 2, {{1, 1, 1}, {2, 1, 3}});
    load<M>(b, 2, 2, {{1, 1, 1}});
    const auto before = a.entries();
    // Assigning the whole map also removes the hook set by the previous case.
    kvl_test::fmt_control().fail = {{c.hook, 91}};
    EXPECT_EQ(call<M>(c.op, a, b), 4010);
    // Exactly two records show that A's conversion failed. A failure in B's copy happens inside
    // the kernel and shows up with three.
    expect_records<M>({c.top, {91, "tfmt_" + c.hook, ""}});
    EXPECT_EQ(a.entries(), before);
  }
}

// The entries of a as (row, column, value) with values as doubles (real parts).
template <class M>
std::vector<entry> as_entries(const typename M::mat& a) {
  // Imaginary parts are dropped, which loses nothing for matrices loaded from entry tables and
  // scaled by real factors.
  std::vector<entry> out;
  for (const auto& t : a.entries()) out.push_back({t.i, t.j, static_cast<double>(std::real(t.v))});
  return out;
}
// Has to live in the namespace of entry, because the comparison of vectors finds it by
// argument-dependent lookup.
bool operator==(const entry& x, const entry& y) { return x.i == y.i && x.j == y.j && x.v == y.v; }

TYPED_TEST(NormsTest, ResultsThroughTheCooKernels) {
  using M = TypeParam;
  using V = typename M::value;
  using R = typename M::real;
  auto& ctl = kvl_test::fmt_control();
  int32_t info = -1;
  {
    SCOPED_TRACE("scalpid with d = 2: no diagonal entry created");
    typename M::mat a;
    load<M>(a, 3, 3, {{1, 1, 1}, {1, 2, 3}, {2, 1, -1}, {3, 3, 4}});
    a.scalpid(V(2), info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(as_entries<M>(a), (std::vector<entry>{{1, 1, 3}, {1, 2, 6}, {2, 1, -2}, {3, 3, 9}}));
    EXPECT_TRUE(a.is_asb());
    EXPECT_EQ(ctl.count("TFMT.mv_to_coo"), 1);
    EXPECT_EQ(ctl.count("TFMT.mv_from_coo"), 1);
  }
  {
    SCOPED_TRACE("spaxpby: 2 A - B, b unchanged");
    typename M::mat a, b;
    load<M>(a, 2, 2, {{1, 1, 1}, {2, 2, 2}});
    load<M>(b, 2, 2, {{1, 1, 3}, {1, 2, 4}});
    // The result covers the union of both patterns: (1,1) is 2*1-3 = -1, (1,2) exists only in B
    // and gives -4, and (2,2) exists only in A and gives 4.
    a.spaxpby(V(2), V(-1), b, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(as_entries<M>(a), (std::vector<entry>{{1, 1, -1}, {1, 2, -4}, {2, 2, 4}}));
    EXPECT_EQ(as_entries<M>(b), (std::vector<entry>{{1, 1, 3}, {1, 2, 4}}));
  }
  {
    SCOPED_TRACE("cmpval: tol 0, and a distance equal to tol");
    typename M::mat a;
    load<M>(a, 2, 2, {{1, 1, 2}, {2, 2, 2}});
    EXPECT_TRUE(a.cmpval(V(2), R(0), info));
    EXPECT_EQ(info, 0);
    load<M>(a, 2, 2, {{1, 1, 2}, {2, 2, 2.5}});
    // The distance |2.5 - 2| = 0.5 is exact in binary, so this tests that the limit itself is
    // included, free of rounding.
    EXPECT_TRUE(a.cmpval(V(2), R(0.5), info));
    EXPECT_FALSE(a.cmpval(V(2), R(0.25), info));
    EXPECT_EQ(as_entries<M>(a), (std::vector<entry>{{1, 1, 2}, {2, 2, 2.5}}));  // a keeps its entries
  }
  {
    SCOPED_TRACE("cmpmat: B's entry where A has none counts with its value");
    typename M::mat a, b;
    load<M>(a, 2, 2, {});
    load<M>(b, 2, 2, {{1, 2, 0.1}});
    // The missing entry of A counts as 0, so the distance is 0.1, which lies between the two
    // tolerances tried.
    EXPECT_TRUE(a.cmpmat(b, R(0.2), info));
    EXPECT_EQ(info, 0);
    EXPECT_FALSE(a.cmpmat(b, R(0.05), info));
    EXPECT_EQ(info, 0);
    // The same two entries are given to the matrices in opposite order, which must not matter even
    // at tolerance 0.
    load<M>(a, 2, 2, {{1, 2, 1}, {2, 1, 3}});
    load<M>(b, 2, 2, {{2, 1, 3}, {1, 2, 1}});
    EXPECT_TRUE(a.cmpmat(b, R(0), info));
    EXPECT_EQ(as_entries<M>(a), (std::vector<entry>{{1, 2, 1}, {2, 1, 3}}));
  }
  // Comparisons that answered false left no record either.
  EXPECT_EQ(kvl_get_numerr(), 0);
  {
    SCOPED_TRACE("a successful call at action 2 leaves 2");
    typename M::mat a;
    load<M>(a, 1, 1, {{1, 1, 1}});
    // The operation has to put back the action its caller had set, not simply the returning one
    // that the other tests run with.
    kvl_set_erract_abort();
    a.scalpid(V(2), info);
    EXPECT_EQ(info, 0);
    EXPECT_TRUE(kvl_is_erract_abort());
    EXPECT_EQ(as_entries<M>(a), (std::vector<entry>{{1, 1, 3}}));
  }
}

// A kernel that fails (B's copy refused) or a move back that fails: 4010 with the step, the
// matrix given back to its format where it can be.
TYPED_TEST(NormsTest, AFailingKernelOrMoveBackIsNamed) {
  using M = TypeParam;
  using V = typename M::value;
  using R = typename M::real;
  using I = typename M::index;
  auto& ctl = kvl_test::fmt_control();
  const std::vector<entry> e = {{1, 1, 1}, {2, 1, 3}};
  kvl_test::bare<V, I> b;  // its shape is a's; its copy is refused
  // Equal shapes let the call pass the shape check and reach the kernel, where the copy of b is
  // refused.
  b.m = b.n = 2;
  int32_t info = -1;
  {
    typename M::mat a;
    load<M>(a, 2, 2, e);
    // The BARE prefix limits the failure to b. The comparison below still has to copy a through
    // the TFMT hook of the same name.
    ctl.fail = {{"BARE.cp_to_coo", 92}};
    a.spaxpby(V(1), V(1), b, info);
    EXPECT_EQ(info, 4010);
    expect_records<M>({{4010, "spaxpby", "spaxby"}, {4010, "?_coo_spaxpby", "cp_to_coo"}, {92, "bare_cp_to_coo", ""}});
    EXPECT_EQ(as_entries<M>(a), e);
    // The move back ran although the kernel had failed; without it a would have stayed empty, its
    // entries lost with the temporary.
    EXPECT_EQ(ctl.count("TFMT.mv_from_coo"), 1);
    EXPECT_FALSE(a.cmpmat(b, R(1), info));
    EXPECT_EQ(info, 4010);
    expect_records<M>({{4010, "cmpmat", "cmpmat"}, {4010, "cmpmat", "cp_to_coo"}, {92, "bare_cp_to_coo", ""}});
    EXPECT_EQ(as_entries<M>(a), e);
  }
  for (const std::string op : {"scalpid", "spaxpby"}) {
    SCOPED_TRACE(op + " whose move back fails");
    typename M::mat a, c;
    load<M>(a, 2, 2, e);
    load<M>(c, 2, 2, e);
    ctl.fail = {{"mv_from_coo", 93}};
    EXPECT_EQ(call<M>(op, a, c), 4010);
    // The entries are not compared here, since the move that should have returned them is the one
    // that failed. All that is asked of a is that it can still be freed.
    expect_records<M>({{4010, op == "scalpid" ? "?_scalplusidentity" : "spaxpby", "mv_to_fmt"},
                       {93, "to_coo", ""},
                       {93, "tfmt_mv_from_coo", ""}});
    a.free();  // left valid
    EXPECT_TRUE(a.is_null());
  }
  {
    SCOPED_TRACE("cmpmat whose copy does not normalise");
    typename M::mat a, c;
    load<M>(a, 2, 2, {{1, 1, 1}, {1, 1, 2}});
    // Under this policy the repeated (1,1) makes the normalisation of a's copy fail, before c is
    // looked at.
    a.set_dupl(kvl_dupl_err_);
    load<M>(c, 2, 2, e);
    // Removes the move-back failure left by the loop above and clears the counts, so the single
    // copy counted below is a's.
    ctl.reset();
    EXPECT_FALSE(a.cmpmat(c, R(1), info));
    EXPECT_EQ(info, 4010);
    const auto recs = kvl_test::pop_error_records();
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs[0].name, "cmpmat");
    EXPECT_EQ(recs[0].text, "fix");
    EXPECT_EQ(ctl.count("TFMT.cp_to_coo"), 1);  // c never copied
  }
}

// With b being a, the kernel takes B from the temporary that holds A, never from the emptied a:
// the result is bitwise that for an equal copy.
TYPED_TEST(NormsTest, ScaledSumWithBBeingAEqualsThatWithACopy) {
  using M = TypeParam;
  using V = typename M::value;
  // Values such as 0.1 and -0.7 have no exact binary form, so a different order of operations
  // could show up in the last bits.
  const std::vector<entry> e = {{1, 1, 0.1}, {2, 1, 3}, {2, 2, -0.7}};
  typename M::mat a, a2, copy;
  load<M>(a, 2, 2, e);
  load<M>(a2, 2, 2, e);
  load<M>(copy, 2, 2, e);
  const V alpha = V(0.3), beta = V(1.7);
  int32_t info = -1;
  a.spaxpby(alpha, beta, a, info);
  EXPECT_EQ(info, 0);
  // Has to be checked before the second sum, which does copy its separate B through this hook.
  EXPECT_EQ(kvl_test::fmt_control().count("TFMT.cp_to_coo"), 0);
  a2.spaxpby(alpha, beta, copy, info);
  EXPECT_EQ(info, 0);
  const auto got = a.entries(), want = a2.entries();
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < got.size(); ++k) {
    EXPECT_EQ(got[k].i, want[k].i);
    EXPECT_EQ(got[k].j, want[k].j);
    // Compares bytes, so that even a differing sign of zero would count, which == would miss.
    EXPECT_EQ(std::memcmp(&got[k].v, &want[k].v, sizeof(V)), 0) << "entry " << k + 1;
  }
  // Guards against both runs leaving B out in the same way: (1,1) should be near 0.3*0.1 + 1.7*0.1
  // = 0.2, not 0.03.
  EXPECT_NE(std::real(got[0].v), std::real(alpha * V(0.1)));  // not alpha A alone
}

}  // namespace

// COO scaled sum and comparisons, typed over the eight members, with B held by a format that
// hands out a COO copy: merged results in normal form, explicit zeros, repeated positions,
// implicit unit diagonals, other shapes, the tolerance at its bound and NaN, and every
// allocation fault on the way.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_coo_combine.hpp"
#include "tests/base/modules/serial/coo_reduce_test_support.hpp"
#include "tests/support/kvl_test_formats.hpp"

namespace {

using namespace coo_reduce_test;

// The alias gives these typed tests a suite name of their own while the fixture stays ReduceTest,
// whose V, I, R and coo the tests reach through TestFixture.
template <class M>
using CooCombine = ReduceTest<M>;
TYPED_TEST_SUITE(CooCombine, coo_test::Members);

// Builds a COO matrix marked unsorted and hands it to the holder through set. Tests reach the held
// matrix as h.a and switch its COO copy off through h.copies.
template <class V, class I>
held<V, I> held_of(int64_t nr, int64_t nc, const std::vector<entry>& e, bool unit = false) {
  kvl::coo_sparse_mat<V, I> x;
  make(x, nr, nc, e, kvl_unsorted_, unit);
  held<V, I> h;
  h.set(x);
  return h;
}

// The header A must have after a scaled sum.
template <class V, class I>
void expect_normal_header(const kvl::coo_sparse_mat<V, I>& a, int64_t nr, int64_t nc) {
  EXPECT_EQ(a.get_nrows(), nr);
  EXPECT_EQ(a.get_ncols(), nc);
  EXPECT_TRUE(a.is_asb());
  EXPECT_TRUE(a.is_by_rows());
  EXPECT_TRUE(a.sorted);
  EXPECT_EQ(a.get_dupl(), kvl_dupl_add_);
  // One OR covers the five flags, so any single one left set fails. unitd matters most: a unit
  // diagonal taking part in the sum must end up as stored entries.
  EXPECT_FALSE(a.symmetric || a.triangle || a.upper || a.unitd || a.repeatable_updates);
}

TYPED_TEST(CooCombine, ScaledSumMergesIntoNormalForm) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  // Shapes and both operands are given per case. Want lists the merged entries by rows, with
  // positions whose sum is zero included.
  struct sum_case {
    const char* name;
    int64_t nr, nc;
    std::vector<entry> a;
    bool aunit;
    cplx alpha, beta;
    std::vector<entry> b;
    bool bunit;
    std::vector<entry> want;
  };
  // In the first case (1, 1) gives 2*1 - 1*2 = 0 and is still stored, (1, 2) gives -5 and (2, 2)
  // gives 6. In "unit A" the implicit ones are scaled too, so (2, 2) is 2*1 + 1 = 3. In "unit B"
  // the shape is 3 by 2, so the implicit diagonal has only two entries.
  const std::vector<sum_case> cases = {
      {"alpha 2, beta -1", 2, 2, {{2, 2, 3}, {1, 1, 1}}, false, 2, -1, {{1, 1, 2}, {1, 2, 5}}, false,
       {{1, 1, 0}, {1, 2, -5}, {2, 2, 6}}},
      {"beta 0 keeps B's pattern", 2, 3, {{2, 1, 1}}, false, 1, 0, {{1, 3, 4}, {2, 1, 2}}, false,
       {{1, 3, 0}, {2, 1, 1}}},
      {"alpha 0 keeps A's pattern", 2, 2, {{2, 1, 1}}, false, 0, 1, {{1, 2, 4}}, false, {{1, 2, 4}, {2, 1, 0}}},
      {"B = A, beta = -alpha", 2, 2, {{1, 2, {1, 1}}, {2, 1, 3}}, false, {2, 1}, {-2, -1},
       {{1, 2, {1, 1}}, {2, 1, 3}}, false, {{1, 2, 0}, {2, 1, 0}}},
      {"repeats in A", 2, 2, {{2, 2, 1}, {1, 1, 1}, {2, 2, 2}}, false, 1, 1, {}, false, {{1, 1, 1}, {2, 2, 3}}},
      {"both empty", 3, 2, {}, false, 1, 1, {}, false, {}},
      {"unit A", 2, 3, {{1, 3, 1}}, true, 2, 1, {{2, 2, 1}}, false, {{1, 1, 2}, {1, 3, 2}, {2, 2, 3}}},
      {"unit B", 3, 2, {}, false, 1, {0, 3}, {}, true, {{1, 1, {0, 3}}, {2, 2, {0, 3}}}},
      {"complex scalars", 1, 1, {{1, 1, {1, 2}}}, false, {0, 1}, {2, 0}, {{1, 1, {1, -1}}}, false,
       {{1, 1, {0, -1}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    typename TestFixture::coo a;
    make(a, c.nr, c.nc, c.a, kvl_unsorted_, c.aunit);
    auto b = held_of<V, I>(c.nr, c.nc, c.b, c.bunit);
    const auto b_before = coo_test::entries(b.a);
    // Starting from -1 shows that the call itself sets info to 0.
    int32_t info = -1;
    a.spaxpby(val<V>(c.alpha), val<V>(c.beta), b, info);
    ASSERT_EQ(info, 0);
    // Here i*(1+2i) + 2*(1-i) = -i: two imaginary parts multiply into the real part. Converting
    // that result for a real V would not match a sum of converted operands, so only complex
    // members compare entries; the other checks still run for all.
    if (is_complex<V> || std::string(c.name) != "complex scalars") {
      EXPECT_EQ(coo_test::entries(a), (triplets<V, I>(c.want)));
    }
    expect_normal_header(a, c.nr, c.nc);
    EXPECT_EQ(coo_test::entries(b.a), b_before);
    EXPECT_EQ(kvl_test::pop_error_records().size(), 0u);
  }
}

TYPED_TEST(CooCombine, ScaledSumFailuresLeaveAUnchanged) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  const std::string name = std::string(coo_test::Member<V, I>::prefix()) + "_coo_spaxpby";
  typename TestFixture::coo a;
  const std::vector<entry> ea = {{2, 1, 1}, {1, 2, 2}, {1, 1, 3}};
  // A is unsorted, has a unit diagonal and also stores (1, 1), so a failed call that sorted,
  // scaled or expanded it would show up against the saved entries.
  make(a, 2, 2, ea, kvl_unsorted_, true);
  const auto before = coo_test::entries(a);
  int32_t info = -1;
  // Other shapes: no text.
  for (auto [nr, nc] : {std::pair{2, 3}, std::pair{1, 2}}) {
    auto b = held_of<V, I>(nr, nc, {{1, 1, 1}});
    a.spaxpby(V(1), V(1), b, info);
    EXPECT_EQ(info, 4010);
    expect_one_record(4010, name, "");
  }
  // A B without a COO copy.
  auto b = held_of<V, I>(2, 2, {{1, 1, 1}, {2, 2, 1}});
  b.copies = false;
  a.spaxpby(V(1), V(1), b, info);
  EXPECT_EQ(info, 4010);
  EXPECT_EQ(newest_record().text, "cp_to_coo");
  b.copies = true;
  // Every allocation that can fail on the way: the combined matrix's arrays, then the sort's
  // work array.
  std::set<std::string> seen;
  // Each round lets the fault strike at a later allocation, until a call gets through without
  // meeting it. The bound of 12 ends the loop if none ever succeeds, and the check on info after
  // it then fails.
  for (int64_t n = 0; n < 12; ++n) {
    kvl_test::reset_error_state();
    kvl::alloc_fault::arm(n);
    a.spaxpby(V(2), V(1), b, info);
    // Disarmed straight after the call, so a fault that was not used up cannot reach the checks
    // below.
    kvl::alloc_fault::disarm();
    if (info == 0) break;
    EXPECT_EQ(info, 4010);
    const auto r = newest_record();
    EXPECT_EQ(r.name, name);
    seen.insert(r.text);
    // The rounds share one A, so it must survive each failure intact; otherwise the final
    // successful sum would start from altered values.
    EXPECT_EQ(coo_test::entries(a), before);
    EXPECT_TRUE(a.is_unit());
  }
  EXPECT_EQ(info, 0);
  EXPECT_EQ(seen, (std::set<std::string>{"allocate_mnnz", "fix"}));
  // The sum is 2A + B on the original A. At (1, 1) the stored 3 and the implicit 1 add up first:
  // 2*(3+1) + 1 = 9. At (2, 2) only the implicit 1 is there: 2*1 + 1 = 3.
  EXPECT_EQ(coo_test::entries(a), (triplets<V, I>({{1, 1, 9}, {1, 2, 4}, {2, 1, 2}, {2, 2, 3}})));
}

TYPED_TEST(CooCombine, ValueComparison) {
  using V = typename TestFixture::V;
  using R = typename TestFixture::R;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct val_case {
    const char* name;
    std::vector<entry> e;
    cplx v;
    double tol;
    bool want;
  };
  // Only stored entries are compared: the second case passes although two positions of the 2 by 2
  // matrix are empty. With no entries even a negative tol passes, while a single exact match fails
  // it, since 0 > -0.5. The case at the bound uses 2.5, 1.5 and 0.5, which are exact in binary, so
  // rounding cannot decide it.
  const std::vector<val_case> cases = {
      {"no entries", {}, 5, -1, true},
      {"within 0.1", {{1, 1, 2.05}, {2, 1, 1.95}}, 2, 0.1, true},
      {"2.2 beyond", {{1, 1, 2.05}, {2, 1, 1.95}, {2, 2, 2.2}}, 2, 0.1, false},
      {"distance equal to tol", {{1, 1, 2.5}, {2, 2, 1.5}}, 2, 0.5, true},
      {"negative tol", {{1, 1, 2}}, 2, -0.5, false},
      {"NaN fails", {{1, 1, 2}, {2, 2, nan}}, 2, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    typename TestFixture::coo a;
    make(a, 2, 2, c.e);
    // Set anew for each case so the check below can tell that cmpval leaves the error action as it
    // found it.
    kvl_set_erraction(kvl_act_print_);
    int32_t info = -1;
    EXPECT_EQ(a.cmpval(val<V>(c.v), R(c.tol), info), c.want);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(action(), kvl_act_print_);
  }
  // The distance is the modulus: |3+4i| = 5 passes at tol 5 and fails at 4.5. Taking the larger
  // component, 4, would wrongly pass the second call.
  if constexpr (is_complex<V>) {
    typename TestFixture::coo a;
    make(a, 1, 1, {{1, 1, {3, 4}}});
    int32_t info = -1;
    EXPECT_TRUE(a.cmpval(V(0), R(5), info));
    EXPECT_FALSE(a.cmpval(V(0), R(4.5), info));
  }
}

TYPED_TEST(CooCombine, MatrixComparison) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  using R = typename TestFixture::R;
  // A is 2 by 2 in every case; bnr and bnc give B's shape alone.
  struct mat_case {
    const char* name;
    int64_t bnr, bnc;
    std::vector<entry> a, b;
    bool aunit, bunit;
    double tol;
    bool want;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<entry> s = {{2, 1, {1, 1}}, {1, 2, 2}, {2, 2, -3}};
  // A position stored on one side only counts as zero on the other, so the extra 0.001 passes at
  // 0.01 and fails at 0.0001. Repeats are summed before comparing, 1 + 2 against 3. NaN must fail,
  // which a test written as "distance > tol" would miss because that is false for NaN.
  const std::vector<mat_case> cases = {
      {"small extra entry, tol 0.01", 2, 2, {{1, 1, 1}}, {{1, 1, 1}, {2, 2, 0.001}}, false, false, 0.01, true},
      {"small extra entry, tol 0.0001", 2, 2, {{1, 1, 1}}, {{1, 1, 1}, {2, 2, 0.001}}, false, false, 0.0001, false},
      {"1 and 2 at (1, 1) against 3", 2, 2, {{1, 1, 1}, {1, 1, 2}}, {{1, 1, 3}}, false, false, 0, true},
      {"itself", 2, 2, s, s, false, false, 0, true},
      {"itself, negative tol", 2, 2, s, s, false, false, -1, false},
      {"both empty, negative tol", 2, 2, {}, {}, false, false, -1, true},
      {"unit against stored ones", 2, 2, {{1, 2, 4}}, {{2, 2, 1}, {1, 1, 1}, {1, 2, 4}}, true, false, 0, true},
      {"unit against nothing", 2, 2, {}, {}, true, false, 0.5, false},
      {"both unit", 2, 2, {{2, 1, 1}}, {{2, 1, 1}}, true, true, 0, true},
      {"other rows", 3, 2, {}, {}, false, false, 1, false},
      {"other columns", 2, 1, {}, {}, false, false, 1, false},
      {"distance equal to tol", 2, 2, {{1, 1, 1}}, {{1, 1, 1.5}}, false, false, 0.5, true},
      {"NaN fails", 2, 2, {{1, 1, 1}}, {{1, 1, nan}}, false, false, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    typename TestFixture::coo a;
    make(a, 2, 2, c.a, kvl_unsorted_, c.aunit);
    const auto before = coo_test::entries(a);
    auto b = held_of<V, I>(c.bnr, c.bnc, c.b, c.bunit);
    int32_t info = -1;
    EXPECT_EQ(a.cmpmat(b, R(c.tol), info), c.want);
    // A differing shape is an ordinary false answer here, with info 0 and no error record, whereas
    // spaxpby reports 4010 for it.
    EXPECT_EQ(info, 0);
    EXPECT_EQ(coo_test::entries(a), before);
    EXPECT_EQ(kvl_test::pop_error_records().size(), 0u);
  }
}

TYPED_TEST(CooCombine, MatrixComparisonFailures) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  typename TestFixture::coo a;
  make(a, 2, 2, {{1, 1, 1}, {2, 1, 1}});
  auto b = held_of<V, I>(2, 2, {{1, 1, 1}, {2, 1, 1}});
  b.copies = false;
  int32_t info = -1;
  // The two matrices hold equal entries, so false can only come from the failed copy.
  EXPECT_FALSE(a.cmpmat(b, 1, info));
  EXPECT_EQ(info, 4010);
  // The record carries the bare name, without the member prefix that spaxpby's records have.
  EXPECT_EQ(newest_record().name, "cmpmat");
  b.copies = true;
  std::set<std::string> seen;
  // Declared outside the loop because the check after it needs the answer of the last, successful
  // round.
  bool ok = false;
  for (int64_t n = 0; n < 12; ++n) {
    kvl_test::reset_error_state();
    kvl::alloc_fault::arm(n);
    ok = a.cmpmat(b, 0, info);
    kvl::alloc_fault::disarm();
    if (info == 0) break;
    EXPECT_FALSE(ok);
    EXPECT_EQ(info, 4010);
    const auto r = newest_record();
    EXPECT_EQ(r.name, "cmpmat");
    seen.insert(r.text);
  }
  EXPECT_TRUE(ok);
  EXPECT_EQ(seen, (std::set<std::string>{"allocate_mnnz", "fix"}));
}

// B in a CSR-like format: the same results as from a COO B; its failed copy is A's 4010.
TYPED_TEST(CooCombine, OperandInAnotherFormat) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  using R = typename TestFixture::R;
  // The format's call counts and forced failures are shared state, so they are cleared on entry
  // and again at the end.
  kvl_test::fmt_control().reset();
  const std::vector<entry> ea = {{3, 1, {1, 2}}, {1, 2, 2}, {1, 2, -1}}, eb = {{1, 2, 4}, {3, 1, 1}, {2, 2, 5}};
  std::vector<kvl_test::triplet<V, I>> tb;
  for (const entry& e : eb) tb.push_back({static_cast<I>(e.i), static_cast<I>(e.j), val<V>(e.v)});
  kvl_test::tfmt<V, I> b;
  kvl_test::load(b, 3, 2, tb);
  auto h = held_of<V, I>(3, 2, eb);
  typename TestFixture::coo a, via_coo;
  make(a, 3, 2, ea);
  make(via_coo, 3, 2, ea);
  int32_t info = -1;
  a.spaxpby(val<V>({1, 1}), val<V>(-2), b, info);
  ASSERT_EQ(info, 0);
  via_coo.spaxpby(val<V>({1, 1}), val<V>(-2), h, info);
  EXPECT_EQ(coo_test::entries(a), coo_test::entries(via_coo));
  // The second sum takes its B from the COO holder, so the single count belongs to the first sum:
  // one copy per call.
  EXPECT_EQ(kvl_test::fmt_control().count("TFMT.cp_to_coo"), 1);
  // A compared with a copy of itself held in the other format.
  std::vector<kvl_test::triplet<V, I>> ta;
  for (const auto& t : coo_test::entries(a)) ta.push_back({t.i, t.j, t.v});
  kvl_test::tfmt<V, I> same;
  kvl_test::load(same, 3, 2, ta);
  EXPECT_TRUE(a.cmpmat(same, R(0), info));
  EXPECT_EQ(info, 0);
  // The forced failure stays in force for both calls below. The format's own 4001 must reach the
  // caller as 4010.
  kvl_test::fmt_control().fail["cp_to_coo"] = 4001;
  const auto before = coo_test::entries(a);
  a.spaxpby(V(1), V(1), b, info);
  EXPECT_EQ(info, 4010);
  EXPECT_EQ(coo_test::entries(a), before);
  EXPECT_FALSE(a.cmpmat(same, R(1), info));
  EXPECT_EQ(info, 4010);
  const auto recs = kvl_test::pop_error_records();
  // Each failing call leaves two records, its own and the format's. They come newest first, so
  // cmpmat, called last, is at the front.
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(recs[0].name, "cmpmat");
  EXPECT_EQ(recs[0].text, "cp_to_coo");
  EXPECT_EQ(recs[1].name, "tfmt_cp_to_coo");
  EXPECT_EQ(recs[2].name, std::string(coo_test::Member<V, I>::prefix()) + "_coo_spaxpby");
  EXPECT_EQ(recs[2].text, "cp_to_coo");
  kvl_test::fmt_control().reset();
}

// B a COO matrix, and A itself.
TYPED_TEST(CooCombine, CooOperands) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  using R = typename TestFixture::R;
  typename TestFixture::coo a, b;
  make(a, 2, 3, {{2, 3, 1}, {1, 1, {2, 1}}, {2, 3, 1}});
  make(b, 2, 3, {{1, 2, 4}, {2, 3, -1}});
  const auto b_before = coo_test::entries(b);
  int32_t info = -1;
  EXPECT_FALSE(a.cmpmat(b, R(1), info));
  a.spaxpby(val<V>(1), val<V>(2), b, info);
  ASSERT_EQ(info, 0);
  // The repeated (2, 3) sums to 2 and 2*(-1) cancels it; the zero stays stored.
  EXPECT_EQ(coo_test::entries(a), (triplets<V, I>({{1, 1, {2, 1}}, {1, 2, 8}, {2, 3, 0}})));
  EXPECT_EQ(coo_test::entries(b), b_before);
  EXPECT_TRUE(a.cmpmat(a, R(0), info));
  EXPECT_EQ(info, 0);
  // A is both target and operand, so its old values must be read before they are overwritten.
  // Scaling in place first would make B's share use the scaled values, and the entries would not
  // cancel to zero.
  a.spaxpby(val<V>({2, 1}), val<V>({-2, -1}), a, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(coo_test::entries(a), (triplets<V, I>({{1, 1, 0}, {1, 2, 0}, {2, 3, 0}})));
  expect_normal_header(a, 2, 3);
}

TYPED_TEST(CooCombine, ProceduresCallTheCooBodies) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  using R = typename TestFixture::R;
  // The overrides answer -7, so info 0 below shows that the free functions run the COO code
  // directly rather than dispatching through the virtual methods, even though c refers to an
  // object of this type.
  struct other : kvl::coo_sparse_mat<V, I> {
    void spaxpby(V, V, const kvl::base_mat<V, I>&, int32_t& info) override { info = -7; }
    bool cmpval(V, R, int32_t& info) const override { return info = -7, false; }
    bool cmpmat(const kvl::base_mat<V, I>&, R, int32_t& info) const override { return info = -7, false; }
  };
  other a;
  make(a, 2, 2, {{1, 1, 2}});
  auto b = held_of<V, I>(2, 2, {{1, 1, 2}});
  kvl::coo_sparse_mat<V, I>& c = a;
  int32_t info = -1;
  EXPECT_TRUE((kvl::coo_cmpval<V, I>(c, val<V>(2), R(0), info)));
  EXPECT_EQ(info, 0);
  EXPECT_TRUE((kvl::coo_cmpmat<V, I>(c, b, R(0), info)));
  EXPECT_EQ(info, 0);
  // This procedure is called for the float and int64_t member only; if constexpr drops the call
  // for the others. The sum is 1*2 + 1*2 = 4.
  if constexpr (std::is_same_v<V, float> && std::is_same_v<I, int64_t>) {
    kvl_ls_coo_spaxpby(1.0f, c, 1.0f, b, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(a.val[0], 4.0f);
  }
}

}  // namespace

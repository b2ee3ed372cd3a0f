// CSC conversions over the eight members: from COO (copy and move, duplicate policies, entries
// outside the matrix), to COO, the fmt forms against every road (exact COO, a COO-derived
// class, exact CSC, a CSC-derived class, TFMT), the direct roads' lengths, flags and sources
// without pointers, their allocation failures and failing second steps (nothing half-built,
// no matrix lost), and the base class's defaults that work through them. Every CSC built is
// checked with the one-pass checker.
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"
#include "tests/base/modules/serial/compressed_test_support.hpp"
#include "tests/base/modules/serial/csc_test_support.hpp"
#include "tests/support/kvl_test_compressed.hpp"
#include "tests/support/kvl_test_error.hpp"
#include "tests/support/kvl_test_formats.hpp"

namespace {

using csr_test::action;
using csr_test::first;
using csr_test::ints;
using csr_test::len;
using csr_test::T3;
using kvl_test::fmt_control;
using lines_test::cols;

template <class M>
struct CscConv : lines_test::ConvTest<typename M::value, typename M::index> {
  using V = typename M::value;
  using I = typename M::index;
  using Csc = typename M::Mat;
  using Coo = typename M::coo;
  static void coo_of(Coo& b, int64_t nr, int64_t nc, const std::vector<T3>& t, int32_t status = kvl_unsorted_,
                     int32_t state = kvl_spmat_bld_, int64_t cap = -1) {
    csr_test::load_coo<V, I>(b, nr, nc, t, status, state, cap);
  }
  // 3 x 4, in row order; columns 1, 2 and 4 hold entries.
  static std::vector<T3> sample() { return {{1, 2, 1}, {1, 4, 2}, {2, 1, 3}, {3, 2, 4}}; }
  static bool freed(const Csc& a) {
    return a.is_null() && a.m == 0 && a.n == 0 && !a.icp.allocated() && !a.ia.allocated() && !a.val.allocated();
  }
};
TYPED_TEST_SUITE(CscConv, csc_test::Members);

TYPED_TEST(CscConv, FromCooGivesColumnPointersAndDropsEntriesOutside) {
  using V = typename TestFixture::V;
  using Csc = typename TestFixture::Csc;
  using Coo = typename TestFixture::Coo;
  struct Case {
    const char* what;
    int64_t nr, nc;
    std::vector<T3> t;
    int32_t dupl, status;
    int32_t info;
    std::vector<int64_t> icp, ia;
    std::vector<double> val;
  };
  const std::vector<int64_t> none3 = {1, 1, 1, 1};
  const std::vector<T3> example = {{2, 1, 1}, {1, 1, 2}, {3, 2, 3}, {1, 1, 4}};
  const std::vector<Case> cases = {
      {"3 x 3, no entries", 3, 3, {}, kvl_dupl_add_, kvl_unsorted_, 0, none3, {}, {}},
      {"no columns", 3, 0, {}, kvl_dupl_add_, kvl_unsorted_, 0, {1}, {}, {}},
      {"repeats added", 3, 2, example, kvl_dupl_add_, kvl_unsorted_, 0, {1, 3, 4}, {1, 2, 3}, {6, 1, 3}},
      {"repeats overwritten", 3, 2, example, kvl_dupl_ovwrt_, kvl_unsorted_, 0, {1, 3, 4}, {1, 2, 3}, {4, 1, 3}},
      {"repeats refused", 3, 2, example, kvl_dupl_err_, kvl_unsorted_, 130, {}, {}, {}},
      {"said sorted by rows", 3, 2, {{1, 2, 1}, {2, 1, 2}, {3, 1, 3}}, kvl_dupl_add_, kvl_row_major_, 0, {1, 3, 4},
       {2, 3, 1}, {2, 3, 1}},
      {"said sorted by columns, repeats merged", 2, 2, {{1, 1, 1}, {1, 1, 2}, {2, 2, 3}}, kvl_dupl_add_,
       kvl_col_major_, 0, {1, 2, 3}, {1, 2}, {3, 3}},
      {"outside: (1, 5) and (0, 2)", 3, 3, {{1, 5, 1}, {0, 2, 2}}, kvl_dupl_add_, kvl_unsorted_, 0, none3, {}, {}},
      {"outside: (4, 1) alone", 3, 3, {{4, 1, 1}}, kvl_dupl_add_, kvl_unsorted_, 0, none3, {}, {}},
      {"inside and outside mixed",
       3, 3, {{3, 3, 3}, {4, 1, 9}, {2, 3, 2}, {1, 0, 9}, {1, 1, 1}, {0, 0, 9}, {2, 4, 9}}, kvl_dupl_add_,
       kvl_unsorted_, 0, {1, 2, 2, 4}, {1, 2, 3}, {1, 2, 3}},
  };
  for (const bool move : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(move ? "mv: " : "cp: ") + c.what);
      Coo b;
      TestFixture::coo_of(b, c.nr, c.nc, c.t, c.status, kvl_spmat_bld_, static_cast<int64_t>(c.t.size()) + 2);
      b.duplicate = c.dupl;
      b.symmetric = b.repeatable_updates = true;
      const auto before = csr_test::entries(b);
      Csc a;
      csc_test::csc_of<V, typename TestFixture::I>(a, 1, 1, {{1, 1, 7}});  // replaced, or kept on failure
      const auto a_before = csc_test::entries(a);
      int32_t info = -1;
      if (move)
        a.mv_from_coo(b, info);
      else
        a.cp_from_coo(b, info);
      ASSERT_EQ(info, c.info);
      if (c.info != 0) {
        EXPECT_EQ(csc_test::entries(a), a_before) << "a untouched";
        EXPECT_EQ(a.m, 1);
        EXPECT_EQ(csr_test::entries(b), before) << "the entries stay in b";
        kvl_test::pop_error_records();
        continue;
      }
      EXPECT_EQ(kvl_get_numerr(), 0);
      EXPECT_EQ(ints(a.icp), c.icp);
      const int64_t nz = static_cast<int64_t>(c.ia.size());
      EXPECT_EQ(a.get_nzeros(), nz);
      std::vector<int64_t> ia;
      for (auto x : first(a.ia, nz)) ia.push_back(x);
      EXPECT_EQ(ia, c.ia);
      std::vector<V> val;
      for (double x : c.val) val.push_back(V(x));
      EXPECT_EQ(first(a.val, nz), val);
      EXPECT_TRUE(a.is_asb());
      EXPECT_TRUE(a.sorted);
      EXPECT_EQ(a.m, c.nr);
      EXPECT_EQ(a.n, c.nc);
      EXPECT_EQ(a.duplicate, c.dupl);
      EXPECT_TRUE(a.symmetric && a.repeatable_updates);
      EXPECT_EQ(kvl_test::csc_fault(a), "");
      if (move) {
        EXPECT_TRUE(b.is_null());
        EXPECT_EQ(b.get_sort_status(), 0);
        EXPECT_EQ(b.nnz, 0);
        EXPECT_EQ(b.m, 0);
        EXPECT_FALSE(b.ia.allocated() || b.ja.allocated() || b.val.allocated());
      } else {
        EXPECT_EQ(csr_test::entries(b), before);
        EXPECT_EQ(b.get_sort_status(), c.status);
        EXPECT_TRUE(b.is_bld());
      }
    }
  }
}

TYPED_TEST(CscConv, MovesHandTheArraysOver) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  using Csc = typename TestFixture::Csc;
  using Coo = typename TestFixture::Coo;
  int32_t info = -1;
  // Already in column order: the rows and values stay where they are, spare room included.
  Coo b;
  TestFixture::coo_of(b, 3, 4, {{2, 1, 3}, {1, 2, 1}, {3, 2, 4}, {1, 4, 2}}, kvl_col_major_, kvl_spmat_asb_, 9);
  const I* b_ia = b.ia.data();
  const V* b_val = b.val.data();
  Csc a;
  a.mv_from_coo(b, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(a.ia.data(), b_ia);
  EXPECT_EQ(a.val.data(), b_val);
  EXPECT_EQ(len(a.ia), 9);
  EXPECT_EQ(ints(a.icp), (std::vector<int64_t>{1, 2, 4, 4, 5}));
  // There and back: the same pointers, rows, values and array lengths.
  const auto icp = ints(a.icp);
  const auto ia = first(a.ia, 4);
  const auto val = first(a.val, 4);
  Coo c;
  a.mv_to_coo(c, info);
  ASSERT_EQ(info, 0);
  EXPECT_TRUE(a.is_null());
  EXPECT_FALSE(a.icp.allocated() || a.ia.allocated() || a.val.allocated());
  EXPECT_EQ(a.get_fmt(), "CSC  ");
  EXPECT_EQ(csr_test::entries(c), TestFixture::list(TestFixture::sample()));
  EXPECT_EQ(c.get_sort_status(), kvl_row_major_);
  EXPECT_TRUE(c.is_asb());
  EXPECT_EQ(len(c.ia), 9);
  EXPECT_EQ(len(c.ja), 4);
  a.mv_from_coo(c, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(ints(a.icp), icp);
  EXPECT_EQ(first(a.ia, 4), ia);
  EXPECT_EQ(first(a.val, 4), val);
  EXPECT_EQ(len(a.ia), 9);
  EXPECT_EQ(len(a.val), 9);
}

TYPED_TEST(CscConv, ToCooIsSortedByRowsAndAssembled) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  using Csc = typename TestFixture::Csc;
  using Coo = typename TestFixture::Coo;
  int32_t info = -1;
  {  // Columns holding (1, 1), (3, 2), (2, 3): rows 1, 2, 3 with columns 1, 3, 2; a unchanged.
    Csc a;
    csc_test::set_csc(a, 3, 3, {1, 2, 3, 4}, {1, 3, 2}, {1, 2, 3});
    a.state = kvl_spmat_upd_;
    const auto before = csc_test::entries(a);
    Coo b;
    TestFixture::coo_of(b, 1, 1, {{1, 1, 9}});  // replaced
    a.cp_to_coo(b, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(csr_test::entries(b), TestFixture::list({{1, 1, 1}, {2, 3, 3}, {3, 2, 2}}));
    EXPECT_EQ(b.get_sort_status(), kvl_row_major_);
    EXPECT_TRUE(b.is_asb() && b.sorted);
    EXPECT_EQ(b.m, 3);
    EXPECT_EQ(csc_test::entries(a), before);
    EXPECT_TRUE(a.is_upd());
  }
  for (const bool move : {false, true}) {
    SCOPED_TRACE(move ? "mv" : "cp");
    {  // No entries: count 0, room for one.
      Csc a;
      csc_test::csc_of<V, I>(a, 3, 3, {});
      Coo b;
      move ? a.mv_to_coo(b, info) : a.cp_to_coo(b, info);
      EXPECT_EQ(info, 0);
      EXPECT_EQ(b.nnz, 0);
      EXPECT_EQ(len(b.ja), 1);
      EXPECT_TRUE(b.is_asb());
      EXPECT_EQ(a.get_fmt(), "CSC  ");
    }
    {  // Pointers all 0 after allocate_mnnz: no entries.
      Csc a;
      a.allocate_mnnz(3, 3);
      Coo b;
      move ? a.mv_to_coo(b, info) : a.cp_to_coo(b, info);
      EXPECT_EQ(info, 0);
      EXPECT_EQ(b.nnz, 0);
      EXPECT_EQ(b.m, 3);
      EXPECT_TRUE(b.is_asb());
    }
  }
  {  // Round trip through a copy.
    Csc a, c;
    csc_test::csc_of<V, I>(a, 5, 5, {{1, 3, 1}, {2, 1, 2}, {2, 2, 3}, {3, 4, 4}, {5, 5, 5}, {4, 1, 6}});
    Coo b;
    a.cp_to_coo(b, info);
    c.cp_from_coo(b, info);
    EXPECT_EQ(ints(c.icp), ints(a.icp));
    EXPECT_EQ(first(c.ia, 6), first(a.ia, 6));
    EXPECT_EQ(first(c.val, 6), first(a.val, 6));
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(CscConv, FmtFormsTakeTheirRoad) {
  using Csc = typename TestFixture::Csc;
  using Coo = typename TestFixture::Coo;
  using lines_test::Kind;
  using lines_test::Op;
  using enum lines_test::Op;
  // The calls the instrumented classes log: the exact classes' own operations, the others'
  // through a temporary COO.
  const auto calls = [](Kind k, Op op) -> std::vector<std::string> {
    const std::string tag = lines_test::kind_name(k);
    if (k == Kind::coo || k == Kind::csc) return {};
    if (op == cp_to || op == mv_to) return {tag + ".mv_from_coo"};
    return {tag + (op == cp_from ? ".cp_to_coo" : ".mv_to_coo")};
  };
  // The source's values, to see that a move copies nothing.
  const void* src_val = nullptr;
  using Road = lines_test::Road<Csc>;
  lines_test::fmt_roads<cols, Csc>(
      {Kind::coo, Kind::dcoo, Kind::csc, Kind::dcsc, Kind::tfmt}, 3, 4, TestFixture::sample(), -1, calls,
      [&](const Road& r) {
        const Kind k = r.k;
        if (k == Kind::dcsc && !r.to) {  // cp_from_coo builds through the receiver's own move
          EXPECT_EQ(fmt_control().calls, (std::vector<std::string>{"DCSC.cp_from_coo", "DCSC.mv_from_coo"}));
        }
        src_val = r.to ? static_cast<const void*>(r.a.val.data())
                  : k == Kind::coo || k == Kind::dcoo ? static_cast<Coo&>(r.o).val.data()
                  : k == Kind::csc || k == Kind::dcsc ? static_cast<Csc&>(r.o).val.data()
                                                      : nullptr;
      },
      [&](const Road& r, const typename TestFixture::Obj& target) {
        const Kind k = r.k;
        if (!r.to || k == Kind::csc || k == Kind::dcsc) {
          EXPECT_EQ(kvl_test::csc_fault(static_cast<const Csc&>(target)), "");
        }
        // The direct roads move without a copy; the CSC one keeps the source's order.
        if (r.move && k != Kind::tfmt) {
          const void* got = k == Kind::coo || k == Kind::dcoo
                                ? static_cast<const void*>(r.to ? static_cast<Coo&>(r.o).val.data() : r.a.val.data())
                                : static_cast<const void*>(static_cast<const Csc&>(target).val.data());
          EXPECT_EQ(got, src_val) << "values handed over";
        }
        if (k == Kind::csc && !r.move) {
          const Csc& t = static_cast<const Csc&>(target);
          EXPECT_EQ(len(t.icp), 5);
          EXPECT_EQ(len(t.ia), 4);
        }
      });
}

TYPED_TEST(CscConv, DirectRoadsCopyTheUsedPartAndKeepTheHeader) {
  using Csc = typename TestFixture::Csc;
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  constexpr bool wide = TypeParam::wide;
  int32_t info = -1;
  std::vector<T3> ten;
  for (int k = 1; k <= 10; ++k) ten.push_back({k, (k + 2) / 3, double(k)});
  for (const bool to : {true, false}) {
    SCOPED_TRACE(to ? "cp_to_fmt" : "cp_from_fmt");
    const auto copy = [to, &info](Csc& src, Csc& dst) { to ? src.cp_to_fmt(dst, info) : dst.cp_from_fmt(src, info); };
    {  // 10 entries in room for 100: 10 copied, icp n + 1.
      Csc a, b;
      csc_test::csc_of<V, I>(a, 10, 4, ten, 100);
      csc_test::csc_of<V, I>(b, 2, 2, {{1, 1, 1}, {2, 2, 2}});
      copy(a, b);
      EXPECT_EQ(info, 0);
      EXPECT_EQ(len(b.ia), 10);
      EXPECT_EQ(len(b.val), 10);
      EXPECT_EQ(ints(b.icp), ints(a.icp));
      EXPECT_EQ(csc_test::entries(b), csc_test::entries(a));
      EXPECT_EQ(kvl_test::csc_fault(b), "");
    }
    // No entries: ia and val of 1 element (4 bytes) or none (8 bytes).
    lines_test::empty_direct_copy<cols, Csc>([](Csc& a) { csc_test::csc_of<V, I>(a, 3, 3, {}); }, wide, to);
    for (const int shape : {0, 1, 2}) {  // A source without pointers (new, freed, icp short): its header alone.
      SCOPED_TRACE(shape);
      Csc a, b;
      if (shape > 0) csc_test::csc_of<V, I>(a, 3, 3, {{1, 1, 1}});
      if (shape == 1) a.free();
      if (shape == 2) {
        a.icp.deallocate();
        a.icp.allocate(2);
      }
      a.symmetric = true;
      csc_test::csc_of<V, I>(b, 2, 2, {{1, 1, 1}});
      copy(a, b);
      EXPECT_EQ(info, 0);
      EXPECT_FALSE(b.icp.allocated() || b.ia.allocated() || b.val.allocated());
      EXPECT_EQ(b.m, a.m);
      EXPECT_EQ(b.state, a.state);
      EXPECT_TRUE(b.symmetric);
      EXPECT_EQ(b.get_nzeros(), 0);
    }
  }
  // The flags, state and policy survive both roads.
  const auto flagged = [](Csc& a) {
    csc_test::csc_of<V, I>(a, 3, 3, {{1, 1, 1}, {2, 1, 2}, {3, 3, 3}});
    a.symmetric = a.triangle = a.unitd = a.sorted = true;
    a.upper = false;
    a.duplicate = kvl_dupl_ovwrt_;
    a.state = kvl_spmat_upd_;
  };
  for (const bool move : {false, true}) {
    Csc a, b;
    flagged(a);
    move ? a.mv_to_fmt(b, info) : a.cp_to_fmt(b, info);
    EXPECT_EQ(info, 0);
    EXPECT_TRUE(b.symmetric && b.triangle && b.unitd && b.sorted && b.is_lower());
    EXPECT_EQ(b.duplicate, kvl_dupl_ovwrt_);
    EXPECT_TRUE(b.is_upd());
    EXPECT_EQ(b.get_nzeros(), 3);
  }
  {  // A null source moved: a null target, nothing fails.
    Csc a, b;
    csc_test::csc_of<V, I>(b, 2, 2, {{1, 1, 1}});
    a.mv_to_fmt(b, info);
    EXPECT_EQ(info, 0);
    EXPECT_TRUE(TestFixture::freed(b));
    b.mv_from_fmt(a, info);
    EXPECT_EQ(info, 0);
    EXPECT_TRUE(TestFixture::freed(b));
  }
  // One object as both operands: nothing changes.
  lines_test::same_object_both_operands<cols, Csc>(
      [](Csc& a) { csc_test::csc_of<V, I>(a, 3, 4, TestFixture::sample()); });
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// Every allocation of a conversion from COO failing in turn: a as it was, b whole (normalised
// by the move), no record of the conversion's own.
TYPED_TEST(CscConv, FromCooFailuresLeaveNothingHalfBuilt) {
  using Csc = typename TestFixture::Csc;
  using Coo = typename TestFixture::Coo;
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  const auto want = csc_test::by_cols(TestFixture::list(TestFixture::sample()));
  const std::vector<T3> shuffled = {{3, 2, 4}, {1, 4, 2}, {1, 2, 1}, {2, 1, 3}};
  for (const bool move : {false, true}) {
    int64_t n = 0;
    for (;; ++n) {
      SCOPED_TRACE(std::string(move ? "mv" : "cp") + ", allocation " + std::to_string(n + 1));
      ASSERT_LT(n, 20);
      Csc a;
      csc_test::csc_of<V, I>(a, 1, 1, {{1, 1, 7}});
      const auto a_before = csc_test::entries(a);
      Coo b;
      TestFixture::coo_of(b, 3, 4, shuffled);
      const auto b_before = csr_test::entries(b);
      int32_t info = -1;
      kvl::alloc_fault::arm(n);
      move ? a.mv_from_coo(b, info) : a.cp_from_coo(b, info);
      kvl::alloc_fault::disarm();
      EXPECT_EQ(action(), kvl_act_ret_);
      if (info == 0) {
        EXPECT_EQ(csc_test::entries(a), want);
        EXPECT_EQ(kvl_test::csc_fault(a), "");
        EXPECT_EQ(kvl_get_numerr(), 0);
        break;
      }
      EXPECT_EQ(csc_test::entries(a), a_before);
      EXPECT_TRUE(a.is_asb());
      if (move)
        EXPECT_EQ(csc_test::by_cols(csr_test::entries(b)), want) << "b whole";
      else
        EXPECT_EQ(csr_test::entries(b), b_before);
      kvl_test::pop_error_records();
    }
    EXPECT_GT(n, 0) << "no allocation failed";
  }
}

TYPED_TEST(CscConv, ToCooAndDirectCopyFailures) {
  using Csc = typename TestFixture::Csc;
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  const auto want = TestFixture::list(TestFixture::sample());
  int32_t info = -1;
  const auto sample = [](Csc& a) { csc_test::csc_of<V, I>(a, 3, 4, TestFixture::sample()); };
  // mv_to_coo: ja first; cp_to_coo without room after allocate_mnnz: 4010 "allocate_mnnz"
  // under "to_coo"; a unchanged, b freed.
  lines_test::to_coo_failures<cols, Csc>(sample, want);
  for (const bool to : {true, false}) {  // A failed direct copy frees the target, in either form.
    for (int64_t n = 0; n < 3; ++n) {
      SCOPED_TRACE(std::string(to ? "cp_to_fmt" : "cp_from_fmt") + ", allocation " + std::to_string(n + 1));
      const auto [code, recs] = lines_test::failed_direct_copy<cols, Csc>(sample, want, to, n);
      EXPECT_EQ(code, TypeParam::wide ? kvl_err_from_subroutine_ : kvl_err_alloc_request_);
      ASSERT_FALSE(recs.empty());
      EXPECT_EQ(recs.back().code, kvl_err_alloc_request_);
      if (TypeParam::wide) {
        ASSERT_EQ(recs.size(), 2u);
        EXPECT_EQ(recs[0].code, kvl_err_from_subroutine_);
        EXPECT_EQ(recs[0].text, "kvl_realloc");
      }
    }
  }
  {  // An error pending: the 8-byte copy refuses at once (4010, no record of its own, target
     // freed); the 4-byte one copies.
    Csc a, b;
    csc_test::csc_of<V, I>(a, 3, 4, TestFixture::sample());
    csc_test::csc_of<V, I>(b, 1, 1, {{1, 1, 7}});
    kvl_errpush(kvl_err_internal_error_, "pending");
    a.cp_to_fmt(b, info);
    const auto recs = kvl_test::pop_error_records();
    EXPECT_EQ(recs.size(), 1u);
    kvl_test::reset_error_state();
    if (TypeParam::wide) {
      EXPECT_EQ(info, kvl_err_from_subroutine_);
      EXPECT_TRUE(TestFixture::freed(b));
    } else {
      EXPECT_EQ(info, 0);
      EXPECT_EQ(TestFixture::read(b), want);
    }
  }
}

TYPED_TEST(CscConv, FailingSecondStepsLoseNoMatrix) {
  using Csc = typename TestFixture::Csc;
  using Coo = typename TestFixture::Coo;
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  const auto want = TestFixture::list(TestFixture::sample());
  int32_t info = -1;
  // mv_to_fmt: the target's mv_from_coo fails; the matrix comes back into a. mv_from_fmt: a's
  // normalisation cannot have its work array; the matrix goes back into the source.
  lines_test::failing_second_steps<cols, Csc>([](Csc& a) { csc_test::csc_of<V, I>(a, 3, 4, TestFixture::sample()); },
                                              want);
  {  // cp_from_fmt: the source's copy fails; a as it was.
    kvl_test::tfmt<V, I> t;
    Coo c;
    TestFixture::coo_of(c, 3, 4, TestFixture::sample(), kvl_row_major_);
    t.cp_from_coo(c, info);
    Csc a;
    csc_test::csc_of<V, I>(a, 1, 1, {{1, 1, 7}});
    fmt_control().fail = {{"cp_to_coo", kvl_err_internal_error_}};
    a.cp_from_fmt(t, info);
    fmt_control().fail.clear();
    EXPECT_EQ(info, kvl_err_internal_error_);
    EXPECT_EQ(csc_test::entries(a), TestFixture::list({{1, 1, 7}}));
    EXPECT_EQ(TestFixture::read(t), want);
    kvl_test::pop_error_records();
  }
  {  // mv_to_fmt into a CSC-derived target whose move fails: a keeps its matrix.
    Csc a;
    csc_test::csc_of<V, I>(a, 3, 4, TestFixture::sample());
    csc_test::dcsc<V, I> d;
    fmt_control().fail = {{"DCSC.mv_from_coo", kvl_err_alloc_dealloc_}};
    a.mv_to_fmt(d, info);
    fmt_control().fail.clear();
    EXPECT_EQ(info, kvl_err_alloc_dealloc_);
    EXPECT_EQ(TestFixture::read(a), want);
    EXPECT_TRUE(d.is_null());
    kvl_test::pop_error_records();
  }
}

// The base class's defaults that work through the conversions.
TYPED_TEST(CscConv, InheritedDefaultsWork) {
  using Csc = typename TestFixture::Csc;
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  {  // The unit diagonal made explicit: 3 entries and 3 ones, still CSC.
    Csc a;
    csc_test::csc_of<V, I>(a, 3, 5, {{2, 1, 5}, {3, 1, 6}, {3, 2, 7}});
    a.set_triangle();
    a.set_lower();
    a.set_unit(true);
    a.make_nonunit();
    EXPECT_FALSE(a.is_unit());
    EXPECT_EQ(a.get_nzeros(), 6);
    EXPECT_EQ(csc_test::entries(a),
              TestFixture::list({{1, 1, 1}, {2, 1, 5}, {3, 1, 6}, {2, 2, 1}, {3, 2, 7}, {3, 3, 1}}));
    EXPECT_EQ(kvl_test::csc_fault(a), "");
  }
  // The transpose in place: 2 x 3 to 3 x 2.
  lines_test::transpose_in_place<cols, Csc>(
      [](Csc& a, int64_t nr, int64_t nc, const std::vector<T3>& t) { csc_test::csc_of<V, I>(a, nr, nc, t); });
  // The other width and back; clone: a new CSC holding a copy.
  lines_test::width_and_clone<cols, Csc, kvl::csc_sparse_mat<V, kvl::other_index_t<I>>>(
      [](Csc& a) { csc_test::csc_of<V, I>(a, 3, 4, TestFixture::sample()); });
  EXPECT_EQ(kvl_get_numerr(), 0);
}

}  // namespace

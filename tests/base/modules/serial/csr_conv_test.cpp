// CSR conversions over the eight members: from COO (copy and move, every starting order, the
// pointer lengths, entries outside the matrix), to COO, the fmt forms against every class of
// the other operand (exact COO, exact CSR, ECSR, TFMT, BARE, a COO-derived class), their
// allocation failures (nothing half-built), and the base class's defaults that work through
// them. Every CSR built is checked with the one-pass checker.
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
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "tests/base/modules/serial/compressed_test_support.hpp"
#include "tests/base/modules/serial/csr_test_support.hpp"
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
using lines_test::rows;

template <class M>
struct CsrConv : lines_test::ConvTest<typename M::value, typename M::index> {
  using V = typename M::value;
  using I = typename M::index;
  using Csr = typename M::csr;
  using Coo = typename M::coo;
  static void coo_of(Coo& b, int64_t nr, int64_t nc, const std::vector<T3>& t, int32_t status,
                     int32_t state = kvl_spmat_asb_, int64_t cap = -1) {
    csr_test::load_coo<V, I>(b, nr, nc, t, status, state, cap);
  }
  // A 3 x 4 matrix with rows 1 and 3 holding entries.
  static std::vector<T3> sample() { return {{1, 2, 1}, {1, 4, 2}, {3, 1, 3}}; }
  static void csr_of(Csr& a, const std::vector<T3>& t, int64_t nr = 3, int64_t nc = 4) {
    Coo b;
    coo_of(b, nr, nc, t, kvl_row_major_);
    int32_t info = -1;
    a.cp_from_coo(b, info);
    ASSERT_EQ(info, 0);
  }
};
TYPED_TEST_SUITE(CsrConv, csr_test::Csr);

TYPED_TEST(CsrConv, FromCooGivesRowPointersAndDropsEntriesOutside) {
  using V = typename TestFixture::V;
  using Csr = typename TestFixture::Csr;
  using Coo = typename TestFixture::Coo;
  constexpr bool wide = TypeParam::wide;
  struct Case {
    const char* what;
    int64_t nr, nc;
    std::vector<T3> t;
    int32_t status, state;
    bool fix_first;
    std::vector<int64_t> irp;  // whole, 4 bytes (8 bytes: the first nr + 1)
    std::vector<int64_t> ja;
    std::vector<double> val;
    int32_t want_state;
  };
  const int32_t bld = kvl_spmat_bld_, asb = kvl_spmat_asb_;
  const std::vector<Case> cases = {
      {"rows 1, 1, 3", 3, 3, {{1, 1, 1}, {1, 3, 2}, {3, 2, 3}}, 1, asb, false, {1, 3, 3, 4}, {1, 3, 2}, {1, 2, 3}, asb},
      {"no entries", 3, 3, {}, 1, asb, false, {1, 1, 1, 1}, {}, {}, asb},
      {"no rows", 0, 3, {}, 1, asb, false, {1, 0, 0, 0}, {}, {}, asb},
      {"5 x 3", 5, 3, {{2, 1, 1}, {5, 3, 2}}, 1, asb, false, {1, 1, 2, 2, 2, 3}, {1, 3}, {1, 2}, asb},
      {"3 x 5", 3, 5, {{1, 5, 1}, {3, 1, 2}}, 1, asb, false, {1, 2, 2, 3, 0, 0}, {5, 1}, {1, 2}, asb},
      {"unsorted, repeats added",
       2, 3, {{2, 1, 1}, {1, 3, 2}, {2, 1, 3}, {1, 1, 4}}, 0, bld, false, {1, 3, 4, 0}, {1, 3, 1}, {4, 2, 4}, asb},
      {"row-sorted is trusted", 1, 5, {{1, 5, 1}, {1, 2, 2}, {1, 2, 3}}, 1, bld, false, {1, 4, 0, 0, 0, 0},
       {5, 2, 2}, {1, 2, 3}, bld},
      {"said sorted, rows 2, 1", 3, 3, {{2, 1, 1}, {1, 2, 2}}, 1, bld, false, {1, 2, 3, 3}, {2, 1}, {2, 1}, asb},
      {"said sorted, one entry outside", 3, 3, {{4, 1, 1}}, 1, bld, false, {1, 1, 1, 1}, {}, {}, bld},
      {"normalised, entries outside",
       3, 3, {{0, 1, 1}, {1, 1, 2}, {2, 4, 3}, {3, 2, 4}, {4, 1, 5}}, 0, bld, true, {1, 2, 2, 3}, {1, 2}, {2, 4}, asb},
      {"trusted order among the inside entries",
       2, 3, {{1, 3, 1}, {0, 1, 9}, {1, 2, 2}, {2, 5, 9}, {2, 1, 3}}, 1, asb, false, {1, 3, 4, 0}, {3, 2, 1},
       {1, 2, 3}, asb},
  };
  for (const bool move : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(move ? "mv: " : "cp: ") + c.what);
      Coo b;
      TestFixture::coo_of(b, c.nr, c.nc, c.t, c.status, c.state, static_cast<int64_t>(c.t.size()) + 2);
      b.symmetric = b.repeatable_updates = true;
      int32_t info = -1;
      if (c.fix_first) {
        b.fix(info);
        ASSERT_EQ(info, 0);
        ASSERT_EQ(b.get_sort_status(), kvl_row_major_);
      }
      const auto before = csr_test::entries(b);
      const int64_t cap = len(b.ja);
      const auto* b_ja = b.ja.data();
      Csr a;
      TestFixture::csr_of(a, {{1, 1, 7}}, 1, 1);  // replaced
      if (move)
        a.mv_from_coo(b, info);
      else
        a.cp_from_coo(b, info);
      ASSERT_EQ(info, 0);
      EXPECT_EQ(kvl_get_numerr(), 0);
      std::vector<int64_t> want_irp = c.irp;
      if (wide) want_irp.resize(static_cast<std::size_t>(c.nr + 1));
      EXPECT_EQ(ints(a.irp), want_irp);
      const int64_t nz = static_cast<int64_t>(c.ja.size());
      EXPECT_EQ(a.get_nzeros(), nz);
      std::vector<int64_t> ja;
      for (auto x : first(a.ja, nz)) ja.push_back(x);
      EXPECT_EQ(ja, c.ja);
      std::vector<V> val;
      for (double x : c.val) val.push_back(V(x));
      EXPECT_EQ(first(a.val, nz), val);
      EXPECT_EQ(a.state, c.want_state);
      EXPECT_EQ(a.m, c.nr);
      EXPECT_EQ(a.n, c.nc);
      EXPECT_TRUE(a.symmetric && a.repeatable_updates);
      EXPECT_EQ(kvl_test::csr_fault(a), "");
      if (move) {
        EXPECT_TRUE(b.is_null());
        EXPECT_EQ(b.get_sort_status(), 0);
        EXPECT_EQ(b.nnz, 0);
        EXPECT_FALSE(b.ia.allocated() || b.ja.allocated() || b.val.allocated());
        EXPECT_EQ(a.ja.data(), b_ja) << "handed over";
        EXPECT_EQ(len(a.ja), cap);
      } else {
        EXPECT_EQ(csr_test::entries(b), before);
        EXPECT_EQ(b.get_sort_status(), c.fix_first ? 1 : c.status);
        // Taken as it is: the COO's whole ja copied; normalised: the copy's max(nnz, 1).
        const bool as_is = c.fix_first || (c.status == 1 && c.want_state == c.state);
        EXPECT_EQ(len(a.ja), as_is ? cap : std::max<int64_t>(c.t.size(), 1));
      }
    }
  }
}

TYPED_TEST(CsrConv, ToCooIsSortedByRowsAndAssembled) {
  using V = typename TestFixture::V;
  using Csr = typename TestFixture::Csr;
  using Coo = typename TestFixture::Coo;
  using I = typename TestFixture::I;
  int32_t info = -1;
  {  // No entries: room for one.
    Csr a;
    TestFixture::csr_of(a, {});
    Coo b;
    a.cp_to_coo(b, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(b.nnz, 0);
    EXPECT_EQ(len(b.ia), 1);
    EXPECT_EQ(len(b.ja), 1);
    EXPECT_EQ(len(b.val), 1);
    EXPECT_EQ(b.get_sort_status(), kvl_row_major_);
    EXPECT_TRUE(b.is_asb());
  }
  {  // Columns out of order inside a row: still marked by rows, order kept.
    Csr a;
    csr_test::set_csr(a, 2, 3, {1, 3, 4}, {3, 1, 2}, {1, 2, 3});
    a.state = kvl_spmat_bld_;
    Coo b;
    a.cp_to_coo(b, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(b.get_sort_status(), kvl_row_major_);
    EXPECT_TRUE(b.is_asb() && b.sorted);
    EXPECT_EQ(csr_test::entries(b), TestFixture::list({{1, 3, 1}, {1, 1, 2}, {2, 2, 3}}));
  }
  {  // There and back.
    Csr a, c;
    TestFixture::csr_of(a, {{1, 3, 1}, {2, 1, 2}, {2, 2, 3}, {3, 4, 4}, {5, 5, 5}}, 5, 5);
    Coo b;
    a.cp_to_coo(b, info);
    c.cp_from_coo(b, info);
    EXPECT_EQ(first(c.irp, 6), first(a.irp, 6));
    EXPECT_EQ(first(c.ja, 5), first(a.ja, 5));
    EXPECT_EQ(first(c.val, 5), first(a.val, 5));
  }
  {  // A move hands ja and val over and builds ia.
    Csr a;
    Coo big;
    TestFixture::coo_of(big, 3, 4, TestFixture::sample(), kvl_row_major_, kvl_spmat_asb_, 7);
    a.mv_from_coo(big, info);
    const V* v = a.val.data();
    const I* j = a.ja.data();
    Coo b;
    TestFixture::coo_of(b, 1, 1, {{1, 1, 1}}, 0);  // replaced
    a.mv_to_coo(b, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(b.val.data(), v);
    EXPECT_EQ(b.ja.data(), j);
    EXPECT_EQ(len(b.ja), 7);
    EXPECT_EQ(len(b.ia), 3);
    EXPECT_EQ(csr_test::entries(b), TestFixture::list(TestFixture::sample()));
    EXPECT_TRUE(a.is_null());
    EXPECT_FALSE(a.irp.allocated() || a.ja.allocated() || a.val.allocated());
  }
  for (const bool move : {false, true}) {  // Pointers all 0 (build state): no entries.
    Csr a;
    a.allocate_mnnz(3, 3);
    Coo b;
    if (move)
      a.mv_to_coo(b, info);
    else
      a.cp_to_coo(b, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(b.nnz, 0);
    EXPECT_EQ(len(b.ia), 1);
    EXPECT_TRUE(b.is_asb());
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(CsrConv, FmtFormsAgainstEveryClass) {
  using Csr = typename TestFixture::Csr;
  using Coo = typename TestFixture::Coo;
  using I = typename TestFixture::I;
  using lines_test::Kind;
  using lines_test::Op;
  using enum lines_test::Op;
  // The instrumented formats' calls, per operation.
  const auto calls = [](Kind k, Op op) -> std::vector<std::string> {
    const std::string tag = lines_test::kind_name(k);
    if (k != Kind::tfmt && k != Kind::bare && k != Kind::dcoo) return {};
    if (op == cp_to || op == mv_to) return {tag + (k == Kind::bare ? ".cp_from_coo" : ".mv_from_coo")};
    if (op == cp_from) return {tag + ".cp_to_coo"};
    if (k == Kind::bare) return {"BARE.cp_to_coo", "BARE.free"};
    return {tag + ".mv_to_coo"};
  };
  std::vector<Kind> kinds = {Kind::coo, Kind::csr, Kind::ecsr, Kind::tfmt, Kind::bare, Kind::dcoo};
  if (TypeParam::wide) std::erase(kinds, Kind::ecsr);
  // The arrays before the conversion, to see the one-step paths.
  const I *a_irp = nullptr, *a_ja = nullptr, *o_ja = nullptr, *o_irp = nullptr;
  int64_t o_ja_len = -1;
  using Road = lines_test::Road<Csr>;
  lines_test::fmt_roads<rows, Csr>(
      kinds, 3, 4, TestFixture::sample(), 5, calls,
      [&](const Road& r) {
        a_irp = r.a.irp.data();
        a_ja = r.a.ja.data();
        o_ja = r.k == Kind::coo ? static_cast<Coo&>(r.o).ja.data() : nullptr;
        o_ja_len = r.k == Kind::coo ? len(static_cast<Coo&>(r.o).ja) : -1;
        o_irp = r.k == Kind::csr ? static_cast<Csr&>(r.o).irp.data() : nullptr;
      },
      [&](const Road& r, const typename TestFixture::Obj& target) {
        const Kind k = r.k;
        const Op op = r.op;
        if (!r.to || k == Kind::csr || k == Kind::ecsr) {
          EXPECT_EQ(kvl_test::csr_fault(static_cast<const Csr&>(target)), "");
        }
        // The one-step paths.
        if (k == Kind::csr) {
          const Csr& t = static_cast<const Csr&>(target);
          if (r.move) {
            EXPECT_EQ(t.irp.data(), r.to ? a_irp : o_irp);
          } else {
            EXPECT_EQ(len(t.irp), 4) << "copied directly, not through a COO";
            EXPECT_EQ(len(t.ja), 3);
          }
        }
        if (k == Kind::coo) {
          if (op == cp_to) {
            const Coo& c = static_cast<const Coo&>(r.o);
            EXPECT_EQ(std::vector<int64_t>({len(c.ia), len(c.ja), len(c.val)}), std::vector<int64_t>(3, 3));
            EXPECT_EQ(c.get_sort_status(), kvl_row_major_);
          }
          if (op == mv_to) {
            EXPECT_EQ(static_cast<Coo&>(r.o).ja.data(), a_ja);
          }
          if (op == cp_from) {
            EXPECT_EQ(len(r.a.ja), o_ja_len) << "the COO's whole ja";
          }
          if (op == mv_from) {
            EXPECT_EQ(r.a.ja.data(), o_ja);
          }
        }
      });
}

TYPED_TEST(CsrConv, DirectCopiesMovesAndOneObjectAsBoth) {
  using Csr = typename TestFixture::Csr;
  using V = typename TestFixture::V;
  int32_t info = -1;
  lines_test::empty_direct_copy<rows, Csr>([](Csr& a) { TestFixture::csr_of(a, {}); }, TypeParam::wide, true);
  {  // A new object: nothing to copy, nothing made up.
    Csr a, b;
    TestFixture::csr_of(b, TestFixture::sample());
    a.cp_to_fmt(b, info);
    EXPECT_EQ(info, 0);
    EXPECT_FALSE(b.irp.allocated());
    EXPECT_EQ(b.get_nzeros(), 0);
  }
  {  // Pointers all 0: no entries copied.
    Csr a, b;
    a.allocate_mnnz(2, 2, 4);
    b.cp_from_fmt(a, info);
    EXPECT_EQ(ints(b.irp), (std::vector<int64_t>{0, 0, 0}));
    EXPECT_EQ(len(b.ja), TypeParam::wide ? 0 : 1);
  }
  lines_test::same_object_both_operands<rows, Csr>([](Csr& a) { TestFixture::csr_of(a, TestFixture::sample()); });
  if constexpr (!TypeParam::wide) {  // ECSR into CSR: three arrays handed over, the list gone.
    kvl::ecsr_sparse_mat<V> e;
    TestFixture::csr_of(e, TestFixture::sample());
    e.nnerws = 2;
    e.nerwp.allocate(2);
    e.nerwp[0] = 1, e.nerwp[1] = 3;
    const auto* p = e.irp.data();
    const auto* j = e.ja.data();
    const V* v = e.val.data();
    Csr b;
    e.mv_to_fmt(b, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(b.irp.data(), p);
    EXPECT_EQ(b.ja.data(), j);
    EXPECT_EQ(b.val.data(), v);
    EXPECT_EQ(e.nnerws, 0);
    EXPECT_FALSE(e.nerwp.allocated());
    EXPECT_TRUE(e.is_null());
    // CSR into ECSR goes through a temporary COO: an ECSR target is filled by its own move.
    kvl::ecsr_sparse_mat<V> t;
    b.cp_to_fmt(t, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(csr_test::entries(t), TestFixture::list(TestFixture::sample()));
    EXPECT_EQ(len(t.irp), 5) << "built from COO";
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// Every allocation of a conversion failing in turn: the target either as it was or freed, the
// source whole (a move's COO source, when the target was not built) or as specified; the
// action unchanged and no record of the conversion's own but the room's.
TYPED_TEST(CsrConv, FailuresLeaveNothingHalfBuilt) {
  using Csr = typename TestFixture::Csr;
  using Coo = typename TestFixture::Coo;
  using List = typename TestFixture::List;
  const auto want = TestFixture::list(TestFixture::sample());
  const std::vector<T3> shuffled = {{3, 1, 3}, {1, 4, 2}, {1, 2, 1}};
  const List old_a = TestFixture::list({{1, 1, 7}});
  const auto is_freed = [](const Csr& a) {
    return a.is_null() && a.m == 0 && !a.irp.allocated() && !a.ja.allocated() && !a.val.allocated();
  };
  struct Case {
    const char* what;
    // Runs the conversion on a (holding old_a) and b (the sample in a COO of that order).
    std::function<int32_t(Csr& a, Coo& b)> run;
    bool sorted;         // b's order
    bool a_may_stay;     // a failure may leave a as it was
    bool a_may_go;       // ... or freed
    bool b_whole;        // b as it was after a failure
  };
  const auto call = [](auto f) {
    return [f](Csr& a, Coo& b) {
      int32_t info = -1;
      f(a, b, info);
      return info;
    };
  };
  const std::vector<Case> cases = {
      {"cp_from_coo, sorted", call([](Csr& a, Coo& b, int32_t& i) { a.cp_from_coo(b, i); }), true, false, true, true},
      {"cp_from_coo, unsorted", call([](Csr& a, Coo& b, int32_t& i) { a.cp_from_coo(b, i); }), false, true, true,
       true},
      {"mv_from_coo, sorted", call([](Csr& a, Coo& b, int32_t& i) { a.mv_from_coo(b, i); }), true, true, false, true},
      {"mv_from_coo, unsorted", call([](Csr& a, Coo& b, int32_t& i) { a.mv_from_coo(b, i); }), false, true, false,
       true},
  };
  for (const Case& c : cases) {
    int64_t n = 0;
    for (;; ++n) {
      SCOPED_TRACE(std::string(c.what) + ", allocation " + std::to_string(n + 1));
      ASSERT_LT(n, 20);
      Csr a;
      TestFixture::csr_of(a, {{1, 1, 7}}, 1, 1);
      Coo b;
      TestFixture::coo_of(b, 3, 4, c.sorted ? TestFixture::sample() : shuffled,
                          c.sorted ? kvl_row_major_ : kvl_unsorted_, kvl_spmat_bld_);
      const List b_before = csr_test::entries(b);
      kvl::alloc_fault::arm(n);
      const int32_t info = c.run(a, b);
      kvl::alloc_fault::disarm();
      EXPECT_EQ(action(), kvl_act_ret_);
      if (info == 0) {
        EXPECT_EQ(csr_test::entries(a), want);
        EXPECT_EQ(kvl_test::csr_fault(a), "");
        EXPECT_EQ(kvl_get_numerr(), 0);
        break;
      }
      const bool stayed = csr_test::entries(a) == old_a && a.is_asb();
      EXPECT_TRUE((c.a_may_stay && stayed) || (c.a_may_go && is_freed(a)))
          << "a neither as it was nor freed: " << a.m << " x " << a.n;
      if (c.b_whole) {
        List got = csr_test::entries(b), was = b_before;
        std::sort(got.begin(), got.end(), [](auto& x, auto& y) { return std::get<0>(x) * 9 + std::get<1>(x) < std::get<0>(y) * 9 + std::get<1>(y); });
        std::sort(was.begin(), was.end(), [](auto& x, auto& y) { return std::get<0>(x) * 9 + std::get<1>(x) < std::get<0>(y) * 9 + std::get<1>(y); });
        EXPECT_EQ(got, was);
      }
      for (const auto& r : kvl_test::pop_error_records()) {
        EXPECT_NE(r.name, "from_fmt");
        EXPECT_NE(r.name, "to_fmt");
      }
    }
    EXPECT_GT(n, 0) << c.what << ": no allocation failed";
  }
}

TYPED_TEST(CsrConv, MovesToCooAndFmtFailWithoutLosingTheMatrix) {
  using Csr = typename TestFixture::Csr;
  const auto want = TestFixture::list(TestFixture::sample());
  const auto sample = [](Csr& a) { TestFixture::csr_of(a, TestFixture::sample()); };
  lines_test::to_coo_failures<rows, Csr>(sample, want);
  for (int64_t n = 0; n < 3; ++n) {  // A direct copy: the target freed.
    SCOPED_TRACE("direct copy, allocation " + std::to_string(n + 1));
    lines_test::failed_direct_copy<rows, Csr>(sample, want, true, n);
  }
  // The second step of mv_to_fmt fails: the matrix comes back; that of mv_from_fmt (a's row
  // pointers): the source comes back.
  EXPECT_EQ((lines_test::failing_second_steps<rows, Csr>(sample, want)), kvl_err_alloc_request_);
}

// The base class's defaults that work through the conversions.
TYPED_TEST(CsrConv, InheritedDefaultsWork) {
  using Csr = typename TestFixture::Csr;
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  const auto want = TestFixture::list(TestFixture::sample());
  // The other width and back; clone: a new CSR holding a copy.
  lines_test::width_and_clone<rows, Csr, kvl::csr_sparse_mat<V, kvl::other_index_t<I>>>(
      [](Csr& a) { TestFixture::csr_of(a, TestFixture::sample()); }, want);
  // The transpose in place: 2 x 3 to 3 x 2, sorted again.
  lines_test::transpose_in_place<rows, Csr>(
      [](Csr& a, int64_t nr, int64_t nc, const std::vector<T3>& t) { TestFixture::csr_of(a, t, nr, nc); });
  {  // The unit diagonal made explicit.
    Csr a;
    TestFixture::csr_of(a, {{1, 2, 5}, {3, 1, 6}}, 3, 3);
    a.set_unit(true);
    a.make_nonunit();
    EXPECT_FALSE(a.is_unit());
    EXPECT_EQ(csr_test::entries(a), TestFixture::list({{1, 1, 1}, {1, 2, 5}, {2, 2, 1}, {3, 1, 6}, {3, 3, 1}}));
    EXPECT_EQ(kvl_test::csr_fault(a), "");
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

}  // namespace

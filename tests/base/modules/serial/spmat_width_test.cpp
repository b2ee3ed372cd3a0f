// Transfers of the sparse matrix containers across the index widths (mv_from_l .. cp_to_ib),
// d and z: the sixteen forms in one table, the class the destination keeps or gets, sources
// without storage, the round trip, narrowing that does not fit, destinations not created.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/serial/kvl_spmat.hpp"
#include "tests/base/modules/serial/spmat_reshape_test_support.hpp"

namespace {

using namespace spmat_test;

enum class side { n_mat, w_mat, n_obj, w_obj };  // 4-/8-byte container, 4-/8-byte object

template <class V>
struct SpmatWidth : SpmatTest {
  using n_mat = kvl::spmat<V, int32_t>;
  using w_mat = kvl::spmat<V, int64_t>;
  using n_obj = kvl::base_mat<V, int32_t>;
  using w_obj = kvl::base_mat<V, int64_t>;
  using n_csr = kvl::csr_sparse_mat<V, int32_t>;
  using w_csr = kvl::csr_sparse_mat<V, int64_t>;
  using n_coo = kvl::coo_sparse_mat<V, int32_t>;
  using w_coo = kvl::coo_sparse_mat<V, int64_t>;

  // The sixteen forms: source, destination, move, and the call on the four operands.
  struct form {
    const char* name;
    side from, to;
    bool move;
    void (*run)(n_mat&, w_mat&, n_obj&, w_obj&);
  };
  static std::vector<form> forms() {
    using NM = n_mat;
    using WM = w_mat;
    using NO = n_obj;
    using WO = w_obj;
    return {
        {"mv_from_l", side::w_mat, side::n_mat, true, [](NM& n, WM& w, NO&, WO&) { n.mv_from_l(w); }},
        {"cp_from_l", side::w_mat, side::n_mat, false, [](NM& n, WM& w, NO&, WO&) { n.cp_from_l(w); }},
        {"mv_to_l", side::n_mat, side::w_mat, true, [](NM& n, WM& w, NO&, WO&) { n.mv_to_l(w); }},
        {"cp_to_l", side::n_mat, side::w_mat, false, [](NM& n, WM& w, NO&, WO&) { n.cp_to_l(w); }},
        {"mv_from_lb", side::w_obj, side::n_mat, true, [](NM& n, WM&, NO&, WO& wo) { n.mv_from_lb(wo); }},
        {"cp_from_lb", side::w_obj, side::n_mat, false, [](NM& n, WM&, NO&, WO& wo) { n.cp_from_lb(wo); }},
        {"mv_to_lb", side::n_mat, side::w_obj, true, [](NM& n, WM&, NO&, WO& wo) { n.mv_to_lb(wo); }},
        {"cp_to_lb", side::n_mat, side::w_obj, false, [](NM& n, WM&, NO&, WO& wo) { n.cp_to_lb(wo); }},
        {"mv_from_i", side::n_mat, side::w_mat, true, [](NM& n, WM& w, NO&, WO&) { w.mv_from_i(n); }},
        {"cp_from_i", side::n_mat, side::w_mat, false, [](NM& n, WM& w, NO&, WO&) { w.cp_from_i(n); }},
        {"mv_to_i", side::w_mat, side::n_mat, true, [](NM& n, WM& w, NO&, WO&) { w.mv_to_i(n); }},
        {"cp_to_i", side::w_mat, side::n_mat, false, [](NM& n, WM& w, NO&, WO&) { w.cp_to_i(n); }},
        {"mv_from_ib", side::n_obj, side::w_mat, true, [](NM&, WM& w, NO& no, WO&) { w.mv_from_ib(no); }},
        {"cp_from_ib", side::n_obj, side::w_mat, false, [](NM&, WM& w, NO& no, WO&) { w.cp_from_ib(no); }},
        {"mv_to_ib", side::w_mat, side::n_obj, true, [](NM&, WM& w, NO& no, WO&) { w.mv_to_ib(no); }},
        {"cp_to_ib", side::w_mat, side::n_obj, false, [](NM&, WM& w, NO& no, WO&) { w.cp_to_ib(no); }},
    };
  }
  static bool is_container(side s) { return s == side::n_mat || s == side::w_mat; }
  static bool is_narrow(side s) { return s == side::n_mat || s == side::n_obj; }

  // The matrix carried, and what the destinations hold before.
  const Entries<int32_t> s4{{1, 2, 1.0}, {2, 1, 2.0}, {3, 3, 3.0}};
  const Entries<int64_t> s8{{1, 2, 1.0}, {2, 1, 2.0}, {3, 3, 3.0}};
  const Entries<int32_t> old4{{1, 1, 9.0}};

  // The four operands: containers n, w; CSR objects no, wo.
  struct operands {
    n_mat n;
    w_mat w;
    n_csr no;
    w_csr wo;
    void run(const form& f) { f.run(n, w, no, wo); }
  };
  // s holds the 3x3 matrix in CSR.
  void fill(operands& o, side s) {
    if (is_narrow(s)) in_class(o.n, 3, 3, s4, "CSR");
    if (!is_narrow(s)) in_class(o.w, 3, 3, s8, "CSR");
    if (s == side::n_obj) {
      o.no = static_cast<const n_csr&>(*o.n.a);
      o.n.free();
    }
    if (s == side::w_obj) {
      o.wo = static_cast<const w_csr&>(*o.w.a);
      o.w.free();
    }
  }
  // Whether s holds the 3x3 matrix.
  void expect_holds(operands& o, side s) {
    if (s == side::n_mat) {
      EXPECT_EQ(entries_in(o.n), s4);
    }
    if (s == side::w_mat) {
      EXPECT_EQ(entries_in(o.w), s8);
    }
    if (s == side::n_obj) {
      EXPECT_EQ(entries_of(o.no), s4);
    }
    if (s == side::w_obj) {
      EXPECT_EQ(entries_of(o.wo), s8);
    }
  }
  // The 4-byte container's blocks, a sign they were left alone.
  static void give_blocks(n_mat& c) {
    c.ad = std::make_unique<n_coo>();
    c.and_ = std::make_unique<n_coo>();
  }
};
TYPED_TEST_SUITE(SpmatWidth, DZ);

// Each form into an empty destination (a container without storage, or a new CSR object).
TYPED_TEST(SpmatWidth, TheSixteenFormsCarryTheMatrix) {
  using F = TestFixture;
  for (const auto& fm : F::forms()) {
    SCOPED_TRACE(fm.name);
    typename F::operands o;
    this->fill(o, fm.from);
    F::give_blocks(o.n);
    const auto* ad = o.n.ad.get();
    const auto* and_ = o.n.and_.get();
    o.run(fm);
    EXPECT_EQ(kvl_get_numerr(), 0);
    this->expect_holds(o, fm.to);
    if (fm.to == side::n_mat) {
      EXPECT_EQ(class_of(o.n.a), typeid(typename F::n_csr));
    }
    if (fm.to == side::w_mat) {
      EXPECT_EQ(class_of(o.w.a), typeid(typename F::w_csr));
    }
    // The source: a moved container has no storage, a moved object is empty; copies intact.
    if (!fm.move) this->expect_holds(o, fm.from);
    if (fm.move && fm.from == side::n_mat) {
      EXPECT_FALSE(o.n.a);
    }
    if (fm.move && fm.from == side::w_mat) {
      EXPECT_FALSE(o.w.a);
    }
    if (fm.move && fm.from == side::n_obj) {
      EXPECT_TRUE(o.no.is_null());
    }
    if (fm.move && fm.from == side::w_obj) {
      EXPECT_TRUE(o.wo.is_null());
    }
    // Only cp_from_l replaces the 4-byte container's blocks.
    const bool reset = std::string_view(fm.name) == "cp_from_l";
    EXPECT_EQ(o.n.ad.get(), reset ? nullptr : ad);
    EXPECT_EQ(o.n.and_.get(), reset ? nullptr : and_);
  }
}

TYPED_TEST(SpmatWidth, TheDestinationKeepsItsClassButCpFromLResets) {
  using F = TestFixture;
  using CSC4 = kvl::csc_sparse_mat<TypeParam, int32_t>;
  {
    SCOPED_TRACE("cp_from_l into CSC: CSR, blocks released");
    typename F::n_mat n;
    typename F::w_mat w;
    in_class(n, 1, 1, this->old4, "CSC");
    F::give_blocks(n);
    in_class(w, 3, 3, this->s8, "CSR");
    n.cp_from_l(w);
    EXPECT_EQ(class_of(n.a), typeid(typename F::n_csr));
    EXPECT_EQ(entries_in(n), this->s4);
    EXPECT_FALSE(n.ad);
    EXPECT_FALSE(n.and_);
  }
  {
    SCOPED_TRACE("mv_from_l into CSC: CSC refilled");
    typename F::n_mat n;
    typename F::w_mat w;
    in_class(n, 1, 1, this->old4, "CSC");
    in_class(w, 3, 3, this->s8, "CSR");
    n.mv_from_l(w);
    EXPECT_EQ(class_of(n.a), typeid(CSC4));
    EXPECT_EQ(entries_in(n), this->s4);
    EXPECT_FALSE(w.a);
  }
  {
    SCOPED_TRACE("mv_to_l: 8-byte CSR when empty, COO kept");
    typename F::n_mat n;
    typename F::w_mat w;
    in_class(n, 3, 3, this->s4, "CSC");
    n.mv_to_l(w);
    EXPECT_EQ(w.get_fmt(), "CSR  ");
    EXPECT_EQ(entries_in(w), this->s8);
    in_class(n, 3, 3, this->s4, "CSR");
    in_class(w, 1, 1, {{1, 1, 9.0}}, "COO");
    n.mv_to_l(w);
    EXPECT_EQ(w.get_fmt(), "COO  ");
    EXPECT_EQ(entries_in(w), this->s8);
  }
  {
    SCOPED_TRACE("cp_to_l, then cp_from_l: the same entries, in CSR");
    typename F::n_mat n, back;
    typename F::w_mat w;
    in_class(n, 3, 3, this->s4, "COO");
    n.cp_to_l(w);
    back.cp_from_l(w);
    EXPECT_EQ(back.get_fmt(), "CSR  ");
    EXPECT_EQ(entries_in(back), this->s4);
    EXPECT_EQ(back.get_nrows(), 3);
    EXPECT_EQ(back.get_ncols(), 3);
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// A source container without storage frees the destination, and a move the source too.
TYPED_TEST(SpmatWidth, ASourceWithoutStorageFreesTheDestination) {
  using F = TestFixture;
  for (const auto& fm : F::forms()) {
    if (!F::is_container(fm.from)) continue;
    SCOPED_TRACE(fm.name);
    typename F::operands o;
    this->fill(o, fm.to);  // the destination holds a matrix, the source none
    if (fm.from == side::n_mat) o.n.set_remote_build();
    o.run(fm);
    EXPECT_EQ(kvl_get_numerr(), 0);
    if (fm.to == side::n_mat) {
      EXPECT_FALSE(o.n.a);
    }
    if (fm.to == side::w_mat) {
      EXPECT_FALSE(o.w.a);
    }
    if (fm.to == side::n_obj) {
      EXPECT_TRUE(o.no.is_null());
    }
    if (fm.to == side::w_obj) {
      EXPECT_TRUE(o.wo.is_null());
    }
    // A moving container frees itself too (its free resets the remote-build setting).
    if (fm.from == side::n_mat) {
      EXPECT_EQ(o.n.is_remote_build(), !(fm.move && F::is_container(fm.to)));
    }
  }
}

// An 8-byte matrix that does not fit 4-byte indices: the storage's 301 (8, 4) under its 4010
// records, the destination as it was, the source intact.
TYPED_TEST(SpmatWidth, NarrowingThatDoesNotFitKeepsBothSides) {
  using F = TestFixture;
  const int64_t big_rows = int64_t(1) << 31, big_index = 3000000000;
  for (const bool rows_too_many : {true, false}) {
    for (const bool dest_empty : {true, false}) {
      for (const auto& fm : F::forms()) {
        if (!F::is_narrow(fm.to)) continue;
        SCOPED_TRACE(std::string(fm.name) + (rows_too_many ? ", 2^31 rows" : ", index 3e9") +
                     (dest_empty ? ", empty destination" : ", CSC destination"));
        // The 8-byte source: a COO of 2^31 x 3 with (1, 1), or 3 x 3 with (1, 3e9).
        typename F::w_coo src;
        src.allocate_mnnz(rows_too_many ? big_rows : 3, 3, 1);
        src.ia[0] = 1;
        src.ja[0] = rows_too_many ? 1 : big_index;
        src.val[0] = val<TypeParam>(5.0);
        src.set_count(1);
        src.set_asb();
        typename F::operands o;
        if (!dest_empty) {
          in_class(o.n, 1, 1, this->old4, fm.to == side::n_obj ? "CSR" : "CSC");
          if (fm.to == side::n_obj) {
            o.no = static_cast<const typename F::n_csr&>(*o.n.a);
            o.n.free();
          }
        }
        o.w.a = std::make_unique<typename F::w_coo>(src);
        fm.run(o.n, o.w, o.no, src);
        const auto recs = kvl_test::pop_error_records();
        ASSERT_GE(recs.size(), 2u);
        EXPECT_EQ(recs.front().code, kvl_err_from_subroutine_);
        EXPECT_EQ(recs.back().code, 301);
        EXPECT_EQ(recs.back().ints[0], 8);
        EXPECT_EQ(recs.back().ints[1], 4);
        // Destination as it was.
        if (fm.to == side::n_obj) {
          EXPECT_EQ(o.no.is_null(), dest_empty);
          if (!dest_empty) {
            EXPECT_EQ(entries_of(o.no), this->old4);
          }
        } else {
          EXPECT_EQ(o.n.get_fmt(), dest_empty ? "NULL " : "CSC  ");
          if (!dest_empty) {
            EXPECT_EQ(entries_in(o.n), this->old4);
          }
        }
        // Source intact, moves included.
        ASSERT_TRUE(o.w.a);
        const auto& s = fm.from == side::w_obj ? src : static_cast<const typename F::w_coo&>(*o.w.a);
        EXPECT_EQ(s.get_nrows(), rows_too_many ? big_rows : 3);
        EXPECT_EQ(s.get_nzeros(), 1);
        EXPECT_EQ(s.ja[0], rows_too_many ? 1 : big_index);
      }
    }
  }
}

// A destination object that cannot be created: 4000 under the binding's name, nothing changed.
TYPED_TEST(SpmatWidth, ADestinationNotCreatedIs4000AndChangesNothing) {
  using F = TestFixture;
  for (const auto& fm : F::forms()) {
    if (!F::is_container(fm.to)) continue;
    SCOPED_TRACE(fm.name);
    typename F::operands o;
    this->fill(o, fm.from);
    F::give_blocks(o.n);
    kvl::alloc_fault::arm(0);
    o.run(fm);
    kvl::alloc_fault::disarm();
    EXPECT_EQ(records(), (Records{{kvl_err_alloc_dealloc_, fm.name}}));
    EXPECT_FALSE(F::is_narrow(fm.to) ? static_cast<bool>(o.n.a) : static_cast<bool>(o.w.a));
    EXPECT_TRUE(o.n.ad);
    this->expect_holds(o, fm.from);
  }
}

using SpmatWidthDeath = SpmatTest;
using wide_csr = kvl::csr_sparse_mat<double, int64_t>;

TEST_F(SpmatWidthDeath, ADestinationNotCreatedStopsUnderTheInitialAction) {
  EXPECT_EXIT(
      {
        kvl_set_erraction(kvl_act_abort_);
        kvl_dspmat_type n;
        wide_csr wo;
        kvl::alloc_fault::arm(0);
        n.mv_from_lb(wo);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "KORVEL Error \\(4000\\) in subroutine: mv_from_lb");
}

}  // namespace

// Transfers of the sparse matrix containers across the index widths (mv_from_l .. cp_to_ib),
// d and z: the sixteen forms in one table, the class the destination keeps or gets, sources
// without storage, the round trip, narrowing that does not fit, destinations not created.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/serial/kvl_spmat.hpp"
#include "tests/base/modules/serial/spmat_reshape_test_support.hpp"

namespace {

using namespace spmat_test;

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

  // The matrix carried, and what the destinations hold before.
  const Entries<int32_t> s4{{1, 2, 1.0}, {2, 1, 2.0}, {3, 3, 3.0}};
  const Entries<int64_t> s8{{1, 2, 1.0}, {2, 1, 2.0}, {3, 3, 3.0}};
  const Entries<int32_t> old4{{1, 1, 9.0}};

  // The 4-byte container with blocks, a sign they were left alone.
  void give_blocks(n_mat& c) {
    c.ad = std::make_unique<n_coo>();
    c.and_ = std::make_unique<n_coo>();
  }
  template <class O>
  static std::unique_ptr<O> object_of(const auto& c) {
    auto p = c.a->make_copy();
    return std::unique_ptr<O>(static_cast<O*>(p.release()));
  }
};
TYPED_TEST_SUITE(SpmatWidth, DZ);

// The sixteen forms: the source holds the 3x3 matrix in CSR, the destination nothing (a
// container) or an empty CSR object (a storage object).
TYPED_TEST(SpmatWidth, TheSixteenFormsCarryTheMatrix) {
  using F = TestFixture;
  enum class side { n_mat, w_mat, n_obj, w_obj };
  struct row {
    const char* name;
    side from, to;
    bool move;
    std::function<void(typename F::n_mat&, typename F::w_mat&, typename F::n_obj&, typename F::w_obj&)> run;
  };
  using NM = typename F::n_mat;
  using WM = typename F::w_mat;
  using NO = typename F::n_obj;
  using WO = typename F::w_obj;
  const std::vector<row> rows{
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
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    NM n;
    WM w;
    typename F::n_csr no;
    typename F::w_csr wo;
    if (r.from == side::n_mat) in_class(n, 3, 3, this->s4, "CSR");
    if (r.from == side::w_mat) in_class(w, 3, 3, this->s8, "CSR");
    if (r.from == side::n_obj) {
      in_class(n, 3, 3, this->s4, "CSR");
      no = *F::template object_of<typename F::n_csr>(n);
      n.free();
    }
    if (r.from == side::w_obj) {
      in_class(w, 3, 3, this->s8, "CSR");
      wo = *F::template object_of<typename F::w_csr>(w);
      w.free();
    }
    this->give_blocks(n);
    auto* ad = n.ad.get();
    auto* and_ = n.and_.get();
    r.run(n, w, no, wo);
    EXPECT_EQ(kvl_get_numerr(), 0);
    switch (r.to) {
      case side::n_mat:
        EXPECT_EQ(class_of(n.a), typeid(typename F::n_csr));
        EXPECT_EQ(entries_in(n), this->s4);
        break;
      case side::w_mat:
        EXPECT_EQ(class_of(w.a), typeid(typename F::w_csr));
        EXPECT_EQ(entries_in(w), this->s8);
        break;
      case side::n_obj:
        EXPECT_EQ(entries_of(no), this->s4);
        break;
      case side::w_obj:
        EXPECT_EQ(entries_of(wo), this->s8);
        break;
    }
    // The source: a moved container has no storage, a moved object is empty; copies intact.
    switch (r.from) {
      case side::n_mat:
        EXPECT_EQ(static_cast<bool>(n.a), !r.move);
        if (!r.move) {
        EXPECT_EQ(entries_in(n), this->s4);
      }
        break;
      case side::w_mat:
        EXPECT_EQ(static_cast<bool>(w.a), !r.move);
        if (!r.move) {
        EXPECT_EQ(entries_in(w), this->s8);
      }
        break;
      case side::n_obj:
        EXPECT_EQ(no.is_null(), r.move);
        break;
      case side::w_obj:
        EXPECT_EQ(wo.is_null(), r.move);
        break;
    }
    // Only cp_from_l replaces the 4-byte container's blocks.
    if (std::string(r.name) == "cp_from_l") {
      EXPECT_FALSE(n.ad);
      EXPECT_FALSE(n.and_);
    } else {
      EXPECT_EQ(n.ad.get(), ad);
      EXPECT_EQ(n.and_.get(), and_);
    }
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
    this->give_blocks(n);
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
  using NM = typename F::n_mat;
  using WM = typename F::w_mat;
  struct row {
    const char* name;
    bool narrow_source;  // the 4-byte container is the source
    int dest;            // 0 the other container, 1 a storage object
    std::function<void(NM&, WM&, typename F::n_csr&, typename F::w_csr&)> run;
  };
  const std::vector<row> rows{
      {"mv_from_l", false, 0, [](NM& n, WM& w, auto&, auto&) { n.mv_from_l(w); }},
      {"cp_from_l", false, 0, [](NM& n, WM& w, auto&, auto&) { n.cp_from_l(w); }},
      {"mv_to_l", true, 0, [](NM& n, WM& w, auto&, auto&) { n.mv_to_l(w); }},
      {"cp_to_l", true, 0, [](NM& n, WM& w, auto&, auto&) { n.cp_to_l(w); }},
      {"mv_to_lb", true, 1, [](NM& n, WM&, auto&, auto& wo) { n.mv_to_lb(wo); }},
      {"cp_to_lb", true, 1, [](NM& n, WM&, auto&, auto& wo) { n.cp_to_lb(wo); }},
      {"mv_from_i", true, 0, [](NM& n, WM& w, auto&, auto&) { w.mv_from_i(n); }},
      {"cp_from_i", true, 0, [](NM& n, WM& w, auto&, auto&) { w.cp_from_i(n); }},
      {"mv_to_i", false, 0, [](NM& n, WM& w, auto&, auto&) { w.mv_to_i(n); }},
      {"cp_to_i", false, 0, [](NM& n, WM& w, auto&, auto&) { w.cp_to_i(n); }},
      {"mv_to_ib", false, 1, [](NM&, WM& w, auto& no, auto&) { w.mv_to_ib(no); }},
      {"cp_to_ib", false, 1, [](NM&, WM& w, auto& no, auto&) { w.cp_to_ib(no); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    NM n;
    WM w;
    typename F::n_csr no;
    typename F::w_csr wo;
    // The destination holds a matrix; the source container none (but a remote-build flag).
    if (r.narrow_source) {
      n.set_remote_build();
      in_class(w, 3, 3, this->s8, "CSR");
      wo = *F::template object_of<typename F::w_csr>(w);
    } else {
      in_class(n, 3, 3, this->s4, "CSR");
      no = *F::template object_of<typename F::n_csr>(n);
    }
    r.run(n, w, no, wo);
    const std::string name = r.name;
    const bool move = name.starts_with("mv");
    if (r.narrow_source) {
      if (r.dest == 0) {
        EXPECT_FALSE(w.a);
      }
      if (r.dest == 1) {
        EXPECT_TRUE(wo.is_null());
      }
      EXPECT_EQ(n.is_remote_build(), !(move && r.dest == 0));  // the container's free resets it
    } else {
      if (r.dest == 0) {
        EXPECT_FALSE(n.a);
      }
      if (r.dest == 1) {
        EXPECT_TRUE(no.is_null());
      }
    }
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// An 8-byte matrix that does not fit 4-byte indices: the storage's 301 (8, 4) under its 4010
// records, the destination as it was, the source intact.
TYPED_TEST(SpmatWidth, NarrowingThatDoesNotFitKeepsBothSides) {
  using F = TestFixture;
  using NM = typename F::n_mat;
  using WM = typename F::w_mat;
  struct form {
    const char* name;
    std::function<void(NM&, WM&, typename F::n_csr&, typename F::w_coo&)> run;
    bool dest_object;   // the destination is the 4-byte CSR object
    bool source_object; // the source is the 8-byte COO object
  };
  const std::vector<form> forms{
      {"mv_from_l", [](NM& n, WM& w, auto&, auto&) { n.mv_from_l(w); }, false, false},
      {"cp_from_l", [](NM& n, WM& w, auto&, auto&) { n.cp_from_l(w); }, false, false},
      {"mv_to_i", [](NM& n, WM& w, auto&, auto&) { w.mv_to_i(n); }, false, false},
      {"cp_to_i", [](NM& n, WM& w, auto&, auto&) { w.cp_to_i(n); }, false, false},
      {"mv_from_lb", [](NM& n, WM&, auto&, auto& wc) { n.mv_from_lb(wc); }, false, true},
      {"cp_from_lb", [](NM& n, WM&, auto&, auto& wc) { n.cp_from_lb(wc); }, false, true},
      {"mv_to_ib", [](NM&, WM& w, auto& no, auto&) { w.mv_to_ib(no); }, true, false},
      {"cp_to_ib", [](NM&, WM& w, auto& no, auto&) { w.cp_to_ib(no); }, true, false},
  };
  const int64_t big_rows = int64_t(1) << 31, big_index = 3000000000;
  for (const bool rows_too_many : {true, false}) {
    for (const bool dest_empty : {true, false}) {
      for (const auto& fm : forms) {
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
        const int64_t src_m = src.get_nrows();
        NM n;
        WM w;
        typename F::n_csr no;
        if (!dest_empty) {
          in_class(n, 1, 1, this->old4, fm.dest_object ? "CSR" : "CSC");
          if (fm.dest_object) {
            no = *F::template object_of<typename F::n_csr>(n);
            n.free();
          }
        }
        w.a = std::make_unique<typename F::w_coo>(src);
        fm.run(n, w, no, src);
        const auto recs = kvl_test::pop_error_records();
        ASSERT_GE(recs.size(), 2u);
        EXPECT_EQ(recs.front().code, kvl_err_from_subroutine_);
        EXPECT_EQ(recs.back().code, 301);
        EXPECT_EQ(recs.back().ints[0], 8);
        EXPECT_EQ(recs.back().ints[1], 4);
        // Destination as it was.
        if (fm.dest_object) {
          if (dest_empty) {
        EXPECT_TRUE(no.is_null());
      }
          if (!dest_empty) {
        EXPECT_EQ(entries_of(no), this->old4);
      }
        } else if (dest_empty) {
          EXPECT_FALSE(n.a);
        } else {
          EXPECT_EQ(n.get_fmt(), "CSC  ");
          EXPECT_EQ(entries_in(n), this->old4);
        }
        // Source intact, moves included.
        const typename F::w_coo& s = fm.source_object ? src : static_cast<const typename F::w_coo&>(*w.a);
        ASSERT_TRUE(fm.source_object || w.a);
        EXPECT_EQ(s.get_nrows(), src_m);
        EXPECT_EQ(s.get_nzeros(), 1);
        EXPECT_EQ(s.ja[0], rows_too_many ? 1 : big_index);
      }
    }
  }
}

// A destination object that cannot be created: 4000 under the binding's name, nothing changed.
TYPED_TEST(SpmatWidth, ADestinationNotCreatedIs4000AndChangesNothing) {
  using F = TestFixture;
  using NM = typename F::n_mat;
  using WM = typename F::w_mat;
  struct row {
    const char* name;
    bool narrow_receives;
    std::function<void(NM&, WM&, typename F::n_csr&, typename F::w_csr&)> run;
  };
  const std::vector<row> rows{
      {"mv_from_l", true, [](NM& n, WM& w, auto&, auto&) { n.mv_from_l(w); }},
      {"cp_from_l", true, [](NM& n, WM& w, auto&, auto&) { n.cp_from_l(w); }},
      {"mv_to_l", false, [](NM& n, WM& w, auto&, auto&) { n.mv_to_l(w); }},
      {"cp_to_l", false, [](NM& n, WM& w, auto&, auto&) { n.cp_to_l(w); }},
      {"mv_from_lb", true, [](NM& n, WM&, auto&, auto& wo) { n.mv_from_lb(wo); }},
      {"cp_from_lb", true, [](NM& n, WM&, auto&, auto& wo) { n.cp_from_lb(wo); }},
      {"mv_from_i", false, [](NM& n, WM& w, auto&, auto&) { w.mv_from_i(n); }},
      {"cp_from_i", false, [](NM& n, WM& w, auto&, auto&) { w.cp_from_i(n); }},
      {"mv_to_i", true, [](NM& n, WM& w, auto&, auto&) { w.mv_to_i(n); }},
      {"cp_to_i", true, [](NM& n, WM& w, auto&, auto&) { w.cp_to_i(n); }},
      {"mv_from_ib", false, [](NM&, WM& w, auto& no, auto&) { w.mv_from_ib(no); }},
      {"cp_from_ib", false, [](NM&, WM& w, auto& no, auto&) { w.cp_from_ib(no); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    NM n;
    WM w;
    typename F::n_csr no;
    typename F::w_csr wo;
    in_class(n, 3, 3, this->s4, "CSR");
    no = *F::template object_of<typename F::n_csr>(n);
    in_class(w, 3, 3, this->s8, "CSR");
    wo = *F::template object_of<typename F::w_csr>(w);
    this->give_blocks(n);
    // The receiving container has no storage.
    if (r.narrow_receives)
      n.free();
    else
      w.free();
    kvl::alloc_fault::arm(0);
    r.run(n, w, no, wo);
    kvl::alloc_fault::disarm();
    EXPECT_EQ(records(), (Records{{kvl_err_alloc_dealloc_, r.name}}));
    if (r.narrow_receives) {
      EXPECT_FALSE(n.a);
      EXPECT_TRUE(n.ad);
      EXPECT_EQ(entries_in(w), this->s8);
      EXPECT_EQ(entries_of(wo), this->s8);
    } else {
      EXPECT_FALSE(w.a);
      EXPECT_EQ(entries_in(n), this->s4);
      EXPECT_EQ(entries_of(no), this->s4);
    }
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

// Split of the 4-byte sparse matrix containers into diagonal and off-diagonal blocks and the
// merge back, d and z, the matrix in COO, CSR and CSC: the blocks' classes, sizes and entries,
// the windows, a second split, the round trip, the refusals and failing steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_spmat.hpp"
#include "tests/base/modules/serial/spmat_reshape_test_support.hpp"

namespace {

using namespace spmat_test;

// Splits a small fixed matrix into the diagonal block `ad` and the off-diagonal block `and_`,
// merges them back, and compares the results with entry lists filtered out of the same matrix. The
// fixture supplies the matrix, the formats to run over and the filters for the expected entries.
// The tests load a container, call split_nd and then, where needed, merge_nd, and read the blocks
// through COO copies. The failure cases share the format controls and the error stack, so what one
// case leaves there must be cleared before the next relies on it.
template <class V>
struct SpmatSplit : SpmatTest {
  using mat = kvl::spmat<V, int32_t>;
  using ecsr = kvl::ecsr_sparse_mat<V>;
  using coo = kvl::coo_sparse_mat<V, int32_t>;
  // COO, CSR, and CSC once its row extraction (which the clips read through) is built.
  static std::vector<std::string_view> classes() {
    std::vector<std::string_view> k{"COO", "CSR"};
    // The probe is a 1x1 matrix on which one row read is tried. Only the missing-override code
    // keeps CSC out of the list; any other outcome, another error included, lets it in.
    kvl::csc_sparse_mat<V, int32_t> probe;
    probe.allocate_mnnz(1, 1);
    int32_t nz = 0, info = 0;
    kvl::Array1<int32_t> ia, ja;
    kvl::Array1<V> v;
    probe.csgetrow(1, 1, nz, ia, ja, v, info);
    // Drops whatever the probe recorded, since the tests go on to expect an error count of 0.
    kvl_test::pop_error_records();
    if (info != kvl_err_missing_override_method_) k.push_back("CSC");
    return k;
  }

  // The 4x6 matrix: two entries in each of the columns 1..4, one in 5 and in 6.
  const Entries<int32_t> whole{{1, 1, 1.0}, {1, 5, 2.0}, {2, 2, 3.0}, {2, 6, 4.0},
                               {3, 1, 5.0}, {3, 3, 6.0}, {4, 2, 7.0}, {4, 4, 8.0}};
  // Keeps the order of e, and gives an empty list when lo > hi, as for the diagonal window 1..0 of
  // a split at n_rows 0.
  static Entries<int32_t> columns(const Entries<int32_t>& e, int32_t lo, int32_t hi) {
    Entries<int32_t> out;
    for (const auto& t : e)
      if (t.j >= lo && t.j <= hi) out.push_back(t);
    return out;
  }
  // The cast is unchecked: and_ must be present and hold an ECSR object, which is why the caller
  // compares its typeid first.
  static const ecsr& off_block(const mat& c) { return static_cast<const ecsr&>(*c.and_); }
  // The rows that hold entries of e, in increasing order.
  static std::vector<int32_t> rows_of(const Entries<int32_t>& e) {
    // Each row is compared only with the last one stored, so e must be ordered by rows; otherwise
    // a row could be listed twice.
    std::vector<int32_t> r;
    for (const auto& t : e)
      if (r.empty() || r.back() != t.i) r.push_back(t.i);
    return r;
  }
  static std::vector<int32_t> listed(const ecsr& x) {
    return std::vector<int32_t>(x.nerwp.data(), x.nerwp.data() + x.nnerws);
  }
};
TYPED_TEST_SUITE(SpmatSplit, DZ);

TYPED_TEST(SpmatSplit, BlocksHoldTheColumnsOfTheirWindows) {
  using F = TestFixture;
  struct row {
    int32_t n_rows, n_cols;
  };
  for (const auto type : F::classes()) {
    // In turn: every column in a block; an empty diagonal block with all four rows listed off it;
    // column 6 in neither block, so (2,6) is absent from both; and columns 1..2 against 3..4,
    // where the off-diagonal block holds (3,3) and (4,4) and lists rows 3 and 4.
    for (const row r : {row{4, 6}, row{0, 6}, row{4, 5}, row{2, 4}}) {
      SCOPED_TRACE(std::string(type) + " " + std::to_string(r.n_rows) + ", " + std::to_string(r.n_cols));
      typename F::mat c;
      in_class(c, 4, 6, this->whole, type);
      // The address is kept as well as the entries, so a split that swapped in an equal copy of
      // the matrix would also be noticed.
      const auto* a = c.a.get();
      const auto& cls = typeid(*c.a);
      // Starting from -1 shows that the call itself wrote the 0.
      int32_t info = -1;
      c.split_nd(r.n_rows, r.n_cols, info);
      EXPECT_EQ(info, 0);
      EXPECT_EQ(kvl_get_numerr(), 0);
      // a unchanged.
      EXPECT_EQ(c.a.get(), a);
      EXPECT_EQ(entries_in(c), this->whole);
      // ad: a's class and size, columns 1..n_rows.
      ASSERT_TRUE(c.ad);
      EXPECT_EQ(typeid(*c.ad), cls);
      EXPECT_EQ(c.ad->get_nrows(), 4);
      EXPECT_EQ(c.ad->get_ncols(), 6);
      EXPECT_TRUE(c.ad->is_asb());
      // The copy into COO is sorted by rows, so a CSC block compares equal to the row-ordered list
      // too.
      EXPECT_EQ(entries_of(*c.ad), F::columns(this->whole, 1, r.n_rows));
      // and_: ECSR, a's size, columns n_rows+1..n_cols at their own indices, rows listed.
      ASSERT_TRUE(c.and_);
      EXPECT_EQ(typeid(*c.and_), typeid(typename F::ecsr));
      EXPECT_EQ(c.and_->get_fmt(), "ECSR ");
      EXPECT_EQ(c.and_->get_nrows(), 4);
      EXPECT_EQ(c.and_->get_ncols(), 6);
      EXPECT_TRUE(c.and_->is_asb());
      EXPECT_EQ(c.and_->get_dupl(), kvl_dupl_add_);
      // For the split at 4, 6 this is (1,5) and (2,6), so rows 1 and 2 are the ones to be listed.
      const auto off = F::columns(this->whole, r.n_rows + 1, r.n_cols);
      EXPECT_EQ(entries_of(*c.and_), off);
      EXPECT_EQ(F::listed(F::off_block(c)), F::rows_of(off));
      EXPECT_EQ(kvl_test::csr_fault(F::off_block(c)), "");
    }
  }
}

TYPED_TEST(SpmatSplit, ASecondSplitReplacesBothBlocks) {
  using F = TestFixture;
  typename F::mat c;
  in_class(c, 4, 6, this->whole, "CSR");
  int32_t info = -1;
  c.split_nd(4, 6, info);
  c.split_nd(2, 3, info);  // the old blocks released (ASan: no leak)
  EXPECT_EQ(info, 0);
  // The second windows are narrower than the first: columns 1..2, and column 3 with its single
  // entry (3,3). Anything left over from the first split would show as extra entries.
  EXPECT_EQ(entries_of(*c.ad), F::columns(this->whole, 1, 2));
  EXPECT_EQ(entries_of(*c.and_), F::columns(this->whole, 3, 3));
}

TYPED_TEST(SpmatSplit, MergeRebuildsTheMatrixInTheDiagonalBlocksClass) {
  using F = TestFixture;
  for (const auto type : F::classes()) {
    SCOPED_TRACE(type);
    typename F::mat c;
    in_class(c, 4, 6, this->whole, type);
    // Set before the split and expected to be false after the merge: the rebuilt matrix does not
    // inherit the flag.
    c.set_symmetric(true);
    // A type_info object lives until the program ends, so this reference stays usable after the
    // merge has replaced the matrix.
    const auto& cls = typeid(*c.a);
    int32_t info = -1;
    c.split_nd(4, 6, info);
    c.set_dupl(kvl_dupl_ovwrt_);
    c.merge_nd(4, 6, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(kvl_get_numerr(), 0);
    EXPECT_EQ(typeid(*c.a), cls);
    // The blocks cover columns 1..4 and 5..6, so no position occurs in both and all eight entries
    // return once.
    EXPECT_EQ(entries_in(c), this->whole);
    EXPECT_TRUE(c.is_asb());
    EXPECT_TRUE(c.is_sorted());
    EXPECT_FALSE(c.is_symmetric());
    EXPECT_EQ(c.get_nrows(), 4);
    EXPECT_EQ(c.get_ncols(), 6);
    // Both blocks stay, empty, in their classes.
    ASSERT_TRUE(c.ad && c.and_);
    EXPECT_EQ(typeid(*c.ad), cls);
    EXPECT_EQ(typeid(*c.and_), typeid(typename F::ecsr));
    EXPECT_TRUE(entries_of(*c.ad).empty());
    EXPECT_TRUE(entries_of(*c.and_).empty());
  }
}

TYPED_TEST(SpmatSplit, MergeDropsWhatLiesOutsideTheNewShape) {
  using F = TestFixture;
  using E = Entries<int32_t>;
  const auto rows_up_to = [](const E& e, int32_t m) {
    E out;
    for (const auto& t : e)
      if (t.i <= m) out.push_back(t);
    return out;
  };
  struct row {
    const char* name;
    E source;
    int32_t m, n;  // the merge's shape (the split is 4, 6)
    E want;
  };
  // Split at 4, 6, this puts (4,2) alone in the diagonal block and (1,5) alone in the other, so a
  // merge to three rows has nothing to take from the diagonal block.
  const E lone{{4, 2, 7.0}, {1, 5, 2.0}};
  // The second case loses (4,2) and (4,4) and keeps six entries; the first loses only (2,6) and
  // keeps seven.
  const std::vector<row> rows{
      {"n_cols 5: column 6 lost", this->whole, 4, 5, F::columns(this->whole, 1, 5)},
      {"n_rows 3: row 4 of both blocks dropped", this->whole, 3, 6, rows_up_to(this->whole, 3)},
      {"the diagonal block's only entry in row 4", lone, 3, 6, E{{1, 5, 2.0}}},
  };
  for (const auto type : F::classes()) {
    for (const auto& r : rows) {
      SCOPED_TRACE(std::string(type) + ", " + r.name);
      typename F::mat c;
      in_class(c, 4, 6, r.source, type);
      int32_t info = -1;
      c.split_nd(4, 6, info);
      c.merge_nd(r.m, r.n, info);
      EXPECT_EQ(info, 0);
      EXPECT_EQ(c.get_nrows(), r.m);
      EXPECT_EQ(c.get_ncols(), r.n);
      EXPECT_EQ(entries_in(c), r.want);
    }
  }
  // Checked once after the loops: a record pushed by any class or case would still be pending
  // here.
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(SpmatSplit, WithoutTheMatrixOrABlockIs1121AndChangesNothing) {
  using F = TestFixture;
  {
    typename F::mat c;
    int32_t info = -1;
    c.split_nd(4, 6, info);
    EXPECT_EQ(info, kvl_err_invalid_mat_state_);
    // Reading the records also pops them, so the next case starts with an empty stack.
    EXPECT_EQ(records(), (Records{{kvl_err_invalid_mat_state_, "kvl_split"}}));
    EXPECT_FALSE(c.ad || c.and_);
  }
  {
    typename F::mat c;
    in_class(c, 4, 6, this->whole, "CSR");
    // Only the off-diagonal block is supplied. With ad absent the merge has to refuse before it
    // touches a.
    c.and_ = std::make_unique<typename F::ecsr>();
    const auto* a = c.a.get();
    int32_t info = -1;
    c.merge_nd(4, 6, info);
    EXPECT_EQ(info, kvl_err_invalid_mat_state_);
    // The merge reports under the split's name as well.
    EXPECT_EQ(records(), (Records{{kvl_err_invalid_mat_state_, "kvl_split"}}));
    EXPECT_EQ(c.a.get(), a);
    EXPECT_EQ(entries_in(c), this->whole);
  }
}

// A failing step, or a record pending before the call: 4010 "kvl_split" with "cscnv" on top.
TYPED_TEST(SpmatSplit, AFatalStatusAtTheEndIs4010) {
  using F = TestFixture;
  using V = TypeParam;
  {
    SCOPED_TRACE("a failing clip (TFMT csgetrow)");
    typename F::mat c;
    c.a = tfmt_of<V, int32_t>(4, 6, this->whole);
    // The clips read the source through csgetrow, so this makes them fail with 77.
    kvl_test::fmt_control().fail["csgetrow"] = 77;
    int32_t info = -1;
    c.split_nd(4, 6, info);
    EXPECT_EQ(info, kvl_err_from_subroutine_);
    const auto r = kvl_test::pop_error_records();
    ASSERT_GE(r.size(), 2u);
    // Records come newest first: the summary is at index 0 and the failure that started it is at
    // the back.
    EXPECT_EQ(r[0].code, kvl_err_from_subroutine_);
    EXPECT_EQ(r[0].name, "kvl_split");
    EXPECT_EQ(r[0].text, "cscnv");
    EXPECT_EQ(r.back().code, 77);
    EXPECT_TRUE(c.ad && c.and_);  // every step ran
    // Without this the split of the later TFMT case would fail too, before its merge is reached.
    kvl_test::fmt_control().fail.clear();
  }
  {
    SCOPED_TRACE("the ECSR builder without memory");
    typename F::mat c;
    in_class(c, 4, 6, this->whole, "COO");
    int32_t info = -1;
    // Runs with memory available, so the armed split below starts from a container that already
    // has both blocks.
    c.split_nd(4, 6, info);
    kvl::alloc_fault::arm(1);  // the ECSR object, then the pointers of its conversion
    c.split_nd(4, 6, info);
    kvl::alloc_fault::disarm();
    EXPECT_EQ(info, kvl_err_from_subroutine_);
    const auto r = kvl_test::pop_error_records();
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(r[0].name, "kvl_split");
    EXPECT_EQ(r[0].text, "cscnv");
  }
  {
    SCOPED_TRACE("a failing merge step (the diagonal block's move into COO)");
    typename F::mat c;
    c.a = tfmt_of<V, int32_t>(4, 6, this->whole);
    int32_t info = -1;
    c.split_nd(4, 6, info);
    ASSERT_EQ(info, 0);
    // Set only after the split has succeeded, so that the failure falls in the merge.
    kvl_test::fmt_control().fail["mv_to_coo"] = 78;
    c.merge_nd(4, 6, info);
    EXPECT_EQ(info, kvl_err_from_subroutine_);
    const auto r = kvl_test::pop_error_records();
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(r[0].name, "kvl_split");
    EXPECT_EQ(r[0].text, "cscnv");
    EXPECT_EQ(r.back().code, 78);
  }
  {
    SCOPED_TRACE("a record pending before the call");
    typename F::mat c;
    in_class(c, 4, 6, this->whole, "CSR");
    // No step of this split fails; the older record alone turns the final status into 4010. Both
    // blocks are still built, and the older record stays beneath the new one.
    kvl_errpush(5, "earlier");
    int32_t info = -1;
    c.split_nd(4, 6, info);
    EXPECT_EQ(info, kvl_err_from_subroutine_);
    EXPECT_EQ(records(), (Records{{kvl_err_from_subroutine_, "kvl_split"}, {5, "earlier"}}));
    EXPECT_TRUE(c.ad && c.and_);
  }
}

}  // namespace

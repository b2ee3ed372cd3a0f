// Row, pattern and block extraction of the sparse matrix containers over the eight members,
// from COO and TFMT sources (CSR sources once CSR has its own row access): the refusal without
// a matrix, the storage's own results, blocks into every kind of output, outputs kept when the
// extraction fails, and the 8-byte index forms of the 4-byte containers.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/serial/kvl_spmat.hpp"
#include "tests/base/modules/serial/spmat_ops_test_support.hpp"

namespace {

using namespace spmat_test;

// Checks that the container's extraction calls are thin layers over the storage object, and that
// block extraction builds a COO result from the rows the storage delivers. The same call is often
// made on the container and on its storage and the two results compared; fixed entry lists back
// this up where the answer is simple. Faults injected through shared control state make chosen
// storage calls fail, so they must be cleared before the results are inspected. A failed
// extraction has to leave the output's class, size, policy and entries as they were.
template <class M>
struct SpmatExtract : SpmatTest {};
TYPED_TEST_SUITE(SpmatExtract, Members);

// Separate suite because lcsgetptn and lcsgetrow are exercised only for the narrow members.
template <class M>
struct SpmatExtract4 : SpmatTest {};
TYPED_TEST_SUITE(SpmatExtract4, NarrowMembers);

// A 4 x 4 matrix with every row holding entries.
template <class I>
Entries<I> four() {
  // Values run from 1 to 9 in row order, so a value alone identifies its entry; rows 2 and 3 hold
  // 3 to 7.
  return {{1, 1, 1}, {1, 3, 2}, {2, 1, 3}, {2, 2, 4}, {2, 4, 5}, {3, 2, 6}, {3, 3, 7}, {4, 1, 8}, {4, 4, 9}};
}
template <class I>
Entries<I> rows_2_3() {
  return {{2, 1, 3}, {2, 2, 4}, {2, 4, 5}, {3, 2, 6}, {3, 3, 7}};
}

// An empty vector gives an array allocated with size zero, which is not the same state as an array
// never allocated.
template <class I>
kvl::Array1<I> array_of(const std::vector<I>& v) {
  kvl::Array1<I> a;
  a.allocate(static_cast<int64_t>(v.size()));
  for (std::size_t k = 0; k < v.size(); ++k) a[static_cast<int64_t>(k)] = v[k];
  return a;
}

TYPED_TEST(SpmatExtract, WithoutAMatrixEachFormIs1121AndChangesNothing) {
  using M = TypeParam;
  using V = typename M::value;
  using I = typename M::index;
  using mat = typename M::mat;
  struct row {
    std::string what;
    std::function<int32_t(const mat&, mat& b, kvl::Array1<I>&, kvl::Array1<I>&)> op;
  };
  std::vector<row> rows = {
      {"csgetptn",
       [](const mat& c, mat&, auto& ia, auto& ja) {
         // The marker -5 must survive, since a refused call may not write the count.
         I nz = -5;
         int32_t info = -1;
         c.csgetptn(1, 1, nz, ia, ja, info);
         EXPECT_EQ(nz, I(-5));
         return info;
       }},
      {"csgetrow",
       [](const mat& c, mat&, auto& ia, auto& ja) {
         I nz = -5;
         kvl::Array1<V> val;
         int32_t info = -1;
         c.csgetrow(1, 1, nz, ia, ja, val, info);
         EXPECT_FALSE(val.allocated());
         return info;
       }},
      {"csgetblk",
       [](const mat& c, mat& b, auto&, auto&) {
         int32_t info = -1;
         // Append is requested because the output holds a matrix here, which the refusal must
         // leave alone.
         c.csgetblk(1, 1, b, info, {.append = true});
         return info;
       }},
  };
  if constexpr (M::narrow) {
    rows.push_back({"lcsgetptn", [](const mat& c, mat&, auto&, auto&) {
                      // These forms need 8-byte arrays, so the narrow ones passed in stay unused.
                      // Here ja is absent although append is set: the missing matrix has to be
                      // noticed before the arrays are looked at.
                      kvl::Array1<int64_t> ia = array_of<int64_t>({7}), ja;
                      int32_t nz = -5, info = -1;
                      c.lcsgetptn(1, 1, nz, ia, ja, info, {.append = true, .nzin = 1});
                      EXPECT_EQ(head(ia, 1), std::vector<int64_t>{7});
                      EXPECT_FALSE(ja.allocated());
                      return info;
                    }});
    rows.push_back({"lcsgetrow", [](const mat& c, mat&, auto&, auto&) {
                      kvl::Array1<int64_t> ia, ja;
                      kvl::Array1<V> val;
                      int32_t nz = -5, info = -1;
                      c.lcsgetrow(1, 1, nz, ia, ja, val, info);
                      EXPECT_FALSE(ia.allocated() || ja.allocated() || val.allocated());
                      return info;
                    }});
  }
  // Two ways to have no matrix: a container without a storage object, and one whose object exists
  // but was put into the null state after being filled. Both must give the same refusal.
  for (bool null_state : {false, true}) {
    for (const auto& r : rows) {
      SCOPED_TRACE(r.what + (null_state ? ", storage in the null state" : ", no storage"));
      mat c, b;
      if (null_state) {
        build(c, 4, 4, four<I>());
        c.set_null();
      }
      b.a = tfmt_of<V, I>(2, 2, {{1, 1, 5.0}});
      const auto* before = b.a.get();
      kvl::Array1<I> ia = array_of<I>({3}), ja = array_of<I>({4});
      EXPECT_EQ(r.op(c, b, ia, ja), kvl_err_invalid_mat_state_);
      // All forms report under the common name "csget", not under the name of the method called.
      EXPECT_EQ(records(), (Records{{kvl_err_invalid_mat_state_, "csget"}}));
      EXPECT_EQ(head(ia, ia.size()), std::vector<I>{3});
      EXPECT_EQ(head(ja, ja.size()), std::vector<I>{4});
      // Comparing addresses shows that the output still owns the same object, not an equal copy.
      ASSERT_EQ(b.a.get(), before);
      EXPECT_EQ(entries_of(*b.a), (Entries<I>{{1, 1, 5.0}}));
    }
  }
}

// Rows and patterns are the storage's own: the options reach it as given (absent stays
// absent, so its defaults apply), and the arrays come back as its own call leaves them.
TYPED_TEST(SpmatExtract, RowsAndPatternsAreTheStoragesOwn) {
  using M = TypeParam;
  using V = typename M::value;
  using I = typename M::index;
  const std::vector<I> perm{4, 3, 2, 1};
  struct row {
    std::string what;
    kvl::pattern_opts<I> p;
    std::vector<I> prefill;  // ia and ja before the call
  };
  // The append row prefills three positions but sets nzin to 2, so the third (7) is not among
  // those to keep.
  const std::vector<row> rows = {
      {"no options", {}, {}},
      {"columns 2..3", {.jmin = 2, .jmax = 3}, {}},
      {"shifted from column 2", {.jmin = 2, .rscale = true, .cscale = true}, {}},
      {"appended after 2", {.append = true, .nzin = 2}, {9, 8, 7}},
      {"renumbered", {.iren = std::span<const I>(perm)}, {}},
  };
  for (kind k : coo_and_tfmt) {
    typename M::mat a;
    hold<M>(a, k, 4, 4, four<I>());
    for (const auto& r : rows) {
      SCOPED_TRACE(name_of(k) + ", " + r.what);
      // Row and pattern options are different types, so the fields are copied one by one. Absent
      // optionals stay absent, which lets the storage's defaults apply.
      kvl::row_opts<I> ro{};
      ro.jmin = r.p.jmin, ro.jmax = r.p.jmax, ro.iren = r.p.iren, ro.append = r.p.append, ro.nzin = r.p.nzin;
      ro.rscale = r.p.rscale, ro.cscale = r.p.cscale;
      // The second pair starts as a copy of the first, so the container call and the direct
      // storage call below begin from identical arrays.
      kvl::Array1<I> ia = array_of(r.prefill), ja = array_of(r.prefill), sia = ia, sja = ja;
      std::vector<V> vals;
      for (const I x : r.prefill) vals.push_back(val<V>(x));
      kvl::Array1<V> val = array_of(vals), sval = val;
      I nz = -1, snz = -1;
      int32_t info = -1, sinfo = -1;
      a.csgetrow(2, 3, nz, ia, ja, val, info, ro);
      a.a->csgetrow(2, 3, snz, sia, sja, sval, sinfo, ro);
      EXPECT_EQ(info, 0);
      EXPECT_EQ(sinfo, 0);
      // nz counts only the newly taken entries. In the append row that is 5, so with the 2 kept
      // ones n is 7.
      const I n = static_cast<I>(r.p.nzin.value_or(0) + nz);
      ASSERT_EQ(nz, snz);
      EXPECT_EQ(triplets(ia, ja, val, n), triplets(sia, sja, sval, n));
      // Comparing the container with its storage cannot show an error both share, so the cases
      // with all columns and no renumbering are also held to the fixed list. The kept leading
      // entries are dropped first.
      if (r.p.jmin == std::nullopt && !r.p.iren) {
        auto taken = triplets(ia, ja, val, n);
        taken.erase(taken.begin(), taken.begin() + r.p.nzin.value_or(0));
        EXPECT_EQ(taken, rows_2_3<I>());
      }
      kvl::Array1<I> pia = array_of(r.prefill), pja = array_of(r.prefill), qia = pia, qja = pja;
      a.csgetptn(2, 3, nz, pia, pja, info, r.p);
      a.a->csgetptn(2, 3, snz, qia, qja, sinfo, r.p);
      EXPECT_EQ(info, 0);
      ASSERT_EQ(nz, snz);
      EXPECT_EQ(head(pia, n), head(qia, n));
      EXPECT_EQ(head(pja, n), head(qja, n));
      // Without renumbering, the pattern form has to list the same row indices in the same order
      // as csgetrow.
      if (!r.p.iren) {
        EXPECT_EQ(head(pia, n), head(ia, n));
      }
    }
  }
  {
    SCOPED_TRACE("the storage's refusal of iren with a shift, alone on the stack");
    typename M::mat a;
    hold<M>(a, kind::coo, 4, 4, four<I>());
    kvl::Array1<I> ia, ja;
    kvl::Array1<V> val;
    I nz = 0;
    int32_t info = -1;
    // Renumbering and shifting exclude each other. The storage refuses the pair, and the container
    // passes the status on without a record of its own.
    a.csgetrow(2, 3, nz, ia, ja, val, info, {.iren = std::span<const I>(perm), .rscale = true});
    EXPECT_EQ(info, kvl_err_many_optional_arg_);
    kvl_test::expect_error_records({{kvl_err_many_optional_arg_, "csget", "iren (rscale.or.cscale)"}});
  }
  {
    SCOPED_TRACE("without growth into arrays too short: the storage's record alone");
    typename M::mat a;
    hold<M>(a, kind::coo, 4, 4, four<I>());
    if constexpr (M::narrow) {
      kvl::Array1<I> ia = array_of<I>({0, 0}), ja = ia;
      kvl::Array1<V> val;
      val.allocate(2);
      I nz = 0;
      int32_t info = -1;
      // Rows 2 to 3 need five positions but the arrays have two, and chksz = false rules out
      // growing them, so the call must fail and leave both zeros in ia.
      a.csgetrow(2, 3, nz, ia, ja, val, info, {.chksz = false});
      EXPECT_EQ(info, kvl_err_input_asize_small_i_);
      EXPECT_EQ(records(), (Records{{kvl_err_input_asize_small_i_, "csget"}}));
      EXPECT_EQ(head(ia, 2), (std::vector<I>{0, 0}));
    }
  }
}

// The blocks of the Parts' examples from a source of class k.
template <class M>
void block_cases(kind k) {
  using V = typename M::value;
  using I = typename M::index;
  using mat = typename M::mat;
  mat a;
  hold<M>(a, k, 4, 4, four<I>());
  int32_t info = -1;
  // Whatever class the source or the previous output had, the resulting block is COO, assembled
  // and ordered by rows.
  const auto is_coo_block = [](const mat& b) {
    EXPECT_EQ(class_of(b.a), typeid(typename M::coo));
    EXPECT_TRUE(b.is_asb());
    EXPECT_TRUE(b.is_by_rows());
  };
  {
    SCOPED_TRACE("rows 2..3 into an empty output");
    mat b;
    a.csgetblk(2, 3, b, info);
    EXPECT_EQ(info, 0);
    is_coo_block(b);
    // Without a shift, entries keep their row numbers, so the block has 3 rows with the first one
    // empty, not 2.
    EXPECT_EQ(b.get_nrows(), I(3));
    EXPECT_EQ(b.get_ncols(), I(4));
    EXPECT_EQ(entries_of(*b.a), rows_2_3<I>());
  }
  {
    SCOPED_TRACE("shifted rows and columns from column 2");
    mat b;
    // Rows 2..3 become 1..2 and columns 2..4 become 1..3. Entry (2,4,5) turns into (1,3,5), while
    // (2,1,3) lies left of jmin and is dropped.
    a.csgetblk(2, 3, b, info, {.jmin = 2, .rscale = true, .cscale = true});
    EXPECT_EQ(info, 0);
    is_coo_block(b);
    EXPECT_EQ(b.get_nrows(), I(2));
    EXPECT_EQ(b.get_ncols(), I(3));
    EXPECT_EQ(entries_of(*b.a), (Entries<I>{{1, 1, 4}, {1, 3, 5}, {2, 1, 6}, {2, 2, 7}}));
  }
  {
    SCOPED_TRACE("without append into an output holding CSR");
    mat b;
    // The old output is larger and has an entry at (5,5), so any leftover of its size or content
    // would show.
    hold<M>(b, kind::csr, 5, 5, {{5, 5, 1.0}, {1, 1, 2.0}});
    a.csgetblk(2, 3, b, info);
    EXPECT_EQ(info, 0);
    is_coo_block(b);
    EXPECT_EQ(b.get_nrows(), I(3));
    EXPECT_EQ(entries_of(*b.a), rows_2_3<I>());
  }
  {
    SCOPED_TRACE("with append into an output holding TFMT under policy 1");
    mat b;
    // Entry (2,1) is in both matrices, and the overwrite policy lets the new 3 replace the old 10.
    // Entry (1,1,20) lies outside the fetched rows and stays, as does the row count of 4.
    b.a = tfmt_of<V, I>(4, 4, {{1, 1, 20.0}, {2, 1, 10.0}});
    b.set_dupl(kvl_dupl_ovwrt_);
    a.csgetblk(2, 3, b, info, {.append = true});
    EXPECT_EQ(info, 0);
    is_coo_block(b);
    // The policy has to survive the output's change from TFMT to COO.
    EXPECT_EQ(b.get_dupl(), kvl_dupl_ovwrt_);
    EXPECT_EQ(b.get_nrows(), I(4));
    EXPECT_EQ(entries_of(*b.a), (Entries<I>{{1, 1, 20}, {2, 1, 3}, {2, 2, 4}, {2, 4, 5}, {3, 2, 6}, {3, 3, 7}}));
  }
  {
    SCOPED_TRACE("with append into an output without storage");
    mat b;
    a.csgetblk(2, 3, b, info, {.append = true});
    EXPECT_EQ(info, 0);
    is_coo_block(b);
    EXPECT_EQ(b.get_nrows(), I(3));
    EXPECT_EQ(entries_of(*b.a), rows_2_3<I>());
  }
  {
    SCOPED_TRACE("with append into the source itself");
    mat c;
    hold<M>(c, k, 4, 4, four<I>());
    // Source and output are one object, so the rows must be fetched before the output is altered.
    // No policy was set, and duplicates are added: (2,1) becomes 3 + 3 = 6, while rows 1 and 4
    // keep their values.
    c.csgetblk(2, 3, c, info, {.append = true});
    EXPECT_EQ(info, 0);
    is_coo_block(c);
    Entries<I> want = four<I>();
    for (auto& t : want)
      if (t.i == 2 || t.i == 3) t.v *= 2;
    EXPECT_EQ(entries_of(*c.a), want);
  }
  // One check for all the blocks above; none of the successful extractions may leave a record.
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(SpmatExtract, BlocksFromCooAndTfmt) {
  for (kind k : coo_and_tfmt) {
    SCOPED_TRACE(name_of(k));
    block_cases<TypeParam>(k);
  }
}

TYPED_TEST(SpmatExtract, BlocksFromCsr) {
  // The guard asks about csgetrow because block extraction gets its entries through that call on
  // the source.
  SPMAT_NEEDS_CSR_OWN(TypeParam, csgetrow);
  block_cases<TypeParam>(kind::csr);
}

TYPED_TEST(SpmatExtract, AnOutputKeepsItsMatrixWhenTheBlockFails) {
  using M = TypeParam;
  using V = typename M::value;
  using I = typename M::index;
  using mat = typename M::mat;
  // The entry at (2,4) collides with the source's (2,4,5), and the one at (1,1) lies outside the
  // fetched rows. A partial merge would therefore show in either place.
  const Entries<I> old{{1, 1, 1.0}, {2, 4, 50.0}};
  mat a;
  hold<M>(a, kind::tfmt, 4, 4, four<I>());
  for (kind k : {kind::coo, kind::tfmt, kind::csr}) {
    SCOPED_TRACE("the source's row access fails, output " + name_of(k));
    mat b;
    // Five columns against the source's four, so an output that took over the source's size would
    // be noticed.
    hold<M>(b, k, 4, 5, old);
    b.set_dupl(kvl_dupl_ovwrt_);
    const std::type_info& cls = class_of(b.a);
    // Faults are keyed by storage class and method, and the value is the status to return. The
    // source is TFMT so that its row access can be made to fail.
    kvl_test::fmt_control().fail["TFMT.csgetrow"] = 77;
    int32_t info = -1;
    a.csgetblk(2, 3, b, info, {.append = true});
    // Cleared before the checks, because the control state is shared and would also affect later
    // calls on TFMT objects.
    kvl_test::fmt_control().fail.clear();
    EXPECT_EQ(info, 77);
    EXPECT_EQ(records(), (Records{{77, "tfmt_csgetrow"}}));
    EXPECT_EQ(class_of(b.a), cls);
    EXPECT_EQ(b.get_nrows(), I(4));
    EXPECT_EQ(b.get_ncols(), I(5));
    EXPECT_EQ(b.get_dupl(), kvl_dupl_ovwrt_);
    EXPECT_EQ(entries_of(*b.a), old);
  }
  {
    SCOPED_TRACE("policy 2 refuses the merge of a row both hold");
    mat c, b;
    hold<M>(c, kind::coo, 4, 4, four<I>());
    hold<M>(b, kind::coo, 4, 4, old);
    // Under this policy the pair (2,4) in both matrices is an error, so the merge fails after the
    // rows were fetched successfully.
    b.set_dupl(kvl_dupl_err_);
    int32_t info = -1;
    c.csgetblk(2, 3, b, info, {.append = true});
    EXPECT_EQ(info, kvl_err_duplicate_coo);
    const auto r = records();
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.front().first, kvl_err_duplicate_coo);
    // The failing merge may leave more than one record, but block extraction must not add one
    // under its own name.
    for (const auto& x : r) EXPECT_NE(x.second, "csget");
    EXPECT_EQ(class_of(b.a), typeid(typename M::coo));
    EXPECT_EQ(b.get_dupl(), kvl_dupl_err_);
    EXPECT_EQ(entries_of(*b.a), old);
  }
  {
    SCOPED_TRACE("the output's move into COO fails: 4000, its record newest");
    mat b;
    b.a = tfmt_of<V, I>(4, 4, old);
    kvl_test::fmt_control().fail["TFMT.mv_to_coo"] = 55;
    int32_t info = -1;
    a.csgetblk(2, 3, b, info, {.append = true});
    kvl_test::fmt_control().fail.clear();
    // The storage's status 55 is turned into the general allocation code for the caller, while the
    // only record still carries 55 and the storage's own routine name.
    EXPECT_EQ(info, kvl_err_alloc_dealloc_);
    EXPECT_EQ(records(), (Records{{55, "tfmt_mv_to_coo"}}));
    EXPECT_EQ(class_of(b.a), typeid(typename M::tfmt));
    EXPECT_EQ(entries_of(*b.a), old);
  }
  {
    SCOPED_TRACE("the COO object cannot be had: 4000 \"csget\", the output untouched");
    mat b;
    b.a = tfmt_of<V, I>(4, 4, old);
    const auto* before = b.a.get();
    // Armed directly before the call and disarmed directly after it, so the test's own allocations
    // are not hit.
    kvl::alloc_fault::arm(0);
    int32_t info = -1;
    a.csgetblk(2, 3, b, info, {.append = true});
    kvl::alloc_fault::disarm();
    EXPECT_EQ(info, kvl_err_alloc_dealloc_);
    EXPECT_EQ(records(), (Records{{kvl_err_alloc_dealloc_, "csget"}}));
    // The failure comes before the output is touched, so even the address of its storage object
    // has to be unchanged.
    EXPECT_EQ(b.a.get(), before);
    EXPECT_EQ(entries_of(*b.a), old);
  }
}

// The 8-byte index forms, lcsgetptn and lcsgetrow, through one table: `row` true for lcsgetrow.
template <class M>
void wide_fetch(const typename M::mat& a, bool row, int32_t imin, int32_t imax, int32_t& nz,
                kvl::Array1<int64_t>& ia, kvl::Array1<int64_t>& ja, kvl::Array1<typename M::value>& val,
                int32_t& info, const kvl::pattern_opts<int32_t>& o = {}) {
  // The pattern form has no values, so val stays as the caller passed it.
  if (row)
    a.lcsgetrow(imin, imax, nz, ia, ja, val, info, o);
  else
    a.lcsgetptn(imin, imax, nz, ia, ja, info, o);
}

TYPED_TEST(SpmatExtract4, EightByteIndexForms) {
  using M = TypeParam;
  using V = typename M::value;
  for (kind k : coo_and_tfmt) {
    typename M::mat a;
    hold<M>(a, k, 4, 4, four<int32_t>());
    for (bool row : {false, true}) {
      const std::string form = row ? "lcsgetrow" : "lcsgetptn";
      SCOPED_TRACE(name_of(k) + ", " + form);
      {
        SCOPED_TRACE("arrays absent on entry");
        kvl::Array1<int64_t> ia, ja;
        kvl::Array1<V> val;
        int32_t nz = -1, info = -1;
        wide_fetch<M>(a, row, 2, 3, nz, ia, ja, val, info);
        EXPECT_EQ(info, 0);
        // Rows 2 and 3 hold three and two entries, which gives the count of 5 and the index lists
        // below.
        ASSERT_EQ(nz, 5);
        EXPECT_EQ(head(ia, 5), (std::vector<int64_t>{2, 2, 2, 3, 3}));
        EXPECT_EQ(head(ja, 5), (std::vector<int64_t>{1, 2, 4, 2, 3}));
        if (row) {
          // Position 4 is the fifth entry taken, (3,3,7). std::real lets one check serve real and
          // complex members.
          EXPECT_EQ(std::real(val[4]), 7);
        }
      }
      {
        SCOPED_TRACE("appended after 3: those kept, positions after the new ones as they were");
        // The three kept values include negatives and 2^30, all of which fit into 4 bytes and must
        // come back unchanged. Three kept and five new fill eight of ten positions, so the last
        // two still hold the marker 99.
        kvl::Array1<int64_t> ia = array_of<int64_t>({-11, 12, int64_t{1} << 30, 99, 99, 99, 99, 99, 99, 99});
        kvl::Array1<int64_t> ja = array_of<int64_t>({21, -22, 23, 99, 99, 99, 99, 99, 99, 99});
        kvl::Array1<V> val;
        int32_t nz = -1, info = -1;
        wide_fetch<M>(a, row, 2, 3, nz, ia, ja, val, info, {.append = true, .nzin = 3});
        EXPECT_EQ(info, 0);
        ASSERT_EQ(nz, 5);
        EXPECT_EQ(head(ia, 10), (std::vector<int64_t>{-11, 12, int64_t{1} << 30, 2, 2, 2, 3, 3, 99, 99}));
        EXPECT_EQ(head(ja, 10), (std::vector<int64_t>{21, -22, 23, 1, 2, 4, 2, 3, 99, 99}));
      }
      {
        SCOPED_TRACE("an appended index beyond 4 bytes: 301, nothing called or changed");
        // 2^40 exceeds the 4-byte maximum of 2^31 - 1, so the kept index cannot be handed to a
        // storage with 4-byte indices.
        kvl::Array1<int64_t> ia = array_of<int64_t>({int64_t{1} << 40}), ja = array_of<int64_t>({1});
        kvl::Array1<V> val;
        int32_t nz = -1, info = -1;
        // The call log is emptied first, so that finding it empty afterwards shows the range check
        // came before any logged storage call.
        kvl_test::fmt_control().calls.clear();
        wide_fetch<M>(a, row, 2, 3, nz, ia, ja, val, info, {.append = true, .nzin = 1});
        EXPECT_EQ(info, kvl_err_bad_int_cnv_);
        kvl_test::expect_error_records({{kvl_err_bad_int_cnv_, form, "", {8, 4}}});
        EXPECT_EQ(head(ia, ia.size()), std::vector<int64_t>{int64_t{1} << 40});
        EXPECT_EQ(head(ja, ja.size()), std::vector<int64_t>{1});
        EXPECT_FALSE(val.allocated());
        EXPECT_EQ(nz, -1);
        EXPECT_TRUE(kvl_test::fmt_control().calls.empty());
      }
      {
        SCOPED_TRACE("no entry taken");
        kvl::Array1<int64_t> ia = array_of<int64_t>({5, 6}), ja, ka, kb;
        kvl::Array1<V> val;
        int32_t nz = -1, info = -1;
        // Row 1 has entries only in columns 1 and 3, so restricting it to column 2 takes nothing.
        // The existing ia keeps its content and the absent ja is not allocated.
        wide_fetch<M>(a, row, 1, 1, nz, ia, ja, val, info, {.jmin = 2, .jmax = 2});
        EXPECT_EQ(info, 0);
        EXPECT_EQ(nz, 0);
        EXPECT_EQ(head(ia, ia.size()), (std::vector<int64_t>{5, 6}));
        EXPECT_FALSE(ja.allocated());
        wide_fetch<M>(a, row, 1, 1, nz, ka, kb, val, info, {.jmin = 2, .jmax = 2});
        EXPECT_FALSE(ka.allocated() || kb.allocated());
      }
      {
        SCOPED_TRACE("the storage's refusal passes through");
        // The permutation is the identity, so the refusal comes from combining iren with cscale
        // and not from its content.
        const std::vector<int32_t> perm{1, 2, 3, 4};
        kvl::Array1<int64_t> ia, ja;
        kvl::Array1<V> val;
        int32_t nz = -1, info = -1;
        wide_fetch<M>(a, row, 2, 3, nz, ia, ja, val, info, {.iren = std::span<const int32_t>(perm), .cscale = true});
        EXPECT_EQ(info, kvl_err_many_optional_arg_);
        // The record keeps the storage's name "csget"; the wide form does not add its own, unlike
        // for the range error above.
        kvl_test::expect_error_records({{kvl_err_many_optional_arg_, "csget", "iren (rscale.or.cscale)"}});
        EXPECT_FALSE(ia.allocated());
      }
    }
  }
}

}  // namespace

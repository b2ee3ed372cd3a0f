// The test formats themselves, typed over the eight members: TFMT's round trips through COO
// (order, repeats, the header, arrays handed over by the moves), its row access options, sums,
// diagonal and product, BARE's copies, DCOO's factory, and the counters and hooks.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "tests/base/modules/serial/coo_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"
#include "tests/support/kvl_test_format_fixture.hpp"
#include "tests/support/kvl_test_formats.hpp"

namespace {

using kvl_test::fmt_control;
using kvl_test::pop_error_records;

using coo_test::Members;

// Checks the test formats against COO: one unordered 3 x 4 matrix with a repeat is loaded into
// TFMT, and copies, moves, row reads, sums and products are compared with its known row order. The
// fixture supplies the matrix as given and as expected after sorting. Calls report through info,
// and failures also leave error records, which pop_error_records() takes away so that later checks
// start from none. The global fmt_control() both injects failures and lists the calls made, so a
// test resets it before checking the next stretch of calls.
template <class M>
struct TestFormats : kvl_test::FormatTest {
  using V = typename M::value;
  using I = typename M::index;
  using tf = kvl_test::tfmt<V, I>;
  using trip = kvl_test::triplet<V, I>;
  // 3 x 4, given out of order, with a repeat at (2, 3) and a column order to mend in row 1.
  static std::vector<kvl_test::triplet<typename M::value, typename M::index>> given() {
    return {{3, 1, V(7)}, {1, 4, V(2)}, {2, 3, V(5)}, {1, 1, V(1)}, {2, 3, V(6)}, {3, 4, V(8)}};
  }
  // The order a stable sort of given() leaves: row 1 is mended from columns 4, 1 to 1, 4, while
  // the two entries at (2, 3) keep their order, 5 before 6. Comparing whole lists against this
  // catches a lost repeat as well as a swapped one.
  static std::vector<kvl_test::triplet<typename M::value, typename M::index>> by_rows() {
    return {{1, 1, V(1)}, {1, 4, V(2)}, {2, 3, V(5)}, {2, 3, V(6)}, {3, 1, V(7)}, {3, 4, V(8)}};
  }
};
TYPED_TEST_SUITE(TestFormats, Members);

TYPED_TEST(TestFormats, LoadAndCopyToCooKeepRowOrderRepeatsAndHeader) {
  typename TestFixture::tf a;
  kvl_test::load(a, 3, 4, this->given());
  // The header gets settings worth following, so that their arrival in b shows they were copied.
  // The overwrite policy is only carried: the repeat at (2, 3) is still there after the copy,
  // because going to COO does not merge.
  a.set_triangle(true), a.set_upper(false), a.set_dupl(kvl_dupl_ovwrt_);
  EXPECT_EQ(a.get_nzeros(), 6);
  EXPECT_EQ(a.get_size(), 6);
  EXPECT_EQ(a.entries(), this->by_rows());

  typename TypeParam::coo b;
  // Starting from -1 makes a call that never writes info fail the check for 0.
  int32_t info = -1;
  a.cp_to_coo(b, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(kvl_test::entries(b), this->by_rows());
  // The index array is exactly as long as the entry count, with no spare room.
  EXPECT_EQ(b.ia.size(), 6);
  EXPECT_EQ(b.sort_status, kvl_row_major_);
  EXPECT_TRUE(b.is_asb() && b.is_triangle() && !b.is_upper());
  EXPECT_EQ(b.get_dupl(), kvl_dupl_ovwrt_);
  EXPECT_EQ(b.m, 3);
  EXPECT_EQ(b.n, 4);
  EXPECT_EQ(a.entries(), this->by_rows());  // the source unchanged
}

TYPED_TEST(TestFormats, CopyFromCooNormalisesByRowsUnderThePolicy) {
  using V = typename TypeParam::value;
  struct Case {
    int32_t dupl;
    std::vector<typename TestFixture::trip> want;
  };
  // Only the repeat at (2, 3) depends on the policy: adding gives 5 + 6 = 11, overwriting keeps
  // the later value 6. Either way six entries become five.
  const std::vector<Case> cases = {
      {kvl_dupl_add_, {{1, 1, V(1)}, {1, 4, V(2)}, {2, 3, V(11)}, {3, 1, V(7)}, {3, 4, V(8)}}},
      {kvl_dupl_ovwrt_, {{1, 1, V(1)}, {1, 4, V(2)}, {2, 3, V(6)}, {3, 1, V(7)}, {3, 4, V(8)}}},
  };
  for (const auto& c : cases) {
    typename TypeParam::coo b;
    const auto t = this->given();
    b.allocate_mnnz(3, 4, static_cast<typename TypeParam::index>(t.size()));
    // Storage positions count from 0 while the row and column indices kept in them count from 1.
    // The arrays are filled directly, so nnz has to be set by hand afterwards.
    for (std::size_t k = 0; k < t.size(); ++k) b.ia[k] = t[k].i, b.ja[k] = t[k].j, b.val[k] = t[k].v;
    b.nnz = static_cast<typename TypeParam::index>(t.size());
    b.set_dupl(c.dupl);
    typename TestFixture::tf a;
    int32_t info = -1;
    a.cp_from_coo(b, info);
    ASSERT_EQ(info, 0) << c.dupl;
    EXPECT_EQ(a.entries(), c.want) << c.dupl;
    EXPECT_TRUE(a.is_asb());
    EXPECT_EQ(b.nnz, 6);  // the source unchanged
    // The sorting and merging took place on the way into a, so b still has its six entries and its
    // unsorted mark.
    EXPECT_EQ(b.sort_status, kvl_unsorted_);
  }
  // The error policy refuses the repeat: fix's code, the entries still moved in, grouped by
  // rows and unmerged, b freed.
  typename TypeParam::coo b;
  b.allocate_mnnz(2, 2, 3);
  // The repeat is (1, 2) with values 1 and 2, behind an entry of row 2. The expected result
  // therefore shows rows being grouped, (2, 1) moving last, while 1 stays ahead of 2.
  const std::vector<typename TestFixture::trip> t = {{2, 1, V(3)}, {1, 2, V(1)}, {1, 2, V(2)}};
  for (std::size_t k = 0; k < t.size(); ++k) b.ia[k] = t[k].i, b.ja[k] = t[k].j, b.val[k] = t[k].v;
  b.nnz = 3;
  b.set_dupl(kvl_dupl_err_);
  typename TestFixture::tf a;
  int32_t info = 0;
  a.mv_from_coo(b, info);
  EXPECT_EQ(info, 130);
  EXPECT_EQ(a.entries(), (std::vector<typename TestFixture::trip>{{1, 2, V(1)}, {1, 2, V(2)}, {2, 1, V(3)}}));
  EXPECT_TRUE(b.is_null());
  EXPECT_EQ(pop_error_records().front().code, 130);
}

TYPED_TEST(TestFormats, MovesHandTheArraysOver) {
  typename TestFixture::tf a;
  kvl_test::load(a, 3, 4, this->given());
  // Addresses are noted before the move, since equal contents alone could not tell a handover from
  // a copy. Only ja and val are compared: COO keeps a row index for each entry, so irp has no
  // array there to become.
  const auto* ja = a.ja.data();
  const auto* val = a.val.data();
  typename TypeParam::coo b;
  int32_t info = -1;
  a.mv_to_coo(b, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(b.val.data(), val);
  EXPECT_EQ(b.ja.data(), ja);
  EXPECT_EQ(kvl_test::entries(b), this->by_rows());
  EXPECT_TRUE(a.is_null());
  // Being null is not enough here: a has to give up all three arrays, or it would still hold
  // storage after the move.
  EXPECT_FALSE(a.irp.allocated() || a.ja.allocated() || a.val.allocated());
  EXPECT_EQ(a.get_nzeros(), 0);

  // Back: sorted by rows already, so nothing is merged; b freed.
  typename TestFixture::tf c;
  // val keeps the address it had in the first TFMT object, so the whole trip through COO and back
  // copied no values. The repeat at (2, 3) survives as well.
  c.mv_from_coo(b, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(c.entries(), this->by_rows());
  EXPECT_EQ(c.val.data(), val);
  EXPECT_TRUE(b.is_null());
  EXPECT_FALSE(b.ia.allocated() || b.ja.allocated() || b.val.allocated());

  // TFMT to TFMT: the arrays themselves.
  typename TestFixture::tf d;
  const auto* cval = c.val.data();
  c.mv_to_fmt(d, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(d.val.data(), cval);
  EXPECT_TRUE(c.is_null());
  typename TestFixture::tf e;
  e.cp_from_fmt(d, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(e.entries(), d.entries());
  // A copy must own separate arrays: equal entries at a different address.
  EXPECT_NE(e.val.data(), d.val.data());
}

TYPED_TEST(TestFormats, CountersFailuresAndFallBacks) {
  typename TestFixture::tf a;
  kvl_test::load(a, 3, 4, this->given());
  typename TypeParam::coo b;
  int32_t info = 0;

  // A failure named by op: its code, one record, nothing else done.
  fmt_control().fail["cp_to_coo"] = 4321;
  a.cp_to_coo(b, info);
  EXPECT_EQ(info, 4321);
  EXPECT_FALSE(b.ia.allocated());
  auto recs = pop_error_records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].code, 4321);
  EXPECT_EQ(recs[0].name, "tfmt_cp_to_coo");
  // The refused call is listed too, and it is the only one, so loading the matrix adds nothing to
  // the list.
  EXPECT_EQ(fmt_control().calls, std::vector<std::string>{"TFMT.cp_to_coo"});

  // Named for another format only: TFMT goes on.
  fmt_control().reset();
  fmt_control().fail["BARE.cp_to_coo"] = 4321;
  a.cp_to_coo(b, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(kvl_test::entries(b), this->by_rows());

  // Defaulted: the base class's body (a missing override here, naming TFMT).
  fmt_control().reset();
  // A defaulted operation skips the format's own override, so the record carries the base
  // routine's name, to_coo, and the format appears only in the text.
  fmt_control().defaulted.insert("cp_to_coo");
  typename TypeParam::coo c;
  a.cp_to_coo(c, info);
  EXPECT_EQ(info, 700);
  EXPECT_FALSE(c.ia.allocated());
  recs = pop_error_records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].name, "to_coo");
  EXPECT_EQ(recs[0].text, "TFMT");

  // Operations without a status: the record alone, the output untouched.
  fmt_control().reset();
  fmt_control().fail["TFMT.rowsum"] = 17;
  // The 9s are a marker: rowsum has no info argument, so an untouched output and the record are
  // the only signs that it stopped.
  std::vector<typename TypeParam::value> d(3, typename TypeParam::value(9));
  a.rowsum(d);
  EXPECT_EQ(d[0], typename TypeParam::value(9));
  EXPECT_EQ(a.get_nzeros(), 6);
  EXPECT_EQ(fmt_control().count("TFMT.rowsum"), 1);
  // The single count is the direct call two lines up; the refused rowsum made no counted
  // get_nzeros call of its own.
  EXPECT_EQ(fmt_control().count("TFMT.get_nzeros"), 1);
  recs = pop_error_records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].name, "tfmt_rowsum");
}

TYPED_TEST(TestFormats, BareCopiesThroughItsCooAndDerivedCooIsMadeOfItsClass) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  typename TestFixture::tf a;
  kvl_test::load(a, 3, 4, this->given());
  typename TypeParam::coo c;
  int32_t info = -1;
  a.cp_to_coo(c, info);
  ASSERT_EQ(info, 0);

  kvl_test::bare<V, I> b;
  b.cp_from_coo(c, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(b.get_fmt(), "BARE ");
  EXPECT_EQ(b.m, 3);
  // The flag is set on b after the copy in, so it cannot have come from c. Finding it in back
  // shows that the outer object's header is sent, not the one its inner COO received.
  b.set_unit(true);  // the object's own header goes out
  typename TypeParam::coo back;
  b.cp_to_coo(back, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(kvl_test::entries(back), this->by_rows());
  EXPECT_TRUE(back.is_unit());
  b.free();
  EXPECT_TRUE(b.is_null());
  EXPECT_FALSE(b.inner.ia.allocated());
  // The full list fixes the order of the calls and shows that BARE's work on its inner COO is not
  // listed as further operations.
  EXPECT_EQ(fmt_control().calls,
            (std::vector<std::string>{"TFMT.cp_to_coo", "BARE.cp_from_coo", "BARE.cp_to_coo", "BARE.free"}));

  kvl_test::dcoo<V, I> dc;
  auto made = dc.make_empty();
  ASSERT_TRUE(made);
  // get_fmt() answers COO for this class too, so only typeid can show that the factory made the
  // derived class.
  EXPECT_EQ(typeid(*made), typeid(kvl_test::dcoo<V, I>));
  EXPECT_EQ(dc.get_fmt(), "COO  ");
  fmt_control().reset();
  fmt_control().fail["DCOO.mv_to_fmt"] = 9;
  made->mv_to_fmt(a, info);
  EXPECT_EQ(info, 9);
  // Compared before a.get_nzeros() is called, since that is a counted operation itself.
  EXPECT_EQ(fmt_control().calls, std::vector<std::string>{"DCOO.mv_to_fmt"});
  // The failed move leaves its destination alone: a still has its six entries.
  EXPECT_EQ(a.get_nzeros(), 6);
  pop_error_records();
}

TYPED_TEST(TestFormats, RowAccessOptions) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  using Opts = kvl::row_opts<I>;
  using T = typename TestFixture::trip;
  typename TestFixture::tf a;
  kvl_test::load(a, 3, 4, this->given());
  // Renumbering looks up old index i at position i - 1, so 1 becomes 10 and 4 becomes 40. The
  // options hold a span, which owns nothing, so this vector has to outlive them.
  static const std::vector<I> iren = {10, 20, 30, 40};
  struct Case {
    const char* what;
    I imin, imax;
    Opts opts;
    std::vector<T> want;  // after the kept first entry when appending
  };
  // In the scaled case rows 2..3 from column 3 on select (2, 3) twice and (3, 4). Rows drop by
  // imin - 1 = 1 and columns by jmin - 1 = 2, giving (1, 1) twice and (2, 2). A last row past the
  // matrix is cut to row 3, and a first row after the last selects nothing.
  const std::vector<Case> cases = {
      {"all", 1, 3, {}, this->by_rows()},
      {"rows 2..3, columns 1..3", 2, 3, {.jmin = 1, .jmax = 3}, {{2, 3, V(5)}, {2, 3, V(6)}, {3, 1, V(7)}}},
      {"rows beyond the matrix", 3, 9, {}, {{3, 1, V(7)}, {3, 4, V(8)}}},
      {"empty rows", 3, 2, {}, {}},
      {"scaled", 2, 3, {.jmin = 3, .rscale = true, .cscale = true}, {{1, 1, V(5)}, {1, 1, V(6)}, {2, 2, V(8)}}},
      {"renumbered", 1, 1, {.iren = std::span<const I>(iren)}, {{10, 10, V(1)}, {10, 40, V(2)}}},
      {"appended", 3, 3, {.append = true, .nzin = 1}, {{3, 1, V(7)}, {3, 4, V(8)}}},
  };
  for (const auto& c : cases) {
    kvl::Array1<I> ia, ja;
    kvl::Array1<V> val;
    // Room for one entry only, so the larger results force csgetrow to grow the arrays. The -5
    // entry shows whether the old contents were kept or written over.
    ia.allocate(1), ja.allocate(1), val.allocate(1);
    ia[0] = -5, ja[0] = -5, val[0] = V(-5);
    I nz = -1;
    int32_t info = -1;
    a.csgetrow(c.imin, c.imax, nz, ia, ja, val, info, c.opts);
    ASSERT_EQ(info, 0) << c.what;
    // nz counts just the entries this call delivered, so when appending they lie at first .. first
    // + nz - 1, behind the one already there.
    const int64_t first = c.opts.append.value_or(false) ? 1 : 0;
    std::vector<T> got;
    for (int64_t k = first; k < first + nz; ++k) got.push_back({ia[k], ja[k], val[k]});
    EXPECT_EQ(got, c.want) << c.what;
    if (first == 1) {
      EXPECT_EQ(ia[0], -5) << c.what;
    }
  }
  kvl::Array1<I> ia, ja;
  kvl::Array1<V> val;
  I nz = -1;
  int32_t info = 0;
  // Renumbering and scaling both rewrite the indices and are refused together, before any output
  // is allocated.
  a.csgetrow(1, 3, nz, ia, ja, val, info, {.iren = std::span<const I>(iren), .rscale = true});
  EXPECT_EQ(info, kvl_err_many_optional_arg_);
  EXPECT_EQ(nz, 0);
  EXPECT_FALSE(ia.allocated());
  const auto recs = pop_error_records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].name, "csget");
  EXPECT_EQ(recs[0].text, "iren (rscale.or.cscale)");
}

TYPED_TEST(TestFormats, SumsDiagonalMaximumAndProduct) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  using R = typename TestFixture::tf::real_type;
  typename TestFixture::tf a;
  // [1 0 0 -2; 0 0 5 0; -7 0 4 0]; with the unit flag, 1 on (1,1)..(3,3) on top.
  kvl_test::load(a, 3, 4, std::vector<typename TestFixture::trip>{{1, 1, V(1)}, {1, 4, V(-2)}, {2, 3, V(5)},
                                                                  {3, 1, V(-7)}, {3, 3, V(4)}});
  // The second pass changes the flag alone; the stored entries stay the same, and u is what the
  // implied diagonal adds.
  for (const bool unit : {false, true}) {
    a.set_unit(unit);
    const R u = unit ? R(1) : R(0);
    std::vector<V> rs(3), cs(4);
    std::vector<R> ars(3), acs(4);
    a.rowsum(rs), a.colsum(cs), a.arwsum(ars), a.aclsum(acs);
    // Row 1 sums to 1 - 2 = -1 and row 3 to -7 + 4 = -3. The unit diagonal reaches columns 1 to 3
    // but not column 4, whose sum stays -2 in both passes.
    EXPECT_EQ(rs, (std::vector<V>{V(-1 + u), V(5 + u), V(-3 + u)})) << unit;
    EXPECT_EQ(cs, (std::vector<V>{V(-6 + u), V(u), V(9 + u), V(-2)})) << unit;
    EXPECT_EQ(ars, (std::vector<R>{3 + u, 5 + u, 11 + u})) << unit;
    EXPECT_EQ(acs, (std::vector<R>{8 + u, u, 9 + u, 2})) << unit;
    // The largest magnitude comes from -7, which the added ones do not change.
    EXPECT_EQ(a.maxval(), R(7)) << unit;
    std::vector<V> d(3, V(9));
    int32_t info = -1;
    a.get_diag(d, info);
    EXPECT_EQ(info, 0);
    // With the unit flag the result is plain ones, not stored value plus one as in the sums.
    // Without it, the missing (2, 2) must be written as 0 over the 9.
    EXPECT_EQ(d, unit ? std::vector<V>(3, V(1)) : (std::vector<V>{V(1), V(0), V(4)})) << unit;
    if constexpr (std::is_same_v<I, int32_t>) {
      const std::vector<V> x = {V(1), V(2), V(3), V(4)};
      std::vector<V> y = {V(1), V(1), V(1)};
      // This forms y = 2 A x + 3 y. Row 1 without the unit flag gives 2 * -7 + 3 * 1 = -11, and
      // the flag adds 2 * x(1) = 2.
      a.csmv(V(2), x, V(3), y, info);
      ASSERT_EQ(info, 0);
      // A x = (1 - 8, 15, -7 + 12) = (-7, 15, 5); the unit diagonal adds x(1..3).
      EXPECT_EQ(y, (std::vector<V>{V(3 - 14 + 2 * u), V(3 + 30 + 4 * u), V(3 + 10 + 6 * u)})) << unit;
      // The 42s must vanish, because a beta of 0 discards the old z. The transposed product takes
      // three values and gives four; column 3 gives 5 * 2 + 4 * 3 = 22.
      std::vector<V> z(4, V(42));
      a.csmv(V(1), std::span<const V>(x.data(), 3), V(0), z, info, 't');
      ASSERT_EQ(info, 0);
      EXPECT_EQ(z, (std::vector<V>{V(1 - 21 + u), V(2 * u), V(10 + 12 + 3 * u), V(-2)})) << unit;
    }
  }
  // The diagonal of a 3 x 4 matrix has three places, so two are refused.
  std::vector<V> shortd(2);
  int32_t info = 0;
  a.get_diag(shortd, info);
  EXPECT_EQ(info, kvl_err_input_asize_small_i_);
  pop_error_records();
}

}  // namespace

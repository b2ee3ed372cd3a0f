// Sparse matrix header classes, typed over the two size widths: defaults, setters and queries,
// transposes, the width copies, the adapters and assembly through the virtual table, the
// sparse-product selector, and the neighbourhood expansion through a pattern-serving subclass.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_base_sparse_mat.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using kvl_test::pop_error_records;
using Widths = ::testing::Types<int32_t, int64_t>;

template <class I>
struct Header : kvl_test::ErrorStateTest {};
TYPED_TEST_SUITE(Header, Widths);

// The upper and lower queries are both false here because they also need the triangle flag. The
// stored upper flag is checked on its own, since the queries would hide a wrong value in it.
template <class I>
void expect_default(const kvl::base_sparse_mat<I>& a) {
  EXPECT_TRUE(a.is_null());
  EXPECT_EQ(a.get_fmt(), "NULL ");
  EXPECT_EQ(a.get_nrows(), 0);
  EXPECT_EQ(a.get_ncols(), 0);
  EXPECT_EQ(a.get_state(), kvl_spmat_null_);
  EXPECT_EQ(a.get_dupl(), kvl_dupl_add_);
  EXPECT_FALSE(a.is_symmetric() || a.is_triangle() || a.is_unit() || a.is_sorted() || a.is_repeatable_updates());
  EXPECT_FALSE(a.is_upper() || a.is_lower());
  EXPECT_FALSE(a.upper);
}

// The object is const, so this also proves that the queries can be called on a const header.
// sizeof_ answers 8 for both widths and so does not follow the size of the index type.
TYPED_TEST(Header, DefaultsAndFixedAnswers) {
  const kvl::base_sparse_mat<TypeParam> a;
  expect_default(a);
  EXPECT_FALSE(a.is_by_rows() || a.is_by_cols() || a.has_xt_tri());
  EXPECT_TRUE(a.has_update());
  EXPECT_EQ(a.sizeof_(), 8);
  EXPECT_TRUE(a.is_host() && a.is_sync());
  EXPECT_FALSE(a.is_dev());
}

TYPED_TEST(Header, FlagSettersStoreTheirArgumentDefaultTrue) {
  using H = kvl::base_sparse_mat<TypeParam>;
  // The setter is tried with and without its argument, and the result is read both from the member
  // and through the query, so a query tied to the wrong member is caught. The row for upper reads
  // the member twice because is_upper also needs triangle.
  struct Flag {
    const char* name;
    std::function<void(H&, bool)> set;
    std::function<void(H&)> set_default;
    std::function<bool(const H&)> field;
    std::function<bool(const H&)> query;
  };
  const std::vector<Flag> flags = {
      {"symmetric", [](H& a, bool v) { a.set_symmetric(v); }, [](H& a) { a.set_symmetric(); },
       [](const H& a) { return a.symmetric; }, [](const H& a) { return a.is_symmetric(); }},
      {"triangle", [](H& a, bool v) { a.set_triangle(v); }, [](H& a) { a.set_triangle(); },
       [](const H& a) { return a.triangle; }, [](const H& a) { return a.is_triangle(); }},
      {"unit", [](H& a, bool v) { a.set_unit(v); }, [](H& a) { a.set_unit(); }, [](const H& a) { return a.unitd; },
       [](const H& a) { return a.is_unit(); }},
      {"sorted", [](H& a, bool v) { a.set_sorted(v); }, [](H& a) { a.set_sorted(); },
       [](const H& a) { return a.sorted; }, [](const H& a) { return a.is_sorted(); }},
      {"repeatable", [](H& a, bool v) { a.set_repeatable_updates(v); }, [](H& a) { a.set_repeatable_updates(); },
       [](const H& a) { return a.repeatable_updates; }, [](const H& a) { return a.is_repeatable_updates(); }},
      {"upper", [](H& a, bool v) { a.set_upper(v); }, [](H& a) { a.set_upper(); },
       [](const H& a) { return a.upper; }, [](const H& a) { return a.upper; }},
  };
  for (const Flag& f : flags) {
    SCOPED_TRACE(f.name);
    H a;
    f.set_default(a);
    EXPECT_TRUE(f.field(a) && f.query(a));
    // Setting false between two true steps makes the last step a real change. Without it, a setter
    // that ignored its argument and stored true would pass.
    f.set(a, false);
    EXPECT_FALSE(f.field(a) || f.query(a));
    f.set(a, true);
    EXPECT_TRUE(f.field(a) && f.query(a));
  }
}

TYPED_TEST(Header, StateAndPolicySettersTestNothing) {
  using I = TypeParam;
  kvl::base_sparse_mat<I> a;
  struct S {
    std::function<void(kvl::base_sparse_mat<I>&)> set;
    int32_t state;
    std::function<bool(const kvl::base_sparse_mat<I>&)> is;
  };
  // The header starts in the null state, so null comes last, where setting it is a real change
  // from the state before.
  const std::vector<S> states = {
      {[](auto& h) { h.set_bld(); }, kvl_spmat_bld_, [](const auto& h) { return h.is_bld(); }},
      {[](auto& h) { h.set_asb(); }, kvl_spmat_asb_, [](const auto& h) { return h.is_asb(); }},
      {[](auto& h) { h.set_upd(); }, kvl_spmat_upd_, [](const auto& h) { return h.is_upd(); }},
      {[](auto& h) { h.set_null(); }, kvl_spmat_null_, [](const auto& h) { return h.is_null(); }},
  };
  for (const S& s : states) {
    s.set(a);
    EXPECT_EQ(a.get_state(), s.state);
    EXPECT_TRUE(s.is(a));
    // The four answers add up as integers, so a sum of 1 means that exactly one query holds.
    EXPECT_EQ(a.is_null() + a.is_bld() + a.is_asb() + a.is_upd(), 1);
  }
  a.set_state(3);  // no such state: stored, and none of the queries holds
  EXPECT_EQ(a.get_state(), 3);
  EXPECT_FALSE(a.is_null() || a.is_bld() || a.is_asb() || a.is_upd());
  a.set_state(-9);
  EXPECT_EQ(a.get_state(), -9);
  a.set_dupl(17);
  EXPECT_EQ(a.get_dupl(), 17);
  // The branch that does not apply is not instantiated, so each width needs only the setters named
  // in its own branch.
  if constexpr (std::is_same_v<I, int32_t>) {
    a.set_nrows(-4);
    a.set_ncols(7);
    EXPECT_EQ(a.get_nrows(), -4);
    EXPECT_EQ(a.get_ncols(), 7);
  } else {
    // The shift binds before the bitwise or, so the argument is 2^32 + 2, and the low 32 bits are
    // 2.
    a.set_state(int64_t{1} << 32 | 2);  // the low 32 bits
    EXPECT_EQ(a.get_state(), 2);
    a.set_inrows(-5);
    a.set_incols(int32_t{1} << 30);
    EXPECT_EQ(a.get_nrows(), -5);
    EXPECT_EQ(a.get_ncols(), int64_t{1} << 30);
    // Neither 2^40 nor -2^35 fits in 4 bytes, so a setter that narrowed on the way would be seen
    // here. The negative sizes are stored as given, just like the unknown states above.
    a.set_lnrows(int64_t{1} << 40);
    a.set_lncols(-(int64_t{1} << 35));
    EXPECT_EQ(a.get_nrows(), int64_t{1} << 40);
    EXPECT_EQ(a.get_ncols(), -(int64_t{1} << 35));
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(Header, LowerIsUpperNegatedAndLeavesTriangle) {
  kvl::base_sparse_mat<TypeParam> a;
  a.set_upper();
  EXPECT_FALSE(a.is_upper());  // not triangular
  // set_lower writes only the upper flag, as the negation of its argument: set_lower() stores
  // false and set_lower(false) stores true. Since triangle is untouched, a header can be marked
  // lower and still answer false to is_lower until set_triangle is called.
  a.set_lower();
  EXPECT_FALSE(a.upper);
  EXPECT_FALSE(a.is_lower() || a.triangle);
  a.set_lower(false);
  EXPECT_TRUE(a.upper);
  EXPECT_FALSE(a.triangle);
  a.set_triangle();
  EXPECT_TRUE(a.is_upper());
  a.set_lower();
  EXPECT_TRUE(a.is_lower());
  EXPECT_FALSE(a.is_upper());
}

// The sizes differ, so a transpose that forgets to swap them is seen. The members are written
// directly to keep the setters out of these tests. symmetric stays unset, and callers that need it
// set it themselves.
template <class I>
kvl::base_sparse_mat<I> sorted_upper_3x5() {
  kvl::base_sparse_mat<I> a;
  a.m = 3, a.n = 5;
  a.state = kvl_spmat_asb_, a.duplicate = kvl_dupl_ovwrt_;
  a.triangle = a.upper = a.sorted = a.repeatable_updates = a.unitd = true;
  return a;
}

TYPED_TEST(Header, InPlaceTransposeSwapsSizesAndInvertsUpper) {
  auto a = sorted_upper_3x5<TypeParam>();
  a.symmetric = true;
  a.transp_1mat();
  EXPECT_EQ(a.m, 5);
  EXPECT_EQ(a.n, 3);
  EXPECT_TRUE(a.is_lower());
  // Entries sorted for the old layout are not in order once rows and columns change places, so
  // sorted is dropped, and repeatable_updates goes with it. The state, the duplicate policy and
  // the other flags still hold.
  EXPECT_FALSE(a.sorted || a.repeatable_updates);
  EXPECT_TRUE(a.symmetric && a.unitd && a.triangle);
  EXPECT_EQ(a.state, kvl_spmat_asb_);
  EXPECT_EQ(a.duplicate, kvl_dupl_ovwrt_);
  // A second transpose brings back 3 x 5 and upper, but not sorted: once cleared, the flag is not
  // restored.
  a.transc_1mat();  // the plain transpose, through the virtual table
  EXPECT_EQ(a.m, 3);
  EXPECT_EQ(a.n, 5);
  EXPECT_TRUE(a.is_upper());
  EXPECT_FALSE(a.sorted);
}

TYPED_TEST(Header, TransposeIntoAnotherHeader) {
  using I = TypeParam;
  auto a = sorted_upper_3x5<I>();
  a.symmetric = true;
  const auto a0 = a;
  for (bool conj : {false, true}) {
    kvl::base_sparse_mat<I> b;  // dirty: every field set, all reset first
    // These values differ from the expected ones where they can, so a field that the transpose
    // fails to write would show up.
    b.m = 99, b.n = 98, b.state = 4, b.duplicate = 2;
    b.symmetric = b.triangle = b.upper = b.unitd = b.sorted = b.repeatable_updates = true;
    conj ? a.transc_2mat(b) : a.transp_2mat(b);
    EXPECT_EQ(b.m, 5);
    EXPECT_EQ(b.n, 3);
    EXPECT_EQ(b.state, kvl_spmat_asb_);
    EXPECT_EQ(b.duplicate, kvl_dupl_ovwrt_);
    EXPECT_TRUE(b.triangle && b.unitd);
    EXPECT_FALSE(b.upper || b.sorted || b.repeatable_updates);
    // Both a and b have symmetric set beforehand, so false for the 8-byte class means that the
    // flag is actively cleared there. Code shared by the two widths cannot count on it after a
    // transpose.
    EXPECT_EQ(b.symmetric, (std::is_same_v<I, int32_t>));  // kept by the 4-byte class only
    EXPECT_EQ(a.m, a0.m);
    EXPECT_TRUE(a.upper && a.sorted);
  }
  // Into itself: a transpose, not a zeroed header.
  a.transp_2mat(a);
  EXPECT_EQ(a.m, 5);
  EXPECT_EQ(a.n, 3);
  EXPECT_TRUE(a.is_lower() && a.unitd);
  EXPECT_EQ(a.state, kvl_spmat_asb_);
}

TEST(HeaderWidths, CopiesKeepTheLow32BitsAndTheTargetsSymmetricFlag) {
  kvl_lbase_sparse_mat lb;
  // The value is 2^32 + 1, whose low 32 bits are 1. The copy cuts it without a report, so a caller
  // has to know beforehand that the sizes fit.
  lb.m = (int64_t{1} << 32) + 1;
  lb.n = -5;
  lb.state = kvl_spmat_upd_, lb.duplicate = kvl_dupl_err_;
  lb.triangle = lb.upper = lb.unitd = lb.sorted = lb.repeatable_updates = true;
  lb.symmetric = true;
  // The source's flag is true. Trying both values in the target shows that the flag is neither
  // copied nor reset; one value alone would leave one of these open.
  for (bool target_sym : {false, true}) {
    kvl_base_sparse_mat ib;
    ib.symmetric = target_sym;
    kvl_base_from_lbase(ib, lb);
    EXPECT_EQ(ib.m, 1);
    EXPECT_EQ(ib.n, -5);
    EXPECT_EQ(ib.state, kvl_spmat_upd_);
    EXPECT_EQ(ib.duplicate, kvl_dupl_err_);
    EXPECT_TRUE(ib.triangle && ib.upper && ib.unitd && ib.sorted && ib.repeatable_updates);
    EXPECT_EQ(ib.symmetric, target_sym);

    kvl_lbase_sparse_mat back;
    // The flag starts as the opposite of the one in ib, so a copy of it would be noticed. The size
    // stays 1 on the way back, because the high bits were lost in the first copy.
    back.symmetric = !target_sym;
    kvl_lbase_from_base(back, ib);
    EXPECT_EQ(back.m, 1);
    EXPECT_EQ(back.n, -5);  // widened with its sign
    EXPECT_EQ(back.state, kvl_spmat_upd_);
    EXPECT_TRUE(back.triangle && back.upper && back.unitd && back.sorted && back.repeatable_updates);
    EXPECT_EQ(back.symmetric, !target_sym);
  }
}

// Records the storage calls that the header routes through the virtual table.
template <class I>
struct Counting : kvl::base_sparse_mat<I> {
  std::vector<std::string> calls;
  // Holds one entry per allocation call, with the arguments widened to 8 bytes so that both widths
  // compare alike. The value -777 stands for an absent nz, which keeps it apart from an nz of 0.
  std::vector<std::vector<int64_t>> args;
  void sync() override { calls.push_back("sync"); }
  // The base call is needed after the note, because the assembly test also checks that the state
  // really changes.
  void set_asb() override {
    calls.push_back("set_asb");
    kvl::base_sparse_mat<I>::set_asb();
  }
  void allocate_mnnz(I m, I n, std::optional<I> nz) override {
    calls.push_back(nz ? "allocate_mnnz nz" : "allocate_mnnz");
    args.push_back({m, n, nz.value_or(-777)});
  }
  void reallocate_nz(I nz) override {
    calls.push_back("reallocate_nz");
    args.push_back({nz});
  }
};

TYPED_TEST(Header, AssemblySyncsThenSetsTheStateThroughTheClass) {
  Counting<TypeParam> a;
  a.asb();
  // The order matters: sync comes before the state is set. Seeing both names also proves that asb
  // calls the overrides of the derived class and does not write the state itself.
  EXPECT_EQ(a.calls, (std::vector<std::string>{"sync", "set_asb"}));
  EXPECT_TRUE(a.is_asb());
}

TEST(HeaderWidths, AdaptersWidenAndCallTheEightByteOperations) {
  Counting<int64_t> a;
  a.allocate_imnnz(-3, 4, 9);
  // Without a third argument the absence must be handed on; turning it into 0 would be logged as a
  // call with nz. The negative sizes in these calls show that the sign survives the widening and
  // that nothing is checked on the way.
  a.allocate_imnnz(5, -6);
  a.reallocate_inz(-2);
  EXPECT_EQ(a.calls, (std::vector<std::string>{"allocate_mnnz nz", "allocate_mnnz", "reallocate_nz"}));
  EXPECT_EQ(a.args, (std::vector<std::vector<int64_t>>{{-3, 4, 9}, {5, -6, -777}, {-2}}));
}

TEST(SpspmmSelector, StoresZeroToFiveAndRefusesOthersWithALine) {
  // The choice is kept outside any object, so this check relies on no earlier test having left
  // another value. The last case sets the serial one again for whatever runs next.
  EXPECT_EQ(kvl_get_spspmm_impl(), spspmm_serial);
  // The rows depend on their order: the two refused ids must leave the 5 stored by the first row.
  const struct {
    int32_t id;
    int32_t after;
    std::string out;
  } cases[] = {
      {spspmm_omp_two_pass, 5, ""},
      {6, 5, " Invalid implementation id 6\n"},
      {-1, 5, " Invalid implementation id -1\n"},
      {spspmm_omp_gustavson, 1, ""},
      {spspmm_serial, 0, ""},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStdout();
    kvl_set_spspmm_impl(c.id);
    // Text still held in the C stdio buffer is pushed out so that the capture has it before it is
    // read.
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.out) << c.id;
    EXPECT_EQ(kvl_get_spspmm_impl(), c.after) << c.id;
  }
}

// ---- Neighbourhood expansion ----

// Serves the pattern of given rows (1-based) and records the rows asked for; a row listed
// in `fail_row` answers through the header's default.
template <class I>
struct Pattern : kvl::base_sparse_mat<I> {
  std::vector<std::vector<I>> rows;
  // Lists the requested rows in the order of the requests, with repeats. This shows which indices
  // were expanded, which the result alone cannot tell.
  std::vector<I> asked;
  // Rows count from 1, so the default 0 matches none and nothing fails.
  I fail_row = 0;
  explicit Pattern(std::vector<std::vector<I>> r) : rows(std::move(r)) { this->m = this->n = I(rows.size()); }
  std::string_view get_fmt() const override { return "TEST "; }
  I get_nzeros() const override {
    I t = 0;
    for (const auto& r : rows) t += I(r.size());
    return t;
  }
  // The checks at the top fix how get_neigh must ask: one row at a time, with no options. The
  // request is logged before the failure test, so a failing row is listed too. An empty row is a
  // normal answer, with nz = 0 and info = 0.
  void csgetptn(I imin, I imax, I& nz, kvl::Array1<I>& ia, kvl::Array1<I>& ja, int32_t& info,
                const kvl::pattern_opts<I>& opts) override {
    EXPECT_EQ(imin, imax);
    EXPECT_FALSE(opts.jmin || opts.jmax || opts.iren || opts.append || opts.nzin || opts.rscale || opts.cscale);
    asked.push_back(imin);
    if (imin == fail_row) return kvl::base_sparse_mat<I>::csgetptn(imin, imax, nz, ia, ja, info, opts);
    const auto& r = rows.at(std::size_t(imin - 1));
    nz = I(r.size());
    ia.allocate({1}, {nz});
    ja.allocate({1}, {nz});
    for (I k = 0; k < nz; ++k) ia[k] = imin, ja[k] = r[std::size_t(k)];
    info = 0;
  }
};

// Row i holds i-1, i and i+1, cut at both ends: for n = 10, row 1 is {1, 2}, row 5 is {4, 5, 6}
// and row 10 is {9, 10}.
template <class I>
std::vector<std::vector<I>> tridiagonal(I n) {
  std::vector<std::vector<I>> r(static_cast<std::size_t>(n));
  for (I i = 1; i <= n; ++i) {
    for (I j = i - 1; j <= i + 1; ++j)
      if (j >= 1 && j <= n) r[std::size_t(i - 1)].push_back(j);
  }
  return r;
}

template <class I>
std::vector<I> neighbours(Pattern<I>& p, std::type_identity_t<I> idx, std::optional<std::type_identity_t<I>> lev,
                          int32_t& info) {
  kvl::Array1<I> neigh;
  I n = -1;
  p.get_neigh(idx, neigh, n, info, lev);
  std::vector<I> out;
  // The loop is bound by the returned count, not by the size of the array, which may have spare
  // room. If get_neigh leaves n at -1, the result is simply empty.
  for (I k = 0; k < n; ++k) out.push_back(neigh[k]);
  return out;
}

template <class I>
struct Neigh : kvl_test::ErrorStateTest {};
TYPED_TEST_SUITE(Neigh, Widths);

TYPED_TEST(Neigh, LevelsOfATridiagonalMatrix) {
  using I = TypeParam;
  // For level 3, row 5 gives 4, 5, 6. Rows 4 and 6 then give 3 to 7, and of these 3, 4, 6 and 7
  // are expanded while 5 is left out. That makes 4 and 6 appear twice in the list, and the result
  // is 2 to 8.
  const struct {
    std::optional<I> lev;
    std::vector<I> want;
    std::vector<I> asked;  // idx is never expanded again; earlier indices are, when met anew
  } cases[] = {
      {std::nullopt, {4, 5, 6}, {5}},
      {1, {4, 5, 6}, {5}},
      {2, {3, 4, 5, 6, 7}, {5, 4, 6}},
      {3, {2, 3, 4, 5, 6, 7, 8}, {5, 4, 6, 3, 4, 6, 7}},
  };
  for (const auto& c : cases) {
    Pattern<I> p(tridiagonal<I>(10));
    int32_t info = -1;
    EXPECT_EQ(neighbours(p, I(5), c.lev, info), c.want);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(p.asked, c.asked);
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(Neigh, IndicesOutsideTheRowsStayUnexpandedAndEmptyRowsGiveNothing) {
  using I = TypeParam;
  auto rows = tridiagonal<I>(10);
  rows[4] = {12, 0, -3, 5, 6};  // row 5: beyond the rows, zero, negative, itself, one real row
  rows[6] = {};                 // row 7 is empty
  for (I lev : {1, 2, 3}) {
    Pattern<I> p(rows);
    int32_t info = -1;
    // Level 2 can expand only 6, which adds 7. Level 3 adds nothing more, since row 7 is empty.
    // The result is sorted, so the negative index and zero come first.
    const std::vector<I> want = lev == 1 ? std::vector<I>{-3, 0, 5, 6, 12} : std::vector<I>{-3, 0, 5, 6, 7, 12};
    EXPECT_EQ(neighbours(p, I(5), lev, info), want);
    EXPECT_EQ(info, 0);
    for (I r : p.asked) EXPECT_TRUE(r >= 1 && r <= 10) << r;

    Pattern<I> q(rows);
    EXPECT_TRUE(neighbours(q, I(7), lev, info).empty());
    EXPECT_EQ(info, 0);
  }
}

TYPED_TEST(Neigh, AFailingPatternIsReportedUnderGetNeigh) {
  using I = TypeParam;
  // Row 5 fails on the first request, while row 6 fails in the second level, after row 4 has
  // already been read. Both must end with the same code and records.
  for (I fail_row : {5, 6}) {  // the row itself, and a row of the second level
    Pattern<I> p(tridiagonal<I>(10));
    p.fail_row = fail_row;
    int32_t info = -1;
    neighbours(p, I(5), I(2), info);
    EXPECT_EQ(info, 700);
    const auto recs = pop_error_records();
    ASSERT_EQ(recs.size(), 2u);
    // The latest record comes out first: get_neigh's own 4000 lies on top of the 700 from csget,
    // while info keeps the inner code 700. The format name is recorded without its trailing blank.
    EXPECT_EQ(recs[0].code, 4000);
    EXPECT_EQ(recs[0].name, "get_neigh");
    EXPECT_EQ(recs[0].text, "");
    EXPECT_EQ(recs[1].code, 700);
    EXPECT_EQ(recs[1].name, "csget");
    EXPECT_EQ(recs[1].text, "TEST");
  }
}

// A slice of 10^5 entries: its square is far beyond 4 bytes and beyond what the rows hold.
TYPED_TEST(Neigh, AStarRowExpandsWithoutAHugeEstimate) {
  using I = TypeParam;
  const I n = 100000;
  std::vector<std::vector<I>> rows(static_cast<std::size_t>(n));
  for (I j = 1; j <= n; ++j) rows[0].push_back(j);
  // Row 1 names all n columns, and each other row names 1 and itself. The second level thus meets
  // about 2*n indices, nearly all of them repeats, and the result is 1 to n once each.
  for (I i = 2; i <= n; ++i) rows[std::size_t(i - 1)] = {1, i};
  Pattern<I> p(std::move(rows));
  kvl::Array1<I> neigh;
  I cnt = -1;
  int32_t info = -1;
  p.get_neigh(I(1), neigh, cnt, info, I(2));
  EXPECT_EQ(info, 0);
  ASSERT_EQ(cnt, n);
  EXPECT_EQ(neigh[0], 1);
  EXPECT_EQ(neigh[n - 1], n);
  // The square of the slice would be 10^10, which does not fit in 4 bytes. The rows hold 3*n - 2
  // entries in all, so 4*n leaves some slack for growth.
  EXPECT_LE(neigh.size(), int64_t{4} * n);  // room as the rows need it, not slice^2
  EXPECT_EQ(kvl_get_numerr(), 0);
}

}  // namespace

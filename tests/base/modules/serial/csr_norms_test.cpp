// CSR largest modulus, infinity norm, row and column sums and diagonal, typed over the eight
// CSR members and the four ECSR ones: pointers that do not describe the arrays, the NaN rule of
// the maxima, the unit diagonal as a start value, rectangular shapes, a short or long d, and
// random matrices on which the norms, the sums and COO's answers agree bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "tests/base/modules/serial/csr_pass_test_support.hpp"

namespace {

using namespace csr_pass_test;

template <class M>
using CsrNorms = KernelTest<M>;
TYPED_TEST_SUITE(CsrNorms, csr_test::Classes);

// Right after allocate_mnnz (pointers all 0) and with irp absent, every operation is 1121
// under its own name, the result 0 and d as it was.
TYPED_TEST(CsrNorms, PointersThatDoNotDescribeTheArraysAreRefused) {
  using V = typename TestFixture::V;
  using R = typename TestFixture::R;
  using Mat = typename TestFixture::Mat;
  for (int broken = 0; broken < 2; ++broken)
    for (bool unit : {false, true}) {
      SCOPED_TRACE(std::string(broken == 0 ? "after allocate_mnnz" : "irp absent") + (unit ? ", unit" : ""));
      Mat a;
      if (broken == 0) {
        a.allocate_mnnz(3, 3);
        ASSERT_EQ(kvl_get_numerr(), 0);
      } else {
        load(a, 3, 3, {{{1, 2}}});
        a.irp.deallocate();
      }
      a.set_unit(unit);
      EXPECT_EQ(a.maxval(), R(0));
      expect_one_record(1121, "maxval");
      EXPECT_EQ(a.spnmi(), R(0));
      expect_one_record(1121, "csnmi");
      std::vector<V> d(4, val<V>(9));
      std::vector<R> r(4, R(9));
      a.rowsum(d);
      expect_one_record(1121, "rowsum");
      a.colsum(d);
      expect_one_record(1121, "colsum");
      a.arwsum(r);
      expect_one_record(1121, "arwsum");
      a.aclsum(r);
      expect_one_record(1121, "aclsum");
      int32_t info = 0;
      a.get_diag(d, info);
      EXPECT_EQ(info, 1121);
      expect_one_record(1121, "get_diag");
      EXPECT_EQ(d, std::vector<V>(4, val<V>(9)));
      EXPECT_EQ(r, std::vector<R>(4, R(9)));
      EXPECT_EQ(csr_test::action(), 0);
    }
}

TYPED_TEST(CsrNorms, LargestModulus) {
  using V = typename TestFixture::V;
  using R = typename TestFixture::R;
  using Mat = typename TestFixture::Mat;
  using P = procs<V, typename TestFixture::I>;
  struct max_case {
    const char* name;
    std::vector<cplx> v;
    bool unit;
    double want;  // NaN: NaN
    int64_t spare = 0;
    bool complex_only = false;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<max_case> cases = {
      {"NaN, 2, NaN, -3", {nan, 2, nan, -3}, false, 3},
      {"all NaN", {nan, nan}, false, nan},
      {"all NaN, unit", {nan, nan}, true, 1},
      {"unit with 0.5, -0.25", {0.5, -0.25}, true, 1},
      {"no value stored", {}, false, 0},
      {"no value stored, unit", {}, true, 1},
      {"values past nnz unread", {-2, 1}, false, 2, 3},
      {"3 + 4i", {{3, 4}, 1}, false, 5, 0, true},
  };
  for (const max_case& c : cases) {
    if (c.complex_only && !is_complex<V>) continue;
    SCOPED_TRACE(c.name);
    std::vector<row> rows(2);
    for (std::size_t k = 0; k < c.v.size(); ++k) rows[k % 2].push_back({static_cast<int64_t>(k / 2 + 1), c.v[k]});
    Mat a;
    load(a, 2, 2, rows, c.spare, 1e30);
    a.set_unit(c.unit);
    const R got = a.maxval();
    if (std::isnan(c.want)) {
      EXPECT_TRUE(std::isnan(got));
    } else {
      EXPECT_EQ(got, R(c.want));
    }
    if (!std::isnan(c.want)) {
      EXPECT_EQ(P::maxval(a), R(c.want));
    }
  }
  {
    SCOPED_TRACE("val absent, no entries");
    Mat a;
    load(a, 2, 2, {});
    a.val.deallocate();
    EXPECT_EQ(a.maxval(), R(0));
    a.set_unit();
    EXPECT_EQ(a.maxval(), R(1));
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
}

TYPED_TEST(CsrNorms, InfinityAndOneNorms) {
  using V = typename TestFixture::V;
  using R = typename TestFixture::R;
  using Mat = typename TestFixture::Mat;
  using P = procs<V, typename TestFixture::I>;
  struct norm_case {
    const char* name;
    int64_t nr, nc;
    bool unit;
    std::vector<row> rows;
    double nmi, nm1;
    bool complex_only = false;
  };
  const std::vector<norm_case> cases = {
      {"(1,1) 1, (1,2) -2, (2,1) 3", 2, 2, false, {{{1, 1}, {2, -2}}, {{1, 3}}}, 3, 4},
      {"unit 3x3 without entries", 3, 3, true, {}, 1, 1},
      {"no rows", 0, 3, false, {}, 0, 0},
      {"no rows, unit", 0, 3, true, {}, 0, 1},
      {"unit with small moduli", 2, 2, true, {{{2, 0.5}}, {{1, -0.25}}}, 1.5, 1.5},
      {"3 + 4i", 2, 2, false, {{{1, {3, 4}}}, {{2, 1}}}, 5, 5, true},
  };
  for (const norm_case& c : cases) {
    if (c.complex_only && !is_complex<V>) continue;
    SCOPED_TRACE(c.name);
    Mat a;
    load(a, c.nr, c.nc, c.rows);
    a.set_unit(c.unit);
    EXPECT_EQ(a.spnmi(), R(c.nmi));
    EXPECT_EQ(P::csnmi(a), R(c.nmi));
    EXPECT_EQ(a.spnm1(), R(c.nm1));
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
}

TYPED_TEST(CsrNorms, RowAndColumnSums) {
  using V = typename TestFixture::V;
  using R = typename TestFixture::R;
  using Mat = typename TestFixture::Mat;
  using P = procs<V, typename TestFixture::I>;
  struct sum_case {
    const char* name;
    int64_t nr, nc;
    bool unit;
    std::vector<row> rows;
    std::vector<cplx> rowsum;
    std::vector<double> arwsum;
    std::vector<cplx> colsum;
    std::vector<double> aclsum;
    bool complex_only = false;
  };
  const std::vector<row> r23 = {{{2, 2}, {3, -3}}, {}, {}};
  const std::vector<sum_case> cases = {
      {"row 1 holding 2, -3 off the diagonal", 3, 3, false, r23, {-1, 0, 0}, {5, 0, 0}, {0, 2, -3}, {0, 2, 3}},
      {"the same, unit", 3, 3, true, r23, {0, 1, 1}, {6, 1, 1}, {1, 3, -2}, {1, 3, 4}},
      {"a unit row (1e16, -1e16)", 3, 3, true, {{{2, 1e16}, {3, -1e16}}}, {0, 1, 1}, {2e16, 1, 1},
       {1, 1e16, -1e16}, {1, 1e16, 1e16}},
      {"unit 2x3 without entries", 2, 3, true, {}, {1, 1}, {1, 1}, {1, 1, 1}, {1, 1, 1}},
      {"unit 3x3 without entries", 3, 3, true, {}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
      {"3 + 4i", 2, 2, false, {{{2, {3, 4}}}, {}}, {{3, 4}, 0}, {5, 0}, {0, {3, 4}}, {0, 5}, true},
  };
  for (const sum_case& c : cases) {
    if (c.complex_only && !is_complex<V>) continue;
    SCOPED_TRACE(c.name);
    Mat a;
    load(a, c.nr, c.nc, c.rows);
    a.set_unit(c.unit);
    const V start = val<V>(c.unit ? 1 : 0);
    // d two longer than needed, filled with 9: the row sums keep the tail, the column sums
    // set it to the start value.
    std::vector<V> d(c.nr + 2, val<V>(9));
    a.rowsum(d);
    std::vector<V> want = vals<V>(c.rowsum);
    want.insert(want.end(), 2, val<V>(9));
    EXPECT_EQ(d, want);
    std::vector<R> r(c.nr + 2, R(9));
    P::arwsum(r, a);
    std::vector<R> rwant(c.arwsum.begin(), c.arwsum.end());
    rwant.insert(rwant.end(), 2, R(9));
    EXPECT_EQ(r, rwant);
    d.assign(c.nc + 2, val<V>(9));
    P::colsum(d, a);
    want = vals<V>(c.colsum);
    want.insert(want.end(), 2, start);
    EXPECT_EQ(d, want);
    r.assign(c.nc + 2, R(9));
    a.aclsum(r);
    rwant.assign(c.aclsum.begin(), c.aclsum.end());
    rwant.insert(rwant.end(), 2, R(c.unit ? 1 : 0));
    EXPECT_EQ(r, rwant);
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
  {
    SCOPED_TRACE("d one short: 36 (1, size, m or n), d kept");
    Mat a;
    load(a, 2, 3, {{{1, 1}}, {{3, 2}}});
    std::vector<V> d(1, val<V>(9)), d2(2, val<V>(9));
    std::vector<R> r(1, R(9)), r2(2, R(9));
    a.rowsum(d);
    expect_one_record(36, "rowsum", "", {1, 1, 2});
    a.arwsum(r);
    expect_one_record(36, "arwsum", "", {1, 1, 2});
    a.colsum(d2);
    expect_one_record(36, "colsum", "", {1, 2, 3});
    a.aclsum(r2);
    expect_one_record(36, "aclsum", "", {1, 2, 3});
    EXPECT_EQ(d, std::vector<V>(1, val<V>(9)));
    EXPECT_EQ(d2, std::vector<V>(2, val<V>(9)));
    EXPECT_EQ(r, std::vector<R>(1, R(9)));
    EXPECT_EQ(r2, std::vector<R>(2, R(9)));
    a.rowsum(d2);
    EXPECT_EQ(d2, vals<V>({1, 2}));
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
}

TYPED_TEST(CsrNorms, Diagonal) {
  using V = typename TestFixture::V;
  using Mat = typename TestFixture::Mat;
  using P = procs<V, typename TestFixture::I>;
  struct diag_case {
    const char* name;
    int64_t nr, nc;
    bool unit;
    std::vector<row> rows;
    std::vector<cplx> want;  // min(m, n) entries, then the zeroed tail of two
  };
  const std::vector<diag_case> cases = {
      {"(1,1) 5 then 7; row 2 without one", 3, 3, false, {{{1, 5}, {2, 1}, {1, 7}}, {{1, 4}}, {{3, {2, 1}}}},
       {7, 0, {2, 1}}},
      {"unit: 1 over a stored (1,1)", 2, 2, true, {{{1, 5}}, {}}, {1, 1}},
      {"unit 2x3", 2, 3, true, {}, {1, 1}},
      {"3x2: rows past min(m, n) unread", 3, 2, false, {{{1, 3}}, {{2, 4}}, {{3, 9}}}, {3, 4}},
  };
  for (const diag_case& c : cases) {
    SCOPED_TRACE(c.name);
    Mat a;
    load(a, c.nr, c.nc, c.rows);
    a.set_unit(c.unit);
    std::vector<V> d(c.want.size() + 2, val<V>(9));
    int32_t info = -1;
    P::get_diag(a, d, info);
    EXPECT_EQ(info, 0);
    std::vector<V> want = vals<V>(c.want);
    want.insert(want.end(), 2, V(0));
    EXPECT_EQ(d, want);
  }
  {
    SCOPED_TRACE("d of min(m, n) - 1: 35 (2, size), d kept");
    Mat a;
    load(a, 3, 2, {{{1, 3}}, {{2, 4}}, {}});
    std::vector<V> d(1, val<V>(9));
    int32_t info = 0;
    a.get_diag(d, info);
    EXPECT_EQ(info, 35);
    expect_one_record(35, "get_diag", "", {2, 1});
    EXPECT_EQ(d, std::vector<V>(1, val<V>(9)));
  }
}

// Random matrices, rows sorted, some with the unit flag: spnmi is bitwise the largest arwsum,
// and the norms, sums and diagonal are bitwise those of the same matrix held in COO.
TYPED_TEST(CsrNorms, RandomMatricesAgreeWithTheirRowSumsAndWithCoo) {
  using V = typename TestFixture::V;
  using R = typename TestFixture::R;
  using Mat = typename TestFixture::Mat;
  coo_kernel_test::lcg g{77};
  const auto next = [&g](int span) { return g.next(span); };
  for (int trial = 0; trial < 12; ++trial) {
    SCOPED_TRACE(trial);
    const int64_t nr = 1 + next(30), nc = 1 + next(30);
    std::vector<row> rows(nr);
    for (auto& r : rows)
      for (int64_t j = 1; j <= nc; ++j)
        if (next(4) == 0) r.push_back({j, cplx((next(2001) - 1000) / 7.0, (next(2001) - 1000) / 3.0)});
    Mat a;
    load(a, nr, nc, rows);
    a.set_unit(trial % 3 == 0);
    std::vector<R> arw(nr), acl(nc);
    std::vector<V> rw(nr), cl(nc), dg(std::min(nr, nc));
    a.arwsum(arw);
    a.aclsum(acl);
    a.rowsum(rw);
    a.colsum(cl);
    int32_t info = 0;
    a.get_diag(dg, info);
    R largest = 0;
    for (R s : arw) largest = std::max(largest, s);
    EXPECT_TRUE(same_bits(std::vector<R>{a.spnmi()}, std::vector<R>{largest}));

    kvl::coo_sparse_mat<V, typename TestFixture::I> b;
    a.cp_to_coo(b, info);
    ASSERT_EQ(info, 0);
    std::vector<R> barw(nr), bacl(nc);
    std::vector<V> brw(nr), bcl(nc), bdg(std::min(nr, nc));
    b.arwsum(barw);
    b.aclsum(bacl);
    b.rowsum(brw);
    b.colsum(bcl);
    b.get_diag(bdg, info);
    EXPECT_TRUE(same_bits(arw, barw));
    EXPECT_TRUE(same_bits(acl, bacl));
    EXPECT_TRUE(same_bits(rw, brw));
    EXPECT_TRUE(same_bits(cl, bcl));
    EXPECT_TRUE(same_bits(dg, bdg));
    EXPECT_TRUE(same_bits(std::vector<R>{a.spnmi(), a.maxval(), a.spnm1()},
                          std::vector<R>{b.spnmi(), b.maxval(), b.spnm1()}));
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

}  // namespace

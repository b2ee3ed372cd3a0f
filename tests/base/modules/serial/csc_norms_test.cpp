// CSC largest modulus, 1-norm, column and row sums and diagonal, typed over the eight CSC
// members: pointers that do not describe the arrays, the NaN rule of the maxima, the unit
// diagonal as a start value (also on rows without a diagonal position), a short or long d,
// sums in the values' precision, and random matrices on which the norms, the sums and COO's
// answers agree bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "tests/base/modules/serial/csc_pass_test_support.hpp"

namespace {

using namespace csr_pass_test;
using csc_pass_test::procs;

template <class M>
using CscNorms = KernelTest<M>;
TYPED_TEST_SUITE(CscNorms, csc_test::Members);

const double nan = std::numeric_limits<double>::quiet_NaN();

// Right after allocate_mnnz (icp all 0), with icp absent and with a count past the values,
// every operation is 1121 under its own name, the result 0 and d as it was.
TYPED_TEST(CscNorms, PointersThatDoNotDescribeTheArraysAreRefused) {
  using V = typename TestFixture::V;
  using R = typename TestFixture::R;
  using Mat = typename TestFixture::Mat;
  const char* how[] = {"after allocate_mnnz", "icp absent", "a count past val"};
  for (int broken = 0; broken < 3; ++broken)
    for (bool unit : {false, true}) {
      SCOPED_TRACE(std::string(how[broken]) + (unit ? ", unit" : ""));
      Mat a;
      if (broken == 0) {
        a.allocate_mnnz(3, 3);
        ASSERT_EQ(kvl_get_numerr(), 0);
      } else {
        load(a, 3, 3, {{{1, 2}}, {}, {{3, 4}}});
        if (broken == 1) a.icp.deallocate();
        if (broken == 2) a.icp[3] = 4;  // three entries for a val of two
      }
      a.set_unit(unit);
      EXPECT_EQ(a.maxval(), R(0));
      expect_one_record(1121, "maxval");
      EXPECT_EQ(a.spnm1(), R(0));
      expect_one_record(1121, "csnm1");
      std::vector<V> d(4, val<V>(9));
      std::vector<R> r(4, R(9));
      a.colsum(d);
      expect_one_record(1121, "colsum");
      a.aclsum(r);
      expect_one_record(1121, "aclsum");
      a.rowsum(d);
      expect_one_record(1121, "rowsum");
      a.arwsum(r);
      expect_one_record(1121, "arwsum");
      int32_t info = 0;
      a.get_diag(d, info);
      EXPECT_EQ(info, 1121);
      expect_one_record(1121, "get_diag");
      EXPECT_EQ(d, std::vector<V>(4, val<V>(9)));
      EXPECT_EQ(r, std::vector<R>(4, R(9)));
      EXPECT_EQ(csr_test::action(), 0);
    }
}

TYPED_TEST(CscNorms, LargestModulus) {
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
  const std::vector<max_case> cases = {
      {"2, NaN, -3", {2, nan, -3}, false, 3},
      {"NaN first", {nan, 2, -3}, false, 3},
      {"only NaN", {nan, nan}, false, nan},
      {"only NaN, unit", {nan, nan}, true, 1},
      {"unit with 0.5, -0.25", {0.5, -0.25}, true, 1},
      {"0.5, -0.25", {0.5, -0.25}, false, 0.5},
      {"no entries", {}, false, 0},
      {"no entries, unit", {}, true, 1},
      {"values past the count unread", {-2, 1}, false, 2, 3},
      {"3 + 4i", {{3, 4}, 1}, false, 5, 0, true},
  };
  for (const max_case& c : cases) {
    if (c.complex_only && !is_complex<V>) continue;
    SCOPED_TRACE(c.name);
    std::vector<row> cols(2);
    for (std::size_t k = 0; k < c.v.size(); ++k) cols[k % 2].push_back({static_cast<int64_t>(k / 2 + 1), c.v[k]});
    Mat a;
    load(a, 2, 2, cols, c.spare, 1e30);
    a.set_unit(c.unit);
    for (const R got : {a.maxval(), P::maxval(a)}) {
      if (std::isnan(c.want)) {
        EXPECT_TRUE(std::isnan(got));
      } else {
        EXPECT_EQ(got, R(c.want));
      }
    }
  }
  {
    SCOPED_TRACE("val never allocated");
    Mat a;
    load(a, 2, 2, {});
    a.val.deallocate();
    EXPECT_EQ(a.maxval(), R(0));
    a.set_unit();
    EXPECT_EQ(a.maxval(), R(1));
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(CscNorms, OneNorm) {
  using V = typename TestFixture::V;
  using R = typename TestFixture::R;
  using Mat = typename TestFixture::Mat;
  using P = procs<V, typename TestFixture::I>;
  struct norm_case {
    const char* name;
    int64_t nr, nc;
    bool unit;
    std::vector<row> cols;
    double nm1;  // NaN: NaN
    bool complex_only = false;
  };
  const std::vector<norm_case> cases = {
      {"no columns", 3, 0, false, {}, 0},
      {"no columns, unit", 3, 0, true, {}, 0},
      {"unit 3x3 without entries", 3, 3, true, {}, 1},
      {"unit 3x3 with -2 in column 2", 3, 3, true, {{}, {{1, -2}}, {}}, 3},
      {"unit 1x3: every column starts at 1", 1, 3, true, {{}, {}, {{1, 0.5}}}, 1.5},
      {"a NaN column passed over", 2, 2, false, {{{1, nan}}, {{1, 1}, {2, -2}}}, 3},
      {"only NaN columns", 2, 2, false, {{{1, nan}}, {{2, nan}}}, nan},
      {"3 + 4i", 2, 2, false, {{{1, {3, 4}}}, {{2, 1}}}, 5, true},
  };
  for (const norm_case& c : cases) {
    if (c.complex_only && !is_complex<V>) continue;
    SCOPED_TRACE(c.name);
    Mat a;
    load(a, c.nr, c.nc, c.cols);
    a.set_unit(c.unit);
    for (const R got : {a.spnm1(), P::csnm1(a)}) {
      if (std::isnan(c.nm1)) {
        EXPECT_TRUE(std::isnan(got));
      } else {
        EXPECT_EQ(got, R(c.nm1));
      }
    }
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(CscNorms, ColumnAndRowSums) {
  using V = typename TestFixture::V;
  using R = typename TestFixture::R;
  using Mat = typename TestFixture::Mat;
  using P = procs<V, typename TestFixture::I>;
  struct sum_case {
    const char* name;
    int64_t nr, nc;
    bool unit;
    std::vector<row> cols;
    double nm1;
    std::vector<cplx> colsum;
    std::vector<double> aclsum;
    std::vector<cplx> rowsum;
    std::vector<double> arwsum;
    bool complex_only = false;
  };
  const std::vector<row> c1 = {{{2, 2}, {3, -3}}, {}, {}};
  const std::vector<sum_case> cases = {
      {"unit 3x3, (2,1) 2, (3,1) -3", 3, 3, true, c1, 6, {0, 1, 1}, {6, 1, 1}, {1, 3, -2}, {1, 3, 4}},
      {"the same without the flag", 3, 3, false, c1, 5, {-1, 0, 0}, {5, 0, 0}, {0, 2, -3}, {0, 2, 3}},
      {"unit 3x2: rows without a diagonal position start at 1", 3, 2, true, {{{3, 2}}, {}}, 3, {3, 1}, {3, 1},
       {1, 1, 3}, {1, 1, 3}},
      {"unit 2x3 without entries", 2, 3, true, {}, 1, {1, 1, 1}, {1, 1, 1}, {1, 1}, {1, 1}},
      {"3 + 4i", 2, 2, false, {{{2, {3, 4}}}, {}}, 5, {{3, 4}, 0}, {5, 0}, {0, {3, 4}}, {0, 5}, true},
  };
  for (const sum_case& c : cases) {
    if (c.complex_only && !is_complex<V>) continue;
    SCOPED_TRACE(c.name);
    Mat a;
    load(a, c.nr, c.nc, c.cols);
    a.set_unit(c.unit);
    EXPECT_EQ(a.spnm1(), R(c.nm1));
    const V start = val<V>(c.unit ? 1 : 0);
    // d two longer than needed, filled with 9: the column sums keep the tail, the row sums set
    // it to the start value.
    std::vector<V> d(c.nc + 2, val<V>(9));
    P::colsum(d, a);
    std::vector<V> want = vals<V>(c.colsum);
    want.insert(want.end(), 2, val<V>(9));
    EXPECT_EQ(d, want);
    std::vector<R> r(c.nc + 2, R(9));
    a.aclsum(r);
    std::vector<R> rwant(c.aclsum.begin(), c.aclsum.end());
    rwant.insert(rwant.end(), 2, R(9));
    EXPECT_EQ(r, rwant);
    d.assign(c.nr + 2, val<V>(9));
    a.rowsum(d);
    want = vals<V>(c.rowsum);
    want.insert(want.end(), 2, start);
    EXPECT_EQ(d, want);
    r.assign(c.nr + 2, R(9));
    P::arwsum(r, a);
    rwant.assign(c.arwsum.begin(), c.arwsum.end());
    rwant.insert(rwant.end(), 2, R(c.unit ? 1 : 0));
    EXPECT_EQ(r, rwant);
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
  {
    SCOPED_TRACE("d one short: 36 (1, size, n or m), d kept");
    Mat a;
    load(a, 3, 2, {{{1, 1}, {3, 2}}, {{2, 3}}});
    std::vector<V> d1(1, val<V>(9)), d2(2, val<V>(9));
    std::vector<R> r1(1, R(9)), r2(2, R(9));
    a.colsum(d1);
    expect_one_record(36, "colsum", "", {1, 1, 2});
    a.aclsum(r1);
    expect_one_record(36, "aclsum", "", {1, 1, 2});
    a.rowsum(d2);
    expect_one_record(36, "rowsum", "", {1, 2, 3});
    a.arwsum(r2);
    expect_one_record(36, "arwsum", "", {1, 2, 3});
    EXPECT_EQ(d1, std::vector<V>(1, val<V>(9)));
    EXPECT_EQ(d2, std::vector<V>(2, val<V>(9)));
    EXPECT_EQ(r1, std::vector<R>(1, R(9)));
    EXPECT_EQ(r2, std::vector<R>(2, R(9)));
    a.colsum(d2);
    EXPECT_EQ(d2, vals<V>({3, 3}));
    EXPECT_EQ(csr_test::action(), 0);
  }
  {
    SCOPED_TRACE("aclsum on 2x3 with d of 2: 36 (1, 2, 3)");
    Mat a;
    load(a, 2, 3, {});
    std::vector<R> r(2, R(9));
    a.aclsum(r);
    expect_one_record(36, "aclsum", "", {1, 2, 3});
    EXPECT_EQ(r, std::vector<R>(2, R(9)));
  }
  {
    SCOPED_TRACE("sums in the values' precision");
    const double tiny = std::ldexp(1.0, -24);
    Mat a;
    load(a, 3, 1, {{{1, 1}, {2, tiny}, {3, tiny}}});
    std::vector<R> r(1);
    a.aclsum(r);
    R want = R(1);
    want += R(tiny);
    want += R(tiny);
    EXPECT_EQ(r[0], want);
    EXPECT_EQ(a.spnm1(), want);
    EXPECT_EQ(r[0] == R(1), sizeof(R) == 4);
  }
}

TYPED_TEST(CscNorms, Diagonal) {
  using V = typename TestFixture::V;
  using Mat = typename TestFixture::Mat;
  using P = procs<V, typename TestFixture::I>;
  struct diag_case {
    const char* name;
    int64_t nr, nc;
    bool unit;
    std::vector<row> cols;
    std::vector<cplx> want;  // min(m, n) entries, then a zeroed tail of two
  };
  const std::vector<diag_case> cases = {
      {"3x5: columns past min(m, n) unread", 3, 5, false,
       {{{1, 3}}, {{1, 1}, {2, 4}}, {{3, {2, 1}}}, {{3, 9}}, {{1, 9}}}, {3, 4, {2, 1}}},
      {"two entries in row 1 of column 1: the later; column 2 without one", 3, 3, false,
       {{{1, 5}, {2, 1}, {1, 7}}, {{1, 4}}, {{3, 2}}}, {7, 0, 2}},
      {"unit: ones over a stored (1,1)", 2, 2, true, {{{1, 5}}, {}}, {1, 1}},
      {"unit 3x2", 3, 2, true, {}, {1, 1}},
  };
  for (const diag_case& c : cases) {
    SCOPED_TRACE(c.name);
    Mat a;
    load(a, c.nr, c.nc, c.cols);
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
    SCOPED_TRACE("d of 2 for min(m, n) 3: 35 (2, 2), d kept");
    Mat a;
    load(a, 3, 4, {{{1, 3}}, {{2, 4}}, {}, {}});
    std::vector<V> d(2, val<V>(9));
    int32_t info = 0;
    a.get_diag(d, info);
    EXPECT_EQ(info, 35);
    expect_one_record(35, "get_diag", "", {2, 2});
    EXPECT_EQ(d, std::vector<V>(2, val<V>(9)));
    EXPECT_EQ(csr_test::action(), 0);
  }
}

// Random matrices, some with the unit flag: the infinity norm (the base class's, over arwsum)
// is bitwise the largest arwsum, and the norms, sums and diagonal are bitwise those of the same
// matrix held in COO.
TYPED_TEST(CscNorms, RandomMatricesAgreeWithTheirSumsAndWithCoo) {
  using V = typename TestFixture::V;
  using R = typename TestFixture::R;
  using Mat = typename TestFixture::Mat;
  coo_kernel_test::lcg g{41};
  const auto next = [&g](int span) { return g.next(span); };
  for (int trial = 0; trial < 12; ++trial) {
    SCOPED_TRACE(trial);
    const int64_t nr = 1 + next(30), nc = 1 + next(30);
    std::vector<row> cols(nc);
    for (auto& col : cols)
      for (int64_t i = 1; i <= nr; ++i)
        if (next(4) == 0) col.push_back({i, cplx((next(2001) - 1000) / 7.0, (next(2001) - 1000) / 3.0)});
    Mat a;
    load(a, nr, nc, cols);
    a.set_unit(trial % 3 == 0);
    std::vector<R> arw(nr), acl(nc);
    std::vector<V> rw(nr), cl(nc), dg(std::min(nr, nc));
    a.arwsum(arw);
    a.aclsum(acl);
    a.rowsum(rw);
    a.colsum(cl);
    int32_t info = 0;
    a.get_diag(dg, info);
    R largest = 0, widest = 0;
    for (R s : arw) largest = std::max(largest, s);
    for (R s : acl) widest = std::max(widest, s);
    EXPECT_TRUE(same_bits(std::vector<R>{a.spnmi(), a.spnm1()}, std::vector<R>{largest, widest}));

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

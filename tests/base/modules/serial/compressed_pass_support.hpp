// What the CSR and CSC tests of the norms, sums, diagonal, scalings and solves share: the
// per-member procedures of both layouts, matrices given by their entries and set line by line,
// and the bodies of the norms, sums and diagonal that check one rule for both (L is
// lines_test::rows or cols, M the member); the scalings' bodies are in
// compressed_scale_support.hpp, the solves' in compressed_solve_support.hpp. Data in line terms: `lines` are CSR's rows or CSC's
// columns, each (index, value) in storage order, nl lines of ni indices; the line sums are CSR's
// row sums and CSC's column sums, the index sums the others, the line norm CSR's infinity norm
// and CSC's 1-norm.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csc_norms.hpp"
#include "korvel/base/modules/serial/kvl_csc_solve.hpp"
#include "korvel/base/modules/serial/kvl_csr_norms.hpp"
#include "korvel/base/modules/serial/kvl_csr_solve.hpp"
#include "tests/base/modules/serial/compressed_test_support.hpp"
#include "tests/base/modules/serial/csr_pass_test_support.hpp"

namespace lines_test::pass {

using coo_kernel_test::entry;
using csr_pass_test::cplx;
using csr_pass_test::expect_one_record;
using csr_pass_test::is_complex;
using csr_pass_test::load;
using csr_pass_test::row;
using csr_pass_test::same_bits;
using csr_pass_test::val;
using csr_pass_test::vals;
using csr_pass_test::values;

inline const double nan = std::numeric_limits<double>::quiet_NaN();

template <class L>
inline constexpr bool by_rows = std::is_same_v<L, rows>;

// The per-member procedures of the norms, sums, diagonal and scalings (line_norm: csnmi or
// csnm1), and of the solves (4-byte members).
template <class L, class V, class I>
struct procs;
template <class L, class V>
struct solve_procs;
#define KVL_TEST_LINE_PROCS(LAY, F, NORM, P, V, I)               \
  template <>                                                    \
  struct procs<LAY, V, I> {                                      \
    static constexpr auto maxval = &kvl_##P##_##F##_maxval;      \
    static constexpr auto line_norm = &kvl_##P##_##F##_##NORM;   \
    static constexpr auto rowsum = &kvl_##P##_##F##_rowsum;      \
    static constexpr auto arwsum = &kvl_##P##_##F##_arwsum;      \
    static constexpr auto colsum = &kvl_##P##_##F##_colsum;      \
    static constexpr auto aclsum = &kvl_##P##_##F##_aclsum;      \
    static constexpr auto get_diag = &kvl_##P##_##F##_get_diag;  \
    static constexpr auto scal = &kvl_##P##_##F##_scal;          \
    static constexpr auto scals = &kvl_##P##_##F##_scals;        \
  };
#define KVL_TEST_LINE_SOLVES(LAY, F, P, V)                 \
  template <>                                              \
  struct solve_procs<LAY, V> {                             \
    static constexpr auto cssv = &kvl_##P##_##F##_cssv;    \
    static constexpr auto cssm = &kvl_##P##_##F##_cssm;    \
  };
#define KVL_TEST_PASS_PROCS(P, V)                                                                               \
  KVL_TEST_LINE_PROCS(rows, csr, csnmi, P, V, int32_t) KVL_TEST_LINE_PROCS(rows, csr, csnmi, l##P, V, int64_t) \
  KVL_TEST_LINE_PROCS(cols, csc, csnm1, P, V, int32_t) KVL_TEST_LINE_PROCS(cols, csc, csnm1, l##P, V, int64_t) \
  KVL_TEST_LINE_SOLVES(rows, csr, P, V) KVL_TEST_LINE_SOLVES(cols, csc, P, V)
KVL_FOR_EACH_VALUE_TYPE(KVL_TEST_PASS_PROCS)
#undef KVL_TEST_PASS_PROCS
#undef KVL_TEST_LINE_SOLVES
#undef KVL_TEST_LINE_PROCS

template <class M>
using real_of = typename kvl::type_traits<typename M::value>::real_type;

// The entries (row, column, value), each line's in the order listed, as the lines of L.
template <class L>
std::vector<row> lines_from(int64_t nr, int64_t nc, const std::vector<entry>& e) {
  std::vector<row> l(static_cast<std::size_t>(by_rows<L> ? nr : nc));
  for (const entry& x : e) {
    if constexpr (by_rows<L>) {
      l[x.i - 1].push_back({x.j, x.v});
    } else {
      l[x.j - 1].push_back({x.i, x.v});
    }
  }
  return l;
}
// a of nr x nc holding the entries (spare slots as load has them).
template <class L, class Mat>
void load_entries(Mat& a, int64_t nr, int64_t nc, const std::vector<entry>& e, int64_t spare = 0,
                  cplx fill = 0) {
  load(a, nr, nc, lines_from<L>(nr, nc, e), spare, fill);
}
// The entries as L lists the sorted lines: by lines, then indices.
template <class L, class V>
Entries<V> listed(const std::vector<entry>& e) {
  Entries<V> out;
  for (const entry& x : e) out.emplace_back(x.i, x.j, val<V>(x.v));
  std::stable_sort(out.begin(), out.end(), [](const auto& x, const auto& y) {
    const T3 p = L::at({std::get<0>(x), std::get<1>(x), 0}), q = L::at({std::get<0>(y), std::get<1>(y), 0});
    return std::tie(p.i, p.j) < std::tie(q.i, q.j);
  });
  return out;
}
// a of nl lines of ni indices holding the lines.
template <class L, class Mat>
void load_lines(Mat& a, int64_t nl, int64_t ni, const std::vector<row>& lines) {
  const auto [nr, nc] = L::dims(nl, ni);
  load(a, nr, nc, lines);
}

// The norm over the lines (CSR's spnmi, CSC's spnm1), its routine, and the other norm.
template <class L, class Mat>
auto line_norm(const Mat& a) {
  if constexpr (by_rows<L>) {
    return a.spnmi();
  } else {
    return a.spnm1();
  }
}
template <class L, class Mat>
auto index_norm(const Mat& a) {
  if constexpr (by_rows<L>) {
    return a.spnm1();
  } else {
    return a.spnmi();
  }
}
template <class L>
std::string line_norm_name() {
  return by_rows<L> ? "csnmi" : "csnm1";
}


// got is want, or a NaN where want is one.
template <class R>
void expect_value_or_nan(R got, double want) {
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got));
  } else {
    EXPECT_EQ(got, R(want));
  }
}

// Right after allocate_mnnz (pointers all 0), with the pointers absent and with a count past the
// values, every operation is 1121 under its own name, the result 0 and d as it was.
template <class L, class M>
void broken_pointers_refused() {
  using V = typename M::value;
  using R = real_of<M>;
  struct broken_case {
    const char* name;
    std::vector<row> lines;  // 3 x 3
    int how;                 // 0: allocate_mnnz; 1: pointers absent; 2: a count past val
  };
  const std::vector<broken_case> cases = {
      {"after allocate_mnnz", {}, 0},
      {"pointers absent", {{{1, 2}}}, 1},
      {"pointers absent, three lines", {{{1, 2}}, {}, {{3, 4}}}, 1},
      {"a count past val", {{{1, 2}}, {}, {{3, 4}}}, 2},
  };
  for (const broken_case& c : cases)
    for (bool unit : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (unit ? ", unit" : ""));
      typename M::Mat a;
      if (c.how == 0) {
        a.allocate_mnnz(3, 3);
        ASSERT_EQ(kvl_get_numerr(), 0);
      } else {
        load(a, 3, 3, c.lines);
        if (c.how == 1) L::ptr(a).deallocate();
        if (c.how == 2) L::ptr(a)[3] = 4;  // three entries for a val of two
      }
      a.set_unit(unit);
      EXPECT_EQ(a.maxval(), R(0));
      expect_one_record(1121, "maxval");
      EXPECT_EQ(line_norm<L>(a), R(0));
      expect_one_record(1121, line_norm_name<L>());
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

// maxval through the member and the procedure: NaNs passed over unless all are, the unit
// diagonal's 1, values past the count unread; val absent without entries.
template <class L, class M>
void largest_modulus() {
  using V = typename M::value;
  using R = real_of<M>;
  using P = procs<L, V, typename M::index>;
  struct max_case {
    const char* name;
    std::vector<cplx> v;  // over two lines in turn
    bool unit;
    double want;  // NaN: NaN
    int64_t spare = 0;
    bool complex_only = false;
  };
  const std::vector<max_case> cases = {
      {"NaN, 2, NaN, -3", {nan, 2, nan, -3}, false, 3},
      {"2, NaN, -3", {2, nan, -3}, false, 3},
      {"NaN first", {nan, 2, -3}, false, 3},
      {"all NaN", {nan, nan}, false, nan},
      {"all NaN, unit", {nan, nan}, true, 1},
      {"unit with 0.5, -0.25", {0.5, -0.25}, true, 1},
      {"0.5, -0.25", {0.5, -0.25}, false, 0.5},
      {"no value stored", {}, false, 0},
      {"no value stored, unit", {}, true, 1},
      {"values past nnz unread", {-2, 1}, false, 2, 3},
      {"3 + 4i", {{3, 4}, 1}, false, 5, 0, true},
  };
  for (const max_case& c : cases) {
    if (c.complex_only && !is_complex<V>) continue;
    SCOPED_TRACE(c.name);
    std::vector<row> lines(2);
    for (std::size_t k = 0; k < c.v.size(); ++k) lines[k % 2].push_back({static_cast<int64_t>(k / 2 + 1), c.v[k]});
    typename M::Mat a;
    load(a, 2, 2, lines, c.spare, 1e30);
    a.set_unit(c.unit);
    for (const R got : {a.maxval(), P::maxval(a)}) expect_value_or_nan(got, c.want);
  }
  {
    SCOPED_TRACE("val absent, no entries");
    typename M::Mat a;
    load(a, 2, 2, {});
    a.val.deallocate();
    EXPECT_EQ(a.maxval(), R(0));
    a.set_unit();
    EXPECT_EQ(a.maxval(), R(1));
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// The line norm through the member and the procedure (NaN lines passed over unless all are), the
// other norm where given: no lines, unit diagonals, complex moduli.
template <class L, class M>
void norms() {
  using V = typename M::value;
  using R = real_of<M>;
  using P = procs<L, V, typename M::index>;
  struct norm_case {
    const char* name;
    int64_t nl, ni;
    bool unit;
    std::vector<row> lines;
    double line;                  // NaN: NaN
    std::optional<double> index;  // the other norm
    bool complex_only = false;
  };
  const std::vector<norm_case> cases = {
      {"line 1 holding 1, -2; line 2 holding 3", 2, 2, false, {{{1, 1}, {2, -2}}, {{1, 3}}}, 3, 4},
      {"unit 3x3 without entries", 3, 3, true, {}, 1, 1},
      {"no lines", 0, 3, false, {}, 0, 0},
      {"no lines, unit", 0, 3, true, {}, 0, 1},
      {"unit with small moduli", 2, 2, true, {{{2, 0.5}}, {{1, -0.25}}}, 1.5, 1.5},
      {"unit 3x3 with -2 in line 2", 3, 3, true, {{}, {{1, -2}}, {}}, 3, {}},
      {"unit, 3 lines of one index: every line starts at 1", 3, 1, true, {{}, {}, {{1, 0.5}}}, 1.5, {}},
      {"a NaN line passed over", 2, 2, false, {{{1, nan}}, {{1, 1}, {2, -2}}}, 3, {}},
      {"only NaN lines", 2, 2, false, {{{1, nan}}, {{2, nan}}}, nan, {}},
      {"3 + 4i", 2, 2, false, {{{1, {3, 4}}}, {{2, 1}}}, 5, 5, true},
  };
  for (const norm_case& c : cases) {
    if (c.complex_only && !is_complex<V>) continue;
    SCOPED_TRACE(c.name);
    typename M::Mat a;
    load_lines<L>(a, c.nl, c.ni, c.lines);
    a.set_unit(c.unit);
    for (const R got : {line_norm<L>(a), P::line_norm(a)}) expect_value_or_nan(got, c.line);
    if (c.index) {
      EXPECT_EQ(index_norm<L>(a), R(*c.index));
    }
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// The sums over lines and over indices with d two longer than needed (the line sums keep the
// tail, the index sums set it to the start value), the line norm their largest; d one short; sums
// in the values' precision.
template <class L, class M>
void sums() {
  using V = typename M::value;
  using R = real_of<M>;
  using P = procs<L, V, typename M::index>;
  using Mat = typename M::Mat;
  struct sum_case {
    const char* name;
    int64_t nl, ni;
    bool unit;
    std::vector<row> lines;
    std::vector<cplx> line_sum;
    std::vector<double> line_abs;
    std::vector<cplx> index_sum;
    std::vector<double> index_abs;
    bool complex_only = false;
  };
  const std::vector<row> l1 = {{{2, 2}, {3, -3}}, {}, {}};
  const std::vector<sum_case> cases = {
      {"line 1 holding 2, -3 off the diagonal", 3, 3, false, l1, {-1, 0, 0}, {5, 0, 0}, {0, 2, -3}, {0, 2, 3}},
      {"the same, unit", 3, 3, true, l1, {0, 1, 1}, {6, 1, 1}, {1, 3, -2}, {1, 3, 4}},
      {"a unit line (1e16, -1e16)", 3, 3, true, {{{2, 1e16}, {3, -1e16}}}, {0, 1, 1}, {2e16, 1, 1},
       {1, 1e16, -1e16}, {1, 1e16, 1e16}},
      {"unit, 2 lines of 3 without entries", 2, 3, true, {}, {1, 1}, {1, 1}, {1, 1, 1}, {1, 1, 1}},
      {"unit, 3 lines of 2 without entries", 3, 2, true, {}, {1, 1, 1}, {1, 1, 1}, {1, 1}, {1, 1}},
      {"unit 3x3 without entries", 3, 3, true, {}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
      {"unit, 2 lines of 3: indices without a diagonal position start at 1", 2, 3, true, {{{3, 2}}, {}}, {3, 1},
       {3, 1}, {1, 1, 3}, {1, 1, 3}},
      {"3 + 4i", 2, 2, false, {{{2, {3, 4}}}, {}}, {{3, 4}, 0}, {5, 0}, {0, {3, 4}}, {0, 5}, true},
  };
  // d (two longer, filled with 9) against want and a tail of 9 (kept) or of the start value.
  const auto expect_sums = [](const auto& d, const auto& want, bool keep, double start) {
    using T = typename std::decay_t<decltype(d)>::value_type;
    std::vector<T> w;
    for (const auto& x : want) w.push_back(val<T>(x));
    w.insert(w.end(), 2, val<T>(keep ? 9 : start));
    EXPECT_EQ(d, w);
  };
  for (const sum_case& c : cases) {
    if (c.complex_only && !is_complex<V>) continue;
    SCOPED_TRACE(c.name);
    const auto [nr, nc] = L::dims(c.nl, c.ni);
    Mat a;
    load(a, nr, nc, c.lines);
    a.set_unit(c.unit);
    R largest = 0;
    for (const double s : c.line_abs) largest = std::max(largest, R(s));
    EXPECT_EQ(line_norm<L>(a), largest);
    const double start = c.unit ? 1 : 0;
    constexpr bool r = by_rows<L>;
    std::vector<V> d(nr + 2, val<V>(9));
    a.rowsum(d);
    expect_sums(d, r ? c.line_sum : c.index_sum, r, start);
    std::vector<R> s(nr + 2, R(9));
    P::arwsum(s, a);
    expect_sums(s, r ? c.line_abs : c.index_abs, r, start);
    d.assign(nc + 2, val<V>(9));
    P::colsum(d, a);
    expect_sums(d, r ? c.index_sum : c.line_sum, !r, start);
    s.assign(nc + 2, R(9));
    a.aclsum(s);
    expect_sums(s, r ? c.index_abs : c.line_abs, !r, start);
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
  struct short_case {
    const char* name;
    std::vector<row> lines;  // 2 lines of 3 indices
    std::vector<cplx> line_sum;
  };
  const std::vector<short_case> shorts = {
      {"line 1 holding 1, line 2 holding 2", {{{1, 1}}, {{3, 2}}}, {1, 2}},
      {"line 1 holding 1, 2; line 2 holding 3", {{{1, 1}, {3, 2}}, {{2, 3}}}, {3, 3}},
  };
  for (const short_case& c : shorts) {
    SCOPED_TRACE(std::string("d one short: 36 (1, size, m or n), d kept; ") + c.name);
    const auto [nr, nc] = L::dims(2, 3);
    Mat a;
    load(a, nr, nc, c.lines);
    std::vector<V> dr(nr - 1, val<V>(9)), dc(nc - 1, val<V>(9));
    std::vector<R> rr(nr - 1, R(9)), rc(nc - 1, R(9));
    a.rowsum(dr);
    expect_one_record(36, "rowsum", "", {1, nr - 1, nr});
    a.arwsum(rr);
    expect_one_record(36, "arwsum", "", {1, nr - 1, nr});
    a.colsum(dc);
    expect_one_record(36, "colsum", "", {1, nc - 1, nc});
    a.aclsum(rc);
    expect_one_record(36, "aclsum", "", {1, nc - 1, nc});
    EXPECT_EQ(dr, std::vector<V>(nr - 1, val<V>(9)));
    EXPECT_EQ(dc, std::vector<V>(nc - 1, val<V>(9)));
    EXPECT_EQ(rr, std::vector<R>(nr - 1, R(9)));
    EXPECT_EQ(rc, std::vector<R>(nc - 1, R(9)));
    std::vector<V> d(2, val<V>(9));
    if constexpr (by_rows<L>) {
      a.rowsum(d);
    } else {
      a.colsum(d);
    }
    EXPECT_EQ(d, vals<V>(c.line_sum));
    EXPECT_EQ(kvl_get_numerr(), 0);
    EXPECT_EQ(csr_test::action(), 0);
  }
  // The absolute line sums: their member, their routine.
  const auto line_abs = [](Mat& a, std::vector<R>& s) {
    if constexpr (by_rows<L>) {
      a.arwsum(s);
    } else {
      a.aclsum(s);
    }
  };
  const std::string line_abs_name = by_rows<L> ? "arwsum" : "aclsum";
  {
    SCOPED_TRACE("the absolute line sums of 3 lines of 2 with d of 2: 36 (1, 2, 3)");
    Mat a;
    load_lines<L>(a, 3, 2, {});
    std::vector<R> s(2, R(9));
    line_abs(a, s);
    expect_one_record(36, line_abs_name, "", {1, 2, 3});
    EXPECT_EQ(s, std::vector<R>(2, R(9)));
  }
  {
    SCOPED_TRACE("sums in the values' precision");
    const double tiny = std::ldexp(1.0, -24);
    Mat a;
    load_lines<L>(a, 1, 3, {{{1, 1}, {2, tiny}, {3, tiny}}});
    std::vector<R> s(1);
    line_abs(a, s);
    R want = R(1);
    want += R(tiny);
    want += R(tiny);
    EXPECT_EQ(s[0], want);
    EXPECT_EQ(line_norm<L>(a), want);
    EXPECT_EQ(s[0] == R(1), sizeof(R) == 4);
  }
}

// get_diag through the procedure with d two longer (the tail zeroed): the later of two entries
// at one position, lines without one, the unit diagonal over stored values, lines past min(m, n)
// unread; d of min(m, n) - 1 refused.
template <class L, class M>
void diagonal() {
  using V = typename M::value;
  using P = procs<L, V, typename M::index>;
  struct diag_case {
    const char* name;
    int64_t nl, ni;
    bool unit;
    std::vector<row> lines;
    std::vector<cplx> want;  // min(m, n) entries, then the zeroed tail of two
  };
  const std::vector<diag_case> cases = {
      {"(1,1) 5 then 7; line 2 without one", 3, 3, false, {{{1, 5}, {2, 1}, {1, 7}}, {{1, 4}}, {{3, {2, 1}}}},
       {7, 0, {2, 1}}},
      {"(1,1) 5 then 7; line 2 without one; (3,3) 2", 3, 3, false, {{{1, 5}, {2, 1}, {1, 7}}, {{1, 4}}, {{3, 2}}},
       {7, 0, 2}},
      {"unit: 1 over a stored (1,1)", 2, 2, true, {{{1, 5}}, {}}, {1, 1}},
      {"unit, 2 lines of 3", 2, 3, true, {}, {1, 1}},
      {"3 lines of 2: lines past min(m, n) unread", 3, 2, false, {{{1, 3}}, {{2, 4}}, {{3, 9}}}, {3, 4}},
      {"5 lines of 3: lines past min(m, n) unread", 5, 3, false,
       {{{1, 3}}, {{1, 1}, {2, 4}}, {{3, {2, 1}}}, {{3, 9}}, {{1, 9}}}, {3, 4, {2, 1}}},
  };
  for (const diag_case& c : cases) {
    SCOPED_TRACE(c.name);
    typename M::Mat a;
    load_lines<L>(a, c.nl, c.ni, c.lines);
    a.set_unit(c.unit);
    std::vector<V> d(c.want.size() + 2, val<V>(9));
    int32_t info = -1;
    P::get_diag(a, d, info);
    EXPECT_EQ(info, 0);
    std::vector<V> want = vals<V>(c.want);
    want.insert(want.end(), 2, V(0));
    EXPECT_EQ(d, want);
  }
  struct short_case {
    int64_t nl, ni;
    std::vector<row> lines;
  };
  const std::vector<short_case> shorts = {
      {3, 2, {{{1, 3}}, {{2, 4}}, {}}},
      {4, 3, {{{1, 3}}, {{2, 4}}, {}, {}}},
  };
  for (const short_case& c : shorts) {
    const int64_t k = std::min(c.nl, c.ni) - 1;
    SCOPED_TRACE("d of min(m, n) - 1 = " + std::to_string(k) + ": 35 (2, size), d kept");
    typename M::Mat a;
    load_lines<L>(a, c.nl, c.ni, c.lines);
    std::vector<V> d(k, val<V>(9));
    int32_t info = 0;
    a.get_diag(d, info);
    EXPECT_EQ(info, 35);
    expect_one_record(35, "get_diag", "", {2, k});
    EXPECT_EQ(d, std::vector<V>(k, val<V>(9)));
    EXPECT_EQ(csr_test::action(), 0);
  }
}

// Random matrices, lines sorted, some with the unit flag: spnmi is bitwise the largest arwsum,
// spnm1 the largest aclsum, and the norms, sums and diagonal are bitwise those of the same matrix
// held in COO.
template <class L, class M>
void random_sums_agree_with_coo() {
  using V = typename M::value;
  using R = real_of<M>;
  for (const uint64_t seed : {77, 41}) {
    coo_kernel_test::lcg g{seed};
    const auto next = [&g](int span) { return g.next(span); };
    for (int trial = 0; trial < 12; ++trial) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", trial " + std::to_string(trial));
      const int64_t nr = 1 + next(30), nc = 1 + next(30);
      const int64_t nl = by_rows<L> ? nr : nc, ni = by_rows<L> ? nc : nr;
      std::vector<row> lines(nl);
      for (auto& l : lines)
        for (int64_t k = 1; k <= ni; ++k)
          if (next(4) == 0) l.push_back({k, cplx((next(2001) - 1000) / 7.0, (next(2001) - 1000) / 3.0)});
      typename M::Mat a;
      load(a, nr, nc, lines);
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

      kvl::coo_sparse_mat<V, typename M::index> b;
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
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

}  // namespace lines_test::pass

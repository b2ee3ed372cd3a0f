// COO triangles of the 4-byte members: one table of splits, windows and shifts on full
// matrices (entries, shape, order, flags of both outputs), then duplicates, empty sources, an
// output that is the source, and the failures of the steps.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "tests/base/modules/serial/coo_test_support.hpp"
#include "tests/base/modules/serial/extract_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

struct Pos {
  int32_t i, j;
};

// An expected output: its shape, its entries in order (positions of the output; the value is
// that of the source entry dr rows and dc columns further on), and its flag: 'L' lower
// triangle, 'U' upper triangle, '-' none.
struct Out {
  int32_t m, n;
  std::vector<Pos> at;
  char flag;
};

struct Case {
  const char* what;
  int32_t size;  // the source: every position of a size x size matrix
  bool upper;    // triu (else tril)
  kvl::tri_opts<int32_t> opts;
  bool complement;
  int32_t dr, dc;
  Out main, comp = {};
};

const std::vector<Pos> lower3 = {{1, 1}, {2, 1}, {2, 2}, {3, 1}, {3, 2}, {3, 3}};
const std::vector<Pos> upper3 = {{1, 1}, {1, 2}, {1, 3}, {2, 2}, {2, 3}, {3, 3}};
const std::vector<Pos> but13 = {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}};
const std::vector<Pos> but31 = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}, {3, 2}, {3, 3}};

const std::vector<Case>& cases() {
  static const std::vector<Case> c = {
      {"tril, defaults", 3, false, {}, false, 0, 0, {3, 3, lower3, 'L'}},
      {"triu, defaults", 3, true, {}, false, 0, 0, {3, 3, upper3, 'U'}},
      {"tril, diag -1", 3, false, {.diag = -1}, true, 0, 0, {3, 3, {{2, 1}, {3, 1}, {3, 2}}, 'L'}, {3, 3, upper3, 'U'}},
      {"tril, diag 1", 3, false, {.diag = 1}, true, 0, 0, {3, 3, but13, '-'}, {3, 3, {{1, 3}}, 'U'}},
      {"tril, diag -2", 3, false, {.diag = -2}, true, 0, 0, {3, 3, {{3, 1}}, 'L'}, {3, 3, but31, '-'}},
      {"triu, diag 2", 3, true, {.diag = 2}, true, 0, 0, {3, 3, {{1, 3}}, 'U'}, {3, 3, but13, '-'}},
      {"triu, diag 1", 3, true, {.diag = 1}, true, 0, 0, {3, 3, {{1, 2}, {1, 3}, {2, 3}}, 'U'}, {3, 3, lower3, 'L'}},
      {"triu, diag -1", 3, true, {.diag = -1}, true, 0, 0, {3, 3, but31, '-'}, {3, 3, {{3, 1}}, 'L'}},
      {"window 2..3 unshifted", 3, false,
       {.imin = 2, .imax = 3, .jmin = 2, .jmax = 3, .rscale = false, .cscale = false}, true, 0, 0,
       {3, 3, {{2, 2}, {3, 2}, {3, 3}}, 'L'}, {3, 3, {{2, 3}}, 'U'}},
      {"window 2..3 shifted", 3, false, {.imin = 2, .imax = 3, .jmin = 2, .jmax = 3}, true, 1, 1,
       {2, 2, {{1, 1}, {2, 1}, {2, 2}}, 'L'}, {2, 2, {{1, 2}}, 'U'}},
      {"rows 2..3, columns 1..3", 3, false,
       {.imin = 2, .imax = 3, .jmin = 1, .jmax = 3, .rscale = false, .cscale = false}, true, 0, 0,
       {3, 3, {{2, 1}, {2, 2}, {3, 1}, {3, 2}, {3, 3}}, '-'}, {3, 3, {{2, 3}}, '-'}},
      {"rows 1..2", 3, false, {.imin = 1, .imax = 2}, false, 0, 0, {2, 3, {{1, 1}, {2, 1}, {2, 2}}, 'L'}},
      {"rows 1..2, columns 1..3 unshifted", 3, false, {.imax = 2, .jmax = 3, .rscale = false, .cscale = false}, false,
       0, 0, {2, 3, {{1, 1}, {2, 1}, {2, 2}}, 'L'}},
      {"rows and columns 3..5 of a 5 x 5", 5, false, {.imin = 3, .imax = 5, .jmin = 3, .jmax = 5}, true, 2, 2,
       {3, 3, lower3, 'L'}, {3, 3, {{1, 2}, {1, 3}, {2, 3}}, 'U'}},
      {"rows 3..5 and columns 1..4 of a 5 x 5", 5, true, {.imin = 3, .imax = 5, .jmin = 1, .jmax = 4}, true, 2, 0,
       {3, 4, {{1, 3}, {1, 4}, {2, 4}}, '-'},
       {3, 4, {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}, {3, 4}}, '-'}},
      {"rows shifted, columns not", 3, false, {.imin = 2, .imax = 3, .jmin = 2, .jmax = 3, .cscale = false}, true, 1,
       0, {2, 3, {{1, 2}, {2, 2}, {2, 3}}, '-'}, {2, 3, {{1, 3}}, '-'}},
      {"window from 1, rows shifted only", 3, true, {.cscale = false}, false, 0, 0, {3, 3, upper3, 'U'}},
      {"rows 3..0: no rows", 3, false, {.imin = 3, .imax = 0}, true, 0, 0, {0, 3, {}, '-'}, {0, 3, {}, '-'}},
      {"rows 3..0 unshifted", 3, false, {.imin = 3, .imax = 0, .rscale = false}, false, 0, 0, {0, 3, {}, '-'}},
  };
  return c;
}

template <class V>
V value(double re, double im) {
  if constexpr (kvl::type_traits<V>::is_complex) {
    return V(re, im);
  } else {
    return V(re);
  }
}

template <class V>
V at(int32_t i, int32_t j) {
  return value<V>(10 * i + j, i);
}

template <class M>
struct Tri : kvl_test::ErrorStateTest {
  using V = typename M::value;
  using Coo = typename M::coo;
  void TearDown() override {
    kvl::alloc_fault::disarm();
    kvl_test::ErrorStateTest::TearDown();
  }
  // Every position of an n x n matrix, stored by columns (so not in row order), build state.
  static void full(Coo& a, int32_t n) {
    std::vector<coo_test::Triplet<V, int32_t>> t;
    for (int32_t j = 1; j <= n; ++j)
      for (int32_t i = 1; i <= n; ++i) t.push_back({i, j, at<V>(i, j)});
    coo_test::load<V, int32_t>(a, n, n, t);
  }
  static void expect(const Coo& o, const Out& want, int32_t dr, int32_t dc, int64_t room) {
    EXPECT_EQ(o.get_nrows(), want.m);
    EXPECT_EQ(o.get_ncols(), want.n);
    EXPECT_TRUE(o.is_asb());
    EXPECT_TRUE(o.is_by_rows());
    EXPECT_EQ(o.get_dupl(), kvl_dupl_add_);
    EXPECT_GE(o.ia.size(), room);
    ASSERT_EQ(o.get_nzeros(), static_cast<int32_t>(want.at.size()));
    for (std::size_t k = 0; k < want.at.size(); ++k) {
      const auto q = static_cast<int64_t>(k);
      EXPECT_EQ(o.ia[q], want.at[k].i) << "entry " << k + 1;
      EXPECT_EQ(o.ja[q], want.at[k].j) << "entry " << k + 1;
      EXPECT_EQ(o.val[q], at<V>(want.at[k].i + dr, want.at[k].j + dc)) << "entry " << k + 1;
    }
    EXPECT_EQ(o.is_triangle(), want.flag != '-');
    EXPECT_EQ(o.is_lower(), want.flag == 'L');
    EXPECT_EQ(o.is_upper(), want.flag == 'U');
    EXPECT_FALSE(o.is_unit());
    EXPECT_FALSE(o.is_symmetric());
  }
  // The operation of the case; returns info.
  static int32_t run(const Coo& a, const Case& c, Coo& main, Coo* comp) {
    int32_t info = -1;
    if (c.upper) {
      a.triu(main, info, c.opts, comp);
    } else {
      a.tril(main, info, c.opts, comp);
    }
    return info;
  }
};
TYPED_TEST_SUITE(Tri, coo_test::NarrowMembers);

TYPED_TEST(Tri, SplitsWindowsAndFlags) {
  using Coo = typename TestFixture::Coo;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    Coo a;
    TestFixture::full(a, c.size);
    const Coo copy = a;
    // Outputs that held something before: it is all lost.
    Coo main, comp;
    TestFixture::full(main, 2);
    main.set_unit(true), main.set_symmetric(true);
    comp = main;
    ASSERT_EQ(TestFixture::run(a, c, main, c.complement ? &comp : nullptr), 0);
    const int64_t room = c.size * c.size;
    TestFixture::expect(main, c.main, c.dr, c.dc, room);
    if (c.complement) TestFixture::expect(comp, c.comp, c.dr, c.dc, room);
    // Without the complement the main output is the same.
    if (c.complement) {
      Coo alone;
      ASSERT_EQ(TestFixture::run(a, c, alone, nullptr), 0);
      TestFixture::expect(alone, c.main, c.dr, c.dc, room);
    }
    EXPECT_EQ(coo_test::entries(a), coo_test::entries(copy));
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
}

TYPED_TEST(Tri, DuplicatesAddAndEmptySourcesGiveEmptyOutputs) {
  using V = typename TestFixture::V;
  using Coo = typename TestFixture::Coo;
  Coo a;
  coo_test::load<V, int32_t>(a, 3, 3,
                             {{2, 1, value<V>(1.5, 1)}, {1, 3, value<V>(4, 0)}, {2, 1, value<V>(2.25, -3)}});
  Coo l, u;
  int32_t info = -1;
  a.tril(l, info, {}, &u);
  ASSERT_EQ(info, 0);
  ASSERT_EQ(l.get_nzeros(), 1);
  EXPECT_EQ(l.val[0], value<V>(3.75, -2));
  ASSERT_EQ(u.get_nzeros(), 1);
  EXPECT_EQ(u.val[0], value<V>(4, 0));

  for (const bool allocated : {true, false}) {
    SCOPED_TRACE(allocated ? "allocated, no entries" : "null");
    Coo e;
    if (allocated) e.allocate_mnnz(4, 2, 0);
    a.triu(u, info, {.imax = 3}, &l);
    ASSERT_EQ(info, 0);
    e.triu(u, info, {.imax = 3}, &l);
    ASSERT_EQ(info, 0);
    for (const Coo* o : {&u, &l}) {
      EXPECT_EQ(o->get_nrows(), 3);
      EXPECT_EQ(o->get_ncols(), allocated ? 2 : 0);
      EXPECT_EQ(o->get_nzeros(), 0);
      EXPECT_TRUE(o->is_asb());
      EXPECT_EQ(o->ia.size(), 1);
    }
    EXPECT_TRUE(u.is_upper());
    EXPECT_TRUE(l.is_lower());
  }
}

// An output that is the source: the source is read before the outputs are reset.
TYPED_TEST(Tri, SourceAsOutput) {
  using Coo = typename TestFixture::Coo;
  for (const bool as_main : {true, false}) {
    SCOPED_TRACE(as_main ? "source as main" : "source as complement");
    Coo a, other;
    TestFixture::full(a, 3);
    int32_t info = -1;
    if (as_main) {
      a.tril(a, info, {}, &other);
    } else {
      a.tril(other, info, {}, &a);
    }
    ASSERT_EQ(info, 0);
    TestFixture::expect(as_main ? a : other, {3, 3, lower3, 'L'}, 0, 0, 9);
    TestFixture::expect(as_main ? other : a, {3, 3, {{1, 2}, {1, 3}, {2, 3}}, 'U'}, 0, 0, 9);
  }
}

// The steps' failures: no room for an output (4010 "allocate_mnnz" under the operation's
// name), and a failed normalisation of the complement, which ends the operation with its code
// and leaves the main output unnormalised.
TYPED_TEST(Tri, FailuresOfTheSteps) {
  using V = typename TestFixture::V;
  typename TestFixture::Coo a;
  TestFixture::full(a, 3);
  extract_test::expect_triangle_step_failures<typename TestFixture::Coo>(
      a, std::string(1, kvl::type_traits<V>::letter) + "_coo");
}

TEST(TriNames, ProcedureNamesCallTheCooBodies) {
  kvl_test::reset_error_state();
  kvl_z_coo_sparse_mat a, l, u;
  Tri<coo_test::Member<std::complex<double>, int32_t>>::full(a, 3);
  int32_t info = -1;
  kvl_z_coo_tril(a, l, info, {.diag = -1}, &u);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(l.get_nzeros(), 3);
  EXPECT_EQ(u.get_nzeros(), 6);
  kvl_z_coo_triu(a, u, info, {}, &l);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(u.get_nzeros(), 6);
  EXPECT_EQ(l.get_nzeros(), 3);
}

}  // namespace

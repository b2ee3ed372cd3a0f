// CSR triangles over the twelve classes: one table of splits, windows and shifts on full
// matrices (counts, shapes, order, values, sides and flags of both outputs), then windows
// outside the matrix, rows stored out of order, sources without entries, one object as both
// outputs, and the failures of the steps.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "tests/base/modules/serial/csr_test_support.hpp"
#include "tests/base/modules/serial/extract_test_support.hpp"
#include "tests/support/kvl_test_compressed.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

struct Pos {
  int64_t i, j;
};

// An expected output: shape, entry count, flag ('L' lower, 'U' upper, '-' none) and, where
// given, its entries in order (positions of the output).
struct Out {
  int64_t m, n, count;
  char flag;
  std::vector<Pos> at = {};
};

enum class Diag { given, top, bottom };  // bottom, top: -max and max of the width

struct Case {
  const char* what;
  int64_t nr, nc;  // the source: every position stored, value 10 i + j
  bool upper;      // triu (else tril)
  kvl::tri_opts<int64_t> opts;
  bool complement;
  Out main, comp = {};
  Diag diag = Diag::given;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> c = {
      {"tril", 4, 4, false, {}, false, {4, 4, 10, 'L'}},
      {"triu", 4, 4, true, {}, false, {4, 4, 10, 'U'}},
      {"tril with u", 4, 4, false, {}, true, {4, 4, 10, 'L'}, {4, 4, 6, 'U'}},
      {"tril, diag -1", 4, 4, false, {.diag = -1}, true, {4, 4, 6, 'L'}, {4, 4, 10, 'U'}},
      {"tril, diag 1", 4, 4, false, {.diag = 1}, true, {4, 4, 13, '-'}, {4, 4, 3, 'U'}},
      {"tril, diag -2", 4, 4, false, {.diag = -2}, true, {4, 4, 3, 'L'}, {4, 4, 13, '-'}},
      {"triu, diag 1", 4, 4, true, {.diag = 1}, true, {4, 4, 6, 'U'}, {4, 4, 10, 'L'}},
      {"triu, diag 2", 4, 4, true, {.diag = 2}, true, {4, 4, 3, 'U'}, {4, 4, 13, '-'}},
      {"triu, diag -1", 4, 4, true, {.diag = -1}, true, {4, 4, 13, '-'}, {4, 4, 3, 'L'}},
      {"rows 2..3, columns 2..4 of a 4 x 5", 4, 5, false, {.imin = 2, .imax = 3, .jmin = 2, .jmax = 4}, true,
       {2, 3, 3, 'L', {{1, 1}, {2, 1}, {2, 2}}}, {2, 3, 3, 'U', {{1, 2}, {1, 3}, {2, 3}}}},
      {"the same window unshifted", 4, 5, false,
       {.imin = 2, .imax = 3, .jmin = 2, .jmax = 4, .rscale = false, .cscale = false}, true,
       {3, 4, 3, 'L', {{2, 2}, {3, 2}, {3, 3}}}, {3, 4, 3, 'U', {{2, 3}, {2, 4}, {3, 4}}}},
      {"rows 3..4, columns 1..2", 4, 5, false, {.imin = 3, .imax = 4, .jmin = 1, .jmax = 2}, true,
       {2, 2, 4, '-', {{1, 1}, {1, 2}, {2, 1}, {2, 2}}}, {2, 2, 0, '-'}},
      {"rows and columns 3..4", 4, 4, false, {.imin = 3, .imax = 4, .jmin = 3, .jmax = 4}, false,
       {2, 2, 3, 'L', {{1, 1}, {2, 1}, {2, 2}}}},
      {"rows and columns 2..3, rows shifted only", 4, 4, false, {.imin = 2, .imax = 3, .jmin = 2, .jmax = 3,
       .cscale = false}, true, {2, 3, 3, '-', {{1, 2}, {2, 2}, {2, 3}}}, {2, 3, 1, '-', {{1, 3}}}},
      {"imax = imin - 1", 4, 4, true, {.imin = 3, .imax = 2}, true, {0, 4, 0, '-'}, {0, 4, 0, '-'}},
      {"imax = imin - 3", 4, 4, false, {.imin = 4, .imax = 1}, true, {0, 4, 0, '-'}, {0, 4, 0, '-'}},
      {"rows 3..6 unshifted", 4, 4, false, {.imin = 3, .imax = 6, .rscale = false, .cscale = false}, true,
       {6, 4, 7, '-'}, {6, 4, 1, '-', {{3, 4}}}},
      {"rows from 0", 4, 4, true, {.imin = 0, .imax = 2, .rscale = false}, false, {2, 4, 7, '-'}},
      {"columns beyond the matrix", 4, 4, false, {.jmin = -3, .jmax = 9, .cscale = false}, true,
       {4, 9, 10, '-'}, {4, 9, 6, '-'}},
      {"diag at the width's top", 4, 4, false, {}, true, {4, 4, 16, '-'}, {4, 4, 0, 'U'}, Diag::top},
      {"diag at the width's bottom", 4, 4, false, {}, true, {4, 4, 0, 'L'}, {4, 4, 16, '-'}, Diag::bottom},
      {"triu, diag at the width's top", 4, 4, true, {}, true, {4, 4, 0, 'U'}, {4, 4, 16, '-'}, Diag::top},
      {"triu, diag at the width's bottom", 4, 4, true, {}, true, {4, 4, 16, '-'}, {4, 4, 0, 'L'}, Diag::bottom},
  };
  return c;
}

template <class V>
V at(int64_t i, int64_t j) {
  if constexpr (kvl::type_traits<V>::is_complex) {
    return V(static_cast<double>(10 * i + j), static_cast<double>(i));
  } else {
    return V(static_cast<double>(10 * i + j));
  }
}

template <class M>
struct CsrTri : kvl_test::ErrorStateTest {
  using Mat = typename M::Mat;
  using V = typename M::value;
  using I = typename M::index;
  using Coo = typename M::coo;
  using member = M;
  void TearDown() override {
    kvl::alloc_fault::disarm();
    kvl_test::ErrorStateTest::TearDown();
  }
  // Every position of nr x nc stored; each row's columns in decreasing order when `reversed`.
  static void full(Mat& a, int64_t nr, int64_t nc, bool reversed = false) {
    std::vector<int64_t> irp{1}, ja;
    std::vector<double> val;
    for (int64_t i = 1; i <= nr; ++i) {
      for (int64_t k = 1; k <= nc; ++k) ja.push_back(reversed ? nc + 1 - k : k), val.push_back(0);
      irp.push_back(static_cast<int64_t>(ja.size()) + 1);
    }
    csr_test::set_csr(a, nr, nc, irp, ja, val);
    for (int64_t i = 1; i <= nr; ++i)
      for (int64_t k = irp[i - 1] - 1; k < irp[i] - 1; ++k) a.val[k] = at<V>(i, ja[k]);
  }
  static kvl::tri_opts<I> narrow(const Case& c) {
    const auto to = [](const std::optional<int64_t>& v) { return v ? std::optional<I>(static_cast<I>(*v)) : std::nullopt; };
    kvl::tri_opts<I> o{to(c.opts.diag), to(c.opts.imin), to(c.opts.imax), to(c.opts.jmin), to(c.opts.jmax),
                       c.opts.rscale, c.opts.cscale};
    if (c.diag == Diag::top) o.diag = std::numeric_limits<I>::max();
    if (c.diag == Diag::bottom) o.diag = static_cast<I>(-std::numeric_limits<I>::max());
    return o;
  }
  // o against want: shape, state, order, room, and each entry's value and side of the diagonal
  // (main: the side the operation keeps).
  static void expect(const Coo& o, const Out& want, const kvl::tri_opts<I>& opts, bool upper, bool main,
                     int64_t room) {
    EXPECT_EQ(o.get_nrows(), want.m);
    EXPECT_EQ(o.get_ncols(), want.n);
    EXPECT_TRUE(o.is_asb());
    EXPECT_TRUE(o.is_by_rows());
    EXPECT_EQ(o.get_dupl(), kvl_dupl_add_);
    EXPECT_GE(o.ia.size(), room);
    EXPECT_EQ(o.is_triangle(), want.flag != '-');
    EXPECT_EQ(o.is_lower(), want.flag == 'L');
    EXPECT_EQ(o.is_upper(), want.flag == 'U');
    EXPECT_FALSE(o.is_unit());
    ASSERT_EQ(o.get_nzeros(), want.count);
    const int64_t dr = opts.rscale.value_or(true) ? int64_t{opts.imin.value_or(1)} - 1 : 0;
    const int64_t dc = opts.cscale.value_or(true) ? int64_t{opts.jmin.value_or(1)} - 1 : 0;
    const __int128 diag = opts.diag.value_or(0);
    for (int64_t k = 0; k < want.count; ++k) {
      SCOPED_TRACE(testing::Message() << "entry " << k + 1);
      const int64_t i = o.ia[k], j = o.ja[k];
      if (!want.at.empty()) {
        EXPECT_EQ(i, want.at[k].i);
        EXPECT_EQ(j, want.at[k].j);
      }
      if (k > 0) {
        EXPECT_TRUE(o.ia[k - 1] < i || (o.ia[k - 1] == i && o.ja[k - 1] < j));
      }
      EXPECT_EQ(o.val[k], at<V>(i + dr, j + dc));
      const __int128 d = __int128{j + dc} - (i + dr);
      const bool keeps = upper ? d >= diag : d <= diag;
      EXPECT_EQ(keeps, main);
    }
  }
  static int32_t run(const Mat& a, bool upper, const kvl::tri_opts<I>& o, Coo& main, Coo* comp) {
    int32_t info = -1;
    if (upper) {
      a.triu(main, info, o, comp);
    } else {
      a.tril(main, info, o, comp);
    }
    return info;
  }
};
TYPED_TEST_SUITE(CsrTri, csr_test::Classes);

TYPED_TEST(CsrTri, SplitsWindowsAndFlags) {
  using Coo = typename TestFixture::Coo;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    for (const bool reversed : {false, true}) {
      SCOPED_TRACE(reversed ? "columns stored in decreasing order" : "columns in order");
      typename TestFixture::Mat a;
      TestFixture::full(a, c.nr, c.nc, reversed);
      const auto before = csr_test::entries(a);
      // Outputs that held something before: all of it is lost.
      Coo main, comp;
      main.allocate_mnnz(2, 2, 3);
      main.set_unit(true), main.set_symmetric(true), main.set_triangle(true), main.set_upper(true);
      comp = main;
      const auto o = TestFixture::narrow(c);
      ASSERT_EQ(TestFixture::run(a, c.upper, o, main, c.complement ? &comp : nullptr), 0);
      const int64_t room = c.nr * c.nc;
      TestFixture::expect(main, c.main, o, c.upper, true, room);
      if (c.complement) {
        TestFixture::expect(comp, c.comp, o, c.upper, false, room);
        EXPECT_FALSE(comp.is_symmetric());
        // Without the complement the main output is the same.
        Coo alone;
        ASSERT_EQ(TestFixture::run(a, c.upper, o, alone, nullptr), 0);
        TestFixture::expect(alone, c.main, o, c.upper, true, room);
      }
      EXPECT_EQ(csr_test::entries(a), before);
      EXPECT_EQ(kvl_test::csr_fault(a), "");
      EXPECT_EQ(kvl_get_numerr(), 0);
    }
  }
}

// Sources without entries (null, just allocated, pointers that do not describe the arrays):
// empty outputs of the requested shape, each with room for one entry. Repeated positions of a
// trusted source are added.
TYPED_TEST(CsrTri, EmptySourcesAndRepeatedPositions) {
  using V = typename TestFixture::V;
  using Coo = typename TestFixture::Coo;
  for (int which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    typename TestFixture::Mat a;
    if (which == 1) a.allocate_mnnz(3, 2, 5);
    if (which == 2) csr_test::set_csr(a, 3, 2, {1, 2, 3, 7}, {1, 2}, {1, 2});
    Coo l, u;
    int32_t info = -1;
    a.triu(u, info, {.imax = 3}, &l);
    ASSERT_EQ(info, 0);
    for (const Coo* o : {&u, &l}) {
      EXPECT_EQ(o->get_nrows(), 3);
      EXPECT_EQ(o->get_ncols(), which == 0 ? 0 : 2);
      EXPECT_EQ(o->get_nzeros(), 0);
      EXPECT_TRUE(o->is_asb());
      EXPECT_EQ(o->ia.size(), 1);
    }
    EXPECT_TRUE(u.is_upper());
    EXPECT_TRUE(l.is_lower());
  }
  typename TestFixture::Mat a;
  csr_test::set_csr(a, 2, 2, {1, 3, 4}, {2, 2, 1}, {1.5, 2.25, 4});
  Coo l, u;
  int32_t info = -1;
  a.tril(l, info, {}, &u);
  ASSERT_EQ(info, 0);
  ASSERT_EQ(u.get_nzeros(), 1);
  EXPECT_EQ(u.val[0], V(3.75));
  ASSERT_EQ(l.get_nzeros(), 1);
  EXPECT_EQ(u.ia.size(), 3);  // room for every stored entry, not trimmed
}

// Pointers that decrease between the first and the last: each row's stretch is clipped to
// what the rows before it left, nothing read twice.
TYPED_TEST(CsrTri, PointersThatDecreaseReadNothingTwice) {
  using Coo = typename TestFixture::Coo;
  typename TestFixture::Mat a;
  csr_test::set_csr(a, 3, 4, {1, 4, 2, 4}, {1, 2, 3}, {11, 12, 13});
  Coo l, u;
  int32_t info = -1;
  a.tril(l, info, {}, &u);
  ASSERT_EQ(info, 0);
  ASSERT_EQ(l.get_nzeros(), 1);
  EXPECT_EQ(l.ja[0], 1);
  EXPECT_EQ(l.val[0], typename TestFixture::V(11));
  ASSERT_EQ(u.get_nzeros(), 2);
  EXPECT_EQ(u.ia[1], 1);
  EXPECT_EQ(u.ja[1], 3);
  EXPECT_EQ(u.val[1], typename TestFixture::V(13));
}

// One object given as both outputs takes the main part only.
TYPED_TEST(CsrTri, OneObjectAsBothOutputs) {
  using Coo = typename TestFixture::Coo;
  typename TestFixture::Mat a;
  TestFixture::full(a, 4, 4);
  Coo l;
  int32_t info = -1;
  a.tril(l, info, {}, &l);
  ASSERT_EQ(info, 0);
  TestFixture::expect(l, {4, 4, 10, 'L'}, {}, false, true, 16);
}

// The steps' failures (the shared frame's) under "?_csr_tril".
TYPED_TEST(CsrTri, FailuresOfTheSteps) {
  typename TestFixture::Mat a;
  TestFixture::full(a, 3, 3, true);
  extract_test::expect_triangle_step_failures<typename TestFixture::Coo>(a, TestFixture::member::prefix() + "_csr");
}

TEST(CsrTriNames, ProcedureNamesCallTheCsrBodies) {
  kvl_test::reset_error_state();
  kvl_c_ecsr_sparse_mat a;
  CsrTri<csr_test::Member<std::complex<float>, int32_t, true>>::full(a, 3, 3);
  kvl_c_coo_sparse_mat l, u;
  int32_t info = -1;
  kvl_c_csr_tril(a, l, info, {.diag = -1}, &u);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(l.get_nzeros(), 3);
  EXPECT_EQ(u.get_nzeros(), 6);
  kvl_ld_csr_sparse_mat b;
  CsrTri<csr_test::Member<double, int64_t>>::full(b, 3, 3);
  kvl_ld_coo_sparse_mat lu, ll;
  kvl_ld_csr_triu(b, lu, info, {}, &ll);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(lu.get_nzeros(), 6);
  EXPECT_EQ(ll.get_nzeros(), 3);
}

}  // namespace

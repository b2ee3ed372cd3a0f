// CSR row and pattern extraction over the twelve classes (ECSR inherits CSR's): one table of
// windows, shifts, renumberings and appends through both operations on a 4 x 5 matrix, then
// the refusals (made before anything is written), growth, the 4-byte arrays that do not grow,
// storage order, matrices without rows to give, and random windows against a plain filter.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "tests/base/modules/serial/csr_test_support.hpp"
#include "tests/base/modules/serial/compressed_test_support.hpp"
#include "tests/base/modules/serial/extract_test_support.hpp"
#include "tests/support/kvl_test_compressed.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using extract_test::Ent;
using extract_test::value;

// The source: row 1 (1,1) 11, (1,4) 14; row 2 (2,2) 22, (2,3) 23, (2,5) 25; row 3 empty;
// row 4 (4,1) 41, (4,5) 45.
template <class M>
void source(M& a) {
  csr_test::set_csr(a, 4, 5, {1, 3, 6, 6, 8}, {1, 4, 2, 3, 5, 1, 5}, {0, 0, 0, 0, 0, 0, 0});
  const double v[] = {11, 14, 22, 23, 25, 41, 45};
  using V = typename std::remove_reference_t<decltype(a.val)>::value_type;
  for (int64_t k = 0; k < 7; ++k) a.val[k] = value<V>(v[k]);
}

// Five old entries that appending keeps.
const std::vector<Ent> old5 = {{9, 9, 1}, {8, 8, 2}, {7, 7, 3}, {6, 6, 4}, {5, 5, 5}};

using Case = extract_test::RowCase;

const std::vector<Ent> rows24 = {{2, 2, 22}, {2, 3, 23}, {2, 5, 25}, {4, 1, 41}, {4, 5, 45}};

const std::vector<Case>& cases() {
  static const std::vector<Case> c = {
      {.what = "rows 2..4", .imin = 2, .imax = 4, .want = rows24},
      {.what = "imax beyond the rows", .imin = 2, .imax = 9, .want = rows24},
      {.what = "rows beyond the matrix", .imin = 5, .imax = 6},
      {.what = "the empty row", .imin = 3, .imax = 3},
      {.what = "columns 2..4", .imin = 1, .imax = 4, .jmin = 2, .jmax = 4,
       .want = {{1, 4, 14}, {2, 2, 22}, {2, 3, 23}}},
      {.what = "columns from 2, both shifted", .imin = 2, .imax = 4, .jmin = 2, .rscale = true, .cscale = true,
       .want = {{1, 1, 22}, {1, 2, 23}, {1, 4, 25}, {3, 4, 45}}},
      {.what = "cscale without jmin", .imin = 4, .imax = 4, .cscale = true, .want = {{4, 1, 41}, {4, 5, 45}}},
      {.what = "append after 5", .imin = 3, .imax = 4, .append = true, .nzin = 5, .prefill = true, .at = 5,
       .want = {{4, 1, 41}, {4, 5, 45}}},
      {.what = "append shifts only the new entries", .imin = 3, .imax = 4, .rscale = true, .append = true, .nzin = 5,
       .prefill = true, .at = 5, .want = {{2, 1, 41}, {2, 5, 45}}},
      {.what = "append without nzin", .imin = 3, .imax = 4, .append = true, .prefill = true,
       .want = {{4, 1, 41}, {4, 5, 45}}},
      {.what = "nzin without append", .imin = 3, .imax = 4, .nzin = 5, .prefill = true,
       .want = {{4, 1, 41}, {4, 5, 45}}},
      {.what = "append to an empty window of rows", .imin = 5, .imax = 9, .append = true, .nzin = 5,
       .prefill = true, .at = 5},
      {.what = "renumbered", .imin = 4, .imax = 4, .iren = {10, 20, 30, 40, 50},
       .want = {{40, 10, 41}, {40, 50, 45}}},
      {.what = "imin 0: row 0 is absent, shifts from imin", .imin = 0, .imax = 2, .rscale = true,
       .want = {{2, 1, 11}, {2, 4, 14}, {3, 2, 22}, {3, 3, 23}, {3, 5, 25}}},
      {.what = "a column window between two entries", .imin = 1, .imax = 4, .jmin = 2, .jmax = 2,
       .want = {{2, 2, 22}}},
      {.what = "jmax below jmin", .imin = 1, .imax = 4, .jmin = 3, .jmax = 2, .prefill = true},
  };
  return c;
}

template <class M>
using CsrGetrow = extract_test::GetrowTest<M>;
TYPED_TEST_SUITE(CsrGetrow, csr_test::Classes);

TYPED_TEST(CsrGetrow, WindowsShiftsRenumberingsAndAppends) {
  typename TestFixture::Mat a;
  source(a);
  extract_test::run_windows<lines_test::rows>(a, cases(), old5);
}

// Each refusal: its code and record (none for info 2), nz 0, the arrays as they were.
TYPED_TEST(CsrGetrow, RefusalsWriteNothing) {
  const std::vector<extract_test::Refusal> refusals = {
      {"iren with rscale", 4, 4, {10, 20, 30, 40, 50}, true, {}, 583, {0}, {0}, "iren (rscale.or.cscale)"},
      {"negative nzin", 1, 4, {}, false, -1, 10, {13, -1}, {12, -1}, ""},
      {"iren short of a column", 1, 1, {1, 2, 3}, false, {}, 36, {11, 3, 4}, {10, 3, 4}, ""},
      {"iren short of a row", 4, 4, {1, 2, 3}, false, {}, 36, {11, 3, 5}, {10, 3, 5}, ""},
      {"negative imin", -1, 2, {}, false, {}, 2, {}, {}, ""},
  };
  typename TestFixture::Mat a;
  source(a);
  extract_test::run_refusals(a, refusals, std::vector<Ent>(old5.begin(), old5.begin() + 2));
}

// The refusal's report under the print action, and the empty window that comes first.
TYPED_TEST(CsrGetrow, ManyOptionsReportedAndTheEmptyWindowFirst) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  typename TestFixture::Mat a;
  source(a);
  const std::vector<I> iren = {10, 20, 30, 40, 50};
  kvl::Array1<I> ia, ja;
  kvl::Array1<V> val;
  I nz = -7;
  int32_t info = -1;
  kvl_set_erraction(kvl_act_print_);
  a.csgetrow(2, 1, nz, ia, ja, val, info, {.iren = std::span<const I>(iren), .rscale = true});
  EXPECT_EQ(info, 0);
  EXPECT_EQ(nz, 0);
  EXPECT_EQ(kvl_get_numerr(), 0);
  const std::string err = kvl_test::stderr_of(
      [&] { a.csgetrow(4, 4, nz, ia, ja, val, info, {.iren = std::span<const I>(iren), .rscale = true}); });
  EXPECT_EQ(info, 583);
  EXPECT_NE(err.find("unknown error (583) in subroutine csget"), std::string::npos) << err;
  EXPECT_NE(err.find("iren (rscale.or.cscale)"), std::string::npos) << err;
  EXPECT_EQ(kvl_get_numerr(), 0);
  EXPECT_FALSE(ia.allocated());
  EXPECT_EQ(csr_test::action(), kvl_act_print_);
}

// Growth: once, to nzin + the entries of the rows (the column window may take fewer); its
// failures keep kvl_ensure_size's code and record; a length the width cannot count is 4010
// "kvl_ensure_size" with nothing grown.
TYPED_TEST(CsrGetrow, GrowthAndItsFailures) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  typename TestFixture::Mat a;
  source(a);
  {
    kvl::Array1<I> ia, ja;
    kvl::Array1<V> val;
    I nz = 0;
    int32_t info = -1;
    a.csgetrow(1, 2, nz, ia, ja, val, info, {.jmin = 4});
    ASSERT_EQ(info, 0);
    EXPECT_EQ(nz, 2);
    EXPECT_EQ(ia.size(), 5);  // rows 1..2 store five
    EXPECT_EQ(ja.size(), 5);
    EXPECT_EQ(val.size(), 5);
  }
  extract_test::expect_failed_growth<V, I>(a, I(1), I(4));
  {
    kvl::Array1<I> ia, ja;
    I nz = -7;
    int32_t info = -1;
    a.csgetptn(1, 4, nz, ia, ja, info,
               {.append = true, .nzin = static_cast<I>(std::numeric_limits<I>::max() - 3)});
    EXPECT_EQ(info, 4010);
    EXPECT_EQ(nz, 0);
    EXPECT_FALSE(ia.allocated());
    kvl_test::expect_error_records({{4010, "csget", "kvl_ensure_size"}});
  }
}

// chksz false (4-byte csgetrow): the arrays must hold nzin + what the window yields; they are
// never grown.
template <class M>
using CsrGetrowNarrow = CsrGetrow<M>;
using Narrow = ::testing::Types<csr_test::Member<double, int32_t>, csr_test::Member<std::complex<float>, int32_t>,
                                csr_test::Member<float, int32_t, true>>;
TYPED_TEST_SUITE(CsrGetrowNarrow, Narrow);

TYPED_TEST(CsrGetrowNarrow, WithoutGrowth) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  typename TestFixture::Mat a;
  source(a);
  struct Lengths {
    int64_t ia, ja, val;
    std::optional<I> jmax;
    int32_t arg;  // 0: accepted
    int64_t needed;
  };
  // Row 2 stores three entries; with jmax 3 it yields two.
  for (const Lengths& l : std::vector<Lengths>{{2, 2, 2, {}, 5, 3},
                                               {3, 2, 3, {}, 6, 3},
                                               {3, 3, 2, {}, 7, 3},
                                               {2, 2, 2, I(3), 0, 2},
                                               {3, 3, 3, {}, 0, 3}}) {
    SCOPED_TRACE(testing::Message() << l.ia << " " << l.ja << " " << l.val);
    kvl::Array1<I> ia, ja;
    kvl::Array1<V> val;
    ia.allocate(l.ia), ja.allocate(l.ja), val.allocate(l.val);
    const I* where = ia.data();
    I nz = -7;
    int32_t info = -1;
    a.csgetrow(2, 2, nz, ia, ja, val, info, {.jmax = l.jmax, .chksz = false});
    EXPECT_EQ(ia.size(), l.ia);
    EXPECT_EQ(ja.size(), l.ja);
    EXPECT_EQ(val.size(), l.val);
    EXPECT_EQ(ia.data(), where);
    if (l.arg == 0) {
      EXPECT_EQ(info, 0);
      ASSERT_EQ(nz, l.needed);
      extract_test::expect_at<V, I>(ia, ja, &val, 0,
                             std::vector<Ent>(rows24.begin(), rows24.begin() + static_cast<int64_t>(l.needed)));
    } else {
      EXPECT_EQ(info, 36);
      EXPECT_EQ(nz, 0);
      const int64_t len = l.arg == 5 ? l.ia : l.arg == 6 ? l.ja : l.val;
      kvl_test::expect_error_records({{36, "csget", "", {l.arg, len, l.needed}}});
    }
  }
}

// Storage order is kept (nothing sorted or merged); matrices without rows to give (null, just
// allocated, pointers that do not describe the arrays) give nothing and fail nothing.
TYPED_TEST(CsrGetrow, StorageOrderAndNoRowsToGive) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  {
    typename TestFixture::Mat a;
    // A trusted row with its columns 5, 2, and a repeated position in row 2.
    csr_test::set_csr(a, 2, 5, {1, 3, 5}, {5, 2, 3, 3}, {1, 2, 3, 4});
    kvl::Array1<I> ia, ja;
    kvl::Array1<V> val;
    I nz = 0;
    int32_t info = -1;
    a.csgetrow(1, 2, nz, ia, ja, val, info);
    ASSERT_EQ(info, 0);
    ASSERT_EQ(nz, 4);
    extract_test::expect_at<V, I>(ia, ja, nullptr, 0, {{1, 5, 0}, {1, 2, 0}, {2, 3, 0}, {2, 3, 0}});
    EXPECT_EQ(val[0], V(1));
    EXPECT_EQ(val[3], V(4));
  }
  for (int which = 0; which < 4; ++which) {
    SCOPED_TRACE(which);
    typename TestFixture::Mat a;
    if (which == 1) a.allocate_mnnz(4, 5, 8);
    if (which == 2) csr_test::set_csr(a, 2, 5, {0, 1, 2}, {1, 2}, {1, 2});        // first pointer 0
    if (which == 3) csr_test::set_csr(a, 2, 5, {1, 2, 9}, {1, 2}, {1, 2});        // beyond the arrays
    kvl::Array1<I> ia, ja;
    kvl::Array1<V> val;
    I nz = -7;
    int32_t info = -1;
    a.csgetrow(1, 4, nz, ia, ja, val, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(nz, 0);
    EXPECT_FALSE(ia.allocated());
    a.csgetptn(1, 4, nz, ia, ja, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(nz, 0);
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
}

// Pointers between the first and the last that decrease, or pass the entries: each row's
// stretch is clipped to what the rows before it left and to the entries, so nothing is read
// twice or beyond (both copies: whole rows inside the column window, and entry by entry).
TYPED_TEST(CsrGetrow, PointersThatDecreaseReadNothingTwice) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  struct Shape {
    std::vector<int64_t> irp;
    I imin, imax;
    std::optional<I> jmax;
    std::vector<Ent> want;
  };
  const std::vector<Shape> shapes = {
      {{1, 4, 2, 4}, 1, 3, {}, {{1, 1, 1}, {1, 2, 2}, {1, 3, 3}}},
      {{1, 4, 2, 4}, 1, 3, I(2), {{1, 1, 1}, {1, 2, 2}}},
      {{1, 4, 2, 4}, 2, 3, {}, {}},
      {{1, 2, 9, 4}, 1, 3, {}, {{1, 1, 1}, {2, 2, 2}, {2, 3, 3}}},
      {{1, 2, 9, 4}, 2, 3, I(3), {{2, 2, 2}, {2, 3, 3}}},
  };
  for (const Shape& sh : shapes) {
    SCOPED_TRACE(testing::Message() << sh.imin << ".." << sh.imax);
    typename TestFixture::Mat a;
    csr_test::set_csr(a, 3, 4, sh.irp, {1, 2, 3}, {1, 2, 3});
    kvl::Array1<I> ia, ja;
    kvl::Array1<V> val;
    I nz = -7;
    int32_t info = -1;
    a.csgetrow(sh.imin, sh.imax, nz, ia, ja, val, info, {.jmax = sh.jmax});
    EXPECT_EQ(info, 0);
    ASSERT_EQ(nz, static_cast<I>(sh.want.size()));
    extract_test::expect_at<V, I>(ia, ja, nullptr, 0, sh.want);
    for (std::size_t k = 0; k < sh.want.size(); ++k) EXPECT_EQ(val[static_cast<int64_t>(k)], V(sh.want[k].v));
  }
}

// Random matrices (columns in any order within a row, rows long enough that the copy's
// stretches cross its chunks) and random windows, against a plain loop over the arrays.
TYPED_TEST(CsrGetrow, RandomWindowsAgainstAFilter) {
  using I = typename TestFixture::I;
  using V = typename TestFixture::V;
  std::mt19937_64 rng(11);
  const int64_t nr = 3000, nc = 60;
  std::vector<int64_t> irp{1}, ja;
  std::vector<double> val;
  for (int64_t i = 1; i <= nr; ++i) {
    const int64_t len = static_cast<int64_t>(rng() % (i % 7 == 0 ? 1 : 12));
    for (int64_t k = 0; k < len; ++k) ja.push_back(1 + static_cast<int64_t>(rng() % nc)), val.push_back(double(ja.size()));
    irp.push_back(static_cast<int64_t>(ja.size()) + 1);
  }
  typename TestFixture::Mat a;
  csr_test::set_csr(a, nr, nc, irp, ja, val);
  ASSERT_EQ(kvl_test::csr_fault(a), "");
  std::vector<I> iren(nr);
  for (int64_t k = 0; k < nr; ++k) iren[k] = static_cast<I>(2 * k + 1);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const I imin = static_cast<I>(rng() % (nr + 2)), imax = static_cast<I>(imin + rng() % 2500);
    const bool full = round % 3 == 0;
    const I jmin = full ? I(1) : static_cast<I>(1 + rng() % nc);
    const I jmax = full ? static_cast<I>(nc) : static_cast<I>(jmin + rng() % nc);
    const int mode = round % 4;  // 0 plain, 1 shifted, 2 renumbered, 3 appended
    std::vector<Ent> want;
    for (int64_t i = std::max<int64_t>(imin, 1); i <= std::min<int64_t>(imax, nr); ++i)
      for (int64_t k = irp[i - 1] - 1; k < irp[i] - 1; ++k) {
        const int64_t j = ja[k];
        if (j < jmin || j > jmax) continue;
        if (mode == 1) want.push_back({i - imin + 1, j - jmin + 1, val[k]});
        else if (mode == 2) want.push_back({2 * i - 1, 2 * j - 1, val[k]});
        else want.push_back({i, j, val[k]});
      }
    kvl::Array1<I> ia, ja_out;
    kvl::Array1<V> v;
    const std::vector<Ent> old2(old5.begin(), old5.begin() + 2);
    if (mode == 3) extract_test::prefill<V, I>(old2, ia, ja_out, &v);
    kvl::row_opts<I> o{.jmin = jmin, .jmax = jmax};
    if (mode == 1) o.rscale = true, o.cscale = true;
    if (mode == 2) o.iren = std::span<const I>(iren);
    if (mode == 3) o.append = true, o.nzin = I(2);
    I nz = -7;
    int32_t info = -1;
    a.csgetrow(imin, imax, nz, ia, ja_out, v, info, o);
    ASSERT_EQ(info, 0);
    ASSERT_EQ(nz, static_cast<I>(want.size()));
    for (std::size_t k = 0; k < want.size(); ++k) {
      const int64_t q = (mode == 3 ? 2 : 0) + static_cast<int64_t>(k);
      ASSERT_EQ(std::make_tuple(int64_t{ia[q]}, int64_t{ja_out[q]}, v[q]),
                std::make_tuple(want[k].i, want[k].j, V(want[k].v)))
          << "entry " << k + 1;
    }
  }
}

TEST(CsrGetrowNames, ProcedureNamesCallTheCsrBodies) {
  kvl_test::reset_error_state();
  kvl_z_ecsr_sparse_mat a;
  source(a);
  kvl::Array1<int32_t> ia, ja;
  kvl::Array1<std::complex<double>> val;
  int32_t nz = 0, info = -1;
  kvl_z_csr_csgetrow(2, 2, a, nz, ia, ja, val, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(nz, 3);
  EXPECT_EQ(val[2], value<std::complex<double>>(25));
  kvl_lc_csr_sparse_mat b;
  source(b);
  kvl::Array1<int64_t> lia, lja;
  int64_t lnz = 0;
  kvl_lc_csr_csgetptn(1, 4, b, lnz, lia, lja, info, {.jmin = 5});
  ASSERT_EQ(info, 0);
  EXPECT_EQ(lnz, 2);
  EXPECT_EQ(lia[1], 4);
}

}  // namespace

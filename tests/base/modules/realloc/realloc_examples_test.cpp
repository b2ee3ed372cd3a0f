// Reallocation in one and two dimensions, two arrays and the scalar form: the worked cases.
#include <optional>

#include "realloc_support.hpp"

using realloc_test::make1;
using realloc_test::make2;
using realloc_test::values;
using Realloc = realloc_test::ErrorFixture;

namespace {

struct Rk1Case {
  const char* what;
  std::optional<int64_t> old_lb;  // absent array when empty
  std::vector<double> old_vals;
  int32_t len;
  std::optional<int32_t> lb;
  std::optional<double> pad;
  int64_t want_lb;
  std::vector<double> want_lead;  // the defined leading elements
  bool same_storage;
};

const Rk1Case rk1_cases[] = {
    {"absent, padded", std::nullopt, {}, 5, std::nullopt, 7.0, 1, {7, 7, 7, 7, 7}, false},
    {"grow to new lower bound", 3, {10, 11, 12, 13}, 6, 2, 9.0, 2, {10, 11, 12, 13, 9, 9}, false},
    {"shrink", 1, {1, 2, 3, 4, 5}, 3, std::nullopt, std::nullopt, 1, {1, 2, 3}, false},
    {"no change despite pad", 1, {1, 2, 3, 4}, 4, std::nullopt, 9.0, 1, {1, 2, 3, 4}, true},
    {"no lb moves to 1", 0, {1, 2, 3, 4}, 4, std::nullopt, std::nullopt, 1, {1, 2, 3, 4}, false},
    {"grow without pad", 1, {1, 2}, 4, std::nullopt, std::nullopt, 1, {1, 2}, false},
    {"to empty", 1, {1, 2}, 0, std::nullopt, std::nullopt, 1, {}, false},
};

class Realloc1 : public realloc_test::ErrorFixture, public ::testing::WithParamInterface<Rk1Case> {};

TEST_P(Realloc1, WorkedCase) {
  const Rk1Case& c = GetParam();
  kvl::Array1<double> a;
  if (c.old_lb) a = make1(*c.old_lb, c.old_vals);
  const double* before = a.data();
  int32_t info = -1;
  kvl_realloc(c.len, a, info, c.pad, c.lb);
  ASSERT_EQ(info, 0);
  ASSERT_TRUE(a.allocated());
  EXPECT_EQ(a.lbound(), c.want_lb);
  EXPECT_EQ(a.extent(), c.len);
  EXPECT_EQ(values(a, static_cast<int64_t>(c.want_lead.size())), c.want_lead);
  if (c.same_storage) {
    EXPECT_EQ(a.data(), before);
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}
INSTANTIATE_TEST_SUITE_P(Cases, Realloc1, ::testing::ValuesIn(rk1_cases));

TEST_F(Realloc, EmptyArrayLowerBoundReadsAsOne) {
  kvl::Array1<double> a;
  ASSERT_TRUE(a.allocate({5}, {0}));
  const double* before = a.data();
  int32_t info = -1;
  kvl_realloc(0, a, info);  // lower bound of an empty dimension reads as 1: nothing to do
  EXPECT_EQ(info, 0);
  EXPECT_EQ(a.data(), before);
  EXPECT_EQ(a.lbound(), 5);
  kvl_realloc(int64_t{0}, a, info, std::nullopt, int64_t{5});
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(a.allocated());
  EXPECT_EQ(a.extent(), 0);
  EXPECT_EQ(a.lbound(), 5);
}

struct Rk2Case {
  const char* what;
  int64_t lb1, lb2, rows, cols;
  std::vector<double> old_cm;  // column-major
  int32_t len1, len2;
  std::optional<int32_t> nlb1, nlb2;
  std::optional<double> pad;
  std::vector<double> want_cm;  // full new contents, column-major
  bool same_storage;
};

const Rk2Case rk2_cases[] = {
    {"grow both, padded", 1, 1, 3, 2, {11, 21, 31, 12, 22, 32}, 4, 3, std::nullopt, std::nullopt, 9.0,
     {11, 21, 31, 9, 12, 22, 32, 9, 9, 9, 9, 9}, false},
    // rows (1,2), (3,4), (5,6), (7,8) become rows (1,2,9) and (3,4,9)
    {"fewer rows, more columns", 1, 1, 4, 2, {1, 3, 5, 7, 2, 4, 6, 8}, 2, 3, std::nullopt, std::nullopt, 9.0,
     {1, 3, 2, 4, 9, 9}, false},
    {"no rows", 1, 1, 2, 2, {1, 2, 3, 4}, 0, 3, std::nullopt, std::nullopt, 5.0, {}, false},
    // rows 0..2, columns 5..6: (0,5) becomes (1,1), (2,6) becomes (3,2)
    {"renumbered bounds", 0, 5, 3, 2, {1, 2, 3, 4, 5, 6}, 3, 2, 1, 1, std::nullopt, {1, 2, 3, 4, 5, 6}, false},
    {"no change", 1, 1, 2, 2, {1, 2, 3, 4}, 2, 2, std::nullopt, std::nullopt, 9.0, {1, 2, 3, 4}, true},
    {"more rows, fewer columns", 1, 1, 2, 4, {1, 2, 3, 4, 5, 6, 7, 8}, 3, 2, std::nullopt, std::nullopt, 9.0,
     {1, 2, 9, 3, 4, 9}, false},
    {"fewer rows, more elements", 1, 1, 3, 2, {1, 2, 3, 4, 5, 6}, 2, 5, std::nullopt, std::nullopt, 9.0,
     {1, 2, 4, 5, 9, 9, 9, 9, 9, 9}, false},
    {"fewer rows, same columns", 1, 1, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 1, 3, std::nullopt, std::nullopt, 9.0,
     {1, 4, 7}, false},
};

class Realloc2 : public realloc_test::ErrorFixture, public ::testing::WithParamInterface<Rk2Case> {};

TEST_P(Realloc2, WorkedCase) {
  const Rk2Case& c = GetParam();
  kvl::Array2<double> a = make2(c.lb1, c.lb2, c.rows, c.cols, c.old_cm);
  const double* before = a.data();
  int32_t info = -1;
  kvl_realloc(c.len1, c.len2, a, info, c.pad, c.nlb1, c.nlb2);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(a.extent(1), c.len1);
  EXPECT_EQ(a.extent(2), c.len2);
  if (c.nlb1) {
    EXPECT_EQ(a.lbound(1), *c.nlb1);
  }
  if (c.same_storage) {
    EXPECT_EQ(a.data(), before);
  }
  EXPECT_EQ(values(a), c.want_cm);
}
INSTANTIATE_TEST_SUITE_P(Cases, Realloc2, ::testing::ValuesIn(rk2_cases));

TEST_F(Realloc, RenumberedElementsKeepTheirPlace) {
  kvl::Array2<double> a = make2<double>(0, 5, 3, 2, {1, 2, 3, 4, 5, 6});
  const double first = a(0, 5), last = a(2, 6);
  int32_t info = -1;
  kvl_r_m_d_rk2(3, 2, a, info, std::nullopt, 1, 1);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(a(1, 1), first);
  EXPECT_EQ(a(3, 2), last);
}

// Blocks of tens of MiB, which the allocator may move by remapping pages rather than copying:
// the kept elements, the pad and the bounds after growing, shrinking and renumbering.
TEST_F(Realloc, LargeBlocksKeepContentsAcrossResizes) {
  constexpr int64_t n = int64_t{1} << 22;  // 32 MiB of doubles
  kvl::Array1<double> a;
  int32_t info = -1;
  kvl_realloc(n, a, info, 0.0);
  ASSERT_EQ(info, 0);
  for (int64_t k = 0; k < n; ++k) a[k] = static_cast<double>(k);
  const auto lead_kept = [](const kvl::Array1<double>& v, int64_t count) {
    for (int64_t k = 0; k < count; ++k)
      if (v[k] != static_cast<double>(k)) return false;
    return true;
  };
  kvl_realloc(n + n / 4, a, info, -1.0, int64_t{-3});
  ASSERT_EQ(info, 0);
  EXPECT_EQ(a.lbound(), -3);
  EXPECT_EQ(a.ubound(), n + n / 4 - 4);
  EXPECT_TRUE(lead_kept(a, n));
  EXPECT_EQ(a(n - 4), static_cast<double>(n - 1));
  EXPECT_EQ(a(n - 3), -1.0);
  EXPECT_EQ(a(n + n / 4 - 4), -1.0);
  kvl_realloc(n / 2, a, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(a.lbound(), 1);
  EXPECT_EQ(a.size(), n / 2);
  EXPECT_TRUE(lead_kept(a, n / 2));

  // Two dimensions with the leading extent kept: whole columns are added or dropped.
  constexpr int64_t rows = 1024, cols = 4096;
  kvl::Array2<double> m;
  kvl_realloc(rows, cols, m, info);
  ASSERT_EQ(info, 0);
  for (int64_t k = 0; k < rows * cols; ++k) m[k] = static_cast<double>(k);
  kvl_realloc(rows, cols + 1000, m, info, 7.0, int64_t{0}, int64_t{2});
  ASSERT_EQ(info, 0);
  EXPECT_EQ(m.lbound(1), 0);
  EXPECT_EQ(m.lbound(2), 2);
  EXPECT_EQ(m(0, 2), 0.0);
  EXPECT_EQ(m(rows - 1, cols + 1), static_cast<double>(rows * cols - 1));
  EXPECT_EQ(m(0, cols + 2), 7.0);
  EXPECT_EQ(m(rows - 1, cols + 1001), 7.0);
  kvl_realloc(rows, cols / 2, m, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(m.extent(2), cols / 2);
  EXPECT_EQ(m(rows, cols / 2), static_cast<double>(rows * cols / 2 - 1));
}

// A large two-dimensional block whose leading extent changes: the kept columns move within
// the block, and every element is either its old value or the pad.
TEST_F(Realloc, LargeBlockKeepsColumnsAcrossNewLeadingExtents) {
  constexpr int64_t rows = 1000, cols = 4000;  // 32 MB of doubles
  const auto code = [](int64_t i, int64_t j) { return static_cast<double>(i * 65536 + j); };
  kvl::Array2<double> m;
  int32_t info = -1;
  kvl_realloc(rows, cols, m, info);
  ASSERT_EQ(info, 0);
  for (int64_t j = 0; j < cols; ++j)
    for (int64_t i = 0; i < rows; ++i) m[i + j * rows] = code(i, j);
  // Elements (0-based i, j) of m outside the kept kr x kc block that differ from pad, and
  // kept elements that lost their value.
  const auto wrong = [&](int64_t kr, int64_t kc, std::optional<double> pad) {
    int64_t bad = 0;
    const int64_t ld = m.extent(1);
    for (int64_t j = 0; j < m.extent(2); ++j)
      for (int64_t i = 0; i < ld; ++i) {
        const double v = m[i + j * ld];
        if (i < kr && j < kc) bad += v != code(i, j);
        else if (pad) bad += v != *pad;
      }
    return bad;
  };
  struct Step {
    int64_t len1, len2;
    std::optional<double> pad;
    int64_t kept_rows, kept_cols;
  };
  const Step steps[] = {
      {rows + 3, cols + 1, 7.0, rows, cols},       // rows and columns grow
      {rows - 3, cols, std::nullopt, rows - 3, cols},  // rows shrink, the block shrinks
      {rows - 10, cols + 100, -1.0, rows - 10, cols},  // rows shrink, the block grows
      {rows + 200, cols - 1000, 5.0, rows - 10, cols - 1000},  // rows grow, the block shrinks
      {5, 7, std::nullopt, 5, 7},                      // to a small block of its own
      {50, 9, 2.0, 5, 7},                              // which grows again
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << s.len1 << " x " << s.len2);
    kvl_realloc(s.len1, s.len2, m, info, s.pad, int64_t{0}, int64_t{-2});
    ASSERT_EQ(info, 0);
    EXPECT_EQ(m.lbound(1), 0);
    EXPECT_EQ(m.lbound(2), -2);
    EXPECT_EQ(m.extent(1), s.len1);
    EXPECT_EQ(m.extent(2), s.len2);
    EXPECT_EQ(wrong(s.kept_rows, s.kept_cols, s.pad), 0);
  }
}

TEST_F(Realloc, TwoArraysShareLengthAndPad) {
  kvl::Array1<double> x = make1<double>(0, {1, 2}), y;
  int32_t info = -1;
  kvl_realloc(3, x, y, info, 4.0);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(x.lbound(), 1);
  EXPECT_EQ(values(x), (std::vector<double>{1, 2, 4}));
  EXPECT_EQ(y.lbound(), 1);
  EXPECT_EQ(values(y), (std::vector<double>{4, 4, 4}));
}

TEST_F(Realloc, ScalarBecomesPresentOnce) {
  kvl_scalar<double> s;
  int32_t info = -1;
  kvl_realloc(s, info);
  EXPECT_EQ(info, 0);
  ASSERT_TRUE(s.has_value());
  *s = 3.5;
  kvl_r_d_s(s, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(*s, 3.5);
}

}  // namespace

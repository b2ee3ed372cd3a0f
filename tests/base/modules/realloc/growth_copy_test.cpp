// Growth rule and kvl_ensure_size, the copies, moves, size queries and the buffer setting.
#include <limits>
#include <optional>

#include "realloc_support.hpp"

using realloc_test::make1;
using realloc_test::make2;
using realloc_test::values;
using Growth = realloc_test::ErrorFixture;

namespace {

// Pins down the arithmetic for growing an array, then checks the routines that use it or work
// beside it. One table drives the bare growth rule; a second runs kvl_ensure_size on real arrays,
// where bounds, kept elements, padding and storage matter as well. The later tests cover copies
// that renumber from 1, copies that keep the bounds, moves and size queries. Arrays are local to
// each test, but the buffer setting outlives a test, so the last one puts it back to true.
struct GrowthCase {
  int64_t isz, len;
  std::optional<int64_t> addsz, newsz;
  int64_t want;
};

constexpr int64_t i64max = std::numeric_limits<int64_t>::max();
// Without addsz or newsz the size grows by a factor of 1.25, truncated, and is at least len: 10
// gives 12.5, so 12, and 100 gives 125. A newsz below len yields len + 1, while addsz is added to
// isz, again with len as the floor. The two i64max rows expect the result to stop at the largest
// int64_t where len + 1 or isz + addsz would overflow.
const GrowthCase growth_cases[] = {
    {0, 1, {}, {}, 1},
    {3, 4, {}, {}, 4},  // 3.75 truncates to 3: len wins
    {4, 5, {}, {}, 5},
    {8, 9, {}, {}, 10},
    {10, 11, {}, {}, 12},
    {100, 101, {}, {}, 125},
    {(1 << 24) + 1, (1 << 24) + 2, {}, {}, 20971520},  // 2^24 + 1 rounds to 2^24 in single precision
    {1717986918, 1717986919, {}, {}, 1717986919},      // product rounds to 2^31: the factor is dropped
    {int64_t{1} << 33, (int64_t{1} << 33) + 1, {}, {}, (int64_t{1} << 33) + 1},
    {10, 20, {}, 50, 50},
    {10, 20, {}, 15, 21},  // len + 1, not len
    {10, 11, 100, {}, 110},
    {10, 11, -5, {}, 11},
    {10, 20, 100, 15, 21},  // newsz wins, addsz has no effect
    {10, i64max, {}, 5, i64max},
    {10, 20, i64max, {}, i64max},
};

class GrowthRule : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(GrowthRule, NewSize) {
  const GrowthCase& c = GetParam();
  // The rule takes the optional sizes as pointers, and null stands for "not given".
  EXPECT_EQ(kvl::growth_size(c.isz, c.len, c.addsz ? &*c.addsz : nullptr, c.newsz ? &*c.newsz : nullptr), c.want);
}
INSTANTIATE_TEST_SUITE_P(Cases, GrowthRule, ::testing::ValuesIn(growth_cases));

// With old_lb empty the array starts out absent; otherwise it has old_n elements starting at bound
// old_lb. The want_lb and want_n fields are read only when want_allocated is true.
struct EnsureCase {
  const char* what;
  std::optional<int64_t> old_lb;
  int32_t old_n;
  int32_t len;
  std::optional<int32_t> pad, addsz, newsz;
  bool want_allocated;
  int64_t want_lb, want_n;
  bool same_storage;
};

// A request that fits keeps the bounds, here 0, whereas growth renumbers from 1. Zero or negative
// lengths on an absent array are no error: info is 0 and the array stays absent.
const EnsureCase ensure_cases[] = {
    {"nothing asked of an absent array", std::nullopt, 0, 0, {}, {}, {}, false, 0, 0, false},
    {"negative length", std::nullopt, 0, -3, {}, {}, {}, false, 0, 0, false},
    {"absent to five", std::nullopt, 0, 5, {}, {}, {}, true, 1, 5, false},
    {"absent to five, padded", std::nullopt, 0, 5, 7, {}, {}, true, 1, 5, false},
    {"fits: bounds kept", 0, 10, 10, {}, {}, {}, true, 0, 10, true},
    {"one more: default rule", 0, 10, 11, -1, {}, {}, true, 1, 12, false},
    {"newsz", 1, 10, 20, {}, {}, 50, true, 1, 50, false},
    {"newsz below len", 1, 10, 20, {}, {}, 15, true, 1, 21, false},
    {"addsz", 1, 10, 11, {}, 100, {}, true, 1, 110, false},
    {"negative addsz", 1, 10, 11, {}, -4, {}, true, 1, 11, false},
    {"both: addsz ignored", 1, 10, 20, {}, 100, 15, true, 1, 21, false},
};

// WithParamInterface adds the parameter alone, since ErrorFixture already brings the test base
// class that TestWithParam would add a second time.
class EnsureSize : public realloc_test::ErrorFixture, public ::testing::WithParamInterface<EnsureCase> {};

TEST_P(EnsureSize, Case) {
  const EnsureCase& c = GetParam();
  kvl::Array1<int32_t> v;
  std::vector<int32_t> old(c.old_n);
  // Values from 100 up cannot be mistaken for the pads in the table, -1 and 7.
  for (int32_t k = 0; k < c.old_n; ++k) old[k] = 100 + k;
  if (c.old_lb) v = make1(*c.old_lb, old);
  const int32_t* before = v.data();
  int32_t info = -1;
  kvl_ensure_size(c.len, v, info, c.pad, c.addsz, c.newsz);
  ASSERT_EQ(info, 0);
  ASSERT_EQ(v.allocated(), c.want_allocated);
  if (!c.want_allocated) return;
  EXPECT_EQ(v.lbound(), c.want_lb);
  EXPECT_EQ(v.extent(), c.want_n);
  EXPECT_EQ(values(v, c.old_n), old);
  // Checked in one direction only: a resized block may or may not end up at the same address, so
  // the other cases demand nothing.
  if (c.same_storage) {
    EXPECT_EQ(v.data(), before);
  }
  if (c.pad) {
    // The pad fills everything past the old elements, including the spare room beyond len: growing
    // 10 to hold 11 gives 12, so slots 10 and 11 must both be -1.
    for (int64_t k = c.old_n; k < v.size(); ++k) EXPECT_EQ(v[k], *c.pad) << "slot " << k;
  }
}
INSTANTIATE_TEST_SUITE_P(Cases, EnsureSize, ::testing::ValuesIn(ensure_cases));

// The 32-bit and 64-bit length forms must give equal sizes after every request. Asking for one
// more element each time passes through both outcomes: from 8 the sizes go 10, 12, 15, so request
// 9 grows the array and request 10 already fits.
TEST_F(Growth, EnsureFormsAgreeOnTheRule) {
  kvl::Array1<double> a, b;
  int32_t info = -1;
  for (int32_t k = 1; k <= 1000; ++k) {
    kvl_ensure_m_sz_d_rk1(k, a, info);
    ASSERT_EQ(info, 0);
    kvl_ensure_e_sz_d_rk1(int64_t{k}, b, info);
    ASSERT_EQ(info, 0);
    ASSERT_GE(a.size(), k);
    ASSERT_EQ(a.size(), b.size());
  }
}

TEST_F(Growth, SafeCopyOfStridedSection) {
  kvl::Array1<double> src = make1<double>(-3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), out = make1<double>(4, {42});
  int32_t info = -1;
  // Five elements with stride 2 from the start of src, so offsets 0, 2, 4, 6 and 8. The old single
  // element and bound 4 of out must both disappear.
  kvl_cpy(kvl::StridedView<double>(src.data(), 5, 2), out, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(out.lbound(), 1);
  EXPECT_EQ(values(out), (std::vector<double>{0, 2, 4, 6, 8}));
  kvl_cpy(src, out, info);  // a whole array loses its bounds too
  EXPECT_EQ(out.lbound(), 1);
  EXPECT_EQ(values(out), values(src));
  // An allocated array of size zero is not an absent one: its copy must come out allocated too,
  // with no elements.
  kvl::Array1<double> empty;
  ASSERT_TRUE(empty.allocate(0));
  kvl_cpy(empty, out, info);
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(out.allocated());
  EXPECT_EQ(out.size(), 0);
}

// Source and destination share a block here, so the selected values must survive the resizing of
// the very array they are read from.
TEST_F(Growth, SafeCopyOfItsOwnStorage) {
  kvl::Array1<double> a = make1<double>(0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  int32_t info = -1;
  kvl_cpy(kvl::StridedView<double>(a.data() + 1, 5, 2), a, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(values(a), (std::vector<double>{1, 3, 5, 7, 9}));
  kvl::Array2<double> m = make2<double>(1, 1, 3, 2, {1, 2, 3, 4, 5, 6});
  // A 2 x 2 view with leading extent 3 that starts one element in: it picks rows 2 and 3 of the 3
  // x 2 matrix, that is 2, 3 from the first column and 5, 6 from the second.
  kvl_cpy(kvl::MatView<double>(m.data() + 1, 2, 2, 3), m, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(values(m), (std::vector<double>{2, 3, 5, 6}));
}

TEST_F(Growth, SafeCopyOfBlock) {
  kvl::Array2<double> src = make2<double>(0, 0, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}), out;
  int32_t info = -1;
  kvl_cpy(kvl::MatView<double>(src.data() + 1, 2, 3, 3), out, info);  // rows 2..3 of every column
  ASSERT_EQ(info, 0);
  EXPECT_EQ(out.lbound(1), 1);
  EXPECT_EQ(out.lbound(2), 1);
  EXPECT_EQ(out.extent(1), 2);
  EXPECT_EQ(values(out), (std::vector<double>{2, 3, 5, 6, 8, 9}));
  kvl_cpy(src, out, info);
  EXPECT_EQ(out.lbound(1), 1);
  EXPECT_EQ(values(out), values(src));
}

TEST_F(Growth, CopyKeepingBounds) {
  kvl::Array1<double> src = make1<double>(-2, {1, 2, 3, 4, 5, 6}), out;
  int32_t info = -1;
  kvl_ab_cpy(src, out, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(out.lbound(), -2);
  // Six elements from -2 end at 3.
  EXPECT_EQ(out.ubound(), 3);
  EXPECT_EQ(values(out), values(src));

  kvl::Array2<double> m = make2<double>(-1, 4, 2, 2, {1, 2, 3, 4}), mout;
  kvl_ab_cpy(m, mout, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(mout.lbounds(), m.lbounds());
  // Rows run from -1 to 0 and columns from 4 to 5, so (0, 5) is the last element in storage.
  EXPECT_EQ(mout(0, 5), 4.0);

  kvl::Array1<double> absent;
  const double* before = out.data();
  kvl_ab_cpy(absent, out, info);  // an absent source leaves vout as it was
  EXPECT_EQ(info, 0);
  EXPECT_EQ(out.data(), before);
  EXPECT_EQ(values(out), values(src));
  kvl_ab_cpy(out, out, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(values(out), values(src));

  kvl_scalar<double> s = 2.5, sout;
  kvl_ab_cpy(s, sout, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(sout, 2.5);
  // An absent scalar source also leaves the destination alone.
  kvl_ab_cpy(kvl_scalar<double>{}, sout, info);
  EXPECT_EQ(sout, 2.5);
}

TEST(MoveAlloc, TransfersStorageAndBounds) {
  kvl::Array1<double> a = make1<double>(7, {1, 2, 3}), b = make1<double>(1, {9});
  const double* storage = a.data();
  int32_t info = -1;
  kvl_move_alloc(a, b, info);
  EXPECT_EQ(info, 0);
  EXPECT_FALSE(a.allocated());
  // The same address shows that the block was handed over and not copied; its lower bound 7
  // travels with it.
  EXPECT_EQ(b.data(), storage);
  EXPECT_EQ(b.lbound(), 7);
  kvl_move_alloc(a, b, info);  // from an absent array: both absent
  EXPECT_FALSE(a.allocated());
  EXPECT_FALSE(b.allocated());
  kvl::Array2<double> m = make2<double>(2, 3, 1, 2, {1, 2}), n;
  kvl_move_alloc_d_rk2(m, n, info);
  EXPECT_FALSE(m.allocated());
  EXPECT_EQ(n.lbound(2), 3);
}

TEST(SizeQuery, AbsentAndPresent) {
  kvl::Array1<double> a1;
  kvl::Array2<double> a2;
  EXPECT_EQ(kvl_size(a1), 0);
  EXPECT_EQ(kvl_size(a2), 0);
  EXPECT_EQ(kvl_size(a2, 1), 0);
  EXPECT_EQ(kvl_size(a2, 2), 0);
  ASSERT_TRUE(a2.allocate(3, 4));
  EXPECT_EQ(kvl_size_d_rk2(a2), 12);
  EXPECT_EQ(kvl_size(a2, 1), 3);
  EXPECT_EQ(kvl_size(a2, 2), 4);
  // A dimension beyond the rank counts as 0 and is not an error.
  EXPECT_EQ(kvl_size(a2, 3), 0);
  ASSERT_TRUE(a2.allocate(3, 0));
  EXPECT_EQ(kvl_size(a2), 0);
  ASSERT_TRUE(a1.allocate(5));
  EXPECT_EQ(kvl_size_d_rk1(a1), 5);
}

TEST(MaybeFreeBuffer, StartsTrueAndKeepsItsValue) {
  // Holds only while no earlier test in the same process has left the setting false.
  EXPECT_TRUE(kvl_get_maybe_free_buffer());
  kvl_set_maybe_free_buffer(false);
  EXPECT_FALSE(kvl_get_maybe_free_buffer());
  kvl_set_maybe_free_buffer(true);
  EXPECT_TRUE(kvl_get_maybe_free_buffer());
}

}  // namespace

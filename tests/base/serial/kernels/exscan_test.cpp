// Exclusive prefix sum over the six element types.
#include <optional>

#include "korvel/base/serial/kvl_exscan.hpp"
#include "tests/base/serial/kernels/kernel_test_util.hpp"

using namespace kt;

namespace {

template <class T>
struct ExScan : ::testing::Test {};
TYPED_TEST_SUITE(ExScan, ElementTypes);

TYPED_TEST(ExScan, Examples) {
  using T = TypeParam;
  struct Case {
    int32_t n;
    std::vector<double> in;
    std::optional<double> shift;
    std::vector<double> out;
  };
  const Case cases[] = {
      {3, {5, 1, 2}, std::nullopt, {0, 5, 6}},
      {4, {2, 0, 3, 0}, 1, {1, 3, 3, 6}},  // row pointers of rows holding 2, 0 and 3 entries
      {1, {8, 4}, std::nullopt, {0, 4}},   // entries beyond n are not touched
      {1, {8}, 5, {5}},
      {0, {8, 4}, 5, {8, 4}},
      {-2, {8, 4}, 5, {8, 4}},
  };
  // Complex entries get an imaginary part of -re (a zero stays +0).
  const auto cv = [](double v) { return val<T>(v, v == 0 ? 0.0 : -v); };
  for (const Case& c : cases) {
    std::vector<T> x;
    for (double v : c.in) x.push_back(cv(v));
    std::vector<T> want;
    for (double v : c.out) want.push_back(cv(v));
    int32_t info = -7;
    if (c.shift) {
      kvl::exscanv<T>(c.n, view(x), info, cv(*c.shift));
    } else {
      kvl::exscanv<T>(c.n, view(x), info, T{});
    }
    EXPECT_EQ(info, 0);
    EXPECT_TRUE(all_same(x, want)) << "n = " << c.n;
  }
}

TEST(ExScanNames, DefaultShiftAndStride) {
  std::vector<int32_t> x = {2, -1, 0, -1, 3, -1, 0};  // (2, 0, 3, 0) with stride 2
  int32_t info = -1;
  kvi_m_exscanv(4, kvl::StridedView<int32_t>(x.data(), 4, 2), info, 1);
  EXPECT_EQ(x, (std::vector<int32_t>{1, -1, 3, -1, 3, -1, 6}));
  std::vector<double> d = {0.1, 0.2, 0.3};
  kvi_d_exscanv(3, view(d), info);
  EXPECT_EQ(d[2], 0.1 + 0.2);  // summed left to right
  std::vector<int64_t> e = {INT64_MAX, 1, 0};
  kvi_e_exscanv(3, view(e), info);
  EXPECT_EQ(e[2], INT64_MIN);  // wraps
}

}  // namespace

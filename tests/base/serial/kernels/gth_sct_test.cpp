// Gather and scatter kernels: the coefficient cells over the six element types with unread
// operands poisoned, the worked examples, strided views and exact arithmetic.
#include <limits>

#include "korvel/base/serial/kvl_gth.hpp"
#include "korvel/base/serial/kvl_sct.hpp"
#include "tests/base/serial/kernels/kernel_test_util.hpp"

using namespace kt;

namespace {

template <class T>
struct GatherScatter : ::testing::Test {};
TYPED_TEST_SUITE(GatherScatter, ElementTypes);

// Index values that would be read far out of bounds: idx must not be read when alpha is 0.
constexpr int32_t kWild = 1 << 29;

// Every (alpha, beta) cell for the one-dimensional and the packed gather. Data have no zero
// parts, so that the plain formula with the zero-coefficient terms left out is exact.
TYPED_TEST(GatherScatter, GatherCells) {
  using T = TypeParam;
  const int32_t n = 4, rows = 5, ld = 6, k = 2;
  std::vector<T> xm(ld * k);
  for (int j = 0; j < k; ++j)
    for (int i = 0; i < ld; ++i) xm[j * ld + i] = val<T>(i + 2 + 10 * j, -(i + 1));
  const std::vector<int32_t> idx_real = {3, 1, 3, 5};
  for (Cell ca : kCells) {
    for (Cell cb : kCells) {
      SCOPED_TRACE(std::string("alpha ") + cell_name(ca) + " beta " + cell_name(cb));
      const T alpha = coef_of<T>(ca), beta = coef_of<T>(cb, 2);
      const std::vector<int32_t> idx = ca == c0 ? std::vector<int32_t>(n, kWild) : idx_real;
      std::vector<T> x = xm;
      if (ca == c0) x.assign(x.size(), poison<T>());
      std::vector<T> y(n * k + 1), want(n * k + 1);
      for (int p = 0; p < n * k; ++p) {
        y[p] = cb == c0 ? poison<T>() : val<T>(2 * p + 1, p + 1);
        const T ax = alpha * xm[(p / n) * ld + idx_real[p % n] - 1];
        if (cb == c0) {
          want[p] = ca == c0 ? T{} : ax;
        } else {
          want[p] = ca == c0 ? beta * y[p] : beta * y[p] + ax;
        }
      }
      y[n * k] = want[n * k] = val<T>(99);

      std::vector<T> y1 = y, want1(want.begin(), want.begin() + n);
      want1.insert(want1.end(), y.begin() + n, y.end());
      kvl::gthv<T>(n, cview(idx), alpha, kvl::StridedView<const T>(x.data(), rows), beta, view(y1));
      EXPECT_TRUE(all_same(y1, want1)) << "gthv";

      kvl::gthmv<T>(n, k, cview(idx), alpha, kvl::MatView<const T>(x.data(), rows, k, ld), beta, view(y));
      EXPECT_TRUE(all_same(y, want)) << "gthmv";
    }
  }
}

TYPED_TEST(GatherScatter, GatherExamples) {
  using T = TypeParam;
  const std::vector<T> x = vals<T>({10, 20, 30});
  std::vector<T> y(3, poison<T>());
  kvl::gthv<T>(3, cview(std::vector<int32_t>{3, 1, 3}), val<T>(-1), cview(x), val<T>(0), view(y));
  // (Negation flips the sign of a zero imaginary part.)
  EXPECT_TRUE(all_same(y, {val<T>(-30, -0.0), val<T>(-10, -0.0), val<T>(-30, -0.0)}));

  std::vector<T> y2 = vals<T>({1, 1});
  kvl::gthv<T>(2, cview(std::vector<int32_t>{2, 3}), val<T>(2), cview(x), val<T>(-1), view(y2));
  EXPECT_TRUE(all_same(y2, vals<T>({39, 59})));

  // n = 0 changes nothing, whatever the coefficients.
  kvl::gthv<T>(0, cview(std::vector<int32_t>{kWild}), val<T>(3), cview(x), val<T>(0), view(y2));
  EXPECT_TRUE(all_same(y2, vals<T>({39, 59})));

  // alpha 0, beta 2 doubles y without reading idx or x.
  kvl::gthv<T>(2, cview(std::vector<int32_t>{kWild, kWild}), val<T>(0), kvl::StridedView<const T>(), val<T>(2),
               view(y2));
  EXPECT_TRUE(all_same(y2, vals<T>({78, 118})));

  // 3 x 2 matrix with leading dimension 4 (row 4 is padding).
  const std::vector<T> xm = vals<T>({11, 21, 31, -1, 12, 22, 32, -1});
  const kvl::MatView<const T> xv(xm.data(), 3, 2, 4);
  const std::vector<int32_t> idx = {2, 1};
  std::vector<T> packed(5, val<T>(7));
  kvl::gthmv<T>(2, 2, cview(idx), val<T>(1), xv, val<T>(0), view(packed));
  EXPECT_TRUE(all_same(packed, vals<T>({21, 11, 22, 12, 7})));
  // beta 3, alpha 0: positions 1..4 tripled, 5 untouched.
  kvl::gthmv<T>(2, 2, cview(std::vector<int32_t>{kWild, kWild}), val<T>(0), xv, val<T>(3), view(packed));
  EXPECT_TRUE(all_same(packed, vals<T>({63, 33, 66, 36, 7})));

  std::fill(packed.begin(), packed.end(), val<T>(7));
  kvl::gthzmv<T>(2, 2, cview(idx), xv, view(packed));
  EXPECT_TRUE(all_same(packed, vals<T>({21, 11, 22, 12, 7})));

  std::vector<T> z(3, val<T>(5));
  kvl::gthzv<T>(3, cview(std::vector<int32_t>{3, 3, 1}), cview(x), view(z));
  EXPECT_TRUE(all_same(z, vals<T>({30, 30, 10})));

  // gthzmm into a y with more rows than n: row 3 and column 3 keep their contents.
  std::vector<T> ym(9, val<T>(-5));
  kvl::gthzmm<T>(2, 2, cview(idx), xv, kvl::MatView<T>(ym.data(), 3, 3, 3));
  EXPECT_TRUE(all_same(ym, vals<T>({21, 11, -5, 22, 12, -5, -5, -5, -5})));

  // Integers: 3*x + 2*y in integer arithmetic.
  if constexpr (is_int_v<T>) {
    std::vector<T> yi = vals<T>({1, 2});
    kvl::gthv<T>(2, cview(idx), T(3), cview(x), T(2), view(yi));
    EXPECT_TRUE(all_same(yi, vals<T>({62, 34})));
  }
}

TEST(Gather, StridedViewsMatchContiguous) {
  const std::vector<double> x = {1, -9, 2, -9, 3, -9, 4};  // x = (1, 2, 3, 4) with stride 2
  std::vector<double> y = {5, 0, 0, 6, 0, 0, 7};           // y = (5, 6, 7) with stride 3
  const std::vector<int32_t> idx = {4, -1, 1, -1, 2};      // idx = (4, 1, 2) with stride 2
  kvi_dgthv(3, kvl::StridedView<const int32_t>(idx.data(), 3, 2), 2.0, kvl::StridedView<const double>(x.data(), 4, 2),
            3.0, kvl::StridedView<double>(y.data(), 3, 3));
  EXPECT_EQ(y, (std::vector<double>{23, 0, 0, 20, 0, 0, 25}));
}

TEST(Gather, ComplexCoefficients) {
  using Z = std::complex<double>;
  const std::vector<Z> x = {{1, 2}, {3, -4}};
  std::vector<Z> y(2, Z(std::numeric_limits<double>::quiet_NaN(), 0));
  // alpha = i: y = (-Im x, Re x).
  kvi_zgthv(2, cview(std::vector<int32_t>{2, 1}), Z(0, 1), cview(x), Z(0, 0), view(y));
  EXPECT_TRUE(all_same(y, std::vector<Z>{{4, 3}, {-2, 1}}));
  // alpha = (1, 0) copies.
  kvi_zgthv(2, cview(std::vector<int32_t>{1, 2}), Z(1, 0), cview(x), Z(0, 0), view(y));
  EXPECT_TRUE(all_same(y, x));
  // The textbook product: (inf, inf) * (1, 0) is (NaN, NaN), with no recovery of infinities.
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Z> one = {{1, 0}};
  std::vector<Z> r(1);
  kvi_zgthv(1, cview(std::vector<int32_t>{1}), Z(inf, inf), cview(one), Z(0, 0), view(r));
  EXPECT_TRUE(std::isnan(r[0].real()) && std::isnan(r[0].imag()));
}

TEST(Gather, IntegerWraps) {
  const std::vector<int32_t> x = {1073741824};
  std::vector<int32_t> y(1, 0);
  kvi_mgthv(1, cview(std::vector<int32_t>{1}), 2, cview(x), 0, view(y));
  EXPECT_EQ(y[0], std::numeric_limits<int32_t>::min());
}

// The worked example y = (1,1,1), idx = (2,2), x = (5,7) for beta 0, 1, 2, -1, in the
// one-dimensional form and as column 1 of the two-dimensional forms; column 2 takes x = (50, 70).
TYPED_TEST(GatherScatter, ScatterRepeatedIndices) {
  using T = TypeParam;
  struct Case {
    double beta, col1, col2;
  };
  const Case cases[] = {{0, 7, 70}, {1, 13, 121}, {2, 21, 174}, {-1, 3, 21}};
  const std::vector<int32_t> idx = {2, 2};
  for (const Case& c : cases) {
    SCOPED_TRACE("beta " + std::to_string(c.beta));
    const T beta = val<T>(c.beta);
    std::vector<T> y = vals<T>({1, 1, 1});
    kvl::sctv<T>(2, cview(idx), cview(vals<T>({5, 7})), beta, view(y));
    EXPECT_TRUE(all_same(y, vals<T>({1, c.col1, 1})));

    const std::vector<T> want = vals<T>({1, c.col1, 1, -3, 1, c.col2, 1, -3});
    std::vector<T> ym = vals<T>({1, 1, 1, -3, 1, 1, 1, -3});  // 3 x 2, leading dimension 4
    kvl::sctmv<T>(2, 2, cview(idx), cview(vals<T>({5, 7, 50, 70})), beta, kvl::MatView<T>(ym.data(), 3, 2, 4));
    EXPECT_TRUE(all_same(ym, want)) << "sctmv";

    // x has three rows; only the first two are read.
    std::vector<T> xm = {val<T>(5), val<T>(7), poison<T>(), val<T>(50), val<T>(70), poison<T>()};
    ym = vals<T>({1, 1, 1, -3, 1, 1, 1, -3});
    kvl::sctmm<T>(2, 2, cview(idx), kvl::MatView<const T>(xm.data(), 3, 2), beta, kvl::MatView<T>(ym.data(), 3, 2, 4));
    EXPECT_TRUE(all_same(ym, want)) << "sctmm";
  }
}

TYPED_TEST(GatherScatter, ScatterCases) {
  using T = TypeParam;
  // beta 0 never reads y: the named positions hold x, the others keep their poison.
  std::vector<T> y(4, poison<T>());
  kvl::sctv<T>(2, cview(std::vector<int32_t>{4, 1}), cview(vals<T>({8, 9})), val<T>(0), view(y));
  EXPECT_TRUE(all_same(y, {val<T>(9), poison<T>(), poison<T>(), val<T>(8)}));

  // beta -1 takes the general case: x - y for distinct indices; beta 3 gives 3*y + x.
  y = vals<T>({1, 2, 3, 4});
  kvl::sctv<T>(2, cview(std::vector<int32_t>{3, 1}), cview(vals<T>({10, 20})), val<T>(-1), view(y));
  EXPECT_TRUE(all_same(y, vals<T>({19, 2, 7, 4})));
  kvl::sctv<T>(1, cview(std::vector<int32_t>{2}), cview(vals<T>({5})), val<T>(3), view(y));
  EXPECT_TRUE(all_same(y, vals<T>({19, 11, 7, 4})));

  // n = 0: nothing changes.
  kvl::sctv<T>(0, cview(std::vector<int32_t>{kWild}), kvl::StridedView<const T>(), val<T>(0), view(y));
  EXPECT_TRUE(all_same(y, vals<T>({19, 11, 7, 4})));

  // sctmv with idx = (3, 1), beta 0: y(3,1) = a, y(1,1) = b, y(3,2) = c, y(1,2) = d; row 2 untouched.
  std::vector<T> ym(6, poison<T>());
  kvl::sctmv<T>(2, 2, cview(std::vector<int32_t>{3, 1}), cview(vals<T>({1, 2, 3, 4})), val<T>(0),
                kvl::MatView<T>(ym.data(), 3, 2));
  EXPECT_TRUE(all_same(ym, {val<T>(2), poison<T>(), val<T>(1), val<T>(4), poison<T>(), val<T>(3)}));
}

TEST(Scatter, ComplexBeta) {
  using C = std::complex<float>;
  std::vector<C> y = {{2, 3}};
  // beta = (1, 0) adds.
  kvi_csctv(1, cview(std::vector<int32_t>{1}), cview(std::vector<C>{{1, 1}}), C(1, 0), view(y));
  EXPECT_TRUE(all_same(y, std::vector<C>{{3, 4}}));
  // beta = (0, 1) is general: (p, q) becomes (-q, p) before x is added.
  kvi_csctv(1, cview(std::vector<int32_t>{1}), cview(std::vector<C>{{10, 20}}), C(0, 1), view(y));
  EXPECT_TRUE(all_same(y, std::vector<C>{{6, 23}}));
}

}  // namespace

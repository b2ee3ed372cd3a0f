// The element-wise kernels give the same bits at every instruction set the processor has:
// each contiguous call (the dispatched loops) is compared with the same call on stride-2
// copies of its operands (a loop that is never dispatched), for awkward lengths and values
// (NaN, infinities, signed zeros, denormals, extremes, wrapping integers). A NaN result
// matches any NaN: which operand's NaN comes through a sum or product is the compiler's
// choice of operand order (IEEE 754 leaves it open), and it differs between the contiguous
// and strided loops of the base set already.
#include <array>
#include <limits>
#include <random>

#include "korvel/base/serial/kvl_axpby.hpp"
#include "korvel/base/serial/kvl_gth.hpp"
#include "korvel/base/serial/kvl_kernel_util.hpp"
#include "korvel/base/serial/kvl_sct.hpp"
#include "korvel/base/serial/kvl_upd.hpp"
#include "tests/base/serial/kernels/kernel_test_util.hpp"

using namespace kt;

namespace {

constexpr int64_t kLengths[] = {0, 1, 7, 63, 1025};

// Every set this processor has, widest last.
std::vector<kvl::kernel_isa> isas() {
  std::vector<kvl::kernel_isa> all;
  for (kvl::kernel_isa i : {kvl::kernel_isa::base, kvl::kernel_isa::avx2, kvl::kernel_isa::avx512})
    if (i <= kvl::widest_kernel_isa()) all.push_back(i);
  return all;
}

const char* isa_name(kvl::kernel_isa i) {
  return i == kvl::kernel_isa::base ? "base" : i == kvl::kernel_isa::avx2 ? "avx2" : "avx512";
}

// Restores the set in use at the end of a test.
struct IsaGuard {
  kvl::kernel_isa saved = kvl::set_kernel_isa(kvl::widest_kernel_isa());
  ~IsaGuard() { kvl::set_kernel_isa(saved); }
};

template <class R>
std::vector<R> special_reals() {
  using L = std::numeric_limits<R>;
  if constexpr (std::is_integral_v<R>) {
    return {0, 1, -1, L::max(), L::min(), L::max() / 2 + 1, 3};
  } else {
    return {L::quiet_NaN(), L::infinity(), -L::infinity(), R(0), -R(0), L::denorm_min(), -L::denorm_min(), L::min() / 3,
            L::min(),       L::max(),      L::lowest(),    R(1), R(-1)};
  }
}

template <class R>
R some_real(std::mt19937& gen) {
  const std::vector<R> specials = special_reals<R>();
  if (gen() % 3 == 0) return specials[gen() % specials.size()];
  if constexpr (std::is_integral_v<R>) {
    return static_cast<R>(static_cast<int64_t>(gen()) << 32 | gen());
  } else {
    return static_cast<R>(std::uniform_real_distribution<double>(-4, 4)(gen));
  }
}

template <class T>
T some_value(std::mt19937& gen) {
  if constexpr (is_complex_v<T>) {
    using R = typename T::value_type;
    const R re = some_real<R>(gen);
    return T(re, some_real<R>(gen));
  } else {
    return some_real<T>(gen);
  }
}

template <class T>
std::vector<T> some_values(int64_t n, std::mt19937& gen) {
  std::vector<T> v(n);
  for (T& e : v) e = some_value<T>(gen);
  return v;
}

// Coefficients of each class; "other" cycles through ordinary and awkward values.
template <class T>
T coefficient(Cell c, std::mt19937& gen) {
  if (c != cg) {
    T v = coef_of<T>(c);
    if constexpr (!is_int_v<T> && !is_complex_v<T>) {
      if (c == c0 && gen() % 2 == 0) v = -v;  // a negative zero is zero too
    }
    return v;
  }
  for (;;) {
    const T v = some_value<T>(gen);
    if (kvl::classify(v) == kvl::coef::other) return v;
  }
}

// Runs `kernel(views)` on the K operands `start` laid out contiguously at every set, and on
// stride-2 copies once; every operand must end as in the strided run.
template <class T, std::size_t K, class Kernel>
void expect_same_results(const std::array<std::vector<T>, K>& start, Kernel kernel) {
  std::array<std::vector<T>, K> spread, want;
  std::array<kvl::StridedView<T>, K> views;
  for (std::size_t k = 0; k < K; ++k) {
    spread[k].assign(2 * start[k].size(), T{});
    for (std::size_t i = 0; i < start[k].size(); ++i) spread[k][2 * i] = start[k][i];
    views[k] = {spread[k].data(), static_cast<int64_t>(start[k].size()), 2};
  }
  kernel(views);
  for (std::size_t k = 0; k < K; ++k) {
    want[k].resize(start[k].size());
    for (std::size_t i = 0; i < start[k].size(); ++i) want[k][i] = spread[k][2 * i];
  }
  for (kvl::kernel_isa isa : isas()) {
    kvl::set_kernel_isa(isa);
    std::array<std::vector<T>, K> got = start;
    for (std::size_t k = 0; k < K; ++k) views[k] = {got[k].data(), static_cast<int64_t>(got[k].size())};
    kernel(views);
    for (std::size_t k = 0; k < K; ++k) EXPECT_TRUE(all_same(got[k], want[k])) << isa_name(isa) << ", operand " << k;
  }
}

template <class T>
struct Dispatch : ::testing::Test {
  IsaGuard guard;
  std::mt19937 gen{20261226};
};
TYPED_TEST_SUITE(Dispatch, ElementTypes);

TYPED_TEST(Dispatch, AxpbyVectorsEveryCell) {
  using T = TypeParam;
  for (int64_t n : kLengths) {
    for (Cell ca : kCells) {
      for (Cell cb : kCells) {
        SCOPED_TRACE("n " + std::to_string(n) + ", alpha " + cell_name(ca) + ", beta " + cell_name(cb));
        const T alpha = coefficient<T>(ca, this->gen), beta = coefficient<T>(cb, this->gen);
        const int32_t m = static_cast<int32_t>(n);
        int32_t info = -1;
        expect_same_results<T, 2>({some_values<T>(n, this->gen), some_values<T>(n, this->gen)},
                                  [&](auto& v) { kvl::axpbyv_checked<T>(m, alpha, v[0], beta, v[1], info); });
        EXPECT_EQ(info, 0);
        expect_same_results<T, 3>(
            {some_values<T>(n, this->gen), some_values<T>(n, this->gen), some_values<T>(n, this->gen)},
            [&](auto& v) { kvl::axpbyv2_checked<T>(m, alpha, v[0], beta, v[1], v[2], info); });
        EXPECT_EQ(info, 0);
      }
    }
  }
}

// The block kernels against the vector kernel column by column on strided copies; the rows
// between m and the leading dimension are left as they were. Blocks whose columns follow each
// other without a gap (one column, or the leading dimension m) run as one vector.
TYPED_TEST(Dispatch, AxpbyBlocks) {
  using T = TypeParam;
  struct Shape {
    int32_t cols, ld;
  };
  const int32_t m = 63;
  for (const auto [cols, ld] : {Shape{3, 66}, Shape{3, 63}, Shape{1, 66}}) {
    for (Cell ca : kCells) {
      for (Cell cb : kCells) {
        SCOPED_TRACE(std::string("alpha ") + cell_name(ca) + ", beta " + cell_name(cb) + ", columns " +
                     std::to_string(cols) + ", ld " + std::to_string(ld));
        const T alpha = coefficient<T>(ca, this->gen), beta = coefficient<T>(cb, this->gen);
        const std::vector<T> x = some_values<T>(ld * cols, this->gen), y = some_values<T>(ld * cols, this->gen);
        std::vector<T> want = y;
        int32_t info = -1;
        kvl::set_kernel_isa(kvl::kernel_isa::base);
        for (int j = 0; j < cols; ++j) {
          std::vector<T> xs(2 * m), ys(2 * m);
          for (int i = 0; i < m; ++i) xs[2 * i] = x[j * ld + i], ys[2 * i] = y[j * ld + i];
          kvl::axpbyv_checked<T>(m, alpha, {xs.data(), m, 2}, beta, {ys.data(), m, 2}, info);
          for (int i = 0; i < m; ++i) want[j * ld + i] = ys[2 * i];
        }
        for (kvl::kernel_isa isa : isas()) {
          kvl::set_kernel_isa(isa);
          std::vector<T> got = y;
          kvl::axpby_checked<T>(m, cols, alpha, {x.data(), ld, cols, ld}, beta, {got.data(), ld, cols, ld}, info);
          EXPECT_EQ(info, 0);
          EXPECT_TRUE(all_same(got, want)) << isa_name(isa);
          std::vector<T> z = y;
          kvl::axpby_block2<T>(m, cols, alpha, x.data(), ld, beta, y.data(), ld, z.data(), ld, info);
          EXPECT_TRUE(all_same(z, want)) << isa_name(isa) << " two-input";
        }
      }
    }
  }
}

// Random positions in 1..len, repeated ones included.
std::vector<int32_t> positions(int64_t n, int64_t len, std::mt19937& gen) {
  std::vector<int32_t> idx(n);
  for (int32_t& p : idx) p = static_cast<int32_t>(gen() % len) + 1;
  return idx;
}

TYPED_TEST(Dispatch, GathersAndScatters) {
  using T = TypeParam;
  for (int64_t n : kLengths) {
    const int32_t m = static_cast<int32_t>(n);
    const int64_t len = n / 2 + 3;  // scatters hit repeated positions
    const std::vector<int32_t> idx = positions(n, len, this->gen);
    const kvl::index_view iv(idx.data(), n);
    for (Cell ca : kCells) {
      for (Cell cb : kCells) {
        SCOPED_TRACE("n " + std::to_string(n) + ", alpha " + cell_name(ca) + ", beta " + cell_name(cb));
        const T alpha = coefficient<T>(ca, this->gen), beta = coefficient<T>(cb, this->gen);
        expect_same_results<T, 2>({some_values<T>(len, this->gen), some_values<T>(n, this->gen)},
                                  [&](auto& v) { kvl::gthv<T>(m, iv, alpha, v[0], beta, v[1]); });
        if (ca == c0) {
          expect_same_results<T, 2>({some_values<T>(len, this->gen), some_values<T>(n, this->gen)},
                                    [&](auto& v) { kvl::gthzv<T>(m, iv, v[0], v[1]); });
          expect_same_results<T, 2>({some_values<T>(n, this->gen), some_values<T>(len, this->gen)},
                                    [&](auto& v) { kvl::sctv<T>(m, iv, v[0], beta, v[1]); });
        }
      }
    }
  }
}

TYPED_TEST(Dispatch, FusedUpdates) {
  using T = TypeParam;
  for (int64_t n : kLengths) {
    const int32_t m = static_cast<int32_t>(n);
    const int64_t len = std::max<int64_t>(n, 1);  // the arrays hold at least one entry
    int32_t info = -1;
    for (int pattern = 0; pattern < 16; ++pattern) {
      SCOPED_TRACE("n " + std::to_string(n) + ", nonzero pattern " + std::to_string(pattern));
      T c[4];
      for (int k = 0; k < 4; ++k) c[k] = coefficient<T>((pattern >> k & 1) ? cg : c0, this->gen);
      expect_same_results<T, 3>(
          {some_values<T>(len, this->gen), some_values<T>(len, this->gen), some_values<T>(len, this->gen)},
          [&](auto& v) { kvl::upd_xyz<T>(m, c[0], c[1], c[2], c[3], v[0], v[1], v[2], info); });
      EXPECT_EQ(info, 0);
    }
    T c[6];
    for (T& e : c) e = coefficient<T>(cg, this->gen);
    expect_same_results<T, 4>(
        {some_values<T>(len, this->gen), some_values<T>(len, this->gen), some_values<T>(len, this->gen),
         some_values<T>(len, this->gen)},
        [&](auto& v) { kvl::xyzw<T>(m, c[0], c[1], c[2], c[3], c[4], c[5], v[0], v[1], v[2], v[3], info); });
    EXPECT_EQ(info, 0);
  }
}

// The set in use can be lowered and raised again, never above the widest.
TEST(KernelIsa, SetAndRestore) {
  const kvl::kernel_isa widest = kvl::widest_kernel_isa();
  const kvl::kernel_isa before = kvl::set_kernel_isa(kvl::kernel_isa::base);
  EXPECT_EQ(before, widest);
  EXPECT_EQ(kvl::active_kernel_isa(), kvl::kernel_isa::base);
  EXPECT_EQ(kvl::set_kernel_isa(kvl::kernel_isa::avx512), kvl::kernel_isa::base);
  EXPECT_EQ(kvl::active_kernel_isa(), widest);
}

}  // namespace

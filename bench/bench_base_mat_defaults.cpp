// The sparse base defaults against baselines in the same run, on the lower triangle of the 2-D
// 5-point Laplacian (g = 1000: 10^6 rows, 2,998,000 entries, d):
//   cssv with d ("L" beta 2, "L" beta 0, "R"; COO's inner solve) vs inner_cssv plus plain
//   loops making the same scaling passes over the same arrays; and inner_cssv alone vs those
//   loops alone, so that (cssv - inner) / loops = r1 (1 + r2) - r2 follows from the two ratios;
//   vect_mv vs TFMT's csmv on the vectors' raw arrays, both in GB/s, and that csmv vs a
//   two-array read of the same bytes (cblas_ddot);
//   spnmi vs TFMT's arwsum into a fresh array plus a plain maximum loop.
// Subject and baseline alternate in pairs (bench_pairs.hpp).
#include <benchmark/benchmark.h>

#include <cblas.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "korvel/base/modules/serial/kvl_base_vect.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "bench/bench_laplacian.hpp"
#include "bench/bench_pairs.hpp"
#include "tests/support/kvl_test_formats.hpp"

namespace {

constexpr int32_t grid = 1000;

struct entry {
  int32_t i, j;
  double v;
};

// The lower triangle by rows, columns ascending.
const std::vector<entry>& lower_laplacian() {
  static const std::vector<entry> e = [] {
    std::vector<entry> t;
    for (int32_t y = 0; y < grid; ++y)
      for (int32_t x = 0; x < grid; ++x) {
        const int32_t r = y * grid + x + 1;
        if (y > 0) t.push_back({r, r - grid, -1});
        if (x > 0) t.push_back({r, r - 1, -1});
        t.push_back({r, r, 4});
      }
    return t;
  }();
  return e;
}
constexpr int32_t rows = grid * grid;

const kvl_d_coo_sparse_mat& coo_lower() {
  static const kvl_d_coo_sparse_mat a = [] {
    const auto& e = lower_laplacian();
    kvl_d_coo_sparse_mat m;
    const auto nz = static_cast<int64_t>(e.size());
    m.ia.allocate(nz), m.ja.allocate(nz), m.val.allocate(nz);
    for (int64_t k = 0; k < nz; ++k) m.ia[k] = e[k].i, m.ja[k] = e[k].j, m.val[k] = e[k].v;
    m.m = rows, m.n = rows, m.nnz = static_cast<int32_t>(nz);
    m.set_asb();
    m.set_by_rows();
    m.set_triangle(), m.set_lower();
    return m;
  }();
  return a;
}

const kvl_test::tfmt<double, int32_t>& tfmt_lower() {
  static const kvl_test::tfmt<double, int32_t> a = [] {
    kvl_test::tfmt<double, int32_t> m;
    kvl_test::load(m, rows, rows, lower_laplacian());
    return m;
  }();
  return a;
}

enum class scaling { left_beta2, left_beta0, right };

// The scaling passes of cssv written out: t = x d before the solve ("R"), y = y d after it
// ("L", beta 0), t = t d and y = t + 2 y after it ("L", beta 2).
struct scaled_solve {
  scaling s;
  const kvl_d_coo_sparse_mat& a = coo_lower();
  std::vector<double> x = kvl_bench::ramp(rows, 1e-3), d = kvl_bench::ramp(rows, 2e-3), y = kvl_bench::ramp(rows, 3e-3), t = std::vector<double>(rows);
  double beta() const { return s == scaling::left_beta2 ? 2.0 : 0.0; }
  char side() const { return s == scaling::right ? 'R' : 'L'; }

  void subject() {
    int32_t info = 0;
    a.cssv(1.0, x, beta(), y, info, {}, side(), std::span<const double>(d));
    benchmark::DoNotOptimize(y.data());
  }
  void inner() {
    int32_t info = 0;
    if (s == scaling::right)
      a.inner_cssv(1.0, t, 0.0, y, info);
    else
      a.inner_cssv(1.0, x, 0.0, s == scaling::left_beta0 ? y : t, info);
  }
  void loops() {
    const int64_t n = rows;
    if (s == scaling::right) {
      for (int64_t i = 0; i < n; ++i) t[i] = x[i] * d[i];
    } else if (s == scaling::left_beta0) {
      for (int64_t i = 0; i < n; ++i) y[i] = y[i] * d[i];
    } else {
      for (int64_t i = 0; i < n; ++i) t[i] = t[i] * d[i];
      for (int64_t i = 0; i < n; ++i) y[i] = t[i] + 2.0 * y[i];
    }
    benchmark::DoNotOptimize(y.data());
    benchmark::DoNotOptimize(t.data());
  }
  void baseline() {
    if (s == scaling::right) loops(), inner();
    if (s != scaling::right) inner(), loops();
  }
};

const char* label(scaling s) {
  return s == scaling::left_beta2 ? "L beta 2" : s == scaling::left_beta0 ? "L beta 0" : "R";
}

void BM_cssv_d_vs_inner_plus_loops(benchmark::State& state) {
  scaled_solve p{static_cast<scaling>(state.range(0))};
  kvl_bench::compare(state, [&] { p.subject(); }, [&] { p.baseline(); });
  state.SetLabel(std::string("cssv ") + label(p.s) + " vs inner_cssv + loops");
}

void BM_inner_cssv_vs_loops(benchmark::State& state) {
  scaled_solve p{static_cast<scaling>(state.range(0))};
  kvl_bench::compare(state, [&] { p.inner(); }, [&] { p.loops(); });
  state.SetLabel(std::string("inner_cssv vs loops of ") + label(p.s));
}

// Bytes of y = alpha A x + beta y by rows: 12 per entry (ja, val), 4 per row pointer, x once
// and y read and written.
double csr_bytes() { return 12.0 * static_cast<double>(lower_laplacian().size()) + 28.0 * rows; }

struct product {
  const kvl_test::tfmt<double, int32_t>& a = tfmt_lower();
  kvl::base_vect<double> x = vect(kvl_bench::ramp(rows, 1e-3)), y = vect(kvl_bench::ramp(rows, 2e-3));
  static kvl::base_vect<double> vect(const std::vector<double>& v) {
    return kvl::base_vect<double>::constructor(kvl::StridedView<const double>(v.data(), std::ssize(v)));
  }
  void subject() {
    int32_t info = 0;
    a.vect_mv(1.5, x, 0.5, y, info);
    benchmark::DoNotOptimize(y.v.data());
  }
  void raw() {
    int32_t info = 0;
    a.csmv(1.5, std::span<const double>(x.v.data(), rows), 0.5, std::span<double>(y.v.data(), rows), info);
    benchmark::DoNotOptimize(y.v.data());
  }
};

void BM_vect_mv_vs_csmv(benchmark::State& state) {
  product p;
  const auto s = kvl_bench::compare(state, [&] { p.subject(); }, [&] { p.raw(); });
  kvl_bench::rate_counters(state, s, csr_bytes());
  kvl_test::fmt_control().reset();
  state.SetLabel("vect_mv vs TFMT csmv on the raw arrays");
}

void BM_csmv_vs_two_array_read(benchmark::State& state) {
  product p;
  const auto n = static_cast<int32_t>(csr_bytes() / 16);
  const std::vector<double> u = kvl_bench::ramp(n, 1e-3), w = kvl_bench::ramp(n, 2e-3);
  const auto s = kvl_bench::compare(state, [&] { p.raw(); },
                                    [&] { benchmark::DoNotOptimize(cblas_ddot(n, u.data(), 1, w.data(), 1)); });
  kvl_bench::rate_counters(state, s, csr_bytes());
  kvl_test::fmt_control().reset();
  state.SetLabel("TFMT csmv vs cblas_ddot of the same bytes");
}

void BM_spnmi_vs_arwsum_plus_max(benchmark::State& state) {
  const auto& a = tfmt_lower();
  double r1 = 0, r2 = 0;
  const auto s = kvl_bench::compare(
      state, [&] { benchmark::DoNotOptimize(r1 = a.spnmi()); },
      [&] {
        std::unique_ptr<double[]> vt(new double[rows]);
        a.arwsum(std::span<double>(vt.get(), rows));
        double r = vt[0];
        for (int64_t i = 1; i < rows; ++i) r = vt[i] > r ? vt[i] : r;
        benchmark::DoNotOptimize(r2 = r);
      });
  kvl_bench::rate_counters(state, s, csr_bytes() - 16.0 * rows);
  kvl_test::fmt_control().reset();
  state.SetLabel("spnmi vs arwsum + maximum loop");
}

}  // namespace

BENCHMARK(BM_cssv_d_vs_inner_plus_loops)->Arg(0)->Arg(1)->Arg(2)->Apply(kvl_bench::paired);
BENCHMARK(BM_inner_cssv_vs_loops)->Arg(0)->Arg(1)->Arg(2)->Apply(kvl_bench::paired);
BENCHMARK(BM_vect_mv_vs_csmv)->Apply(kvl_bench::paired);
BENCHMARK(BM_csmv_vs_two_array_read)->Apply(kvl_bench::paired);
BENCHMARK(BM_spnmi_vs_arwsum_plus_max)->Apply(kvl_bench::paired);

KVL_BENCH_PAIRS_MAIN()

// The extraction defaults of the sparse base classes on the 5-point Laplacian of a 1000 x 1000
// grid (10^6 rows, about 5 * 10^6 entries), ratios in one run:
//   tril without and with the second output, and csclip of the first half of the rows, through
//   TFMT (CSR-like, rows in order) and through the column-ordered test format (its row access
//   scans every entry), vs a plain loop that filters the same CSR arrays into fresh triplet
//   arrays;
//   tril without and with the second output through TFMT vs TFMT's csgetrow of the window alone
//   into fresh arrays (what the extraction adds to the row access);
//   csgetblk of 1000-row blocks, every block of the matrix, vs TFMT's csgetrow of the same
//   blocks alone.
// Subject and baseline alternate in pairs (bench_pairs.hpp).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/bench_pairs.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "tests/support/kvl_test_colfmt.hpp"
#include "tests/support/kvl_test_formats.hpp"

namespace {

using I = int32_t;
using coo = kvl_d_coo_sparse_mat;
constexpr I g = 1000, n = g * g;

struct Trip {
  I i, j;
  double v;
};

std::vector<Trip> laplacian() {
  std::vector<Trip> t;
  t.reserve(5 * static_cast<std::size_t>(n));
  for (I r = 1; r <= n; ++r) {
    const I y = (r - 1) / g, x = (r - 1) % g;
    if (y > 0) t.push_back({r, r - g, -1.0});
    if (x > 0) t.push_back({r, r - 1, -1.0});
    t.push_back({r, r, 4.0});
    if (x + 1 < g) t.push_back({r, r + 1, -1.0});
    if (y + 1 < g) t.push_back({r, r + g, -1.0});
  }
  return t;
}

// The same matrix as plain CSR arrays (0-based row pointers, 1-based indices).
struct Csr {
  std::vector<I> irp, ja;
  std::vector<double> val;
  explicit Csr(const std::vector<Trip>& t) : irp(n + 1, 0) {
    for (const auto& e : t) ++irp[e.i], ja.push_back(e.j), val.push_back(e.v);
    for (I r = 0; r < n; ++r) irp[r + 1] += irp[r];
  }
  I nnz() const { return static_cast<I>(val.size()); }
};

// Fresh triplet arrays, as an extraction's output gets them.
struct Out {
  std::unique_ptr<I[]> ia, ja;
  std::unique_ptr<double[]> val;
  I n = 0;
  explicit Out(I cap) : ia(new I[cap]), ja(new I[cap]), val(new double[cap]) {}
};

// The entries of rows 1..rows whose columns pass `keep` into `lo`, the others (when `hi`)
// into hi.
template <class Keep>
void filter(const Csr& a, I rows, Keep keep, Out& lo, Out* hi) {
  const auto put = [](Out& o, I i, I j, double v) {
    o.ia[o.n] = i, o.ja[o.n] = j, o.val[o.n] = v;
    ++o.n;
  };
  for (I r = 1; r <= rows; ++r)
    for (I k = a.irp[r - 1]; k < a.irp[r]; ++k) {
      if (keep(r, a.ja[k]))
        put(lo, r, a.ja[k], a.val[k]);
      else if (hi != nullptr)
        put(*hi, r, a.ja[k], a.val[k]);
    }
  benchmark::DoNotOptimize(lo.n);
}

struct Sources {
  std::vector<Trip> t = laplacian();
  Csr csr{t};
  kvl_test::tfmt<double, I> rows;
  kvl_test::col_fmt<double, I> cols;
  Sources() {
    kvl_test::load(rows, n, n, t);
    kvl_test::load(cols, n, n, t);
  }
};
Sources& sources() {
  static Sources s;
  return s;
}

const kvl::base_mat<double, I>& source(int which) {
  if (which == 0) return sources().rows;
  return sources().cols;
}
const char* label(int which) { return which == 0 ? "TFMT" : "column-ordered"; }

void clear_records() {
  kvl_test::fmt_control().reset();
  kvl_test::scan().reset();
}

void BM_tril_vs_filter(benchmark::State& state) {
  const auto& a = source(static_cast<int>(state.range(0)));
  const Csr& csr = sources().csr;
  coo l;
  kvl_bench::compare(
      state,
      [&] {
        int32_t info = 0;
        a.tril(l, info);
        clear_records();
        benchmark::DoNotOptimize(l.nnz);
      },
      [&] {
        Out lo(csr.nnz());
        filter(csr, n, [](I i, I j) { return j <= i; }, lo, nullptr);
      });
  state.SetLabel(std::string("tril through ") + label(static_cast<int>(state.range(0))) + " vs a CSR filter");
}

void BM_tril_two_vs_filter(benchmark::State& state) {
  const auto& a = source(static_cast<int>(state.range(0)));
  const Csr& csr = sources().csr;
  coo l, u;
  kvl_bench::compare(
      state,
      [&] {
        int32_t info = 0;
        a.tril(l, info, {}, &u);
        clear_records();
        benchmark::DoNotOptimize(u.nnz);
      },
      [&] {
        Out lo(csr.nnz()), hi(csr.nnz());
        filter(csr, n, [](I i, I j) { return j <= i; }, lo, &hi);
      });
  state.SetLabel(std::string("tril, both parts, through ") + label(static_cast<int>(state.range(0))) +
                 " vs a CSR filter");
}

void BM_csclip_half_vs_filter(benchmark::State& state) {
  const auto& a = source(static_cast<int>(state.range(0)));
  const Csr& csr = sources().csr;
  coo b;
  kvl_bench::compare(
      state,
      [&] {
        int32_t info = 0;
        a.csclip(b, info, {.imax = n / 2});
        clear_records();
        benchmark::DoNotOptimize(b.nnz);
      },
      [&] {
        Out lo(csr.irp[n / 2]);
        filter(csr, n / 2, [](I, I) { return true; }, lo, nullptr);
      });
  state.SetLabel(std::string("csclip of half the rows through ") + label(static_cast<int>(state.range(0))) +
                 " vs a CSR filter");
}

void BM_tril_vs_fetch(benchmark::State& state) {
  const auto& a = sources().rows;
  const bool two = state.range(0) != 0;
  coo l, u;
  kvl_bench::compare(
      state,
      [&] {
        int32_t info = 0;
        a.tril(l, info, {}, two ? &u : nullptr);
        clear_records();
        benchmark::DoNotOptimize(l.nnz);
      },
      [&] {
        int32_t info = 0;
        I nz = 0;
        kvl::Array1<I> ia, ja;
        kvl::Array1<double> val;
        a.csgetrow(1, n, nz, ia, ja, val, info);
        clear_records();
        benchmark::DoNotOptimize(nz);
      });
  state.SetLabel(two ? "tril, both parts, vs TFMT's csgetrow of the window" : "tril vs TFMT's csgetrow of the window");
}

void BM_csgetblk_vs_csgetrow(benchmark::State& state) {
  const auto& a = sources().rows;
  constexpr I blk = 1000;
  coo b;
  kvl::Array1<I> ia, ja;
  kvl::Array1<double> val;
  kvl_bench::compare(
      state,
      [&] {
        int32_t info = 0;
        for (I i = 1; i <= n; i += blk) a.csgetblk(i, i + blk - 1, b, info);
        clear_records();
        benchmark::DoNotOptimize(b.nnz);
      },
      [&] {
        int32_t info = 0;
        I nz = 0;
        for (I i = 1; i <= n; i += blk) a.csgetrow(i, i + blk - 1, nz, ia, ja, val, info);
        clear_records();
        benchmark::DoNotOptimize(nz);
      });
  state.SetLabel("csgetblk of 1000-row blocks vs TFMT's csgetrow alone");
}

}  // namespace

BENCHMARK(BM_tril_vs_filter)->Arg(0)->Arg(1)->Apply(kvl_bench::paired);
BENCHMARK(BM_tril_two_vs_filter)->Arg(0)->Arg(1)->Apply(kvl_bench::paired);
BENCHMARK(BM_csclip_half_vs_filter)->Arg(0)->Arg(1)->Apply(kvl_bench::paired);
BENCHMARK(BM_tril_vs_fetch)->Arg(0)->Arg(1)->Apply(kvl_bench::paired);
BENCHMARK(BM_csgetblk_vs_csgetrow)->Apply(kvl_bench::paired);

KVL_BENCH_PAIRS_MAIN()

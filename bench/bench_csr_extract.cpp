// CSR row, pattern and triangle extraction against baselines, ratios in one run, on the 2-D
// 5-point Laplacian of a 1000 x 1000 grid (10^6 rows, 4,996,000 entries), d, 4-byte indices:
//   csgetrow of every block of 1000 rows into reused arrays vs copying the same position
//   ranges (memcpy of ja and val, the row numbers filled) into reused buffers; csgetptn
//   likewise (memcpy of ja, the row numbers);
//   csgetrow of every block with a column window of the middle half of the columns vs a plain
//   filter loop over the same rows into reused buffers;
//   tril (defaults; and with u) vs a plain filter loop over the CSR arrays into a new COO (two
//   with u) plus its fix, and vs the base class's generic tril on the same CSR (qualified
//   call: one csgetrow of the window, then the partition).
// Subject and baseline alternate in pairs (bench_pairs.hpp).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_laplacian.hpp"
#include "bench/bench_pairs.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"

namespace {

using I = int32_t;
using csr = kvl::csr_sparse_mat<double, I>;
using coo = kvl::coo_sparse_mat<double, I>;
constexpr I grid = 1000, rows = grid * grid, block = 1000;

const csr& matrix() {
  static const csr a = [] {
    const std::vector<kvl_bench::Trip> t = kvl_bench::laplacian(grid, false);
    const auto n = static_cast<int64_t>(t.size());
    coo b;
    b.ia.allocate(n), b.ja.allocate(n), b.val.allocate(n);
    for (int64_t k = 0; k < n; ++k) b.ia[k] = t[k].i, b.ja[k] = t[k].j, b.val[k] = t[k].v;
    b.m = b.n = rows, b.nnz = static_cast<I>(n);
    b.set_bld();
    b.set_sort_status(kvl_row_major_);
    csr x;
    int32_t info = 0;
    x.mv_from_coo(b, info);
    return x;
  }();
  return a;
}

// Buffers a baseline writes into, kept between calls as the subject's arrays are.
struct Buffers {
  std::vector<I> ia, ja;
  std::vector<double> val;
  explicit Buffers(std::size_t n) : ia(n), ja(n), val(n) {}
};

// Positions [lo, hi) of rows r0..r1 (1-based, 0-based positions).
int64_t start(const csr& a, I r) { return a.irp[r - 1] - 1; }

// The row numbers of rows r0..r1 into ia, from position `from` of the matrix on.
void fill_rows(const csr& a, I r0, I r1, int64_t from, I* ia) {
  for (I r = r0; r <= r1; ++r) std::fill(ia + (start(a, r) - from), ia + (start(a, r + 1) - from), r);
}

void BM_csgetrow_vs_copy(benchmark::State& state) {
  const csr& a = matrix();
  const bool values = state.range(0) != 0;
  kvl::Array1<I> ia, ja;
  kvl::Array1<double> val;
  Buffers b(static_cast<std::size_t>(a.get_nzeros()));
  kvl_bench::compare(
      state,
      [&] {
        I nz = 0;
        int32_t info = 0;
        for (I i = 1; i <= rows; i += block) {
          if (values)
            a.csgetrow(i, i + block - 1, nz, ia, ja, val, info);
          else
            const_cast<csr&>(a).csgetptn(i, i + block - 1, nz, ia, ja, info);
          benchmark::DoNotOptimize(ja.data());
        }
        benchmark::ClobberMemory();
      },
      [&] {
        for (I i = 1; i <= rows; i += block) {
          const I last = i + block - 1;
          const int64_t lo = start(a, i), n = start(a, last + 1) - lo;
          std::memcpy(b.ja.data(), a.ja.data() + lo, static_cast<std::size_t>(n) * sizeof(I));
          if (values) std::memcpy(b.val.data(), a.val.data() + lo, static_cast<std::size_t>(n) * sizeof(double));
          fill_rows(a, i, last, lo, b.ia.data());
          benchmark::DoNotOptimize(b.ja.data());
        }
        benchmark::ClobberMemory();
      });
  state.SetLabel(values ? "csgetrow of 1000-row blocks vs memcpy + row fill"
                        : "csgetptn of 1000-row blocks vs memcpy + row fill");
}

void BM_csgetrow_window_vs_filter(benchmark::State& state) {
  const csr& a = matrix();
  constexpr I jmin = rows / 4 + 1, jmax = rows / 4 + rows / 2;
  kvl::Array1<I> ia, ja;
  kvl::Array1<double> val;
  Buffers b(static_cast<std::size_t>(a.get_nzeros()));
  kvl_bench::compare(
      state,
      [&] {
        I nz = 0;
        int32_t info = 0;
        for (I i = 1; i <= rows; i += block) {
          a.csgetrow(i, i + block - 1, nz, ia, ja, val, info, {.jmin = jmin, .jmax = jmax});
          benchmark::DoNotOptimize(ja.data());
        }
        benchmark::ClobberMemory();
      },
      [&] {
        for (I i = 1; i <= rows; i += block) {
          int64_t k = 0;
          for (I r = i; r < i + block; ++r)
            for (int64_t q = start(a, r); q < start(a, r + 1); ++q) {
              const I j = a.ja[q];
              if (j < jmin || j > jmax) continue;
              b.ia[k] = r, b.ja[k] = j, b.val[k] = a.val[q];
              ++k;
            }
          benchmark::DoNotOptimize(k);
        }
        benchmark::ClobberMemory();
      });
  state.SetLabel("csgetrow of 1000-row blocks, the middle half of the columns, vs a filter loop");
}

// The lower part (j <= i) into a new COO, the rest into `hi` when given, each then fixed.
void filter_into_coo(const csr& a, coo& lo, coo* hi) {
  const I nz = a.get_nzeros();
  lo = coo();
  lo.allocate_mnnz(rows, rows, nz);
  if (hi) *hi = coo(), hi->allocate_mnnz(rows, rows, nz);
  I nl = 0, nu = 0;
  for (I r = 1; r <= rows; ++r)
    for (int64_t q = start(a, r); q < start(a, r + 1); ++q) {
      const I j = a.ja[q];
      if (j <= r) {
        lo.ia[nl] = r, lo.ja[nl] = j, lo.val[nl] = a.val[q];
        ++nl;
      } else if (hi) {
        hi->ia[nu] = r, hi->ja[nu] = j, hi->val[nu] = a.val[q];
        ++nu;
      }
    }
  int32_t info = 0;
  lo.set_nzeros(nl);
  if (hi) {
    hi->set_nzeros(nu);
    hi->fix(info);
  }
  lo.fix(info);
  benchmark::DoNotOptimize(lo.nnz);
}

// tril (with u when range(0) is 1) against baseline(two).
template <class Baseline>
void tril_against(benchmark::State& state, Baseline&& baseline, const char* one, const char* two_label) {
  const csr& a = matrix();
  const bool two = state.range(0) != 0;
  coo l, u;
  kvl_bench::compare(
      state,
      [&] {
        int32_t info = 0;
        a.tril(l, info, {}, two ? &u : nullptr);
        benchmark::DoNotOptimize(l.nnz);
      },
      [&] { baseline(two); });
  state.SetLabel(two ? two_label : one);
}

void BM_tril_vs_filter(benchmark::State& state) {
  coo bl, bu;
  tril_against(
      state, [&](bool two) { filter_into_coo(matrix(), bl, two ? &bu : nullptr); },
      "tril vs a filter into a new COO + fix", "tril with u vs a filter into two new COOs + fix");
}

void BM_tril_vs_generic(benchmark::State& state) {
  coo gl, gu;
  tril_against(
      state,
      [&](bool two) {
        int32_t info = 0;
        matrix().kvl::base_mat_common<double, I>::tril(gl, info, {}, two ? &gu : nullptr);
        benchmark::DoNotOptimize(gl.nnz);
      },
      "tril vs the base class's generic tril", "tril with u vs the base class's generic tril");
}

}  // namespace

BENCHMARK(BM_csgetrow_vs_copy)->Arg(1)->Arg(0)->Apply(kvl_bench::paired);
BENCHMARK(BM_csgetrow_window_vs_filter)->Apply(kvl_bench::paired);
BENCHMARK(BM_tril_vs_filter)->Arg(0)->Arg(1)->Apply(kvl_bench::paired);
BENCHMARK(BM_tril_vs_generic)->Arg(0)->Arg(1)->Apply(kvl_bench::paired);

KVL_BENCH_PAIRS_MAIN()

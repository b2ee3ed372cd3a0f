// The sparse matrix containers' reshaping against the storage operations they forward to, plain
// loops and Eigen, ratios in one run, on the 5-point Laplacian of a 1000 x 1000 grid (10^6
// rows, 4,996,000 entries) in CSR, double precision, 4-byte indices:
//   cp_to_l + cp_from_l through the containers vs the storage's cp_to_lfmt + cp_from_lfmt, and
//   vs a plain loop widening and narrowing the same three arrays into new ones;
//   split_nd with n_rows = 9*10^5 vs its two csclips and two conversions called directly, and
//   vs one cscnv_ip of the whole (row-sorted COO) matrix into CSR; merge_nd vs its direct steps;
//   m_csclip of half the rows vs the storage's csclip;
//   clip_d_ip vs cp_to_coo plus a plain compaction loop;
//   transp_1mat vs the storage's transp_1mat, and vs Eigen's row-major B = A.transpose().
// Subject and baseline alternate in pairs (bench_pairs.hpp); inputs are reset untimed.
#include <benchmark/benchmark.h>

#include <Eigen/SparseCore>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "bench/bench_laplacian.hpp"
#include "bench/bench_pairs.hpp"
#include "korvel/base/modules/serial/kvl_coo_storage.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_spmat.hpp"

namespace {

using csr = kvl::csr_sparse_mat<double, int32_t>;
using coo = kvl::coo_sparse_mat<double, int32_t>;
using ecsr = kvl::ecsr_sparse_mat<double>;

constexpr int32_t grid = 1000, rows = grid * grid, split_rows = 900000;

// The Laplacian in CSR (assembled) and in row-sorted COO.
const csr& matrix() {
  static const csr m = [] {
    coo c;
    const auto t = kvl_bench::laplacian(grid, false);
    const auto nz = static_cast<int32_t>(t.size());
    c.allocate_mnnz(rows, rows, nz);
    for (int32_t k = 0; k < nz; ++k) c.ia[k] = t[k].i, c.ja[k] = t[k].j, c.val[k] = t[k].v;
    c.set_count(nz);
    int32_t info = 0;
    c.fix(info);
    csr a;
    a.mv_from_coo(c, info);
    return a;
  }();
  return m;
}
const coo& matrix_coo() {
  static const coo c = [] {
    coo x;
    int32_t info = 0;
    matrix().cp_to_coo(x, info);
    return x;
  }();
  return c;
}

// The pairs of one benchmark take about this long (the calls last 10-200 ms).
const kvl_bench::PairPlan plan{.budget_seconds = 6.0, .min_pairs = 15};

void in_csr(kvl_dspmat_type& c) { c.a = std::make_unique<csr>(matrix()); }

// a's matrix to 8-byte indices in w and back into `back`, through the containers.
void round_trip(const kvl_dspmat_type& a, kvl_ldspmat_type& w, kvl_dspmat_type& back) {
  a.cp_to_l(w);
  back.cp_from_l(w);
  benchmark::DoNotOptimize(back.a.get());
}

void BM_width_round_container_vs_storage(benchmark::State& state) {
  // Both sides fill the same objects (w's, then a new one in back), so both allocate from the
  // same state.
  kvl_dspmat_type a, back;
  kvl_ldspmat_type w;
  in_csr(a);
  round_trip(a, w, back);
  int32_t info = 0;
  kvl_bench::compare(
      state,
      [&] { round_trip(a, w, back); },
      [&] {
        a.a->cp_to_lfmt(*w.a, info);
        auto fresh = csr().make_empty();
        fresh->cp_from_lfmt(*w.a, info);
        back.a = std::move(fresh);  // the old one released after, as cp_from_l does
        benchmark::DoNotOptimize(back.a.get());
      },
      plan);
  state.SetLabel("cp_to_l + cp_from_l vs cp_to_lfmt + cp_from_lfmt");
}

void BM_width_round_container_vs_plain_loop(benchmark::State& state) {
  kvl_dspmat_type a, back;
  kvl_ldspmat_type w;
  in_csr(a);
  const csr& m = matrix();
  const int64_t nz = m.get_nzeros(), np = rows + 1;
  kvl_bench::compare(
      state,
      [&] { round_trip(a, w, back); },
      [&] {
        // New wide arrays from the narrow ones, then new narrow ones from those.
        std::unique_ptr<int64_t[]> p8(new int64_t[np]), j8(new int64_t[nz]);
        std::unique_ptr<double[]> v8(new double[nz]);
        for (int64_t k = 0; k < np; ++k) p8[k] = m.irp[k];
        for (int64_t k = 0; k < nz; ++k) j8[k] = m.ja[k], v8[k] = m.val[k];
        std::unique_ptr<int32_t[]> p4(new int32_t[np]), j4(new int32_t[nz]);
        std::unique_ptr<double[]> v4(new double[nz]);
        for (int64_t k = 0; k < np; ++k) p4[k] = static_cast<int32_t>(p8[k]);
        for (int64_t k = 0; k < nz; ++k) j4[k] = static_cast<int32_t>(j8[k]), v4[k] = v8[k];
        benchmark::DoNotOptimize(p4.get());
        benchmark::DoNotOptimize(j4.get());
        benchmark::DoNotOptimize(v4.get());
      },
      plan);
  state.SetLabel("cp_to_l + cp_from_l vs plain widen + narrow loops");
}

// The split's steps as the storage offers them.
void split_direct(const kvl::base_mat<double, int32_t>& a, std::unique_ptr<kvl::base_mat<double, int32_t>>& ad,
                  std::unique_ptr<kvl::base_mat<double, int32_t>>& off) {
  int32_t info = 0;
  ad.reset();  // the old blocks released first, as split_nd does
  off.reset();
  coo acoo;
  a.csclip(acoo, info, {.jmax = split_rows, .rscale = false, .cscale = false});
  ad = a.make_empty();
  ad->mv_from_coo(acoo, info);
  a.csclip(acoo, info, {.jmin = split_rows + 1, .jmax = rows, .rscale = false, .cscale = false});
  auto e = std::make_unique<ecsr>();
  e->ecsr::mv_from_coo(acoo, info);
  off = std::move(e);
}

void BM_split_nd_vs_direct_steps(benchmark::State& state) {
  // Both sides replace the same container's blocks.
  kvl_dspmat_type a;
  in_csr(a);
  int32_t info = 0;
  kvl_bench::compare(
      state,
      [&] {
        a.split_nd(split_rows, rows, info);
        benchmark::DoNotOptimize(info);
      },
      [&] {
        split_direct(*a.a, a.ad, a.and_);
        benchmark::DoNotOptimize(a.and_.get());
      },
      plan);
  state.SetLabel("n_rows 9e5: split_nd vs 2 csclip + 2 conversions");
}

void BM_split_nd_vs_one_conversion(benchmark::State& state) {
  kvl_dspmat_type a, c;
  in_csr(a);
  int32_t info = 0;
  kvl_bench::compare(
      state,
      [&] {
        a.split_nd(split_rows, rows, info);
        benchmark::DoNotOptimize(info);
      },
      kvl_bench::with_reset([&] { c.a = std::make_unique<coo>(matrix_coo()); },
                            [&] {
                              c.cscnv_ip(info, "CSR");
                              benchmark::DoNotOptimize(info);
                            }),
      plan);
  state.SetLabel("split_nd vs cscnv_ip of the row-sorted COO into CSR");
}

void BM_merge_nd_vs_direct_steps(benchmark::State& state) {
  kvl_dspmat_type a;
  in_csr(a);
  int32_t info = 0;
  a.split_nd(split_rows, rows, info);
  const std::unique_ptr<kvl::base_mat<double, int32_t>> ad0 = a.ad->make_copy(), off0 = a.and_->make_copy();
  const auto reset = [&] {
    a.ad = ad0->make_copy();
    a.and_ = off0->make_copy();
  };
  kvl_bench::compare(state,
                     kvl_bench::with_reset(reset,
                                           [&] {
                                             a.merge_nd(rows, rows, info);
                                             benchmark::DoNotOptimize(info);
                                           }),
                     kvl_bench::with_reset(reset, [&] {
                       coo c1, c2;
                       a.ad->mv_to_coo(c1, info);
                       c1.set_bld();
                       c1.set_sort_status(kvl_unsorted_);
                       int32_t k = 0;  // the diagonal block's entries outside the shape dropped
                       for (int32_t p = 0; p < c1.nnz; ++p)
                         if (c1.ia[p] >= 1 && c1.ia[p] <= rows && c1.ja[p] >= 1 && c1.ja[p] <= rows) {
                           c1.ia[k] = c1.ia[p], c1.ja[k] = c1.ja[p], c1.val[k] = c1.val[p];
                           ++k;
                         }
                       c1.set_count(k);
                       a.and_->mv_to_coo(c2, info);
                       const int32_t nz = c2.get_nzeros();
                       kvl::coo_csput_a<double, int32_t>(nz, std::span<const int32_t>(c2.ia.data(), nz),
                                                         std::span<const int32_t>(c2.ja.data(), nz),
                                                         std::span<const double>(c2.val.data(), nz), c1, 1, rows, 1,
                                                         rows, info);
                       a.a.reset();
                       a.a = a.ad->make_empty();
                       a.a->mv_from_coo(c1, info);
                       benchmark::DoNotOptimize(info);
                     }),
                     plan);
  state.SetLabel("merge_nd vs mv_to_coo x2 + drop loop + coo_csput_a + mv_from_coo");
}

void BM_m_csclip_vs_storage(benchmark::State& state) {
  kvl_dspmat_type a, b;
  in_csr(a);
  int32_t info = 0;
  const kvl::clip_opts<int32_t> half{.imin = 1, .imax = rows / 2};
  // Both sides put their result into b, releasing what the other side left there.
  kvl_bench::compare(
      state,
      [&] {
        a.m_csclip(b, info, half);
        benchmark::DoNotOptimize(info);
      },
      [&] {
        auto out = std::make_unique<coo>();
        b.free();
        a.a->csclip(*out, info, half);
        b.a = std::move(out);
        benchmark::DoNotOptimize(info);
      },
      plan);
  state.SetLabel("half the rows: m_csclip vs csclip");
}

void BM_clip_d_ip_vs_copy_and_loop(benchmark::State& state) {
  kvl_dspmat_type a;
  csr src;
  int32_t info = 0;
  kvl_bench::compare(state,
                     kvl_bench::with_reset([&] { in_csr(a); },
                                           [&] {
                                             a.clip_d_ip(info);
                                             benchmark::DoNotOptimize(info);
                                           }),
                     kvl_bench::with_reset([&] { src = matrix(); }, [&] {
                       coo c;
                       src.cp_to_coo(c, info);
                       int32_t k = 0;
                       for (int32_t p = 0; p < c.nnz; ++p)
                         if (c.ia[p] != c.ja[p]) {
                           c.ia[k] = c.ia[p], c.ja[k] = c.ja[p], c.val[k] = c.val[p];
                           ++k;
                         }
                       c.set_count(k);
                       c.trim();
                       benchmark::DoNotOptimize(c.nnz);
                     }),
                     plan);
  state.SetLabel("clip_d_ip vs cp_to_coo + compaction loop + trim");
}

void BM_transp_1mat_vs_storage(benchmark::State& state) {
  kvl_dspmat_type a;
  in_csr(a);
  csr s = matrix();
  kvl_bench::compare(
      state, [&] { a.transp_1mat(); }, [&] { s.transp_1mat(); }, plan);
  state.SetLabel("container vs storage transp_1mat");
}

void BM_transp_1mat_vs_eigen(benchmark::State& state) {
  kvl_dspmat_type a;
  in_csr(a);
  const csr& m = matrix();
  const auto nz = m.get_nzeros();
  std::vector<int> ptr(rows + 1), idx(nz);
  for (int32_t k = 0; k <= rows; ++k) ptr[k] = m.irp[k] - 1;
  for (int32_t k = 0; k < nz; ++k) idx[k] = m.ja[k] - 1;
  Eigen::Map<const Eigen::SparseMatrix<double, Eigen::RowMajor, int>> e(rows, rows, nz, ptr.data(), idx.data(),
                                                                        m.val.data());
  kvl_bench::compare(
      state, [&] { a.transp_1mat(); },
      [&] {
        Eigen::SparseMatrix<double, Eigen::RowMajor, int> b = e.transpose();
        benchmark::DoNotOptimize(b.nonZeros());
      }, plan);
  state.SetLabel("container transp_1mat vs Eigen row-major B = A.transpose()");
}

}  // namespace

BENCHMARK(BM_width_round_container_vs_storage)->Apply(kvl_bench::paired);
BENCHMARK(BM_width_round_container_vs_plain_loop)->Apply(kvl_bench::paired);
BENCHMARK(BM_split_nd_vs_direct_steps)->Apply(kvl_bench::paired);
BENCHMARK(BM_split_nd_vs_one_conversion)->Apply(kvl_bench::paired);
BENCHMARK(BM_merge_nd_vs_direct_steps)->Apply(kvl_bench::paired);
BENCHMARK(BM_m_csclip_vs_storage)->Apply(kvl_bench::paired);
BENCHMARK(BM_clip_d_ip_vs_copy_and_loop)->Apply(kvl_bench::paired);
BENCHMARK(BM_transp_1mat_vs_storage)->Apply(kvl_bench::paired);
BENCHMARK(BM_transp_1mat_vs_eigen)->Apply(kvl_bench::paired);

KVL_BENCH_PAIRS_MAIN()

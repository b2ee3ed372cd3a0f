// CSR conversions against baselines, ratios in one run, on the 2-D 5-point Laplacian of a
// 1000 x 1000 grid (10^6 rows, 4,996,000 entries), d, 4-byte indices unless said:
//   row-sorted COO: mv_from_coo vs a loop reading ia and ja once and writing irp (the counts
//   and their prefix sum into a new irp; it also releases a block of ia's size, as the move
//   releases the COO's ia), and vs Eigen's setFromTriplets (row-major);
//   cp_from_coo vs memcpy of ja and val plus that loop;
//   shuffled COO: cp_from_coo vs setFromTriplets and vs a counting sort by rows (columns by
//   insertion, repeats merged); mv_from_coo vs setFromTriplets; ld vs d (cp_from_coo and
//   mv_from_coo);
//   cp_to_coo vs memcpy of ja and val plus the row fill of ia; mv_to_coo vs the row fill into
//   a new ia; CSR-to-CSR cp_to_fmt vs memcpy of the three arrays.
// Subject and baseline alternate in pairs (bench_pairs.hpp). Moves get their source back
// (untimed) before every call; targets of copies keep their storage between calls, as the
// baselines' buffers do.
#include <benchmark/benchmark.h>

#include <Eigen/SparseCore>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_compressed_conv.hpp"
#include "bench/bench_laplacian.hpp"
#include "bench/bench_pairs.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"

namespace {

using kvl_bench::check;
using kvl_bench::Trip;

constexpr int32_t grid = 1000, rows = grid * grid;

const std::vector<Trip>& triplets(bool shuffled) {
  static const std::vector<Trip> sorted = kvl_bench::laplacian(grid, false), mixed = kvl_bench::laplacian(grid, true);
  return shuffled ? mixed : sorted;
}

template <class I>
void load(kvl::coo_sparse_mat<double, I>& a, bool shuffled) {
  kvl_bench::load_coo(a, triplets(shuffled), rows, shuffled ? kvl_unsorted_ : kvl_row_major_);
}

template <class I>
const kvl::coo_sparse_mat<double, I>& coo_of(bool shuffled) {
  static const kvl::coo_sparse_mat<double, I> s = [] {
    kvl::coo_sparse_mat<double, I> x;
    load(x, false);
    return x;
  }();
  static const kvl::coo_sparse_mat<double, I> m = [] {
    kvl::coo_sparse_mat<double, I> x;
    load(x, true);
    return x;
  }();
  return shuffled ? m : s;
}

std::vector<Eigen::Triplet<double, int>> eigen_triplets(bool shuffled) {
  std::vector<Eigen::Triplet<double, int>> et;
  for (const Trip& x : triplets(shuffled)) et.emplace_back(x.i - 1, x.j - 1, x.v);
  return et;
}
using EigenCsr = Eigen::SparseMatrix<double, Eigen::RowMajor, int>;

// Eigen's setFromTriplets into a new row-major matrix (the reset, untimed, empties e).
auto eigen_side(const std::vector<Eigen::Triplet<double, int>>& et, EigenCsr& e) {
  return kvl_bench::with_reset([&e] { e = EigenCsr(rows, rows); },
                               [&et, &e] {
                                 e.setFromTriplets(et.begin(), et.end());
                                 benchmark::DoNotOptimize(e.nonZeros());
                               });
}

// a's cp_from_coo of src after a free (untimed): a new CSR every call.
auto copy_side(kvl_d_csr_sparse_mat& a, const kvl_d_coo_sparse_mat& src, int32_t& info) {
  return kvl_bench::with_reset([&a] { a.free(); },
                               [&a, &src, &info] {
                                 a.cp_from_coo(src, info);
                                 benchmark::DoNotOptimize(a.val.data());
                               });
}

void per_entry(benchmark::State& state, const kvl_bench::PairStats& s) {
  kvl_bench::per_entry(state, s, static_cast<double>(triplets(false).size()));
}

// The row pointers of row-sorted entries the plain way: the columns checked, the rows counted
// into a new irp, then its prefix sum from 1.
[[gnu::noinline]] std::unique_ptr<int32_t[]> count_rows(const int32_t* ia, const int32_t* ja, int64_t nz,
                                                        int32_t nr, int32_t nc, bool& bad) {
  std::unique_ptr<int32_t[]> irp(new int32_t[nr + 1]());
  int32_t* p = irp.get();
  unsigned out = 0;
  for (int64_t k = 0; k < nz; ++k) {
    out |= static_cast<uint32_t>(ja[k] - 1) >= static_cast<uint32_t>(nc) ? 1u : 0u;
    ++p[ia[k]];
  }
  p[0] = 1;
  for (int32_t i = 1; i <= nr; ++i) p[i] += p[i - 1];
  bad = out != 0;
  return irp;
}

// A row-sorted COO moved into a CSR; the reset (untimed) moves it back.
struct MovedBack {
  kvl_d_coo_sparse_mat b;
  kvl_d_csr_sparse_mat a;
  int32_t info = 0;
  MovedBack() { load(b, false); }
  void reset() {
    if (a.irp.allocated()) a.mv_to_coo(b, info);
  }
  void run() {
    a.mv_from_coo(b, info);
    benchmark::DoNotOptimize(a.irp.data());
  }
};

// ia(irp(i):irp(i+1)-1) = i.
[[gnu::noinline]] void row_fill(const int32_t* irp, int32_t nr, int32_t* ia) {
  for (int32_t i = 1; i <= nr; ++i)
    for (int32_t k = irp[i - 1] - 1; k < irp[i] - 1; ++k) ia[k] = i;
}

const kvl_d_csr_sparse_mat& csr_matrix();

void BM_mv_from_coo_sorted_vs_count(benchmark::State& state) {
  MovedBack m;
  // The move reads an ia its reset has just built (mv_to_coo) and releases it: the baseline
  // reads a COO whose ia its reset builds the same way (kvl_realloc and the row fill), beside
  // the same ja, and releases it too.
  kvl_d_coo_sparse_mat c;
  load(c, false);  // its arrays taken as the subject's are
  const auto nz = c.nnz;
  bool bad = false;
  const auto s = kvl_bench::compare(state, kvl_bench::with_reset([&] { m.reset(); }, [&] { m.run(); }),
                                    kvl_bench::with_reset(
                                        [&] {
                                          int32_t st = 0;
                                          kvl_realloc(nz, c.ia, st);
                                          row_fill(csr_matrix().irp.data(), rows, c.ia.data());
                                        },
                                        [&] {
                                          auto irp = count_rows(c.ia.data(), c.ja.data(), nz, rows, rows, bad);
                                          benchmark::DoNotOptimize(irp.get());
                                          c.ia.deallocate();
                                        }));
  check(state, m.info);
  if (bad) state.SkipWithError("the baseline found a column outside");
  kvl_bench::rate_counters(state, s, 8.0 * static_cast<double>(nz) + 4.0 * rows);
  state.SetLabel("row-sorted mv_from_coo vs count + prefix sum (+ the release of ia)");
}

void BM_mv_from_coo_sorted_vs_eigen(benchmark::State& state) {
  MovedBack m;
  const auto et = eigen_triplets(false);
  EigenCsr e(rows, rows);
  const auto s = kvl_bench::compare(state, kvl_bench::with_reset([&] { m.reset(); }, [&] { m.run(); }),
                                    eigen_side(et, e));
  check(state, m.info);
  per_entry(state, s);
  state.SetLabel("row-sorted mv_from_coo vs Eigen setFromTriplets");
}

void BM_cp_from_coo_sorted_vs_memcpy(benchmark::State& state) {
  const kvl_d_coo_sparse_mat& src = coo_of<int32_t>(false);
  const auto n = static_cast<std::size_t>(src.nnz);
  kvl_d_csr_sparse_mat a;
  int32_t info = 0;
  a.cp_from_coo(src, info);  // the target's ja and val have their length already
  std::vector<int32_t> ja(n);
  std::vector<double> val(n);
  bool bad = false;
  const auto s = kvl_bench::compare(
      state,
      [&] {
        a.cp_from_coo(src, info);
        benchmark::DoNotOptimize(a.val.data());
      },
      [&] {
        std::memcpy(ja.data(), src.ja.data(), n * sizeof(int32_t));
        std::memcpy(val.data(), src.val.data(), n * sizeof(double));
        auto irp = count_rows(src.ia.data(), src.ja.data(), src.nnz, rows, rows, bad);
        benchmark::DoNotOptimize(irp.get());
        benchmark::DoNotOptimize(val.data());
      });
  check(state, info);
  kvl_bench::rate_counters(state, s, (8.0 + 2.0 * 12.0) * static_cast<double>(n) + 4.0 * rows);
  state.SetLabel("row-sorted cp_from_coo vs memcpy of ja, val + count");
}

void BM_cp_from_coo_shuffled_vs_eigen(benchmark::State& state) {
  const kvl_d_coo_sparse_mat& src = coo_of<int32_t>(true);
  kvl_d_csr_sparse_mat a;
  int32_t info = 0;
  const auto et = eigen_triplets(true);
  EigenCsr e(rows, rows);
  const auto s = kvl_bench::compare(state,
                                    copy_side(a, src, info),
                                    eigen_side(et, e));
  check(state, info);
  per_entry(state, s);
  state.SetLabel("shuffled cp_from_coo vs Eigen setFromTriplets");
}

// The counting sort into CSR: rows counted, entries placed stably, each row's columns sorted by
// insertion and repeats added; new arrays per call, as the copy makes its normalised copy.
struct Counted {
  std::unique_ptr<int32_t[]> irp, ja;
  std::unique_ptr<double[]> val;
  int64_t nnz = 0;
};
[[gnu::noinline]] void counting_sort(const kvl_d_coo_sparse_mat& a, Counted& out) {
  const int64_t nz = a.nnz;
  const int32_t m = a.m;
  out.ja.reset(new int32_t[nz]), out.val.reset(new double[nz]), out.irp.reset(new int32_t[m + 1]());
  int32_t* s = out.irp.get();
  const int32_t *ia = a.ia.data(), *ja = a.ja.data();
  const double* va = a.val.data();
  for (int64_t k = 0; k < nz; ++k) ++s[ia[k]];
  for (int32_t i = 0; i < m; ++i) s[i + 1] += s[i];  // s[r]: the end of row r
  int32_t* oja = out.ja.get();
  double* ov = out.val.get();
  for (int64_t k = nz - 1; k >= 0; --k) {  // stable: each row filled from its end
    const int32_t p = --s[ia[k]];
    oja[p] = ja[k], ov[p] = va[k];
  }
  // s[r]: the start of row r (0-based) now; row i's pointer goes to s[i-1], read no more.
  int32_t w = 0;
  for (int32_t i = 1; i <= m; ++i) {
    const int32_t b = s[i], e = i < m ? s[i + 1] : static_cast<int32_t>(nz);
    for (int32_t p = b + 1; p < e; ++p) {
      const int32_t c = oja[p];
      const double v = ov[p];
      int32_t q = p;
      for (; q > b && oja[q - 1] > c; --q) oja[q] = oja[q - 1], ov[q] = ov[q - 1];
      oja[q] = c, ov[q] = v;
    }
    s[i - 1] = w + 1;
    const int32_t first = w;
    for (int32_t p = b; p < e; ++p) {
      if (w > first && oja[w - 1] == oja[p]) {
        ov[w - 1] += ov[p];
      } else {
        oja[w] = oja[p], ov[w] = ov[p];
        ++w;
      }
    }
  }
  s[m] = w + 1;
  out.nnz = w;
}

void BM_cp_from_coo_shuffled_vs_counting_sort(benchmark::State& state) {
  const kvl_d_coo_sparse_mat& src = coo_of<int32_t>(true);
  kvl_d_csr_sparse_mat a;
  Counted out;
  int32_t info = 0;
  counting_sort(src, out);
  a.cp_from_coo(src, info);
  if (out.nnz != a.get_nzeros() || !std::equal(out.ja.get(), out.ja.get() + out.nnz, a.ja.data()) ||
      !std::equal(out.irp.get(), out.irp.get() + rows + 1, a.irp.data()))
    state.SkipWithError("the baseline's result differs");
  const auto s = kvl_bench::compare(state,
                                    copy_side(a, src, info),
                                    kvl_bench::with_reset([&] { out = Counted(); },
                                                          [&] {
                                                            counting_sort(src, out);
                                                            benchmark::DoNotOptimize(out.nnz);
                                                          }));
  check(state, info);
  per_entry(state, s);
  state.SetLabel("shuffled cp_from_coo vs counting sort");
}

void BM_mv_from_coo_shuffled_vs_eigen(benchmark::State& state) {
  const kvl_d_coo_sparse_mat& src = coo_of<int32_t>(true);
  kvl_d_coo_sparse_mat b;
  kvl_d_csr_sparse_mat a;
  int32_t info = 0;
  const auto et = eigen_triplets(true);
  EigenCsr e(rows, rows);
  const auto s = kvl_bench::compare(state,
                                    kvl_bench::with_reset([&] { b = src; },  // shuffled again
                                                          [&] {
                                                            a.mv_from_coo(b, info);
                                                            benchmark::DoNotOptimize(a.val.data());
                                                          }),
                                    eigen_side(et, e));
  check(state, info);
  per_entry(state, s);
  state.SetLabel("shuffled mv_from_coo vs Eigen setFromTriplets");
}

void BM_cp_from_coo_shuffled_ld_vs_d(benchmark::State& state) {
  const kvl_d_coo_sparse_mat& d = coo_of<int32_t>(true);
  const kvl_ld_coo_sparse_mat& ld = coo_of<int64_t>(true);
  kvl_d_csr_sparse_mat a;
  kvl_ld_csr_sparse_mat l;
  int32_t info = 0;
  const auto s = kvl_bench::compare(state,
                                    kvl_bench::with_reset([&] { l.free(); },
                                                          [&] {
                                                            l.cp_from_coo(ld, info);
                                                            benchmark::DoNotOptimize(l.val.data());
                                                          }),
                                    kvl_bench::with_reset([&] { a.free(); },
                                                          [&] {
                                                            a.cp_from_coo(d, info);
                                                            benchmark::DoNotOptimize(a.val.data());
                                                          }));
  check(state, info);
  per_entry(state, s);
  state.SetLabel("shuffled cp_from_coo, ld vs d");
}

void BM_mv_from_coo_shuffled_ld_vs_d(benchmark::State& state) {
  const kvl_d_coo_sparse_mat& d = coo_of<int32_t>(true);
  const kvl_ld_coo_sparse_mat& ld = coo_of<int64_t>(true);
  kvl_d_coo_sparse_mat db;
  kvl_ld_coo_sparse_mat lb;
  kvl_d_csr_sparse_mat a;
  kvl_ld_csr_sparse_mat l;
  int32_t info = 0;
  const auto s = kvl_bench::compare(state,
                                    kvl_bench::with_reset([&] { lb = ld; },
                                                          [&] {
                                                            l.mv_from_coo(lb, info);
                                                            benchmark::DoNotOptimize(l.val.data());
                                                          }),
                                    kvl_bench::with_reset([&] { db = d; },
                                                          [&] {
                                                            a.mv_from_coo(db, info);
                                                            benchmark::DoNotOptimize(a.val.data());
                                                          }));
  check(state, info);
  per_entry(state, s);
  state.SetLabel("shuffled mv_from_coo, ld vs d");
}

const kvl_d_csr_sparse_mat& csr_matrix() {
  static const kvl_d_csr_sparse_mat a = [] {
    kvl_d_csr_sparse_mat x;
    int32_t info = 0;
    x.cp_from_coo(coo_of<int32_t>(false), info);
    return x;
  }();
  return a;
}

void BM_cp_to_coo_vs_memcpy(benchmark::State& state) {
  const kvl_d_csr_sparse_mat& a = csr_matrix();
  const auto n = static_cast<std::size_t>(a.get_nzeros());
  kvl_d_coo_sparse_mat b;
  int32_t info = 0;
  a.cp_to_coo(b, info);  // the target's arrays have their length already
  std::vector<int32_t> ia(n), ja(n);
  std::vector<double> val(n);
  const auto s = kvl_bench::compare(
      state,
      [&] {
        a.cp_to_coo(b, info);
        benchmark::DoNotOptimize(b.val.data());
      },
      [&] {
        std::memcpy(ja.data(), a.ja.data(), n * sizeof(int32_t));
        std::memcpy(val.data(), a.val.data(), n * sizeof(double));
        row_fill(a.irp.data(), rows, ia.data());
        benchmark::DoNotOptimize(ia.data());
        benchmark::DoNotOptimize(val.data());
      });
  check(state, info);
  kvl_bench::rate_counters(state, s, 28.0 * static_cast<double>(n) + 4.0 * rows);
  state.SetLabel("cp_to_coo vs memcpy of ja, val + row fill");
}

void BM_mv_to_coo_vs_fill(benchmark::State& state) {
  kvl_d_csr_sparse_mat a(csr_matrix());
  kvl_d_coo_sparse_mat b;
  int32_t info = 0;
  const auto n = static_cast<std::size_t>(a.get_nzeros());
  std::unique_ptr<int32_t[]> ia;
  const auto s = kvl_bench::compare(state,
                                    kvl_bench::with_reset(
                                        [&] {
                                          if (b.ia.allocated()) a.mv_from_coo(b, info);  // back into CSR
                                        },
                                        [&] {
                                          a.mv_to_coo(b, info);
                                          benchmark::DoNotOptimize(b.ia.data());
                                        }),
                                    kvl_bench::with_reset([&] { ia.reset(); },
                                                          [&] {
                                                            ia.reset(new int32_t[n]);
                                                            row_fill(csr_matrix().irp.data(), rows, ia.get());
                                                            benchmark::DoNotOptimize(ia.get());
                                                          }));
  check(state, info);
  kvl_bench::rate_counters(state, s, 4.0 * static_cast<double>(n) + 4.0 * rows);
  state.SetLabel("mv_to_coo vs row fill into a new ia");
}

void BM_cp_to_fmt_csr_vs_memcpy(benchmark::State& state) {
  kvl_bench::cp_to_fmt_vs_memcpy<kvl::compressed::csr_layout>(state, csr_matrix(), rows,
                                                              "CSR cp_to_fmt CSR vs memcpy of the three arrays");
}

}  // namespace

BENCHMARK(BM_mv_from_coo_sorted_vs_count)->Apply(kvl_bench::paired);
BENCHMARK(BM_mv_from_coo_sorted_vs_eigen)->Apply(kvl_bench::paired);
BENCHMARK(BM_cp_from_coo_sorted_vs_memcpy)->Apply(kvl_bench::paired);
BENCHMARK(BM_cp_from_coo_shuffled_vs_eigen)->Apply(kvl_bench::paired);
BENCHMARK(BM_cp_from_coo_shuffled_vs_counting_sort)->Apply(kvl_bench::paired);
BENCHMARK(BM_mv_from_coo_shuffled_vs_eigen)->Apply(kvl_bench::paired);
BENCHMARK(BM_cp_from_coo_shuffled_ld_vs_d)->Apply(kvl_bench::paired);
BENCHMARK(BM_mv_from_coo_shuffled_ld_vs_d)->Apply(kvl_bench::paired);
BENCHMARK(BM_cp_to_coo_vs_memcpy)->Apply(kvl_bench::paired);
BENCHMARK(BM_mv_to_coo_vs_fill)->Apply(kvl_bench::paired);
BENCHMARK(BM_cp_to_fmt_csr_vs_memcpy)->Apply(kvl_bench::paired);

KVL_BENCH_PAIRS_MAIN()

// CSC products against baselines, ratios in one run, on the 2-D 5-point Laplacian of a
// 1000 x 1000 grid (10^6 columns, 4,996,000 entries, d, 4-byte indices), alpha 1.5, beta 0.5:
//   csmv "N" (the scatter) vs a plain CSC loop in the product's order (y scaled, then
//   y(ia) + (alpha val) x(j)); vs Eigen's SparseMatrix<double, ColMajor, int>
//   y = beta y, y += alpha A x;
//   csmv "T" (the gather) vs Eigen's A.transpose() * x in the same form; vs a streaming loop
//   moving the same bytes (12 nnz + 4 (n + 1) + 16 n), its fraction reported; vs the CSR "N"
//   product on the same arrays (the CSR object of A^T);
//   z csmv "C" vs "T"; csmm with 4 columns vs 4 csmv;
//   spspmm A A at g = 300 and g = 1000 vs Eigen's column-major A * A, and vs the CSR product
//   on the same arrays (B^T A^T).
// Subject and baseline alternate in pairs (bench_pairs.hpp).
#include <benchmark/benchmark.h>

#include <Eigen/SparseCore>
#include <complex>
#include <cstdint>
#include <map>
#include <vector>

#include "bench/bench_laplacian.hpp"
#include "bench/bench_pairs.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csc_products.hpp"
#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csr_products.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"

namespace {

using kvl_bench::Trip;
using EigenCsc = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;

// The benchmarks do not reset y between calls, so each product starts from its own last result.
// With beta 0.5 the repeated y = 1.5 A x + 0.5 y tends to 1.5 / (1 - 0.5) = 3 times A x and stays
// bounded however many iterations run; a beta of 1 or more would let y grow.
constexpr double alpha = 1.5, beta = 0.5;

// The CSC of the g x g grid's Laplacian, built from COO (normalised by columns).
template <class V>
kvl::csc_sparse_mat<V, int32_t> csc_of(int32_t g) {
  const std::vector<Trip> t = kvl_bench::laplacian(g, false);
  kvl::coo_sparse_mat<V, int32_t> b;
  const auto n = static_cast<int64_t>(t.size());
  b.ia.allocate(n), b.ja.allocate(n), b.val.allocate(n);
  // The triplets already carry 1-based indices, which the kvl arrays use too, so they are copied
  // unshifted. V(...) gives a complex V a zero imaginary part.
  for (int64_t k = 0; k < n; ++k) b.ia[k] = t[k].i, b.ja[k] = t[k].j, b.val[k] = V(t[k].v);
  // Both g * g and the entry count, 5 g^2 - 4 g for this stencil (4,996,000 at g = 1000), must fit
  // in 32 bits; the entry count is the tighter limit and allows g up to 20724.
  b.m = b.n = g * g, b.nnz = static_cast<int32_t>(n);
  b.set_asb();
  kvl::csc_sparse_mat<V, int32_t> a;
  int32_t info = 0;
  a.cp_from_coo(b, info);
  return a;
}

const kvl_d_csc_sparse_mat& laplacian(int32_t g = 1000) {
  // One matrix is kept per grid size and shared by the benchmarks, which fetch it before their
  // timed part. Adding another size to a std::map moves no existing element, so references handed
  // out earlier stay valid.
  static std::map<int32_t, kvl_d_csc_sparse_mat> m;
  auto it = m.find(g);
  if (it == m.end()) it = m.emplace(g, csc_of<double>(g)).first;
  return it->second;
}

// The CSR object on a's arrays: the matrix A^T by rows.
kvl_d_csr_sparse_mat csr_on(const kvl_d_csc_sparse_mat& a) {
  kvl_d_csr_sparse_mat r;
  // Column pointers serve as row pointers and row indices as column indices, so the same three
  // arrays describe the transpose. The dimensions must be exchanged with them, as the next line
  // does.
  r.irp = a.icp, r.ja = a.ia, r.val = a.val;
  r.m = a.n, r.n = a.m;
  r.set_asb();
  return r;
}

EigenCsc eigen_of(const kvl_d_csc_sparse_mat& a) {
  std::vector<Eigen::Triplet<double, int>> et;
  // Pointers and row indices are 1-based here while Eigen counts from 0, hence the shifts by one.
  // A grid corner's column has 3 entries: with icp[0] = 1 and icp[1] = 4, k runs from 0 to 2.
  for (int32_t j = 0; j < a.n; ++j)
    for (int32_t k = a.icp[j] - 1; k < a.icp[j + 1] - 1; ++k) et.emplace_back(a.ia[k] - 1, j, a.val[k]);
  EigenCsc e(a.m, a.n);
  e.setFromTriplets(et.begin(), et.end());
  return e;
}

const EigenCsc& eigen_laplacian(int32_t g = 1000) {
  static std::map<int32_t, EigenCsc> m;
  auto it = m.find(g);
  if (it == m.end()) it = m.emplace(g, eigen_of(laplacian(g))).first;
  return it->second;
}

// An entry costs 8 bytes of value and 4 of row index, a column pointer 4, and x and y 8 each per
// column. Using a.n for both vectors relies on a square matrix. At g = 1000 the sum is 79,952,004
// bytes.
double csmv_bytes(const kvl_d_csc_sparse_mat& a) { return 12.0 * a.get_nzeros() + 4.0 * (a.n + 1) + 16.0 * a.n; }

void csmv(const kvl_d_csc_sparse_mat& a, const std::vector<double>& x, std::vector<double>& y, char op) {
  int32_t info = 0;
  kvl_d_csc_csmv(alpha, a, x, beta, y, info, op);
  benchmark::DoNotOptimize(y.data());
}

void BM_csmv_N_vs_plain_loop(benchmark::State& state) {
  const auto& a = laplacian();
  const auto x = kvl_bench::ramp(a.n, 1e-3);
  // Each side updates its own vector from equal starting values, so neither side's result feeds
  // the other's next call.
  auto y = kvl_bench::ramp(a.m, 2e-3), y2 = y;
  const auto s = kvl_bench::compare(state, [&] { csmv(a, x, y, 'N'); },
                                    [&] {
                                      const int32_t *icp = a.icp.data(), *ia = a.ia.data();
                                      const double* v = a.val.data();
                                      // The whole of y is scaled before the first column is added,
                                      // because a column scatters into many rows and a row is
                                      // reached from several columns. Scaling inside the column
                                      // loop would apply beta more than once or to partial sums.
                                      for (int32_t i = 0; i < a.m; ++i) y2[i] = beta * y2[i];
                                      for (int32_t j = 0; j < a.n; ++j)
                                        for (int32_t k = icp[j] - 1; k < icp[j + 1] - 1; ++k)
                                          y2[ia[k] - 1] = y2[ia[k] - 1] + (alpha * v[k]) * x[j];
                                      benchmark::DoNotOptimize(y2.data());
                                    });
  kvl_bench::rate_counters(state, s, csmv_bytes(a));
  state.SetLabel("csmv N vs plain CSC loop");
}

// csmv with the letter op against Eigen's column-major product with A or its transpose.
void versus_eigen(benchmark::State& state, char op) {
  const auto& a = laplacian();
  const auto& e = eigen_laplacian();
  // x takes its length from the columns and y from the rows for both letters. This fits "T" only
  // because the Laplacian is square.
  const auto x = kvl_bench::ramp(a.n, 1e-3);
  auto y = kvl_bench::ramp(a.m, 2e-3);
  const Eigen::VectorXd ex = Eigen::Map<const Eigen::VectorXd>(x.data(), a.n);
  Eigen::VectorXd ey = Eigen::Map<const Eigen::VectorXd>(y.data(), a.m);
  const auto s = kvl_bench::compare(state, [&] { csmv(a, x, y, op); },
                                    [&] {
                                      // Scaling is a separate pass over ey, after which the
                                      // product is only added.
                                      ey *= beta;
                                      if (op == 'T') {
                                        // noalias lets Eigen accumulate straight into ey without a
                                        // temporary, which is valid because ex is a separate
                                        // vector. The transpose of a column-major matrix is
                                        // traversed as row-major, so this side gathers as well.
                                        ey.noalias() += alpha * (e.transpose() * ex);
                                      } else {
                                        ey.noalias() += alpha * (e * ex);
                                      }
                                      benchmark::DoNotOptimize(ey.data());
                                    });
  kvl_bench::rate_counters(state, s, csmv_bytes(a));
  state.SetLabel(op == 'T' ? "csmv T vs Eigen A.transpose() * x" : "csmv N vs Eigen column-major A * x");
}

void BM_csmv_N_vs_eigen(benchmark::State& state) { versus_eigen(state, 'N'); }
void BM_csmv_T_vs_eigen(benchmark::State& state) { versus_eigen(state, 'T'); }

void BM_csmv_T_vs_stream(benchmark::State& state) {
  const auto& a = laplacian();
  // For the transposed product x runs over the rows and y over the columns.
  const auto x = kvl_bench::ramp(a.m, 1e-3);
  auto y = kvl_bench::ramp(a.n, 2e-3);
  // The stream writes 8-byte words, the width of the doubles that csmv writes to y.
  std::vector<uint64_t> yb(a.n);
  const int64_t nz = a.get_nzeros();
  const auto s = kvl_bench::compare(state, [&] { csmv(a, x, y, 'T'); },
                                    [&] {
                                      kvl_bench::compressed_stream(a.val.data(), a.ia.data(), nz, a.icp.data(), a.n,
                                                                   x.data(), yb.data());
                                      benchmark::DoNotOptimize(yb.data());
                                    });
  kvl_bench::rate_counters(state, s, csmv_bytes(a));
  // The fraction is the reciprocal of the pair ratio: a ratio of 1.25 is reported as 0.8. The
  // guard avoids dividing by zero.
  if (s.ratio > 0) state.counters["fraction_of_stream"] = 1 / s.ratio;
  state.SetLabel("csmv T vs a stream of the same bytes");
}

void BM_csmv_T_vs_csr_N(benchmark::State& state) {
  const auto& a = laplacian();
  // r holds A^T by rows, so its "N" product is A^T x, the same result as csmv "T" on a. Being
  // static, it is built once even if the function is entered again.
  static const kvl_d_csr_sparse_mat r = csr_on(laplacian());
  const auto x = kvl_bench::ramp(a.m, 1e-3);
  auto y = kvl_bench::ramp(a.n, 2e-3), y2 = y;
  kvl_bench::compare(state, [&] { csmv(a, x, y, 'T'); },
                     [&] {
                       int32_t info = 0;
                       kvl_d_csr_csmv(alpha, r, x, beta, y2, info, 'N');
                       benchmark::DoNotOptimize(y2.data());
                     });
  state.SetLabel("csmv T vs the CSR N pass on the same arrays");
}

void BM_z_csmv_C_vs_T(benchmark::State& state) {
  static const kvl_z_csc_sparse_mat a = [] {
    auto m = csc_of<std::complex<double>>(1000);
    // csc_of yields purely real values, on which conjugation changes nothing. The factor 1 + 0.25i
    // gives them an imaginary part: a value of 4 becomes 4 + i, which "C" uses as 4 - i and "T" as
    // it is.
    for (int64_t k = 0; k < m.val.size(); ++k) m.val[k] *= std::complex<double>(1, 0.25);
    return m;
  }();
  std::vector<std::complex<double>> x(a.m), y(a.n), y2(a.n);
  for (int64_t i = 0; i < a.m; ++i) x[i] = {1e-3 * i, 1 - 1e-3 * i};
  // zb = 0.5 - 0.5i has modulus of about 0.71, below 1, so the repeated updates of y and y2 stay
  // bounded here too.
  const std::complex<double> za(alpha, 0.5), zb(beta, -0.5);
  kvl_bench::compare(
      state,
      [&] {
        int32_t info = 0;
        kvl_z_csc_csmv(za, a, x, zb, y, info, 'C');
        benchmark::DoNotOptimize(y.data());
      },
      [&] {
        int32_t info = 0;
        kvl_z_csc_csmv(za, a, x, zb, y2, info, 'T');
        benchmark::DoNotOptimize(y2.data());
      });
  state.SetLabel("z csmv C vs T");
}

void BM_csmm4_vs_4_csmv(benchmark::State& state) {
  const auto& a = laplacian();
  const int64_t n = a.n;
  // The letter travels as the benchmark's integer argument and is cast back to a character here.
  const char op = static_cast<char>(state.range(0));
  const auto x = kvl_bench::ramp(4 * n, 1e-3);
  std::vector<double> y(4 * n);
  std::vector<std::vector<double>> xs(4), ys(4, std::vector<double>(n));
  // x stores the four columns one after another, n values each, and xs gets copies of them so both
  // sides multiply the same numbers. With n = 10^6, column c = 2 covers positions 2,000,000 to
  // 2,999,999.
  for (int c = 0; c < 4; ++c) xs[c].assign(x.begin() + c * n, x.begin() + (c + 1) * n);
  kvl_bench::compare(
      state,
      [&] {
        int32_t info = 0;
        kvl_d_csc_csmm(alpha, a, kvl::MatView<const double>(x.data(), n, 4), beta,
                       kvl::MatView<double>(y.data(), n, 4), info, op);
        benchmark::DoNotOptimize(y.data());
      },
      [&] {
        for (int c = 0; c < 4; ++c) csmv(a, xs[c], ys[c], op);
      });
  state.SetLabel(op == 'T' ? "csmm T 4 columns vs 4 csmv" : "csmm N 4 columns vs 4 csmv");
}

void BM_spspmm_vs_eigen(benchmark::State& state) {
  const auto g = static_cast<int32_t>(state.range(0));
  const auto& a = laplacian(g);
  const auto& e = eigen_laplacian(g);
  // Both results live outside the timed calls, which overwrite them, so that their entry counts
  // can be read afterwards.
  kvl_d_csc_sparse_mat c;
  EigenCsc ec;
  kvl_bench::compare(
      state,
      [&] {
        int32_t info = 0;
        kvl_dcscspspmm(a, a, c, info);
        benchmark::DoNotOptimize(c.ia.data());
      },
      [&] {
        ec = e * e;
        benchmark::DoNotOptimize(ec.valuePtr());
      });
  // The two counters show whether both products have the same number of entries. Squaring the
  // 5-point stencil reaches 13 points, or 13 g^2 - 20 g + 4 entries on the grid: 1,164,004 at g =
  // 300.
  state.counters["entries"] = static_cast<double>(c.get_nzeros());
  state.counters["eigen_entries"] = static_cast<double>(ec.nonZeros());
  state.SetLabel("spspmm A A vs Eigen column-major A * A");
}

void BM_spspmm_vs_csr(benchmark::State& state) {
  const auto g = static_cast<int32_t>(state.range(0));
  const auto& a = laplacian(g);
  // r is A^T by rows, so r r = A^T A^T = (A A)^T, whose rows are the columns of c. It must not be
  // static, since g changes between runs and the first size would be kept.
  const kvl_d_csr_sparse_mat r = csr_on(a);
  kvl_d_csc_sparse_mat c;
  kvl_d_csr_sparse_mat cr;
  kvl_bench::compare(
      state,
      [&] {
        int32_t info = 0;
        kvl_dcscspspmm(a, a, c, info);
        benchmark::DoNotOptimize(c.ia.data());
      },
      [&] {
        int32_t info = 0;
        kvl_dcsrspspmm(r, r, cr, info);
        benchmark::DoNotOptimize(cr.ja.data());
      });
  state.SetLabel("spspmm A A vs the CSR product on the same arrays");
}

}  // namespace

BENCHMARK(BM_csmv_N_vs_plain_loop)->Apply(kvl_bench::paired);
BENCHMARK(BM_csmv_N_vs_eigen)->Apply(kvl_bench::paired);
BENCHMARK(BM_csmv_T_vs_eigen)->Apply(kvl_bench::paired);
BENCHMARK(BM_csmv_T_vs_stream)->Apply(kvl_bench::paired);
BENCHMARK(BM_csmv_T_vs_csr_N)->Apply(kvl_bench::paired);
BENCHMARK(BM_z_csmv_C_vs_T)->Apply(kvl_bench::paired);
BENCHMARK(BM_csmm4_vs_4_csmv)->Arg('N')->Arg('T')->Apply(kvl_bench::paired);
BENCHMARK(BM_spspmm_vs_eigen)->Arg(300)->Arg(1000)->Apply(kvl_bench::paired);
BENCHMARK(BM_spspmm_vs_csr)->Arg(300)->Arg(1000)->Apply(kvl_bench::paired);

KVL_BENCH_PAIRS_MAIN()

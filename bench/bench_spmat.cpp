// The sparse matrix container against its storage object and against Eigen, ratios in one run,
// on the triplets of the 5-point Laplacian of a 1000 x 1000 grid (10^6 rows, 4,996,000
// entries), shuffled, in double precision with 4-byte indices:
//   csput_a through the container vs the COO object's own, batches of 1000 triplets;
//   the same with one triplet per call (the ns the container adds per call in the counters);
//   asb of the build-state COO into CSR vs CSR's mv_from_fmt plus trim, and vs Eigen's
//   setFromTriplets (row-major) from the same triplets;
//   cscnv_np of the assembled CSR matrix into CSR vs a new CSR object's cp_from_fmt plus trim.
// The CSR benchmarks take the catalogue's CSR class (kvl::csr_class); while that is COO, the
// two asb benchmarks are skipped and cscnv_np converts COO into COO.
// Subject and baseline alternate in pairs (bench_pairs.hpp).
#include <benchmark/benchmark.h>

#include <Eigen/SparseCore>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "bench/bench_laplacian.hpp"
#include "bench/bench_pairs.hpp"
#include "korvel/base/modules/serial/kvl_spmat.hpp"

namespace {

using csr = kvl::csr_class<double, int32_t>;
constexpr bool csr_exists = !std::is_same_v<csr, kvl_d_coo_sparse_mat>;

constexpr int32_t grid = 1000, rows = grid * grid;

struct Input {
  std::vector<int32_t> ia, ja;
  std::vector<double> val;
  int32_t nz = 0;
  Input() {
    for (const auto& t : kvl_bench::laplacian(grid, true)) ia.push_back(t.i), ja.push_back(t.j), val.push_back(t.v);
    nz = static_cast<int32_t>(ia.size());
  }
};
const Input& input() {
  static const Input in;
  return in;
}

// The triplets in batches of `batch` through put(nz, ia, ja, val).
template <class Put>
void in_batches(const Input& in, int32_t batch, Put&& put) {
  for (int32_t k = 0; k < in.nz; k += batch) {
    const int32_t n = std::min(batch, in.nz - k);
    put(n, std::span(in.ia.data() + k, n), std::span(in.ja.data() + k, n), std::span(in.val.data() + k, n));
  }
}

void csput_pair(benchmark::State& state, int32_t batch) {
  const Input& in = input();
  // Both sides insert into arrays that stay allocated from call to call (csall once, then the
  // storage's own allocate_mnnz, which keeps arrays of the same length).
  kvl_dspmat_type c;
  kvl_d_coo_sparse_mat s;
  kvl_d_base_sparse_mat& storage = s;
  int32_t info = 0;
  c.csall(rows, rows, info, in.nz);
  const auto st = kvl_bench::compare(
      state,
      kvl_bench::with_reset([&] { c.a->allocate_mnnz(rows, rows, in.nz); },
                            [&] {
                              in_batches(in, batch, [&](int32_t n, auto ia, auto ja, auto val) {
                                c.csput_a(n, ia, ja, val, 1, rows, 1, rows, info);
                              });
                              benchmark::DoNotOptimize(info);
                            }),
      kvl_bench::with_reset([&] { s.allocate_mnnz(rows, rows, in.nz); },
                            [&] {
                              in_batches(in, batch, [&](int32_t n, auto ia, auto ja, auto val) {
                                storage.csput_a(n, ia, ja, val, 1, rows, 1, rows, info);
                              });
                              benchmark::DoNotOptimize(info);
                            }));
  const double calls = (in.nz + batch - 1) / batch;
  state.counters["subject_ns_per_call"] = st.subject_s / calls * 1e9;
  state.counters["baseline_ns_per_call"] = st.baseline_s / calls * 1e9;
  state.counters["ns_added_per_call"] = (st.subject_s - st.baseline_s) / calls * 1e9;
}

void BM_csput_batches_container_vs_storage(benchmark::State& state) {
  csput_pair(state, 1000);
  state.SetLabel("batches of 1000, COO build state");
}

void BM_csput_single_container_vs_storage(benchmark::State& state) {
  csput_pair(state, 1);
  state.SetLabel("one triplet per call, COO build state");
}

// The build-state COO object holding the triplets.
const kvl_d_coo_sparse_mat& built() {
  static const kvl_d_coo_sparse_mat b = [] {
    kvl_d_coo_sparse_mat a;
    const Input& in = input();
    int32_t info = 0;
    a.allocate_mnnz(rows, rows, in.nz);
    a.csput_a(in.nz, in.ia, in.ja, in.val, 1, rows, 1, rows, info);
    return a;
  }();
  return b;
}

// Both sides convert the same fresh copy of the build-state COO held by one container.
void BM_asb_coo_to_csr_vs_mv_from_fmt_trim(benchmark::State& state) {
  if constexpr (!csr_exists) {
    state.SkipWithError("waits for the CSR storage class");
    return;
  }
  kvl_dspmat_type c;
  const auto fresh_copy = [&] { c.a = built().make_copy(); };
  kvl_bench::compare(state,
                     kvl_bench::with_reset(fresh_copy,
                                           [&] {
                                             c.asb();
                                             benchmark::DoNotOptimize(c.a.get());
                                           }),
                     kvl_bench::with_reset(fresh_copy, [&] {
                       int32_t info = 0;
                       auto out = csr().make_empty();
                       out->mv_from_fmt(*c.a, info);
                       out->trim();
                       c.a = std::move(out);
                       benchmark::DoNotOptimize(info);
                     }));
  state.SetLabel("asb vs mv_from_fmt + trim");
}

void BM_asb_coo_to_csr_vs_eigen(benchmark::State& state) {
  if constexpr (!csr_exists) {
    state.SkipWithError("waits for the CSR storage class");
    return;
  }
  const Input& in = input();
  std::vector<Eigen::Triplet<double, int>> t;
  t.reserve(in.ia.size());
  for (int32_t k = 0; k < in.nz; ++k) t.emplace_back(in.ia[k] - 1, in.ja[k] - 1, in.val[k]);
  kvl_dspmat_type c;
  kvl_bench::compare(state,
                     kvl_bench::with_reset([&] { c.a = built().make_copy(); },
                                           [&] {
                                             c.asb();
                                             benchmark::DoNotOptimize(c.a.get());
                                           }),
                     [&] {
                       Eigen::SparseMatrix<double, Eigen::RowMajor, int> e(rows, rows);
                       e.setFromTriplets(t.begin(), t.end());
                       benchmark::DoNotOptimize(e.nonZeros());
                     });
  state.SetLabel("asb vs Eigen setFromTriplets");
}

// Both sides put their result into the same container, releasing what the other side left
// there, so both allocate from the same state.
void BM_cscnv_np_csr_vs_cp_from_fmt_trim(benchmark::State& state) {
  kvl_dspmat_type a, b;
  a.a = built().make_copy();
  int32_t info = 0;
  a.cscnv_ip(info, "CSR");
  kvl_bench::compare(
      state,
      [&] {
        a.cscnv_np(b, info, "CSR");
        benchmark::DoNotOptimize(info);
      },
      [&] {
        b.free();
        auto out = csr().make_empty();
        out->cp_from_fmt(*a.a, info);
        out->trim();
        out->set_asb();
        b.a = std::move(out);
        benchmark::DoNotOptimize(info);
      });
  state.SetLabel(csr_exists ? "CSR to CSR" : "COO to COO (the CSR class is still COO)");
}

}  // namespace

BENCHMARK(BM_csput_batches_container_vs_storage)->Apply(kvl_bench::paired);
BENCHMARK(BM_csput_single_container_vs_storage)->Apply(kvl_bench::paired);
BENCHMARK(BM_asb_coo_to_csr_vs_mv_from_fmt_trim)->Apply(kvl_bench::paired);
BENCHMARK(BM_asb_coo_to_csr_vs_eigen)->Apply(kvl_bench::paired);
BENCHMARK(BM_cscnv_np_csr_vs_cp_from_fmt_trim)->Apply(kvl_bench::paired);

KVL_BENCH_PAIRS_MAIN()

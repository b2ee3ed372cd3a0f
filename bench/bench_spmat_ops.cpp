// The sparse matrix container's extraction, triangles, products, solves and sums against its
// storage object's own operations, ratios in one run, on the row-sorted 5-point Laplacian of a
// 1000 x 1000 grid (10^6 rows, 4,996,000 entries) in double precision with 4-byte indices,
// held in COO (argument 0) and in CSR (argument 1):
//   csmv ("N", alpha 1.5, beta 0.5) through the container vs the storage's csmv;
//   csmv_v vs the storage's vect_mv on the same vectors;
//   cssv on the lower triangle vs the storage's cssv;
//   rowsum (a new zeroed result per call) vs the storage's rowsum into a zeroed array made by
//   hand;
//   csgetrow of all 1000-row blocks vs the storage's csgetrow, and lcsgetrow of the same
//   blocks (8-byte index arrays) vs the container's csgetrow;
//   tril with u through the container vs the storage's tril into two COO objects moved into
//   the outputs and converted by hand with cscnv_ip.
// A CSR benchmark whose operation CSR does not have yet (it answers 700 until then) reports
// that it waits for it. Subject and baseline alternate in pairs (bench_pairs.hpp).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "bench/bench_laplacian.hpp"
#include "bench/bench_pairs.hpp"
#include "korvel/base/modules/serial/kvl_spmat.hpp"
#include "korvel/base/modules/serial/kvl_vect.hpp"

namespace {

using V = double;
using coo = kvl_d_coo_sparse_mat;
using csr = kvl::csr_class<V, int32_t>;
using object = kvl::base_mat<V, int32_t>;

// Whether CSR has an operation of its own yet (the member pointer names the declaring class).
#define CSR_HAS_OWN(op) (!std::is_same_v<decltype(&csr::op), decltype(&object::op)>)

constexpr int32_t grid = 1000, rows = grid * grid;

// The Laplacian in a container, assembled, in COO (fmt 0) or CSR (fmt 1).
const kvl_dspmat_type& laplacian(int64_t fmt) {
  static const auto make = [](const char* type) {
    kvl_dspmat_type c;
    std::vector<int32_t> ia, ja;
    std::vector<V> val;
    for (const auto& t : kvl_bench::laplacian(grid, false)) ia.push_back(t.i), ja.push_back(t.j), val.push_back(t.v);
    const auto nz = static_cast<int32_t>(ia.size());
    int32_t info = 0;
    c.csall(rows, rows, info, nz);
    c.csput_a(nz, ia, ja, val, 1, rows, 1, rows, info);
    c.cscnv_ip(info, type);
    return c;
  };
  if (fmt == 0) {
    static const kvl_dspmat_type in_coo = make("COO");
    return in_coo;
  }
  static const kvl_dspmat_type in_csr = make("CSR");
  return in_csr;
}

// Its lower triangle, in the same class.
const kvl_dspmat_type& lower(int64_t fmt) {
  static const auto make = [](int64_t f) {
    kvl_dspmat_type l;
    int32_t info = 0;
    laplacian(0).tril(l, info);
    if (f == 1) l.cscnv_ip(info, "CSR");
    return l;
  };
  if (fmt == 0) {
    static const kvl_dspmat_type in_coo = make(0);
    return in_coo;
  }
  static const kvl_dspmat_type in_csr = make(1);
  return in_csr;
}

const char* label(int64_t fmt) { return fmt == 0 ? "COO" : "CSR"; }

// False (and the benchmark skipped) for CSR while it lacks its own operation.
bool ready(benchmark::State& state, bool csr_has, const char* why) {
  if (state.range(0) == 0 || csr_has) return true;
  state.SkipWithError(why);
  return false;
}

std::vector<V> ramp(int64_t n) {
  std::vector<V> x(static_cast<std::size_t>(n));
  for (int64_t k = 0; k < n; ++k) x[static_cast<std::size_t>(k)] = 1.0 + 1e-3 * static_cast<double>(k % 997);
  return x;
}

kvl::vect<V> vect_of(const std::vector<V>& v) {
  kvl::vect<V> x;
  x.bld_x(kvl::StridedView<const V>(v.data(), static_cast<int64_t>(v.size())));
  return x;
}

void BM_csmv_container_vs_storage(benchmark::State& state) {
  if (!ready(state, CSR_HAS_OWN(csmv), "waits for CSR's own csmv")) return;
  const kvl_dspmat_type& a = laplacian(state.range(0));
  const object& s = *a.a;
  const std::vector<V> x = ramp(rows);
  std::vector<V> y = ramp(rows);
  int32_t info = 0;
  kvl_bench::compare(
      state,
      [&] {
        a.csmv(1.5, x, 0.5, y, info, 'N');
        benchmark::DoNotOptimize(y.data());
      },
      [&] {
        s.csmv(1.5, x, 0.5, y, info, 'N');
        benchmark::DoNotOptimize(y.data());
      });
  state.SetLabel(label(state.range(0)));
}

void BM_csmv_v_container_vs_vect_mv(benchmark::State& state) {
  if (!ready(state, CSR_HAS_OWN(csmv), "waits for CSR's own csmv")) return;
  const kvl_dspmat_type& a = laplacian(state.range(0));
  const object& s = *a.a;
  kvl::vect<V> x = vect_of(ramp(rows)), y = vect_of(ramp(rows));
  int32_t info = 0;
  kvl_bench::compare(
      state,
      [&] {
        a.csmv_v(1.5, x, 0.5, y, info, 'N');
        benchmark::DoNotOptimize(info);
      },
      [&] {
        s.vect_mv(1.5, *x.v, 0.5, *y.v, info, 'N');
        benchmark::DoNotOptimize(info);
      });
  state.SetLabel(label(state.range(0)));
}

void BM_cssv_lower_container_vs_storage(benchmark::State& state) {
  if (!ready(state, CSR_HAS_OWN(inner_cssv), "waits for CSR's own inner_cssv")) return;
  const kvl_dspmat_type& l = lower(state.range(0));
  const object& s = *l.a;
  const std::vector<V> x = ramp(rows);
  std::vector<V> y(static_cast<std::size_t>(rows), 0.0);
  int32_t info = 0;
  kvl_bench::compare(
      state,
      [&] {
        l.cssv(1.0, x, 0.0, y, info);
        benchmark::DoNotOptimize(y.data());
      },
      [&] {
        s.cssv(1.0, x, 0.0, y, info);
        benchmark::DoNotOptimize(y.data());
      });
  state.SetLabel(label(state.range(0)));
}

void BM_rowsum_container_vs_storage(benchmark::State& state) {
  if (!ready(state, CSR_HAS_OWN(rowsum), "waits for CSR's own rowsum")) return;
  const kvl_dspmat_type& a = laplacian(state.range(0));
  const object& s = *a.a;
  int32_t info = 0;
  kvl_bench::compare(
      state,
      [&] {
        kvl::Array1<V> d = a.rowsum(info);
        benchmark::DoNotOptimize(d.data());
      },
      [&] {
        kvl::Array1<V> d;
        d.allocate(s.get_nrows());
        std::fill_n(d.data(), d.size(), 0.0);
        s.rowsum(std::span<V>(d.data(), static_cast<std::size_t>(d.size())));
        benchmark::DoNotOptimize(d.data());
      });
  state.SetLabel(label(state.range(0)));
}

constexpr int32_t block = 1000;

// Every block of 1000 rows through get(imin, imax) in turn.
template <class Get>
void by_blocks(Get&& get) {
  for (int32_t i = 1; i <= rows; i += block) get(i, std::min(rows, i + block - 1));
}

// Every block through `subject` against every block through `baseline`.
template <class Subject, class Baseline>
void blocks_pair(benchmark::State& state, Subject&& subject, Baseline&& baseline) {
  kvl_bench::compare(
      state, [&] { by_blocks(subject); }, [&] { by_blocks(baseline); });
  state.SetLabel(label(state.range(0)));
}

void BM_csgetrow_blocks_container_vs_storage(benchmark::State& state) {
  if (!ready(state, CSR_HAS_OWN(csgetrow), "waits for CSR's own csgetrow")) return;
  const kvl_dspmat_type& a = laplacian(state.range(0));
  kvl::Array1<int32_t> ia, ja;
  kvl::Array1<V> val;
  int32_t nz = 0, info = 0;
  blocks_pair(
      state, [&](int32_t lo, int32_t hi) { a.csgetrow(lo, hi, nz, ia, ja, val, info); },
      [&](int32_t lo, int32_t hi) { a.a->csgetrow(lo, hi, nz, ia, ja, val, info); });
  benchmark::DoNotOptimize(val.data());
}

void BM_lcsgetrow_blocks_vs_csgetrow(benchmark::State& state) {
  if (!ready(state, CSR_HAS_OWN(csgetrow), "waits for CSR's own csgetrow")) return;
  const kvl_dspmat_type& a = laplacian(state.range(0));
  kvl::Array1<int64_t> lia, lja;
  kvl::Array1<int32_t> ia, ja;
  kvl::Array1<V> val;
  int32_t nz = 0, info = 0;
  blocks_pair(
      state, [&](int32_t lo, int32_t hi) { a.lcsgetrow(lo, hi, nz, lia, lja, val, info); },
      [&](int32_t lo, int32_t hi) { a.csgetrow(lo, hi, nz, ia, ja, val, info); });
  benchmark::DoNotOptimize(lja.data());
}

// Both sides put the parts into the same two containers, emptied first.
void BM_tril_with_u_container_vs_storage_and_cscnv_ip(benchmark::State& state) {
  if (!ready(state, CSR_HAS_OWN(tril), "waits for CSR's own tril")) return;
  const kvl_dspmat_type& a = laplacian(state.range(0));
  kvl_dspmat_type l, u;
  int32_t info = 0;
  kvl_bench::compare(
      state,
      [&] {
        a.tril(l, info, {}, &u);
        benchmark::DoNotOptimize(info);
      },
      [&] {
        l.free();
        u.free();
        auto lc = coo().make_empty(), uc = coo().make_empty();
        a.a->tril(static_cast<coo&>(*lc), info, {}, &static_cast<coo&>(*uc));
        u.a = std::move(uc);
        u.cscnv_ip(info, std::nullopt, a.a.get());
        l.a = std::move(lc);
        l.cscnv_ip(info, std::nullopt, a.a.get());
        benchmark::DoNotOptimize(info);
      });
  state.SetLabel(label(state.range(0)));
}

}  // namespace

BENCHMARK(BM_csmv_container_vs_storage)->Arg(0)->Arg(1)->Apply(kvl_bench::paired);
BENCHMARK(BM_csmv_v_container_vs_vect_mv)->Arg(0)->Arg(1)->Apply(kvl_bench::paired);
BENCHMARK(BM_cssv_lower_container_vs_storage)->Arg(0)->Arg(1)->Apply(kvl_bench::paired);
BENCHMARK(BM_rowsum_container_vs_storage)->Arg(0)->Arg(1)->Apply(kvl_bench::paired);
BENCHMARK(BM_csgetrow_blocks_container_vs_storage)->Arg(0)->Arg(1)->Apply(kvl_bench::paired);
BENCHMARK(BM_lcsgetrow_blocks_vs_csgetrow)->Arg(0)->Arg(1)->Apply(kvl_bench::paired);
BENCHMARK(BM_tril_with_u_container_vs_storage_and_cscnv_ip)->Arg(0)->Arg(1)->Apply(kvl_bench::paired);

KVL_BENCH_PAIRS_MAIN()

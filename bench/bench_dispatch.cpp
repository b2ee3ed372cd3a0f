// The kernels' cost on short and cache-resident vectors, each against a plain loop in the
// same run, subject and baseline timed in alternating pairs (bench_pairs.hpp).
//   short/<isa>/<n>     kvi_daxpbyv with its loop at <isa> against the same loop built for the
//                       base set in this file; at base, the cost of the checked front end.
//   <kernel>/<isa>/<n>  the kernel with its loops at <isa> (widest: what the processor gives;
//                       base: no dispatch) against the same loop built with -march=native in
//                       bench/native/dispatch_loops.cpp.
// The ratio is the kernel's time over the baseline's (below 1: the kernel is faster).
#include <benchmark/benchmark.h>

#include <complex>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_pairs.hpp"
#include "bench/native/dispatch_loops.hpp"
#include "korvel/base/serial/kvl_axpby.hpp"
#include "korvel/base/serial/kvl_gth.hpp"
#include "korvel/base/serial/kvl_kernel_util.hpp"
#include "korvel/base/serial/kvl_sct.hpp"
#include "korvel/base/serial/kvl_upd.hpp"

namespace {

using zcomplex = std::complex<double>;

// The operands of one run: values near 1 and coefficients below 1, so that repeated calls
// stay away from overflow and denormals.
struct Operands {
  explicit Operands(int64_t n) : x(n), y(n), z(n), w(n), fx(n), fy(n), mx(n), my(n), cx(n), cy(n), idx(n) {
    std::mt19937 gen(2024);
    std::uniform_real_distribution<double> u(0.5, 1.5);
    for (int64_t i = 0; i < n; ++i) {
      x[i] = u(gen), y[i] = u(gen), z[i] = u(gen), w[i] = u(gen);
      fx[i] = static_cast<float>(x[i]), fy[i] = static_cast<float>(y[i]);
      mx[i] = static_cast<int32_t>(gen() % 100), my[i] = static_cast<int32_t>(gen() % 100);
      cx[i] = {x[i], z[i]}, cy[i] = {y[i], w[i]};
    }
    std::iota(idx.begin(), idx.end(), 1);
    std::shuffle(idx.begin(), idx.end(), gen);
  }
  std::vector<double> x, y, z, w;
  std::vector<float> fx, fy;
  std::vector<int32_t> mx, my;
  std::vector<zcomplex> cx, cy;
  std::vector<int32_t> idx;
};

constexpr double a = 0.3, b = 0.7;
const zcomplex za{0.3, 0.1}, zb{0.6, -0.2};
constexpr double six[6] = {0.3, 0.7, 0.4, 0.6, 0.2, 0.8};

struct Case {
  const char* name;
  void (*kernel)(Operands&, int32_t);
  void (*base)(Operands&, int64_t);
};

int32_t info_sink = 0;

const Case cases[] = {
    {"daxpbyv",
     [](Operands& o, int32_t n) {
       kvi_daxpbyv(n, a, {o.x.data(), n}, b, {o.y.data(), n}, info_sink);
     },
     [](Operands& o, int64_t n) { native_loops::daxpbyv(n, a, o.x.data(), b, o.y.data()); }},
    {"daxpby",  // the checked block form, one column
     [](Operands& o, int32_t n) {
       kvi_daxpby(n, 1, a, {o.x.data(), n, 1}, b, {o.y.data(), n, 1}, info_sink);
     },
     [](Operands& o, int64_t n) { native_loops::daxpbyv(n, a, o.x.data(), b, o.y.data()); }},
    {"daxpbyv2",
     [](Operands& o, int32_t n) {
       kvi_daxpbyv2(n, a, {o.x.data(), n}, b, {o.y.data(), n}, {o.z.data(), n}, info_sink);
     },
     [](Operands& o, int64_t n) { native_loops::daxpbyv2(n, a, o.x.data(), b, o.y.data(), o.z.data()); }},
    {"saxpbyv",
     [](Operands& o, int32_t n) {
       kvi_saxpbyv(n, 0.3f, {o.fx.data(), n}, 0.7f, {o.fy.data(), n}, info_sink);
     },
     [](Operands& o, int64_t n) { native_loops::saxpbyv(n, 0.3f, o.fx.data(), 0.7f, o.fy.data()); }},
    {"maxpbyv",
     [](Operands& o, int32_t n) {
       kvi_maxpbyv(n, 3, {o.mx.data(), n}, 5, {o.my.data(), n}, info_sink);
     },
     [](Operands& o, int64_t n) { native_loops::maxpbyv(n, 3, o.mx.data(), 5, o.my.data()); }},
    {"zaxpbyv",
     [](Operands& o, int32_t n) {
       kvi_zaxpbyv(n, za, {o.cx.data(), n}, zb, {o.cy.data(), n}, info_sink);
     },
     [](Operands& o, int64_t n) { native_loops::zaxpbyv(n, za, o.cx.data(), zb, o.cy.data()); }},
    {"dgthzv",
     [](Operands& o, int32_t n) {
       kvi_dgthzv(n, {o.idx.data(), n}, {o.x.data(), n}, {o.y.data(), n});
     },
     [](Operands& o, int64_t n) { native_loops::dgthzv(n, o.idx.data(), o.x.data(), o.y.data()); }},
    {"dgthv",
     [](Operands& o, int32_t n) {
       kvi_dgthv(n, {o.idx.data(), n}, a, {o.x.data(), n}, b, {o.y.data(), n});
     },
     [](Operands& o, int64_t n) { native_loops::dgthv(n, o.idx.data(), a, o.x.data(), b, o.y.data()); }},
    {"dsctv",
     [](Operands& o, int32_t n) {
       kvi_dsctv(n, {o.idx.data(), n}, {o.x.data(), n}, 0.0, {o.y.data(), n});
     },
     [](Operands& o, int64_t n) { native_loops::dsctv(n, o.idx.data(), o.x.data(), o.y.data()); }},
    {"d_upd_xyz",
     [](Operands& o, int32_t n) {
       kvi_d_upd_xyz(n, a, b, 0.4, 0.6, {o.x.data(), n}, {o.y.data(), n}, {o.z.data(), n}, info_sink);
     },
     [](Operands& o, int64_t n) { native_loops::d_upd_xyz(n, a, b, 0.4, 0.6, o.x.data(), o.y.data(), o.z.data()); }},
    {"dxyzw",
     [](Operands& o, int32_t n) {
       kvi_dxyzw(n, six[0], six[1], six[2], six[3], six[4], six[5], {o.x.data(), n}, {o.y.data(), n}, {o.z.data(), n},
                 {o.w.data(), n}, info_sink);
     },
     [](Operands& o, int64_t n) { native_loops::dxyzw(n, six, o.x.data(), o.y.data(), o.z.data(), o.w.data()); }},
};

// The plain loop at the base instruction set, for the front end's own cost.
__attribute__((noinline)) void plain_axpby(int64_t n, double alpha, const double* x, double beta, double* y) {
  for (int64_t i = 0; i < n; ++i) y[i] = alpha * x[i] + beta * y[i];
}

void short_vector(benchmark::State& state, kvl::kernel_isa isa) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  Operands o(n);
  const kvl::kernel_isa before = kvl::set_kernel_isa(isa);
  kvl_bench::compare(
      state, [&] { kvi_daxpbyv(n, a, {o.x.data(), n}, b, {o.y.data(), n}, info_sink); },
      [&] { plain_axpby(n, a, o.x.data(), b, o.y.data()); });
  kvl::set_kernel_isa(before);
}

void against_native(benchmark::State& state, const Case& c, kvl::kernel_isa isa) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  Operands o(n);
  const kvl::kernel_isa before = kvl::set_kernel_isa(isa);
  kvl_bench::compare(state, [&] { c.kernel(o, n); }, [&] { c.base(o, n); });
  kvl::set_kernel_isa(before);
}

const char* isa_name(kvl::kernel_isa isa) {
  switch (isa) {
    case kvl::kernel_isa::avx512: return "avx512";
    case kvl::kernel_isa::avx2: return "avx2";
    case kvl::kernel_isa::base: break;
  }
  return "base";
}

}  // namespace

int main(int argc, char** argv) {
  const kvl::kernel_isa widest = kvl::widest_kernel_isa();
  for (kvl::kernel_isa isa : {kvl::kernel_isa::base, widest}) {
    const std::string name = std::string("short/") + isa_name(isa);
    benchmark::RegisterBenchmark(name.c_str(), [isa](benchmark::State& s) { short_vector(s, isa); })
        ->Arg(16)
        ->Arg(64)
        ->Arg(256)
        ->Apply(kvl_bench::paired);
    if (isa == widest) break;
  }
  for (const Case& c : cases) {
    for (kvl::kernel_isa isa : {widest, kvl::kernel_isa::base}) {
      const std::string name = std::string(c.name) + "/" + isa_name(isa);
      benchmark::RegisterBenchmark(name.c_str(), [&c, isa](benchmark::State& s) { against_native(s, c, isa); })
          ->Arg(64)
          ->Arg(4096)
          ->Arg(16384)
          ->Apply(kvl_bench::paired);
      if (isa == kvl::kernel_isa::base) break;
    }
  }
  return kvl_bench::run_main(argc, argv);
}

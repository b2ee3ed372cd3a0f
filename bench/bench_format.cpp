// ES26.18 fields of 10^6 doubles: the formatter against a bare std::to_chars scientific loop
// (the digits alone, without field layout). The ratio is the formatter's cost per value over
// the raw conversion's, measured in the same run.
#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "korvel/base/modules/infra/kvl_format.hpp"

namespace {

constexpr std::size_t count = 1000000;

const std::vector<double>& values() {
  static const std::vector<double> v = [] {
    std::mt19937_64 gen(12345);
    std::uniform_real_distribution<double> mant(-1.0, 1.0);
    std::uniform_int_distribution<int> expo(-300, 300);
    std::vector<double> x(count);
    for (double& e : x) e = std::ldexp(mant(gen), expo(gen));
    return x;
  }();
  return v;
}

double seconds_raw(const std::vector<double>& x) {
  const auto t0 = std::chrono::steady_clock::now();
  std::size_t total = 0;
  char buf[64];
  for (double v : x) {
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 18);
    total += static_cast<std::size_t>(r.ptr - buf);
    benchmark::DoNotOptimize(buf);
  }
  benchmark::DoNotOptimize(total);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

template <class Format>
double seconds_of(const std::vector<double>& x, Format&& format) {
  const auto t0 = std::chrono::steady_clock::now();
  std::size_t total = 0;
  for (double v : x) total += format(v);
  benchmark::DoNotOptimize(total);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// edit_ES returning one string per value.
void BM_EditES_vs_to_chars(benchmark::State& state) {
  const auto& x = values();
  double raw = 0, fmt = 0;
  for (auto _ : state) {
    raw += seconds_raw(x);
    fmt += seconds_of(x, [](double v) { return kvl::fmt::edit_ES(v, 26, 18).size(); });
  }
  state.counters["ratio"] = fmt / raw;
  state.counters["ns_per_value"] = fmt / static_cast<double>(state.iterations() * count) * 1e9;
}
BENCHMARK(BM_EditES_vs_to_chars)->Unit(benchmark::kMillisecond)->Iterations(5);

// append_ES into a reused line, as a printer builds its entry lines.
void BM_AppendES_vs_to_chars(benchmark::State& state) {
  const auto& x = values();
  double raw = 0, fmt = 0;
  std::string line;
  for (auto _ : state) {
    raw += seconds_raw(x);
    fmt += seconds_of(x, [&line](double v) {
      line.clear();
      kvl::fmt::append_ES(line, v, 26, 18);
      return line.size();
    });
  }
  state.counters["ratio"] = fmt / raw;
  state.counters["ns_per_value"] = fmt / static_cast<double>(state.iterations() * count) * 1e9;
}
BENCHMARK(BM_AppendES_vs_to_chars)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

// ES26.18 fields of doubles: the formatter against a bare std::to_chars scientific loop (the
// digits alone, without field layout), in alternating pairs (bench_pairs.hpp; ratio = the
// formatter's time / the raw conversion's). Each call formats the next 10^4 of 10^6 values,
// so that both sides see the same values in the same order.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "korvel/base/modules/infra/kvl_format.hpp"
#include "bench/bench_pairs.hpp"

namespace {

constexpr std::size_t count = 1000000;
constexpr std::size_t chunk = 10000;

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

// One call: `format` on the next chunk of the values; returns the characters written.
template <class Format>
auto chunks(Format format) {
  return [format, next = std::size_t{0}]() mutable {
    const double* x = values().data() + next;
    next = (next + chunk) % count;
    std::size_t total = 0;
    for (std::size_t k = 0; k < chunk; ++k) total += format(x[k]);
    benchmark::DoNotOptimize(total);
  };
}

auto raw_chunks() {
  return chunks([](double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 18);
    benchmark::DoNotOptimize(buf);
    return static_cast<std::size_t>(r.ptr - buf);
  });
}

void report(benchmark::State& state, const kvl_bench::PairStats& s) {
  state.counters["ns_per_value"] = s.subject_s / chunk * 1e9;
  state.SetLabel("vs std::to_chars");
}

// edit_ES returning one string per value.
void BM_EditES_vs_to_chars(benchmark::State& state) {
  report(state, kvl_bench::compare(state, chunks([](double v) { return kvl::fmt::edit_ES(v, 26, 18).size(); }),
                                   raw_chunks()));
}
BENCHMARK(BM_EditES_vs_to_chars)->Apply(kvl_bench::paired);

// append_ES into a reused line, as a printer builds its entry lines.
void BM_AppendES_vs_to_chars(benchmark::State& state) {
  std::string line;
  report(state, kvl_bench::compare(state, chunks([&line](double v) {
                                     line.clear();
                                     kvl::fmt::append_ES(line, v, 26, 18);
                                     return line.size();
                                   }),
                                   raw_chunks()));
}
BENCHMARK(BM_AppendES_vs_to_chars)->Apply(kvl_bench::paired);

}  // namespace

KVL_BENCH_PAIRS_MAIN()

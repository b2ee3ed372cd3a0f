// Reading Matrix Market vector files of 10^5 and 10^6 entries with mm_dvet_read and
// mm_svet_read, in MB/s of text, against a plain loop over the same file: read it in blocks
// of the reader's size and convert each value line with std::from_chars into a fresh array.
// Subject and baseline alternate, one timed call each per pair (the first side changes from
// pair to pair); "rate_ratio" is the median
// over the pairs of the subject's rate over the baseline's (aim: at least 0.8).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "korvel/util/kvl_mmio.hpp"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t block = std::size_t{1} << 18;

// A folder with one file per length, written once by mm_dvet1_write from values in [-1, 1)
// as the test program's vectors hold them; removed at exit.
struct Files {
  fs::path dir;
  Files() {
    std::string templ = (fs::temp_directory_path() / "kvl_bench_mm_XXXXXX").string();
    if (!::mkdtemp(templ.data())) std::abort();
    dir = templ;
  }
  ~Files() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string of(int64_t n) {
    const std::string p = (dir / ("v" + std::to_string(n) + ".mtx")).string();
    if (!fs::exists(p)) {
      std::mt19937_64 gen(static_cast<uint64_t>(n));
      std::uniform_real_distribution<double> u(-1.0, 1.0);
      kvl::Array1<double> b;
      if (!b.allocate(n)) std::abort();
      for (double& x : b) x = u(gen);
      int32_t info = 0;
      mm_dvet1_write(b, "bench vector", info, {.filename = p});
      if (info != 0) std::abort();
    }
    return p;
  }
};
Files& files() {
  static Files f;
  return f;
}

// The baseline: blocks of the file, the four header lines skipped, then each line's value
// converted with from_chars; a line cut by the block end is carried into the next block.
template <class T>
int64_t plain_read(const std::string& p, std::unique_ptr<T[]>& out, int64_t n) {
  std::FILE* fp = std::fopen(p.c_str(), "rb");
  if (!fp) std::abort();
  out.reset(new T[static_cast<std::size_t>(n)]);
  std::unique_ptr<char[]> buf(new char[block]);
  std::size_t keep = 0;
  int64_t lines = 0, k = 0;
  for (;;) {
    const std::size_t got = std::fread(buf.get() + keep, 1, block - keep, fp);
    const char* p0 = buf.get();
    const char* const end = buf.get() + keep + got;
    for (;;) {
      const char* nl = static_cast<const char*>(std::memchr(p0, '\n', static_cast<std::size_t>(end - p0)));
      if (!nl) break;
      if (lines++ >= 4 && k < n) {
        while (*p0 == ' ') ++p0;
        std::from_chars(p0, nl, out[static_cast<std::size_t>(k++)]);
      }
      p0 = nl + 1;
    }
    keep = static_cast<std::size_t>(end - p0);
    std::memmove(buf.get(), p0, keep);
    if (got == 0) break;
  }
  std::fclose(fp);
  return k;
}

template <class T>
void subject_read(const std::string& p, kvl::Array1<T>& b) {
  int32_t info = 0;
  if constexpr (std::is_same_v<T, double>) {
    mm_dvet_read(b, info, {.filename = p});
  } else {
    mm_svet_read(b, info, {.filename = p});
  }
  if (info != 0) std::abort();
}

template <class F>
double seconds(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

template <class T>
void BM_read_vs_from_chars(benchmark::State& state) {
  const int64_t n = state.range(0);
  const std::string p = files().of(n);
  const double mb = static_cast<double>(fs::file_size(p)) / 1e6;
  kvl::Array1<T> b;
  std::unique_ptr<T[]> plain;
  subject_read(p, b);  // the file in the page cache for both sides
  std::vector<double> ratios, ts, tb;
  int64_t pair = 0;
  for (auto _ : state) {
    // Each pair runs both sides; the side that goes first changes from pair to pair.
    double s = 0, base = 0;
    auto run_subject = [&] { s = seconds([&] { subject_read(p, b); }); };
    auto run_base = [&] { base = seconds([&] { benchmark::DoNotOptimize(plain_read(p, plain, n)); }); };
    if (pair++ % 2 == 0) {
      run_subject();
      run_base();
    } else {
      run_base();
      run_subject();
    }
    ratios.push_back(base / s);
    ts.push_back(s);
    tb.push_back(base);
    state.SetIterationTime(s);
    if (b[n - 1] != plain[static_cast<std::size_t>(n - 1)]) state.SkipWithError("subject and baseline disagree");
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["rate_ratio"] = median(ratios);
  state.counters["MB_per_s"] = mb / median(ts);
  state.counters["baseline_MB_per_s"] = mb / median(tb);
}

BENCHMARK_TEMPLATE(BM_read_vs_from_chars, double)->Arg(100000)->Iterations(41)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_read_vs_from_chars, double)->Arg(1000000)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_read_vs_from_chars, float)->Arg(100000)->Iterations(41)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_read_vs_from_chars, float)->Arg(1000000)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
